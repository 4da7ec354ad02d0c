// Compiles a scenario file headless into board data, as Transmit > Scenario
// does before it sends, optionally packs the container and cuts it into
// chunks.
//
//   orvix-compile SCENARIO.orx --format F --out CONTAINER
//       [--packages DIR] [--text-boxes] [--pack] [--compressor PATH]
//       [--chunks DIR [--block-size N]] [--temp DIR]
//       [--mach DIR --machine N --storage STATE[:N,N,...] [--max-part B]]
//       [--sd-card ROOT | --sd-image IMAGE]
//   orvix-compile --sd-format IMAGE [--yes]
//
// --sd-card writes the scenario onto a card mounted at ROOT as the SD-card
// output does (CONTAINER is the unpacked container it packs); --sd-image
// onto a FAT32 image file instead (through mtools). --sd-format formats an
// image file as a card for boards, after asking on the console (--yes
// answers for it); it prints the outcome.
//
// --mach compiles in item-file mode: the board folder is DIR/N, the board
// reports the storage table given by --storage (its format state and the
// file numbers it holds; a state of 0 or 1 asks to format, which the
// console answers No, so the compile stops). The numbers listed for deletion are printed, and "index.dat" is
// written from the working index as the transfer would.
//
// --pack writes CONTAINER's ".kzp" beside it (with the compressor program
// when --compressor names one, else with the compressor's writer in this
// process). --chunks cuts the container into packed 32 KB pieces in DIR and
// prints one line per ChunkRecord. Texts and character lines are drawn with
// the installed fonts; --text-boxes draws each as a placeholder box instead.
//
// Every argument is checked before any work: a wrong one ends the run with
// status 2, naming it and saying why (--help prints the usage, status 0).
// Without --temp the run's files go to a work folder of its own, removed at
// the end, also when the run is ended by SIGINT, SIGTERM or SIGHUP.
// The reasons of a failure are the program's texts in the program's
// interface language (the user's profile), else the locale's.
#include "orvix/compiler/build_tools.h"
#include "orvix/compiler/chunks.h"
#include "orvix/compiler/item_file_compile.h"
#include "orvix/compiler/scenario_compile.h"
#include "orvix/compiler/sd_format.h"
#include "orvix/compiler/sd_output.h"
#include "orvix/compiler/text_renderers.h"
#include "orvix/files/scenario_file.h"
#include "orvix/render/image_format.h"
#include "orvix/render/image_package.h"
#include "platform/file_io.h"
#include "platform/temp_files.h"
#include "platform/program_paths.h"
#include "orvix/model/temp_folder.h"
#include "platform/system_text.h"
#include "platform/resources.h"
#include "zalp/compressor.h"
#include "tools/tool_args.h"
#include "tools/tool_language.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace orvix;
using tool_language::Line;
using tool_language::Say;

namespace {

class PlaceholderText final : public ICompileTextRenderer {
public:
    bool RenderText(const TextRenderJob& job, Picture& out) override {
        return Box(std::max(job.minWidth, 16), std::max(job.minHeight, 16), out);
    }
    bool RenderCharLine(const CharLineJob& job, Picture& out) override {
        const int h = job.heightPixels < 0 ? -job.heightPixels : job.heightPixels;
        return Box(int(job.text.size()) * std::max(h / 2, 1), std::max(h, 1), out);
    }

private:
    static bool Box(int w, int h, Picture& out) {
        if (!out.Create(uint32_t(w), uint32_t(h))) return false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) out.SetPixel(uint32_t(x), uint32_t(y), 0xFFFFFF);
        return true;
    }
};

const char* const kUsage =
    "usage: orvix-compile SCENARIO.orx --format F --out CONTAINER [--packages DIR] [--text-boxes]\n"
    "       [--pack] [--compressor PATH] [--chunks DIR [--block-size N]] [--temp DIR]\n"
    "       [--mach DIR --machine N --storage STATE[:N,N,...] [--max-part B]]\n"
    "       [--sd-card ROOT | --sd-image IMAGE]\n"
    "       orvix-compile --sd-format IMAGE [--yes]\n";

int Usage(const std::string& why) { return tool_args::UsageError("orvix-compile", why, kUsage); }

using tool_args::IsPipeOrDevice;

// A whole decimal number within [low, high]; false for anything else.
bool ParseNumber(const std::string& text, long low, long high, long& out) {
    return tool_args::ParseDecimal(text, low, high, out);
}

// Prints why the run ends and gives its exit status.
int Failed(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "orvix-compile: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

// A failed compile's last line: what failed, then the item and the reason
// the compile gave.
std::string CompileFailure(const std::string& what, const ContainerResult& result) {
    if (result.message.empty()) return what;
    return what + ": " + result.message;
}

// The run's own temporary folder, removed with everything in it at the end.
class TempFolderOfRun {
public:
    TempFolderOfRun() = default;
    TempFolderOfRun(const TempFolderOfRun&) = delete;
    TempFolderOfRun& operator=(const TempFolderOfRun&) = delete;
    ~TempFolderOfRun() { RemoveRunFolder(m_path); }
    // Also removed when the run is ended by a signal, or at the start of a
    // later run when this one was killed outright.
    std::string Make(std::string& why) {
        m_path = CreateRunFolder("orvix-compile", &why);
        if (!m_path.empty() && m_path.back() == '/') m_path.pop_back();
        return m_path;
    }

private:
    std::string m_path;
};

int FormatImage(const std::string& image, bool yes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(image, ec)) {
        std::fprintf(stderr, "%s: %s\n", image.c_str(),
                     (std::filesystem::exists(image, ec) ? ReasonText(Reason::FileNotRegular)
                                                         : ReasonText(Reason::FileCannotOpen) + ": " +
                                                               SystemErrorText(ENOENT))
                         .c_str());
        return 1;
    }
    auto card = OpenImageCard(image);
    if (!yes) {
        std::printf("%s [y/N] ", SdFormatQuestion(*card).c_str());
        std::fflush(stdout);
        char answer[16] = {};
        if (!std::fgets(answer, sizeof answer, stdin) || (answer[0] != 'y' && answer[0] != 'Y')) {
            std::printf("\n");
            std::fprintf(stderr, "orvix-compile: %s: %s\n", image.c_str(), Say(Line::NotFormatted).c_str());
            return 3;
        }
    }
    SdFormatCallbacks cb;
    cb.status = [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); };
    const SdFormatResult r = FormatSdCard(*card, std::filesystem::path(image).filename().string(), cb);
    if (r.code != SdFormatCode::Ok) {
        std::printf("%s\n", SdFormatFailureText().c_str());
        std::fprintf(stderr, "%s\n", r.why.c_str());
        return 1;
    }
    std::printf("%s\n", SdFormatSuccessText().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    WatchEndSignals();
    // A container packed in this process and not yet in place goes too.
    AtEndSignal(zalp::RemovePendingFiles);
    // A file-size limit must turn into a failed write that is reported and
    // cleaned up, not into a kill.
    std::signal(SIGXFSZ, SIG_IGN);
    // The reasons it prints come from the text table, in the run's language.
    if (!tool_language::UseConsoleLanguage("orvix-compile")) return 1;
    std::string input, out, packages, compressor, chunkDir, temp, mach, storage, sdCard, sdImage, sdFormat;
    long format = 0, blockSize = 512, machine = 0, maxPart = kDefaultMaxPartBytes;
    bool pack = false, boxes = false, yes = false, haveMachine = false, haveStorage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::string value;
        const bool takesValue = a == "--format" || a == "--out" || a == "--packages" || a == "--compressor" ||
                                a == "--chunks" || a == "--block-size" || a == "--temp" || a == "--mach" ||
                                a == "--machine" || a == "--storage" || a == "--max-part" || a == "--sd-card" ||
                                a == "--sd-image" || a == "--sd-format";
        if (takesValue) {
            if (i + 1 >= argc || argv[i + 1][0] == 0) return Usage(a + " needs a value");
            value = argv[++i];
        }
        if (a == "--format") {
            if (!ParseNumber(value, 1, 0xFFFF, format) || !IsKnownImageFormat(static_cast<uint16_t>(format)))
                return Usage("--format " + value + ": not an image format (1, 2, 4, 8, 9, 10, 11, 16 or 32)");
        } else if (a == "--block-size") {
            if (!ParseNumber(value, 1, 65535, blockSize)) return Usage("--block-size " + value + ": not 1 to 65535");
        } else if (a == "--machine") {
            if (!ParseNumber(value, 0, INT32_MAX, machine))
                return Usage("--machine " + value + ": not a machine number (0 to 2147483647)");
            haveMachine = true;
        } else if (a == "--max-part") {
            if (!ParseNumber(value, 1, INT32_MAX, maxPart))
                return Usage("--max-part " + value + ": not a part size in bytes (1 to 2147483647)");
        } else if (a == "--storage") {
            storage = value;
            haveStorage = true;
        } else if (a == "--out") out = value;
        else if (a == "--packages") packages = value;
        else if (a == "--compressor") compressor = value;
        else if (a == "--chunks") chunkDir = value;
        else if (a == "--temp") temp = value;
        else if (a == "--mach") mach = value;
        else if (a == "--sd-card") sdCard = value;
        else if (a == "--sd-image") sdImage = value;
        else if (a == "--sd-format") sdFormat = value;
        else if (a == "--yes") yes = true;
        else if (a == "--pack") pack = true;
        else if (a == "--text-boxes") boxes = true;
        else if (!a.empty() && a[0] == '-') return Usage("unknown argument " + a);
        else if (!input.empty()) return Usage("more than one scenario file: " + input + " and " + a);
        else input = a;
    }
    if (!sdFormat.empty()) return FormatImage(sdFormat, yes);
    if (!sdCard.empty() && !sdImage.empty()) return Usage("--sd-card and --sd-image: give only one");
    if (!sdCard.empty() || !sdImage.empty()) format = kSdStillFormat;
    if (input.empty()) return Usage("no scenario file given");
    if (out.empty()) return Usage("--out is missing");
    if (format == 0) return Usage("--format is missing");
    // The storage table: a format state 0-255, then the file numbers the
    // board holds.
    StorageTableView table;
    if (haveStorage) {
        const size_t colon = storage.find(':');
        long state = 0;
        if (!ParseNumber(storage.substr(0, colon), 0, 255, state))
            return Usage("--storage " + storage + ": the state must be a number 0 to 255");
        table.formatState = static_cast<uint8_t>(state);
        if (colon != std::string::npos) {
            size_t pos = colon + 1;
            for (;;) {
                const size_t comma = storage.find(',', pos);
                long n = 0;
                if (!ParseNumber(storage.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), 0,
                                 0xFFFF, n))
                    return Usage("--storage " + storage + ": file numbers must be 0 to 65535, separated by commas");
                table.fileNumbers.push_back(static_cast<uint16_t>(n));
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
        }
    }
    if (!mach.empty() && (!haveMachine || !haveStorage)) return Usage("--mach needs --machine and --storage");
    if (mach.empty() && (haveMachine || haveStorage)) return Usage("--machine and --storage belong to --mach");
    if (!packages.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(packages, ec)) return Usage("--packages " + packages + ": no such folder");
    }
    // A compressor that is missing or cannot run is no fault of the command
    // line: its reason is the system's, in the run's language.
    if (!compressor.empty() && ::access(compressor.c_str(), X_OK) != 0) {
        const int error = errno;
        std::fprintf(stderr, "orvix-compile: %s: %s\n", compressor.c_str(), SystemErrorText(error).c_str());
        return 2;
    }
    // Pipes and devices are refused before any work: a pipe would block
    // the run (and mtools on an image) with no word.
    if (IsPipeOrDevice(out)) return Usage("--out " + out + ": not a regular file");
    if (!sdImage.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(sdImage, ec))
            return Usage("--sd-image " + sdImage + ": not a regular file");
    }

    ScenarioBytes file;
    std::string error;
    // Held open: only the items and the headers are read; the embedded
    // files are copied out piece by piece.
    if (!ScenarioBytes::Open(input, file, &error)) {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    ParsedScenario parsed;
    if (ParseScenarioFile(file, parsed, error) != READ_OK) {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    // Without --temp the extracted files go to a private folder of this run,
    // removed when it ends.
    TempFolderOfRun ownTemp;
    if (temp.empty()) {
        temp = ownTemp.Make(error);
        if (temp.empty()) {
            std::fprintf(stderr, "orvix-compile: %s\n", error.c_str());
            return 1;
        }
    } else {
        std::error_code ec;
        std::filesystem::create_directories(temp, ec);
    }
    ExtractionSettings extraction;
    extraction.tempFolder = temp + "/";
    extraction.scenarioTitle = std::filesystem::path(input).stem().string();
    // A file the scenario names in a temporary folder of a copy of the
    // program is that copy's, not the original: the scenario's own bytes
    // are written out instead.
    extraction.sharedTempFolder = TempFolderOf(UserDataFolder());
    ExtractionReport extracted = ExtractResources(parsed, file, extraction);
    if (!extracted.ok) {
        std::fprintf(stderr, "%s\n", extracted.error.c_str());
        return 1;
    }

    CImagePackageList list;
    CompileEnvironment env;
    if (!packages.empty()) {
        if (packages.back() != '/') packages += '/';
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(packages, ec)) list.AddPackage(e.path().string());
        env.sources.imagePackages = &list;
        env.sources.imagePackageDir = packages;
    }
    PlaceholderText placeholder;
    RenderingTextRenderer fonts;
    env.sources.textRenderer = boxes ? static_cast<ICompileTextRenderer*>(&placeholder) : &fonts;
    env.tempFolder = extraction.tempFolder;
    env.sources.shownName = [&extracted](const std::string& path) { return extracted.ShownName(path); };
    env.showProgress = false;
    env.settings.PANELX = parsed.panelX.value_or(env.settings.PANELX);
    env.settings.PANELY = parsed.panelY.value_or(env.settings.PANELY);
    env.settings.MODULEX = parsed.moduleX;
    env.settings.MODULEY = parsed.moduleY;

    if (!sdCard.empty() || !sdImage.empty()) {
        SdOutputJob job;
        job.items = parsed.items;
        job.containerPath = out;
        job.pack = compressor.empty() ? InProcessPacker() : CompressorPacker(compressor);
        job.env = env;
        std::string stage;
        if (!sdImage.empty()) {
            stage = temp + "/card/";
            std::filesystem::remove_all(stage);
            std::filesystem::create_directories(stage);
        }
        job.cardRoot = sdImage.empty() ? sdCard : stage;
        SdOutputResult r = WriteSdCard(job);
        std::string why;
        if (r.code == SdOutputCode::Ok && !sdImage.empty() && !OpenImageCard(sdImage)->PutTree(stage, why))
            r = {SdOutputCode::Failed, {}, why, 0, 0};
        if (!stage.empty()) std::filesystem::remove_all(stage);
        if (r.code != SdOutputCode::Ok) {
            // The outcome, then the reason on a line of its own. A folder or
            // container that could not be made is named, as the window names it.
            const bool notMade = r.code == SdOutputCode::CannotCreateFolder || r.code == SdOutputCode::CannotCreateContainer;
            std::fprintf(stderr, "%s\n", (notMade ? CouldNotCreateText(r.path) : SdOutputFailureText()).c_str());
            if (!r.message.empty()) std::fprintf(stderr, "%s\n", r.message.c_str());
            return 1;
        }
        std::printf("%s\n%s\n", SdOutputSuccessText().c_str(), Say(Line::CardWritten, {r.files, r.packedBytes}).c_str());
        return 0;
    }

    ContainerResult result;
    if (!mach.empty()) {
        if (mach.back() != '/') mach += '/';
        ItemFileEnvironment board;
        board.machDir = mach;
        board.machineNumber = static_cast<int>(machine);
        board.readStorageTable = [&](StorageTableView& t) {
            t = table;
            return true;
        };
        board.formatStorage = [] { return true; };
        board.pack = compressor.empty() ? InProcessPacker() : CompressorPacker(compressor, false);
        board.maxPartBytes = static_cast<int>(maxPart);
        CompileMembers members;
        if (!CompileScenarioItemFiles(parsed.items, out, static_cast<int>(format), env, board, members, &result))
            return Failed(out, CompileFailure(Say(Line::ItemFileCompileFailed), result));
        std::printf("%s\n",
                    Say(Line::ItemFilesWritten, {out, parsed.items.size(), members.m_nHighestFileNumber}).c_str());
        std::printf("%s", Say(Line::DeleteList).c_str());
        for (int n : members.m_sendList) std::printf(" %d", n);
        std::printf("\n");
        CBuildTools tools;
        if (!tools.WriteBoardIndexFile(BoardFolder(board) + "/index.dat", members.m_workBoardIndex))
            return Failed(BoardFolder(board) + "/index.dat", ReasonText(Reason::FileCannotWrite));
        // The index stands for a board that took every file, as after a
        // transmit that ended in success.
        CBuildTools::ClearReplacingRecord(BoardFolder(board));
        CBuildTools::KeepIndexDigest(BoardFolder(board));
    } else if (!CompileScenario(parsed.items, out, static_cast<int>(format), env, &result)) {
        return Failed(out, CompileFailure(Say(Line::CompileFailed), result));
    }
    if (mach.empty())
        std::printf("%s\n",
                    Say(Line::ContainerWritten, {out, parsed.items.size(), result.resources.size(), result.length})
                        .c_str());
    if (pack) {
        std::string packed, why;
        CBuildTools tools;
        const bool ok = compressor.empty() ? PackInProcess(out, packed)
                                           : tools.PackWithCompressor(compressor, out, &packed,
                                                                      CBuildTools::kDefaultProcessTimeout, true, &why);
        if (!ok) {
            // The in-process writer has said why above; for the program,
            // how its run ended.
            if (compressor.empty()) std::fprintf(stderr, "%s: %s\n", out.c_str(), Say(Line::PackingFailed).c_str());
            else std::fprintf(stderr, "%s: %s\n", out.c_str(), Say(Line::PackingFailedWhy, {why}).c_str());
            return 1;
        }
        std::printf("%s\n", packed.c_str());
    }
    if (!chunkDir.empty()) {
        if (chunkDir.back() != '/') chunkDir += '/';
        ChunkEnvironment chunks;
        chunks.chunkFolder = chunkDir;
        chunks.pack = compressor.empty() ? InProcessPacker() : CompressorPacker(compressor);
        chunks.blockSize = static_cast<int>(blockSize);
        chunks.showProgress = false;
        std::vector<ChunkRecord> records;
        int size = 0;
        const int blocks = SplitScenarioChunks(records, out, &size, chunks);
        if (blocks == 0 && size != 0) return Failed(chunkDir, Say(Line::ChunkingFailed));
        for (size_t i = 0; i < records.size(); ++i) {
            char crc[8];
            std::snprintf(crc, sizeof crc, "%04x", static_cast<unsigned>(records[i].checksum));
            std::printf("%s\n", Say(Line::ChunkLine, {i, records[i].rawLength, records[i].packedLength,
                                                       records[i].blocks, crc})
                                   .c_str());
        }
        std::printf("%s\n", Say(Line::BlockCount, {blocks}).c_str());
    }
    return 0;
}
