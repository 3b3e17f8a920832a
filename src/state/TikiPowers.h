#pragma once
// The nine tiki powers the power shop sells: for each, the tiki kinds it acts
// on, its item on the shop page, the command that selects it and the level
// of the tiki set that unlocks it. A power's level (0 to 3) is the player
// profile's upgrade item of the same index; its price is the profile's price
// of the next level.
namespace tikipower {

constexpr int kCount = 9;
// The shop items' looks ask two more questions: whether the second tiki of
// the goal power, and of the time power, is known yet.
constexpr int kSecondGoalTikiKnown = 4096;
constexpr int kSecondTimeTikiKnown = 4097;

struct Power {
    int kinds[2];      // the tiki kinds that release it (0: none)
    int shopItem;      // widget id of its item on the shop page
    int selectCommand; // the command its item sends
    int unlockLevel;   // the tiki set's level (from 0) to complete first, -1: always
};

extern const Power kPowers[kCount];

// The power a select command names, or -1.
int ofCommand(int command);
// The power a tiki kind releases, or -1 (the Bomb and Volcano Tikis act on the board).
int ofKind(int kind);

} // namespace tikipower

// -1 outside 0..8, else the profile's price of the power's next level (-1 when
// it is at the top, or without a profile).
int tikiPowerPrice(int power);
// A power 0..8 is unlocked once its level of the current set is completed;
// the two look queries likewise by levels 9 and 17; anything else is false.
bool isTikiPowerUnlocked(int query);
// A price of 1 or more that the profile's money reaches.
bool canBuyTikiPower(int power);
// The power is at its top level (no next price).
bool isTikiPowerMaxed(int power);
