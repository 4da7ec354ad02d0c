// The developer tools run as child processes in an environment the test
// sets: the locale's variables, a configuration folder of its own (with
// the program's profile in it, or none) and a data folder of the tests', so
// what language they speak depends on the case alone.
#pragma once

#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace linktest {

struct ToolEnv {
    std::string lang = "en_US.UTF-8";
    std::string lcAll;       // empty: unset
    std::string configHome;  // empty: a folder with no profile
    std::string more;        // further "NAME=value" words, if any
    // The shell prefix that runs a command in this environment.
    std::string Prefix() const {
        const std::string home = configHome.empty() ? testing::TempDir() + "orvix-no-config" : configHome;
        std::string env = "env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=" + lang + " XDG_CONFIG_HOME=" + home;
        // What the tools keep in the program's data folder stays out of the user's.
        env += " XDG_DATA_HOME=" + testing::TempDir() + "orvix-tool-data";
        if (!lcAll.empty()) env += " LC_ALL=" + lcAll;
        if (!more.empty()) env += " " + more;
        // In a sanitized build the leak checker's count of the suppressions
        // it used is no line of the tool's.
        env += " LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\"";
        return env + " ";
    }
};

// Runs `command` (stderr with stdout) in `env`; the exit status, or -1.
inline std::string RunTool(const ToolEnv& env, const std::string& command, int& exitStatus) {
    std::string out;
    FILE* pipe = popen((env.Prefix() + command + " 2>&1").c_str(), "r");
    exitStatus = -1;
    if (!pipe) return out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
    return out;
}

inline std::vector<std::string> LinesOf(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(out.substr(at, nl - at));
    return lines;
}

// The English lines that give one target's verdict ("target 2: ...").
inline std::vector<std::string> TargetVerdicts(const std::vector<std::string>& lines) {
    std::vector<std::string> targets;
    for (const std::string& l : lines)
        if (l.rfind("target ", 0) == 0 && l.find(": ") != std::string::npos) targets.push_back(l);
    return targets;
}

// A text of the string table as a language module beside the programs has
// it ("OrvixEng.dll", "OrvixKor.dll", "OrvixJpn.dll", "OrvixTur.dll").
inline std::string ModuleText(const std::string& module, unsigned id) {
    auto m = orvix::ResourceModule::LoadFile(std::string(ORVIX_BINARY_DIR) + "/bin/Lang/" + module);
    const std::string* text = m ? m->Find(orvix::ResKind::String, id) : nullptr;
    return text ? *text : std::string();
}

// Whether `text` holds a Hangul letter or syllable.
inline bool HasHangul(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
            const unsigned cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                                (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            if ((cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F))
                return true;
            i += 3;
        } else {
            ++i;
        }
    }
    return false;
}

} // namespace linktest
