// The system's own texts (why a system call failed) in the interface
// language. The C library translates them through the program's message
// locale but writes them in the characters of its character-type locale,
// which may be plain ASCII: every letter outside it would come out as '?'.
// These read them in a locale of their own whose characters are UTF-8;
// what the library gives its other callers is left as it was. Thread-safe.
#pragma once

#include <string>

namespace orvix {

// The language of the system's texts from now on: a POSIX locale name
// ("ko_KR.UTF-8"). Empty, or a locale the system lacks, gives English.
void UseSystemTextLocale(const std::string& locale);

// The system's reason for the error number `error`, in UTF-8.
std::string SystemErrorText(int error);

} // namespace orvix
