/*
 * Builds the text and path of an autostart entry and writes it to disk. WriteAutostartEntry checks
 * its arguments, has AutostartEntryText quote the command and escape the name, derives the path,
 * creates the folder and then writes the file. An empty string from the text builders means the
 * entry cannot be expressed, and it is turned into an error reason before the disk is touched.
 */
#include "desktop_entry.h"

#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/system_text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvix {
namespace {

bool HasControl(const std::string& s) {
    // Read as unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char and
    // count as control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool SetError(std::string* error, const std::string& text) {
    // Callers may pass null when they need no reason; the constant false lets them fail in one
    // return statement.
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
    // The argument a$b is "a\$b" after quoting and "a\\$b" here, so a reader that undoes both
    // layers gets a$b back.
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
    // An empty command still quotes to a pair of quotes, so an empty exec means a control
    // character.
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
        // Replacing "/" keeps the file inside the autostart folder. Different names can share a
        // file: "a b" and "a_b" both give a_b.desktop.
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
    if (name.empty() || command.empty()) return SetError(error, ReasonText(Reason::AutostartNoCommand));
    if (configHome.empty()) return SetError(error, ReasonText(Reason::NoConfigFolder));
    std::string text = AutostartEntryText(name, command);
    // Name and command are known to be non-empty here, so only a control character in the command
    // leads to this reason.
    if (text.empty()) return SetError(error, ReasonText(Reason::AutostartPathUnwritable));

    const std::string path = AutostartFilePath(configHome, name);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Testing for the folder itself accepts one that already existed as well as one just created.
    if (!std::filesystem::is_directory(folder, ec))
        return SetError(error, folder.string() + ": " + SystemErrorText(ENOTDIR));

    // Written beside and renamed over the entry; a link at its name stays
    // a link, and an entry the user made private stays private.
    std::string why;
    if (!WriteFileAtomic(path, text, &why)) return SetError(error, path + ": " + why);
    return true;
}

} // namespace orvix
