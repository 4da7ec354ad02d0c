// The serial block download of the protocol engine: frames, waits, the
// missing-block list and the one block sender behind the four senders.
#include "board_protocol.h"
#include "send_checks.h"

#include "orvix/model/messages.h"
#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/ui_services.h"
#include "zalp/zalp_crc32.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvix {

BlockSenderPolicy BlockSenderPolicy::File() { return {}; }

BlockSenderPolicy BlockSenderPolicy::WithPrefix(std::vector<uint8_t> prefix) {
    BlockSenderPolicy p;
    p.prefix = std::move(prefix);
    p.onRefused = OnRefused::PauseThenResend;
    p.rangeExtra = 0;
    return p;
}

BlockSenderPolicy BlockSenderPolicy::From(uint32_t offset) {
    BlockSenderPolicy p;
    p.fileOffset = offset;
    p.tries = 1;
    p.redialModem = false;
    p.onRefused = OnRefused::Fail;
    p.queryBeforePump = true;
    p.rounds = 2;
    return p;
}

BlockSenderPolicy BlockSenderPolicy::Buffer() {
    BlockSenderPolicy p;
    p.tries = 1;
    p.redialModem = false;
    p.statusQueries = false;
    p.drainAfterFrame = true;
    p.rangeExtra = -1;
    return p;
}

BlockSenderPolicy BlockSenderPolicy::Transmission() {
    BlockSenderPolicy p;
    p.tries = 2;
    p.rounds = 2;
    p.rangeExtra = 0;
    return p;
}

void CBoardProtocol::Pause(int ms) {
    if (m_sleep) {
        m_sleep(ms);
        return;
    }
    Millis until = NowMs() + ms;
    while (NowMs() < until) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int CBoardProtocol::SendFrame(const std::vector<uint8_t>& frame) {
    return SendRaw(frame.data(), static_cast<int>(frame.size()));
}

// Frames -------------------------------------------------------------------

int CBoardProtocol::SendDownloadHeader(uint32_t size, uint16_t blockSize, uint16_t one) {
    return SendFrame(DownloadHeader(size, blockSize, one));
}

int CBoardProtocol::SendDataFrame(uint16_t block, const uint8_t* data, uint16_t length, uint16_t blockSize) {
    return SendFrame(DataFrame(block, std::span<const uint8_t>(data, data ? length : 0), blockSize));
}

int CBoardProtocol::SendStatusQuery(uint16_t block) { return SendFrame(StatusQuery(block)); }
int CBoardProtocol::SendMissingQuery() { return SendFrame(MissingQuery()); }
int CBoardProtocol::SendEndFrame() { return SendFrame(EndFrame()); }

int CBoardProtocol::BeginTransfer(uint32_t size) {
    if (m_nLinkKind == LINK_NETWORK) return 1;
    if (!m_link || m_nBlockSize <= 0 || m_nBlockSize > 0xFFFF) return 0;
    // Block numbers are 16 bits: a download that would need more is refused
    // before the board is told anything.
    if (BlockCount(size, static_cast<uint32_t>(m_nBlockSize)) > SERIAL_BLOCK_LIMIT) return 0;
    m_link->ResetReceiveRing();
    m_lastHeard = Heard::Nothing;
    m_bExchangeActive = true;
    m_bCancelRequested = false;
    m_bWriteFailed = false;
    m_nTransferBytes = 0;
    // A header the line did not take whole opens no download.
    if (SendDownloadHeader(size, static_cast<uint16_t>(m_nBlockSize), 1) < 0) return 0;
    if (IsSerialSimplex()) return 1;
    return WaitHeaderAck();
}

int CBoardProtocol::EndTransfer() {
    if (!m_link) return END_NO_REPLY;
    if (IsSerialSimplex()) {
        // A one-way board has the whole download when its last block has
        // come: the end of the transfer sends nothing. A download with a
        // cut frame was not sent whole.
        if (m_bWriteFailed) return END_LINK_LOST;
        // Nothing is read back, so the transfer is over only when its last
        // byte has left the line: a command sent sooner would reach the
        // board in the middle of the data. The wait is bounded by what the
        // whole transfer needs at the line's speed, however long that is.
        m_link->WaitUntilSent(
            LineDrainLimitMs(m_nTransferBytes, m_link->LineBaudRate(), m_link->LineBitsPerByte(), m_nDrainMarginMs));
        return END_UNCONFIRMED;
    }
    m_link->ResetReceiveRing();
    if (m_bWriteFailed || SendEndFrame() < 0) return END_LINK_LOST;
    // A board that says nothing to the end frame gave no reply, whatever
    // it said before: the same word as silence anywhere else. One whose end
    // reply came garbled gave a damaged reply, not a refusal.
    const int end = WaitEndReply();
    if (end == 0 && m_lastHeard == Heard::Damaged) return END_DAMAGED_REPLY;
    return end;
}

// Waits ----------------------------------------------------------------------

namespace {
// What each wait of a download takes as its reply; any other whole short
// reply is an earlier request's, come late.
bool HeaderAckOwn(std::span<const uint8_t, 5> r, uint8_t) { return IsHeaderAckForm(r); }
bool StatusOwn(std::span<const uint8_t, 5> r, uint8_t) { return IsStatusReplyForm(r); }
bool EndOwn(std::span<const uint8_t, 5> r, uint8_t) { return IsEndReplyForm(r); }
bool MissingOwn(std::span<const uint8_t, 5> r, uint8_t) {
    return std::equal(MISSING_REPLY_HEAD.begin(), MISSING_REPLY_HEAD.end(), r.begin());
}
} // namespace

int CBoardProtocol::WaitDownloadReply() {
    if (m_nLinkKind == LINK_NETWORK || IsSerialSimplex()) return 1;
    if (!m_link) return 0;
    m_bExchangeActive = true;
    uint8_t r[5];
    for (int passed = 0;; ++passed) {
        if (!Collect(r, 2, true, DOWNLOAD_REPLY[0], 1000)) return 0;
        if (std::equal(r, r + 2, DOWNLOAD_REPLY.begin())) return 1;
        // An earlier request's whole reply, short or long, come late, is
        // passed over; anything else is a damaged reply to the probe.
        if (passed == kMostLateReplies || !Collect(r + 2, 3, false, 0, 1000) ||
            PassLateReply(std::span<const uint8_t, 5>(r, 5), 1000) != LateReply::Passed)
            return DamagedReply();
    }
}

int CBoardProtocol::WaitHeaderAck(int timeoutMs) {
    if (IsSerialSimplex()) return 1;
    if (!m_link) return 0;
    m_bExchangeActive = true;
    uint8_t r[5];
    if (!CollectReply(r, 5, true, timeoutMs > 0 ? timeoutMs : ReplyTimeoutMs(), HeaderAckOwn)) return 0;
    if (std::equal(r, r + 5, HEADER_ACK.begin())) return 1;
    // The acknowledgement's form with a NAK for its letter is the board's
    // refusal of the header; anything else came damaged.
    std::array<uint8_t, 5> refusal = HEADER_ACK;
    refusal[1] = NAK;
    if (std::equal(r, r + 5, refusal.begin())) {
        m_lastHeard = Heard::Refusal;
        return 0;
    }
    return DamagedReply();
}

int CBoardProtocol::ReadBlockStatus(uint16_t) {
    if (IsSerialSimplex()) return 1;
    if (!m_link) return 0;
    // A cancel ends this wait too, so a board that stops answering cannot
    // hold a cancelled transfer for the whole time-out.
    uint8_t r[5];
    if (!CollectReply(r, 5, true, ReplyTimeoutMs(), StatusOwn, 0, false, true)) return 0;
    const int status = ParseStatusReply(std::span<const uint8_t, 5>(r, 5));
    // 'Y', 'R' and 'T' are the board's refusal; a reply that is no status
    // at all came damaged.
    if (status < 0) m_lastHeard = Heard::Refusal;
    else if (status == 0) DamagedReply();
    return status;
}

int CBoardProtocol::WaitEndReply() {
    if (IsSerialSimplex()) return 1;
    if (!m_link) return 0;
    m_bExchangeActive = true;
    uint8_t r[5];
    if (!CollectReply(r, 5, true, ReplyTimeoutMs(), EndOwn)) return 0;
    const int end = ParseEndReply(std::span<const uint8_t, 5>(r, 5));
    if (end < 0) m_lastHeard = Heard::Refusal;
    else if (end == 0) DamagedReply();
    return end;
}

int CBoardProtocol::WaitStoredReply() {
    if (IsSerialSimplex()) return 1;
    if (!m_link) return 0;
    uint8_t r[5];
    if (!Collect(r, 5, true, '[', m_nStoredTimeoutMs, false, true)) return 0;
    return std::equal(r, r + 5, STORED_REPLY.begin()) ? 1 : DamagedReply();
}

int CBoardProtocol::RequestMissingBlocks(uint32_t blockCount) {
    if (IsSerialSimplex()) return 0;
    if (!m_link) return -1;
    m_link->ResetReceiveRing();
    m_bExchangeActive = true;
    if (SendMissingQuery() < 0) return -1;
    // A status reply the board sent late, after its query had timed out
    // and the block had gone again, can still come before this reply: it
    // is the board's answer to an earlier question, not damage.
    uint8_t head[5];
    if (!CollectReply(head, 5, false, ReplyTimeoutMs(), MissingOwn)) return -1;
    uint16_t count = 0;
    if (ParseMissingHead(std::span<const uint8_t, 5>(head, 5), count) != MISSING_OK) {
        DamagedReply();
        return -1;
    }
    if (count == 0) {
        m_nMissingCount = 0;
        return 0;
    }
    std::vector<uint8_t> bytes(size_t{count} * 2);
    // A list cut short after its head, or one that names blocks the
    // download does not have, came damaged.
    std::vector<uint16_t> list;
    if (!Collect(bytes.data(), bytes.size(), false, 0, ReplyTimeoutMs()) ||
        ParseMissingList(bytes, count, blockCount, list) != MISSING_OK) {
        DamagedReply();
        return -1;
    }
    std::copy(list.begin(), list.end(), m_missingList.begin());
    m_nMissingCount = count;
    return count;
}

// Senders ----------------------------------------------------------------------

bool DownloadSource::OpenFile(const std::string& path, const BlockSenderPolicy& policy, DownloadSource& out) {
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, size);
    if (fd < 0) return false;
    auto owned = std::shared_ptr<const int>(new int(fd), [](const int* p) {
        ::close(*p);
        delete p;
    });
    if (policy.fileOffset > size) return false;
    const uint64_t total = policy.prefix.size() + (size - policy.fileOffset);
    if (total > UINT32_MAX) return false;
    DownloadSource source;
    source.m_path = path;
    source.m_prefix = policy.prefix;
    source.m_fd = std::move(owned);
    source.m_fileOffset = policy.fileOffset;
    source.m_size = total;
    out = std::move(source);
    return true;
}

// A file too large to hold, as its check read it: the CRC-32 of every
// slice, and the last slice read again and found the same.
struct DownloadSource::SliceGuard {
    static constexpr size_t kSlice = 64 * 1024;
    uint64_t fileSize = 0;
    std::vector<uint32_t> crcs;
    uint64_t cachedSlice = UINT64_MAX;
    std::vector<uint8_t> cached;
};

namespace {
ssize_t ReadAt(int fd, uint8_t* out, size_t n, uint64_t at) {
    ssize_t got;
    do got = ::pread(fd, out, n, static_cast<off_t>(at));
    while (got < 0 && errno == EINTR);
    return got;
}
// `n` bytes from `at`, or false.
bool ReadExactlyAt(int fd, uint8_t* out, size_t n, uint64_t at) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ReadAt(fd, out + done, n - done, at + done);
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}
} // namespace

SendFileOpen DownloadSource::OpenChecked(const std::string& path, const BlockSenderPolicy& policy,
                                         const SendCheck& check, DownloadSource& out, uint64_t holdLimit) {
    DownloadSource source;
    if (!OpenFile(path, policy, source)) return SendFileOpen::Unreadable;
    const int fd = *source.m_fd;
    const uint64_t fileSize = source.m_fileOffset + (source.m_size - source.m_prefix.size());
    const bool hold = fileSize <= holdLimit;
    std::vector<uint8_t> held;
    auto guard = std::make_shared<SliceGuard>();
    guard->fileSize = fileSize;
    uint32_t sliceCrc = 0;
    uint64_t pos = 0;
    bool readFailed = false;
    // One pass from the first byte to the last, whoever asks for it: the
    // check, then what it left unread.
    auto read = [&](uint8_t* buffer, size_t n) -> ssize_t {
        if (readFailed) return -1;
        if (pos >= fileSize || n == 0) return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, fileSize - pos));
        if (!hold) n = std::min(n, SliceGuard::kSlice - static_cast<size_t>(pos % SliceGuard::kSlice));
        const ssize_t got = ReadAt(fd, buffer, n, pos);
        if (got <= 0) {
            readFailed = true;  // an error, or the file shrank since it was opened
            return -1;
        }
        const size_t g = static_cast<size_t>(got);
        if (hold) {
            held.insert(held.end(), buffer, buffer + g);
        } else {
            sliceCrc = zalp::Crc32Update(sliceCrc, buffer, g);
            if ((pos + g) % SliceGuard::kSlice == 0 || pos + g == fileSize) {
                guard->crcs.push_back(sliceCrc);
                sliceCrc = 0;
            }
        }
        pos += g;
        return got;
    };
    if (hold) held.reserve(static_cast<size_t>(fileSize));
    const bool whole = !check || check(read, fileSize);
    std::vector<uint8_t> rest(SliceGuard::kSlice);
    while (!readFailed && pos < fileSize && read(rest.data(), rest.size()) > 0) {
    }
    if (readFailed || pos != fileSize) return SendFileOpen::Unreadable;
    if (!whole) return SendFileOpen::Damaged;
    if (hold) source.m_held = std::make_shared<const std::vector<uint8_t>>(std::move(held));
    else source.m_guard = std::move(guard);
    out = std::move(source);
    return SendFileOpen::Ok;
}

bool DownloadSource::FileBytes(uint64_t at, size_t length, uint8_t* out) const {
    if (m_held) {
        if (at > m_held->size() || length > m_held->size() - at) return false;
        std::copy_n(m_held->data() + at, length, out);
        return true;
    }
    // A file that now ends before the bytes asked for shrank meanwhile.
    auto shrank = [&] {
        struct stat st {};
        m_changed = ::fstat(*m_fd, &st) == 0 && static_cast<uint64_t>(st.st_size) < at + length;
        return false;
    };
    if (!m_guard) return ReadExactlyAt(*m_fd, out, length, at) || shrank();
    // Whole slices, each read again and compared with what the check read.
    SliceGuard& g = *m_guard;
    if (at > g.fileSize || length > g.fileSize - at) return false;
    size_t done = 0;
    while (done < length) {
        const uint64_t slice = (at + done) / SliceGuard::kSlice;
        const uint64_t start = slice * SliceGuard::kSlice;
        if (slice != g.cachedSlice) {
            g.cachedSlice = UINT64_MAX;
            g.cached.resize(static_cast<size_t>(std::min<uint64_t>(SliceGuard::kSlice, g.fileSize - start)));
            if (slice >= g.crcs.size()) return false;
            if (!ReadExactlyAt(*m_fd, g.cached.data(), g.cached.size(), start)) {
                at = start;
                length = g.cached.size();
                return shrank();
            }
            if (zalp::Crc32Update(0, g.cached.data(), g.cached.size()) != g.crcs[static_cast<size_t>(slice)]) {
                m_changed = true;
                return false;
            }
            g.cachedSlice = slice;
        }
        const size_t within = static_cast<size_t>(at + done - start);
        const size_t n = std::min(length - done, g.cached.size() - within);
        std::copy_n(g.cached.data() + within, n, out + done);
        done += n;
    }
    return true;
}

std::span<const uint8_t> DownloadSource::Bytes(uint64_t from, size_t length, std::vector<uint8_t>& buffer) const {
    if (from > m_size || length > m_size - from) return {};
    if (!m_fd) return m_bytes.subspan(static_cast<size_t>(from), length);
    buffer.resize(length);
    size_t done = 0;
    // The prefix first, then the file behind it.
    while (done < length && from + done < m_prefix.size()) {
        buffer[done] = m_prefix[static_cast<size_t>(from + done)];
        ++done;
    }
    if (done < length) {
        const uint64_t at = m_fileOffset + (from + done - m_prefix.size());
        // A read error, a file that shrank meanwhile, or bytes other than
        // the checked ones.
        if (!FileBytes(at, length - done, buffer.data() + done)) return {};
    }
    return std::span<const uint8_t>(buffer.data(), length);
}

namespace {
constexpr unsigned IDS_CANNOT_OPEN = 61496;
} // namespace

int ReportUnreadableFile(const std::string& path) {
    // The path and string 61496, as the scenario files report it.
    ShowErrorMessage(NameThenText(path, LoadResString(IDS_CANNOT_OPEN)));
    return SEND_NO_FILE;
}

int ReportSourceStopped(const DownloadSource& data) {
    if (!data.Changed()) return ReportUnreadableFile(data.Path());
    ShowErrorMessage(data.Path() + ": " + ReasonText(Reason::SendFileChanged));
    return SEND_NO_FILE;
}

int CBoardProtocol::SendFile(const TransferProgress& progress, const std::string& path) {
    BlockSenderPolicy policy = BlockSenderPolicy::File();
    DownloadSource data;
    if (const int opened = OpenFileToSend(path, policy, CheckOfFile(path), data); opened != SEND_OK) return opened;
    return SendBlocks(data, policy, progress);
}

int CBoardProtocol::SendFileWithPrefix(const TransferProgress& progress, const std::string& path,
                                       const uint8_t* prefix, int prefixLength) {
    BlockSenderPolicy policy =
        BlockSenderPolicy::WithPrefix(std::vector<uint8_t>(prefix, prefix + std::max(prefixLength, 0)));
    DownloadSource data;
    if (const int opened = OpenFileToSend(path, policy, CheckOfFile(path), data); opened != SEND_OK) return opened;
    return SendBlocks(data, policy, progress);
}

int CBoardProtocol::SendFileFrom(const TransferProgress& progress, const std::string& path, uint32_t offset) {
    BlockSenderPolicy policy = BlockSenderPolicy::From(offset);
    DownloadSource data;
    if (const int opened = OpenFileToSend(path, policy, CheckOfFile(path), data); opened != SEND_OK) return opened;
    return SendBlocks(data, policy, progress);
}

int CBoardProtocol::SendBuffer(const uint8_t* data, uint32_t size) {
    return SendBlocks(DownloadSource(std::span<const uint8_t>(data, data ? size : 0)), BlockSenderPolicy::Buffer(), {});
}

int CBoardProtocol::SendBlocks(const DownloadSource& data, const BlockSenderPolicy& policy,
                               const TransferProgress& progress) {
    if (!m_link || m_nBlockSize <= 0 || m_nBlockSize > 0xFFFF) return SEND_REFUSED;
    const uint32_t bs = static_cast<uint32_t>(m_nBlockSize);
    const uint32_t n = BlockCount(data.size(), bs);
    if (n > SERIAL_BLOCK_LIMIT) return SEND_REFUSED;
    auto report = [&](int w, long l) {
        if (progress && policy.rangeExtra >= 0) progress(w, l);
    };
    // A block at a time: a file source holds no more than one.
    std::vector<uint8_t> blockBuffer;
    // 1 sent; 0 the data can no longer be read; -1 the frame did not go
    // out whole (a Cancel during the write, or a line that stopped taking
    // bytes: LineWriteFailed).
    auto sendBlock = [&](uint32_t b) {
        const uint64_t from = uint64_t{b} * bs;
        const size_t len = static_cast<size_t>(std::min<uint64_t>(bs, data.size() - from));
        const std::span<const uint8_t> block = data.Bytes(from, len, blockBuffer);
        if (block.size() != len) return 0;
        if (SendDataFrame(static_cast<uint16_t>(b), block.data(), static_cast<uint16_t>(len),
                          static_cast<uint16_t>(bs)) <= 0)
            return -1;
        if (policy.drainAfterFrame) {
            Millis since = NowMs(), now = since;
            while (m_link->GetOutQueueCount() != 0 && !IsReplyTimedOut(now, since)) PumpMessages();
        }
        return 1;
    };
    // Why a write did not go: the line, or the user's Cancel.
    auto notWritten = [&] { return m_bWriteFailed ? SEND_LINK_LOST : SEND_CANCELLED; };
    // Replies that came since the last one read are late answers to
    // earlier queries: dropped, so this query's reply is the one read.
    auto query = [&](uint16_t b) {
        m_link->ResetReceiveRing();
        return SendStatusQuery(b) > 0;
    };
    const bool statusOn = policy.statusQueries && m_nStatusPeriod != 0;
    Millis t0 = NowMs();
    auto statusDue = [&] {
        Millis now;
        return m_nTransferMethod == METHOD_RESPONSE || IsStatusDue(now, t0);
    };

    // A block that is not taken: refused when the board said so ('Y', 'R'
    // or 'T'), a damaged reply when its status came garbled, no reply when
    // it said nothing.
    auto notTaken = [this](int status) {
        if (status < 0) return SEND_REFUSED;
        return m_lastHeard == Heard::Damaged ? SEND_DAMAGED_REPLY : SEND_NO_REPLY;
    };

    report(0, static_cast<long>(n) + std::max(policy.rangeExtra, 0));
    m_nMissingRounds = 0;
    for (uint32_t i = 0; i < n; ++i) {
        bool done = false;
        int lastStatus = 1;
        for (int attempt = 0; attempt < policy.tries && !done; ++attempt) {
            if (policy.redialModem && m_nLinkKind == LINK_MODEM) {
                if (!DialModem() && !DialModem()) return SEND_NO_REPLY;
            }
            if (const int sent = sendBlock(i); sent <= 0)
                return sent == 0 ? ReportSourceStopped(data) : notWritten();
            report(1, static_cast<long>(i) + 1);
            bool queried = false;
            int status = 1;
            if (statusOn && policy.queryBeforePump && statusDue()) {
                if (!query(static_cast<uint16_t>(i))) return notWritten();
                t0 = NowMs();
                status = ReadBlockStatus(static_cast<uint16_t>(i));
                queried = true;
            }
            PumpOnce();
            // A cancel taken while the pump ran sends nothing more, not even
            // the status query of the block just sent.
            if (Cancelled()) return SEND_CANCELLED;
            if (!statusOn) {
                done = true;
            } else if (queried || statusDue()) {
                if (!queried) {
                    if (!query(static_cast<uint16_t>(i))) return notWritten();
                    t0 = NowMs();
                    status = ReadBlockStatus(static_cast<uint16_t>(i));
                }
                lastStatus = status;
                if (status > 0) {
                    done = true;
                } else if (Cancelled()) {
                    return SEND_CANCELLED;
                } else if (policy.onRefused == BlockSenderPolicy::OnRefused::Fail) {
                    return notTaken(status);
                } else if (policy.onRefused == BlockSenderPolicy::OnRefused::PauseThenResend) {
                    Pause(policy.refusedPauseMs);
                }
            } else {
                done = true;
            }
        }
        if (Cancelled()) return SEND_CANCELLED;
        if (!done) return notTaken(lastStatus);
    }

    for (int round = 0; round < policy.rounds; ++round) {
        int missing = RequestMissingBlocks(n);
        if (missing < 0) {
            if (m_bWriteFailed) return SEND_LINK_LOST;
            // A garbled list is the board's damaged reply; silence and a
            // cancel end the send as they always have.
            return !m_bCancelRequested && m_lastHeard == Heard::Damaged ? SEND_DAMAGED_REPLY : SEND_CANCELLED;
        }
        if (missing == 0) return SEND_OK;
        ++m_nMissingRounds;
        std::vector<uint16_t> list(m_missingList.begin(), m_missingList.begin() + missing);
        for (uint16_t b : list) {
            if (const int sent = sendBlock(b); sent <= 0)
                return sent == 0 ? ReportSourceStopped(data) : notWritten();
            PumpOnce();
            if (Cancelled()) return SEND_CANCELLED;
            if (statusOn && statusDue()) {
                if (!query(b)) return notWritten();
                t0 = NowMs();
                if (const int status = ReadBlockStatus(b); status <= 0)
                    return Cancelled() ? SEND_CANCELLED : notTaken(status);
            }
            if (Cancelled()) return SEND_CANCELLED;
        }
    }
    return SEND_STILL_MISSING;
}

bool IsDialString(const std::string& number) {
    for (char c : number) {
        bool ok = (c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+' || c == ',' || c == ' ' ||
                  c == 'W' || c == 'P' || c == 'T' || c == 'w' || c == 'p' || c == 't';
        if (!ok) return false;
    }
    return true;
}

} // namespace orvix
