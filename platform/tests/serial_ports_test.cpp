#include "platform/serial_ports.h"

#include "platform/profile.h"
#include "platform/serial_port.h"

#include <gtest/gtest.h>

namespace orvix {
namespace {

TEST(SerialPortNames, NumberOfName) {
    struct Case { const char* name; int port; };
    const Case cases[] = {
        {"COM3", 3},   {"com7", 7},  {"COM10", 10},       {"COM", 0},         {"COM99999999999", 0},
        {"COM255", 255}, {"COM256", 0}, {"/dev/ttyS0", 0}, {"", 0},           {"MOC12x", 12},
        {"COM 5", 0},  {"12", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(PortNumberOfName(c.name), c.port) << c.name;
}

TEST(SerialPortNames, FoundDevicesAndMappedPortsOnce) {
    auto profile = MakeMemoryProfile();
    IProfile* previous = SetProfile(profile.get());
    const size_t found = EnumerateSerialDevices().size();
    profile->WriteString("COMPATH", "COM1", "/tmp/x");     // also a found one, or not
    profile->WriteString("COMPATH", "COM200", "/tmp/y");
    profile->WriteString("COMPATH", "COM201", "");          // empty: no port
    std::vector<std::string> names = ListSerialPorts();
    SetProfile(previous);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "COM1");
    EXPECT_EQ(names.back(), "COM200");
    EXPECT_EQ(names.size(), std::max<size_t>(found, 1) + 1);
    for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(PortNumberOfName(names[i - 1]), PortNumberOfName(names[i]));
}

} // namespace
} // namespace orvix
