/*
 * Checks how the interface language is settled and what follows from it. A stored value, a
 * resource setting and the system language go through ChooseLanguage, which yields a language and
 * a module path; the system language itself comes from locale environment variables. A module path
 * leads back to a language, and that language to a locale and a date form. Most of the tests are
 * tables of input and expected result, and English is the fallback for values that name no
 * language. The last test compares the date forms with the C library's own, as far as the system
 * has the locales.
 */
#include "orvix/model/language_choice.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>

namespace orvix {
namespace {

// The first three fields are the inputs and the last two the expected result. An empty library
// goes with a Korean result; when the resource setting names the Korean module, its path is
// returned and the language stays unset.
struct Case {
    int stored;
    const char* resource;
    int systemLang;
    int language;
    const char* library;
};

// The stored value comes first, then the resource setting, then the system language. Values such
// as 7 and -3 count as chosen although they name no language, so they give English and its module
// rather than falling through to the Korean system language.
TEST(LanguageChoice, ChoiceTable) {
    const Case cases[] = {
        // Nothing chosen: the system language decides.
        {LANGUAGE_UNSET, "", LANGID_KOREAN, LANGUAGE_KOREAN, ""},
        {LANGUAGE_UNSET, "", LANGID_JAPANESE, LANGUAGE_JAPANESE, "Lang\\OrvixJpn.dll"},
        {LANGUAGE_UNSET, "", LANGID_TURKISH, LANGUAGE_TURKISH, "Lang\\OrvixTur.dll"},
        {LANGUAGE_UNSET, "", 1031, LANGUAGE_ENGLISH, "Lang\\OrvixEng.dll"},  // German
        {LANGUAGE_UNSET, "", LANGID_ENGLISH_US, LANGUAGE_ENGLISH, "Lang\\OrvixEng.dll"},
        // Anything above 0x7FFFFF counts as not chosen.
        {0x800000, "", LANGID_TURKISH, LANGUAGE_TURKISH, "Lang\\OrvixTur.dll"},
        // "Settings"/"Resource" names the module, case ignored; the value
        // stays unchosen.
        {LANGUAGE_UNSET, "lang\\orvixkor.dll", LANGID_ENGLISH_US, LANGUAGE_UNSET, "Lang\\OrvixKor.dll"},
        {LANGUAGE_UNSET, "LANG\\ORVIXJPN.DLL", LANGID_KOREAN, LANGUAGE_UNSET, "Lang\\OrvixJpn.dll"},
        {LANGUAGE_UNSET, "Lang\\OrvixEng.dll", LANGID_KOREAN, LANGUAGE_UNSET, "Lang\\OrvixEng.dll"},
        {LANGUAGE_UNSET, "Lang\\OrvixTur.dll", LANGID_KOREAN, LANGUAGE_UNSET, "Lang\\OrvixTur.dll"},
        // Not one of the four: ignored.
        {LANGUAGE_UNSET, "Lang\\OrvixDeu.dll", LANGID_KOREAN, LANGUAGE_KOREAN, ""},
        {LANGUAGE_UNSET, "Lang/OrvixEng.dll", LANGID_JAPANESE, LANGUAGE_JAPANESE, "Lang\\OrvixJpn.dll"},
        // A chosen value: the resource setting and the system do not count.
        {LANGUAGE_KOREAN, "Lang\\OrvixEng.dll", LANGID_JAPANESE, LANGUAGE_KOREAN, ""},
        {LANGUAGE_ENGLISH, "", LANGID_KOREAN, LANGUAGE_ENGLISH, "Lang\\OrvixEng.dll"},
        {LANGUAGE_TURKISH, "", LANGID_KOREAN, LANGUAGE_TURKISH, "Lang\\OrvixTur.dll"},
        {LANGUAGE_JAPANESE, "", LANGID_KOREAN, LANGUAGE_JAPANESE, "Lang\\OrvixJpn.dll"},
        {7, "", LANGID_KOREAN, LANGUAGE_ENGLISH, "Lang\\OrvixEng.dll"},
        {-3, "Lang\\OrvixKor.dll", LANGID_KOREAN, LANGUAGE_ENGLISH, "Lang\\OrvixEng.dll"},
        {0x7FFFFF, "", LANGID_KOREAN, LANGUAGE_ENGLISH, "Lang\\OrvixEng.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " resource '" << c.resource
                                        << "' system " << c.systemLang);
        LanguageChoice got = ChooseLanguage(c.stored, c.resource, c.systemLang);
        EXPECT_EQ(got.language, c.language);
        EXPECT_EQ(got.library, c.library);
    }
}

// Only the part before the territory, codeset or modifier counts: "ko" alone is enough, and
// "tr_TR@euro" is still Turkish. Other names, "C" and the empty one included, become US English.
TEST(LanguageChoice, LocaleNamesToLanguageIds) {
    EXPECT_EQ(LanguageIdFromLocale("ko_KR.UTF-8"), LANGID_KOREAN);
    EXPECT_EQ(LanguageIdFromLocale("ko"), LANGID_KOREAN);
    EXPECT_EQ(LanguageIdFromLocale("ja_JP.eucJP"), LANGID_JAPANESE);
    EXPECT_EQ(LanguageIdFromLocale("tr_TR@euro"), LANGID_TURKISH);
    EXPECT_EQ(LanguageIdFromLocale("de_DE.UTF-8"), LANGID_ENGLISH_US);
    EXPECT_EQ(LanguageIdFromLocale("C"), LANGID_ENGLISH_US);
    EXPECT_EQ(LanguageIdFromLocale(""), LANGID_ENGLISH_US);
}

TEST(LanguageChoice, SystemLanguageFollowsLocaleVariablesInOrder) {
    ::setenv("LC_ALL", "", 1);
    ::setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    ::setenv("LANG", "ko_KR.UTF-8", 1);
    // LC_ALL is set but empty, which counts as not set, so LC_MESSAGES decides ahead of LANG.
    EXPECT_EQ(SystemDefaultLanguageId(), LANGID_JAPANESE);
    ::setenv("LC_ALL", "tr_TR.UTF-8", 1);
    EXPECT_EQ(SystemDefaultLanguageId(), LANGID_TURKISH);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    // With the two stronger variables removed, LANG is the one left to decide.
    EXPECT_EQ(SystemDefaultLanguageId(), LANGID_KOREAN);
}

// The toolkit's dialogs follow the interface: a module chosen through
// "Settings"/"Resource" names its language too.
TEST(LanguageChoice, InterfaceLocaleOfEachLanguageAndModule) {
    // This lookup is looser than the resource setting in ChooseLanguage: it takes forward slashes
    // and any leading folders, and ignores case. The module name must still end the path, so
    // "OrvixJpn.dll.old" gives -1.
    const struct {
        const char* module;
        int language;
        const char* locale;
    } cases[] = {
        {"Lang\\OrvixKor.dll", LANGUAGE_KOREAN, "ko_KR.UTF-8"},
        {"lang\\orvixjpn.dll", LANGUAGE_JAPANESE, "ja_JP.UTF-8"},
        {"LANG/ORVIXTUR.DLL", LANGUAGE_TURKISH, "tr_TR.UTF-8"},
        {"Lang\\OrvixEng.dll", LANGUAGE_ENGLISH, "en_US.UTF-8"},
        {"Lang\\OrvixDeu.dll", -1, "en_US.UTF-8"},
        // The loaded module, known by the path it was found at.
        {"prefix/share/orvix/Lang/OrvixJpn.dll", LANGUAGE_JAPANESE, "ja_JP.UTF-8"},
        {"prefix/orvix/lang/orvixtur.dll", LANGUAGE_TURKISH, "tr_TR.UTF-8"},
        {"prefix/orvix/OrvixJpn.dll.old", -1, "en_US.UTF-8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageOfLibrary(c.module), c.language) << c.module;
        // The two calls are chained on purpose: the -1 of an unknown module must itself be a
        // usable argument and lead to the English locale.
        EXPECT_STREQ(InterfaceLocaleOf(LanguageOfLibrary(c.module)).locale, c.locale) << c.module;
    }
    EXPECT_STREQ(InterfaceLocaleOf(LANGUAGE_UNSET).code, "en");
    EXPECT_STREQ(InterfaceLocaleOf(LANGUAGE_KOREAN).code, "ko");
}

// The build date the compiler gives, written in a date form: each
// language's, with no English month in Korean, Japanese or Turkish.
TEST(LanguageChoice, CompilerDatesWrittenInAForm) {
    // The given text has the layout of __DATE__, where a day below 10 is padded with a space: "Jan
    // 5 2027" must come out with 05. An unknown month or a day of 32 returns the text unchanged
    // instead of a wrong date.
    const struct {
        const char* given;
        const char* form;
        const char* shown;
    } cases[] = {
        {"Dec 17 2026", "%Y년 %m월 %d일", "2026년 12월 17일"},
        {"Jan  5 2027", "%Y년 %m월 %d일", "2027년 01월 05일"},
        {"Dec 17 2026", "%Y年%m月%d日", "2026年12月17日"},
        {"Jan  5 2027", "%Y年%m月%d日", "2027年01月05日"},
        {"Dec 17 2026", "%d-%m-%Y", "17-12-2026"},
        {"Jan  5 2027", "%d-%m-%Y", "05-01-2027"},
        {"Dec 17 2026", "%m/%d/%Y", "12/17/2026"},
        {"Jan  5 2027", "%m/%d/%Y", "01/05/2027"},
        {"Foo 17 2026", "%m/%d/%Y", "Foo 17 2026"},
        {"Dec 32 2026", "%m/%d/%Y", "Dec 32 2026"},
        {"", "%Y年%m月%d日", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CompilerDateIn(c.given, c.form), c.shown) << c.given << " " << c.form;
    // A doubled percent sign becomes one, and an unknown letter such as %q is copied through
    // together with its percent sign.
    EXPECT_EQ(FormatDate(2026, 12, 7, "%d-%m-%Y %% %q"), "07-12-2026 % %q");
}

// Each language's date form is the one the C library gives its locale
// (where the toolkit's date fields take theirs), checked against every
// locale this system has; any value that is no language: English.
TEST(LanguageChoice, DateFormsAreTheSystemsOwn) {
    const struct {
        int language;
        const char* form;
    } cases[] = {
        {LANGUAGE_KOREAN, "%Y년 %m월 %d일"},
        {LANGUAGE_JAPANESE, "%Y年%m月%d日"},
        {LANGUAGE_TURKISH, "%d-%m-%Y"},
        {LANGUAGE_ENGLISH, "%m/%d/%Y"},
    };
    int checked = 0;
    for (const auto& c : cases) {
        EXPECT_STREQ(DateFormatOf(c.language), c.form) << c.language;
        // newlocale builds a separate locale object, so the process's own locale stays as it is
        // for other tests. It returns null when the locale is not installed; that language then
        // has only the comparison with the fixed form above.
        locale_t system = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, InterfaceLocaleOf(c.language).locale, locale_t(0));
        if (!system) continue;
        // The text from nl_langinfo_l belongs to the locale object, so it has to be compared
        // before freelocale.
        EXPECT_STREQ(DateFormatOf(c.language), nl_langinfo_l(D_FMT, system)) << InterfaceLocaleOf(c.language).locale;
        freelocale(system);
        ++checked;
    }
    EXPECT_STREQ(DateFormatOf(LANGUAGE_UNSET), "%m/%d/%Y");
    // Missing locales do not fail the test; the printed count shows how much was really compared
    // with the system.
    if (checked < 4) std::printf("date forms checked against %d of 4 system locales (the others are not installed)\n", checked);
}

} // namespace
} // namespace orvix
