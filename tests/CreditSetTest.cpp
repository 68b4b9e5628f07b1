// The defaults fill in what the saver shows without a stored block (lines 0
// to 6 and the maxima) and leave every other part of the set as it was: the
// reader relies on it for LastLine, SectionFound and lines 7 to 20.
#include <gtest/gtest.h>

#include <string>

#include "roll/CreditSet.h"

TEST(CreditSet, DefaultsTouchOnlyLinesZeroToSixAndTheMaxima) {
    roll::CreditSet set;
    for (std::size_t i = 0; i < set.CreditText.size(); ++i) set.CreditText[i] = "line " + std::to_string(i);
    set.LastLine = 4;
    set.SectionFound = platform::True;
    set.MaxRed = set.MaxGreen = set.MaxBlue = -7;
    const roll::CreditSet before = set;
    roll::ApplyDefaults(set);
    for (std::size_t i = 0; i < set.CreditText.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        if (i <= 6) {
            EXPECT_NE(set.CreditText[i], before.CreditText[i]);
            EXPECT_FALSE(set.CreditText[i].empty());
        } else {
            EXPECT_EQ(set.CreditText[i], before.CreditText[i]);
        }
    }
    for (const platform::Integer maximum : {set.MaxRed, set.MaxGreen, set.MaxBlue}) {
        EXPECT_GE(maximum, 0);
        EXPECT_LE(maximum, 255);
    }
    EXPECT_EQ(set.LastLine, before.LastLine);
    EXPECT_EQ(set.SectionFound, before.SectionFound);
    // Applied again, nothing changes.
    roll::CreditSet again = set;
    roll::ApplyDefaults(again);
    EXPECT_EQ(again.CreditText, set.CreditText);
    EXPECT_EQ(again.MaxRed, set.MaxRed);
}
