// The text form of voice IDs: parsing and formatting GUIDs.
#include <gtest/gtest.h>

#include "base/guid.h"

using namespace vela;

namespace {

TEST(GuidText, ParseThenFormatGivesTheUpperCaseForm) {
    const char *text = "1a2b3c4d-5e6f-7a8b-9c0d-e1f2a3b4c5d6";
    VelaGuid g{};
    ASSERT_TRUE(ParseGuidText(text, &g));
    EXPECT_EQ(g.Data1, 0x1A2B3C4Du);
    EXPECT_EQ(g.Data4[7], 0xD6);
    char out[kGuidTextLen + 1];
    FormatGuidText(g, out);
    EXPECT_STREQ(out, "1A2B3C4D-5E6F-7A8B-9C0D-E1F2A3B4C5D6");
}

TEST(GuidText, RefusesMalformedTextAndKeepsTheOldValue) {
    const char *bad[] = {
        nullptr,
        "1A2B3C4D-5E6F-7A8B-9C0D-E1F2A3B4C5G6",   // G in a digit position
        "1A2B3C4D-5E6F-7A8B-9C0D-E1F2A3B4C5D6A",  // 37 characters
        "1A2B3C4D5E6F-7A8B-9C0D-E1F2A3B4C5D6",    // missing dash
        "1A2B3C4D-5E6F-7A8B-9C0D-E1F2A3B4",       // cut short
        "",
    };
    for (const char *t : bad) {
        VelaGuid g{};
        g.Data1 = 0x55;
        EXPECT_FALSE(ParseGuidText(t, &g)) << (t ? t : "(null)");
        EXPECT_EQ(g.Data1, 0x55u);
    }
}

}  // namespace
