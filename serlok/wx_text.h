// UTF-8 texts of the resources and the core as wx strings, and back.
#pragma once

#include <string>
#include <wx/string.h>

namespace orvix::serlok {

inline wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
inline std::string U(const wxString& s) {
    wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

} // namespace orvix::serlok
