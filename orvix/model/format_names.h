// Display names of external-information formats, in Korean or English by
// the interface language (image format names live with the formats in
// orvix/render/image_format.h). Shared by the item list, the item editor,
// printing and the scenario readers.
#pragma once

#include <string>

namespace orvix {

// The name of external-information display format `format` mod 8 (the
// dialog's CExternalInfoDlg::GetFormatName forwards here). UTF-8.
std::string GetExternalInfoFormatName(int format, bool korean);

}  // namespace orvix
