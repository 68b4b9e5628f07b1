#pragma once
// The set the writer tests save into a file that holds one other section,
// and the file that save makes, written out as a user would see it.
#include <string>

#include "roll/CreditSet.h"

namespace newset {

inline roll::CreditSet New() {
    roll::CreditSet set;
    set.LastLine = 6;
    for (int i = 0; i < 7; ++i) set.CreditText[static_cast<std::size_t>(i)] = "New " + std::to_string(i);
    set.MaxRed = 255;
    set.MaxGreen = 125;
    set.MaxBlue = 80;
    return set;
}

// Another program's section, alone in the file before the save.
inline const std::string kOther = "[Other]\r\nkey=value\r\n";
// What a save of New() makes of kOther.
inline const std::string kSaved = kOther +
                                  "\r\n[Screen Saver.OdrelCredits]\r\nNew 0\r\nNew 1\r\nNew 2\r\nNew 3\r\nNew 4\r\n"
                                  "New 5\r\nNew 6\r\n255\r\n125\r\n80\r\n\r\n";

}  // namespace newset
