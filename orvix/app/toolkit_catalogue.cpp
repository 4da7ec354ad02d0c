#include "toolkit_catalogue.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <wx/stockitem.h>
#include <wx/version.h>
#include <wx/translation.h>

namespace orvix {

namespace {

// The catalogue, searched before the toolkit's, that keeps the stock names.
constexpr const char* kStockNamesDomain = "orvix-stock-names";

// A message catalogue (the .mo form) that translates each text to itself.
std::string IdentityCatalogue(const std::map<std::string, std::string>& texts) {
    std::map<std::string, std::string> entries = texts;
    entries[""] = "Content-Type: text/plain; charset=UTF-8\n";  // the header entry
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

} // namespace orvix
