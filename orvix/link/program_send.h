// Transmit > Program without its window: reading the board's versions and
// sending a program file to the current target, each answered by coloured
// log lines. The file is checked whole before anything goes to the board
// (a file of the wrong family or too short is refused), and only the
// board's confirmed end is success.
#pragma once

#include "board_packages.h"
#include "external_report.h"  // the log kinds and their colours
#include "for_each_target.h"

#include <functional>
#include <string>

namespace orvix {

inline constexpr unsigned IDS_PROGRAM_SENDING = 61523;
inline constexpr unsigned IDS_PROGRAM_SENT = 61524;
inline constexpr unsigned IDS_NOT_PROGRAM_FILE = 61525;
// Where a failed transfer stopped: the link could not be prepared, the
// board did not take the start, the data, still missing blocks after the
// recovery rounds, the end.
inline constexpr unsigned IDS_PROGRAM_FAILED_LINK = 62385;
inline constexpr unsigned IDS_PROGRAM_FAILED_START = 62386;
inline constexpr unsigned IDS_PROGRAM_FAILED_DATA = 62387;
inline constexpr unsigned IDS_PROGRAM_FAILED_MISSING = 62388;
inline constexpr unsigned IDS_PROGRAM_FAILED_END = 62389;

// A log line of a kind (LOG_TEXT, LOG_ERROR, LOG_GOOD, LOG_INFO).
using ProgramLog = std::function<void(int kind, const std::string& text)>;

// "OS  : 1.20 ( 2024.03.08 )" and "APP : ..." of a device record.
std::string ProgramVersionLine(const char* label, int version, uint32_t yymmdd);

// The version button: handshake and device record of the current target,
// two LOG_INFO lines, or the no-reply line.
bool ReadProgramVersions(CLinkFrame& frame, const ProgramLog& log);

// The send button. The board's record as last read chooses the file
// family by its model; true only when the board confirmed the end.
bool SendProgramFile(CLinkFrame& frame, const std::string& path, const TransferProgress& progress,
                     const ProgramLog& log);

} // namespace orvix
