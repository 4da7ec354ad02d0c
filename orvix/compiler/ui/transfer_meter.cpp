/*
 * Counts seconds on a one-second timer and turns progress calls into bar positions and an optional
 * counter text. The callback from Progress shares its totals with ShowCounter and Fill, and its
 * call with w equal to 0 has to come first, because later positions are capped at the total it
 * sets. The controls are borrowed and must outlive the meter.
 */
#include "transfer_meter.h"

#include "orvix/compiler/transmit_scenario.h"
#include "orvix/controls/color_progress_bar.h"

#include <algorithm>
#include <wx/stattext.h>

namespace orvix {

CTransferMeter::CTransferMeter(CColorProgressBar* bar, wxStaticText* elapsed, wxStaticText* counter)
    : m_bar(bar), m_elapsedText(elapsed), m_counter(counter) {
    // The timer sends its ticks to itself: the meter needs no window of its own.
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
}

CTransferMeter::~CTransferMeter() { m_timer.Stop(); }

void CTransferMeter::Start() {
    m_nElapsed = 0;
    m_elapsedText->SetLabel(ElapsedText(0));
    m_timer.Start(1000);
}

void CTransferMeter::Stop() { m_timer.Stop(); }

// Unlike Start, keeps the seconds counted so far; a running timer is left alone so its current
// second is not restarted.
void CTransferMeter::Resume() {
    if (!m_timer.IsRunning()) m_timer.Start(1000);
}

void CTransferMeter::Tick() { m_elapsedText->SetLabel(ElapsedText(++m_nElapsed)); }

void CTransferMeter::ShowCounter() {
    if (m_counter) m_counter->SetLabel(wxString::Format("%ld / %ld", m_done, m_total));
}

// The callback holds this, so it must not outlive the meter. With a total of 200 and extraRange 10
// the range is 210: progress stops at 200 and Fill covers the rest.
TransferProgress CTransferMeter::Progress(int extraRange) {
    return [this, extraRange](int w, long l) {
        if (w == 0) {
            m_total = std::max(l, 0L);
            m_done = 0;
            m_range = static_cast<int>(std::min<long>(m_total + extraRange, INT32_MAX));
            m_bar->SetRange32(0, std::max(m_range, 1));
            m_bar->SetPos(0);
        } else if (w == 1) {
            m_done = std::min(l, m_total);
            m_bar->SetPos(static_cast<int>(m_done));
        } else {
            m_done = std::min(m_done + 1, m_total);
            m_bar->SetPos(static_cast<int>(m_done));
        }
        ShowCounter();
    };
}

void CTransferMeter::Fill() { m_bar->SetPos(std::max(m_range, 1)); }

void CTransferMeter::ShowDevice(wxStaticText* label, const CBoardProtocol& p, const Target& t) {
    if (p.m_nLinkKind == LINK_MULTIPLEXER) label->SetLabel(wxString::Format("Send Device : RX1001-%d", t.device));
}

} // namespace orvix
