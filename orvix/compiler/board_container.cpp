/*
 * Turns the items of a scenario into one container file: headers and item records first, then a
 * table and, where the trailer asks for it, the pixel data. The plan is made in memory and numbers
 * the resources, since item records refer to them before their data exists. The writer then
 * appends to a part file beside the target, keeps its early bytes in memory so that lengths and
 * offsets can be patched later, and renders the resources in planned order. The part file takes
 * the target's name only after a flush, or is handed to the caller for that; failures return a
 * code with a message.
 */
#include "orvix/compiler/board_container.h"

#include "orvix/compiler/compile_strings.h"
#include "orvix/model/scenario_format.h"
#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/temp_files.h"
#include "platform/ui_services.h"
#include "platform/system_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <span>
#include <memory>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix {
namespace {

// Indexes count from 0 while the user sees items counted from 1, so index 0 is given out as number
// 1.
std::string ItemName(size_t index) { return ReasonText(Reason::ItemNumber, {index + 1}); }

// Key of the reuse map: the kind is part of it, so a picture and an
// animation (or a movie) of one path stay apart and each reference's kind
// matches its block.
using ReuseKey = std::tuple<int, std::string, int, int>;

// A shorter list is filled up with zeros and a longer one is cut, so the result has exactly
// kTabCount entries.
std::vector<uint32_t> Tabs256(const std::vector<uint32_t>& tabs) {
    std::vector<uint32_t> t(tabs);
    t.resize(kTabCount, 0);
    return t;
}

// Each entry gives one character. A code above 128 is written as two bytes, high byte first:
// 0xB0A1 becomes B0 A1, while 0x41 stays the single byte 41.
std::string CharLineText(const ScenarioItem& item) {
    std::string text;
    for (const ImageFileEntry& e : item.images) {
        if (e.code > 128) text.push_back(static_cast<char>(e.code >> 8));
        text.push_back(static_cast<char>(e.code & 0xFF));
    }
    return text;
}

// Exchanges the lowest and third bytes and drops the top one: 0x00112233 becomes 0x00332211.
uint32_t SwapRedBlue(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The product is taken in 64 bits, and half the divisor is added away from zero so that the
// division rounds to the nearest: 11 * 96 / 72 is (1056 + 36) / 72 = 15, where plain division
// would give 14. The divisor must be positive.
int MulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

// The folder is joined as it stands, so it must end in a separator. The process id keeps two
// running programs apart and the counter keeps the lines of one program apart.
std::string CharLinePicturePath(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    std::string dir = folder;
    if (dir.empty()) dir = UserTempFolder();  // this user's, not the shared one
    return dir + "charline-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".bmp";
}

// Draws the item's characters into a temporary bitmap and returns its path, so that the rest of
// the compile can treat the line as an ordinary picture. Font, size, style and colours come from
// the first entry alone; the text comes from all of them. On false, the reason is in `why` and
// names the item.
bool DrawCharLine(const ContainerJob& job, const ScenarioItem& item, size_t index, std::string& path,
                  std::string& why) {
    if (item.images.empty() || !job.sources.textRenderer) {
        why = ItemName(index) + ": " + ReasonText(Reason::CharLineUndrawable);
        return false;
    }
    const ImageFileEntry& first = item.images.front();
    const CharLineStyle style = CharLineStyleFromName(first.name);
    CharLineJob line;
    line.text = CharLineText(item);
    line.faceName = first.path;
    // The size is scaled by the screen's resolution over 72 and handed over negative: 11 at 96
    // dots per inch gives -15.
    line.heightPixels = -MulDiv(first.attribute, job.screenDpiY, 72);
    line.bold = style.bold;
    line.italic = style.italic;
    line.textColor = SwapRedBlue(first.value);
    line.backColor = SwapRedBlue(first.value2);
    Picture picture;
    std::string error;
    // A renderer that reports success but leaves an invalid picture counts as a failure too.
    if (!job.sources.textRenderer->RenderCharLine(line, picture) || !picture.IsValid()) {
        why = ItemName(index) + ": " + ReasonText(Reason::CharLineUndrawable);
        return false;
    }
    path = CharLinePicturePath(job.tempFolder);
    // Drawn for this compile only: read back at once, no flush needed.
    if (!picture.SaveTemporaryBmp(path, &error)) {
        why = ItemName(index) + ": " + path + ": " + error;
        return false;
    }
    return true;
}

// A file shorter than the head fails as an unreadable one does; `head` may then be partly filled
// and must not be used.
bool ReadMovieHead(const std::string& path, std::array<uint8_t, kMovieHeadBytes>& head) {
    std::FILE* f = OpenRegularFileStream(path);
    if (!f) return false;
    const bool ok = std::fread(head.data(), 1, head.size(), f) == head.size();
    std::fclose(f);
    return ok;
}

// Collects what the renderer needs to draw a text, with the tab stops in force at that item.
BoardResource TextResource(const ScenarioItem& item, const std::vector<uint32_t>& tabs) {
    BoardResource res;
    res.kind = item.type == ITEM_RTF ? RES_RTF : RES_TEXT;
    const ItemTextBlock& t = item.textBlock;
    res.text = t.source;
    res.tabs = tabs;
    // Rich text takes only its source and the tabs from here; the layout and colour fields below
    // keep their defaults.
    if (item.type == ITEM_RTF) return res;
    res.backColor = t.backColor;
    res.charWidthPercent = t.charWidthPercent;
    res.topOffset = t.topOffset;
    res.lineSpacing = t.lineSpacing;
    res.minWidth = t.minWidth;
    res.minHeight = t.minHeight;
    res.shadowColor = t.shadowColor;
    res.textBytes = {t.fitToScreen, t.reserved3, t.reserved4, static_cast<uint8_t>(t.smoothing)};
    res.textExtra = t.reserved5;
    // For a text the key names its background picture, and it stays empty unless the flag is set
    // and the first entry has a path.
    if (t.hasBackImage != 0 && !item.images.empty() && !item.images.front().path.empty())
        res.key = ItemSourceFile(item.images.front().path);
    return res;
}

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};

// The container being written: a temporary file beside the target.
class ContainerFile {
public:
    bool Open(const std::string& path) {
        m_file.reset(std::fopen(path.c_str(), "wb"));
        return m_file != nullptr;
    }
    // The first failure sticks: later calls write nothing more and return false, so callers may
    // check once after several writes. The position still advances by the bytes asked for, and
    // means something only while ok() holds.
    bool Write(const void* data, size_t n) {
        if (n == 0) return m_ok;
        m_ok = m_ok && std::fwrite(data, 1, n, m_file.get()) == n;
        Note();
        const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), n);
        if (m_sealed) m_rest.Update(bytes);
        else m_head.insert(m_head.end(), bytes.begin(), bytes.end());
        m_pos += n;
        return m_ok;
    }
    // From here on nothing written is patched again: the bytes are digested
    // as they go and only the head before them is held.
    void Seal() { m_sealed = true; }
    // The digest has two parts, one over the held head and one over the bytes streamed after
    // Seal(). It is marked unknown after a failed write or after a patch outside the head, because
    // the hash would no longer match the file.
    ContentDigest Digest() {
        ContentDigest d;
        d.known = m_ok && m_digestable;
        d.size = m_pos;
        d.headLength = m_head.size();
        d.head = Sha256Of(m_head);
        d.rest = m_rest.Final();
        return d;
    }
    bool Pad16() {
        static const uint8_t zeros[16] = {};
        return Write(zeros, PadCount(static_cast<size_t>(m_pos % 16), 16));
    }
    // Stores the value low byte first, so 0x00012340 becomes 40 23 01 00. The held head is changed
    // along with the file to keep the digest true, and the file is set back to its end because
    // Write() appends at the current place.
    bool PatchU32(uint64_t offset, uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        if (offset + 4 <= m_head.size()) std::copy_n(b, 4, m_head.begin() + static_cast<std::ptrdiff_t>(offset));
        else m_digestable = false;
        m_ok = m_ok && fseeko(m_file.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fwrite(b, 1, 4, m_file.get()) == 4 && fseeko(m_file.get(), 0, SEEK_END) == 0;
        return m_ok;
    }
    // Buffered bytes may fail to reach the file only here, so the result must be checked even if
    // every write succeeded. A second call does nothing but return the state, which lets the
    // clean-up path call it at any point.
    bool Close() {
        if (!m_file) return m_ok;
        m_ok = std::fflush(m_file.get()) == 0 && m_ok;
        Note();
        // The pointer is released before closing, so the deleter cannot close the same stream
        // again.
        m_ok = std::fclose(m_file.release()) == 0 && m_ok;
        Note();
        return m_ok;
    }
    // Why the first failed write failed ("" while none has).
    std::string Why() const {
        // A failure for which the system gave no error number gets the general text instead.
        return m_error ? SystemErrorText(m_error) : m_ok ? "" : ReasonText(Reason::FileCannotWrite);
    }
    uint64_t Pos() const { return m_pos; }
    bool ok() const { return m_ok; }

private:
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::vector<uint8_t> m_head;
    Sha256 m_rest;
    bool m_sealed = false;
    bool m_digestable = true;
    // Must run straight after the call that may have failed, before another one changes errno.
    // Only the first error is kept, as later ones tend to be its consequences.
    void Note() {
        if (!m_ok && m_error == 0) m_error = errno;
    }
    uint64_t m_pos = 0;
    bool m_ok = true;
    int m_error = 0;
};

ContainerResult Fail(ContainerResultCode code, std::string message) {
    ContainerResult r;
    r.code = code;
    r.message = std::move(message);
    return r;
}

} // namespace

// Builds the item part in `itemBytes` and lists the resources to render and the references to
// them. The target is not touched, but character lines are drawn to temporary bitmaps on the way.
// The order of `resources` matters: the writer fills its offset table by the same index.
ContainerResult PlanBoardContainer(const ContainerJob& job, std::vector<uint8_t>& itemBytes) {
    ContainerResult result;
    itemBytes.clear();
    ByteWriter w(itemBytes);
    if (job.items.size() > kMaxScenarioItems)
        return Fail(ContainerResultCode::Failed, ReasonText(Reason::TooManyItems));

    ScenarioFileHeader header;
    header.widthWord = job.widthWord;
    header.heightWord = job.heightWord;
    header.Write(w);
    BoardInfoBlock info;
    info.itemCount = static_cast<uint16_t>(job.items.size());
    info.Write(w);

    // The tab stops in force while walking the items; they start from the job's and change at a
    // tab item.
    std::vector<uint32_t> tabs = Tabs256(job.tabs);
    std::map<ReuseKey, size_t> reuse;
    std::vector<BoardResourceRef> numbered;  // per resource: its number and kind after numbering

    // Appends to `resources` and `numbered` together, so one index fits both. The number is the
    // index unless the job's numbering replaces it; 65535 is the last index that fits. Nothing is
    // appended on false, and an empty `why` then means a cancel, not an error.
    auto addResource = [&](BoardResource res, const BoardResourceRef& base, size_t& index, std::string& why) {
        index = result.resources.size();
        BoardResourceRef ref = base;
        ref.resourceNumber = static_cast<uint16_t>(index);
        if (index > 0xFFFF) {
            why = ReasonText(Reason::TooManyPictures);
            return false;
        }
        if (job.numbering && !job.numbering->Number(res, index, ref, why)) return false;
        result.resources.push_back(std::move(res));
        numbered.push_back(ref);
        return true;
    };

    for (size_t i = 0; i < job.items.size(); ++i) {
        const ScenarioItem& item = job.items[i];
        if (!IsBoardItemType(item.type))
            return Fail(ContainerResultCode::UnknownItem,
                        ItemName(i) + ": " + ReasonText(Reason::UnknownItemType, {item.type}));
        uint16_t type = 0, subCount = 0;
        BoardItemHeader(item, type, subCount);

        if (!IsBoardPixelItem(item.type)) {
            // The new stops hold for the texts after this item; earlier texts already hold their
            // own copy.
            if (item.type == ITEM_TAB) tabs = Tabs256(item.tabs);
            ScenarioItemHeader{type, subCount}.Write(w);
            // The payload writer also gets the items that follow this one.
            if (!WriteBoardPayload(w, item, job.items.subspan(i + 1)))
                return Fail(ContainerResultCode::Failed, ItemName(i) + ": " + ReasonText(Reason::ItemDataOutOfRange));
            continue;
        }

        const ImageFileEntry first = item.images.empty() ? ImageFileEntry{} : item.images.front();
        BoardResourceRef base = MakeResourceRef(item);
        BoardResource res;
        res.itemIndex = i;
        bool reusable = true;
        switch (item.type) {
        case ITEM_IMAGE: res.kind = RES_PICTURE; res.key = ItemSourceFile(first.path); break;
        case ITEM_ANIMATION: res.kind = RES_ANIMATION; res.key = ItemSourceFile(first.path); break;
        // The two size fields join the name in the reuse key, so one built-in image at two sizes
        // becomes two resources.
        case ITEM_BUILTIN_IMAGE:
            res.kind = RES_BUILTIN;
            res.key = first.name;
            res.minWidth = static_cast<int>(first.value);
            res.minHeight = first.code;
            break;
        case ITEM_MOVIE: res.kind = RES_MOVIE; res.key = ItemSourceFile(item.tail.moviePath); break;
        case ITEM_CHAR_LINE: {
            // Each drawing has its own file, so its key could never match an earlier one.
            reusable = false;
            std::string why;
            res.kind = RES_PICTURE;
            if (!DrawCharLine(job, item, i, res.key, why)) return Fail(ContainerResultCode::Failed, why);
            break;
        }
        default:  // texts are never shared
            reusable = false;
            res = TextResource(item, tabs);
            res.itemIndex = i;
            break;
        }

        const ReuseKey key{res.kind, res.key, res.minWidth, res.minHeight};
        size_t index = 0;
        auto found = reusable ? reuse.find(key) : reuse.end();
        if (found != reuse.end()) {
            // The same source was planned before: this item refers to that resource, and nothing
            // is rendered twice.
            index = found->second;
        } else {
            // In item-file mode an unreadable movie gets the failed-file
            // reference from the numbering instead.
            if (res.kind == RES_MOVIE && !ReadMovieHead(res.key, res.movieHeader) &&
                job.trailer != ContainerTrailer::ItemFiles)
                return Fail(ContainerResultCode::Failed,
                            ItemName(i) + ": " + WithShownSource(res.key, job.sources, res.key) + ": " +
                                ReasonText(Reason::MovieCannotRead));
            std::string why;
            // Copied because `res` is moved away by the next call while the failure message still
            // needs its source.
            const std::string source = res.key;
            if (!addResource(std::move(res), base, index, why))
                return Fail(why.empty() ? ContainerResultCode::Cancelled : ContainerResultCode::Failed,
                            ItemName(i) + ": " + WithShownSource(source, job.sources, why));
            // Entered only once the resource is in the list, so a found index is valid.
            if (reusable) reuse.emplace(key, index);
        }
        BoardResourceRef ref = base;
        ref.resourceNumber = numbered[index].resourceNumber;
        // A shared resource gives its number to all its users, while each keeps the reference kind
        // of its own item. The exception is a resource numbered as a still, which makes every
        // reference to it a still.
        ref.refKind = numbered[index].refKind == REF_STILL ? uint8_t(REF_STILL) : base.refKind;
        ScenarioItemHeader{type, subCount}.Write(w);
        ref.Write(w);
        result.refs.push_back(ref);
    }
    PadFile(w, w.size(), 16);
    return result;
}

namespace {

// Creates the target, plans, writes the part file and renames it. Once the part file's name is
// registered, failures before the rename go through failAndClean so that it does not stay behind.
ContainerResult WriteContainerFile(const ContainerJob& job) {
    // The target is created first: a target that cannot be written fails
    // before any work, and a failed compile leaves it empty.
    // A pipe or device at the target's path would block the open or take
    // the data: only a regular file (or none) is a target.
    struct stat st {};
    // When nothing can be found at the path the check passes, and the open below decides.
    if (::stat(job.targetPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return Fail(ContainerResultCode::CannotCreate, job.targetPath + ": " + ReasonText(Reason::FileNotRegular));
    {
        // Opened only to prove that it can be written and to empty it; the scope closes it again
        // before the work starts.
        std::unique_ptr<std::FILE, FileCloser> target(std::fopen(job.targetPath.c_str(), "wb"));
        // Named with the system's reason (a read-only folder, none there).
        if (!target) return Fail(ContainerResultCode::CannotCreate, job.targetPath + ": " + SystemErrorText(errno));
    }
    const std::string partPath = job.targetPath + ".part";
    ContainerFile file;
    // The file is closed before it is removed. This also works when the part file was never
    // opened.
    auto failAndClean = [&](ContainerResult r) {
        file.Close();
        std::remove(partPath.c_str());
        ForgetRunFolder(partPath);
        return r;
    };
    // A run ended by a signal leaves no half container beside its output;
    // one killed outright leaves one that the next run writes over.
    RemoveAtEndSignal(partPath);
    if (!file.Open(partPath)) {
        // Kept at once, since building the message could change errno.
        const int error = errno;
        return failAndClean(Fail(ContainerResultCode::CannotCreate, job.targetPath + ": " + SystemErrorText(error)));
    }

    std::vector<uint8_t> head;
    // Planning comes before the first write, so its failures leave only an empty part file to
    // remove.
    ContainerResult result = PlanBoardContainer(job, head);
    if (result.code != ContainerResultCode::Ok) return failAndClean(std::move(result));
    file.Write(head.data(), head.size());

    std::vector<uint8_t> record;
    ByteWriter rw(record);
    // These trailers carry a table header with a count but no pixel data. Without a numbering the
    // count is 0.
    if (job.trailer != ContainerTrailer::Resources) {
        const uint32_t count = job.numbering ? job.numbering->TrailerCount() : 0;
        ResourceTableHeader table;
        table.tag = job.trailer == ContainerTrailer::ItemFiles ? RESOURCE_TAG_RESN : RESOURCE_TAG_RESM;
        table.offset = static_cast<uint32_t>(file.Pos());
        table.count = count;
        table.Write(rw);
        file.Write(record.data(), record.size());
        file.Pad16();
        const uint64_t length = file.Pos();
        // The length word at offset 4 is set before the extra copies of the table header are
        // written, so it does not count them, while `result.length` does. If the padded part ends
        // at 4096 and the header takes r bytes, the word holds 4096 and the result 4096 + 3r.
        file.PatchU32(4, static_cast<uint32_t>(length));
        if (job.trailer == ContainerTrailer::ItemFiles)
            for (int i = 0; i < 3; ++i) file.Write(record.data(), record.size());
        result.length = file.Pos();
    } else {
        const size_t count = result.resources.size();
        const uint64_t tableOffset = file.Pos();
        ResourceTableHeader table;
        table.offset = static_cast<uint32_t>(tableOffset);
        table.count = static_cast<uint32_t>(count);
        table.Write(rw);
        // One empty 4-byte slot for each resource; its offset is known only when its turn to be
        // written comes.
        rw.zeros(4 * count);
        file.Write(record.data(), record.size());
        file.Pad16();
        // Sealed only after the table, so that the length word and the slots are still in the held
        // head when they are patched.
        file.Seal();

        std::unique_ptr<IProgress> progress;
        if (job.showProgress && count > 0) {
            progress = Ui().BeginProgress(LoadResString(IDS_PROGRESS_TITLE));
            progress->SetRange(0, static_cast<long>(count), 1);
            progress->SetText(LoadResString(IDS_ANALYSING_SCENARIO));
        }
        // Handles waiting window events as well as asking for a cancel. The renderer gets it too,
        // so a cancel can end a long resource midway.
        auto stillGoing = [&] {
            if (!progress) return true;
            return progress->PeekAndPump() && !progress->IsCancelled();
        };
        std::vector<uint8_t> headerBytes;
        uint64_t pixelsLeft = 0;
        bool overrun = false;
        // Each picture goes to the file as it is made: its header, then its
        // pixels piece by piece (a movie's frames a few at a time, a
        // picture's rows about a megabyte at a time), so no packed resource
        // is ever held whole.
        PixelSink sink;
        sink.takesRows = true;
        sink.header = [&](const BoardImageHeader& header) {
            headerBytes.clear();
            ByteWriter hw(headerBytes);
            WriteBoardImageHeader(hw, header);
            // The header announces how many pixel bytes must follow; the sink below counts them
            // down.
            pixelsLeft = header.dataSize;
            return file.Write(headerBytes.data(), headerBytes.size());
        };
        sink.pixels = [&](std::span<const uint8_t> piece) {
            // Compared before the subtraction, because the unsigned count would wrap round.
            // Returning false makes the renderer stop.
            if (piece.size() > pixelsLeft) {
                overrun = true;
                return false;
            }
            pixelsLeft -= piece.size();
            return file.Write(piece.data(), piece.size());
        };
        // Names the item whose picture took the data past what a 32-bit
        // offset reaches: the one written before `next`.
        auto overFourGb = [&](size_t next) {
            // With no picture written yet, the item records themselves are too long, so the items
            // as a whole are named.
            const std::string what =
                next == 0 ? ReasonText(Reason::TheItems) : ItemName(result.resources[next - 1].itemIndex);
            return what + ": " + ReasonText(Reason::BoardDataOver4Gb);
        };
        for (size_t i = 0; i < count; ++i) {
            if (progress) progress->StepIt();
            if (!stillGoing()) return failAndClean(Fail(ContainerResultCode::Cancelled, {}));
            // Offsets count from the start of the table, not of the file: with the table at 4096,
            // a block at 5120 gets 1024.
            const uint64_t blockOffset = file.Pos() - tableOffset;
            // Checked before the patch, so that the narrowing to 32 bits below loses nothing.
            if (file.Pos() > 0xFFFFFFFFull)
                return failAndClean(Fail(ContainerResultCode::Failed, overFourGb(i)));
            file.PatchU32(tableOffset + kResourceTableHeaderSize + 4 * i, static_cast<uint32_t>(blockOffset));
            const BoardResource& res = result.resources[i];
            std::string why;
            const bool rendered = RenderBoardResourceTo(res, job.imageFormat, job.sources, sink, stillGoing, why);
            // Comes before the other outcomes: a failed write also makes the renderer return
            // false, perhaps with no reason, and would be taken for a cancel. The error is
            // reported after the loop, when the file is closed.
            if (!file.ok()) break;
            // Too many bytes and too few are both errors. Bytes left over count only after a
            // finished rendering, since one that stopped early leaves some as a matter of course.
            if (overrun || (rendered && pixelsLeft != 0)) why = ReasonText(Reason::PixelsDontMatch);
            if (!rendered && why.empty()) return failAndClean(Fail(ContainerResultCode::Cancelled, {}));
            if (!why.empty())
                return failAndClean(Fail(ContainerResultCode::Failed,
                                         ItemName(res.itemIndex) + ": " + WithShownSource(res.key, job.sources, why)));
            file.Pad16();
            if (!file.ok()) break;
        }
        // The check in the loop sees only where a block starts; this one covers the end of the
        // last.
        if (file.Pos() > 0xFFFFFFFFull)
            return failAndClean(Fail(ContainerResultCode::Failed, overFourGb(count)));
        result.length = file.Pos();
        file.PatchU32(4, static_cast<uint32_t>(result.length));
    }
    if (!file.Close() || !file.ok())
        return failAndClean(Fail(ContainerResultCode::WriteFailed, job.targetPath + ": " + file.Why()));
    result.digest = file.Digest();
    // Flushed once before it takes the target's name, as the item board
    // files are: a crash after the rename must not leave a named container
    // whose bytes never reached the disk.
    if (job.renameLater) {
        // Neither flushed nor renamed here: both are left to the holder of the list, which gets
        // the part file's path and the target's.
        job.renameLater->emplace_back(partPath, job.targetPath);
        return result;
    }
    std::string flushError;
    if (!FlushFiles(std::span<const std::string>(&partPath, 1), &flushError))
        return failAndClean(Fail(ContainerResultCode::WriteFailed, flushError));
    std::error_code ec;
    std::filesystem::rename(partPath, job.targetPath, ec);
    ForgetRunFolder(partPath);
    if (ec) return failAndClean(Fail(ContainerResultCode::WriteFailed, job.targetPath + ": " + SystemErrorText(ec.value())));
    // The rename itself must reach the disk too. The part file no longer exists at this point, so
    // there is nothing to clean up, and the target stays in place even when this fails.
    if (!FlushFolderOf(job.targetPath, &flushError))
        return Fail(ContainerResultCode::WriteFailed, job.targetPath + ": " + flushError);
    return result;
}

} // namespace

// Running out of memory becomes an ordinary failed result. By the time it is caught, unwinding has
// closed the part file, which is then removed.
ContainerResult WriteBoardContainer(const ContainerJob& job) {
    try {
        return WriteContainerFile(job);
    } catch (const std::bad_alloc&) {
        std::remove((job.targetPath + ".part").c_str());
        return Fail(ContainerResultCode::Failed, ReasonText(Reason::OutOfMemory));
    }
}

} // namespace orvix
