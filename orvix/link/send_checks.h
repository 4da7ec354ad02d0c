// What a file must be before a board is sent it: the checks that
// DownloadSource::OpenChecked reads a file through, and the opening of a
// file to be sent with the message of one that cannot be.
#pragma once

#include "board_protocol.h"

#include "platform/content_digest.h"
#include "platform/reasons.h"

#include <string>

namespace orvix {

// A packed container, bare or behind the 0xDC family's 8-byte prefix
// (kDcContainerPrefix): whole by its length and CRC, and the file ends
// where the container does.
SendCheck PackedContainerCheck();

// The packed file a transmit made of a compiled container: a container
// whose unpacked bytes are exactly the ones the compile wrote (`compiled`),
// ending where the file ends; with `dcNest`, behind the 0xDC family's
// prefix, a container whose unpacked bytes are such a container in turn.
// Whatever changed a file on the way from the compile to the send, the
// board is never handed a scenario the compile did not make.
SendCheck CompiledPackCheck(const ContentDigest& compiled, bool dcNest);
// The same for a file that may also be the compiled container itself, not
// packed (a transfer of the item-file scenario's container): then its
// bytes are exactly `compiled`.
SendCheck CompiledFileCheck(const ContentDigest& compiled, bool dcNest);

// The check a file gets by what it is: a packed container (named ".kzp",
// or starting as one, bare or behind the prefix) is checked whole as one;
// any other file (a package, a program) is taken as it is, but still only
// the bytes read once are sent.
SendCheck CheckOfFile(const std::string& path);

// The message of a file whose bytes did not check (path and the reason);
// returns SEND_NO_FILE.
int ReportDamagedFile(const std::string& path, Reason why = Reason::SendFileNotWhole);

// Opens `path` checked (DownloadSource::OpenChecked) and says why it
// cannot be sent when so (`damaged`: the reason of bytes that do not
// check). SEND_OK, or SEND_NO_FILE after the message.
int OpenFileToSend(const std::string& path, const BlockSenderPolicy& policy, const SendCheck& check,
                   DownloadSource& out, uint64_t holdLimit = kHeldSendBytes,
                   Reason damaged = Reason::SendFileNotWhole);

} // namespace orvix
