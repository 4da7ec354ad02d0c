// Fixed values of the board link: link kinds, transfer methods, reply
// codes of the rings, the query table and the probe sequences the boards
// of the system expect. One header, so the engine, the dialogs and the
// simulated boards of the tests agree on every byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvix {

// Link kinds (TRANSSET "Device"): 0-4 use the serial port, 5 the network.
enum LinkKind : int {
    LINK_SERIAL = 0,
    LINK_MULTIPLEXER = 1,
    LINK_CDMA = 2,
    LINK_MULTIPORT = 3,
    LINK_MODEM = 4,
    LINK_NETWORK = 5,
};

// Transfer methods (TRANSSET "Direct").
enum TransferMethod : int {
    METHOD_SIMPLEX = 0,   // nothing is read back
    METHOD_DUPLEX = 1,    // block status every status period
    METHOD_RESPONSE = 2,  // block status after every block
};

// Network methods (NETWORK "NETMETHOD").
enum NetMethod : int { NET_TCP = 0, NET_UDP = 1 };

// The 8 bytes in front of the packed container of the 0xDCxx family.
inline constexpr uint8_t kDcContainerPrefix[8] = {0x14, 0xA3, 0xDC, 0x04, 0x00, 0x00, 0x20, 0x04};

// Values of ReadLinkByte beyond a byte: bit 15 is set in all of them.
inline constexpr uint16_t RING_EMPTY = 0xFFFF;
inline constexpr uint16_t LINK_CLOSED = 0xFFFE;
// The receive ring ran full and refused bytes: the running exchange fails.
inline constexpr uint16_t RING_OVERFLOW = 0xFFFD;

// The reader thread's hand-over of received bytes (WM_USER+1).
inline constexpr unsigned WM_COMM_RECEIVED = 0x401;

// Control bytes.
inline constexpr uint8_t ACK = 0x06;
inline constexpr uint8_t NAK = 0x15;
inline constexpr uint8_t STX = 0x02;
inline constexpr uint8_t SYN = 0x16;

// Serial framing: query 16 n EC; reply 16 n 7F ... 57 EB.
inline constexpr uint8_t QUERY_TAIL = 0xEC;
inline constexpr uint8_t REPLY_MARK = 0x7F;
inline constexpr uint8_t TRAILER_0 = 0x57;
inline constexpr uint8_t TRAILER_1 = 0xEB;
// Network framing: query 02 15 n; data command 02 17 len data checksum.
inline constexpr uint8_t NET_QUERY = 0x15;
inline constexpr uint8_t NET_DATA = 0x17;

enum BoardQuery : uint8_t {
    QUERY_BOARD_SETTINGS = 0,
    QUERY_DEVICE_INFO = 1,
    QUERY_INIT = 2,
    QUERY_FONT_INFO = 3,
    QUERY_NOACCIDENT = 4,
    QUERY_STORAGE_TABLE = 5,
    QUERY_FORMAT = 6,
    QUERY_SPECIAL_INFO = 8,
    QUERY_DEPARTMENTS = 9,
};

inline constexpr std::array<uint8_t, 3> HANDSHAKE_PROBE = {0x16, 0x3F, 0xEC};
// Opens the board's five-byte answer 16 3F 7F 57 EB.
inline constexpr std::array<uint8_t, 3> HANDSHAKE_REPLY = {0x16, 0x3F, 0x7F};
inline constexpr std::array<uint8_t, 2> NET_HANDSHAKE_PROBE = {0x02, 0x3F};
inline constexpr std::array<uint8_t, 5> DOWNLOAD_PROBE = {0x16, 0x44, 0x4C, 0x44, 0xEC};
inline constexpr std::array<uint8_t, 2> DOWNLOAD_REPLY = {0x16, 0x06};
inline constexpr std::array<uint8_t, 3> CONNECT_TEST_PROBE = {'O', 'R', 'V'};
inline constexpr std::array<uint8_t, 4> SPEED_RESET_SEQUENCE = {0x1B, 0x52, 0x53, 0x54};

// Sizes.
inline constexpr int RING_SIZE = 4096;
inline constexpr int COMM_CHUNK = 1024;
inline constexpr int NET_REPLY_MAX = 2048;       // reply buffer of the network queries
inline constexpr int NET_DATA_MAX = 2043;        // data bytes of one network data command
inline constexpr int STORAGE_MAX_ENTRIES = 2048;
// The storage table's serial data: three words and the count (14 bytes),
// the entries, the trailer.
inline constexpr size_t kStorageDataMin = 14 + 2;
inline constexpr size_t kStorageDataMax = 14 + 2 * STORAGE_MAX_ENTRIES + 2;

// String-table ids of the link's messages.
inline constexpr unsigned IDS_CHECK_BOARD_LINK = 61479;  // ask to check the connection
inline constexpr unsigned IDS_COMM_ERROR = 61489;        // caption text of a failed exchange
inline constexpr unsigned IDS_NO_BOARD_REPLY = 61490;    // no answer from the board
inline constexpr unsigned IDS_BOARD_REPLY_DAMAGED = 62859;  // the board answered, its reply came damaged
inline constexpr unsigned IDS_PORT_LOST = 61860;         // a serial device went away ("%s": its port)
inline constexpr unsigned IDS_BOARD_CLOSED_LINK = 61861; // a TCP board closed ("%s": its address)
inline constexpr unsigned IDS_EXCHANGE_RUNNING = 61862;  // a command refused while another runs
inline constexpr unsigned IDS_LINK_CONNECTED = 61865;    // the status bar after a confirmed Connect

// Step codes of the failure box "%s : %d".
enum LinkFailureStep : int {
    STEP_LINK = 0,         // link, dial or device selection
    STEP_HANDSHAKE = 1,
    STEP_DEVICE_INFO = 2,
    STEP_BOARD_SETTINGS = 3,
};

// Commands enabled only while a board link is open (OnUpdateLinkOpen).
inline constexpr std::array<unsigned, 6> kLinkOpenCommands = {32806, 32807, 32825, 32826, 32832, 32836};
// The Connect command that EnsureLinkOpen runs on a closed serial port.
inline constexpr unsigned ID_LINK_CONNECT = 32779;

// AT commands of the multiplexer adapter.
enum AtCommand : uint32_t {
    AT_ATTENTION = 0,
    AT_DEVICE_INFO = 3,
    AT_DEVICE_COUNT = 4,
    AT_SELECT_DEVICE = 8,
    AT_CANCEL = 9,
    AT_HANG_UP = 12,
};

} // namespace orvix
