// The start-up pictures as the game draws them on each renderer, at each
// loading phase: the first picture rising from black, the first picture
// bright, the second picture, and the first frame of the shatter into the
// first screen. Each frame is compared with a stored picture, the same for
// both renderers (tests/expected/splash_<phase>.png). Store them from the
// software device with PELNORA_UPDATE_GOLDENS=1 and a filter on
// '*SplashPhases*software', and look at them before committing them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/Golden.h"
#include "audio/QMMidi.h"
#include "audio/QMSound.h"
#include "platform/CrtRand.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "platform/audio/FakeMidiOut.h"
#include "platform/audio/FakeWaveOut.h"
#include "platform/d3d/SoftDevice.h"
#include "puzzle/PuzzleGlobals.h"
#include "render/GLTestWindow.h"
#include "render/QMGraphicsDX.h"
#include "shell/Game.h"
#include "shell/Loader.h"
#include "shell/ShellGlobals.h"
#include "support/FakeInput.h"
#include "support/TestRegistry.h"
#include "ui/UIwidget.h"

namespace {

constexpr int kW = 800, kH = 600;

struct NullPresenter : SoftPresenter {
    bool present(const SoftFrame&, SoftWindowHandle) override { return true; }
};

class SplashHost : public GameHost {
public:
    int width() const override { return kW; }
    int height() const override { return kH; }
    void setClearFlags(int) override {}
    void setClearColour(std::uint32_t) override {}
};

// Runs the game from its start on the renderer the parameter names
// ("software": the Direct3D renderer on the software device; "gl": the GL
// renderer on Mesa, skipped where no context can be made).
class SplashPhases : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        WinShell::resetState();
        resetShellState();
        Game::resetState();
        LevelState::resetToStart();
        Settings::setDefaults();
        WinShell::state().fullScreen = false;
        WinShell::state().colourDepth = 32;
        // The program runs in its data folder, where the loose pictures are.
        WinShell::state().currentDirectoryPath = std::string(PELNORA_BINARY_DIR) + "/data";
        QMGraphics::rememberedBlendMode = 0;
        if (GetParam() == "gl") {
            gl_ = std::make_unique<GLTestWindow>(kW, kH);
            if (!gl_->ok())
                GTEST_SKIP() << gl_->reason();
            g_ = &gl_->gl();
        } else {
            softSeams().clear();
            softSeams().overrideModes = true;
            softSeams().desktopMode = SoftDisplayMode{1024, 768, 60, SoftFormat::X8R8G8B8};
            softSeams().modes = {SoftDisplayMode{kW, kH, 60, SoftFormat::X8R8G8B8}};
            softSeams().presenter = std::make_shared<NullPresenter>();
            dx_ = std::make_unique<QMGraphicsDX>(kW, kH);
            ASSERT_TRUE(dx_->initApi());
            ASSERT_TRUE(dx_->createDevice());
            g_ = dx_.get();
        }
        QMSound::useDevice(&waveOut_);
        QMMidi::useDevice(&midiOut_);
        UIroot::startup(kW, kH);
        input_.emplace();
        input_->moveTo(kW / 2, kH / 2);
        loaderFinished.store(0);
        loaderFailed.store(0);
        loaderPackPath = std::string(PELNORA_BINARY_DIR) + "/data/data.qmp";
    }

    void TearDown() override
    {
        if (game_) {
            if (frameOpen_)
                g_->endFrame();
            game_->stop();
            game_->shutdown();
            game_.reset();
        }
        input_.reset();
        UIroot::shutdown();
        QMSound::useDevice(nullptr);
        QMMidi::useDevice(nullptr);
        loaderPackPath = "data.qmp";
        loaderFailed.store(0);
        dx_.reset();
        gl_.reset();
        softSeams().clear();
        WinShell::resetState();
    }

    // Steps until the game's timer for the picture shown reaches `timer` (or
    // the phase ends).
    void stepTo(int phase, int timer)
    {
        while (Game::loadingPhase == phase && Game::phaseTimer - 16 >= timer && !Game::quitting)
            game_->update(16, true);
    }

    void stepThrough(int phase)
    {
        while (Game::loadingPhase == phase && !Game::quitting)
            game_->update(16, true);
    }

    // Draws a frame as the frame loop does and compares it with its picture.
    // As in the frame loop, the frame stays open through the steps that
    // follow (the shatter's snapshot is drawn during a step), and ends just
    // before the next one begins.
    void frameMatches(const std::string& phase)
    {
        if (frameOpen_)
            g_->endFrame();
        frameOpen_ = true;
        if (dx_) {
            dx_->beginFrame(nullptr, 0xFF000000u, 3);
            dx_->clearFrame(nullptr, 0xFF000000u, 3);
            dx_->resetView();
            dx_->reset(kW, kH);
            dx_->resetView();
        } else {
            ASSERT_TRUE(gl_->begin(0xFF000000u));
        }
        game_->draw(g_);
        CaptureBitmap shot;
        if (dx_) {
            // The software device draws what it was sent at the frame's end.
            dx_->endFrame();
            ASSERT_TRUE(dx_->captureScreen(shot));
            dx_->beginFrame(nullptr, 0xFF000000u, 3);
        } else {
            ASSERT_TRUE(gl_->gl().captureScreen(shot));
        }
        // The renderers' rounding differs a little, and so may drivers'; a
        // wrong source or a wrong phase differs everywhere.
        matchesGolden("splash_" + phase, shot, 8, kW * kH / 200);
    }

    std::unique_ptr<GLTestWindow> gl_;
    std::unique_ptr<QMGraphicsDX> dx_;
    QMGraphics* g_ = nullptr;
    testsupport::ScopedRegistryHome home_{"splash"};
    FakeWaveOut waveOut_;
    FakeMidiOut midiOut_;
    std::optional<FakeInput> input_;
    SplashHost host_;
    std::optional<Game> game_;
    bool frameOpen_ = false;
};

TEST_P(SplashPhases, EachLoadingPhaseShowsItsWholePicture)
{
    game_.emplace(&host_);
    ASSERT_TRUE(game_->init());
    ASSERT_NE(Game::splashPicture, nullptr) << "splash.jpg is built beside the pack";
    ASSERT_NE(Game::nextSplashPicture, nullptr) << "loader.jpg is built beside the pack";

    stepTo(1, Game::kPictureMs - 500); // half way up from black
    ASSERT_EQ(Game::loadingPhase, 1);
    frameMatches("rising");

    stepTo(1, Game::kPictureMs / 2);
    ASSERT_EQ(Game::loadingPhase, 1);
    frameMatches("bright");

    stepThrough(1);
    stepTo(2, Game::kPictureMs / 2);
    ASSERT_EQ(Game::loadingPhase, 2);
    frameMatches("second");

    stepThrough(2);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!loaderFinished.load() && !loaderFailed.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(loaderFailed.load()) << loaderError();
    ASSERT_TRUE(loaderFinished.load()) << "the sample pack did not load within two minutes";
    // The shatter's pieces come from the game's sequence: the same start
    // whatever ran before in the process.
    qmSrand(1);
    for (int i = 0; i < 10 && Game::loadingPhase != 0; ++i)
        game_->update(16, true);
    ASSERT_EQ(Game::loadingPhase, 0) << loaderError();
    // The shatter draws the snapshot in triangles, which neither renderer
    // shifts by half a pixel: their pixel centres lie half a pixel apart, so
    // GL samples the picture half a pixel from the other renderer and has a
    // picture of its own.
    frameMatches(dx_ ? "shatter" : "shatter_gl");
}

INSTANTIATE_TEST_SUITE_P(Renderers, SplashPhases, ::testing::Values("software", "gl"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

} // namespace
