/*
 * Builds the three campaign sets and checks their level rows, both as built and after a profile's
 * unlocks have shaped them. The first three tests read rows from sets built on the spot, with no
 * profile and no call to prepare. The last two go through a selected profile, where completing
 * firework levels comes first and prepare then settles a level's kinds, so kinds are read only
 * after it. Level indices count from 0, while names such as f18 and the traced numbers count from
 * 1.
 */
#include "state/Campaign.h"

#include <cstring>
#include <map>

#include "StateFixture.h"

namespace {

// A fresh copy of all three sets for each test. The number given to each must match the campaign
// it stands for, since buildCampaignSet gets nothing but the set.
struct Sets {
    LevelSetProgress firework{0}, fruit{1}, tiki{2};
    Sets()
    {
        buildCampaignSet(firework);
        buildCampaignSet(fruit);
        buildCampaignSet(tiki);
    }
};

// True for indices 3, 7, 11 and 15, which are levels 4, 8, 12 and 16. Index 19 also leaves 3 when
// divided by 4, so the bound of 16 is what keeps the last level an ordinary one.
bool isChallengeIndex(int i) { return i % 4 == 3 && i < 16; }

} // namespace

// Each firework award unlocks one thing, so each belongs to exactly one level.
TEST(Campaign, FireworkAwardsOccurOnceEach)
{
    Sets s;
    std::map<int, int> seen;
    // A level without an award holds 0 and is not counted. Awards 10 to 22 make 13, so the size
    // check rules out any number outside that range, and the loop after it catches a repeat or a
    // gap.
    for (int i = 0; i < LevelSetProgress::kCount; ++i)
        if (int a = s.firework.level(i)->bonusAllowance)
            ++seen[a];
    ASSERT_EQ(seen.size(), 13u);
    for (int award = 10; award <= 22; ++award)
        EXPECT_EQ(seen[award], 1) << award;
}

TEST(Campaign, ChallengeRoundsPlayTheSetsMinigame)
{
    Sets s;
    struct Expect {
        LevelSetProgress* set;
        int kind, mode, challengeKind, challengeMode;
    } sets[] = {
        {&s.firework, GameKind::kRocket, BoardMode::kFirework, GameKind::kFuse, BoardMode::kFuse},
        {&s.fruit, GameKind::kFruit, BoardMode::kFruit, GameKind::kSnap, BoardMode::kSnap},
        {&s.tiki, GameKind::kTiki, BoardMode::kTiki, GameKind::kBash, BoardMode::kBash},
    };
    for (const Expect& e : sets)
        for (int i = 0; i < LevelSetProgress::kCount; ++i) {
            // A failure shows the set's kind in the hundreds and the level counted from 1: kind 1
            // with index 3 reads 104.
            SCOPED_TRACE(e.set->kind * 100 + i + 1);
            const LevelDef* d = e.set->level(i);
            EXPECT_EQ(d->challengeRound, isChallengeIndex(i) ? 1 : 0);
            EXPECT_EQ(d->kind, isChallengeIndex(i) ? e.challengeKind : e.kind);
            EXPECT_EQ(d->boardMode, isChallengeIndex(i) ? e.challengeMode : e.mode);
            EXPECT_EQ(d->columns, 6);
            // These compare addresses, not contents: a level sharing the default block would
            // change every other level that uses it.
            EXPECT_NE(d->params(), LevelDef::fireworkParams); // every level has its own tuning
            EXPECT_NE(d->params(), LevelDef::fruitParams);
            if (isChallengeIndex(i)) {
                EXPECT_EQ(d->bonusAllowance, 0);
            }
        }
    for (int i : {3, 7, 11, 15}) {
        const LevelDef* snap = s.fruit.level(i);
        EXPECT_EQ(snap->tileWidth, 90.0f);
        EXPECT_EQ(snap->tileHeight, 90.0f);
        EXPECT_EQ(snap->params()->kindCount(), 1);
        // The kind is already in place with no prepare and no tile letters to choose it from.
        EXPECT_EQ(snap->params()->kind(0), TileKind::kSnap);
        EXPECT_EQ(snap->params()->initialRows, 5);
        EXPECT_EQ(snap->params()->tileLetters, nullptr);
        const LevelDef* bash = s.tiki.level(i);
        EXPECT_EQ(bash->frameFlags, FrameFlag::kBashOptionA);
        EXPECT_EQ(bash->goal, 10);
        EXPECT_EQ(bash->timeLimit, 60.0f);
        EXPECT_EQ(s.firework.level(i)->goal, 5);
    }
    EXPECT_EQ(s.fruit.level(3)->gameOption, 5);
    EXPECT_EQ(s.fruit.level(15)->gameOption, 11);
    EXPECT_EQ(s.fruit.level(15)->goal, 35);
    EXPECT_FLOAT_EQ(s.tiki.level(3)->speed, 1.0f / 120);
    EXPECT_FLOAT_EQ(s.tiki.level(15)->speed, 1.0f / 60);
}

TEST(Campaign, RowsByValue)
{
    Sets s;
    const LevelDef* f18 = s.firework.level(17);
    EXPECT_EQ(std::strcmp(f18->params()->tileLetters, "rbgpym\xA3"), 0);
    // Plain char may be signed, and 0xA3 would then read as -93 and never equal 163, hence the
    // cast.
    EXPECT_EQ(static_cast<unsigned char>(f18->params()->tileLetters[6]), 0xA3);
    // The kind count is not the length of the letters: this row has seven letters and six kinds.
    EXPECT_EQ(f18->params()->kindCount(), 6);
    EXPECT_STREQ(f18->params()->extraLetters, "ChHRvB");
    EXPECT_EQ(f18->bonusAllowance, 17);
    const LevelDef* f20 = s.firework.level(19);
    EXPECT_STREQ(f20->params()->tileLetters, "rbgpym3\"");
    EXPECT_EQ(f20->params()->kindCount(), 8);
    EXPECT_EQ(f20->trophy, 3);
    EXPECT_EQ(f20->timeLimit, 330.0f);
    const LevelDef* f1 = s.firework.level(0);
    EXPECT_EQ(f1->tutorial, 1);
    EXPECT_EQ(f1->params()->initialRows, 2);
    EXPECT_EQ(s.firework.level(2)->params()->initialRows, 3);
    EXPECT_EQ(s.firework.level(3)->params()->initialRows, 4);
    EXPECT_EQ(f1->params()->starTargets[2], 250.0f);
    EXPECT_FLOAT_EQ(s.firework.level(15)->speed, 2.0f);

    const LevelDef* s1 = s.fruit.level(0);
    EXPECT_EQ(s1->params()->starTargets[0], 100.0f);
    EXPECT_EQ(s.fruit.level(1)->params()->starTargets[0], 150.0f);
    EXPECT_EQ(s1->timeLimit, 120.0f);
    EXPECT_EQ(s.fruit.level(1)->timeLimit, 180.0f);
    EXPECT_EQ(s.fruit.level(1)->goal, 10);
    EXPECT_EQ(s.fruit.level(1)->params()->initialRows, 2);
    EXPECT_EQ(s.fruit.level(17)->bonusAllowance, 6);

    const LevelDef* t18 = s.tiki.level(17);
    EXPECT_STREQ(t18->params()->tileLetters, "mgpsobvrC");
    EXPECT_STREQ(t18->params()->extraLetters, "ef");
    EXPECT_EQ(t18->bonusAllowance, 203);
    EXPECT_EQ(t18->tileHeight, 48.0f);
    EXPECT_EQ(s.tiki.level(19)->goal, 200);

    for (int i = 0; i < LevelSetProgress::kCount; ++i) {
        const int n = i + 1;
        EXPECT_EQ(s.fruit.level(i)->iceRound, (n == 7 || n == 11 || n == 15 || n == 19) ? 1 : 0) << n;
        // Masked to one bit, because the field can hold other frame flags as well.
        EXPECT_EQ((s.tiki.level(i)->frameFlags & FrameFlag::kSpotlight) != 0, n == 7 || n == 11 || n == 15 || n == 19)
            << n;
        const int intro = n == 5 ? 1 : n == 13 ? 2 : n == 20 ? 3 : 0;
        EXPECT_EQ(s.firework.level(i)->trophy, intro) << n;
        EXPECT_EQ(s.fruit.level(i)->trophy, intro) << n;
        EXPECT_EQ(s.tiki.level(i)->trophy, intro) << n;
    }
}

class CampaignPlay : public statetest::StoreTest {};

// With every award earned, every letter of every level names a kind: no
// level of the campaign starts with an empty kind slot or a short fruit set.
TEST_F(CampaignPlay, EveryLevelFillsItsKindsOnceAllIsUnlocked)
{
    PelnoraProfile& p = select(u"Player");
    for (int i = 0; i < LevelSetProgress::kCount; ++i)
        p.fireworkSet.setCompleted(i);
    for (unsigned seed : {1u, 77u}) {
        // Seeded before each pass, so that a failure under either seed can be repeated.
        qmSrand(seed);
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < LevelSetProgress::kCount; ++i) {
                SCOPED_TRACE(s * 100 + i + 1);
                LevelDef* d = p.set(s).level(i);
                d->prepare(false, d->boardMode);
                const GameParams* gp = d->params();
                // A fruit level keeps its chosen fruits as bits, so the number of set bits must
                // equal the kind count. Two slots with the same fruit would share a bit and come
                // out one short.
                if (d->boardMode == BoardMode::kFruit) {
                    EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(d->gameOption)), gp->kindCount());
                    continue;
                }
                // An empty slot shows as a negative kind.
                for (int k = 0; k < gp->kindCount(); ++k)
                    EXPECT_GE(gp->kind(k), 0) << k;
            }
    }
}

// Before its award level, firework level 2 repeats red or blue in Green's slot.
TEST_F(CampaignPlay, GreenArrivesWithLevelOne)
{
    PelnoraProfile& p = select(u"Player");
    LevelDef* level2 = p.fireworkSet.level(1);
    level2->prepare(false, level2->boardMode);
    for (int k = 0; k < 3; ++k)
        EXPECT_NE(level2->params()->kind(k), TileKind::kFireworkGreen);
    p.fireworkSet.setCompleted(0);
    // Completing the level does not by itself alter kinds already chosen; the level is prepared
    // again to pick up the unlock.
    level2->prepare(false, level2->boardMode);
    EXPECT_EQ(level2->params()->kind(0), TileKind::kFireworkGreen);
    EXPECT_EQ(level2->bonusLeft, 18);
}
