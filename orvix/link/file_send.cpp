#include "file_send.h"

#include "send_checks.h"

namespace orvix {

namespace {
BlockSenderPolicy PolicyOf(const FileSendOptions& o) {
    switch (o.sender) {
    case FileSender::Prefix:
    case FileSender::NetScenario: return BlockSenderPolicy::WithPrefix({0x1F, 0x08});
    case FileSender::From: return BlockSenderPolicy::From(o.offset);
    case FileSender::Buffer: return BlockSenderPolicy::Buffer();
    case FileSender::File:
    case FileSender::Net: break;
    }
    return BlockSenderPolicy::File();
}
} // namespace

int CheckFileToSend(const FileSendOptions& o, DownloadSource& data) {
    return OpenFileToSend(o.path, PolicyOf(o), CheckOfFile(o.path), data);
}

TargetsReport SendFileToTargets(CLinkFrame& frame, const FileSendOptions& o) {
    // The file is read and checked once, before any board is reached: one
    // that cannot be read or does not check whole is sent to none (nothing
    // is dialled, connected or selected for it), and every board gets the
    // same checked bytes.
    DownloadSource data;
    if (const int opened = CheckFileToSend(o, data); opened != SEND_OK) {
        TargetsReport r = EndBeforeAnyTarget(frame.m_protocol, DataSendPolicy(), TARGET_LOCAL_FILE);
        if (o.onSendResult) o.onSendResult(r.outcomes.front().target, opened);
        return r;
    }
    return SendCheckedFileToTargets(frame, o, data);
}

TargetsReport SendCheckedFileToTargets(CLinkFrame& frame, const FileSendOptions& o, const DownloadSource& data) {
    CBoardProtocol& p = frame.m_protocol;
    const bool network = p.m_nLinkKind == LINK_NETWORK;
    const BlockSenderPolicy policy = PolicyOf(o);
    return ForEachTarget(frame, DataSendPolicy(), [&](const Target& t) -> int {
        if (!p.Handshake() || !p.ReadDeviceInfo()) return NoValidReplyResult(frame);
        if (o.onBoard) o.onBoard(t);
        if (network) {
            if (o.sender != FileSender::Net && o.sender != FileSender::NetScenario) return TARGET_NO_REPLY;
            const int r = p.NetSendData(o.progress, data, o.sender == FileSender::NetScenario ? 6 : 11);
            if (r != SEND_OK && o.onSendResult) o.onSendResult(t, r);
            return TargetResultOfSend(frame, r);
        }
        if (o.sender == FileSender::Net || o.sender == FileSender::NetScenario)
            return TARGET_NO_REPLY;  // a network sender on a serial link
        p.PrepareTransfer();
        if (!p.BeginTransfer(static_cast<uint32_t>(data.size()))) return NoValidReplyResult(frame);
        const int r = p.SendBlocks(data, policy, o.progress);
        if (r != SEND_OK) {
            if (o.onSendResult) o.onSendResult(t, r);
            return TargetResultOfSend(frame, r);
        }
        return TargetResultAfterLoss(frame, TargetResultOfEnd(p.EndTransfer()));
    });
}

} // namespace orvix
