#include "serial_ports.h"

#include "profile.h"
#include "serial_port.h"

#include <algorithm>
#include <set>

namespace orvix {

int PortNumberOfName(const std::string& name) {
    size_t i = 0;
    while (i < name.size()) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
        if (c != 'C' && c != 'O' && c != 'M') break;
        ++i;
    }
    long value = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > kMaxPortNumber) return 0;
    }
    return static_cast<int>(value);
}

std::vector<std::string> ListSerialPorts() {
    std::set<int> numbers;
    const size_t found = EnumerateSerialDevices().size();
    for (size_t n = 1; n <= found && n <= static_cast<size_t>(kMaxPortNumber); ++n) numbers.insert(static_cast<int>(n));
    IProfile& profile = Profile();
    for (int n = 1; n <= kMaxPortNumber; ++n) {
        const std::string key = "COM" + std::to_string(n);
        if (profile.HasKey("COMPATH", key) && !profile.GetString("COMPATH", key, "").empty()) numbers.insert(n);
    }
    std::vector<std::string> names;
    for (int n : numbers) names.push_back("COM" + std::to_string(n));
    return names;
}

} // namespace orvix
