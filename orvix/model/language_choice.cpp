/*
 * Decides the interface language and the resource module that goes with it, and derives locale
 * names and date forms from the language value. The profile route reads the stored language, the
 * module setting and the system language, then hands all three to one function that decides
 * without reading anything itself. Lookups by language value fall back to English for unknown
 * values. The date part expands a small set of marks itself, so its output does not depend on the
 * C locale.
 */
#include "language_choice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvix {
namespace {

// Compares byte by byte, and the size test first keeps std::equal from reading past the shorter
// text. The lambda takes unsigned char because std::tolower is undefined for negative values other
// than EOF.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The modules that "Settings"/"Resource" may name. The Korean one exists only
// for this route: choosing Korean otherwise means the built-in resources.
struct ResourceModule {
    const char* name;
    int language;
};
constexpr std::array<ResourceModule, 4> kResourceModules = {{
    {"Lang\\OrvixEng.dll", LANGUAGE_ENGLISH},
    {"Lang\\OrvixKor.dll", LANGUAGE_KOREAN},
    {"Lang\\OrvixJpn.dll", LANGUAGE_JAPANESE},
    {"Lang\\OrvixTur.dll", LANGUAGE_TURKISH},
}};

} // namespace

std::string LanguageLibrary(int language) {
    switch (language) {
    // An empty name means no module to load, so passing it back to LanguageOfLibrary gives -1, not
    // Korean.
    case LANGUAGE_KOREAN: return {};
    case LANGUAGE_TURKISH: return "Lang\\OrvixTur.dll";
    case LANGUAGE_JAPANESE: return "Lang\\OrvixJpn.dll";
    default: return "Lang\\OrvixEng.dll";
    }
}

int LanguageOfLibrary(const std::string& library) {
    // By the module's file name: the loaded module is known by the path it
    // was found at (".../Lang/OrvixJpn.dll").
    auto fileName = [](const std::string& path) {
        // Both separators count, since the table writes backslashes while a found path may use
        // slashes. A path without either is already a file name.
        const size_t slash = path.find_last_of("/\\");
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    const std::string name = fileName(library);
    for (const ResourceModule& module : kResourceModules)
        if (EqualsNoCase(name, fileName(module.name))) return module.language;
    return -1;
}

InterfaceLocale InterfaceLocaleOf(int language) {
    switch (language) {
    case LANGUAGE_KOREAN: return {"ko_KR.UTF-8", "ko"};
    case LANGUAGE_JAPANESE: return {"ja_JP.UTF-8", "ja"};
    case LANGUAGE_TURKISH: return {"tr_TR.UTF-8", "tr"};
    default: return {"en_US.UTF-8", "en"};
    }
}

LanguageChoice LanguageChoiceOfProfile(const IProfile& profile) {
    // The module is a choice: a note written after it by hand is no part of it.
    return ChooseLanguage(profile.GetInt("Language", "language", LANGUAGE_UNSET),
                          WithoutTrailingComment(profile.GetString("Settings", "Resource", "")),
                          SystemDefaultLanguageId());
}

LanguageChoice ChooseLanguage(int stored, const std::string& resourceSetting, int systemLangId) {
    LanguageChoice c;
    // LANGUAGE_UNSET (0xFFFFFF) lies above this bound, so an unset profile takes this branch. Only
    // here do the module setting and the system language matter; a smaller stored value overrides
    // both.
    if (stored > 0x7FFFFF) {
        for (const ResourceModule& module : kResourceModules) {
            // The whole setting must match, folder included: "lang\orvixjpn.dll" is accepted, a
            // bare "OrvixJpn.dll" is not and falls through to the system language.
            if (EqualsNoCase(resourceSetting, module.name)) {
                // The language stays unchosen: no language command is checked
                // and the Korean name tables are not used.
                c.language = stored;
                c.library = module.name;
                return c;
            }
        }
        switch (systemLangId) {
        case LANGID_JAPANESE: c.language = LANGUAGE_JAPANESE; break;
        case LANGID_KOREAN: c.language = LANGUAGE_KOREAN; break;
        case LANGID_TURKISH: c.language = LANGUAGE_TURKISH; break;
        default: c.language = LANGUAGE_ENGLISH; break;
        }
    } else {
        switch (stored) {
        case LANGUAGE_KOREAN:
        case LANGUAGE_TURKISH:
        case LANGUAGE_JAPANESE: c.language = stored; break;
        // English itself, negative numbers and unknown small values all end here.
        default: c.language = LANGUAGE_ENGLISH; break;
        }
    }
    // Derived from the language just settled, so the two members agree on every path except the
    // early return above.
    c.library = LanguageLibrary(c.language);
    return c;
}

int LanguageIdFromLocale(const std::string& locale) {
    // "ll_CC.codeset@modifier": only the language part matters here.
    std::string lang;
    for (char ch : locale) {
        // Stops at the first separator, so "ja_JP.UTF-8" and "ja-JP" both leave "ja", while "C"
        // becomes "c" and falls to English.
        if (ch == '_' || ch == '.' || ch == '@' || ch == '-') break;
        lang += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    if (lang == "ko") return LANGID_KOREAN;
    if (lang == "ja") return LANGID_JAPANESE;
    if (lang == "tr") return LANGID_TURKISH;
    return LANGID_ENGLISH_US;
}

int SystemDefaultLanguageId() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first variable with a value decides alone: LC_ALL set to "C" gives English even when
        // LANG names Korean.
        if (v && *v) return LanguageIdFromLocale(v);
    }
    return LANGID_ENGLISH_US;
}

const char* DateFormatOf(int language) {
    switch (language) {
    case LANGUAGE_KOREAN: return "%Y년 %m월 %d일";
    case LANGUAGE_JAPANESE: return "%Y年%m月%d日";
    case LANGUAGE_TURKISH: return "%d-%m-%Y";
    default: return "%m/%d/%Y";
    }
}

std::string FormatDate(int year, int month, int day, const std::string& format) {
    std::string out;
    char number[16];
    for (size_t i = 0; i < format.size(); ++i) {
        // A '%' at the very end has no mark after it and is copied as it is; this also keeps the
        // ++i below inside the text.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        switch (format[++i]) {
        case 'Y': std::snprintf(number, sizeof number, "%d", year); break;
        case 'm': std::snprintf(number, sizeof number, "%02d", month); break;
        case 'd': std::snprintf(number, sizeof number, "%02d", day); break;
        case '%': std::snprintf(number, sizeof number, "%%"); break;
        // An unknown mark is written back with its '%', so "%H" stays "%H".
        default: std::snprintf(number, sizeof number, "%%%c", format[i]); break;
        }
        out += number;
    }
    return out;
}

// Parses month name, day and year, then leaves the writing to FormatDate. "Jan  5 2027" with
// "%m/%d/%Y" gives "01/05/2027"; the double blank does no harm because %d skips white space.
std::string CompilerDateIn(const std::string& compilerDate, const std::string& format) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Three letters from "%3s" plus the closing zero fill this exactly, so width and size must
    // change together.
    char name[4] = {};
    int day = 0, year = 0, month = 0;
    if (std::sscanf(compilerDate.c_str(), "%3s %d %d", name, &day, &year) != 3) return compilerDate;
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(name, kMonths[m]) == 0) month = m + 1;
    // Month 0 means the name matched no table entry; the comparison is case-sensitive, so "JAN" is
    // returned unchanged.
    if (month == 0 || day < 1 || day > 31 || year < 1) return compilerDate;
    return FormatDate(year, month, day, format);
}

} // namespace orvix
