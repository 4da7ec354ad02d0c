// Program files for Transmit > Program: the first byte picks the board's
// model family (controllers of the 0xDC00 family take the other magic);
// the rest is the file, held in a private temporary file as the reader
// takes a path. A file taken is sent whole and starts with its family's
// magic. The version lines the board's record gives are made from the next
// record-sized bytes (what ReadProgramVersions shows).
#include "orvix/link/board_packages.h"
#include "orvix/link/board_records.h"
#include "orvix/link/program_send.h"
#include "tests/fuzz/support/private_input.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    if (size < 1) return 0;
    static fuzz::PrivateInputFile file("orvix-fuzz-program");
    DeviceInfo device;
    device.modelCode = (data[0] & 1) ? 0xDC01 : 0x0A01;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    std::vector<uint8_t> sent;
    const PackageProblem p = LoadProgramFile(file.Hold(bytes), device, sent);
    if (p == PackageProblem::None) {
        const auto& magic = (device.modelCode & 0xFF00) == 0xDC00 ? PROGRAM_FILE_MAGIC_DC : PROGRAM_FILE_MAGIC;
        if (sent.size() != bytes.size() || !std::equal(sent.begin(), sent.end(), bytes.begin()) ||
            !std::equal(magic.begin(), magic.end(), sent.begin()))
            std::abort();
    } else if (!sent.empty()) {
        std::abort();
    }
    DeviceInfo read;
    if (bytes.size() >= DeviceInfo::kSize && read.Decode(bytes.first(DeviceInfo::kSize))) {
        if (ProgramVersionLine("OS ", read.osVersion, read.osDate).empty() ||
            ProgramVersionLine("APP", read.appVersion, read.appDate).empty())
            std::abort();
    }
    return 0;
}
