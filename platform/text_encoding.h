// The one converter between the Korean code page (CP949, the form of every
// text in files, the clipboard and board data) and UTF-8 (the user interface
// and the font layer). Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvix {

// Bytes that are not valid CP949 become U+FFFD.
std::string Cp949ToUtf8(std::string_view cp949);
// Characters that CP949 cannot hold, and invalid UTF-8, become '?'.
std::string Utf8ToCp949(std::string_view utf8);
// The characters of `utf8` that the code page cannot hold (what
// Utf8ToCp949 would turn into '?'), each once, in the order they first
// come; a broken UTF-8 sequence is listed as U+FFFD. Empty when the whole
// text converts.
std::vector<std::string> CharsOutsideCp949(std::string_view utf8);

// Bytes of a Windows code page (1252, 932, 1254; any other is taken as
// 949) as UTF-8; bytes that are not valid become U+FFFD.
std::string CodePageToUtf8(std::string_view bytes, int codePage);

} // namespace orvix
