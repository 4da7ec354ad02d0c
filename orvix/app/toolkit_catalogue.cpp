#include "toolkit_catalogue.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <glib.h>
#include <libintl.h>
#include <map>
#include <string>
#include <system_error>
#include <wx/stockitem.h>
#include <wx/version.h>
#include <wx/translation.h>

// The base library's own lookup: its first call binds the library's
// catalogue to the system's folder, once.
extern "C" const char* glib_gettext(const char* text);

namespace orvix {

namespace {

// The catalogue, searched before the toolkit's, that keeps the stock names.
constexpr const char* kStockNamesDomain = "orvix-stock-names";

// A message catalogue (the .mo form) of `entries`, its header (the entry
// of the empty text) among them. The texts are sorted, so a lookup can
// halve its way through them without a hash table.
std::string MessageCatalogue(const std::map<std::string, std::string>& entries) {
    const uint32_t n = static_cast<uint32_t>(entries.size());
    const uint32_t originals = 28, translations = originals + 8 * n;
    std::string strings;
    std::string tables(16 * static_cast<size_t>(n), '\0');
    auto put = [](std::string& out, size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
    uint32_t base = translations + 8 * n;
    size_t k = 0;
    for (const auto& [from, to] : entries) {
        put(tables, 8 * k, static_cast<uint32_t>(from.size()));
        put(tables, 8 * k + 4, base + static_cast<uint32_t>(strings.size()));
        strings += from + '\0';
        ++k;
    }
    k = 0;
    for (const auto& [from, to] : entries) {
        put(tables, 8 * (n + k), static_cast<uint32_t>(to.size()));
        put(tables, 8 * (n + k) + 4, base + static_cast<uint32_t>(strings.size()));
        strings += to + '\0';
        ++k;
    }
    std::string header(28, '\0');
    const uint32_t fields[] = {0x950412DEu, 0, n, originals, translations, 0, base};
    for (size_t i = 0; i < 7; ++i) put(header, 4 * i, fields[i]);
    return header + tables + strings;
}

// A message catalogue that translates each text to itself.
std::string IdentityCatalogue(const std::map<std::string, std::string>& texts) {
    std::map<std::string, std::string> entries = texts;
    entries[""] = "Content-Type: text/plain; charset=UTF-8\n";  // the header entry
    return MessageCatalogue(entries);
}

// The toolkit's files, and the stock names' catalogue for any language.
class CToolkitCatalogueLoader final : public wxFileTranslationsLoader {
public:
    explicit CToolkitCatalogueLoader(std::string stockNames) : m_stockNames(std::move(stockNames)) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override {
        if (domain == kStockNamesDomain)
            return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(m_stockNames.data(),
                                                                                   m_stockNames.size()),
                                                domain);
        return wxFileTranslationsLoader::LoadCatalog(domain, lang);
    }

private:
    std::string m_stockNames;
};

} // namespace

void UseToolkitCatalogue(const char* code) {
    // The stock names as the toolkit has them with no catalogue.
    wxTranslations::Set(nullptr);
    std::map<std::string, std::string> names;
    for (int id = wxID_LOWEST; id <= wxID_HIGHEST; ++id) {
        if (!wxIsStockID(id)) continue;
        for (long flags : {long(wxSTOCK_NOFLAGS), long(wxSTOCK_WITH_MNEMONIC), long(wxSTOCK_FOR_BUTTON)}) {
            const std::string name = wxGetStockLabel(id, flags).utf8_string();
            if (!name.empty()) names[name] = name;
        }
    }
    auto* translations = new wxTranslations;
    translations->SetLoader(new CToolkitCatalogueLoader(IdentityCatalogue(names)));
    translations->SetLanguage(wxString::FromAscii(code));
    // The language of the message ids is left unnamed: naming it makes the
    // toolkit build its table of every language it knows, a tenth of the
    // program's start-up, only to compare two codes. The language is set,
    // so the lookup asks for it alone either way.
    if (!translations->AddCatalog("wxstd-" wxSTRINGIZE(wxMAJOR_VERSION) "." wxSTRINGIZE(wxMINOR_VERSION),
                                  wxLANGUAGE_UNKNOWN))
        translations->AddCatalog("wxstd", wxLANGUAGE_UNKNOWN);
    // Added last, searched first.
    translations->AddCatalog(kStockNamesDomain, wxLANGUAGE_UNKNOWN);
    wxTranslations::Set(translations);
}

namespace {

// The base library's catalogue: its size texts ("336 bytes") are the file
// dialogs' size column.
constexpr const char* kBaseDomain = "glib20";

bool SizeUnitTranslated() {
    static const char* const plural = "bytes";
    return dngettext(kBaseDomain, "byte", plural, 2) != plural;
}

// `data` as the file at `path`, written whole beside it and then put in
// its place.
bool LinkTo(const std::filesystem::path& link, const std::filesystem::path& target) {
    std::error_code ec;
    if (std::filesystem::is_symlink(link, ec) && std::filesystem::read_symlink(link, ec) == target) return true;
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(target, link, ec);
    return !ec;
}

} // namespace

bool FillToolkitSizeUnit(const char* code, const std::string& unit, const std::string& folder) {
    if (unit.empty() || std::strcmp(code, "en") == 0) return false;
    glib_gettext("");
    if (SizeUnitTranslated()) return false;
    namespace fs = std::filesystem;
    const char* bound = bindtextdomain(kBaseDomain, nullptr);
    if (!bound || fs::path(bound) == fs::path(folder)) return false;
    const fs::path system = fs::path(bound) / code / "LC_MESSAGES" / (std::string(kBaseDomain) + ".mo");
    std::error_code ec;
    // Without the library's catalogue in the language all its texts are
    // English: one unit in the language would not make them whole.
    if (!fs::is_regular_file(system, ec)) return false;
    // The folder holds the system's catalogue under the language's name
    // and the missing unit under a second name that the language list
    // names after it: a text the first lacks is looked up in the second.
    const std::string second = std::string(code) + "@orvix";
    const fs::path own = fs::path(folder) / code / "LC_MESSAGES";
    const fs::path fill = fs::path(folder) / second / "LC_MESSAGES";
    fs::create_directories(own, ec);
    fs::create_directories(fill, ec);
    if (!LinkTo(own / system.filename(), system)) return false;
    // One form for every count: the unit does not change with the number
    // in the languages that lack it.
    const std::string catalogue = MessageCatalogue(
        {{"", "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=1; plural=0;\n"},
         {std::string("byte\0bytes", 10), unit}});
    const auto* bytes = reinterpret_cast<const uint8_t*>(catalogue.data());
    if (!WriteTemporaryFile((fill / system.filename()).string(), {bytes, catalogue.size()})) return false;
    bindtextdomain(kBaseDomain, folder.c_str());
    bind_textdomain_codeset(kBaseDomain, "UTF-8");
    const char* list = std::getenv("LANGUAGE");
    ::setenv("LANGUAGE", ((list && *list ? std::string(list) : std::string(code)) + ":" + second).c_str(), 1);
    return SizeUnitTranslated();
}

bool UseProgramCancelWord(const char* code, const std::string& cancel, const std::string& folder) {
    if (cancel.empty() || std::strcmp(code, "en") == 0) return false;
    namespace fs = std::filesystem;
    constexpr const char* kDesktopDomain = "gtk30";
    const char* bound = bindtextdomain(kDesktopDomain, nullptr);
    if (!bound || fs::path(bound) == fs::path(folder)) return false;
    const fs::path system = fs::path(bound) / code / "LC_MESSAGES" / (std::string(kDesktopDomain) + ".mo");
    std::error_code ec;
    if (!fs::is_regular_file(system, ec)) return false;
    // The program's word with the desktop's mark of its access key.
    std::string word = cancel;
    std::replace(word.begin(), word.end(), '&', '_');
    // The folder holds the system's catalogue under the language's name and
    // the one word under a name the language list names first.
    const std::string first = std::string(code) + "@orvix-words";
    const fs::path own = fs::path(folder) / code / "LC_MESSAGES";
    const fs::path words = fs::path(folder) / first / "LC_MESSAGES";
    fs::create_directories(own, ec);
    fs::create_directories(words, ec);
    if (!LinkTo(own / system.filename(), system)) return false;
    const std::string catalogue = MessageCatalogue({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                                    {"_Cancel", word},
                                                    {std::string("Stock label\x04_Cancel"), word}});
    const auto* bytes = reinterpret_cast<const uint8_t*>(catalogue.data());
    if (!WriteTemporaryFile((words / system.filename()).string(), {bytes, catalogue.size()})) return false;
    bindtextdomain(kDesktopDomain, folder.c_str());
    bind_textdomain_codeset(kDesktopDomain, "UTF-8");
    const char* list = std::getenv("LANGUAGE");
    ::setenv("LANGUAGE", (first + ":" + (list && *list ? std::string(list) : std::string(code))).c_str(), 1);
    return true;
}

} // namespace orvix
