// The game's whole flow on the real Game, played with the mouse and the
// keyboard on the sample data, from a fresh store to quitting: a profile made
// on the profile screen, the title screen, a set's map, its first level with
// the pause page's settings, the volcano and a challenge, the title screen's
// options, help and credits, and quitting by the sign. The program is then
// started again on the same store, and what the player set comes back.
// The run is compared step by step with its stored checksum trace and each
// screen with a stored picture (see FlowRun.h for how to store them again).
#include <gtest/gtest.h>

#include "FlowRun.h"
#include "audio/QMSound.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/Frontend.h"
#include "shell/MapMode.h"
#include "shell/PLGame.h"
#include "shell/ProfileMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/VolcanoMode.h"
#include "games/firework/RocketGame.h"
#include "games/stall/FruitGame.h"
#include "puzzle/BoardPlayer.h"
#include "puzzle/StackGame.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "widgets/StatsPanels.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetEdit.h"
#include "widgets/HelpW.h"
#include "widgets/OptionsWidgets.h"
#include "widgets/WidgetSlots.h"

namespace {

using namespace uires;

UIwidget* treeRoot(int t) { return uiResources ? uiResources->widgetTrees.get(t) : nullptr; }

bool shown(int t)
{
    UIwidget* w = treeRoot(t);
    return w && w->parent && w->isVisible();
}

class PlayThroughWholeFlow : public FlowRun {
protected:
    // A screen's shatter has flown apart after this many steps.
    static constexpr int kShatterFrames = 200;

    // What the program's start does before the game: the stored settings
    // read, the sound muted and the display chosen from them, on a display
    // that has full-screen modes.
    void startProgram()
    {
        Settings::setDefaults();
        Settings::load();
        WinShell::State& s = WinShell::state();
        s.muted = Settings::muteAll != 0;
        s.fullScreen = Settings::fullScreen != 0;
        s.any32Modes = true;
        // The program runs in its data folder, where the loose pictures are.
        s.currentDirectoryPath = std::string(PELNORA_BINARY_DIR) + "/data";
        load();
    }

    // What the program's end does after the game: the settings stored.
    void exitProgram()
    {
        shutdownGame();
        Settings::save();
    }

    // A new run of the program in the same process: a fresh game and UI
    // runtime over the store the last run left.
    void startAgain()
    {
        game.reset();
        input.reset();
        UIroot::shutdown();
        // The program's end returns the game's layers to their start.
        runStateResets(StateLayer::Fx);
        UIroot::startup(800, 600);
        input.emplace();
        loaderFinished.store(0);
        loaderFailed.store(0);
        WinShell::state().quitRequested = false;
        shutDown_ = false;
        startProgram();
    }

    // The message loop serves a full-screen request after the step that
    // made it: the window switches and the setting follows.
    void serveShell()
    {
        WinShell::State& s = WinShell::state();
        if (s.toggleRequested) {
            s.toggleRequested = false;
            s.fullScreen = !s.fullScreen;
            Settings::fullScreen = s.fullScreen ? 1 : 0;
        }
    }

    void press(Key key)
    {
        input->state().onKeyMessage(KeyMessage::KeyDown, key);
        frame();
        input->state().onKeyMessage(KeyMessage::KeyUp, key);
        frame();
    }

    // Typed one character a frame, as a person types.
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c) {
            input->state().onKeyMessage(KeyMessage::Char, *c);
            frames(3);
        }
    }

    // Drags a slider's knob from its middle to `part` of its width.
    void slide(EditVolumeW* slider, float part)
    {
        ASSERT_NE(slider, nullptr);
        const int y = static_cast<int>(slider->absY + slider->h / 2);
        drag(static_cast<int>(slider->absX + slider->w / 2), y, static_cast<int>(slider->absX + slider->w * part), y);
    }

    // Waits until a widget that sends `id` shows and takes clicks, as a
    // player waits for a button to arrive, then clicks it.
    bool clickWhenReady(int id, int maxFrames = 600)
    {
        if (!framesUntil([id] { return findClickable(id) != nullptr; }, maxFrames)) {
            ADD_FAILURE() << "nothing sends " << id << " within " << maxFrames << " steps";
            return false;
        }
        return clickId(id);
    }

    // Clicks and lets the shell serve what the click asked for.
    bool clickAndServe(int id)
    {
        const bool ok = clickId(id);
        serveShell();
        return ok;
    }

    // The campaign's progress that opens the easy builder run: the first
    // five levels of each set, as winning them would leave them (a won
    // level's results save the profile; the store keeps only completions).
    void earnTheEasyBuilderRun()
    {
        PelnoraProfile* p = currentProfile();
        ASSERT_NE(p, nullptr);
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < 5; ++i) {
                p->set(s).unlock(i);
                p->set(s).setCompleted(i);
            }
        p->save();
    }
};

TEST_F(PlayThroughWholeFlow, FromAFreshStoreToQuittingKeepsTheProfileAndSettings)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const int sfxBefore = Settings::sfxVolume;
    const bool mutedBefore = QMSound::isMuted();
    const bool fullBefore = WinShell::isFullScreen();

    // A fresh store starts on the profile screen, creating: the name typed
    // into the box, a face picked, OK, then Play!.
    leg("profile");
    auto* profiles = dynamic_cast<ProfileMode*>(ScreenState::currentScreen);
    ASSERT_NE(profiles, nullptr);
    frames(90);
    EXPECT_TRUE(profiles->creating);
    UIwidgetEdit* box = profiles->nameBox();
    ASSERT_NE(box, nullptr);
    // The box takes its own clicks: a press inside gives it the keys.
    click(static_cast<int>(box->absX + box->w / 2), static_cast<int>(box->absY + box->h / 2));
    type("Beach Comber");
    EXPECT_EQ(std::u16string(box->text), u"Beach Comber");
    ASSERT_TRUE(clickId(evl::EVL_PROFILE_CHARACTER_2));
    frames(60);
    screenshot("playthrough_flow_profile");
    ASSERT_TRUE(clickId(evl::EVL_PROFILE_CREATE));
    ASSERT_TRUE(hasCurrentProfile());
    EXPECT_EQ(std::u16string(currentProfileObject()->name()), u"Beach Comber");
    EXPECT_EQ(currentProfile()->character, 2);
    // The new player's row is the current one in the list, the card welcomes them.
    frames(60);
    screenshot("playthrough_flow_profile_made");
    ASSERT_TRUE(clickWhenReady(evl::EVL_PROFILE_REQUEST_LEAVE));

    leg("front");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600)) << "Play! leads to the title screen";
    frames(kShatterFrames);
    screenshot("playthrough_flow_front");

    // The firework set's map by its sign; its first level opens on the first
    // visit and the popup that says so closes by its button.
    leg("map");
    PelnoraProfile* profile = currentProfile();
    ASSERT_NE(profile, nullptr);
    LevelSetProgress& set = profile->set(0);
    ASSERT_TRUE(clickId(evl::EVL_FRONT_FIREWORK_MAP));
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 600));
    ASSERT_TRUE(framesUntil([&] { return !set.isLocked(0) && MapMode::unlockStep == 0; }, 600));
    UIwidget* holder = treeRoot(tree::TREE_POPUP_HOLDER);
    auto popupClose = [holder] { return holder && holder->parent ? findClickableIn(holder) : nullptr; };
    ASSERT_TRUE(framesUntil([&] { return popupClose() != nullptr; }, 300)) << "the first unlock is told";
    EXPECT_TRUE(clickWidget(popupClose()));
    frames(60);
    screenshot("playthrough_flow_map");

    // Level 1 by its button and Play!.
    leg("level");
    ASSERT_TRUE(clickId(evl::EVL_MAP_LEVEL_0));
    frames(30);
    // The pointer rests on the button: the level's panel shows its title and record.
    screenshot("playthrough_flow_map_level");
    ASSERT_TRUE(clickId(evl::EVL_MAP_PLAY));
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel) && LevelState::countdown <= 0; }, 600));
    frames(120);
    screenshot("playthrough_flow_level");

    // Escape pauses; the page's sound slider, mute and full screen; Resume.
    leg("pause");
    press(Key::Escape);
    frames(60);
    EXPECT_TRUE(LevelState::paused);
    ASSERT_TRUE(shown(tree::TREE_OPTIONS));
    screenshot("playthrough_flow_pause");
    ASSERT_NO_FATAL_FAILURE(slide(sfxVolumeSlider, 0.25f));
    frames(4);
    EXPECT_NEAR(Settings::sfxVolume, 64, 8);
    EXPECT_NE(Settings::sfxVolume, sfxBefore);
    ASSERT_TRUE(clickAndServe(evl::EVL_MUTE));
    EXPECT_NE(QMSound::isMuted(), mutedBefore);
    ASSERT_TRUE(clickAndServe(evl::EVL_FULL_SCREEN));
    EXPECT_NE(WinShell::isFullScreen(), fullBefore);
    ASSERT_TRUE(clickId(evl::EVL_RESUME));
    ASSERT_TRUE(framesUntil([] { return !LevelState::paused; }, 120));
    frames(20);

    // Escape again and "Quit level": back on the map, nothing won.
    press(Key::Escape);
    ASSERT_TRUE(clickWhenReady(evl::EVL_QUIT_LEVEL));
    leg("map again");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 600));
    EXPECT_FALSE(set.isCompleted(0));
    ASSERT_TRUE(clickWhenReady(evl::EVL_MAP_BACK));
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600));

    // The volcano by its sign, with the easy builder run earned: its unlock
    // is announced, its door opens the run's page, the easy button starts
    // the run on the level screen, and quitting it comes back here.
    leg("volcano");
    ASSERT_NO_FATAL_FAILURE(earnTheEasyBuilderRun());
    ASSERT_TRUE(clickWhenReady(evl::EVL_FRONT_VOLCANO));
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenVolcano); }, 600));
    // The doors take no click while an unlock waits to be told.
    frames(kShatterFrames);
    ASSERT_TRUE(framesUntil([] { return findClickable(evl::EVL_VOLCANO_DOOR_RUN_EASY) != nullptr; }, 1200))
        << "the earned door opens once the unlocks are told";
    frames(30);
    screenshot("playthrough_flow_volcano");
    ASSERT_TRUE(clickId(evl::EVL_VOLCANO_DOOR_RUN_EASY));
    ASSERT_TRUE(clickWhenReady(evl::EVL_VOLCANO_START));
    leg("challenge");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel); }, 600));
    // A run's first level may introduce it in a popup, closed by its button.
    ASSERT_TRUE(framesUntil([&] { return LevelState::countdown <= 0 || popupClose(); }, 900));
    if (UIwidget* close = popupClose()) {
        EXPECT_TRUE(clickWidget(close));
    }
    ASSERT_TRUE(framesUntil([] { return LevelState::countdown <= 0; }, 900));
    ASSERT_NE(LevelState::level, nullptr);
    EXPECT_TRUE(LevelState::level->volcanoChallenge);
    frames(120);
    screenshot("playthrough_flow_challenge");
    // Escape pauses only while no popup shows: a stall challenge may open on
    // a customer's introduction, answered first.
    if (UIwidget* close = popupClose()) {
        EXPECT_TRUE(clickWidget(close));
        frames(60);
    }
    press(Key::Escape);
    ASSERT_TRUE(clickWhenReady(evl::EVL_QUIT_LEVEL));
    leg("volcano again");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenVolcano); }, 600));
    ASSERT_TRUE(clickWhenReady(evl::EVL_VOLCANO_BACK));
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600));

    // The options by their sign: the clock stops; the ambience slider, mute
    // and full screen back and forth; accepting brings the hour back.
    leg("options");
    ASSERT_TRUE(clickWhenReady(evl::EVL_FRONT_OPTIONS));
    const float hour = FrontState::savedHour;
    EXPECT_FALSE(FrontState::clockRunning);
    frames(kShatterFrames);
    screenshot("playthrough_flow_options");
    ASSERT_NO_FATAL_FAILURE(slide(ambientVolumeSlider, 0.75f));
    frames(4);
    EXPECT_NEAR(Settings::ambVolume, 191, 8);
    ASSERT_TRUE(clickAndServe(evl::EVL_MUTE));
    EXPECT_EQ(QMSound::isMuted(), mutedBefore);
    ASSERT_TRUE(clickAndServe(evl::EVL_FULL_SCREEN));
    EXPECT_EQ(WinShell::isFullScreen(), fullBefore);
    ASSERT_TRUE(clickAndServe(evl::EVL_MUTE));
    ASSERT_TRUE(clickAndServe(evl::EVL_FULL_SCREEN));
    EXPECT_NE(QMSound::isMuted(), mutedBefore);
    EXPECT_NE(WinShell::isFullScreen(), fullBefore);
    ASSERT_TRUE(clickId(evl::EVL_OPTIONS_ACCEPT));
    EXPECT_TRUE(FrontState::clockRunning);
    EXPECT_NEAR(FrontState::hour, hour, 0.01f);

    // Help: the help button opens it at the topics page, a topic's button
    // and the arrow turn the pages, Topics goes back, Done closes it.
    leg("help");
    auto page = [] { return helpWindow ? helpWindow->firstChild : nullptr; };
    ASSERT_TRUE(clickWhenReady(evl::EVL_FRONT_HELP));
    EXPECT_FALSE(FrontState::clockRunning);
    frames(kShatterFrames);
    EXPECT_EQ(page(), treeRoot(tree::TREE_HELP_BASICS));
    screenshot("playthrough_flow_help");
    ASSERT_TRUE(clickId(evl::EVL_HELP_TOPIC_TIKI));
    frames(20);
    EXPECT_EQ(page(), treeRoot(tree::TREE_HELP_TIKI_1));
    ASSERT_TRUE(clickId(evl::EVL_HELP_NEXT));
    frames(20);
    EXPECT_EQ(page(), treeRoot(tree::TREE_HELP_TIKI_2));
    // A middle page: both arrows, and the page counter on its plate between them.
    screenshot("playthrough_flow_help_page");
    ASSERT_TRUE(clickId(evl::EVL_HELP_FIRST));
    frames(20);
    EXPECT_EQ(page(), treeRoot(tree::TREE_HELP_BASICS));
    ASSERT_TRUE(clickId(evl::EVL_PAGE_CLOSE_B));
    EXPECT_TRUE(FrontState::clockRunning);

    // Credits from the options page, Back to the options, accepted; and
    // Escape on the open scene shows the credits alone, Back closes them.
    leg("credits");
    ASSERT_TRUE(clickWhenReady(evl::EVL_FRONT_OPTIONS));
    ASSERT_TRUE(clickWhenReady(evl::EVL_CREDITS_SHOW));
    frames(150);
    ASSERT_TRUE(shown(tree::TREE_CREDITS));
    EXPECT_FALSE(shown(tree::TREE_OPTIONS));
    screenshot("playthrough_flow_credits");
    // Further on, the licences scroll by above the closing line.
    frames(480);
    screenshot("playthrough_flow_credits_licences");
    ASSERT_TRUE(clickId(evl::EVL_CREDITS_HIDE));
    frames(60);
    EXPECT_FALSE(shown(tree::TREE_CREDITS));
    ASSERT_TRUE(clickId(evl::EVL_OPTIONS_ACCEPT));
    EXPECT_TRUE(FrontState::clockRunning);
    frames(30);
    press(Key::Escape);
    EXPECT_FALSE(FrontState::clockRunning);
    ASSERT_TRUE(clickWhenReady(evl::EVL_PAGE_CLOSE));
    EXPECT_TRUE(FrontState::clockRunning);
    EXPECT_FALSE(shown(tree::TREE_CREDITS));

    // Quit by its sign: the request reaches the shell, and later clicks do nothing.
    leg("quit");
    ASSERT_TRUE(clickWhenReady(evl::EVL_QUIT));
    EXPECT_TRUE(WinShell::state().quitRequested);
    ASSERT_TRUE(clickId(evl::EVL_FRONT_OPTIONS));
    EXPECT_TRUE(FrontState::clockRunning) << "once quitting, the title screen takes no more clicks";
    frames(10);
    const int sfxSet = Settings::sfxVolume, ambSet = Settings::ambVolume;
    const bool mutedSet = QMSound::isMuted(), fullSet = WinShell::isFullScreen();
    exitProgram();

    // The program again on the same store: the title screen with the
    // profile, and the settings as they were left.
    leg("again");
    ASSERT_NO_FATAL_FAILURE(startAgain());
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600))
        << "a stored profile starts on the title screen";
    ASSERT_TRUE(hasCurrentProfile());
    EXPECT_EQ(std::u16string(currentProfileObject()->name()), u"Beach Comber");
    EXPECT_EQ(currentProfile()->character, 2);
    EXPECT_TRUE(currentProfile()->set(0).isCompleted(4));
    EXPECT_TRUE(currentProfile()->allUnlocksAnnounced());
    EXPECT_EQ(Settings::sfxVolume, sfxSet);
    EXPECT_EQ(Settings::ambVolume, ambSet);
    ASSERT_NE(sfxVolumeSlider, nullptr);
    ASSERT_NE(ambientVolumeSlider, nullptr);
    EXPECT_EQ(sfxVolumeSlider->value, sfxSet);
    EXPECT_EQ(ambientVolumeSlider->value, ambSet);
    EXPECT_EQ(QMSound::isMuted(), mutedSet);
    EXPECT_EQ(WinShell::isFullScreen(), fullSet);
    frames(30);
    compareTrace("playthrough_flow");
}

} // namespace

namespace {

// The volcano's easy builder run opens with its firework challenge, played
// on the firework game by the board player until its clock decides it; the
// run then goes on to its next challenge.
TEST_F(PlayThroughWholeFlow, TheBuilderRunsFireworkChallengePlaysToItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(selectProfile(u"Builder"));
    switchSubGame(ScreenFrontend, nullptr, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600));
    frames(kShatterFrames);
    ASSERT_NO_FATAL_FAILURE(earnTheEasyBuilderRun());
    leg("volcano");
    ASSERT_TRUE(clickWhenReady(evl::EVL_FRONT_VOLCANO));
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenVolcano); }, 600));
    frames(kShatterFrames);
    ASSERT_TRUE(framesUntil([] { return findClickable(evl::EVL_VOLCANO_DOOR_RUN_EASY) != nullptr; }, 1200));
    ASSERT_TRUE(clickId(evl::EVL_VOLCANO_DOOR_RUN_EASY));
    ASSERT_TRUE(clickWhenReady(evl::EVL_VOLCANO_START));
    leg("challenge");
    UIwidget* holder = treeRoot(tree::TREE_POPUP_HOLDER);
    auto popupClose = [holder] { return holder && holder->parent ? findClickableIn(holder) : nullptr; };
    // The run's challenges come in an order of its own; those before the
    // firework one are won at once, each ending on the breather between
    // challenges.
    const LevelDef* challenge = nullptr;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(framesUntil([&] { return onScreen(ScreenLevel) && LevelState::level != challenge; }, 3000));
        ASSERT_TRUE(framesUntil([&] { return LevelState::countdown <= 0 || popupClose(); }, 900));
        if (UIwidget* close = popupClose()) {
            EXPECT_TRUE(clickWidget(close));
        }
        ASSERT_TRUE(framesUntil([] { return LevelState::countdown <= 0; }, 900));
        ASSERT_NE(LevelState::level, nullptr);
        challenge = LevelState::level;
        if (dynamic_cast<RocketGame*>(currentGameManager))
            break;
        // Won at once: the goal met, or for the stall its first star target
        // reached as its clock runs out; a customer's introduction card on
        // the way is read and closed.
        LevelState::goalLeft = 0;
        LevelState::timeLeft = 0.05f;
        if (dynamic_cast<FruitGame*>(currentGameManager))
            FruitGame::run().starTargets[0] = 0;
        int shown = 0;
        ASSERT_TRUE(framesUntil(
            [&] {
                UIwidget* close = popupClose();
                shown = close ? shown + 1 : 0;
                if (close && shown > 30 && holder->isVisible()) {
                    EXPECT_TRUE(clickWidget(close));
                    shown = 0;
                }
                return LevelState::finished != 0;
            },
            900));
        // A card that came up with the win (the stall's first-star tip) is
        // read and closed; the level then goes on to its results.
        ASSERT_TRUE(framesUntil(
            [&] {
                UIwidget* close = popupClose();
                shown = close ? shown + 1 : 0;
                if (close && shown > 30 && holder->isVisible()) {
                    EXPECT_TRUE(clickWidget(close));
                    shown = 0;
                }
                return currentStatsPanel && findClickable(evl::EVL_CONTINUE) != nullptr;
            },
            900))
            << "the won challenge reaches its results page";
        continueFromResults();
        ASSERT_FALSE(HasFailure()) << "the breather leads on to the next challenge";
    }
    EXPECT_TRUE(challenge->volcanoChallenge);
    ASSERT_NE(dynamic_cast<RocketGame*>(currentGameManager), nullptr) << "the firework challenge plays its own game";
    // The board player builds what it can (the builders' wide pieces it
    // carries whole onto two columns) for its first moves, then the board
    // is left to the challenge's end.
    drawEvery = 4 * kDrawEvery;
    BoardPlayer player;
    for (int n = 0; n < 40000 && !LevelState::finished;) {
        BoardMove move;
        // The first full column pauses the level for its help page.
        if (UIwidget* ok = findClickable(evl::EVL_FIREWORK_DANGER_HELP_CLOSED)) {
            EXPECT_TRUE(clickWidget(ok));
            n += 6;
        } else if (StackGame* game = board(); game && player.movesMade < 60 && player.next(*game, move)) {
            drag(move.pressX, move.pressY, move.dropX, move.dropY);
            n += 11;
        } else {
            frame();
            ++n;
        }
    }
    drawEvery = kDrawEvery;
    EXPECT_TRUE(LevelState::finished) << "the challenge's clock decides it";
    screenshot("playthrough_challenge_firework_end");
    // A won firework challenge with one more to come rests on the breather;
    // otherwise the run's summary enters its total in the top five.
    continueFromResults("playthrough_challenge_firework_results");
    leg("next");
    // The run moves on: the next challenge or, when the run ends, the volcano.
    EXPECT_TRUE(framesUntil(
        [&] { return onScreen(ScreenVolcano) || (onScreen(ScreenLevel) && LevelState::level != challenge); }, 3000));
    compareTrace("playthrough_challenge_firework");
}

} // namespace
