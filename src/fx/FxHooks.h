#pragma once
// What the effects need from the game, which sits above them. The game
// installs these at start; until then each does something harmless (no
// payment, no sound, an 800 x 600 screen), so the effects run in tests and
// tools with no game at all.
#include <functional>
#include <utility>

class QMWave;
class QMActiveWave;

// One hook: what the game installed, or else the harmless default it is
// declared with. A hook cannot be declared without its default, and
// installing an empty function puts the default back.
template <class Sig>
class FxHook;

template <class R, class... Args>
class FxHook<R(Args...)> {
public:
    using Fallback = R (*)(Args...);

    explicit FxHook(Fallback fallback) : fallback_(fallback) {}

    template <class F>
    FxHook& operator=(F&& fn)
    {
        installed_ = std::function<R(Args...)>(std::forward<F>(fn));
        return *this;
    }

    R operator()(Args... args) const
    {
        if (installed_)
            return installed_(std::forward<Args>(args)...);
        return fallback_(std::forward<Args>(args)...);
    }

    bool isInstalled() const { return static_cast<bool>(installed_); }

private:
    std::function<R(Args...)> installed_;
    Fallback fallback_;
};

namespace fxdefaults {
QMActiveWave* playVoice(QMWave* sample, bool loop, float volume, float pitch);
}

struct FxHooks {
    // The application surface in logical pixels.
    FxHook<int()> screenWidth{[] { return 800; }};
    FxHook<int()> screenHeight{[] { return 600; }};

    // The running level as a coin sees it when it arrives.
    FxHook<int()> boardMode{[] { return 0; }};
    FxHook<int()> difficultyMultiplier{[] { return 1; }};
    // Where a coin pays: the controller's score and the level's power-up
    // points.
    FxHook<void(int points)> addScore{[](int) {}};
    FxHook<void(int points)> addPowerupPoints{[](int) {}};
    // How a coin pays in the levels of a board mode whose game pays otherwise
    // than the level's power-up points, one per coin times the multiplier:
    // each such game registers its own (setCoinPayment), told the coin's
    // value and the level's difficulty multiplier.
    struct CoinPayment {
        int boardMode = 0;
        void (*pay)(float value, int multiplier) = nullptr;
    };
    static constexpr int kCoinPayments = 8;
    CoinPayment coinPayments[kCoinPayments] = {};

    // A sound effect through the game's own rules (mute, inactive window).
    FxHook<void(QMWave* sample, bool loop, float volume, float pitch)> playSfx{[](QMWave*, bool, float, float) {}};
    // A sound effect whose voice the caller adjusts; null when none started.
    // By default it asks the sound output, which answers with no voice while
    // it is closed, so it is harmless before the game exists.
    FxHook<QMActiveWave*(QMWave* sample, bool loop, float volume, float pitch)> playVoice{fxdefaults::playVoice};
};

// The hooks in force; every member is always callable.
FxHooks& fxHooks();
// Puts back the harmless defaults (tests call it between cases).
void resetFxHooks();
// Registers how a coin pays in the board mode's levels, in place of what was
// registered for it; null puts back the default. Past kCoinPayments modes a
// new one is refused (the answer is false).
bool setCoinPayment(int boardMode, void (*pay)(float value, int multiplier));

int fxScreenWidth();
int fxScreenHeight();
