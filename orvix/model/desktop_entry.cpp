#include "desktop_entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix {
namespace {

bool HasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

} // namespace

std::string QuoteExecArgument(const std::string& argument) {
    if (HasControl(argument)) return {};
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The string-value escape comes on top of the quoting.
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string EscapeDesktopString(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string AutostartEntryText(const std::string& name, const std::string& command) {
    std::string exec = QuoteExecArgument(command);
    if (exec.empty() || name.empty()) return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + EscapeDesktopString(name) + "\n"
           "Exec=" + exec + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string AutostartFilePath(const std::string& configHome, const std::string& name) {
    std::string file;
    for (unsigned char c : name) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
        file += keep ? static_cast<char>(c) : '_';
    }
    std::string home = configHome;
    if (!home.empty() && home.back() != '/') home += '/';
    return home + "autostart/" + file + ".desktop";
}

bool WriteAutostartEntry(const std::string& configHome, const std::string& name,
                         const std::string& command, std::string* error) {
    if (name.empty() || command.empty()) return SetError(error, "no program name or command");
    if (configHome.empty()) return SetError(error, "no configuration folder");
    std::string text = AutostartEntryText(name, command);
    if (text.empty()) return SetError(error, "the program path cannot be written to a desktop entry");

    const std::string path = AutostartFilePath(configHome, name);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec))
        return SetError(error, folder.string() + ": " + std::strerror(ENOTDIR));

    // Temporary file beside the target, then rename over it.
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return SetError(error, path + ": " + std::strerror(errno));
    ::fchmod(fd, 0644);
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { ok = false; break; }
        p += n;
        left -= static_cast<size_t>(n);
    }
    int saved = errno;
    if (ok && ::fsync(fd) != 0) { ok = false; saved = errno; }
    if (::close(fd) != 0 && ok) { ok = false; saved = errno; }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) { ok = false; saved = errno; }
    if (!ok) {
        ::unlink(tmp.c_str());
        return SetError(error, path + ": " + std::strerror(saved));
    }
    return true;
}

} // namespace orvix
