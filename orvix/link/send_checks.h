// What a file must be before a board is sent it: the checks that
// DownloadSource::OpenChecked reads a file through, and the opening of a
// file to be sent with the message of one that cannot be.
#pragma once

#include "board_protocol.h"

#include <string>

namespace orvix {

// A packed container, bare or behind the 0xDC family's 8-byte prefix
// (kDcContainerPrefix): whole by its length and CRC, and the file ends
// where the container does.
SendCheck PackedContainerCheck();

// The check a file gets by what it is: a packed container (named ".kzp",
// or starting as one, bare or behind the prefix) is checked whole as one;
// any other file (a package, a program) is taken as it is, but still only
// the bytes read once are sent.
SendCheck CheckOfFile(const std::string& path);

// The message of a file whose bytes did not check (path and the reason);
// returns SEND_NO_FILE.
int ReportDamagedFile(const std::string& path);

// Opens `path` checked (DownloadSource::OpenChecked) and says why it
// cannot be sent when so. SEND_OK, or SEND_NO_FILE after the message.
int OpenFileToSend(const std::string& path, const BlockSenderPolicy& policy, const SendCheck& check,
                   DownloadSource& out, uint64_t holdLimit = kHeldSendBytes);

} // namespace orvix
