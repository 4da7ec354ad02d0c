#include "platform/serial_ports.h"

#include "platform/profile.h"
#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <stdlib.h>
#include <unistd.h>

namespace orvix {
namespace {

namespace fs = std::filesystem;

TEST(SerialPortNames, NumberOfName) {
    struct Case { const char* name; int port; };
    const Case cases[] = {
        {"COM3", 3},   {"com7", 7},  {"COM10", 10},       {"COM", 0},         {"COM99999999999", 0},
        {"COM255", 255}, {"COM256", 0}, {"/dev/ttyS0", 0}, {"", 0},           {"MOC12x", 12},
        {"COM 5", 0},  {"12", 12},    {"COM3 \xE2\x80\x94 /dev/ttyUSB0 (FT232R USB UART)", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(PortNumberOfName(c.name), c.port) << c.name;
}

// A made-up machine: sysfs with a USB adapter (model from the USB device's
// product), an ACM modem, a real built-in port, an 8250 placeholder, a
// virtual terminal, and /dev with the by-id links of the two USB devices.
class FakeMachine : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("serial_ports_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        sys = root / "sys";
        dev = root / "dev";
        fs::create_directories(sys / "class" / "tty");
        fs::create_directories(dev / "serial" / "by-id");
        const fs::path usb = sys / "devices" / "pci0" / "usb1" / "1-1";
        Tty("ttyUSB0", usb / "1-1:1.0" / "ttyUSB0", "");
        Write(usb / "product", "FT232R USB UART\n");
        const fs::path acm = sys / "devices" / "pci0" / "usb1" / "1-2";
        Tty("ttyACM0", acm / "1-2:1.0", "");
        Write(acm / "product", "Board Modem");
        Tty("ttyS0", sys / "devices" / "pnp0" / "00:05", "4");
        Tty("ttyS10", sys / "devices" / "platform" / "serial8250", "0");
        Tty("ttyS2", sys / "devices" / "pci0" / "0000:00:16.3", "4");
        fs::create_directories(sys / "class" / "tty" / "tty1");  // no device
        fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A5-if00-port0");
        fs::create_symlink("../../ttyACM0", dev / "serial" / "by-id" / "usb-Board_Modem_1-if00");
        for (const char* n : {"ttyUSB0", "ttyACM0", "ttyS0", "ttyS2", "ttyS10"}) Write(dev / n, "");
        profile = MakeMemoryProfile();
        previous = SetProfile(profile.get());
    }
    void TearDown() override {
        SetProfile(previous);
        fs::remove_all(root);
    }
    void Tty(const std::string& name, const fs::path& device, const std::string& type) {
        fs::create_directories(device);
        const fs::path dir = sys / "class" / "tty" / name;
        fs::create_directories(dir);
        fs::create_symlink(device, dir / "device");
        if (!type.empty()) Write(dir / "type", type + "\n");
    }
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    std::vector<SerialPortEntry> List() { return ListSerialPortEntries(sys.string(), dev.string()); }
    std::string D(const std::string& n) const { return (dev / n).string(); }

    fs::path root, sys, dev;
    std::unique_ptr<IProfile> profile;
    IProfile* previous = nullptr;
};

TEST_F(FakeMachine, DevicesWithTheirModelsAndStableNames) {
    auto found = FindSerialDevices(sys.string(), dev.string());
    struct Want { std::string device, stable, model; };
    const std::vector<Want> want = {
        {D("ttyUSB0"), D("serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if00-port0"), "FT232R USB UART"},
        {D("ttyACM0"), D("serial/by-id/usb-Board_Modem_1-if00"), "Board Modem"},
        {D("ttyS0"), "", ""},
        {D("ttyS2"), "", ""},
    };
    ASSERT_EQ(found.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(found[i].device, want[i].device) << i;
        EXPECT_EQ(found[i].stablePath, want[i].stable) << i;
        EXPECT_EQ(found[i].model, want[i].model) << i;
    }
}

// Numbers are given once and stored by the stable name: a device that
// comes back under another /dev name keeps its number; an unplugged one
// keeps its entry; ports mapped by hand stay as they are.
TEST_F(FakeMachine, NumbersStayWithTheirDevices) {
    profile->WriteString("COMPATH", "COM2", "/dev/pts/77");  // mapped by hand, absent
    auto first = List();
    struct Row { int number; std::string label; bool present; };
    auto check = [](const std::vector<SerialPortEntry>& got, const std::vector<Row>& want, const char* step) {
        ASSERT_EQ(got.size(), want.size()) << step;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].number, want[i].number) << step << " " << i;
            EXPECT_EQ(got[i].Label(), want[i].label) << step << " " << i;
            EXPECT_EQ(got[i].present, want[i].present) << step << " " << i;
        }
    };
    const std::string dash = " \xE2\x80\x94 ";
    check(first,
          {{1, "COM1" + dash + D("ttyUSB0") + " (FT232R USB UART)", true},
           {2, "COM2" + dash + "/dev/pts/77", false},
           {3, "COM3" + dash + D("ttyACM0") + " (Board Modem)", true},
           {4, "COM4" + dash + D("ttyS0"), true},
           {5, "COM5" + dash + D("ttyS2"), true}},
          "first");
    EXPECT_EQ(profile->GetString("COMPATH", "COM1", ""), D("serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if00-port0"));
    EXPECT_EQ(profile->GetString("COMPATH", "COM4", ""), D("ttyS0"));

    // The adapter is re-plugged as ttyUSB1, the modem is pulled.
    fs::remove(sys / "class" / "tty" / "ttyUSB0" / "device");
    fs::remove_all(sys / "class" / "tty" / "ttyUSB0");
    Tty("ttyUSB1", sys / "devices" / "pci0" / "usb1" / "1-1" / "1-1:1.0" / "ttyUSB1", "");
    fs::rename(dev / "ttyUSB0", dev / "ttyUSB1");
    const fs::path link = dev / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A5-if00-port0";
    fs::remove(link);
    fs::create_symlink("../../ttyUSB1", link);
    fs::remove_all(sys / "class" / "tty" / "ttyACM0");
    fs::remove(dev / "serial" / "by-id" / "usb-Board_Modem_1-if00");
    fs::remove(dev / "ttyACM0");
    check(List(),
          {{1, "COM1" + dash + D("ttyUSB1") + " (FT232R USB UART)", true},
           {2, "COM2" + dash + "/dev/pts/77", false},
           {3, "COM3" + dash + D("serial/by-id/usb-Board_Modem_1-if00"), false},
           {4, "COM4" + dash + D("ttyS0"), true},
           {5, "COM5" + dash + D("ttyS2"), true}},
          "replugged");
}

// What a user picks or types in a port box: a list entry, a name, a device
// path of their own (a pseudo-terminal gets a number and keeps it), or
// something that is no device.
TEST_F(FakeMachine, TypedPortsGetNumbers) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string pty = ptsname(master);
    profile->WriteString("COMPATH", "COM1", "/dev/pts/none");
    struct Case { std::string text; int port; };
    const Case cases[] = {
        {"COM7 \xE2\x80\x94 /dev/ttyUSB0 (FT232R USB UART)", 7},
        {"com12", 12},
        {"  " + pty + " ", 2},   // the lowest free number
        {pty, 2},                // the same device again
        {"/dev/null", 3},        // any character device: the next free number
        {(root / "dev" / "ttyS0").string(), 0},  // a plain file is no device
        {"/no/such/tty", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PortNumberOfChoice(c.text), c.port) << c.text;
    EXPECT_EQ(profile->GetString("COMPATH", "COM2", ""), pty);
    EXPECT_EQ(SerialDevicePath(2), pty);
    close(master);
}

TEST(SerialPortNames, FindEntryByNumber) {
    const std::vector<std::string> entries = {"COM1 \xE2\x80\x94 /dev/ttyS0", "COM3", "COM12 \xE2\x80\x94 /dev/pts/4"};
    struct Case { int port; int index; };
    for (const Case& c : {Case{1, 0}, Case{3, 1}, Case{12, 2}, Case{2, -1}, Case{0, -1}})
        EXPECT_EQ(FindPortEntry(entries, c.port), c.index) << c.port;
}

} // namespace
} // namespace orvix
