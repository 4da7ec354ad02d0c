#include "orvix/files/scenario_file_io.h"

#include "orvix/model/file_path.h"
#include "orvix/model/messages.h"
#include "orvix/model/temp_folder.h"
#include "orvix/files/effect_names.h"
#include "orvix/files/item_row_text.h"
#include "orvix/files/resource_source.h"
#include "orvix/render/image_package.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "platform/ui_services.h"

namespace orvix {

namespace {

FileResourceSource& DefaultSource() {
    static FileResourceSource source;
    return source;
}

// The copies a read wrote out first, as they were stored; every other file
// from `rest`.
class CopiesFirst : public IResourceSource {
public:
    CopiesFirst(const ReadCopies& copies, IResourceSource& rest) : m_copies(copies), m_rest(rest) {}
    bool Load(const ResourceKey& key, EmbeddedResource& out) override {
        return m_copies.Load(key, out) || m_rest.Load(key, out);
    }

private:
    const ReadCopies& m_copies;
    IResourceSource& m_rest;
};

// The notes that follow a read or a save, texts 62260-62264 of the string
// table; the English text when the active module has none.
struct Note {
    unsigned textId;
    const char* word;
};
constexpr Note kNotStored{62260, "These files are missing and the scenario holds no copy of them:"};
constexpr Note kNotEmbedded{62261, "These files could not be embedded (missing, unreadable or not of their kind):"};
constexpr Note kKeptUnchecked{
    62262, "These movies or animations do not look like their kind; they were stored as they are:"};
constexpr Note kNamesCut{
    62263, "These paths or names are longer than the 127 bytes a scenario file holds and were cut:"};
constexpr Note kMorePaths{62264, "… (%d more)"};

std::string Said(const Note& note) {
    const std::string text = LoadResString(note.textId);
    return text.empty() ? note.word : text;
}

// A note and its list of paths, at most `max` of them.
std::string PathList(const Note& note, const std::vector<std::string>& paths, size_t max = 10) {
    std::string text = Said(note);
    for (size_t i = 0; i < paths.size() && i < max; ++i) text += "\n" + Cp949ToUtf8(paths[i]);
    if (paths.size() > max) {
        std::string more = Said(kMorePaths);
        const size_t at = more.find("%d");
        if (at != std::string::npos) more.replace(at, 2, std::to_string(paths.size() - max));
        text += "\n" + more;
    }
    return text;
}

}  // namespace

ScenarioFileIo::ScenarioFileIo(ScenarioFileEnvironment environment) : m_env(std::move(environment)) {
    if (m_env.tempFolder.empty()) m_env.tempFolder = UserDataFolder() + "temp/";
    if (m_env.sharedTempFolder.empty()) m_env.sharedTempFolder = TempFolderOf(UserDataFolder());
    if (!m_env.resources) m_env.resources = &DefaultSource();
}

EditorSettings* ScenarioFileIo::Settings() const {
    return m_env.settingsSource ? m_env.settingsSource() : m_env.settings;
}

void ScenarioFileIo::TakeSizes(const ParsedScenario& parsed) {
    EditorSettings* settings = Settings();
    if (!settings || !parsed.sizesValid) return;
    EditorSettings& s = *settings;
    if (parsed.panelX) s.PANELX = *parsed.panelX;
    if (parsed.panelY) s.PANELY = *parsed.panelY;
    s.MODULEX = parsed.moduleX;
    s.MODULEY = parsed.moduleY;
}

int ScenarioFileIo::ReadScenarioFile(const ScenarioBytes& data, const std::string& path,
                                     std::vector<ScenarioItem>& items, IItemListModel* list) {
    int r = Read(data, path, items, list, false, 0);
    return r == READ_OK ? 0 : kFailureReported;
}

int ScenarioFileIo::CheckScenarioFile(const ScenarioBytes& data, const std::string& path) {
    ParsedScenario parsed;
    std::string error;
    if (ParseScenarioFile(data, parsed, error) == READ_OK) return 0;
    ShowErrorMessage(path + "\n" + ScenarioRefusalText(parsed.refusal));
    return kFailureReported;
}

int ScenarioFileIo::InsertScenarioFile(const ScenarioBytes& data, const std::string& path,
                                       std::vector<ScenarioItem>& items, IItemListModel* list, int row) {
    return Read(data, path, items, list, true, row);
}

int ScenarioFileIo::Read(const ScenarioBytes& data, const std::string& path,
                         std::vector<ScenarioItem>& items, IItemListModel* list, bool insert, int row) {
    m_lastExtraction = ExtractionReport{};
    ParsedScenario parsed;
    std::string error;
    ScenarioReadResult result = ParseScenarioFile(data, parsed, error);
    // A refused file changes nothing: its board sizes count only with the rest.
    if (result != READ_OK) {
        if (!insert) {
            if (list) list->DeleteAllRows();
            items.clear();
        }
        ShowErrorMessage(path + "\n" + ScenarioRefusalText(parsed.refusal));
        return result;
    }
    TakeSizes(parsed);
    if (EditorSettings* settings = Settings()) settings->IMAGEFORMAT = parsed.imageFormat;

    ExtractionSettings extraction;
    extraction.tempFolder = m_env.tempFolder;
    extraction.scenarioTitle = CFilePath(CFilePath::ToNative(path)).GetTitle();
    extraction.insert = insert;
    extraction.scenarioPath = path;
    extraction.sharedTempFolder = m_env.sharedTempFolder;
    m_lastExtraction = ExtractResources(parsed, data, extraction, [this](const ResourceKey& key) {
        return m_readCopies.Holds(key) || m_env.resources->Embeds(key);
    });
    m_readCopies.Add(m_lastExtraction);

    // Apply: items and rows together, row for row.
    if (!insert) {
        if (list) list->DeleteAllRows();
        items.clear();
        row = 0;
    }
    if (row < 0) row = 0;
    if (static_cast<size_t>(row) > items.size()) row = static_cast<int>(items.size());

    RowTextContext ctx;
    ctx.moduleX = parsed.moduleX;
    ctx.moduleY = parsed.moduleY;
    int language = m_env.language ? m_env.language() : 1;
    ctx.korean = language == 1;
    ctx.place = insert ? RowTextPlace::InsertScenario : RowTextPlace::Open;
    ctx.effectName = [language](int number) { return CatalogueEffectName(number, language); };
    const CImagePackageList* packages = m_env.packages;
    ctx.packageExists = [packages](const std::string& p) {
        return packages && packages->FindPackageByPath(p) >= 0;
    };
    ctx.imagePackageDir = m_env.imagePackageDir;
    ctx.departColumnNames = m_env.departColumnNames;

    std::vector<ItemRowText> rows;
    rows.reserve(parsed.items.size());
    for (const ScenarioItem& item : parsed.items) rows.push_back(BuildItemRowText(item, ctx));
    items.insert(items.begin() + row, std::make_move_iterator(parsed.items.begin()),
                 std::make_move_iterator(parsed.items.end()));
    if (list) {
        // A row the list refuses takes its record back out, so the list and
        // the items stay row for row.
        int at = row;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (list->InsertRow(rows[i].typeName, rows[i].description, items[at].type, at))
                ++at;
            else
                items.erase(items.begin() + at);
        }
    }

    std::string notes;
    if (!m_lastExtraction.ok) notes += m_lastExtraction.error + "\n";
    if (!m_lastExtraction.notStored.empty())
        notes += PathList(kNotStored, m_lastExtraction.notStored);
    if (!notes.empty()) Ui().ShowMessage(notes, kAppCaption, MsgIcon::Warning);
    return READ_OK;
}

bool ScenarioFileIo::WriteScenarioFile(const std::vector<ScenarioItem>& items, std::vector<uint8_t>& out) {
    ScenarioBoardSize size;
    if (const EditorSettings* settings = Settings()) {
        size.panelX = settings->PANELX;
        size.panelY = settings->PANELY;
        size.moduleX = settings->MODULEX;
        size.moduleY = settings->MODULEY;
        size.imageFormat = settings->IMAGEFORMAT;
    }
    CopiesFirst source(m_readCopies, *m_env.resources);
    // A saved scenario names no file of a temporary folder: that file goes
    // when the copy of the program that wrote it ends, and another copy
    // opening the scenario would take it from there meanwhile. A copy a
    // read wrote out is named as that scenario named it (the original's
    // path, where the user may still have it); any other file there by its
    // name alone, which names no file of any computer. The bytes are
    // embedded as always.
    auto temporary = [this](const std::string& path) {
        const std::string local = CFilePath::ToNative(Cp949ToUtf8(path));
        return InCopysTemporaryFolder(local, m_env.sharedTempFolder) || InCopysTemporaryFolder(local, m_env.tempFolder);
    };
    auto storedNames = [&](const ResourceKey& key, std::string& path, std::string& name) {
        if (!temporary(key.path)) return false;
        if (const ExtractedCopy* copy = m_readCopies.CopyAt(key.path);
            copy && !copy->sourcePath.empty() && !temporary(copy->sourcePath)) {
            path = copy->sourcePath;
            name = copy->sourceName;
            return true;
        }
        path = CFilePath(key.path).GetFileName();
        return true;
    };
    if (!BuildScenarioFile(items, size, source, out, m_lastWrite, storedNames)) return false;
    // A picture taken out of a scenario whose copy is gone and whose
    // scenario no longer holds it would be lost by this save: nothing is
    // saved, and the file on the disk stays whole.
    if (const std::vector<std::string> lost = m_readCopies.Lost(m_lastWrite.notEmbedded); !lost.empty()) {
        std::string names;
        for (const std::string& name : lost) names += (names.empty() ? "" : ", ") + name;
        out.clear();
        m_lastWrite.ok = false;
        m_lastWrite.error = ReasonText(Reason::EmbeddedCopyLost, {names});
        return false;
    }
    std::string notes;
    if (!m_lastWrite.notEmbedded.empty())
        notes += PathList(kNotEmbedded, m_lastWrite.notEmbedded) + "\n";
    if (!m_lastWrite.keptUnchecked.empty())
        notes += PathList(kKeptUnchecked, m_lastWrite.keptUnchecked) + "\n";
    if (!m_lastWrite.cutNames.empty())
        notes += PathList(kNamesCut, m_lastWrite.cutNames);
    if (!notes.empty()) Ui().ShowMessage(notes, kAppCaption, MsgIcon::Warning);
    return true;
}

}  // namespace orvix
