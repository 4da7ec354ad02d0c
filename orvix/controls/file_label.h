// A file or folder name as the user reads it: UTF-8 when it is, else its
// bytes in the locale's file name encoding, else byte for byte.
#pragma once

#include <string>
#include <wx/string.h>

namespace orvix {

inline wxString FileNameLabel(const std::string& bytes) {
    wxString s = wxString::FromUTF8(bytes.data(), bytes.size());
    if (s.empty() && !bytes.empty()) s = wxString(bytes.c_str(), *wxConvFileName);
    if (s.empty() && !bytes.empty()) s = wxString::From8BitData(bytes.data(), bytes.size());
    return s;
}

} // namespace orvix
