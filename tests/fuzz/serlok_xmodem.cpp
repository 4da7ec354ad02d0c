// libFuzzer target: the terminal's XMODEM receiver fed arbitrary line bytes
// in arbitrary chunks, with its timers ticking between them. What it writes
// is whole packets, it answers only with its control bytes, and it ends a
// transfer as done only after it has NAKed a first EOT (a lone EOT may be
// a damaged SOH).
#include "serlok/core/xmodem_receiver.h"
#include "tests/fuzz/support/private_input.h"

#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Removed with what the receiver left in it when the fuzzer ends.
    static const orvix::fuzz::PrivateWorkFolder dir("serlok-fuzz");
    const std::string target = dir.Path() + "rx.bin";
    bool bad = false;
    uint8_t last[2] = {0, 0};  // the last two control bytes sent
    {
        orvix::XmodemReceiver rx(target, [&](uint8_t b) {
            if (b != 'C' && b != 0x06 && b != 0x15 && b != 0x18) bad = true;
            last[0] = last[1];
            last[1] = b;
        });
        rx.quietMs = 50;
        int64_t now = 0;
        rx.Start(now);
        size_t pos = 0;
        while (pos < size && !rx.Done()) {
            // Each chunk: one length byte (its low bit also says whether a
            // timer tick of 0.5 s comes first), then that many bytes.
            uint8_t head = data[pos++];
            if (head & 1) {
                now += 500 + 100 * (head >> 5);
                rx.Tick(now);
            }
            size_t n = std::min<size_t>(head, size - pos);
            rx.ParseBytes(data + pos, n, now);
            pos += n;
        }
        if (rx.BytesWritten() % 128 != 0) std::abort();
        if (rx.GetState() == orvix::XmodemReceiver::State::Finished && (last[0] != 0x15 || last[1] != 0x06))
            std::abort();
    }
    if (bad) std::abort();
    std::filesystem::remove(target);
    std::filesystem::remove(target + ".part");
    return 0;
}
