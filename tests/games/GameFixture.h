#pragma once
// The games tests' fixture: the puzzle fixture with one game controller and
// the fixture's own mouse in place of the program's, and the level played
// step by step from its set-up past the start delay and the countdown.
// LayoutGameTest also loads the project's layout and starts the effects with
// the level's hooks, for the games that build their screens from it.
#include "puzzle/PuzzleFixture.h"

#include <memory>
#include <string>

#include "engine/QMInput.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "games/GameFactory.h"
#include "puzzle/GameManager.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "support/RecordingRenderer.h"
#include "ui/UIResourceSet.h"
#include "widgets/ProjectLayout.h"

template <class Game>
class GameTest : public PuzzleTest {
protected:
    std::unique_ptr<Game> game;
    QMInput input;

    // One step of the level as the test's screen makes it.
    virtual void step(float dt = 0.016f) = 0;

    // The fixture's mouse as the program's (given back by releaseLevel).
    void takeInput()
    {
        previousInput = uiInput;
        uiInput = &input;
    }
    // The controller made from the program-start values, as the current one.
    void makeGame()
    {
        Game::resetState();
        game = std::make_unique<Game>();
        currentGameManager = game.get();
    }
    // The controller gone, and its pops with it.
    void dropGame()
    {
        game.reset();
        clearPops();
    }
    // The controller, the level and its set no longer current; the
    // program's mouse back.
    void releaseLevel()
    {
        currentGameManager = nullptr;
        currentLevelSet = nullptr;
        uiInput = previousInput;
        LevelState::level = nullptr;
    }
    // Set up on the level with its clock started.
    void setUpLevel(LevelDef* def)
    {
        game->setup(def);
        game->startClock(def->timeLimit);
    }
    // Set up on the level, past the start delay and the countdown (at most
    // maxSteps steps).
    void beginLevel(LevelDef* def, int maxSteps = 400)
    {
        setUpLevel(def);
        for (int i = 0; i < maxSteps && (LevelState::countdown > 0 || LevelState::startDelay > 0); ++i)
            step();
    }

private:
    QMInput* previousInput = nullptr;
};

// How many more glyphs `draw` (a function of the renderer) draws when the
// layout's string `id` grows by two letters: 2 when the draw writes that
// string once, 0 when it does not write it.
template <class Draw>
long glyphsGainedByString(int id, Draw draw)
{
    auto glyphs = [&] {
        RecordingRenderer g;
        draw(&g);
        return static_cast<long>(g.callsOf("drawSpritePointsSubColour").size());
    };
    const long before = glyphs();
    const std::u16string longer = std::u16string(uiResources->strings.get(id)) + u"WW";
    auto* text = new UIstring[longer.size() + 1];
    std::copy(longer.begin(), longer.end(), text);
    text[longer.size()] = 0;
    UIstring* original = uiResources->strings.replace(id, text);
    const long after = glyphs();
    delete[] uiResources->strings.replace(id, original);
    return after - before;
}

template <class Game>
class LayoutGameTest : public GameTest<Game> {
protected:
    std::unique_ptr<UIResourceSet> resources;

    // The project's layout, the puzzle fixture and the effects with the
    // level's hooks and the games' registrations, and the fixture's mouse. A derived SetUp goes on only
    // without a fatal failure here.
    void SetUp() override
    {
        {
            RecordingRenderer loading; // pictures are made for the current renderer
            resources = loadProjectUi();
        }
        ASSERT_NE(resources, nullptr) << "the sample layout is built with the tests";
        uiResources = resources.get();
        PuzzleTest::SetUp();
        initFx();
        installLevelFxHooks();
        // Each game's part in the shared layers, as the level screen has it.
        registerGames();
        this->takeInput();
    }
    void TearDown() override
    {
        this->dropGame();
        clearFx();
        shutdownFx();
        resetFxHooks();
        this->releaseLevel();
        PuzzleTest::TearDown();
        uiResources = nullptr;
    }
};
