// The board commands of the board menu and the board dialogs: setting the
// clock, initialising, sending settings, size, calibration, test steps and
// the no-accident records. Each builds its packet here and runs through
// ForEachTarget with the policy of its command; every board gets an answer
// (a box, or a beep for a test step) that names it on a multiplexer or a
// multi-port link. No wx: the boxes go through Ui().
#pragma once

#include "board_records.h"
#include "for_each_target.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orvix {

class CDialogExchange;

// Command words (first byte 0x1F, second the command).
inline constexpr uint16_t BOARD_CMD_SETTINGS = 0x011F;
inline constexpr uint16_t BOARD_CMD_TIME = 0x021F;
inline constexpr uint16_t BOARD_CMD_NOACCIDENT = 0x041F;
inline constexpr uint16_t BOARD_CMD_MODULE_CALIBRATION = 0x051F;
inline constexpr uint16_t BOARD_CMD_VIDEO_CALIBRATION = 0x061F;
inline constexpr uint16_t BOARD_CMD_SAVE_CALIBRATION = 0x071F;
inline constexpr uint16_t BOARD_CMD_SIZE = 0x0A1F;
inline constexpr uint16_t BOARD_CMD_DEPARTMENTS = 0x0D1F;
inline constexpr uint16_t BOARD_CMD_TEST = 0x0F1F;

// Texts of the board commands.
inline constexpr unsigned IDS_SEND_INFO_FAILED = 61484;
inline constexpr unsigned IDS_SEND_INFO_LINK_FAILED = 61485;
inline constexpr unsigned IDS_SEND_INFO = 61486;
inline constexpr unsigned IDS_SEND_INFO_DONE = 61487;
inline constexpr unsigned IDS_INIT_BOARD = 61498;
inline constexpr unsigned IDS_ASK_INIT_BOARD = 61863;  // the question before Transmit > Initialise
inline constexpr unsigned IDS_SEND_TIME = 61507;
inline constexpr unsigned IDS_SEND_TIME_FAILED = 61508;
inline constexpr unsigned IDS_SEND_TIME_DONE = 61509;
inline constexpr unsigned IDS_INIT_BOARD_DONE = 61510;

// Packets: the command word, little-endian, then the payload.
std::vector<uint8_t> CommandPacket(uint16_t command, std::span<const uint8_t> payload = {});
std::vector<uint8_t> SettingsCommand(const BoardSettings& settings);    // 118 bytes
std::vector<uint8_t> SizeCommand(const SpecialInfo& info);              // 34 bytes
// Year modulo 100, month, day, hour, minute, second, two zero bytes.
std::vector<uint8_t> ClockCommand(const std::tm& local);                // 10 bytes
std::vector<uint8_t> TestCommand(uint8_t action);                       // 4 bytes
std::vector<uint8_t> NoAccidentCommand(const NoAccidentRecord& record); // 50 bytes
std::vector<uint8_t> DepartmentsCommand(const DepartmentTable& table);  // 1282 bytes: the first 20 records
// The calibration blocks the colour dialog starts from.
using CalibrationBlock = std::array<uint8_t, 32>;
CalibrationBlock ModuleCalibrationBlock(const BoardSettings& s);
CalibrationBlock VideoCalibrationBlock(const BoardSettings& s);

enum class BoardCommandKind {
    Settings,           // board information dialog
    Size,               // special size dialog
    ModuleCalibration,  // colour adjustment
    VideoCalibration,
    SaveCalibration,
    Test,               // test adjustment: a beep instead of the success box
    NoAccident,         // the current link only
    Departments,        // the current link only, serial kinds only
    Clock,              // Transmit > Time
};

// The loop's policy of a command.
TargetPolicy PolicyOf(BoardCommandKind kind);

// "COM3" or "RX1001-2" for a target of a multi-port link or a multiplexer,
// "" for the one board of the other kinds.
std::string TargetLabel(const CBoardProtocol& protocol, const Target& target);

// Sends `packet` to every target the command reaches and answers for each
// board: its failure box (61484 when the board refused the packet, 61485,
// which asks to check the cable, when it did not answer or the line went
// away) or its success box; on a multiplexer the one success box comes after the last
// device and only when every device confirmed. A link that cannot be opened,
// dialled or selected gets the link failure box. `beep` is the test step's
// success sound (nothing when empty). A dialog's button passes its
// exchange: its wait window goes before the answers, and a Cancel there
// leaves the boards without one.
TargetsReport RunBoardCommand(CLinkFrame& frame, BoardCommandKind kind, std::span<const uint8_t> packet,
                              const std::function<void()>& beep = {}, CDialogExchange* exchange = nullptr);

// Transmit > Time: every target gets the local time of the moment it is
// sent (`now` gives it).
TargetsReport SendClock(CLinkFrame& frame, const std::function<std::tm()>& now);

// Transmit > Initialise: handshake and initialisation on every target; a
// network link is opened again after each. One box at the end: success
// when every board was initialised.
TargetsReport InitBoards(CLinkFrame& frame);

// Board > Board Information: the handshake and the device record of the
// current target only (no port or device loop). A failure shows the
// no-reply box with its step (0 link, 1 handshake, 2 device record); true
// when `device` holds the record read.
bool ReadBoardProperties(CLinkFrame& frame, DeviceInfo& device);

} // namespace orvix
