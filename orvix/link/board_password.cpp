/*
 * Checks typed board passwords against the board's own password and two stored hashes, and reads,
 * writes and makes those hashes. LoadMasterPasswords passes the file's text to
 * ParseMasterPasswords, and CheckEnteredPassword takes the result together with the user's entry.
 * Every hash must pass LooksLikeYescrypt before it reaches libcrypt. No state is kept between
 * calls.
 */
#include "board_password.h"

#include "platform/file_io.h"
#include "platform/program_paths.h"

#include <crypt.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix {

namespace {

// Equal strings in a time that does not depend on where they differ.
bool SameBytes(const std::string& a, const std::string& b) {
    // The length difference is recorded up front, because the shorter string is padded with zeros
    // below and would otherwise equal one that ends in zero bytes.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        diff |= unsigned(x ^ y);
    }
    return diff == 0;
}

// Limits hashes to one scheme, 200 characters and a fixed alphabet. A carriage return at the end
// of a line fails here, so a file with CRLF line ends is refused.
bool LooksLikeYescrypt(const std::string& hash) {
    if (hash.rfind("$y$", 0) != 0 || hash.size() > 200) return false;
    for (char c : hash)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '.' || c == '/')) return false;
    return true;
}

} // namespace

std::string MasterPasswordFile() { return (std::filesystem::path(AssetFolder()) / "master-passwords").string(); }

MasterPasswords LoadMasterPasswords(const std::string& path) {
    struct stat st {};
    // Only a plain file that its owner (the installation or this user)
    // alone can change.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH)) ||
        (st.st_uid != 0 && st.st_uid != geteuid()) || st.st_size > 4096)
        return {};
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data, 4096)) return {};
    MasterPasswords m;
    // The return value is not needed: a failed parse leaves `m` empty, which means no master
    // password.
    ParseMasterPasswords(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), m);
    return m;
}

bool ParseMasterPasswords(std::string_view text, MasterPasswords& out) {
    out = {};
    // Filled separately and moved to `out` at the end, so one bad line discards both hashes. If a
    // key is repeated, the last line wins.
    MasterPasswords m;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        const std::string key = line.substr(0, eq), value = eq == std::string::npos ? "" : line.substr(eq + 1);
        if (eq == std::string::npos || (key != "master1" && key != "master2")) return false;
        if (!value.empty() && !LooksLikeYescrypt(value)) return false;
        (key == "master1" ? m.hash1 : m.hash2) = value;
    }
    out = std::move(m);
    return true;
}

bool SaveMasterPasswords(const std::string& path, const MasterPasswords& masters) {
    std::string text = "# Master passwords of the board dialogs (yescrypt hashes).\n";
    text += "master1=" + masters.hash1 + "\nmaster2=" + masters.hash2 + "\n";
    if (!WriteFileAtomic(path, text)) return false;
    // The mode leaves out the group and other write bits, which LoadMasterPasswords would refuse.
    // False here means the file is already replaced.
    return chmod(path.c_str(), 0644) == 0;
}

std::string MakePasswordHash(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed, libcrypt draws its own, so hashing one password twice gives
    // different texts.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) return {};
    crypt_data data{};
    const char* hash = crypt_rn(password.c_str(), salt, &data, sizeof data);
    if (!hash || hash[0] == '*') return {};
    return hash;
}

bool MatchesPasswordHash(const std::string& entry, const std::string& hash) {
    if (!LooksLikeYescrypt(hash)) return false;
    crypt_data data{};
    // The stored hash serves as the setting: libcrypt takes salt and cost from it, so the same
    // password reproduces the whole string.
    const char* made = crypt_rn(entry.c_str(), hash.c_str(), &data, sizeof data);
    if (!made || made[0] == '*') return false;
    return SameBytes(made, hash);
}

PasswordCheck CheckEnteredPassword(const std::string& entry, const std::string& stored,
                                   const MasterPasswords& masters, bool storedKnown) {
    if (!storedKnown && entry.empty()) return PasswordCheck::Wrong;
    // Tested first, so an entry that matches both this hash and the board's password gives Master.
    if (!masters.hash1.empty() && MatchesPasswordHash(entry, masters.hash1)) return PasswordCheck::Master;
    if (storedKnown && SameBytes(entry, stored)) return PasswordCheck::Board;
    if (!masters.hash2.empty() && MatchesPasswordHash(entry, masters.hash2)) return PasswordCheck::Board;
    return PasswordCheck::Wrong;
}

unsigned CheckNewPassword(const std::string& newPassword, const std::string& confirm) {
    // The field takes digits only, but a paste can bring anything.
    bool digits = newPassword.size() >= 4 && newPassword.size() <= kBoardPasswordMax;
    for (char c : newPassword) digits = digits && c >= '0' && c <= '9';
    // Reported before a mismatch: "12a4" gives the digits text whatever the confirmation holds.
    if (!digits) return IDS_PASSWORD_DIGITS;
    if (newPassword != confirm) return IDS_PASSWORD_MISMATCH;
    return 0;
}

} // namespace orvix
