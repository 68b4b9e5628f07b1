#include <gtest/gtest.h>

#include "roll/CreditSet.h"

TEST(CreditSet, DefaultsTouchOnlyLinesZeroToSixAndTheMaxima) {
    roll::CreditSet set;
    set.LastLine = 6;
    set.SectionFound = platform::False;
    set.CreditText[7] = "kept";
    roll::ApplyDefaults(set);
    EXPECT_EQ(set.CreditText[0], "Odrel");
    EXPECT_EQ(set.CreditText[1], "Quorvane");
    EXPECT_EQ(set.CreditText[2], "Screen Saver");
    EXPECT_TRUE(set.CreditText[3].ends_with(" visit")) << set.CreditText[3];
    EXPECT_TRUE(set.CreditText[4].ends_with(".example")) << set.CreditText[4];
    EXPECT_EQ(set.CreditText[5], "For Motocross visit");
    EXPECT_TRUE(set.CreditText[6].ends_with(".example")) << set.CreditText[6];
    EXPECT_EQ(set.MaxRed, 255);
    EXPECT_EQ(set.MaxGreen, 125);
    EXPECT_EQ(set.MaxBlue, 80);
    EXPECT_EQ(set.LastLine, 6);
    EXPECT_EQ(set.SectionFound, platform::False);
    EXPECT_EQ(set.CreditText[7], "kept");
}
