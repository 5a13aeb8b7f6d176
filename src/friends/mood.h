#pragma once
// The moods the Mood window offers, and choosing one as the own mood.

#include <array>

#include "core/global.h"

namespace quorvex {

struct MoodChoice {
    const char *Text;
    int Code;  // the mood code, which is also its picture's icon index
};

// In the order the window lists them.
inline constexpr std::array<MoodChoice, 6> kMoodChoices{
    {{"Happy", 2}, {"Normal", 9}, {"Sad", 6}, {"Smoking", 7}, {"Stoned", 8}, {"Faded", 5}}};

// Makes the mood in row `row` of kMoodChoices the own mood. A row that names no mood (nothing
// was selected) changes nothing and returns false: there is then nothing to tell the
// directory.
bool ChooseOwnMood(Global &g, int row);

}  // namespace quorvex
