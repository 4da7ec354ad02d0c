// The Zalp writer and the container reader agree: whatever bytes are packed
// (with or without a stored name) unpack to the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvix/render/container.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "zalp/zalp_container.h"

namespace {

// The name is only a label, so every input can reuse it; the file has no path and vanishes once
// its last descriptor is closed.
int MemoryFile(const char* name) { return ::memfd_create(name, MFD_CLOEXEC); }

// Rewinds first, because the descriptor's offset stays where earlier writes left it. A read error
// ends the loop just as the end of the file does.
std::vector<uint8_t> ReadAll(int fd) {
    std::vector<uint8_t> out;
    ::lseek(fd, 0, SEEK_SET);
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::fuzz::InputTaker in(data, size);
    const bool saveName = in.Byte() & 1;
    const auto nameBytes = in.Bytes(300);
    // A source name is a path: it holds no zero byte.
    std::string name(nameBytes.begin(), nameBytes.end());
    // Without a zero byte find gives npos and the whole name stays; "ab\0cd" becomes "ab", and a
    // leading zero leaves an empty name.
    name = name.substr(0, name.find('\0'));
    const uint32_t time = in.U32();
    const auto payload = in.Rest();

    const int source = MemoryFile("zalp-source");
    const int target = MemoryFile("zalp-target");
    if (source < 0 || target < 0) std::abort();
    // An empty payload leaves the source empty; a short write aborts, as the container would then
    // lack bytes the comparison expects.
    if (!payload.empty() && ::write(source, payload.data(), payload.size()) != ssize_t(payload.size())) std::abort();
    ::lseek(source, 0, SEEK_SET);

    zalp::ZalpWriter writer;
    writer.SetSaveName(saveName);
    writer.SetSourceName(name);
    if (writer.WriteContainer(source, target, static_cast<uint32_t>(payload.size()), time) != zalp::ZALP_OK)
        std::abort();
    const std::vector<uint8_t> container = ReadAll(target);
    ::close(source);
    ::close(target);

    std::vector<uint8_t> unpacked;
    if (orvix::InflateContainer(container, unpacked) != orvix::CONTAINER_OK) std::abort();
    // Sizes go first: this std::equal runs for unpacked's length, so 5 bytes against a payload of
    // 3 would read past its end.
    if (unpacked.size() != payload.size() || !std::equal(unpacked.begin(), unpacked.end(), payload.begin()))
        std::abort();
    return 0;
}
