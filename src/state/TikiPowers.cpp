/*
 * Answers which power a command or a tiki kind names, what its next level costs and whether it can
 * be had yet, all by index into one constant table. Prices and money come from the current profile
 * and unlocks from the current level set, both looked up at each call. Without a profile nothing
 * has a price, and without a level set only the powers that need no level are unlocked.
 */
#include "state/TikiPowers.h"

#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "ui/UINames.h"

namespace tikipower {

const Power kPowers[kCount] = {
    {{0x3000, 0}, uires::wid::W_TIKI_SHOP_ITEM_0, 197, -1}, {{0x3001, 0x3007}, uires::wid::W_TIKI_SHOP_ITEM_1, 198, -1},
    {{0x3002, 0}, uires::wid::W_TIKI_SHOP_ITEM_2, 199, -1}, {{0x3004, 0x300A}, uires::wid::W_TIKI_SHOP_ITEM_3, 205, 2},
    {{0x3003, 0}, uires::wid::W_TIKI_SHOP_ITEM_4, 201, 1},  {{0x3005, 0}, uires::wid::W_TIKI_SHOP_ITEM_5, 203, 5},
    {{0x3008, 0}, uires::wid::W_TIKI_SHOP_ITEM_6, 200, 13}, {{0x3009, 0}, uires::wid::W_TIKI_SHOP_ITEM_7, 204, 16},
    {{0x3006, 0}, uires::wid::W_TIKI_SHOP_ITEM_8, 202, 8},
};

int ofCommand(int command)
{
    for (int i = 0; i < kCount; ++i)
        if (kPowers[i].selectCommand == command)
            return i;
    return -1;
}

int ofKind(int kind)
{
    // The Bomb and Volcano Tikis' levels reach the board, not the tower.
    for (int i = 0; i < kCount; ++i)
        if (i != 5 && i != 7 && kind != 0 && (kPowers[i].kinds[0] == kind || kPowers[i].kinds[1] == kind))
            return i;
    return -1;
}

} // namespace tikipower

namespace {

bool levelCompleted(int level)
{
    const LevelSetProgress* set = currentLevelSet;
    return set && set->isCompleted(level);
}

} // namespace

int tikiPowerPrice(int power)
{
    // The unsigned comparison turns a negative index into a huge one, so one test covers both
    // ends.
    if (static_cast<unsigned>(power) >= static_cast<unsigned>(tikipower::kCount))
        return -1;
    const PelnoraProfile* profile = currentProfile();
    return profile ? profile->upgradePrice(power) : -1;
}

bool isTikiPowerUnlocked(int query)
{
    if (query == tikipower::kSecondGoalTikiKnown)
        return levelCompleted(9);
    if (query == tikipower::kSecondTimeTikiKnown)
        return levelCompleted(17);
    if (static_cast<unsigned>(query) >= static_cast<unsigned>(tikipower::kCount))
        return false;
    const int level = tikipower::kPowers[query].unlockLevel;
    return level < 0 || levelCompleted(level);
}

// A price of -1, for a power at its top or a missing profile, fails the lower bound before the
// money counts.
bool canBuyTikiPower(int power)
{
    const PelnoraProfile* profile = currentProfile();
    const int price = tikiPowerPrice(power);
    return profile && price >= 1 && price <= profile->money;
}

bool isTikiPowerMaxed(int power) { return tikiPowerPrice(power) < 0; }
