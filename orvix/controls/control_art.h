// The pictures of the program's own controls, drawn by the program itself
// so they look the same in every language and need no image files: the
// item type icons, the slider's channel and thumb, the delete button.
#pragma once

#include <wx/bitmap.h>

namespace orvix {

// The strip of 22 item type icons, each a 16 x 16 cell.
wxBitmap ItemTypeIconStrip();
inline constexpr int kItemTypeIconCount = 22;

// The slider channel (100 x 17), normal or active (left of the thumb).
wxBitmap SliderChannelBitmap(bool active);
// The slider thumb (23 x 11), normal or while dragged.
wxBitmap SliderThumbBitmap(bool active);

// The delete button's faces (57 x 21): 0 up, 1 down, 2 disabled.
wxBitmap PushButtonFace(int state);

} // namespace orvix
