/*
 * Finds the serial devices present and gives them lasting port numbers kept in the profile.
 * Discovery returns a sorted list; stored paths are matched to it first, and devices left over
 * then take the lowest free numbers, which are written back. Looking up a port and typing a device
 * path use the same keys, so they agree with the list. Nothing here removes a stored number, so an
 * unplugged device keeps its own.
 */
#include "serial_ports.h"

#include "profile.h"
#include "serial_port.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace orvix {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "COMPATH";

std::string KeyOf(int port) { return "COM" + std::to_string(port); }

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// Orders ttyUSB, then ttyACM, then the rest; within a kind by the letters,
// then by the number (ttyS2 before ttyS10).
bool DeviceOrder(const std::string& a, const std::string& b) {
    // A match with rfind at position 0 is a test for a prefix.
    auto rank = [](const std::string& n) { return n.rfind("ttyUSB", 0) == 0 ? 0 : n.rfind("ttyACM", 0) == 0 ? 1 : 2; };
    // "ttyS10" becomes ("ttyS", 10), and a name without digits gets -1, so it comes before its
    // numbered relatives. Nine digits fit a 32-bit long, so stol cannot overflow.
    auto split = [](const std::string& n) {
        size_t i = n.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(n[i - 1]))) --i;
        // A long digit run still orders; it only has to be stable.
        const std::string digits = n.substr(i).substr(0, 9);
        return std::make_pair(n.substr(0, i), digits.empty() ? -1L : std::stol(digits));
    };
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return split(a) < split(b);
}

// The model of the USB device above a tty: the first "product" string on
// the way up from the tty's device (the interface, then the device).
std::string ModelOf(const fs::path& ttyDir) {
    std::error_code ec;
    // The link is resolved first, because the parents of the unresolved path lead up the class
    // tree and not to the USB device. Without sysfs this fails and the model stays empty.
    fs::path p = fs::canonical(ttyDir / "device", ec);
    if (ec) return {};
    for (int up = 0; up < 4 && !p.empty() && p != p.root_path(); ++up, p = p.parent_path())
        if (fs::is_regular_file(p / "product", ec)) return FirstLine(p / "product");
    return {};
}

// The by-id links of the devices: tty name -> link path.
std::map<std::string, std::string> StableNames(const std::string& devRoot) {
    // Links are read and not followed: a target such as "../../ttyUSB0" gives the key "ttyUSB0",
    // which FindSerialDevices looks up by device name.
    std::map<std::string, std::string> names;
    std::error_code ec;
    const fs::path dir = fs::path(devRoot) / "serial" / "by-id";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        const fs::path target = fs::read_symlink(it->path(), ec);
        if (ec) {
            ec.clear();
            continue;
        }
        const std::string tty = target.filename().string();
        // Two links to one device: the first by name wins, for a stable choice.
        auto found = names.find(tty);
        if (found == names.end() || it->path().string() < found->second) names[tty] = it->path().string();
    }
    return names;
}

// Without sysfs: the usual device names under /dev.
std::vector<std::string> DevNamesWithoutSysfs(const std::string& devRoot) {
    // The names come unsorted and without the checks for a real device that sysfs allows;
    // FindSerialDevices sorts them.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(devRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind("ttyUSB", 0) == 0 || n.rfind("ttyACM", 0) == 0 || n.rfind("ttyS", 0) == 0) names.push_back(n);
    }
    return names;
}

// Whether a stored path names this device.
bool SameDevice(const std::string& stored, const SerialDeviceInfo& d) {
    if (stored == d.device || (!d.stablePath.empty() && stored == d.stablePath)) return true;
    std::error_code ec;
    // Catches different paths to one device, such as a by-id link and "/dev/ttyUSB0". A path that
    // does not exist sets the error code and counts as no match.
    return fs::equivalent(stored, d.device, ec) && !ec;
}

bool IsCharacterDevice(const std::string& path) {
    struct stat st{};
    // stat follows links, so a link to a serial device passes as well.
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Gaps are normal, so the whole range is read instead of stopping at the first empty key.
std::map<int, std::string> StoredPaths(IProfile& profile) {
    std::map<int, std::string> stored;
    for (int n = 1; n <= kMaxPortNumber; ++n) {
        std::string path = profile.GetString(kSection, KeyOf(n), "");
        if (!path.empty()) stored[n] = std::move(path);
    }
    return stored;
}

// With 1, 2 and 4 taken the answer is 3; 0 means that no number is left.
int LowestFree(const std::map<int, std::string>& stored) {
    for (int n = 1; n <= kMaxPortNumber; ++n)
        if (!stored.count(n)) return n;
    return 0;
}

} // namespace

// Reads the number at the start of "COM12", "com12", "12" or a whole list label, stopping at the
// first character that is not a digit. Text such as "ttyUSB0" gives 0, the value for no port.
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
        // Checked after each digit, so a long digit run is refused before it can overflow.
        if (value > kMaxPortNumber) return 0;
    }
    return static_cast<int>(value);
}

std::vector<SerialDeviceInfo> FindSerialDevices(const std::string& sysRoot, const std::string& devRoot) {
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path classDir = fs::path(sysRoot) / "class" / "tty";
    // The names under /dev are used only when the class folder is missing; a folder without usable
    // devices gives an empty list.
    if (fs::is_directory(classDir, ec)) {
        for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path dir = it->path();
            std::error_code e2;
            // Virtual terminals and pseudo-terminals have no device behind them.
            if (!fs::exists(dir / "device", e2)) continue;
            // The 8250 driver registers placeholder ports with no UART (type 0).
            if (fs::exists(dir / "type", e2) && FirstLine(dir / "type") == "0") continue;
            names.push_back(dir.filename().string());
        }
    } else {
        names = DevNamesWithoutSysfs(devRoot);
    }
    // New numbers are given in this order, so it decides which device gets the lower one.
    std::sort(names.begin(), names.end(), DeviceOrder);
    const auto stable = StableNames(devRoot);
    std::vector<SerialDeviceInfo> devices;
    for (const std::string& n : names) {
        SerialDeviceInfo d;
        d.device = (fs::path(devRoot) / n).string();
        if (auto s = stable.find(n); s != stable.end()) d.stablePath = s->second;
        d.model = ModelOf(classDir / n);
        devices.push_back(std::move(d));
    }
    return devices;
}

std::vector<std::string> EnumerateSerialDevices() {
    std::vector<std::string> paths;
    for (const auto& d : FindSerialDevices()) paths.push_back(d.device);
    return paths;
}

std::string SerialPortEntry::Label() const {
    // The three bytes are a dash in UTF-8. The name stays in front because FindPortEntry reads the
    // number back from the start of the label.
    std::string label = name + " \xE2\x80\x94 " + device;
    if (!model.empty()) label += " (" + model + ")";
    return label;
}

std::vector<SerialPortEntry> ListSerialPortEntries(const std::string& sysRoot, const std::string& devRoot) {
    const std::vector<SerialDeviceInfo> devices = FindSerialDevices(sysRoot, devRoot);
    IProfile& profile = Profile();
    std::map<int, std::string> stored = StoredPaths(profile);
    std::map<int, SerialPortEntry> entries;
    std::vector<bool> placed(devices.size(), false);
    // Stored numbers are served before new ones are given. With COM3 holding a by-id link to
    // ttyUSB0, that device is placed at 3 and not numbered again.
    for (const auto& [n, path] : stored) {
        SerialPortEntry e;
        e.number = n;
        e.name = KeyOf(n);
        e.device = path;
        for (size_t i = 0; i < devices.size(); ++i) {
            // A device is placed once: if two stored paths name it, the lower number takes it, and
            // the other entry keeps its stored path without a model.
            if (placed[i] || !SameDevice(path, devices[i])) continue;
            placed[i] = true;
            e.device = devices[i].device;
            e.model = devices[i].model;
            e.present = true;
            break;
        }
        if (!e.present) {
            std::error_code ec;
            // Covers paths outside the discovered list, such as a device typed in by hand.
            e.present = fs::exists(path, ec);
        }
        entries[n] = std::move(e);
    }
    bool wrote = false;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (placed[i]) continue;
        // Numbers of absent devices are in `stored` too, so they are not handed to a newcomer.
        const int n = LowestFree(stored);
        // With the range full, the remaining devices are left out of the list.
        if (n == 0) break;
        const SerialDeviceInfo& d = devices[i];
        // The by-id link is preferred because it follows the device itself, while a name like
        // ttyUSB0 depends on the order of plugging in.
        stored[n] = d.stablePath.empty() ? d.device : d.stablePath;
        profile.WriteString(kSection, KeyOf(n), stored[n]);
        wrote = true;
        entries[n] = SerialPortEntry{n, KeyOf(n), d.device, d.model, true};
    }
    if (wrote) profile.Flush();
    std::vector<SerialPortEntry> list;
    // The map is ordered by port number, and so is the list.
    for (auto& [n, e] : entries) list.push_back(std::move(e));
    return list;
}

std::vector<std::string> ListSerialPorts() {
    std::vector<std::string> labels;
    for (const auto& e : ListSerialPortEntries()) labels.push_back(e.Label());
    return labels;
}

int FindPortEntry(const std::vector<std::string>& entries, int port) {
    // Entries without a number read as 0, so a search for port 0 would otherwise find one of them.
    if (port < 1) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (PortNumberOfName(entries[i]) == port) return static_cast<int>(i);
    return -1;
}

int PortNumberOfChoice(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    const std::string t = text.substr(b, e - b);
    // Only text starting with "/" is taken as a device path; the rest is read as a port name.
    if (t.empty() || t[0] != '/') return PortNumberOfName(t);
    if (!IsCharacterDevice(t)) return 0;
    IProfile& profile = Profile();
    std::map<int, std::string> stored = StoredPaths(profile);
    SerialDeviceInfo typed{t, {}, {}};
    for (const auto& [n, path] : stored)
        if (SameDevice(path, typed)) return n;
    const int n = LowestFree(stored);
    if (n == 0) return 0;
    // The path is stored as typed, without looking for a by-id link.
    profile.WriteString(kSection, KeyOf(n), t);
    profile.Flush();
    return n;
}

std::string MappedSerialPath(int port) {
    if (port < 1 || port > kMaxPortNumber) return {};
    std::string path = Profile().GetString(kSection, KeyOf(port), "");
    if (!path.empty()) return path;
    // Run for its side effect of storing numbers for new devices. The key is then read again and
    // is still empty if no device received this number.
    ListSerialPortEntries();  // numbers the devices found so far
    return Profile().GetString(kSection, KeyOf(port), "");
}

} // namespace orvix
