#include "orvix/compiler/item_file_compile.h"

#include "orvix/compiler/compile_strings.h"
#include "platform/file_io.h"
#include "platform/folder_owner.h"
#include "platform/reasons.h"
#include "platform/temp_files.h"
#include "platform/resources.h"
#include "platform/ui_services.h"
#include "platform/system_text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <map>
#include <set>
#include <sys/stat.h>

namespace orvix {
namespace {

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name the compile's staging folders begin with (CreatePrivateFolder
// adds the rest).
constexpr const char* kStagingStem = ".staging-";

// Numbers the container's pixel items: reuses current item files, writes
// new ones and keeps the working index and the lists up to date.
class ItemFileNumbering final : public IContainerNumbering {
public:
    ItemFileNumbering(std::span<const ScenarioItem> items, CompileMembers& m, ItemFileJob job, int highest,
                      IProgress* progress)
        : m_items(items), m_members(m), m_job(std::move(job)), m_highest(highest), m_progress(progress) {
        // Long renders (a movie's frames) look for the cancel between frames.
        if (m_progress) m_job.afterFrame = [this] { return StillGoing(); };
    }

    bool Number(BoardResource& res, size_t, BoardResourceRef& ref, std::string& why) override {
        if (m_progress) m_progress->StepIt();
        if (!StillGoing()) {
            why.clear();  // a cancel, not a failure
            return false;
        }
        BoardFileIndex& work = m_members.m_workBoardIndex;
        const uint16_t itemType = res.itemIndex < m_items.size() ? m_items[res.itemIndex].type : 0;
        const bool lookedUp = itemType == ITEM_IMAGE || itemType == ITEM_ANIMATION ||
                              itemType == ITEM_BUILTIN_IMAGE || itemType == ITEM_MOVIE;
        const std::string key = ItemSourceKey(res);
        if (lookedUp) {
            const std::string source =
                res.kind == RES_BUILTIN ? m_job.sources.imagePackageDir + res.key : res.key;
            // A missing source gets the failed-file reference.
            if (!FileExists(source)) return Failed(ref);
            if (res.kind == RES_MOVIE) {
                const MovieHead head = ParseMovieHead(res.movieHeader);
                const int parts = SplitFramesIntoParts(static_cast<int>(MovieBoardFrames(head)),
                                                       static_cast<int>(head.width), static_cast<int>(head.height),
                                                       res.imageFormat ? res.imageFormat : m_format, m_job.maxPartBytes)
                                      .parts;
                const int current = CBuildTools::CountCurrentEntries(work, key, kBoardFileSlots - 1);
                if (current == parts) return Reused(ref, CBuildTools::FindCurrentEntry(work, key, kBoardFileSlots - 1));
                if (current != 0) {
                    // The old parts leave the index: the board deletes
                    // them unless the new parts take their numbers.
                    auto& del = m_members.m_sendList;
                    for (int n = kFirstItemFileNumber; n < kBoardFileSlots; ++n)
                        if (work[size_t(n)].fileNumber && work[size_t(n)].sourceKey == key &&
                            std::find(del.begin(), del.end(), n) == del.end())
                            del.push_back(n);
                    CBuildTools::RemoveEntriesForSource(work, m_members.m_itemFileNumbers, key, kBoardFileSlots - 1);
                }
            } else if (const int n = CBuildTools::FindCurrentEntry(work, key, kBoardFileSlots - 1,
                                                                   m_job.sources.imagePackageDir)) {
                return Reused(ref, n);
            }
        }
        const int first = CBuildTools::FindFreeFileNumber(m_members.m_itemFileNumbers, m_next);
        if (first < kFirstItemFileNumber || first >= kBoardFileSlots) {
            why = ReasonText(Reason::FileNumbersUsedUp);
            return false;
        }
        res.fileNumber = first;
        res.imageFormat = m_format;
        bool writeFailed = false;
        const int last = WriteItemBoardFile(res, work, m_members.m_itemFileNumbers, m_job, why, &writeFailed);
        if (last == 0) {
            // A cancel, no numbers left, or a file the disk would not take:
            // the compile fails rather than send a board the item's
            // failed-file reference.
            if (why.empty() || why == ReasonText(Reason::FileNumbersUsedUp) || writeFailed) return false;
            if (res.kind == RES_TEXT || res.kind == RES_RTF) return false;
            // A picture that cannot be read goes to the board as an empty
            // reference; the user is told which, and why.
            const std::string source = res.kind == RES_BUILTIN ? m_job.sources.imagePackageDir + res.key : res.key;
            std::string line = why.find(source) == std::string::npos ? source + ": " + why : why;
            m_emptied.push_back(WithShownSource(source, m_job.sources, std::move(line)));
            why.clear();
            return Failed(ref);
        }
        // A number just written must never be deleted by the transfer.
        auto& del = m_members.m_sendList;
        del.erase(std::remove_if(del.begin(), del.end(), [&](int n) { return n >= first && n <= last; }), del.end());
        m_next = last + 1;
        m_highest = std::max(m_highest, last);
        ref.resourceNumber = static_cast<uint16_t>(first);
        return true;
    }
    uint32_t TrailerCount() override { return kBoardFileSlots; }

    void SetFormat(uint16_t format) { m_format = format; }
    int Highest() const { return m_highest; }
    // The pictures left as empty references, each named with its reason.
    const std::vector<std::string>& Emptied() const { return m_emptied; }

private:
    bool StillGoing() { return !m_progress || (m_progress->PeekAndPump() && !m_progress->IsCancelled()); }
    static bool Reused(BoardResourceRef& ref, int number) {
        ref.resourceNumber = static_cast<uint16_t>(number);
        return true;
    }
    static bool Failed(BoardResourceRef& ref) {
        ref.refKind = REF_STILL;
        ref.resourceNumber = 0;
        return true;
    }

    std::span<const ScenarioItem> m_items;
    CompileMembers& m_members;
    ItemFileJob m_job;
    int m_highest = 0;
    int m_next = kFirstItemFileNumber;
    uint16_t m_format = 2;
    IProgress* m_progress = nullptr;
    std::vector<std::string> m_emptied;
};

std::string IndexPath(const std::string& folder) { return folder + "/index.dat"; }

// Earlier versions kept marks that the files of a board folder had been
// flushed: "flushed-<boot id>" in the board folder, then
// ".flushed-<boot id>-<machine>-<folder identity>" in the "Mach" folder.
// Every file the index is to name is now flushed by each compile, so the
// marks are never read; they are cleared away.
constexpr const char* kOldMarkPrefixes[] = {"flushed-", ".flushed-"};

bool HasPrefix(const std::string& name, const std::string& prefix) { return name.rfind(prefix, 0) == 0; }

bool IsOldMark(const std::string& name) {
    return std::any_of(std::begin(kOldMarkPrefixes), std::end(kOldMarkPrefixes),
                       [&](const char* prefix) { return HasPrefix(name, prefix); });
}

// A file a writer of "index.dat" or of the note left beside it
// ("index.dat.tmp-<pid>-..."), when ended before its rename, and whose
// process is gone: a live one may be writing it still.
bool IsDeadWritersFile(const std::string& name) {
    for (const char* stem : {"index.dat.tmp-", "replacing.dat.tmp-"}) {
        if (!HasPrefix(name, stem)) continue;
        const char* digits = name.c_str() + std::strlen(stem);
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '-' || pid <= 0) return false;
        return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }
    return false;
}

// Clears what a killed compile or transfer or an earlier version left:
// staging folders and dead writers' files in the board folder, and the old
// marks there and in the "Mach" folder.
void ClearLeftovers(const std::string& machDir, const std::string& boardFolder) {
    namespace fs = std::filesystem;
    for (const std::string& folder : {boardFolder, machDir}) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code kind, gone;
            if (it->is_symlink(kind)) continue;
            // A staging folder goes only when no run holds it: a compile
            // still writing there (in whatever process space) keeps it.
            if (folder == boardFolder && HasPrefix(name, kStagingStem) && it->is_directory(kind)) {
                if (RemoveFolderIfUnheld(it->path().string()) == HeldFolderEnd::NoOwnerFile)
                    fs::remove_all(it->path(), gone);  // an older version's, made before staging was held
            }
            else if (IsOldMark(name) && it->is_regular_file(kind))
                fs::remove(it->path(), gone);
            else if (folder == boardFolder && IsDeadWritersFile(name) && it->is_regular_file(kind))
                fs::remove(it->path(), gone);
        }
    }
}

// The folder in the board folder where the item board files of one
// compile are written before they take their names (on the same file
// system, so a rename moves them). Folders left by a compile that was
// killed are removed as the next one begins (ClearLeftovers); its own goes
// at its end.
class StagingFolder {
public:
    explicit StagingFolder(const std::string& boardFolder) {
        const std::string stem = kStagingStem;
        m_path = CreateHeldFolder(boardFolder, stem.substr(0, stem.size() - 1), &m_why);
        // A compile ended by a signal takes it away too.
        if (!m_path.empty()) RemoveAtEndSignal(m_path);
    }
    ~StagingFolder() {
        std::error_code gone;
        if (m_path.empty()) return;
        std::filesystem::remove_all(m_path, gone);
        ReleaseHeldFolder(m_path);
        ForgetRunFolder(m_path);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    bool Made() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    const std::string& Why() const { return m_why; }

private:
    std::string m_path;
    std::string m_why;
};

// The numbers "index.dat" names that `staged` renames files over in the
// board folder: numbers it does not name no run can trust wrongly.
std::vector<int> ReplacedNumbers(const std::vector<std::pair<std::string, std::string>>& staged,
                                 const std::string& boardFolder, const std::vector<bool>& namedOnDisk) {
    std::set<int> numbers;
    for (const auto& [made, name] : staged) {
        if (name.rfind(boardFolder + "/", 0) != 0) continue;
        const int n = std::atoi(name.c_str() + boardFolder.size() + 1);
        if (n >= kFirstItemFileNumber && n < kBoardFileSlots && namedOnDisk[size_t(n)]) numbers.insert(n);
    }
    return {numbers.begin(), numbers.end()};
}

// Makes the staged files and the kept ones (`kept`: what the index is to
// name as it stands) durable, then renames each staged file to its name:
// none takes its name before its bytes are on the disk. Before the first
// rename over a number of the board folder, the note of the numbers being
// replaced (with those an earlier note named) is on the disk: until a
// transfer writes "index.dat" again, the index there may name those
// numbers for the items they held.
bool FlushAndRename(const std::vector<std::string>& kept,
                    const std::vector<std::pair<std::string, std::string>>& staged, const std::string& boardFolder,
                    const std::vector<bool>& namedOnDisk, const CBuildTools::ReplacingNote& earlierNote,
                    const std::string& records, std::string& error) {
    std::vector<std::string> written;
    for (const auto& [made, name] : staged) written.push_back(made);
    if (!FlushWrittenAndKept(written, kept, &error)) return false;
    if (const std::vector<int> replaced = ReplacedNumbers(staged, boardFolder, namedOnDisk); !replaced.empty()) {
        std::set<int> note(replaced.begin(), replaced.end());
        note.insert(earlierNote.numbers.begin(), earlierNote.numbers.end());
        // A note that did not read trusted no number: neither does this one.
        if (earlierNote.unreadable)
            for (int n = kFirstItemFileNumber; n < kBoardFileSlots; ++n) note.insert(n);
        // The record outside the folder first: a folder put back from a
        // copy has no note, and a crash between the two leaves the record.
        if (!CBuildTools::WriteReplacingRecord(boardFolder, {note.begin(), note.end()}, records, &error) ||
            !CBuildTools::WriteReplacingNote(boardFolder, {note.begin(), note.end()}, &error))
            return false;
    }
    std::map<std::string, std::string> folders;  // folder -> a name in it
    for (const auto& [made, name] : staged) {
        if (std::rename(made.c_str(), name.c_str()) != 0) {
            error = name + ": " + SystemErrorText(errno);
            return false;
        }
        const size_t slash = name.rfind('/');
        folders.emplace(slash == std::string::npos ? std::string() : name.substr(0, slash), name);
    }
    // The new names are kept too: each folder once.
    for (const auto& [folder, name] : folders)
        if (!FlushFolderOf(name, &error)) return false;
    return true;
}

// Whether every file of the entries with this key is whole (ItemFilesWhole);
// if so, the digest of each item file as read here goes to `digests`, so
// that a send proves it still sends exactly these bytes.
bool EveryFileWhole(const BoardFileIndex& index, const std::string& key, int highest, const std::string& folder,
                    std::map<int, ContentDigest>& digests) {
    std::map<int, ContentDigest> read;
    for (int n = kFirstItemFileNumber; n <= std::min(highest, kBoardFileSlots - 1); ++n) {
        const BoardFileEntry& e = index[size_t(n)];
        if (e.fileNumber == n && e.sourceKey == key &&
            !ItemFilesWhole(folder + "/" + std::to_string(n) + ".knt", n, e.packedSize, &read[n]))
            return false;
    }
    digests.merge(read);
    return true;
}

// The files the index is to name as they stand: the item board files and
// packed files of every entry of the index that are not staged, and
// `unflushed` (kept parts); each once.
std::vector<std::string> KeptFiles(const BoardFileIndex& index, const std::string& folder,
                                    const std::vector<std::pair<std::string, std::string>>& staged,
                                    const std::vector<std::string>& unflushed) {
    std::set<std::string> stagedNames;
    for (const auto& [made, name] : staged) stagedNames.insert(name);
    std::set<std::string> seen;
    std::vector<std::string> files;
    auto add = [&](const std::string& path) {
        if (!stagedNames.count(path) && seen.insert(path).second) files.push_back(path);
    };
    for (int n = kFirstItemFileNumber; n < kBoardFileSlots; ++n) {
        if (index[size_t(n)].fileNumber != n || index[size_t(n)].packedSize <= 0) continue;
        add(folder + "/" + std::to_string(n) + ".knt");
        add(folder + "/" + std::to_string(n) + ".kzp");
    }
    for (const std::string& path : unflushed) add(path);
    return files;
}

// The source keys of the items the index may know (pictures, built-ins,
// animations, movies).
std::vector<std::pair<std::string, int>> LookedUpKeys(std::span<const ScenarioItem> items) {
    std::vector<std::pair<std::string, int>> keys;
    for (const ScenarioItem& item : items) {
        const ImageFileEntry first = item.images.empty() ? ImageFileEntry{} : item.images.front();
        switch (item.type) {
        case ITEM_IMAGE:
        case ITEM_ANIMATION: keys.emplace_back(ItemSourceFile(first.path), 0); break;
        case ITEM_BUILTIN_IMAGE:
            keys.emplace_back(first.name + "?t=" + std::to_string(first.value) + ",c=" + std::to_string(first.code), 3);
            break;
        case ITEM_MOVIE: keys.emplace_back(ItemSourceFile(item.tail.moviePath), 0); break;
        default: break;
        }
    }
    return keys;
}

} // namespace

StorageTableView StorageTableOf(const StorageTable& table) {
    StorageTableView view;
    view.formatState = table.state;
    const size_t count = std::min<size_t>(static_cast<size_t>(std::max<int>(table.count, 0)), table.entries.size());
    view.fileNumbers.assign(table.entries.begin(), table.entries.begin() + static_cast<std::ptrdiff_t>(count));
    return view;
}

ItemFileEnvironment LinkItemFileEnvironment(CBoardProtocol& protocol, std::string machDir, ChunkPacker pack,
                                            int* busy) {
    ItemFileEnvironment env;
    env.machDir = std::move(machDir);
    env.machineNumber = static_cast<int>(protocol.m_deviceInfo.machineNumber);
    env.readStorageTable = [&protocol, busy](StorageTableView& table) {
        const int before = busy ? *busy : 0;
        if (busy) *busy = 1;
        const bool ok = protocol.ReadStorageTable() != 0;
        if (busy) *busy = before;
        if (ok) table = StorageTableOf(protocol.m_storage);
        return ok;
    };
    env.formatStorage = [&protocol] { return protocol.FormatStorage() != 0; };
    env.pack = std::move(pack);
    env.maxPartBytes = g_nMaxPartBytes;
    return env;
}

// Machine numbers are unsigned on the board; the transfer names the folder
// the same way, so numbers above 2^31 find one folder too.
std::string BoardFolder(const ItemFileEnvironment& env) {
    return env.machDir + std::to_string(static_cast<uint32_t>(env.machineNumber));
}

bool CompileScenarioItemFiles(std::span<const ScenarioItem> items, const std::string& path, int imageFormat,
                              const CompileEnvironment& env, const ItemFileEnvironment& boardEnv,
                              CompileMembers& members, ContainerResult* out) {
    CBuildTools tools;
    const std::string folder = BoardFolder(boardEnv);
    const std::string indexPath = IndexPath(folder);
    if (!tools.FolderExists(boardEnv.machDir, true) || !tools.FolderExists(folder + "/", true) ||
        !tools.EnsureFile(indexPath, true))
        return false;
    // One run at a time in a board folder: another one there, in whatever
    // process space, would clear this one's staging folder or rename files
    // over the numbers this one is about to send.
    {
        std::shared_ptr<FolderUse> use;
        std::string why;
        const FolderUse::Result taken = FolderUse::Take(folder, use, &why);
        if (taken != FolderUse::Result::Taken) {
            ContainerResult refused;
            refused.code = ContainerResultCode::WriteFailed;
            refused.message = taken == FolderUse::Result::InUse ? ReasonText(Reason::FolderInUse, {folder}) : why;
            ShowCompileFailure(refused);
            if (out) *out = std::move(refused);
            return false;
        }
        members.m_boardFolderUse = std::move(use);
    }

    BoardFileIndex disk{};
    int highest = tools.ReadBoardIndex(disk, indexPath);
    std::vector<bool> namedOnDisk(kBoardFileSlots, false);
    for (int n = kFirstItemFileNumber; n < kBoardFileSlots; ++n) namedOnDisk[size_t(n)] = disk[size_t(n)].fileNumber == n;
    // Numbers whose files were being replaced when a run ended before
    // "index.dat" said what the board holds: the index may name them for
    // the items they held before, so they are trusted for nothing and made
    // and sent again (or deleted on the board).
    // Both the note in the folder and the record kept outside it, which a
    // folder put back from a copy does not take away.
    const CBuildTools::ReplacingNote note = CBuildTools::JoinNotes(
        CBuildTools::ReadReplacingNote(folder), CBuildTools::ReadReplacingRecord(folder, boardEnv.recordFolder));
    // An index that is not the one the program last wrote for this folder
    // (the folder put back from a copy after the board took other files)
    // is trusted for no number: everything is made and sent again.
    const bool indexStale = !CBuildTools::IndexMatchesKeptDigest(folder, boardEnv.recordFolder);
    int deleteUpTo = highest;
    for (int n = kFirstItemFileNumber; (note.present || indexStale) && n < kBoardFileSlots; ++n) {
        if (!indexStale && !note.Names(n)) continue;
        disk[size_t(n)] = BoardFileEntry{};
        if (!note.unreadable && note.Names(n)) deleteUpTo = std::max(deleteUpTo, n);
    }

    StorageTableView table;
    if (!boardEnv.readStorageTable || !boardEnv.readStorageTable(table)) {
        Ui().ShowMessage(LoadResString(IDS_COMM_ERROR), kAppCaption, MsgIcon::None);
        return false;
    }
    if (table.formatState <= 1) {
        if (!Ui().AskYesNo(LoadResString(IDS_ASK_FORMAT_STORAGE), kAppCaption)) return false;
        if (!boardEnv.formatStorage || !boardEnv.formatStorage()) {
            Ui().ShowMessage(LoadResString(IDS_COMM_ERROR), kAppCaption, MsgIcon::None);
            return false;
        }
        if (!tools.CreateEmptyFile(indexPath)) return false;
        disk = BoardFileIndex{};
        namedOnDisk.assign(namedOnDisk.size(), false);
    }
    // Numbers outside the item-file range mean nothing here.
    std::vector<uint16_t> onBoard;
    for (uint16_t n : table.fileNumbers)
        if (n >= kFirstItemFileNumber && n < kBoardFileSlots) onBoard.push_back(n);
    tools.DropEntriesNotOnBoard(disk, onBoard, highest);

    // The texts the board holds, before their entries are cleared below: a
    // text compiled again into the same file need not be sent again.
    std::vector<int> heldTextKind(kBoardFileSlots, 0);
    std::vector<int64_t> heldTextPacked(kBoardFileSlots, 0);
    for (int n = kFirstItemFileNumber; n <= std::min(highest, kBoardFileSlots - 1); ++n) {
        const BoardFileEntry& e = disk[size_t(n)];
        if (e.fileNumber == n && e.part == 0 && (e.sourceKind == RES_TEXT || e.sourceKind == RES_RTF)) {
            heldTextKind[size_t(n)] = e.sourceKind;
            heldTextPacked[size_t(n)] = e.packedSize;
        }
    }
    std::error_code indexTimeError;
    const auto indexWritten = std::filesystem::last_write_time(indexPath, indexTimeError);

    members.m_itemFileNumbers.assign(kBoardFileSlots, 0);
    members.m_sendList.clear();
    std::map<int, ContentDigest> reused;
    if (deleteUpTo > 0) {
        // A current item is kept only when every file of it is whole; one
        // whose item file or packed file is missing or damaged is made
        // again (and sent), whatever its kind.
        for (const auto& [key, kind] : LookedUpKeys(items))
            if (CBuildTools::FindCurrentEntry(disk, key, highest, env.sources.imagePackageDir) &&
                EveryFileWhole(disk, key, highest, folder, reused))
                CBuildTools::MarkEntriesUsed(members.m_itemFileNumbers, disk, key, highest);
        for (int n = kFirstItemFileNumber; n <= std::min(deleteUpTo, kBoardFileSlots - 1); ++n) {
            if (members.m_itemFileNumbers[size_t(n)]) continue;
            disk[size_t(n)] = BoardFileEntry{};
            members.m_sendList.push_back(n);
        }
    }
    members.m_transferFiles.clear();
    members.m_workBoardIndex = disk;

    // The item board files, their packed files and the container are
    // written where they take no name of the board folder's, flushed
    // together once the container is written, and only then renamed into
    // place, before the transfer's "index.dat" can name them.
    std::vector<std::string> unflushed;
    std::vector<std::pair<std::string, std::string>> staged;
    ClearLeftovers(boardEnv.machDir, folder);
    StagingFolder staging(folder);
    if (!staging.Made()) {
        ContainerResult failed;
        failed.code = ContainerResultCode::WriteFailed;
        failed.message = staging.Why();
        ShowCompileFailure(failed);
        if (out) *out = std::move(failed);
        return false;
    }
    ItemFileJob job;
    job.unflushed = &unflushed;
    job.staged = &staged;
    job.stagingFolder = staging.Path();
    job.boardFolder = folder;
    if (!indexTimeError) {
        job.heldTextKind = std::move(heldTextKind);
        job.heldTextPacked = std::move(heldTextPacked);
        job.indexWritten = indexWritten;
    }
    job.pack = boardEnv.pack;
    job.maxPartBytes = boardEnv.maxPartBytes;
    members.m_compiledItemFiles = std::move(reused);
    job.digests = &members.m_compiledItemFiles;
    job.sources = env.sources;
    // Writing item files is the long part of this compile: one step per
    // picture, with the cancel.
    std::unique_ptr<IProgress> progress;
    const auto pictures =
        std::count_if(items.begin(), items.end(), [](const ScenarioItem& i) { return IsBoardPixelItem(i.type); });
    if (env.showProgress && pictures > 0) {
        progress = Ui().BeginProgress(LoadResString(IDS_PROGRESS_TITLE));
        progress->SetRange(0, static_cast<long>(pictures), 1);
        progress->SetText(LoadResString(IDS_ANALYSING_SCENARIO));
    }
    ItemFileNumbering numbering(items, members, job, highest, progress.get());
    numbering.SetFormat(static_cast<uint16_t>(imageFormat));

    ContainerJob cjob = MakeContainerJob(items, path, imageFormat, env);
    cjob.trailer = ContainerTrailer::ItemFiles;
    cjob.numbering = &numbering;
    // The container goes to the disk in the same pass as the item files.
    cjob.renameLater = &staged;
    ContainerResult result = WriteBoardContainer(cjob);
    progress.reset();
    if (result.code == ContainerResultCode::Ok) {
        // Every file the index is to name is made durable, the kept ones
        // too: nothing here can tell that the run which wrote them, or
        // whatever put them back, flushed them. Kept files cost one flush
        // of their file system, not one each.
        std::string error;
        if (!FlushAndRename(KeptFiles(members.m_workBoardIndex, folder, staged, unflushed), staged, folder, namedOnDisk,
                            note, boardEnv.recordFolder, error)) {
            result.code = ContainerResultCode::WriteFailed;
            result.message = error;
        }
    } else {
        // The item board files finished before a failure or a cancel are
        // kept for the next compile, flushed and named as on success, but
        // only at numbers that hold no file yet: at the others the old
        // files stay, which the index may still name.
        std::vector<std::pair<std::string, std::string>> fresh;
        for (const auto& pair : staged)
            if (!FileExists(pair.second)) fresh.push_back(pair);
        std::string ignored;
        FlushAndRename({}, fresh, folder, namedOnDisk, note, boardEnv.recordFolder, ignored);
    }
    // Whatever was not renamed into place goes. (Until here an end signal
    // takes the container written beside its name away.)
    for (const auto& [made, name] : staged) std::remove(made.c_str());
    ForgetRunFolder(path + ".part");
    const bool ok = result.code == ContainerResultCode::Ok;
    if (ok) members.m_nHighestFileNumber = numbering.Highest();
    members.m_compiledContainer = ok ? result.digest : ContentDigest{};
    ShowCompileFailure(result);
    if (ok && !numbering.Emptied().empty()) {
        std::string text = LoadResString(IDS_PICTURES_LEFT_EMPTY);
        for (const std::string& line : numbering.Emptied()) text += "\n" + line;
        Ui().ShowMessage(text, kAppCaption, MsgIcon::Warning);
    }
    if (out) *out = std::move(result);
    return ok;
}

} // namespace orvix
