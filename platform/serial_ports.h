// The serial ports of this machine as the program names them ("COM3"): the
// devices found, numbered as SerialDevicePath numbers them, plus every port
// the profile maps in section "COMPATH". Shared by the communication
// settings, the connection dialogs and the service terminal.
#pragma once

#include <string>
#include <vector>

namespace orvix {

// The highest port number a port name may carry (the port number travels
// as a byte).
inline constexpr int kMaxPortNumber = 255;

// The port number of a name: upper-cased, its leading "C", "O" and "M"
// characters dropped, the decimal number that follows. 0 for a name
// without digits there or a number above kMaxPortNumber.
int PortNumberOfName(const std::string& name);

// "COM<n>" of every port present or mapped, by number, each once.
std::vector<std::string> ListSerialPorts();

} // namespace orvix
