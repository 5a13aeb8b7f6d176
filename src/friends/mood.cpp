/*
 * Sets the own mood from a window row; it changes only Global.
 */
#include "friends/mood.h"

namespace quorvex {

bool ChooseOwnMood(Global &g, int row) {
    if (row < 0 || row >= static_cast<int>(kMoodChoices.size())) return false;
    g.Me().Mood = kMoodChoices[row].Code;
    return true;
}

}  // namespace quorvex
