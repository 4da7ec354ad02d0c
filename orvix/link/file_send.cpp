#include "file_send.h"

namespace orvix {

TargetsReport SendFileToTargets(CLinkFrame& frame, const FileSendOptions& o) {
    CBoardProtocol& p = frame.m_protocol;
    const bool network = p.m_nLinkKind == LINK_NETWORK;
    return ForEachTarget(frame, DataSendPolicy(), [&](const Target& t) -> int {
        if (!p.Handshake() || !p.ReadDeviceInfo()) return NoValidReplyResult(frame);
        if (o.onBoard) o.onBoard(t);
        if (network) {
            const int r = o.sender == FileSender::NetScenario ? p.NetSendScenarioFile(o.progress, o.path)
                                                              : p.NetSendFile(o.progress, o.path);
            if (r != SEND_OK && o.onSendResult) o.onSendResult(t, r);
            return TargetResultOfSend(frame, r);
        }
        BlockSenderPolicy policy = BlockSenderPolicy::File();
        switch (o.sender) {
        case FileSender::File: break;
        case FileSender::Prefix: policy = BlockSenderPolicy::WithPrefix({0x1F, 0x08}); break;
        case FileSender::From: policy = BlockSenderPolicy::From(o.offset); break;
        case FileSender::Buffer: policy = BlockSenderPolicy::Buffer(); break;
        default: return TARGET_NO_REPLY;  // a network sender on a serial link
        }
        DownloadSource data;
        if (!DownloadSource::OpenFile(o.path, policy, data)) {
            ReportUnreadableFile(o.path);
            return TARGET_LOCAL_FILE;
        }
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
