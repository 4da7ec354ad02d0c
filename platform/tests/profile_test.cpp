/*
 * Checks that a profile held in memory returns a number, a text and a byte block as the kind each
 * was written.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

using namespace orvix;

TEST(MemoryProfile, ValuesKeepTheirKindAndLength) {
    auto p = MakeMemoryProfile();
    EXPECT_EQ(p->GetInt("COM", "Port", 1), 1);
    p->WriteInt("COM", "Port", 7);
    p->WriteString("GLOBAL", "APPXML", "http://x");
    p->WriteBinary("GLOBAL", "TABPOS", std::vector<uint8_t>(1023, 5));
    EXPECT_EQ(p->GetInt("COM", "Port", 1), 7);
    EXPECT_EQ(p->GetString("GLOBAL", "APPXML", ""), "http://x");
    ASSERT_TRUE(p->GetBinary("GLOBAL", "TABPOS"));
    EXPECT_EQ(p->GetBinary("GLOBAL", "TABPOS")->size(), 1023u);
    // A value of another kind reads as the default.
    EXPECT_EQ(p->GetInt("GLOBAL", "APPXML", -3), -3);
    // GetBinary takes no default, so a key holding a number gives an empty result instead.
    EXPECT_FALSE(p->GetBinary("COM", "Port"));
}
