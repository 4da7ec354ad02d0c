/*
 * Checks how port numbers become device paths and which paths open as serial ports, with an
 * in-memory profile and a pseudo-terminal standing in for user settings and hardware.
 */
#include "platform/profile.h"
#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace orvix;

TEST(SerialPort, PortNumbersMapThroughTheProfile) {
    auto profile = MakeMemoryProfile();
    IProfile* previous = SetProfile(profile.get());
    Profile().WriteString("COMPATH", "COM3", "/dev/pts/somewhere");
    EXPECT_EQ(SerialDevicePath(3), "/dev/pts/somewhere");
    EXPECT_EQ(SerialDevicePath(0), "");
    EXPECT_EQ(SerialDevicePath(256), "");
    // Must come before the test ends, because profile is destroyed there and the global pointer
    // would be left dangling.
    SetProfile(previous);
}

TEST(SerialPort, OnlyTerminalsOpen) {
    SerialPort port;
    std::string error;
    EXPECT_FALSE(port.Open("/nonexistent/ttyX", &error));
    EXPECT_FALSE(error.empty());
    // A device that exists and can be opened, but is not a terminal.
    EXPECT_FALSE(port.Open("/dev/null", &error));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Open("", &error));
}

TEST(SerialPort, RawModeCharacterFormats) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    // The terminal side cannot be opened until the master is unlocked.
    ASSERT_EQ(unlockpt(master), 0);
    SerialPort port;
    ASSERT_TRUE(port.Open(ptsname(master)));
    for (uint8_t bits : {5, 6, 7, 8}) {
        for (uint8_t parity : {0, 1, 2, 3, 4}) {
            SerialParams p;
            p.byteSize = bits;
            p.parity = parity;
            p.stopBits = parity % 2 ? 2 : 0;
            p.baudRate = 9600;
            EXPECT_TRUE(port.Configure(p)) << int(bits) << " " << int(parity);
        }
    }
    size_t got = 0;
    uint8_t b;
    // Nothing was written to the master, so the read has to return at once, not wait.
    EXPECT_EQ(port.Read(&b, 1, got), SerialPort::ReadResult::Nothing);
    port.Close();
    close(master);
}
