// The one converter between the Korean code page (CP949, the form of every
// text in files, the clipboard and board data) and UTF-8 (the user interface
// and the font layer). Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace orvix {

// Bytes that are not valid CP949 become U+FFFD.
std::string Cp949ToUtf8(std::string_view cp949);
// Characters that CP949 cannot hold, and invalid UTF-8, become '?'.
std::string Utf8ToCp949(std::string_view utf8);

// Bytes of a Windows code page (1252, 932, 1254; any other is taken as
// 949) as UTF-8; bytes that are not valid become U+FFFD.
std::string CodePageToUtf8(std::string_view bytes, int codePage);

} // namespace orvix
