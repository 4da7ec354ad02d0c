// Zalp containers from outside (".kzp" board files, ".kif" pictures): the
// reader unpacks or refuses, never allocating beyond the declared-size limit,
// and the check that reads a container a piece at a time agrees with it,
// down to the unpacked bytes it hands on.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "orvix/link/send_checks.h"
#include "orvix/link/link_constants.h"
#include "orvix/render/container.h"
#include "platform/content_digest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    std::vector<uint8_t> out;
    const ContainerResult r = InflateContainer(std::span<const uint8_t>(data, size), out);
    if (r == CONTAINER_OK) {
        ByteReader reader(data, size);
        uint32_t declared = 0;
        if (ReadContainerHeader(reader, &declared) < 0 || declared != out.size()) std::abort();
    } else if (!out.empty()) {
        std::abort();  // a failure leaves nothing behind
    }
    // Pieces of every size from 1 byte, chosen by the last byte, so that
    // the header, the stream and the trailer are cut in every place.
    const size_t piece = size ? 1 + data[size - 1] % 61 : 1;
    size_t at = 0, end = size;
    auto pieces = [&](uint8_t* buffer, size_t n) -> ssize_t {
        const size_t take = std::min({n, piece, end - at});
        std::copy(data + at, data + at + take, buffer);
        at += take;
        return static_cast<ssize_t>(take);
    };
    uint64_t taken = 0;
    std::vector<uint8_t> content;
    const ContainerResult checked = CheckContainer(pieces, &taken, [&](std::span<const uint8_t> piece) {
        content.insert(content.end(), piece.begin(), piece.end());
    });
    // The check has no size limit; below it the two agree, and the bytes it
    // hands on are the ones the reader unpacks.
    if (r != CONTAINER_NO_MEMORY && (checked == CONTAINER_OK) != (r == CONTAINER_OK)) std::abort();
    if (r == CONTAINER_OK && content != out) std::abort();
    if (checked == CONTAINER_OK) {
        // The bytes the container takes hold it whole, and are all it takes:
        // a sender compares them with the file's length.
        if (taken < 16 || taken > size) std::abort();
        at = 0;
        end = static_cast<size_t>(taken);
        uint64_t again = 0;
        if (CheckContainer(pieces, &again) != CONTAINER_OK || again != taken) std::abort();
    }
    if (r != CONTAINER_OK) return 0;
    // A send's check of a compiled container's packing takes the input
    // exactly when it ends where its container does, since it unpacks to
    // the digested bytes; packed twice behind the 0xDC prefix, exactly when
    // those bytes are in turn a container that fills them.
    at = 0;
    end = size;
    const bool whole = checked == CONTAINER_OK && taken == size;
    if (CompiledPackCheck(DigestOf(out), false)(pieces, size) != whole) std::abort();
    std::vector<uint8_t> inner;
    if (InflateContainer(out, inner) != CONTAINER_OK) return 0;
    size_t innerAt = 0;
    uint64_t innerTaken = 0;
    const bool innerWhole = CheckContainer([&](uint8_t* buffer, size_t n) -> ssize_t {
        const size_t take = std::min(n, out.size() - innerAt);
        std::copy_n(out.data() + innerAt, take, buffer);
        innerAt += take;
        return static_cast<ssize_t>(take);
    }, &innerTaken) == CONTAINER_OK && innerTaken == out.size();
    std::vector<uint8_t> nested(std::begin(kDcContainerPrefix), std::end(kDcContainerPrefix));
    nested.insert(nested.end(), data, data + size);
    size_t nestedAt = 0;
    const ContainerReader fromNested = [&](uint8_t* buffer, size_t n) -> ssize_t {
        const size_t take = std::min({n, piece, nested.size() - nestedAt});
        std::copy_n(nested.data() + nestedAt, take, buffer);
        nestedAt += take;
        return static_cast<ssize_t>(take);
    };
    if (CompiledPackCheck(DigestOf(inner), true)(fromNested, nested.size()) != (whole && innerWhole)) std::abort();
    return 0;
}
