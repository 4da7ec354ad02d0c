#include "orvix/compiler/registered_convert.h"

#include "orvix/files/scenario_file.h"
#include "orvix/model/temp_folder.h"
#include "platform/file_io.h"
#include "platform/program_paths.h"
#include "platform/reasons.h"
#include "platform/temp_files.h"

#include <filesystem>
#include <sstream>

namespace orvix {
namespace {

namespace fs = std::filesystem;

// The side record's fields, in file order: the one list both walk.
template <typename F>
void ForEachField(RegisteredBuild& b, F&& f) {
    f("source", b.source);
    f("time", b.sourceTime);
    f("format", b.imageFormat);
    f("panelx", b.panelX);
    f("panely", b.panelY);
    f("modulex", b.moduleX);
    f("moduley", b.moduleY);
}

} // namespace

int ReadStoredScenario(const std::string& path, const std::string& workFolder, std::vector<ScenarioItem>& items,
                       std::string& why, int* imageFormat) {
    items.clear();
    ScenarioBytes file;
    if (!ScenarioBytes::Open(path, file, &why)) return READ_BAD_LENGTH;
    ParsedScenario parsed;
    const ScenarioReadResult r = ParseScenarioFile(file, parsed, why);
    if (r != READ_OK) return r;
    ExtractionSettings extraction;
    extraction.tempFolder = workFolder + (workFolder.empty() || workFolder.back() == '/' ? "" : "/") + "temp/";
    extraction.scenarioTitle = fs::path(path).stem().string();
    // A file the scenario names in a temporary folder of a copy of the
    // program is that copy's, not the original: the scenario's own bytes
    // are written out instead.
    extraction.sharedTempFolder = TempFolderOf(UserDataFolder());
    const ExtractionReport report = ExtractResources(parsed, file, extraction);
    if (!report.ok) {
        why = report.error;
        return READ_NO_RESOURCE_TABLE;
    }
    items = std::move(parsed.items);
    if (imageFormat) *imageFormat = parsed.imageFormat;
    return READ_OK;
}

bool WriteRegisteredBoardFile(const std::vector<ScenarioItem>& items, const std::string& target, int imageFormat,
                              const CompileEnvironment& env, std::string& why) {
    CompileEnvironment quiet = env;
    quiet.showProgress = false;
    const ContainerResult r = WriteBoardContainer(MakeContainerJob(items, target, imageFormat, quiet));
    if (r.code == ContainerResultCode::Ok) return true;
    why = r.message.empty() ? ReasonText(Reason::BoardDataFailed) : r.message;
    return false;
}

std::string FormatRegisteredBuild(const RegisteredBuild& build) {
    RegisteredBuild b = build;
    std::ostringstream out;
    ForEachField(b, [&](const char* key, const auto& v) { out << key << '=' << v << '\n'; });
    return out.str();
}

bool ParseRegisteredBuild(const std::string& text, RegisteredBuild& build) {
    RegisteredBuild b;
    std::istringstream in(text);
    std::string line;
    // A bit per field: a line given twice never stands in for a missing one.
    unsigned found = 0;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        unsigned bit = 1;
        ForEachField(b, [&](const char* name, auto& v) {
            const unsigned mine = bit;
            bit <<= 1;
            if (key != name) return;
            found |= mine;
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) v = value;
            else v = std::atoi(value.c_str());
        });
    }
    if (found != 0x7F) return false;
    build = b;
    return true;
}

RegisteredPackPaths PackPathsOf(const std::string& workFolder, int id) {
    std::string base = workFolder;
    if (!base.empty() && base.back() != '/') base += '/';
    base += "reg" + std::to_string(id);
    return {base + ".rs1", base + ".kzp", base + ".inf"};
}

RegisteredPackResult PrepareRegisteredPack(const DirectScenarioEntry& entry, const std::string& workFolder,
                                           int boardFormat, const CompileEnvironment& env, const ChunkPacker& pack,
                                           std::string& packed, std::string& why) {
    const RegisteredPackPaths paths = PackPathsOf(workFolder, entry.id);
    RegisteredBuild now;
    now.source = entry.path;
    now.sourceTime = FileModifiedText(entry.path);
    now.imageFormat = boardFormat;
    now.panelX = env.settings.PANELX;
    now.panelY = env.settings.PANELY;
    now.moduleX = env.settings.MODULEX;
    now.moduleY = env.settings.MODULEY;

    std::error_code ec;
    std::vector<uint8_t> recordBytes;
    RegisteredBuild before;
    const bool current = !now.sourceTime.empty() && entry.modified == now.sourceTime &&
                         fs::is_regular_file(paths.packed, ec) && fs::file_size(paths.packed, ec) > 0 &&
                         ReadWholeFile(paths.record, recordBytes, 1 << 20) &&
                         ParseRegisteredBuild(std::string(recordBytes.begin(), recordBytes.end()), before) &&
                         before == now;
    if (current) {
        packed = paths.packed;
        return RegisteredPackResult::Reused;
    }
    // The old record goes first: a build that fails half-way is never
    // taken for a current one.
    fs::remove(paths.record, ec);
    // The items name the copies taken out of the scenario in the code page:
    // a work folder whose path it cannot hold (below a home named in kanji)
    // has them put in a folder of this run where it can, gone once the pack
    // is built.
    struct RunCopies {
        std::string folder;
        ~RunCopies() { RemoveRunFolder(folder); }
    } runCopies;
    if (!CodePageHoldsPath(workFolder)) {
        runCopies.folder = CreateRunFolderIn("orvix-registered", CopiesBaseFolder({}), &why);
        if (runCopies.folder.empty()) return RegisteredPackResult::ReadFailed;
    }
    std::vector<ScenarioItem> items;
    int scenarioFormat = 0;
    if (ReadStoredScenario(entry.path, runCopies.folder.empty() ? workFolder : runCopies.folder, items, why,
                           &scenarioFormat) != READ_OK)
        return RegisteredPackResult::ReadFailed;
    // The record keeps kScenarioOwnFormat as asked: the source's time in it
    // already rebuilds the pack whenever the scenario (and so its format)
    // changes.
    const int format = boardFormat > 0 ? boardFormat : scenarioFormat;
    if (!WriteRegisteredBoardFile(items, paths.container, format, env, why))
        return RegisteredPackResult::ConvertFailed;
    std::vector<uint8_t> bytes;
    std::string out;
    if (!ReadWholeFile(paths.container, bytes, UINT64_MAX, &why) || !pack || !pack(paths.container, bytes, out) ||
        out != paths.packed || !fs::is_regular_file(paths.packed, ec)) {
        if (why.empty()) why = paths.container + ": " + ReasonText(Reason::CompressorFailed);
        return RegisteredPackResult::PackFailed;
    }
    if (!WriteFileAtomic(paths.record, FormatRegisteredBuild(now))) {
        why = paths.record + ": " + ReasonText(Reason::FileCannotWrite);
        return RegisteredPackResult::PackFailed;
    }
    packed = paths.packed;
    return RegisteredPackResult::Rebuilt;
}

} // namespace orvix
