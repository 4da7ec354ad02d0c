// The system's reasons read whole in the interface language while the
// program's own character type stays plain ASCII (the "C" locale), as the
// program runs: the C library's translations, every letter kept.
#include "platform/system_text.h"

#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

using namespace orvix;

namespace {

TEST(SystemText, ReasonsReadInTheInterfaceLanguage) {
    struct Case {
        const char* locale;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {"ko_KR.UTF-8", ENETUNREACH, "네트워크가 접근 불가능합니다"},
        {"ja_JP.UTF-8", ENETUNREACH, "ネットワークに届きません"},
        {"tr_TR.UTF-8", ENETUNREACH, "Ağ erişilebilir durumda değil"},
        {"tr_TR.UTF-8", ECONNREFUSED, "Bağlantı reddedildi"},
        {"en_US.UTF-8", ENETUNREACH, "Network is unreachable"},
        // No locale, or one the system lacks: English.
        {"", ENETUNREACH, "Network is unreachable"},
        {"xx_YY.UTF-8", EACCES, "Permission denied"},
    };
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    const char* language = std::getenv("LANGUAGE");
    const std::string userLanguages = language ? language : "";
    ::unsetenv("LANGUAGE");  // a list of the user's would come first
    std::setlocale(LC_CTYPE, "C");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The program's message locale follows the interface language.
        if (*c.locale) std::setlocale(LC_MESSAGES, c.locale);
        UseSystemTextLocale(c.locale);
        // The library's own text of the same error asked first, as other
        // code of the program does: what it keeps of it does not show.
        (void)std::strerror(c.error);
        EXPECT_EQ(SystemErrorText(c.error), c.reason);
        // And its other callers still get their own characters (the
        // toolkit converts them from the program's character set).
        const std::string own = std::strerror(c.error);
        EXPECT_TRUE(std::all_of(own.begin(), own.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
            << own;
        std::setlocale(LC_MESSAGES, messages.c_str());
    }
    UseSystemTextLocale("");
    std::setlocale(LC_CTYPE, ctype.c_str());
    if (language) ::setenv("LANGUAGE", userLanguages.c_str(), 1);
}

// The reasons the program's own failures carry (a file that cannot be
// written, a port that cannot be opened) are the same texts, whole.
TEST(SystemText, FailuresOfTheProgramGiveTheirReasonsWhole) {
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    const char* language = std::getenv("LANGUAGE");
    const std::string userLanguages = language ? language : "";
    ::unsetenv("LANGUAGE");
    std::setlocale(LC_CTYPE, "C");
    std::setlocale(LC_MESSAGES, "ko_KR.UTF-8");
    UseSystemTextLocale("ko_KR.UTF-8");
    const std::string reason = SystemErrorText(ENOENT);
    ASSERT_EQ(reason.find('?'), std::string::npos) << reason;
    ASSERT_NE(reason, std::string(std::strerror(ENOENT)));  // not the English one
    std::string error;
    EXPECT_FALSE(WriteFileAtomic("/nonexistent-folder-of-orvix/f", "x", &error));
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    std::vector<uint8_t> bytes;
    error.clear();
    EXPECT_FALSE(ReadWholeFile("/nonexistent-folder-of-orvix/f", bytes, UINT64_MAX, &error));
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    std::setlocale(LC_MESSAGES, messages.c_str());
    UseSystemTextLocale("");
    std::setlocale(LC_CTYPE, ctype.c_str());
    if (language) ::setenv("LANGUAGE", userLanguages.c_str(), 1);
}

} // namespace
