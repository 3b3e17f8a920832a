/*
 * Checks how a level turns the letters of its GameParams into tile kinds, fruits and extras, and
 * how LevelDef settles awards and shares its default records. The usual path is to select a
 * profile, attach a record to a level, set its letters and call applyToLevel, which reads the
 * unlocks from the profile and writes the results into the record or the level. Part of the
 * outcome is drawn at random, so the tests seed the generator first and compare drawn slots
 * without regard to order. The last tests cover index bounds, replays and reference counts.
 */
#include "state/LevelDef.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "StateFixture.h"

using namespace TileKind;

namespace {

// Copies the slots in use into a vector, so that a whole table can be compared and printed at
// once.
std::vector<int> kindsOf(const GameParams& p)
{
    std::vector<int> out;
    for (int i = 0; i < p.kindCount(); ++i)
        out.push_back(p.kind(i));
    return out;
}

// Takes its argument by value, so the caller's order is left alone.
std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

class ApplyToLevel : public statetest::StoreTest {};

// One set of letters and the kinds it must give. The expected slots are split in two: fixedFirst
// must match in place, while restAnyOrder holds what the draws may put in any order. Together they
// must cover all the slots.
struct KindCase {
    const char* what;
    const char* letters;
    int count;
    int mode;
    std::vector<int> awards;     // completed before the start
    std::vector<int> fixedFirst; // the leading slots, in order
    std::vector<int> restAnyOrder;
};

} // namespace

// Letters become kinds by what the profile has unlocked: upper case and
// punctuation first in string order, the rest drawn into the remaining slots.
TEST_F(ApplyToLevel, KindTables)
{
    // The awards decide what a letter gives. With "rbG" and no award, G is locked and its slot
    // repeats red; with award 10 completed, green takes the first slot and red and blue are drawn
    // after it.
    const KindCase cases[] = {
        {"always red then blue", "RB", 2, BoardMode::kFirework, {}, {kFireworkRed, kFireworkBlue}, {}},
        {"green locked: its draw repeats red",
         "rbG",
         3,
         BoardMode::kFirework,
         {},
         {},
         {kFireworkRed, kFireworkRed, kFireworkBlue}},
        {"green unlocked comes first",
         "rbG",
         3,
         BoardMode::kFirework,
         {10},
         {kFireworkGreen},
         {kFireworkRed, kFireworkBlue}},
        {"pound sign unlocked",
         "rbgpym\xA3",
         7,
         BoardMode::kFirework,
         {10, 12, 15, 19, 22},
         {kFireworkSpotty},
         {kFireworkRed, kFireworkBlue, kFireworkGreen, kFireworkYellow, kFireworkPurple, kFireworkMetal}},
        {"pound sign locked reads as red",
         "rb\xA3",
         3,
         BoardMode::kFirework,
         {},
         {},
         {kFireworkRed, kFireworkRed, kFireworkBlue}},
        {"double quote unlocked",
         "rbgpym3\"",
         8,
         BoardMode::kFirework,
         {10, 12, 15, 19, 21, 22},
         {kFireworkSky},
         {kFireworkRed, kFireworkBlue, kFireworkGreen, kFireworkYellow, kFireworkPurple, kFireworkMetal,
          kFireworkSpotty}},
        {"locked lower case leaves the slots unfilled", "gy", 2, BoardMode::kFirework, {}, {}, {2, 2}},
        {"fuse mode reads firework letters", "RB", 2, BoardMode::kFuse, {}, {kFireworkRed, kFireworkBlue}, {}},
        {"tiki: nine letters, nine kinds",
         "mgpsobvrC",
         9,
         BoardMode::kTiki,
         {},
         {kCyanTiki},
         {kMonkeyTiki, kGreenTiki, kParrotTiki, kEIslandTiki, kOrangeTiki, kBlueTiki, kVioletTiki, kBigRedTiki}},
        {"tiki upper case in string order",
         "OmSG",
         3,
         BoardMode::kTiki,
         {},
         {kOrangeTiki, kEIslandTiki, kGreenTiki},
         {}},
        {"popping stacks read tiki letters", "mE", 2, BoardMode::kBash, {}, {kBombTiki}, {kMonkeyTiki}},
        {"count above the letters leaves slots holding the count",
         "RB",
         4,
         BoardMode::kFirework,
         {},
         {kFireworkRed, kFireworkBlue, 4, 4},
         {}},
    };
    for (const KindCase& c : cases) {
        // The expected kinds must hold whatever the draws give, so each case runs with several
        // seeds.
        for (unsigned seed : {1u, 7u, 12345u}) {
            SCOPED_TRACE(std::string(c.what) + " seed " + std::to_string(seed));
            // Awards completed for one case must not reach the next: the locked pound sign follows
            // directly on a case that unlocked it.
            shutdownProfiles();
            PelnoraProfile& p = select(u"Player");
            for (int award : c.awards)
                statetest::completeAward(p, award);
            LevelDef level(u"test", 0, c.mode, 0, 10, 6, 72, 36);
            // Nothing here deletes the record: it is handed to the level, and records are
            // reference counted.
            auto* params = new GameParams;
            level.setParams(params);
            params->setLetters(c.count, c.letters, "");
            // Seeding right before the call makes a failure repeatable with the seed named in the
            // trace.
            qmSrand(seed);
            params->applyToLevel(&level, c.mode);
            std::vector<int> kinds = kindsOf(*params);
            // This must stop the test on failure, because the iterators below step
            // fixedFirst.size() places into kinds and would run past a shorter table.
            ASSERT_EQ(kinds.size(), c.fixedFirst.size() + c.restAnyOrder.size());
            EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + static_cast<long>(c.fixedFirst.size())),
                      c.fixedFirst);
            // Sorting both sides drops the order but keeps repeats, so a case that expects red
            // twice fails if it gets red once.
            EXPECT_EQ(sorted(std::vector<int>(kinds.begin() + static_cast<long>(c.fixedFirst.size()), kinds.end())),
                      sorted(c.restAnyOrder));
        }
    }
}

// The Smoothie Stall's letters build the level's fruit set; the first pass
// counts an upper-case fruit without taking it out of the draws.
TEST_F(ApplyToLevel, FruitSets)
{
    // The letters are drawn down to count fruits, each one bit of gameOption. For "oaS" all three
    // bits are known, 16, 8 and 1; for "oasL" bit 2 is certain and the other two depend on the
    // seed.
    struct FruitCase {
        const char* letters;
        int count;
        int mustHave;
        int bits; // how many fruits end in the set
    } cases[] = {
        {"oaS", 3, 16 | 8 | 1, 3},
        {"oasL", 3, 2, 3},
        {"oaslgpc", 3, 0, 3},
        {"oaslgpbcmD", 7, 64, 7},
    };
    select(u"Player");
    for (const FruitCase& c : cases)
        for (unsigned seed : {1u, 2u, 99u, 4242u}) {
            SCOPED_TRACE(std::string(c.letters) + " seed " + std::to_string(seed));
            LevelDef level(u"test", GameKind::kFruit, BoardMode::kFruit, 0, 10, 6, 72, 36);
            // A leftover from before: bits 1 and 8 are fruits, 400 hex lies outside the fruit
            // bits. The checks below fail if the old value is merged in and not replaced.
            level.gameOption = 0x409;
            auto* params = new GameParams;
            level.setParams(params);
            params->setLetters(c.count, c.letters, "");
            qmSrand(seed);
            params->applyToLevel(&level, BoardMode::kFruit);
            EXPECT_EQ(level.gameOption & c.mustHave, c.mustHave);
            // Counting the bits shows that a draw which hits a fruit already in the set does not
            // leave the set one short.
            EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(level.gameOption)), c.bits);
            EXPECT_EQ(level.gameOption & ~0x3FF, 0);
        }
}

// Extras switch on only what the completed award levels have unlocked; every
// start first clears what the last one set.
TEST_F(ApplyToLevel, ExtrasFollowTheirLocks)
{
    PelnoraProfile& p = select(u"Player");
    LevelDef level(u"test", 0, BoardMode::kFirework, 0, 10, 6, 72, 36);
    auto* params = new GameParams;
    level.setParams(params);
    // Asks for extras while no award is completed, so the first run must leave them all off.
    params->setLetters(2, "RB", "ChHRvBP");
    params->applyToLevel(&level, BoardMode::kFirework);
    EXPECT_EQ(params->coinChance, 0.0f);
    EXPECT_EQ(params->removeTilePowerup + params->rainbowPowerup + params->rainbowTiles + params->bombTiles, 0);

    statetest::completeAward(p, 11); // coins
    statetest::completeAward(p, 17); // rainbow power-up
    statetest::completeAward(p, 14); // vertical bonds
    params->applyToLevel(&level, BoardMode::kFirework);
    EXPECT_FLOAT_EQ(params->coinChance, 0.1f);
    EXPECT_FLOAT_EQ(params->verticalBondChance, 0.1f);
    // The letters ask for this one as well, but no award completed here unlocks it.
    EXPECT_EQ(params->horizontalBondChance, 0.0f);
    EXPECT_EQ(params->rainbowPowerup, 1);
    EXPECT_EQ(params->removeTilePowerup, 0);
    EXPECT_EQ(params->bombTiles, 0);
    EXPECT_EQ(params->rainbowTiles, 0);

    // Tiki and stall extras have no locks; other modes read none.
    params->setLetters(2, "MG", "eFi");
    params->applyToLevel(&level, BoardMode::kTiki);
    EXPECT_EQ(params->bombTiles, 1);
    EXPECT_EQ(params->volcanoTikis, 1);
    EXPECT_EQ(params->iceTiles, 0);
    // The firework run had set this to 0.1, so zero shows that the new start cleared it.
    EXPECT_EQ(params->coinChance, 0.0f);
    // The letters are unchanged, yet this mode reads no extras, and those of the tiki run must be
    // gone.
    params->applyToLevel(&level, BoardMode::kBash);
    EXPECT_EQ(params->bombTiles + params->volcanoTikis, 0);
    params->setLetters(2, "oa", "I");
    params->applyToLevel(&level, BoardMode::kFruit);
    EXPECT_EQ(params->iceTiles, 1);

    // Null letters change nothing but the reset; null extras read as none.
    params->setLetters(2, "RB", nullptr);
    params->applyToLevel(&level, BoardMode::kFirework);
    EXPECT_EQ(kindsOf(*params), (std::vector<int>{kFireworkRed, kFireworkBlue}));
    params->tileLetters = nullptr;
    // Puts in a value the next start has to clear. It shows that the reset happens even when there
    // are no letters to read, while the kinds of the last run stay.
    params->coinChance = 0.5f;
    params->applyToLevel(&level, BoardMode::kFirework);
    EXPECT_EQ(params->coinChance, 0.0f);
    EXPECT_EQ(kindsOf(*params), (std::vector<int>{kFireworkRed, kFireworkBlue}));
}

TEST(GameParams, KindTableBounds)
{
    GameParams p;
    p.setKindCount(3);
    EXPECT_EQ(kindsOf(p), (std::vector<int>{3, 3, 3})) << "an unfilled slot holds the count";
    // Slot 2 is the last of three, so index 3 is the first one refused.
    EXPECT_TRUE(p.setKind(2, kSnap));
    EXPECT_FALSE(p.setKind(3, kSnap));
    EXPECT_FALSE(p.setKind(-1, kSnap));
    EXPECT_EQ(p.kind(2), kSnap);
    EXPECT_EQ(p.kind(3), kNone);
    EXPECT_EQ(p.kind(-1), kNone);
    // The smallest int, written as a subtraction because 2147483648 does not fit an int before the
    // minus applies. A bounds check that negates the index would overflow here.
    EXPECT_EQ(p.kind(-2147483647 - 1), kNone);
}

// A replayed level earns its award again only in the firework set (where
// awards unlock kinds) and in tutorials.
TEST(LevelDef, PrepareSettlesTheAward)
{
    // The allowance is 7 in every case, so bonusLeft ends as 7 or 0. A fruit level replayed gives
    // 0, the same replay as a tutorial gives 7. Fuse mode reads firework letters but does not
    // count as the firework set here.
    struct Case {
        int mode;
        int tutorial;
        bool replaying;
        int bonusLeft;
    } cases[] = {
        {BoardMode::kFruit, 0, true, 0}, {BoardMode::kTiki, 0, true, 0},  {BoardMode::kFirework, 0, true, 7},
        {BoardMode::kFruit, 1, true, 7}, {BoardMode::kTiki, 0, false, 7}, {BoardMode::kFuse, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LevelDef level(u"test", 0, c.mode, 0, 10, 6, 72, 36);
        // Settling the award must work without a parameter record.
        level.setParams(nullptr);
        level.tutorial = c.tutorial;
        level.bonusAllowance = 7;
        level.prepare(c.replaying, c.mode);
        EXPECT_EQ(level.bonusLeft, c.bonusLeft);
        EXPECT_EQ(level.noBonus, c.bonusLeft == 0 ? 1 : 0);
    }
}

// The shared default records hold a reference of their own: destroying every
// level never frees them, and new levels find the same live records.
TEST(LevelDef, SharedDefaultsOutliveEveryLevel)
{
    {
        // Creating a level makes sure the shared records exist; this one is destroyed again before
        // the pointers are read.
        LevelDef first(u"a", 0, BoardMode::kFirework, 0, 10, 6, 72, 36);
    }
    GameParams* firework = LevelDef::fireworkParams;
    GameParams* fruit = LevelDef::fruitParams;
    ASSERT_NE(firework, nullptr);
    // Taken while no level of this test is alive, so it is the count to which everything must
    // return.
    const int fireworkRefs = firework->refCount();
    {
        auto a = std::make_unique<LevelDef>(u"a", 0, BoardMode::kFirework, 0, 10, 6, 72, 36);
        auto b = std::make_unique<LevelDef>(u"b", 1, BoardMode::kFruit, 0, 10, 6, 72, 36);
        // A level gets the shared record itself, not a copy, so writing through params() would
        // change what later levels start with.
        EXPECT_EQ(a->params(), firework);
        EXPECT_EQ(b->params(), fruit);
        EXPECT_EQ(firework->refCount(), fireworkRefs + 3); // two defaults held, one attached
    }
    EXPECT_EQ(firework->refCount(), fireworkRefs);
    // At least one reference has to remain with no level alive, or the static pointer would refer
    // to a freed record.
    EXPECT_GE(firework->refCount(), 1);
    LevelDef again(u"c", 0, BoardMode::kFuse, 0, 10, 6, 72, 36);
    EXPECT_EQ(LevelDef::fireworkParams, firework);
    EXPECT_EQ(again.params(), fruit); // only the exact firework mode starts from the firework record
    // The default kinds must still be as first filled in after all these levels have used the
    // records.
    EXPECT_EQ(kindsOf(*firework), (std::vector<int>{0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006}));
    EXPECT_EQ(kindsOf(*fruit), (std::vector<int>{0x100, 0x101, 0x102, 0x103, 0x104, 0x207, 0x308, 0x409}));
}
