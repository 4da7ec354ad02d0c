// What both transfer dialogs show while they send: the elapsed time that a
// one-second timer counts, a block bar fed by the senders' progress calls
// with its "done / total" text, the multiplexer device being served, and the
// result boxes. One piece so that the two dialogs count and word alike.
#pragma once

#include "orvix/link/board_protocol.h"
#include "orvix/link/for_each_target.h"

#include <wx/timer.h>

class wxStaticText;

namespace orvix {

class CColorProgressBar;

class CTransferMeter {
public:
    // `counter` may be null (no "done / total" text).
    CTransferMeter(CColorProgressBar* bar, wxStaticText* elapsed, wxStaticText* counter);
    ~CTransferMeter();
    CTransferMeter(const CTransferMeter&) = delete;
    CTransferMeter& operator=(const CTransferMeter&) = delete;

    // Elapsed 0 and the timer running, one second a tick.
    void Start();
    // Stopped before a box: the time a box waits for its OK is not the
    // transfer's. Resume counts on from there.
    void Stop();
    void Resume();
    void Tick();
    unsigned Elapsed() const { return m_nElapsed; }

    // The senders' progress: (0, blocks) a new run whose bar range is the
    // blocks plus `extraRange` (one container leaves one step for its end),
    // (1, n) the blocks done so far, anything else one block more.
    TransferProgress Progress(int extraRange = 0);
    long Done() const { return m_done; }
    long Total() const { return m_total; }
    // The bar at its end (after a confirmed run).
    void Fill();

    // "Send Device : RX1001-n" on a multiplexer.
    static void ShowDevice(wxStaticText* label, const CBoardProtocol& protocol, const Target& target);

private:
    void ShowCounter();
    CColorProgressBar* m_bar;
    wxStaticText* m_elapsedText;
    wxStaticText* m_counter;
    wxTimer m_timer;
    unsigned m_nElapsed = 0;
    long m_done = 0;
    long m_total = 0;
    int m_range = 0;
};

} // namespace orvix
