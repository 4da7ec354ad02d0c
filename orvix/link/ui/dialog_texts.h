// Texts of the link's dialogs from the active resource module.
#pragma once

#include "platform/resources.h"

#include <string>
#include <wx/string.h>

namespace orvix {

inline wxString WxText(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
inline wxString DlgText(unsigned dialog, unsigned control) { return WxText(LoadDialogText(dialog, control)); }
inline wxString ResText(unsigned id) { return WxText(LoadResString(id)); }

} // namespace orvix
