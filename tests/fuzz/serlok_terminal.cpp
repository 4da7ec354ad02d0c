// libFuzzer target: received bytes through the terminal's chunk walk and
// 80-column model. No line grows past 80 columns, the column stays in range.
#include "serlok/core/terminal_model.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::TerminalColumns columns;
    orvix::TerminalText text;
    size_t pos = 0;
    while (pos < size) {
        size_t n = std::min<size_t>(1 + data[pos] % 97, size - pos);
        orvix::ShowChunk({data + pos, n}, columns, text);
        pos += n;
        if (columns.Column() < 0 || columns.Column() >= orvix::TERMINAL_COLUMNS) std::abort();
        if (text.LastLine().size() != static_cast<size_t>(columns.Column())) std::abort();
    }
    return 0;
}
