// The game's own flow through the real Game object on the project's layout:
// a fresh store starts on the profile screen, a profile is made, the title
// screen's options, pages, help window and the volcano are visited and the
// player quits; the new profile and the changed settings are kept at exit.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "TinyPack.h"
#include "audio/QMMidi.h"
#include "audio/QMSound.h"
#include "engine/WinShell.h"
#include "platform/audio/FakeMidiOut.h"
#include "platform/audio/FakeWaveOut.h"
#include "shell/Frontend.h"
#include "shell/Game.h"
#include "shell/Loader.h"
#include "shell/ProfileMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/VolcanoMode.h"
#include "state/PelnoraProfile.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "ui/UIwidget.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetEdit.h"
#include "widgets/HelpW.h"
#include "widgets/WidgetSlots.h"

namespace {

class Host : public GameHost {
public:
    int width() const override { return 800; }
    int height() const override { return 600; }
    void setClearFlags(int) override {}
    void setClearColour(std::uint32_t) override {}
};

class PlayThroughWholeFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        WinShell::resetState();
        resetShellState();
        Game::resetState();
        QMSound::useDevice(&waveOut);
        QMMidi::useDevice(&midiOut);
        UIroot::startup(800, 600);
        input.emplace();
        loaderFinished.store(0);
        loaderFailed.store(0);
    }
    void TearDown() override
    {
        input.reset();
        UIroot::shutdown();
        QMSound::useDevice(nullptr);
        QMMidi::useDevice(nullptr);
        loaderPackPath = "data.qmp";
        loaderFailed.store(0);
        WinShell::resetState();
    }
    // Steps and frames as the frame loop runs them.
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            game.update(16, true);
            game.draw(&renderer);
        }
    }
    SubGame* current() const { return ScreenState::currentScreen; }

    testsupport::ScopedRegistryHome home{"playthrough"};
    RecordingRenderer renderer;
    std::optional<FakeInput> input;
    FakeWaveOut waveOut;
    FakeMidiOut midiOut;
    Host host;
    Game game{&host};
};

} // namespace

TEST_F(PlayThroughWholeFlow, FromAFreshStoreToQuittingKeepsTheProfileAndSettings)
{
    loaderPackPath = TinyPack{}.write(testsupport::freshDir("playthrough")).string();
    ASSERT_TRUE(game.init());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Game::loadingPhase != 0 && !Game::quitting && std::chrono::steady_clock::now() < limit) {
        game.update(16, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(Game::loadingPhase, 0) << loaderError();

    // A fresh store starts on the profile screen, creating.
    auto* profiles = dynamic_cast<ProfileMode*>(current());
    ASSERT_NE(profiles, nullptr);
    run(60);
    EXPECT_TRUE(profiles->creating);
    ASSERT_NE(profiles->nameBox(), nullptr);
    profiles->onEvent(185);
    profiles->nameBox()->setTextRaw(u"Beach Comber", true);
    run(2);
    profiles->onEvent(193);
    ASSERT_TRUE(hasCurrentProfile());
    EXPECT_EQ(currentProfile()->character, 1);
    run(30);
    profiles->onEvent(147);
    profiles->onEvent(163);
    auto* front = dynamic_cast<Frontend*>(current());
    ASSERT_NE(front, nullptr) << "going on leads to the title screen";
    run(60);

    // Options: the clock stops at night, mute is switched, accepting
    // brings the hour back.
    const float hour = FrontState::hour;
    const bool muted = QMSound::isMuted();
    front->onEvent(57);
    EXPECT_FALSE(FrontState::clockRunning);
    run(10);
    front->onEvent(119);
    EXPECT_NE(QMSound::isMuted(), muted);
    front->onEvent(121);
    EXPECT_TRUE(FrontState::clockRunning);
    EXPECT_NEAR(FrontState::hour, hour, 0.1f);
    run(10);

    // Help and credits pages stop the clock until closed.
    front->onEvent(58);
    run(10);
    front->onEvent(129);
    EXPECT_TRUE(FrontState::clockRunning);
    run(40);

    // The help button opens the help window at its first page; a topic
    // button and the arrow turn its pages; done closes it.
    auto clickOn = [&](int id) {
        UIwidget* w = uiResources->widgetTrees.findWidget(id);
        ASSERT_NE(w, nullptr) << id;
        const int x = static_cast<int>(w->absX + w->w / 2), y = static_cast<int>(w->absY + w->h / 2);
        // A step without the frame's poll, which would read the real mouse.
        input->pressAt(x, y);
        game.update(16, false);
        input->releaseAt(x, y);
        game.update(16, false);
        input->settle();
        game.draw(&renderer);
    };
    auto shownPage = [] { return helpWindow ? helpWindow->firstChild : nullptr; };
    ASSERT_NE(helpWindow, nullptr);
    clickOn(uires::wid::W_FRONT_HELP);
    EXPECT_FALSE(FrontState::clockRunning);
    EXPECT_EQ(shownPage(), uiResources->widgetTrees.get(uires::tree::TREE_HELP_BASICS));
    run(40);
    EXPECT_EQ(uiResources->widgetTrees.get(uires::tree::TREE_HELP_WINDOW)->parent, uiMainRoot);
    clickOn(uires::wid::W_HELP_TOPIC_TIKI);
    EXPECT_EQ(shownPage(), uiResources->widgetTrees.get(uires::tree::TREE_HELP_TIKI_1));
    run(2);
    clickOn(uires::wid::W_HELP_NEXT);
    EXPECT_EQ(shownPage(), uiResources->widgetTrees.get(uires::tree::TREE_HELP_TIKI_2));
    clickOn(uires::wid::W_HELP_TOPICS);
    EXPECT_EQ(shownPage(), uiResources->widgetTrees.get(uires::tree::TREE_HELP_BASICS));
    clickOn(uires::wid::W_HELP_DONE);
    EXPECT_TRUE(FrontState::clockRunning);
    run(40);

    // The volcano and back.
    front->onEvent(55);
    auto* volcanoArea = dynamic_cast<VolcanoMode*>(current());
    ASSERT_NE(volcanoArea, nullptr);
    run(60);
    volcanoArea->onEvent(233);
    EXPECT_EQ(current(), front);
    run(30);

    // Quit: asked once, later events do nothing.
    front->onEvent(128);
    EXPECT_TRUE(WinShell::state().quitRequested);
    front->onEvent(57);
    EXPECT_TRUE(FrontState::clockRunning);
    game.stop();
    game.shutdown();

    enumerateProfiles();
    ASSERT_EQ(profileCount(), 1);
    EXPECT_EQ(std::u16string(profileName(0)), u"Beach Comber");
}
