// Display names of image formats and of external-information formats, in
// Korean or English by the interface language. Shared by the item list, the
// item editor, printing, the board dialogs and the scenario readers.
#pragma once

#include <string>

namespace orvix {

// The name of position `index` (0..8) of the image format list (Mono, RGY,
// RGB8, FullColor, HighFullColor, FullColor24Bit, RG256Color, Gray, Gray6);
// "" for a position outside the list. UTF-8.
std::string GetImageFormatName(int index, bool korean);

// The name of external-information display format `format` mod 8 (the
// dialog's CExternalInfoDlg::GetFormatName forwards here). UTF-8.
std::string GetExternalInfoFormatName(int format, bool korean);

}  // namespace orvix
