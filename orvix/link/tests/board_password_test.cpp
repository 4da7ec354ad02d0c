// The password checks of the board dialogs and the installation's master
// password file.
#include "orvix/link/board_password.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace orvix;

namespace {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/orvix-pw-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(BoardPassword, CheckDialogTable) {
    const MasterPasswords none;
    const MasterPasswords both{MakePasswordHash("1111"), MakePasswordHash("2222")};
    ASSERT_FALSE(both.hash1.empty());
    // Searching backwards from position 0 can only match at the start, so this tests the prefix of
    // the hash.
    EXPECT_EQ(both.hash1.rfind("$y$", 0), 0u);
    EXPECT_NE(MakePasswordHash("1111"), both.hash1);  // salted
    struct Case {
        const char* entry;
        const char* stored;
        const MasterPasswords* masters;
        PasswordCheck want;
        // False stands for a stored password that was never read; rows that leave it out get true.
        bool storedKnown = true;
    };
    // The masters are tried before the stored password. The first gives Master, while the second
    // gives Board, the same result as the board's own password. With storedKnown false, even an
    // entry equal to the stored text is Wrong. An absent master matches nothing: 1111 fails
    // against none.
    const Case cases[] = {
        {"", "", &none, PasswordCheck::Board},
        // A password never read (one-way link): nothing but the masters,
        // never an empty entry, whatever the record in hand holds.
        {"", "", &none, PasswordCheck::Wrong, false},
        {"", "", &both, PasswordCheck::Wrong, false},
        {"8475", "8475", &none, PasswordCheck::Wrong, false},
        {"1111", "", &both, PasswordCheck::Master, false},
        {"2222", "", &both, PasswordCheck::Board, false},
        {"", "8475", &none, PasswordCheck::Wrong},
        {"8475", "8475", &none, PasswordCheck::Board},
        {"8476", "8475", &none, PasswordCheck::Wrong},
        {"1111", "8475", &none, PasswordCheck::Wrong},
        {"1111", "8475", &both, PasswordCheck::Master},
        {"1111", "1111", &both, PasswordCheck::Master},  // the first master wins
        {"2222", "8475", &both, PasswordCheck::Board},
        {"8475", "8475", &both, PasswordCheck::Board},
        {"", "8475", &both, PasswordCheck::Wrong},
        {"11111", "8475", &both, PasswordCheck::Wrong},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckEnteredPassword(c.entry, c.stored, *c.masters, c.storedKnown), c.want)
            << c.entry << " / " << c.stored << (c.storedKnown ? "" : " (not read)");
}

TEST(BoardPassword, ChangeDialogTable) {
    struct Case {
        const char* newPassword;
        const char* confirm;
        // The text id of the message to show, or 0 when the new password is accepted.
        unsigned want;
    };
    // Four to eight digits are accepted: lengths 3 and 9 fail, as does a letter. Equal entries do
    // not help a badly formed password, so two empty ones give the digits message.
    const Case cases[] = {
        {"123", "123", IDS_PASSWORD_DIGITS},       {"1234", "1235", IDS_PASSWORD_MISMATCH},
        {"1234", "1234", 0},                       {"12345678", "12345678", 0},
        {"123456789", "123456789", IDS_PASSWORD_DIGITS}, {"12a4", "12a4", IDS_PASSWORD_DIGITS},
        {"", "", IDS_PASSWORD_DIGITS},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckNewPassword(c.newPassword, c.confirm), c.want) << c.newPassword;
}

TEST(BoardPassword, MasterFileIsTrustedOnlyWhenSafe) {
    TempDir dir;
    const std::string file = (dir.path / "master-passwords").string();
    ASSERT_TRUE(SaveMasterPasswords(file, {MakePasswordHash("1111"), ""}));
    MasterPasswords read = LoadMasterPasswords(file);
    EXPECT_TRUE(MatchesPasswordHash("1111", read.hash1));
    EXPECT_FALSE(MatchesPasswordHash("1112", read.hash1));
    EXPECT_TRUE(read.hash2.empty());
    // The file holds hashes only, never the password.
    std::ifstream in(file);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("1111"), std::string::npos);

    // Writable by others: no master password.
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    EXPECT_TRUE(LoadMasterPasswords(file).hash1.empty());
    // Restoring the mode brings the password back, which proves that the mode alone caused the
    // refusal. Reading by others is allowed, writing is not.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_FALSE(LoadMasterPasswords(file).hash1.empty());

    // Missing or damaged: none either.
    EXPECT_TRUE(LoadMasterPasswords((dir.path / "missing").string()).hash1.empty());
    // One value that is not a hash, one line without a key, and one hash under a key that is not
    // used.
    for (const char* damaged : {"master1=plain-text\n", "garbage\n", "master3=$y$j9T$abc$def\n"}) {
        std::ofstream(file) << damaged;
        // Sets an accepted mode again, so that only the content can be the reason for the empty
        // result.
        chmod(file.c_str(), 0644);
        const MasterPasswords m = LoadMasterPasswords(file);
        EXPECT_TRUE(m.hash1.empty() && m.hash2.empty()) << damaged;
    }
    // A link in place of the file is not followed.
    const std::string target = (dir.path / "real").string();
    // The target is written in the same way as the file that loaded above, so the link itself must
    // be what is refused.
    ASSERT_TRUE(SaveMasterPasswords(target, {MakePasswordHash("1111"), ""}));
    // A link cannot be created over an existing name, so the damaged file has to go first.
    std::filesystem::remove(file);
    std::filesystem::create_symlink(target, file);
    EXPECT_TRUE(LoadMasterPasswords(file).hash1.empty());
}

} // namespace
