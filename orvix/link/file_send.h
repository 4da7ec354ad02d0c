// A file sent to every target with one of the engine's senders, as the
// developer tool's `send` does: each target's handshake and device
// information, then the file, under the rule of every data send
// (DataSendPolicy: a silent target ends the loop).
#pragma once

#include "for_each_target.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orvix {

enum class FileSender {
    File,         // SendFile
    Prefix,       // SendFileWithPrefix, 0x1F 0x08
    From,         // SendFileFrom `offset`
    Buffer,       // the buffer sender's policy over the file
    Net,          // NetSendFile
    NetScenario,  // NetSendScenarioFile
};

struct FileSendOptions {
    std::string path;
    FileSender sender = FileSender::File;
    uint32_t offset = 0;
    TransferProgress progress;
    // Told each target once its board has answered the handshake and the
    // device information (the tool prints them).
    std::function<void(const Target&)> onBoard;
    // Told a sender's result other than SEND_OK.
    std::function<void(const Target&, int sendResult)> onSendResult;
};

// The file read and checked once (CheckFileToSend), then sent to every
// target. A file that cannot be sent ends the run before the line is
// touched: TARGET_LOCAL_FILE for the first target, `onSendResult` told once.
TargetsReport SendFileToTargets(CLinkFrame& frame, const FileSendOptions& options);

// The file of `options` read once and checked whole for its sender, the
// reason said when it cannot be sent: SEND_OK, or SEND_NO_FILE. A caller
// that must know before it opens the link or searches a multiplexer checks
// first and sends the bytes with SendCheckedFileToTargets.
int CheckFileToSend(const FileSendOptions& options, DownloadSource& data);
TargetsReport SendCheckedFileToTargets(CLinkFrame& frame, const FileSendOptions& options, const DownloadSource& data);

} // namespace orvix
