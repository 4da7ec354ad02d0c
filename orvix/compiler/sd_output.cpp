/*
 * Turns a scenario into a card in three stages. WriteBoardContainer goes through the items and
 * calls SdNumbering, which writes a resource's card file and puts its number into the reference;
 * the finished container is then packed; the packed file is copied to the card last. A failure
 * ends the run before the next stage, so the copy happens only once the item files and the pack
 * have succeeded. The outcome travels back as a code, a path and a message, which
 * ShowSdOutputResult puts into words.
 */
#include "orvix/compiler/sd_output.h"

#include "orvix/compiler/build_tools.h"
#include "orvix/compiler/compile_strings.h"
#include "orvix/compiler/item_board_file.h"
#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/ui_services.h"
#include "platform/system_text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace orvix {
namespace {

namespace fs = std::filesystem;

// Numbers the pixel items 24, 25, ... and writes each one's card file.
class SdNumbering final : public IContainerNumbering {
public:
    SdNumbering(const SdOutputJob& job, std::string folder, IProgress* progress)
        : m_job(job), m_folder(std::move(folder)), m_progress(progress) {}

    bool Number(BoardResource& res, size_t, BoardResourceRef& ref, std::string& why) override {
        if (m_progress) {
            m_progress->StepIt();
            if (!m_progress->PeekAndPump() || m_progress->IsCancelled()) {
                // The emptied reason marks this stop as a cancel; the failures below fill it.
                why.clear();
                return false;
            }
        }
        // The reference holds the number in 16 bits, so 65535 is the last usable one; 65536 would
        // be stored as 0.
        if (m_next > 0xFFFF) {
            why = ReasonText(Reason::TooManyCardFiles);
            return false;
        }
        // A built-in whose package is gone fails the card instead of
        // putting a black square on it.
        std::error_code ec;
        if (res.kind == RES_BUILTIN && !fs::is_regular_file(m_job.env.sources.imagePackageDir + res.key, ec)) {
            why = m_job.env.sources.imagePackageDir + res.key + ": " + ReasonText(Reason::PackageUnreadable);
            return false;
        }
        res.fileNumber = m_next;
        const std::string knt = m_folder + std::to_string(m_next) + ".knt";
        // Handed to the item's write so that a cancel can take effect in the middle of a long
        // movie. Without a progress window it answers yes each time.
        auto stillGoing = [this] { return !m_progress || (m_progress->PeekAndPump() && !m_progress->IsCancelled()); };
        if (!WriteSdItemFile(res, knt, m_job.env.sources, stillGoing, why)) return false;
        ref.resourceNumber = static_cast<uint16_t>(m_next);
        // Advanced only after the file is written, so a failed item uses up no number and Files()
        // counts finished files.
        ++m_next;
        return true;
    }
    // One more than the files written: after three files m_next is 27 and the count 27 - 23 = 4;
    // with no files it is 1.
    uint32_t TrailerCount() override { return static_cast<uint32_t>(m_next - (kFirstSdFileNumber - 1)); }
    int Files() const { return m_next - kFirstSdFileNumber; }

private:
    const SdOutputJob& m_job;
    std::string m_folder;
    IProgress* m_progress;
    int m_next = kFirstSdFileNumber;
};

SdOutputResult Failure(SdOutputCode code, std::string path, std::string message) {
    SdOutputResult r;
    r.code = code;
    r.path = std::move(path);
    r.message = std::move(message);
    return r;
}

} // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& why) {
    std::error_code ec;
    const uint64_t size = fs::file_size(from, ec);
    if (ec) {
        why = from + ": " + SystemErrorText(ec.value());
        return false;
    }
    const fs::path target(to);
    // A bare file name has no parent path, so the current folder is asked instead. If the free
    // space can't be read, the copy goes ahead and the write itself decides.
    const fs::space_info space = fs::space(target.has_parent_path() ? target.parent_path() : fs::path("."), ec);
    if (!ec && space.available < size) {
        why = to + ": " + ReasonText(Reason::CardNoRoom, {size});
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    // The size taken at the start must still hold: a source that grew or shrank in the meantime is
    // refused.
    if (!ReadWholeFile(from, bytes, UINT64_MAX, &error) || bytes.size() != size) {
        why = from + ": " + (error.empty() ? ReasonText(Reason::FileChangedWhileRead) : error);
        return false;
    }
    if (!WriteFileAtomic(to, bytes, &error)) {
        why = to + ": " + error;
        return false;
    }
    // Asks the file system for the size of the finished file instead of relying on the write's own
    // report.
    if (fs::file_size(to, ec) != size || ec) {
        why = to + ": " + ReasonText(Reason::CopyWrongSize);
        return false;
    }
    return true;
}

SdOutputResult WriteSdCard(const SdOutputJob& job) {
    std::string root = job.cardRoot;
    if (root.empty()) return Failure(SdOutputCode::Failed, {}, ReasonText(Reason::NoCardChosen));
    // The paths below are joined as plain strings, so the separator has to be there: "/media/card"
    // becomes "/media/card/" and the folder "/media/card/eRes/".
    if (root.back() != '/') root += '/';
    const std::string folder = root + kSdFolderName + "/";
    std::error_code ec;
    // A folder left by an earlier output is kept; creation is tried only when there is none.
    if (!fs::is_directory(folder, ec) && !fs::create_directory(folder, ec))
        return Failure(SdOutputCode::CannotCreateFolder, folder, SystemErrorText(ec.value()));

    // Stays null when progress is off, which SdNumbering checks for. The numbering borrows the raw
    // pointer, so the window must outlive the container write.
    std::unique_ptr<IProgress> progress;
    if (job.env.showProgress) {
        progress = Ui().BeginProgress(LoadResString(IDS_PROGRESS_TITLE));
        progress->SetRange(0, static_cast<long>(job.items.size()), 1);
        progress->SetText(LoadResString(IDS_ANALYSING_SCENARIO));
    }
    SdNumbering numbering(job, folder, progress.get());
    ContainerJob cjob = MakeContainerJob(job.items, job.containerPath, kSdStillFormat, job.env);
    // The trailer's count comes from the same SdNumbering that hands out the file numbers, so the
    // two are set together. The job borrows it; it must live until WriteBoardContainer returns.
    cjob.trailer = ContainerTrailer::SdCard;
    cjob.numbering = &numbering;
    // The window opened above is stepped by SdNumbering; the container writer must not open a
    // second one.
    cjob.showProgress = false;
    const ContainerResult written = WriteBoardContainer(cjob);
    switch (written.code) {
    case ContainerResultCode::Ok: break;
    case ContainerResultCode::CannotCreate:
        return Failure(SdOutputCode::CannotCreateContainer, job.containerPath, written.message);
    case ContainerResultCode::Cancelled: return Failure(SdOutputCode::Cancelled, {}, {});
    default:
        return Failure(SdOutputCode::Failed, {},
                       written.message.empty() ? ReasonText(Reason::BoardDataFailed) : written.message);
    }

    std::vector<uint8_t> bytes;
    std::string error, packed;
    // The packer is given the bytes as well as the path, so the finished container is read back
    // whole.
    if (!ReadWholeFile(job.containerPath, bytes, UINT64_MAX, &error))
        return Failure(SdOutputCode::Failed, {}, job.containerPath + ": " + error);
    // A missing packer, a failing one and one that names no output file are reported alike.
    if (!job.pack || !job.pack(job.containerPath, bytes, packed) || packed.empty())
        return Failure(SdOutputCode::Failed, {}, job.containerPath + ": " + ReasonText(Reason::CompressorFailed));
    SdOutputResult result;
    result.files = numbering.Files();
    result.packedBytes = fs::file_size(packed, ec);
    if (ec) return Failure(SdOutputCode::Failed, {}, packed + ": " + ReasonText(Reason::PackedFileMissing));
    // Comes last, so a run that failed earlier leaves the card's previous packed file in place,
    // even though item files may already have been written.
    if (!CopyFileReplacing(packed, root + kSdPackedName, error)) return Failure(SdOutputCode::Failed, {}, error);
    return result;
}

std::string SdOutputSuccessText() { return TableText(IDS_SD_OUTPUT_SUCCESS, "Make to the scenario success."); }

std::string SdOutputFailureText() { return TableText(IDS_SD_OUTPUT_FAILURE, "Make to the scenario failure."); }

std::string CouldNotCreateText(const std::string& path) {
    return FillText(TableText(IDS_SD_COULD_NOT_CREATE, "Couldn't create %s"), {path});
}

void ShowSdOutputResult(const SdOutputResult& result) {
    switch (result.code) {
    case SdOutputCode::Ok: Ui().ShowMessage(SdOutputSuccessText(), kAppCaption, MsgIcon::Information); break;
    case SdOutputCode::CannotCreateFolder:
    case SdOutputCode::CannotCreateContainer:
        // With the system's reason (a read-only card, a file in the folder's
        // place), as the other failures give theirs.
        Ui().ShowMessage(CouldNotCreateText(result.path) + (result.message.empty() ? "" : "\n" + result.message),
                         kAppCaption, MsgIcon::Error);
        break;
    case SdOutputCode::Failed:
        // The box says why, as the console does: the item and its picture,
        // the pack or the copy, with its reason.
        Ui().ShowMessage(SdOutputFailureText() + (result.message.empty() ? "" : "\n" + result.message), kAppCaption,
                         MsgIcon::Error);
        break;
    case SdOutputCode::Cancelled: break;
    }
}

} // namespace orvix
