// Zalp containers from outside (".kzp" board files, ".kif" pictures): the
// reader unpacks or refuses, never allocating beyond the declared-size limit.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "orvix/render/container.h"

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
    return 0;
}
