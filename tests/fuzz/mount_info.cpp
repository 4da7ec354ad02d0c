// libFuzzer target over the mount-table reader: any bytes parse without a
// crash, never into more entries than lines, and every entry read comes back
// the same when written out again as a mount-table line with its escapes.
#include "platform/removable_drives.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every byte outside a plain set as the kernel's octal escape, so that no
// field holds white space or stands as the lone "-" separator.
std::string Escape(const std::string& s) {
    std::string out;
    for (const unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '_') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<orvix::MountEntry> mounts = orvix::ParseMountInfo(text);
    if (mounts.size() > static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1) std::abort();
    for (const orvix::MountEntry& m : mounts) {
        if (m.mountPoint.empty() || m.fsType.empty() || m.source.empty()) std::abort();
        const std::string line = "1 0 " + std::to_string(m.major) + ":" + std::to_string(m.minor) + " / " +
                                 Escape(m.mountPoint) + " rw shared:1 - " + Escape(m.fsType) + " " +
                                 Escape(m.source) + " rw\n";
        const std::vector<orvix::MountEntry> again = orvix::ParseMountInfo(line);
        if (again.size() != 1 || again[0].major != m.major || again[0].minor != m.minor ||
            again[0].mountPoint != m.mountPoint || again[0].fsType != m.fsType || again[0].source != m.source)
            std::abort();
    }
    return 0;
}
