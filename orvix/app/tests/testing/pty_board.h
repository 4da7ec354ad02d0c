// A simulated board on a pseudo-terminal, for the whole-window test
// programs that link the board harness (tests/board_sim).
#pragma once

#include "pty_harness.h"
#include "sim_board.h"

#include <utility>

namespace orvix::test {

namespace detail {
// The terminal, made and mapped before the board takes its master side.
struct MappedPty {
    linktest::Pty pty;
    explicit MappedPty(int port) { linktest::MapPort(port, pty.path); }
};
} // namespace detail

// A board the program reaches as serial port COM<port>; it answers from
// its construction to its destruction (or Stop).
class PtyBoard : private detail::MappedPty, public boardsim::SimBoard {
public:
    explicit PtyBoard(int port, boardsim::Config config = {})
        : MappedPty(port), SimBoard(pty.TakeMaster(), std::move(config)) {
        Start();
    }
};

} // namespace orvix::test
