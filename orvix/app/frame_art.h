// The program's own pictures: toolbar buttons, the application icon and the
// tray icon. They are drawn, not loaded, so every language module shows the
// same pictures and no picture file has to be found at start-up.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

namespace orvix {

// The picture of a toolbar command, `size` pixels square, with a mask; an
// unknown command gives a plain square.
wxBitmap DrawButtonImage(int commandId, int size);
// The application icon (an LED board), `size` pixels square.
wxBitmap DrawAppBitmap(int size);
wxIcon AppIcon(int size);

} // namespace orvix
