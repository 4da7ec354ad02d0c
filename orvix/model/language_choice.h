// The interface language: which resource module the program starts with.
// The choice itself is a pure function so that every combination of stored
// value, "Settings"/"Resource" and system language can be checked without a
// window or a module file.
#pragma once

#include <string>

#include "platform/profile.h"

namespace orvix {

// Values of COrvixApp::m_nLanguage.
enum UiLanguage : int {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_KOREAN = 1,
    LANGUAGE_TURKISH = 2,
    LANGUAGE_JAPANESE = 3,
};
// The stored value while no language has been chosen.
inline constexpr int LANGUAGE_UNSET = 0xFFFFFF;

// Windows language identifiers the choice knows.
inline constexpr int LANGID_JAPANESE = 1041;
inline constexpr int LANGID_KOREAN = 1042;
inline constexpr int LANGID_TURKISH = 1055;
inline constexpr int LANGID_ENGLISH_US = 1033;

struct LanguageChoice {
    // The new value of COrvixApp::m_nLanguage.
    int language = LANGUAGE_ENGLISH;
    // The module to load, as named to the user ("Lang\OrvixEng.dll"); empty
    // when the program's own Korean resources stay in use.
    std::string library;
};

// stored: profile "Language"/"language"; resourceSetting: profile
// "Settings"/"Resource"; systemLangId: the system's default language id.
LanguageChoice ChooseLanguage(int stored, const std::string& resourceSetting, int systemLangId);

// The choice of the settings in `profile` (read only) and the system's
// default language, as the editor's start-up makes it.
LanguageChoice LanguageChoiceOfProfile(const IProfile& profile);

// The Windows language id of a POSIX locale name ("ko_KR.UTF-8" -> 1042);
// 1033 for anything the choice does not distinguish ("C", "", "de_DE").
int LanguageIdFromLocale(const std::string& locale);

// The user's default language id, from LC_ALL, LC_MESSAGES and LANG in that
// order (the first that is set and not empty).
int SystemDefaultLanguageId();

// The module name of a language value (LANGUAGE_KOREAN: empty).
std::string LanguageLibrary(int language);

// The language of a module name as LanguageLibrary or the profile's
// "Settings"/"Resource" writes it (any case, "Lang\\OrvixKor.dll" Korean);
// -1 for any other name.
int LanguageOfLibrary(const std::string& library);

// The POSIX locale in which the toolkit's own dialogs read in a language
// ("ko_KR.UTF-8"), and the language's code for the message catalogues
// ("ko"); any value that is no language: English.
struct InterfaceLocale {
    const char* locale;
    const char* code;
};
InterfaceLocale InterfaceLocaleOf(int language);

// The form in which the C library writes a short date in `language`
// (its locale's d_fmt): Korean "%Y년 %m월 %d일", Japanese "%Y年%m月%d日",
// Turkish "%d-%m-%Y", English "%m/%d/%Y" (any value that is no language:
// English). The date fields write the toolkit's form, which comes from the
// same place; this stands in where the toolkit gives none.
const char* DateFormatOf(int language);

// The date in `format` (%Y the year, %m and %d the month and day in two
// digits, %% a '%'); other marks stay as they are.
std::string FormatDate(int year, int month, int day, const std::string& format);

// A date the compiler gives ("Dec 17 2026", "Jan  5 2027") in `format`
// (as FormatDate). A text that is no such date stays as it is.
std::string CompilerDateIn(const std::string& compilerDate, const std::string& format);

} // namespace orvix
