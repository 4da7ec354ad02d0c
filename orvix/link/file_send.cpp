#include "file_send.h"

#include "send_checks.h"

namespace orvix {

TargetsReport SendFileToTargets(CLinkFrame& frame, const FileSendOptions& o) {
    CBoardProtocol& p = frame.m_protocol;
    const bool network = p.m_nLinkKind == LINK_NETWORK;
    BlockSenderPolicy policy = BlockSenderPolicy::File();
    switch (o.sender) {
    case FileSender::File: break;
    case FileSender::Prefix:
    case FileSender::NetScenario: policy = BlockSenderPolicy::WithPrefix({0x1F, 0x08}); break;
    case FileSender::From: policy = BlockSenderPolicy::From(o.offset); break;
    case FileSender::Buffer: policy = BlockSenderPolicy::Buffer(); break;
    case FileSender::Net: break;
    }
    // The file is read and checked once, before any board is reached: one
    // that cannot be read or does not check whole is sent to none, and
    // every board gets the same checked bytes.
    DownloadSource data;
    const int opened = OpenFileToSend(o.path, policy, CheckOfFile(o.path), data);
    bool fileSaid = false;
    return ForEachTarget(frame, DataSendPolicy(), [&](const Target& t) -> int {
        if (opened != SEND_OK) {
            // Said once, for the first target; the loop ends there.
            if (!fileSaid && o.onSendResult) o.onSendResult(t, opened);
            fileSaid = true;
            return TARGET_LOCAL_FILE;
        }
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
