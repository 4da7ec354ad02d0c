// The serial ports of this machine as the program names them ("COM3") and
// as a Linux user recognises them ("COM3 — /dev/ttyUSB0 (FT232R USB UART)").
// Shared by the communication settings, the connection dialogs and the
// service terminal.
//
// The devices come from sysfs (/sys/class/tty: every tty with hardware
// behind it, the 8250 driver's empty placeholder ports left out), their
// stable names from /dev/serial/by-id and the adapter's model from the USB
// device's product string. A port number keeps its device across restarts:
// profile section "COMPATH", key "COM<n>" holds the device's stable path
// where there is one (else its /dev path); a device found without an entry
// gets the lowest free number and its entry at once. Any other device path
// (a pseudo-terminal, /dev/ttyAMA0) the user types gets a number the same
// way.
#pragma once

#include <string>
#include <vector>

namespace orvix {

// The highest port number a port name may carry (the port number travels
// as a byte).
inline constexpr int kMaxPortNumber = 255;

// The port number of a name or a list entry: upper-cased, its leading "C",
// "O" and "M" characters dropped, the decimal number that follows. 0 for a
// name without digits there or a number above kMaxPortNumber.
int PortNumberOfName(const std::string& name);

// One serial device found in sysfs.
struct SerialDeviceInfo {
    std::string device;      // "/dev/ttyUSB0"
    std::string stablePath;  // "/dev/serial/by-id/usb-FTDI_...-if00-port0", or ""
    std::string model;       // "FT232R USB UART", or ""
};

// The devices under `sysRoot`/class/tty, USB adapters first, then ACM
// modems, then the rest, each kind in natural order (ttyS2 before ttyS10).
// The roots are parameters so a made-up tree can stand in for the machine.
std::vector<SerialDeviceInfo> FindSerialDevices(const std::string& sysRoot = "/sys",
                                                const std::string& devRoot = "/dev");

// One entry of a port list.
struct SerialPortEntry {
    int number = 0;
    std::string name;    // "COM3"
    std::string device;  // what the user recognises: "/dev/ttyUSB0", or the stored path
    std::string model;   // "" when unknown
    bool present = false;
    // "COM3 — /dev/ttyUSB0 (FT232R USB UART)"
    std::string Label() const;
};

// Every port present or mapped, by number, each once; present devices
// without a number get one (stored in the profile).
std::vector<SerialPortEntry> ListSerialPortEntries(const std::string& sysRoot = "/sys",
                                                   const std::string& devRoot = "/dev");

// The list entries' labels, for the port lists of the dialogs.
std::vector<std::string> ListSerialPorts();

// The entry of `entries` (names or labels) that carries port `port`; -1 when none.
int FindPortEntry(const std::vector<std::string>& entries, int port);

// The port number of what the user picked or typed in a port box: a list
// entry or "COM<n>" gives n; an absolute path of a character device gives
// the number mapped to it, a new one when it has none. 0 when the text is
// neither (or every number is taken).
int PortNumberOfChoice(const std::string& text);

// The path stored for port `port`, giving numbers to new devices first;
// "" when the number has none.
std::string MappedSerialPath(int port);

} // namespace orvix
