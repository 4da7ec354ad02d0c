#include "exchange_gate.h"

#include "platform/resources.h"

namespace orvix {

CBoardCommandScope::CBoardCommandScope(CLinkFrame& frame, Refusal refusal) : m_frame(frame) {
    if (frame.CommandRunning()) {
        if (refusal == Refusal::Notice) frame.ShowLinkNotice(LoadResString(IDS_EXCHANGE_RUNNING));
        return;
    }
    frame.m_bBusy = 1;
    // A Cancel of an earlier command does not reach into this one.
    frame.m_protocol.m_bCancelRequested = false;
    m_held = true;
}

CBoardCommandScope::~CBoardCommandScope() {
    if (!m_held) return;
    m_frame.m_bBusy = 0;
    // A line that went away while the command ran is closed now.
    m_frame.CheckLinkLost();
}

CExchangeScope::CExchangeScope(CLinkFrame& frame, Refusal refusal) : m_frame(frame) {
    if (frame.ExchangeRunning()) {
        if (refusal == Refusal::Notice) frame.ShowLinkNotice(LoadResString(IDS_EXCHANGE_RUNNING));
        return;
    }
    ++frame.m_nExchanges;
    m_held = true;
}

CExchangeScope::~CExchangeScope() {
    if (!m_held) return;
    --m_frame.m_nExchanges;
    m_frame.CheckLinkLost();
}

} // namespace orvix
