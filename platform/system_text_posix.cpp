#include "system_text.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace orvix {
namespace {

std::mutex g_lock;
locale_t g_locale = static_cast<locale_t>(nullptr);  // null: English

locale_t EnglishLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The same locale with its character set spelled the other way ("utf8"
// for "UTF-8" and back); "" when it names none.
std::string OtherSpelling(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return {};
    const size_t end = name.find('@', dot);
    const std::string codeset = name.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
    const std::string other = codeset == "utf8" ? "UTF-8" : "utf8";
    return name.substr(0, dot + 1) + other + (end == std::string::npos ? "" : name.substr(end));
}

// The messages of `name` in UTF-8 characters; null when the system has no
// such locale. The C library keeps each text it has translated under the
// name of the message locale, in the characters of whoever asked first: a
// locale named as the program's own would be given the ASCII text that the
// program's other callers got. So this one is named the other way when the
// program's own has this name.
locale_t MakeMessageLocale(const std::string& name) {
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    const std::string other = OtherSpelling(name);
    const bool renamed = !other.empty() && current && name == current;
    locale_t made =
        newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, (renamed ? other : name).c_str(), static_cast<locale_t>(nullptr));
    if (made && std::strcmp(nl_langinfo_l(CODESET, made), "UTF-8") != 0) {
        freelocale(made);
        made = static_cast<locale_t>(nullptr);
    }
    return made;
}

} // namespace

void UseSystemTextLocale(const std::string& locale) {
    const locale_t made = locale.empty() ? static_cast<locale_t>(nullptr) : MakeMessageLocale(locale);
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_locale) freelocale(g_locale);
    g_locale = made;
}

std::string SystemErrorText(int error) {
    std::lock_guard<std::mutex> hold(g_lock);
    const locale_t in = g_locale ? g_locale : EnglishLocale();
    if (!in) return std::strerror(error);
    return strerror_l(error, in);
}

} // namespace orvix
