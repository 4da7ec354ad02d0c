// The typed-number rule of the forms that send to a board: a whole number
// in the field's range, nothing else, and never a value wrapped at 64 bits.
#include "orvix/model/typed_number.h"

#include <gtest/gtest.h>

#include <climits>

using namespace orvix;

// Each row sets one text against one range, and the refusals fall at different steps of
// TypedNumber: "-1" with a low of 0 stops at the sign, "-" with a low of -128 stops for want of a
// digit, and "0" in 1 to 720 gets as far as the last range check.
TEST(TypedNumber, OnlyAWholeNumberInTheRangeIsAValue) {
    struct Case {
        const char* text;
        int64_t low, high;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {"5", 0, 255, 5},
        {" 255\t", 0, 255, 255},
        {"0", 0, 255, 0},
        {"256", 0, 255, std::nullopt},
        {"5x", 0, 255, std::nullopt},
        {"x5", 0, 255, std::nullopt},
        {"5 5", 0, 255, std::nullopt},
        {"", 0, 255, std::nullopt},
        {"   ", 0, 255, std::nullopt},
        {"-1", 0, 255, std::nullopt},
        {"-0", 0, 255, std::nullopt},
        {"+5", 0, 255, std::nullopt},
        {"5.0", 0, 255, std::nullopt},
        {"0", 1, 720, std::nullopt},
        {"-", -128, 127, std::nullopt},
        {"-128", -128, 127, -128},
        {"-129", -128, 127, std::nullopt},
        {"127", -128, 127, 127},
        {"-5", -10, -1, -5},
        {"3", -10, -1, std::nullopt},
        {"9223372036854775807", 0, INT64_MAX, INT64_MAX},
        {"9223372036854775808", 0, INT64_MAX, std::nullopt},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN},
        {"-9223372036854775809", INT64_MIN, INT64_MAX, std::nullopt},
        {"99999999999999999999999", 0, 255, std::nullopt},
        // 2^64 + 5: wrapped at 64 bits it would read as 5.
        {"18446744073709551621", 0, 255, std::nullopt},
    };
    // The quotes make an empty or blank text visible in the failure message.
    for (const Case& c : cases) EXPECT_EQ(TypedNumber(c.text, c.low, c.high), c.value) << "'" << c.text << "'";
}

TEST(TypedNumber, AFieldIsNamedByItsLabelAsASentenceNamesIt) {
    // Two blanks inside "Open  Time:" become one. The whole of "(&W)" goes, while a bare "&" goes
    // alone and leaves its letter in the name.
    const std::pair<const char*, const char*> cases[] = {
        {"Boot Delay :", "Boot Delay"}, {"개점시간 :", "개점시간"}, {"  Block_Limit :", "Block_Limit"},
        {"&Width:", "Width"},           {"가로(&W) :", "가로"},       {"Open  Time:", "Open Time"},
    };
    for (const auto& [label, name] : cases) EXPECT_EQ(FieldName(label), name) << label;
}

TEST(TypedNumber, TheFirstRefusedFieldIsFound) {
    const NumberField a{1, "A", 0, 9, ""}, b{2, "B", 1, 5, ""};
    // Both ends belong to the range: 5 is the high end of b and passes.
    EXPECT_EQ(FirstRefused({{&a, "3"}, {&b, "5"}}), -1);
    // The result is the position in the list, here 1, and not the control id, which is 2 for b.
    EXPECT_EQ(FirstRefused({{&a, "3"}, {&b, "0"}}), 1);
    EXPECT_EQ(FirstRefused({{&a, "x"}, {&b, "0"}}), 0);
    EXPECT_EQ(FirstRefused({}), -1);
}
