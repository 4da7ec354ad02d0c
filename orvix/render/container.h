// Reads a Zalp container (the ".kzp" packing of board files and the
// program's own ".kif" pictures) from memory.
//
// InflateContainer is safe to call from several threads at once: every bit
// of decoding state belongs to one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/byte_io.h"

namespace orvix {

// Every negative value is a failure; callers test for a result below 0.
enum ContainerResult : int {
    CONTAINER_OK = 0,           // the output holds the stored number of bytes and their CRC matches
    CONTAINER_BAD_HEADER = -1,  // not a container: wrong magic or a method other than deflate
    CONTAINER_NO_MEMORY = -2,   // no memory, or a declared size beyond kMaxContainerOutput
    CONTAINER_BAD_DATA = -3,    // not a valid deflate stream, or the container is cut short
    CONTAINER_BAD_CRC = -4,     // the CRC-32 of the output differs from the trailer
    CONTAINER_BAD_SIZE = -5,    // the bytes produced differ from the stored size, or the stored
                                // size is more than the compressed bytes could ever produce
};

// The largest uncompressed size a container may declare.
inline constexpr uint32_t kMaxContainerOutput = 256u * 1024u * 1024u;

// Parses the head of a container at the reader's position: magic, method,
// flags, time, size, then the stored name and comment when their flags are
// set. Returns the method byte with *uncompressedSize set, -1 when the magic
// does not match, and -3 when the head is cut short.
int ReadContainerHeader(ByteReader& reader, uint32_t* uncompressedSize);

// Unpacks a whole container. On CONTAINER_OK `out` holds exactly the stored
// number of bytes; on any failure it is left empty. The declared size is
// checked against what the compressed bytes can hold before anything is
// allocated. Bytes after the CRC trailer are never looked at.
ContainerResult InflateContainer(std::span<const uint8_t> container, std::vector<uint8_t>& out);

// Why a packed picture could not be unpacked, in the interface language.
std::string ContainerResultText(ContainerResult result);

// Whether a container is whole and sound, read a piece at a time and never
// held: CONTAINER_OK exactly where InflateContainer would unpack it, except
// that no declared size is too large to check. `read` fills up to `n`
// bytes and returns how many, 0 at the end, below 0 on a read error (the
// container then counts as cut short). For a packed file of any size, such
// as one a compressor may have left half written. `containerBytes`, when
// given, receives on CONTAINER_OK how many bytes the container takes from
// its head to the end of its CRC trailer (bytes after it are not its own).
// `content`, when given, is handed the unpacked bytes in order as they come
// (a piece at a time; on a failure only those before it).
using ContainerReader = std::function<ssize_t(uint8_t* buffer, size_t n)>;
using ContainerContent = std::function<void(std::span<const uint8_t> piece)>;
ContainerResult CheckContainer(const ContainerReader& read, uint64_t* containerBytes = nullptr,
                               const ContainerContent& content = {});
// The same for the regular file at `path`; CONTAINER_BAD_HEADER when it
// cannot be opened or is not a regular file.
ContainerResult CheckContainerFile(const std::string& path);

} // namespace orvix
