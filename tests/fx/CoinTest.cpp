#include "FxTestKit.h"

#include "fx/CoinEffect.h"

namespace {

struct Paid {
    int score = 0, registered = 0, powerup = 0, sounds = 0;
    bool operator==(const Paid&) const = default;
};

// What the registered test payments were told, for the case that checks it.
float lastValue = 0;
int lastMultiplier = 0;

class CoinTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        liveCoinCount = 0;
        FxHooks& h = fxHooks();
        h.boardMode = [this] { return mode; };
        h.difficultyMultiplier = [this] { return multiplier; };
        h.addScore = [this](int n) { paid.score += n; };
        h.addPowerupPoints = [this](int n) { paid.powerup += n; };
        // A mode that pays the coin's value as score, and one that pays a
        // count of its own, the way the games register theirs.
        setCoinPayment(kScoreMode, [](float value, int) { fxHooks().addScore(static_cast<int>(value)); });
        setCoinPayment(kCountMode, [](float value, int multiplier) {
            lastValue = value;
            lastMultiplier = multiplier;
            ++counted;
        });
        counted = 0;
        h.playSfx = [this](QMWave*, bool, float, float) { ++paid.sounds; };
    }
    // Runs the layers in 16 ms steps until the coin layer is empty.
    int flyOut()
    {
        int steps = 0;
        while (getEffectLayer(6)->hasEffects() && steps < 1000) {
            updateFx(0.016f);
            ++steps;
        }
        return steps;
    }
    static constexpr int kScoreMode = 2, kCountMode = 0x40000001;
    static inline int counted = 0;
    int mode = 0;
    int multiplier = 1;
    Paid paid;
};

struct PayCase {
    int mode;
    float value;
    int multiplier;
    Paid expected;
};

class CoinPayment : public CoinTest, public ::testing::WithParamInterface<PayCase> {};

TEST_P(CoinPayment, PaysOnceByTheBoardMode)
{
    const PayCase& c = GetParam();
    mode = c.mode;
    multiplier = c.multiplier;
    auto* coin = new EFFECT_Coin(400, 300, 74, 510, 32, 32);
    coin->value = c.value;
    addEffect(coin, 6, true);
    flyOut();
    paid.registered = counted;
    Paid want = c.expected;
    want.sounds = 1;
    EXPECT_EQ(paid, want) << "mode " << std::hex << c.mode;
    EXPECT_EQ(liveCoinCount, 0);
}

// {score, registered count, power-up points}: a registered mode pays through
// its own payment only; any other pays the multiplier in power-up points,
// whatever the value.
INSTANTIATE_TEST_SUITE_P(Table, CoinPayment,
                         ::testing::Values(PayCase{2, 3, 4, {3, 0, 0, 0}},    // the value, as the score
                                           PayCase{2, 2.9f, 1, {2, 0, 0, 0}}, // truncated
                                           PayCase{0x40000001, 10, 2, {0, 1, 0, 0}},
                                           PayCase{0x10000000, 10, 4, {0, 0, 4, 0}}, // the multiplier only
                                           PayCase{0, 10, 1, {0, 0, 1, 0}}, PayCase{0, 1, 2, {0, 0, 2, 0}}));

// A payment hears the coin's value and the level's multiplier; registering a
// mode again replaces its payment, null takes it away, and a full table
// refuses a new mode but still replaces a registered one.
TEST_F(CoinTest, APaymentIsToldTheValueAndMultiplierAndCanBeReplacedOrRemoved)
{
    mode = kCountMode;
    multiplier = 3;
    EFFECT_Coin::pay(7.5f);
    EXPECT_EQ(counted, 1);
    EXPECT_FLOAT_EQ(lastValue, 7.5f);
    EXPECT_EQ(lastMultiplier, 3);

    ASSERT_TRUE(setCoinPayment(kCountMode, [](float, int) { counted += 10; }));
    EFFECT_Coin::pay(1);
    EXPECT_EQ(counted, 11);

    ASSERT_TRUE(setCoinPayment(kCountMode, nullptr));
    EFFECT_Coin::pay(1);
    EXPECT_EQ(counted, 11);
    EXPECT_EQ(paid.powerup, 3) << "an unregistered mode pays the multiplier";

    // Two are registered (the score mode and the one below); fill the rest.
    for (int m = 100; m < 100 + FxHooks::kCoinPayments - 1; ++m)
        ASSERT_TRUE(setCoinPayment(m, [](float, int) {})) << m;
    EXPECT_FALSE(setCoinPayment(999, [](float, int) {}));
    EXPECT_TRUE(setCoinPayment(kScoreMode, [](float, int) { counted += 100; }));
    mode = kScoreMode;
    EFFECT_Coin::pay(1);
    EXPECT_EQ(counted, 111);
    mode = 999;
    EFFECT_Coin::pay(1);
    EXPECT_EQ(paid.powerup, 6);
}

TEST_F(CoinTest, PopsInSpinsAndFliesOnItsTimeline)
{
    auto* coin = new EFFECT_Coin(100, 300, 74, 510, 32, 32);
    addEffect(coin, 6, true);
    float peak = 0, peakAt = 0, spinStart = -1, flightStart = -1;
    for (int i = 1; i <= 300 && getEffectLayer(6)->hasEffects(); ++i) {
        float before = coin->x;
        updateFx(0.0125f); // 80 steps a second make the landmarks exact steps
        if (!getEffectLayer(6)->hasEffects())
            break;
        float now = 0.0125f * static_cast<float>(i);
        float p = coin->popIn < 0.75f ? coin->popIn / 0.75f * 1.5f : 1.5f - (coin->popIn - 0.75f) * 2.0f;
        if (p > peak)
            peak = p, peakAt = now;
        if (spinStart < 0 && coin->spin != 0)
            spinStart = now;
        if (flightStart < 0 && coin->x != before)
            flightStart = now;
    }
    EXPECT_NEAR(peak, 1.5f, 1e-4);
    EXPECT_NEAR(peakAt, 0.375f, 1e-4);
    EXPECT_NEAR(spinStart, 0.5f, 0.0126f);
    EXPECT_NEAR(flightStart, 2.0f, 0.0126f);
    EXPECT_EQ(paid.powerup, 1);
    EXPECT_EQ(paid.sounds, 1);
}

TEST_F(CoinTest, AShortDelayFliesUnspunAtPlainSize)
{
    auto* coin = new EFFECT_Coin(100, 300, 74, 510, 32, 32);
    coin->delay = 0.25f;
    addEffect(coin, 6, true);
    for (int i = 0; i < 30; ++i)
        updateFx(0.016f);
    ASSERT_TRUE(getEffectLayer(6)->hasEffects());
    EXPECT_EQ(coin->spin, 0.0f);
    EXPECT_LT(coin->popIn, 1.0f);
    g.clearCalls();
    coin->draw(&g);
    auto d = g.callsOf("drawSpriteCoords").at(0);
    float p = coin->popIn / 0.75f * 1.5f;
    EXPECT_NEAR(d.args[2] - d.args[0], 32 * (coin->popIn < 0.75f ? p : 1.5f - (coin->popIn - 0.75f) * 2), 1e-3);
}

struct SideCase {
    float x;
    float side;
    float spin;
};

class CoinSides : public CoinTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(CoinSides, SwingOutwardsAndTurnBackwardsOnTheRight)
{
    EFFECT_Coin coin(GetParam().x, 300, 74, 510, 32, 32);
    EXPECT_EQ(coin.ctrl2X, 100 * GetParam().side);
    EXPECT_EQ(coin.ctrl1X > 0, GetParam().side > 0);
    EXPECT_LE(coin.ctrl1Y, -200);
    EXPECT_GE(coin.ctrl1Y, -300);
    EXPECT_EQ(coin.spin, GetParam().spin);
}

INSTANTIATE_TEST_SUITE_P(Table, CoinSides,
                         ::testing::Values(SideCase{100, -1, 0}, SideCase{400, 1, 0}, SideCase{700, 1, -1}));

TEST(Bezier, EndsAndMiddle)
{
    const float a[2] = {0, 0}, b[2] = {0, 100}, c[2] = {100, 100}, d[2] = {100, 0};
    float out[2];
    bezier4(out, a, b, c, d, 0);
    EXPECT_EQ(out[0], 0);
    bezier4(out, a, b, c, d, 1);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 0);
    bezier4(out, a, b, c, d, 0.5f);
    EXPECT_FLOAT_EQ(out[0], 50);
    EXPECT_FLOAT_EQ(out[1], 75);
}

TEST_F(CoinTest, TheCountNeverGoesBelowZeroAndAFullTrailManagerStillPays)
{
    while (gameParticles->take(1)) {
    }
    addEffect(new EFFECT_Coin(100, 300, 74, 510, 32, 32), 6, true);
    addEffect(new EFFECT_Coin(100, 300, 74, 510, 32, 32), 6, true);
    EXPECT_EQ(liveCoinCount, 2);
    liveCoinCount = 0; // a new level starts while they fly
    gameParticles->count = gameParticles->capacity;
    for (int i = 0; i < 200; ++i) {
        updateEffectLayer(0.016f, 6);
        gameParticles->count = gameParticles->capacity;
    }
    EXPECT_FALSE(getEffectLayer(6)->hasEffects());
    EXPECT_EQ(paid.powerup, 2);
    EXPECT_EQ(liveCoinCount, 0);
}

TEST_F(CoinTest, AFlyingCoinTrailsSparkles)
{
    auto* coin = new EFFECT_Coin(100, 300, 74, 510, 32, 32);
    coin->delay = 0;
    addEffect(coin, 6, true);
    for (int i = 0; i < 20; ++i)
        updateEffectLayer(0.05f, 6);
    EXPECT_GT(gameParticles->count, 0u);
}

} // namespace

// A hook set to an empty function, or put back by the reset, is its harmless
// default again: the effects never call an empty function.
TEST(FxHooksDefaults, AnEmptyHookAndTheResetGiveTheDefaultBack)
{
    resetFxHooks();
    int paid = 0;
    fxHooks().addScore = [&paid](int n) { paid += n; };
    fxHooks().screenWidth = [] { return 1024; };
    fxHooks().addScore(5);
    EXPECT_EQ(paid, 5);
    EXPECT_EQ(fxScreenWidth(), 1024);

    fxHooks().addScore = nullptr;
    fxHooks().addScore(5);
    EXPECT_EQ(paid, 5);
    EXPECT_FALSE(fxHooks().addScore.isInstalled());

    setCoinPayment(2, [](float, int) {});
    resetFxHooks();
    for (const FxHooks::CoinPayment& p : fxHooks().coinPayments)
        EXPECT_EQ(p.pay, nullptr) << "the reset forgets every registered payment";
    EXPECT_EQ(fxScreenWidth(), 800);
    EXPECT_EQ(fxScreenHeight(), 600);
    EXPECT_EQ(fxHooks().boardMode(), 0);
    EXPECT_EQ(fxHooks().difficultyMultiplier(), 1);
    EXPECT_EQ(fxHooks().playVoice(nullptr, false, 1.0f, 1.0f), nullptr);
}
