/*
 * Builds the checks a file passes before it is sent to a board, and opens the file through one of
 * them. A check gets a reader and the file's size and reads forward only, so the few bytes taken
 * to recognise the kind of file are handed out again ahead of the rest. CheckContainer then
 * decides: a container must be whole and end where the file ends, and where a compile is known,
 * the unpacked bytes must match its digest too. OpenFileToSend gives the check to
 * DownloadSource::OpenChecked and turns a failure into a message and a return code.
 */
#include "send_checks.h"

#include "orvix/model/messages.h"
#include "orvix/render/container.h"
#include "platform/reasons.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace orvix {

namespace {

bool EndsWith(const std::string& s, const char* tail) {
    // Only the characters of `s` are lowered, so `tail` must be given in lower case: "A.KZP" ends
    // with ".kzp", but a tail of ".KZP" would match nothing.
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    return std::equal(s.end() - static_cast<std::ptrdiff_t>(n), s.end(), tail,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Up to `n` bytes from the start, fewer at the end or on a read error.
size_t ReadHead(const ContainerReader& read, uint8_t* head, size_t n) {
    // One read may give fewer bytes than asked for, so a single call would not do. The caller gets
    // a short count and cannot tell an error from the end.
    size_t have = 0;
    while (have < n) {
        const ssize_t got = read(head + have, n - have);
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    return have;
}

bool IsDcPrefix(const uint8_t* head, size_t have) {
    return have >= sizeof kDcContainerPrefix && std::equal(head, head + sizeof kDcContainerPrefix, kDcContainerPrefix);
}

// The container after `skip` of the `have` bytes read already.
bool ContainerFills(const ContainerReader& read, uint64_t size, const uint8_t* head, size_t have, size_t skip) {
    // The reader cannot go back, so head bytes from `skip` on are replayed before the file is read
    // further. `taken` counts from the container's start: with a prefix of 8 bytes and a container
    // of 100, the size must be 108.
    size_t replay = skip;
    const ContainerReader rest = [&](uint8_t* buffer, size_t n) -> ssize_t {
        if (replay < have) {
            const size_t k = std::min(n, have - replay);
            std::copy_n(head + replay, k, buffer);
            replay += k;
            return static_cast<ssize_t>(k);
        }
        return read(buffer, n);
    };
    uint64_t taken = 0;
    return CheckContainer(rest, &taken) == CONTAINER_OK && taken + skip == size;
}

} // namespace

SendCheck PackedContainerCheck() {
    return [](const ContainerReader& read, uint64_t size) {
        uint8_t head[sizeof kDcContainerPrefix];
        // The head is just as long as the prefix. Behind a prefix nothing is left to replay;
        // otherwise the bytes already belong to the container and are all replayed.
        const size_t have = ReadHead(read, head, sizeof head);
        return ContainerFills(read, size, head, have, IsDcPrefix(head, have) ? have : 0);
    };
}

namespace {

// Whether the packed file read from its first byte unpacks (twice with
// `dcNest`, behind the prefix) to exactly `compiled` and ends where the
// file does.
bool PackingOf(const ContentDigest& compiled, bool dcNest, const ContainerReader& read, uint64_t size) {
    DigestMatcher match(compiled);
    const ContainerContent toMatch = [&match](std::span<const uint8_t> piece) { match.Update(piece); };
    uint64_t taken = 0;
    if (!dcNest) return CheckContainer(read, &taken, toMatch) == CONTAINER_OK && taken == size && match.Matches();
    uint8_t head[sizeof kDcContainerPrefix];
    if (!IsDcPrefix(head, ReadHead(read, head, sizeof head))) return false;
    // The inner packed file is about the size of the outer one, which is
    // held already while it fits: it is held too, as the outer container's
    // declared size allows.
    std::vector<uint8_t> inner;
    // The callback has no way to stop the unpacking, so it drops what does not fit and leaves this
    // mark. A smaller piece may still be added afterwards, so `inner` can have gaps once the mark
    // is set and must not be used.
    bool overLimit = false;
    const ContainerContent hold = [&](std::span<const uint8_t> piece) {
        if (inner.size() + piece.size() > kMaxContainerOutput) overLimit = true;
        else inner.insert(inner.end(), piece.begin(), piece.end());
    };
    if (CheckContainer(read, &taken, hold) != CONTAINER_OK || overLimit || taken + sizeof head != size) return false;
    size_t at = 0;
    // Returns 0 once `inner` is used up, which the container check reads as the end of its input.
    const ContainerReader fromInner = [&](uint8_t* buffer, size_t n) -> ssize_t {
        const size_t k = std::min(n, inner.size() - at);
        std::copy_n(inner.data() + at, k, buffer);
        at += k;
        return static_cast<ssize_t>(k);
    };
    uint64_t innerTaken = 0;
    return CheckContainer(fromInner, &innerTaken, toMatch) == CONTAINER_OK && innerTaken == inner.size() &&
           match.Matches();
}

} // namespace

SendCheck CompiledPackCheck(const ContentDigest& compiled, bool dcNest) {
    // The digest is captured by value, as the check may run after the caller's own is gone.
    return [compiled, dcNest](const ContainerReader& read, uint64_t size) {
        return PackingOf(compiled, dcNest, read, size);
    };
}

SendCheck CompiledFileCheck(const ContentDigest& compiled, bool dcNest) {
    return [compiled, dcNest](const ContainerReader& read, uint64_t size) {
        uint8_t head[sizeof kDcContainerPrefix + 2];
        const size_t have = ReadHead(read, head, sizeof head);
        size_t replayed = 0;
        const ContainerReader fromStart = [&](uint8_t* buffer, size_t n) -> ssize_t {
            if (replayed < have) {
                const size_t k = std::min(n, have - replayed);
                std::copy_n(head + replayed, k, buffer);
                replayed += k;
                return static_cast<ssize_t>(k);
            }
            return read(buffer, n);
        };
        // A file that starts as a packed one is judged only by its unpacked content. It is
        // replayed from its first byte, since PackingOf looks for the prefix itself.
        const bool packed = IsDcPrefix(head, have) || (have >= 2 && head[0] == 0x1F && head[1] == 0xAB);
        if (packed) return PackingOf(compiled, dcNest, fromStart, size);
        DigestMatcher match(compiled);
        std::vector<uint8_t> piece(65536);
        for (;;) {
            const ssize_t got = fromStart(piece.data(), piece.size());
            // An error must fail here: taken as the end, it would leave the digest to judge a file
            // read only in part.
            if (got < 0) return false;
            if (got == 0) break;
            match.Update(std::span<const uint8_t>(piece.data(), static_cast<size_t>(got)));
        }
        return match.Matches();
    };
}

SendCheck CheckOfFile(const std::string& path) {
    const bool named = EndsWith(path, ".kzp");
    return [named](const ContainerReader& read, uint64_t size) {
        uint8_t head[sizeof kDcContainerPrefix + 2];
        const size_t have = ReadHead(read, head, sizeof head);
        // The prefix counts only with a container's first two bytes behind it, hence the head of
        // 10 bytes; the last two are replayed. A file named ".kzp" with neither start is still
        // checked as a container from its first byte.
        const bool dc = IsDcPrefix(head, have) && have >= sizeof head && head[8] == 0x1F && head[9] == 0xAB;
        const bool bare = have >= 2 && head[0] == 0x1F && head[1] == 0xAB;
        if (!named && !dc && !bare) return true;
        return ContainerFills(read, size, head, have, dc ? sizeof kDcContainerPrefix : 0);
    };
}

int ReportDamagedFile(const std::string& path, Reason why) {
    ShowErrorMessage(path + ": " + ReasonText(why));
    return SEND_NO_FILE;
}

int OpenFileToSend(const std::string& path, const BlockSenderPolicy& policy, const SendCheck& check,
                   DownloadSource& out, uint64_t holdLimit, Reason damaged) {
    // Both failures show their own message; an unreadable file leaves the switch for the one
    // below.
    switch (DownloadSource::OpenChecked(path, policy, check, out, holdLimit)) {
    case SendFileOpen::Ok: return SEND_OK;
    case SendFileOpen::Damaged: return ReportDamagedFile(path, damaged);
    case SendFileOpen::Unreadable: break;
    }
    return ReportUnreadableFile(path);
}

} // namespace orvix
