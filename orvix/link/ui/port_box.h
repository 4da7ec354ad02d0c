// The port box of the link's dialogs: a drop-down of the ports, each with
// its device ("COM3 — /dev/ttyUSB0 (FT232R USB UART)"), that also takes a
// device path typed by the user (a pseudo-terminal, /dev/ttyAMA0).
#pragma once

#include <string>
#include <vector>

class wxComboBox;
class wxWindow;

namespace orvix {

// A text of the string table: the port box holds neither a port nor a device.
inline constexpr unsigned IDS_PORT_NOT_DEVICE = 61944;

wxComboBox* MakePortBox(wxWindow* parent, int id);
// Fills the box with `entries` and selects the one of port `port`.
void FillPortBox(wxComboBox* box, const std::vector<std::string>& entries, int port);
// Takes what the user typed into the box: a device path gets its port
// number (a new one when it has none), a name "COM<n>" n. The box showing a
// list entry (or nothing) leaves `port` as the choice set it. false after
// telling the user when the text is neither a port nor a device.
bool TakeTypedPort(const wxComboBox* box, int& port);

} // namespace orvix
