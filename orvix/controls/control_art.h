// The pictures of the program's own controls, drawn by the program itself
// so they look the same in every language and need no image files: the
// slider's channel and thumb, the delete button. (The item type icons are
// a bitmap carried in the program, resources/bitmaps.)
#pragma once

#include <wx/bitmap.h>

namespace orvix {

// The slider channel (100 x 17), normal or active (left of the thumb).
wxBitmap SliderChannelBitmap(bool active);
// The slider thumb (23 x 11), normal or while dragged.
wxBitmap SliderThumbBitmap(bool active);

// The delete button's faces (57 x 21): 0 up, 1 down, 2 disabled.
wxBitmap PushButtonFace(int state);

} // namespace orvix
