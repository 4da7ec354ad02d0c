// The checks of the board password dialogs, without windows, and the two
// master passwords of the installation. Master passwords are never in the
// program nor in the user's profile: a file of the installation holds
// salted yescrypt hashes of them (made by the system's libcrypt), compared
// in constant time. A file that is missing, damaged, not a plain file or
// writable by anyone but its owner gives no master password at all; the
// board's own password still works.
#pragma once

#include <string>
#include <string_view>

namespace orvix {

inline constexpr unsigned IDS_PASSWORD_WRONG = 61491;
inline constexpr unsigned IDS_PASSWORD_CAPTION = 61492;
inline constexpr unsigned IDS_PASSWORD_DIGITS = 61493;
inline constexpr unsigned IDS_PASSWORD_MISMATCH = 61494;
inline constexpr size_t kBoardPasswordMax = 8;

struct MasterPasswords {
    std::string hash1;  // opens the service dialog; "" when none is set
    std::string hash2;  // accepted like the board's own password
};

// The installation's file: "master-passwords" in the program's asset folder.
std::string MasterPasswordFile();
// Reads the hashes; an unusable file reads as no master password.
MasterPasswords LoadMasterPasswords(const std::string& path);
// The file's text: "master1=" and "master2=" lines with a yescrypt hash or
// nothing, blank lines and "#" comments. False (`out` empty) for any other
// line or value.
bool ParseMasterPasswords(std::string_view text, MasterPasswords& out);
// Writes the file (mode 0644, replaced atomically). False on failure.
bool SaveMasterPasswords(const std::string& path, const MasterPasswords& masters);
// A salted yescrypt hash of `password`; "" when libcrypt cannot make one.
std::string MakePasswordHash(const std::string& password);
// Whether `entry` hashes to `hash`; false for an empty or malformed hash.
bool MatchesPasswordHash(const std::string& entry, const std::string& hash);

enum class PasswordCheck { Wrong, Board, Master };
// OK of the check dialog: the first master password gives Master (the
// service dialog), the board's password or the second master gives Board.
// `storedKnown` false: the board's password was never read (a one-way
// link), so only the master passwords open anything, and an empty entry
// never does.
PasswordCheck CheckEnteredPassword(const std::string& entry, const std::string& stored,
                                   const MasterPasswords& masters, bool storedKnown = true);
// OK of the change dialog: 0 when accepted, else the string id of the
// refusal (61493 unless 4 to 8 digits, 61494 when the two differ).
unsigned CheckNewPassword(const std::string& newPassword, const std::string& confirm);

} // namespace orvix
