// The memory-pairs minigame on a headless board with the project's layout and
// a fixed seed: the deal and its face windows, a pair found and paid, a miss
// turned back, a third card replacing the older pick, the clock cards of the
// volcano, the supply and the level's end, and a whole level played by the
// scripted player.
#include "GameFixture.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/QMInput.h"
#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "games/SnapPlayer.h"
#include "games/snap/SnapGame.h"
#include "platform/CrtRand.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Stack.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIwidgetT.h"
#include "widgets/ProjectLayout.h"

namespace {

class Snap : public LayoutGameTest<SnapGame> {
protected:
    std::unique_ptr<LevelDef> level;

    void SetUp() override
    {
        LayoutGameTest::SetUp();
        if (HasFatalFailure())
            return;
        addPicture(TileKind::kSnap, 1, 1);
        level = makeLevel(20, 5, false);
        makeGame();
    }
    static std::unique_ptr<LevelDef> makeLevel(int pairs, int facesPerDeal, bool volcano)
    {
        auto def = std::make_unique<LevelDef>(u"s", GameKind::kSnap, BoardMode::kSnap, 0, pairs, 6, 90.0f, 90.0f);
        def->setParams(new GameParams);
        def->gameOption = facesPerDeal;
        def->timeLimit = 120;
        def->challengeRound = 1;
        def->volcanoChallenge = volcano ? 1 : 0;
        return def;
    }
    // Set up, past the start delay and the countdown, with the first cards dealt.
    void begin() { beginLevel(level.get()); }
    void step(float dt = 0.016f) override
    {
        game->update(dt);
        game->tickClock(dt);
        game->checkLevelEnd();
        updatePops(dt);
        updateFx(dt);
        input.pressed = 0;
    }
    void steps(float seconds)
    {
        for (float t = 0; t < seconds; t += 0.016f)
            step();
    }
    // The cards standing still: until nothing on the board moves.
    void settle()
    {
        for (int i = 0; i < 1000 && game->isBusy(); ++i)
            step();
    }
    std::vector<SnapTile*> cards() const
    {
        std::vector<SnapTile*> out;
        for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
            for (Tile* t = c->bottom; t; t = t->up)
                out.push_back(dynamic_cast<SnapTile*>(t));
        return out;
    }
    std::vector<int> queuedFaces() const
    {
        std::vector<int> out;
        for (Tile* t = game->tileQueue.head; t; t = t->up)
            out.push_back(dynamic_cast<SnapTile*>(t)->face);
        return out;
    }
    // Two cards on the board with the same face, or two with different ones.
    std::pair<SnapTile*, SnapTile*> twoCards(bool sameFace) const
    {
        const std::vector<SnapTile*> all = cards();
        for (SnapTile* a : all)
            for (SnapTile* b : all)
                if (a != b && (a->face == b->face) == sameFace && a->state == 0 && b->state == 0)
                    return {a, b};
        return {nullptr, nullptr};
    }
    // The left button's pressed edge on the card, as the update takes it.
    void clickOn(const Tile* t)
    {
        input.cursorX = static_cast<int>(t->x);
        input.cursorY = static_cast<int>(t->y - LevelState::tileHeight / 2);
        input.pressed |= MouseLeft;
        step();
    }
    const char16_t* hudText(int id) const
    {
        auto* w = dynamic_cast<UIwidgetT*>(resources->findWidget(uires::tree::TREE_SNAP_HUD, id));
        return w ? w->text : nullptr;
    }
};

// ---- The deal ----

struct DealCase {
    const char* name;
    int pairs;
    int facesPerDeal; // as the level gives it
    bool volcano;
    int window; // the faces one deal uses
};
class SnapDeal : public Snap, public ::testing::WithParamInterface<DealCase> {};

// Every face is dealt twice, a deal's faces come from its window of the
// shuffled face table, and the next deal's window follows on.
TEST_P(SnapDeal, DealsEveryFaceTwiceFromTheWindowOfTheFaceTable)
{
    const DealCase c = GetParam();
    level = makeLevel(c.pairs, c.facesPerDeal, c.volcano);
    begin();
    std::set<int> table(std::begin(SnapGame::run().faceTable), std::end(SnapGame::run().faceTable));
    EXPECT_EQ(table.size(), 15u);
    EXPECT_EQ(*table.begin(), 0);
    EXPECT_EQ(*table.rbegin(), 14) << "the face table is a permutation of the faces 0 to 14";

    for (int deal = 0; deal < 2; ++deal) {
        SCOPED_TRACE(deal);
        std::map<int, int> count;
        if (deal == 0) {
            ASSERT_EQ(cards().size(), 30u) << "the first fill deals 30 cards";
            for (SnapTile* t : cards())
                ++count[t->face];
            for (int f : queuedFaces())
                ++count[f];
        } else {
            game->tileQueue.clear();
            game->dealPairs();
            for (int f : queuedFaces())
                ++count[f];
        }
        std::set<int> window;
        for (int n = 0; n < c.window; ++n)
            window.insert(SnapGame::run().faceTable[(deal * c.window + n) % 15]);
        int pairs = 0;
        for (auto [face, n] : count) {
            EXPECT_EQ(n % 2, 0) << "face " << face << " is dealt in pairs";
            pairs += n / 2;
            if (face == SnapTile::kClockFace)
                EXPECT_TRUE(c.volcano) << "only the volcano deals the clock";
            else
                EXPECT_TRUE(window.count(face)) << "face " << face << " is outside the deal's window";
        }
        EXPECT_EQ(pairs, std::min(15, deal == 0 ? c.pairs : c.pairs - 15));
        EXPECT_EQ(count.count(SnapTile::kClockFace) ? count[SnapTile::kClockFace] : 0, c.volcano ? 2 : 0)
            << "a volcano deal's first pair is the clock";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SnapDeal,
                         ::testing::Values(DealCase{"campaign", 20, 5, false, 5},
                                           DealCase{"volcanoEasy", 999999, 5, true, 5},
                                           DealCase{"volcanoHard", 999999, 15, true, 15},
                                           // No faces per deal would leave no window: one face is used.
                                           DealCase{"noFaces", 20, 0, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The countdown's digits and its GO! are text particles drawn once each, a
// glyph a letter, with no edge drawn round them.
TEST_F(Snap, TheCountdownsTextsDrawEachGlyphOnce)
{
    level->challengeRound = 0;
    setUpLevel(level.get());
    int checked = 0;
    for (int i = 0; i < 400 && (LevelState::countdown > 0 || LevelState::startDelay > 0); ++i) {
        step();
        size_t letters = 0;
        for (uint32_t k = 0; k < textParticles->count; ++k) {
            const auto* p = static_cast<const PARTICLE_T*>(textParticles->particles[k]);
            if (p->startDelay <= 0 && p->font)
                for (const char16_t* c = p->text; *c; ++c)
                    letters += *c != u' ';
        }
        if (letters == 0)
            continue;
        RecordingRenderer g;
        textParticles->draw(&g);
        EXPECT_EQ(g.callsOf("drawSpritePointsSubColour").size(), letters) << "step " << i;
        ++checked;
    }
    EXPECT_GT(checked, 0) << "the countdown showed";
}

// The time meter's caption is the layout's string 213, the one the firework
// game puts by its crowd meter, not the bay's time caption 212.
TEST_F(Snap, TheMetersCaptionIsString213)
{
    begin();
    auto draw = [&](QMGraphics* g) { game->draw(g); };
    EXPECT_EQ(glyphsGainedByString(uires::str::STR_FIREWORK_CAPTION_DOWN, draw), 2);
    EXPECT_EQ(glyphsGainedByString(uires::str::STR_FIREWORK_CAPTION_UP, draw), 0);
}

TEST_F(Snap, TheCardsStayOnTheBoardAsTheyLand)
{
    begin();
    EXPECT_EQ(game->board->completionEnabled, 0);
    settle();
    ASSERT_EQ(cards().size(), 30u);
    for (SnapTile* t : cards()) {
        EXPECT_FALSE(t->flags & Tile::Popping) << "a card is a whole picture, but never cleared";
        EXPECT_EQ(t->popManager, nullptr);
        EXPECT_FALSE(t->isTurning());
    }
    for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
        EXPECT_EQ(c->count, 5u);
}

// ---- Turns ----

TEST_F(Snap, APairFoundBurstsAfterASecondAndPaysItsCoins)
{
    begin();
    settle();
    auto [a, b] = twoCards(true);
    ASSERT_NE(a, nullptr);
    clickOn(a);
    EXPECT_EQ(game->firstPick, a);
    EXPECT_TRUE(a->faceUp);
    clickOn(b);
    EXPECT_EQ(game->firstPick, nullptr) << "the picks are free for the next pair at once";
    EXPECT_EQ(a->state, 2);
    EXPECT_EQ(b->state, 1);
    EXPECT_EQ(a->comboIndex, 1);
    const int goal = LevelState::goalLeft;
    steps(0.5f);
    EXPECT_EQ(cards().size(), 30u) << "the pair stays up for a second";
    steps(0.6f);
    EXPECT_EQ(LevelState::goalLeft, goal - 1);
    EXPECT_EQ(SnapGame::run().pairsFound, 1);
    // The board had no room; the first card of the supply drops in at once.
    EXPECT_EQ(cards().size(), 29u);
    for (int i = 0; i < 200 && liveCoinCount > 0; ++i)
        step();
    EXPECT_EQ(SnapGame::run().coins, 6) << "a coin from each card, three each";
    // The HUD is written at the end of each step.
    game->update(0);
    EXPECT_EQ(std::u16string(hudText(uires::wid::W_SNAP_COINS)), u"6");
    EXPECT_EQ(std::u16string(hudText(uires::wid::W_SNAP_PAIRS)), u"19") << "pairs left";
}

// A card turned up by a click sounds the chest at volume 0.05 + frand(0.05)
// and pitch 1.5 + frand(0.5), the volume drawn first; two different faces
// turn back with it at 0.15 and pitch 2.
TEST_F(Snap, ATurnSoundsTheChestWithItsVolumeDrawnBeforeItsPitch)
{
    struct SoundFx : BoardFx {
        struct Heard {
            Sfx sfx;
            float volume, pitch;
        };
        std::vector<Heard> heard;
        void sound(Sfx s, float volume, float pitch) override
        {
            if (s == snapsfx::Chest)
                heard.push_back({s, volume, pitch});
        }
    } fx;
    setBoardFx(&fx);
    struct Restore {
        ~Restore() { setBoardFx(nullptr); }
    } restore;
    begin();
    settle();
    auto [a, b] = twoCards(false);
    ASSERT_NE(a, nullptr);
    for (SnapTile* card : {a, b}) {
        SCOPED_TRACE(card == a ? "the first pick" : "the second pick");
        qmSrand(12345);
        const int first = qmRand(), second = qmRand();
        ASSERT_NE(first, second) << "the order of the draws shows";
        qmSrand(12345);
        const float volume = 0.05f + frand(0.05f);
        const float pitch = 1.5f + frand(0.5f);
        qmSrand(12345);
        fx.heard.clear();
        game->pickCard(card);
        ASSERT_EQ(fx.heard.size(), 1u);
        EXPECT_FLOAT_EQ(fx.heard[0].volume, volume);
        EXPECT_FLOAT_EQ(fx.heard[0].pitch, pitch);
    }
    fx.heard.clear();
    for (int i = 0; i < 200 && fx.heard.empty(); ++i)
        step();
    ASSERT_EQ(fx.heard.size(), 1u) << "the two faces turn back";
    EXPECT_FLOAT_EQ(fx.heard[0].volume, 0.15f);
    EXPECT_FLOAT_EQ(fx.heard[0].pitch, 2);
}

// The supply's timer runs down by dt x rate x (1 / r), r the share of the
// board's room the cards fill (worked out in that order: the quotient m / s
// rounds differently).
TEST_F(Snap, TheSupplyRunsFasterAsTheBoardEmpties)
{
    begin();
    settle();
    const int m = 30;
    for (int s : {29, 17, 6, 1}) {
        SCOPED_TRACE(s);
        for (Stack* c = game->board->lastColumn; c && game->board->tileCount() > s; c = c->leftColumn)
            while (c->top && game->board->tileCount() > s)
                c->deleteTile(c->top);
        ASSERT_EQ(game->board->tileCount(), s);
        settle();
        // A step whose two roundings differ, so that the order shows.
        float dt = 0, expected = 0;
        for (int k = 1; k < 20000 && dt == 0; ++k) {
            const float d = 0.000001f * static_cast<float>(k);
            const float rate = 0.2f + 0.001f * d;
            const float r = static_cast<float>(s) / static_cast<float>(m);
            const float byRatio = 1.0f - d * rate * (1 / r);
            if (byRatio != 1.0f - d * rate * static_cast<float>(m) / static_cast<float>(s)) {
                dt = d;
                expected = byRatio;
            }
        }
        ASSERT_GT(dt, 0.0f);
        game->dropTimer = 1;
        game->dropRate = 0.2f;
        game->update(dt);
        ASSERT_EQ(game->board->tileCount(), s) << "no card dropped in";
        EXPECT_EQ(game->dropTimer, expected);
    }
}

// A card that is due drops into a column drawn at random until one has
// room, however many draws that takes.
TEST_F(Snap, TheSupplyDrawsColumnsUntilOneHasRoom)
{
    begin();
    settle();
    const int open = 4; // the one column with room
    // The draws a search takes from a seed: until int(rand / 32768 x 6) is
    // the open column.
    auto drawsFrom = [](unsigned seed) {
        qmSrand(seed);
        int n = 1;
        while (irand(6) != open)
            ++n;
        return n;
    };
    unsigned quick = 0, slow = 0;
    for (unsigned seed = 1; (!quick || !slow) && seed < 2000000; ++seed) {
        const int n = drawsFrom(seed);
        if (n == 1 && !quick)
            quick = seed;
        if (n > 64 && !slow)
            slow = seed;
    }
    ASSERT_TRUE(quick && slow);
    game->dealPairs(); // cards wait in the queue: none is dealt on the way
    ASSERT_GE(game->tileQueue.count, 2);
    for (unsigned seed : {quick, slow}) {
        SCOPED_TRACE(seed);
        Stack* column = game->board->column(open);
        column->deleteTile(column->top);
        settle();
        ASSERT_EQ(column->count, 4u);
        game->dropTimer = 0;
        qmSrand(seed);
        game->update(0);
        EXPECT_EQ(column->count, 5u) << "the card drops into the column with room";
        const unsigned after = qmRandState();
        qmSrand(seed);
        int used = 0;
        while (qmRandState() != after && used < 1000) {
            qmRand();
            ++used;
        }
        EXPECT_EQ(used, drawsFrom(seed)) << "one draw per column tried, and nothing else";
    }
}

// While the level is paused (its pause page over a picture of the board),
// a click where a card lies turns nothing up.
TEST_F(Snap, APausedLevelTakesNoClickOnItsCards)
{
    begin();
    settle();
    SnapTile* card = cards().front();
    LevelState::paused = 1;
    clickOn(card);
    EXPECT_FALSE(card->faceUp);
    EXPECT_EQ(game->firstPick, nullptr);
    LevelState::paused = 0;
    clickOn(card);
    EXPECT_TRUE(card->faceUp);
}

TEST_F(Snap, AMissTurnsBothCardsBackAfterTheyHaveShown)
{
    begin();
    settle();
    auto [a, b] = twoCards(false);
    ASSERT_NE(a, nullptr);
    clickOn(a);
    clickOn(b);
    EXPECT_EQ(game->secondPick, b);
    clickOn(a);
    clickOn(b);
    EXPECT_EQ(game->firstPick, a) << "clicks on picked cards change nothing";
    steps(0.3f);
    EXPECT_TRUE(a->isOpen() && b->isOpen());
    steps(0.7f);
    EXPECT_TRUE(a->isOpen()) << "both show for three quarters of a second";
    steps(0.1f);
    EXPECT_FALSE(a->faceUp);
    EXPECT_FALSE(b->faceUp);
    EXPECT_EQ(game->firstPick, nullptr);
    steps(0.4f);
    EXPECT_FALSE(a->isTurning());
    EXPECT_EQ(LevelState::goalLeft, 20);
    EXPECT_EQ(cards().size(), 30u);
}

TEST_F(Snap, AThirdCardWhileTwoFacesDifferTurnsTheOlderBack)
{
    begin();
    settle();
    auto [a, b] = twoCards(false);
    ASSERT_NE(a, nullptr);
    SnapTile* c = nullptr;
    for (SnapTile* t : cards())
        if (t != a && t != b && t->face != b->face)
            c = t;
    ASSERT_NE(c, nullptr);
    clickOn(a);
    clickOn(b);
    clickOn(c);
    EXPECT_FALSE(a->faceUp) << "the older pick turns back";
    EXPECT_EQ(game->firstPick, b);
    EXPECT_EQ(game->secondPick, c);
    EXPECT_TRUE(c->faceUp);
}

TEST_F(Snap, PairsWithinThreeSecondsBuildACombo)
{
    begin();
    settle();
    std::vector<int> combos;
    auto findPair = [&] {
        auto [a, b] = twoCards(true);
        ASSERT_NE(a, nullptr);
        clickOn(a);
        clickOn(b);
        combos.push_back(a->comboIndex);
    };
    for (int i = 0; i < 3; ++i) {
        findPair();
        steps(2);
    }
    steps(2); // more than three seconds since the last pair
    findPair();
    EXPECT_EQ(combos, (std::vector<int>{1, 2, 3, 1}));
    for (int i = 0; i < 400 && liveCoinCount > 0; ++i)
        step();
    EXPECT_EQ(SnapGame::run().coins, 3 * 2 * (1 + 2 + 3)) << "the first three pairs' coins; the last pair still waits";
}

// The combo index of a pair picks its sound (powerup1 to powerup6, the
// sixth for six and more) and, from two on, the rising "%dx Combo" text at
// the middle of the two cards, 8 px above their tops, growing with the index.
TEST_F(Snap, AComboPicksItsSoundAndRaisesItsText)
{
    struct SoundFx : BoardFx {
        std::vector<Sfx> powerups;
        void sound(Sfx s, float volume, float) override
        {
            if (s >= Sfx::Powerup1 && s <= Sfx::Powerup6) {
                powerups.push_back(s);
                EXPECT_FLOAT_EQ(volume, 0.5f);
            }
        }
    } fx;
    setBoardFx(&fx);
    struct Restore {
        ~Restore() { setBoardFx(nullptr); }
    } restore;
    const struct {
        int combo;
        Sfx sound;
        const char16_t* text; // null: none rises
    } cases[] = {
        {1, Sfx::Powerup2, nullptr},     {2, Sfx::Powerup3, u"2x Combo"}, {3, Sfx::Powerup4, u"3x Combo"},
        {5, Sfx::Powerup6, u"5x Combo"}, {6, Sfx::Powerup6, u"6x Combo"}, {9, Sfx::Powerup6, u"9x Combo"},
    };
    begin();
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combo);
        settle();
        auto [a, b] = twoCards(true);
        ASSERT_NE(a, nullptr);
        clickOn(a);
        // A combo under way; the click on the second card adds the pair.
        SnapGame::run().comboCount = c.combo - 1;
        SnapGame::run().comboTimer = 3;
        clickOn(b);
        ASSERT_EQ(a->comboIndex, c.combo);
        const float midX = (a->x + b->x) / 2, topY = (a->y + b->y) / 2 - LevelState::tileHeight / 2 - 8;
        fx.powerups.clear();
        for (uint32_t i = 0; i < textParticles->count; ++i)
            textParticles->particles[i]->life = 0;
        // The step the pair bursts in.
        for (int i = 0; i < 100 && fx.powerups.empty(); ++i)
            step();
        ASSERT_EQ(fx.powerups, std::vector<Sfx>{c.sound}) << "one sound for the pair";
        const PARTICLE_T* risen = nullptr;
        for (uint32_t i = 0; i < textParticles->count; ++i) {
            const auto* p = static_cast<const PARTICLE_T*>(textParticles->particles[i]);
            if (p->life > 0 && std::u16string(p->text).find(u"Combo") != std::u16string::npos)
                risen = p;
        }
        if (!c.text) {
            EXPECT_EQ(risen, nullptr);
        } else {
            ASSERT_NE(risen, nullptr);
            EXPECT_EQ(std::u16string(risen->text), c.text);
            EXPECT_FLOAT_EQ(risen->x, midX);
            EXPECT_NEAR(risen->y, topY, 12) << "it has risen for one step at most";
            EXPECT_LT(risen->y, topY) << "it rises";
            EXPECT_FLOAT_EQ(risen->birthSize, 1);
            EXPECT_FLOAT_EQ(risen->deathSize, 1 + 0.1f * static_cast<float>(c.combo - 1));
            EXPECT_FLOAT_EQ(risen->drag, 4);
        }
        steps(3.5f); // the combo lapses before the next case
    }
}

// A card turns through eight frames: rect 450 face down to 457 face up by
// its turn, drawn at the frame's own size over the face, its top at the
// card's top.
TEST_F(Snap, ATurningCardDrawsTheFrameOfItsTurn)
{
    const struct {
        float flip;
        int rect;
    } cases[] = {
        {0, uires::rect::RECT_SNAP_CARD_DOWN},       {0.125f, uires::rect::RECT_SNAP_CARD_DOWN},
        {0.13f, uires::rect::RECT_SNAP_CARD_TURN_1}, {0.5f, uires::rect::RECT_SNAP_CARD_TURN_3},
        {0.87f, uires::rect::RECT_SNAP_CARD_TURN_6}, {0.9f, uires::rect::RECT_SNAP_CARD_UP},
        {1, uires::rect::RECT_SNAP_CARD_UP},
    };
    begin();
    settle();
    SnapTile* card = cards().front();
    QMSprite* frames = resources->images.get(uires::img::IMG_SNAP_CARD_FRAMES);
    QMSprite* faces = resources->images.get(uires::img::IMG_MEMORY_CARDS);
    ASSERT_NE(frames, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flip);
        card->flip = c.flip;
        const UIrect* r = resources->rects.get(c.rect);
        ASSERT_NE(r, nullptr);
        RecordingRenderer g;
        card->draw(&g, 0, 0, 1);
        const std::vector<RecordedCall> calls = g.callsOf("drawSpriteCoords");
        int frameAt = -1, faceAt = -1;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].sprite == faces)
                faceAt = static_cast<int>(i);
            if (calls[i].sprite != frames)
                continue;
            frameAt = static_cast<int>(i);
            const std::vector<float>& a = calls[i].args; // x0 y0 x1 y1 u0 v0 u1 v1
            EXPECT_FLOAT_EQ(a[4], r->x);
            EXPECT_FLOAT_EQ(a[5], r->y);
            EXPECT_FLOAT_EQ(a[6], r->x + r->w);
            EXPECT_FLOAT_EQ(a[2] - a[0], r->w);
            EXPECT_FLOAT_EQ(a[3] - a[1], r->h);
            EXPECT_FLOAT_EQ(a[0], card->x - r->w / 2);
            EXPECT_FLOAT_EQ(a[1], card->y - r->h);
        }
        ASSERT_GE(frameAt, 0);
        EXPECT_LT(faceAt, frameAt) << "the frame lies over the face";
    }
    // A click turns the card from face down to face up in a third of a second.
    card->flip = 0;
    clickOn(card);
    steps(0.3f);
    EXPECT_LT(card->flip, 1);
    steps(0.05f);
    EXPECT_FLOAT_EQ(card->flip, 1);
}

// ---- The volcano ----

TEST_F(Snap, AClockPairOnTheVolcanoGivesThirtySeconds)
{
    level = makeLevel(999999, 5, true);
    begin();
    settle();
    SnapTile* clocks[2] = {};
    for (SnapTile* t : cards())
        if (t->face == SnapTile::kClockFace)
            clocks[clocks[0] ? 1 : 0] = t;
    ASSERT_NE(clocks[1], nullptr) << "the first fill holds the clock pair";
    clickOn(clocks[0]);
    clickOn(clocks[1]);
    const float before = LevelState::timeLeft;
    steps(1.1f);
    EXPECT_NEAR(LevelState::timeLeft, before - 1.1f + 30, 0.1f);
    EXPECT_EQ(SnapGame::run().snaps, 1);
    EXPECT_EQ(LevelState::goalLeft, 999999) << "the volcano counts pairs instead of a goal";
}

// ---- The level's end ----

TEST_F(Snap, TheLevelIsWonAsSoonAsTheColumnsAreEmpty)
{
    begin();
    settle();
    ASSERT_GT(game->pairsLeft + game->tileQueue.count, 0) << "cards are still to come";
    for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
        while (c->bottom)
            c->deleteTile(c->bottom);
    game->checkLevelEnd();
    EXPECT_TRUE(LevelState::won);
}

TEST_F(Snap, TheLevelIsLostWhenTheClockRunsOut)
{
    begin();
    LevelState::timeLeft = 0.01f;
    steps(0.1f);
    EXPECT_TRUE(LevelState::lost);
    EXPECT_FALSE(LevelState::won);
}

// Once the level is decided the cards still take clicks: a card clicked in
// the frame after the clock ran out, before the level finishes, turns up.
TEST_F(Snap, ACardClickedAfterTheClockRanOutTurnsUp)
{
    begin();
    settle();
    SnapTile* card = twoCards(false).first;
    ASSERT_NE(card, nullptr);
    LevelState::timeLeft = 0.01f;
    for (int i = 0; i < 10 && !LevelState::lost; ++i)
        step();
    ASSERT_TRUE(LevelState::lost);
    ASSERT_FALSE(LevelState::finished);
    clickOn(card);
    EXPECT_TRUE(card->faceUp);
    EXPECT_EQ(game->firstPick, card);
}

// The cards drop into six columns, whatever the level's column count.
TEST_F(Snap, TheBoardHasSixColumns)
{
    for (int columns : {4, 6, 8}) {
        level->columns = columns;
        setUpLevel(level.get());
        ASSERT_NE(game->board, nullptr);
        EXPECT_EQ(game->board->count, 6u) << "a level of " << columns << " columns";
    }
}

TEST_F(Snap, TheScriptedPlayerClearsAWholeLevel)
{
    begin();
    SnapPlayer player;
    for (int i = 0; i < 60 * 120 && !LevelState::won && !LevelState::lost; ++i) {
        SnapClick click;
        if (player.next(*game, click)) {
            input.cursorX = click.x;
            input.cursorY = click.y;
            input.pressed |= MouseLeft;
        }
        step();
    }
    EXPECT_TRUE(LevelState::won) << "after " << player.clicks << " clicks, " << LevelState::goalLeft << " pairs left";
    EXPECT_EQ(SnapGame::run().pairsFound, 20);
    EXPECT_LT(player.guesses, 40 + 10) << "a good memory guesses little more than each card once";
    EXPECT_GT(SnapGame::run().playTime, 0);
}

} // namespace
