// libFuzzer target over the master-password file's reader: any text reads
// without a crash; a text it accepts holds only yescrypt hashes (or none),
// and writing them out as the file does reads back the same.
#include "orvix/link/board_password.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MasterPasswords m;
    if (!ParseMasterPasswords(text, m)) {
        if (!m.hash1.empty() || !m.hash2.empty()) std::abort();
        return 0;
    }
    for (const std::string* h : {&m.hash1, &m.hash2}) {
        if (!h->empty() && (h->rfind("$y$", 0) != 0 || h->find('\n') != std::string::npos)) std::abort();
    }
    const std::string again = "# written again\nmaster1=" + m.hash1 + "\nmaster2=" + m.hash2 + "\n";
    MasterPasswords back;
    if (!ParseMasterPasswords(again, back) || back.hash1 != m.hash1 || back.hash2 != m.hash2) std::abort();
    return 0;
}
