/*
 * Runs the level screen around the controller of whichever game the level's kind selects. enter()
 * resets the screen, fills in the hooks through which the puzzle core and the results pages call
 * back, and starts the level it is given. From then on update() steps the controller, clock and
 * effects, and draw() paints the result in a fixed back-to-front order. onEvent() offers each UI
 * event to a chain of handlers before the current controller sees it, and some of these open the
 * pause page or leave the screen. The parts share LevelState, the popupShown flag and the current
 * manager and run globals, which startLevel() sets before the controller's setup.
 */
#include "shell/PLGame.h"
#include "ui/UILookup.h"
#include "state/TileKinds.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <vector>

#include "audio/QMSound.h"
#include "audio/QMWave.h"
#include "engine/QMInput.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "fx/Effect.h"
#include "games/GameFactory.h"
#include "games/GameHooks.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/FxUi.h"
#include "fx/Fireworks.h"
#include "fx/Scenery.h"
#include "fx/Transitions.h"
#include "platform/Window.h"
#include "puzzle/GameManager.h"
#include "puzzle/Hud.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "shell/LoadedAssets.h"
#include "shell/PLGameParts.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/VolcanoMode.h"
#include "state/Ambient.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/TextFormat.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetT.h"
#include "ui/UINames.h"
#include "widgets/HelpW.h"
#include "widgets/StatsPanels.h"
#include "widgets/OptionsWidgets.h"
#include "widgets/WidgetSlots.h"

using namespace plgameparts;

namespace {

// The level screen's camera.
constexpr float kFieldOfView = 0.523583f;
constexpr float kNearPlane = 8.0f;
constexpr float kCameraZ = -28.0f;

// Sequences on the game player during which the pause page may not open,
// besides those each game's descriptor names.
const int kNoPauseSequences[] = {
    uires::seq::SEQ_TIP_POPUP,
    uires::seq::SEQ_CHALLENGE_INTRO,
};

// The trees the main UI pass leaves out and draws over the greyed backdrop
// instead, in their drawing order; kHudTree stands for the board's HUD tree.
constexpr int kHudTree = -1;
constexpr int kLateTrees[] = {
    uires::tree::TREE_POPUP_HOLDER,     kHudTree,
    uires::tree::TREE_LEVEL_TOP_PANEL,  uires::tree::TREE_LEVEL_OVER_HUD_PANEL,
    uires::tree::TREE_LEVEL_BUTTON,     uires::tree::TREE_VOLCANO_BUTTONS,
    uires::tree::TREE_HELP_WINDOW,      uires::tree::TREE_OPTIONS,
    uires::tree::TREE_RESULTS_FRAME,    uires::tree::TREE_RESULTS_TITLE,
    uires::tree::TREE_RESULTS_CONTINUE, uires::tree::TREE_MAP_BADGE,
    uires::tree::TREE_STAR_MESSAGE,     uires::tree::TREE_LEVEL_PAGE_PANEL,
    uires::tree::TREE_SHOP_DIALOG,      uires::tree::TREE_CREDITS,
};
// lateTrees() fills a caller's array by index from this table, so both lengths must change
// together.
static_assert(std::size(kLateTrees) == PLGame::kLateTreeCount);

// The ambient samples of the map and the title screen, held low under play.
const struct {
    // update() moves each sample towards its volume here on every step, even while the screen is
    // leaving.
    SampleId sample;
    float volume;
} kAmbientDim[] = {
    {SfxBeachWaves, 0.125f}, {SfxSeagull, 0.025f},     {SfxChirp1, 0.0625f}, {SfxChirp2, 0.0625f},
    {SfxChirp3, 0.0625f},    {SfxChirpShort2, 0.025f}, {SfxTweet1, 0.0625f},
};

// The spotlight's hole is cut within the board's band of the screen.
constexpr int kSpotlightClip[4] = {170, 0, 630, 600};
// Bit of a level's frameFlags that turns the spotlight on: update() then runs the flicker, and
// draw() lays the mask and moves the front pops above it.
constexpr int kSpotlightFlag = 0x800000;

// Null while no resource set is loaded.
UISequence* sequence(int index) { return uiResources ? uiResources->sequences.get(index) : nullptr; }

// Whether one of the level's own pages (a lesson page, a tip, the level's or
// a challenge's introduction, the danger help, a customer's card) is coming
// in on the player.
bool levelPageComingIn(UISequencePlayer* player)
{
    if (!player)
        return false;
    for (int s : kNoPauseSequences)
        if (player->isRunning(sequence(s)))
            return true;
    // Every game's descriptor is asked, not just the running one's, so the caller needn't know
    // which game owns the page.
    for (const GameDescriptor* game : gameDescriptors())
        for (int s : game->noPauseSequences)
            if (player->isRunning(sequence(s)))
                return true;
    return false;
}

// The level's clock waits while anything runs or waits on the screen's
// sequence player.
bool screenSequenceBusy() { return uiSequencePlayer && uiSequencePlayer->busy(); }

// Repeated at the start of each update(), so a lens changed elsewhere lasts only until the next
// step. The projection is rebuilt last, once both fields hold their new values.
void setLens(GDCamera& c)
{
    c.fov = kFieldOfView;
    c.zNear = kNearPlane;
    c.updateProjection();
}

// A tree without a parent is not on screen, and draw() then leaves its visibility alone.
bool attached(UIwidget* w) { return w && w->parent; }

bool windowMinimised()
{
    Window* w = WinShell::mainWindow();
    return w && w->isMinimised();
}

void setFireworkVolumes(float pop, float crackle)
{
    if (distantPopSample)
        distantPopSample->volume = pop;
    for (QMWave* c : crackleSamples)
        if (c)
            c->volume = crackle;
}

// The HUD plaque of the game's scenery, the plain one for a scenery without
// its own; the stall's without a level.
int hudTree(const LevelDef* def, const GameDescriptor* game)
{
    if (!def)
        return uires::tree::TREE_HUD_SMOOTHIE;
    const GameScenery* scenery = sceneryOf(def, game);
    // A negative index marks a scenery without a plaque of its own; 0 is an ordinary tree.
    return scenery && scenery->hudTree >= 0 ? scenery->hudTree : uires::tree::TREE_HUD_OTHER;
}

// The destructor leaves the hooks from enter() installed, so they look the screen up through this
// pointer at each call and test it for null instead of holding on to the object.
PLGame* thePLGame = nullptr;

// Progress of the running level, recorded in the set the map showed.
void markCurrentLevelCompleted()
{
    if (currentLevelSet)
        currentLevelSet->setCompleted(currentLevelSet->current);
}

// False without a current set, so a level started outside one never counts as completed.
bool currentLevelCompleted() { return currentLevelSet && currentLevelSet->isCompleted(currentLevelSet->current); }

void saveProfile()
{
    if (PelnoraProfile* p = currentProfile())
        p->save();
}

// The level clock fills the greyed backdrop before it opens the results.
void snapshotLevelScreen()
{
    if (PLGame* screen = getPLGame())
        screen->snapshotPLGame();
}

} // namespace

PLGame* getPLGame() { return thePLGame; }

PLGame::PLGame()
{
    setLens(camera);
    camera.position = Vec3{0, 0, kCameraZ};
    resetTilePictureStats();
    // One controller per game, in the slot order of controllerSlot.
    for (const GameDescriptor* game : gameDescriptors())
        controllers_.push_back(game->makeController());
    // Slot 0 stands in until startLevel() chooses, with the matching descriptor beside it, so the
    // controller and game_ agree from the start.
    current_ = controllers_.empty() ? nullptr : controllers_[0].get();
    game_ = gameDescriptor(0);
    thePLGame = this;
}

PLGame::~PLGame()
{
    // The globals are cleared only if they still point at what this screen owns, and before those
    // objects die, so no one is left with a dangling pointer and another screen's manager or run
    // is not disturbed.
    if (::currentGameManager == current_)
        ::currentGameManager = nullptr;
    if (::currentGameRun == levelRun_.get())
        ::currentGameRun = nullptr;
    levelRun_.reset();
    for (auto& c : controllers_)
        c.reset();
    // Created by the first enter() and kept for later ones, so it may still be null here, which
    // delete accepts.
    delete backdropSnapshot_;
    // A newer screen may have registered itself already, and its registration has to survive.
    if (thePLGame == this)
        thePLGame = nullptr;
}

int PLGame::controllerSlot(int kind) { return gameSlot(kind); }

// An index outside the table gives null, which startLevel() takes to mean that the present
// controller stays.
GameManager* PLGame::controller(int slot) const
{
    return slot >= 0 && slot < static_cast<int>(controllers_.size()) ? controllers_[slot].get() : nullptr;
}

ShapeSet* PLGame::fadeOutShape() { return circleShape; }

ShapeSet* PLGame::fadeInShape() { return circleShape; }

void PLGame::shake(float strength, float duration)
{
    shakeStrength = std::max(shakeStrength, strength);
    shakeTime = std::max(shakeTime, duration);
}

void PLGame::enter(void* param)
{
    levelQuit = false;
    shopScreenShown = false;
    pauseShown = false;
    liveCoinCount = 0;
    // draw() reads this widget's y as the opacity of the greyed backdrop, so zero removes any grey
    // left from an earlier visit.
    if (UIwidget* fader = uiTree(uires::tree::TREE_BACKDROP_ALPHA))
        fader->y = 0;
    if (!backdropSnapshot_)
        backdropSnapshot_ = newSpriteFromPixels(16, 16, nullptr);
    initScenery();
    leaving = false;
    if (gameHost)
        gameHost->setClearColour(0xFF8080FFu);
    // The profile hears of the level's end through the puzzle core's hooks.
    if (!levelHooks.markCurrentLevelCompleted)
        levelHooks.markCurrentLevelCompleted = markCurrentLevelCompleted;
    if (!levelHooks.saveProfile)
        levelHooks.saveProfile = saveProfile;
    if (!levelHooks.snapshotScreen)
        levelHooks.snapshotScreen = snapshotLevelScreen;
    if (!levelHooks.currentLevelCompleted)
        levelHooks.currentLevelCompleted = currentLevelCompleted;
    if (!levelHooks.volcanoDifficulty)
        levelHooks.volcanoDifficulty = challengeDifficulty;
    if (!levelHooks.sequenceBusy)
        levelHooks.sequenceBusy = screenSequenceBusy;
    if (!levelHooks.showChallengeIntro)
        levelHooks.showChallengeIntro = [] {
            if (VolcanoMode* v = volcanoScreen())
                v->showChallengeIntro();
        };
    // The shell's own: the game cursor, screen sequences, trees, the mouse.
    installShellLevelHooks();
    // A level ends on its results panel (each game registered its own at
    // start-up), which reads the games' results and the volcano run.
    if (!levelHooks.showStatsPanel)
        levelHooks.showStatsPanel = showStatsPanel;
    // The Smoothie Stall and the tiki game leave a finished level through
    // this screen: their between-levels page, the map, the next challenge or
    // the next level.
    gameShellHooks.betweenLevelsShown = [] { return shopScreenShown; };
    // The shell and results hooks are assigned afresh on each entry, without the test used for the
    // level hooks.
    gameShellHooks.setBetweenLevelsShown = [](bool shown) { shopScreenShown = shown; };
    gameShellHooks.setLevelButtonCommand = [](int id) {
        if (PLGame* screen = getPLGame())
            screen->setLevelButtonCommand(id);
    };
    gameShellHooks.leaveForMap = [] {
        if (PLGame* screen = getPLGame())
            screen->leaveForMap();
    };
    gameShellHooks.leaveForNextChallenge = [] {
        if (PLGame* screen = getPLGame())
            screen->leaveForNextChallenge();
    };
    gameShellHooks.playLevel = [](LevelDef* level) { switchSubGame(ScreenLevel, level, true); };
    resultsHooks.challengeTable = challengeTypeIndex;
    // With no volcano screen the mode queries answer -1 and hasNextChallenge answers false.
    resultsHooks.currentChallengeMode = [] {
        VolcanoMode* v = volcanoScreen();
        return v ? v->currentChallengeMode() : -1;
    };
    resultsHooks.queuedChallengeMode = [](int i) {
        VolcanoMode* v = volcanoScreen();
        return v ? v->queuedChallengeMode(i) : -1;
    };
    resultsHooks.hasNextChallenge = [] {
        VolcanoMode* v = volcanoScreen();
        return v && v->hasNextChallenge();
    };
    resultsHooks.cancelNextChallenge = [] {
        if (VolcanoMode* v = volcanoScreen())
            v->cancelNextChallenge();
    };
    // The parameter must be a LevelDef or null, as the cast cannot check it. With null no level is
    // started and the present controller stays.
    if (auto* def = static_cast<LevelDef*>(param))
        startLevel(def);
    // update() takes this down to 0 over one second of play without a popup, and back up to 1 over
    // one second after the level finishes. The centre position below holds until a step reads the
    // cursor.
    spotlightFade = 1.0f;
    spotlightX = gameWidth() * 0.5f;
    spotlightY = gameHeight() * 0.5f;
    // Cleared after startLevel(), so a shake asked for during the level's setup does not carry
    // into play.
    shakeTime = shakeStrength = 0;
    shakeX = shakeY = lateShakeX = lateShakeY = 0;
}

// Needs a non-null definition and a current controller. The order matters: old effects go first,
// then the controller and its run are published, and only then does the controller build the level
// and start its clock.
void PLGame::startLevel(LevelDef* def)
{
    clearPops();
    clearFx();
    // Set before setup() so that whatever it calls finds this level's tile size and not the last
    // one's.
    LevelState::tileWidth = def->tileWidth;
    LevelState::tileHeight = def->tileHeight;
    const int slot = controllerSlot(def->kind);
    // The controller and its descriptor change together; a kind without a controller keeps the
    // previous pair, so they still match.
    if (GameManager* chosen = controller(slot)) {
        current_ = chosen;
        game_ = gameDescriptor(slot);
    }
    ::currentGameManager = current_;
    // The last level's record goes only now: its results were readable
    // until this level started.
    ::currentGameRun = nullptr;
    // makeRun() runs first and the old run is destroyed by the assignment. The global is null
    // throughout, so nothing called on the way can reach the dying run.
    levelRun_ = game_ && game_->makeRun ? game_->makeRun() : nullptr;
    ::currentGameRun = levelRun_.get();
    current_->resetScore();
    ::popupShown = 0;
    current_->setup(def);
    current_->startClock(def->timeLimit);
}

// One step of the level, with ms in milliseconds. The lens and the ambient volumes are handled
// before the first early return, so they go on while the screen is leaving.
void PLGame::update(int ms)
{
    setLens(camera);
    const float dt = static_cast<float>(ms) * 0.001f;
    for (const auto& a : kAmbientDim)
        approachVolume(dt, sample(a.sample), a.volume);
    if (leaving || !current_)
        return;
    // The decay is per step and not per second: a strength of 6 becomes 5.4, then 4.86. Time is
    // taken off first, so the step that uses it up already yields zero offsets below.
    if (shakeTime > 0) {
        shakeTime -= dt;
        shakeStrength *= 0.9f;
    }
    // The next frame's shake and spotlight flicker are drawn here, not by the
    // frame, so a level plays the same however often it is drawn.
    auto offset = [this] { return shakeTime > 0 ? frand(2 * shakeStrength) - shakeStrength : 0.0f; };
    // The main UI and the late trees get separate pairs, so the two shake apart from each other.
    // Without a shake no random number is drawn here.
    shakeX = offset();
    shakeY = offset();
    lateShakeX = offset();
    lateShakeY = offset();
    // A smoothed random walk towards a target between 0.25 and 0.5. From 0.5, a draw of 0 gives
    // 0.35 + 0.075 = 0.425, so the light wavers rather than jumps.
    if (LevelState::level && (LevelState::level->frameFlags & kSpotlightFlag))
        spotlightFlicker = 0.7f * spotlightFlicker + 0.3f * (0.25f + 0.25f * frand01());
    camera.position = Vec3{0, 0, kCameraZ};
    camera.rotation = Matrix3::identity;
    // Read once, so a popup that opens or closes during this step changes the branches below only
    // from the next step.
    const bool popup = ::popupShown != 0;
    // The key is taken from the queue before the other tests, so an Escape pressed under a popup
    // or after the level is decided is used up and does not open the pause page later.
    if (uiInput && uiInput->popKey() == KeyEscape && !popup && !levelDecided())
        requestPause();
    if (leaving)
        return;
    if (!pauseShown)
        updateScenery(dt);
    // Under a popup the controller and the clock are still called, but with zero time, so nothing
    // timed by them moves on.
    if (popup) {
        current_->update(0);
        current_->tickClock(0);
    } else {
        current_->update(dt);
        if (LevelState::level && LevelState::level->endless)
            current_->updateSpeed();
        current_->tickClock(dt);
    }
    // Tested before checkLevelEnd(), so a level that ends in this step takes the finished branch
    // only from the next one.
    if (!LevelState::finished) {
        if (!popup) {
            spotlightFade = std::max(0.0f, spotlightFade - dt);
            if (uiInput) {
                spotlightX = static_cast<float>(uiInput->cursorX);
                spotlightY = static_cast<float>(uiInput->cursorY);
            }
        }
        current_->checkLevelEnd();
        setFireworkVolumes(0.75f, 1.0f);
    } else {
        // Repeated on each step after the end, so a hand picked up late is dropped as well.
        current_->dropHand();
        spotlightFade = std::min(1.0f, spotlightFade + dt);
        setFireworkVolumes(0.3f, 0.3f);
        // About one step in a hundred starts a burst, and only after a level that was not lost.
        if (playsInBay(LevelState::level, game_) && !LevelState::lost && frand01() < 0.01f)
            celebrationBurst();
    }
    // The paused flag holds back the games' own steps, the pops and the effects. The controller
    // and the clock above are called whatever its value.
    if (!LevelState::paused) {
        // Each game's own step, whatever game runs, after the end test.
        for (const GameDescriptor* game : gameDescriptors())
            if (game->everyStep)
                game->everyStep();
        updatePops(dt);
        updateFx(dt);
    } else {
        // The screen transitions play on layer 7, so that layer keeps moving through a pause.
        updateEffectLayer(dt, 7);
    }
    // The scenery trees stand under no root: the step runs them, the draw shows them.
    updateBackdrop(LevelState::level, ms);
}

// Scatters 32 pieces from one random point in the upper part of the screen, in one of six colours.
// The sounds are queued with a delay, as if the burst were far off.
void PLGame::celebrationBurst()
{
    static const uint32_t kColours[] = {0xFFFF4040u, 0xFF40FF40u, 0xFF4040FFu, 0xFFFFFF40u, 0xFF40FFFFu, 0xFFFF40FFu};
    playDelayedSfx(distantPopSample, 1.0f, 1.0f, kFarPopDelayFrames);
    if (frand01() < 0.5f)
        playDelayedSfx(crackleSamples[irand(2)], 1.0f, 1.0f, kFarCrackleDelayFrames);
    const float x = 100.0f + frand(600);
    const float y = frand(200);
    const uint32_t colour = kColours[irand(6)];
    const UIrect shellSrc{0, 0, 37, 34};
    const UIrect sparkSrc{32, 0, 32, 32};
    // Each piece takes its draws in the order they are listed: velocity x
    // and y, size, then life, the fragment's before its sparkle's.
    for (int i = 0; i < 32; ++i) {
        // Keeps the burst's red, green and blue and replaces the alpha byte with a random value
        // from 128 to 255, so the pieces differ in opacity.
        const uint32_t c = (colour & 0xFFFFFFu) | (static_cast<uint32_t>(128 + irand(128)) << 24);
        // About one piece in ten is a fragment of this kind, marked with burst; the others are a
        // plain fragment with a yellow sparkle.
        if (frand01() < 0.1f) {
            const float vx = frand(192) - 96;
            const float vy = frand(128) - 128;
            const float size = 8 + frand(2);
            // Tested after the draws, so the sequence of random numbers is the same whether or not
            // the layer exists.
            if (!fireworkFragments)
                continue;
            if (Fragment2D* f =
                    fireworkFragments->push(particleSheetSprite, shellSrc, x, y, vx, vy, c, 0, size, 2.0f, 0))
                f->burst = 1;
        } else {
            // Horizontal speed is spread evenly to both sides, while the vertical one runs from
            // -256 to 0, so pieces start upwards or level and never downwards.
            const float vx = frand(256) - 128;
            const float vy = frand(256) - 256;
            const float size = 8 + frand(2);
            const float life = 2 + frand(2);
            if (fireworkFragments)
                fireworkFragments->push(particleSheetSprite, shellSrc, x, y, vx, vy, c, 0, size, life, 0.04f);
            const float sparkVx = frand(256) - 128;
            const float sparkVy = frand(256) - 256;
            const float sparkSize = 2 + frand(2);
            const float sparkLife = 3 + frand(2);
            if (fireworkSparkles)
                fireworkSparkles->push(particleSheetSprite, sparkSrc, x, y, sparkVx, sparkVy, 0xFFFFFF00u, 0, sparkSize,
                                       sparkLife, 0.04f);
        }
    }
}

void PLGame::onPause() { requestPause(); }

void PLGame::requestPause()
{
    // Without a UI context the event goes straight to the handler, so a pause can still be opened.
    if (uiContext)
        uiContext->runEventList(uires::evl::EVL_PAUSE);
    else
        onEvent(uires::evl::EVL_PAUSE);
}

// Fills the picture that draw() later stretches over the screen, greyed, behind the late trees.
// Call it before the page it is meant for appears, or the page will be in the picture.
void PLGame::snapshotPLGame()
{
    QMGraphics* g = QMGraphics::current();
    if (!g || !backdropSnapshot_)
        return;
    g->beginRenderToSprite(backdropSnapshot_);
    draw(g);
    g->endRenderToSprite();
}

// Draws the level into the shared sprite used for leaving. It has to run before clearUI(), while
// the level's widgets are still there to be drawn.
void PLGame::drawIntoTransitionSnapshot()
{
    QMGraphics* g = QMGraphics::current();
    if (!g || !snapshotSprite)
        return;
    snapshotSprite->depthTarget = 1;
    g->beginRenderToSprite(snapshotSprite);
    draw(g);
    g->endRenderToSprite();
    snapshotSprite->dirty = 1;
}

void PLGame::continueAfterResults()
{
    const LevelDef* def = LevelState::level;
    if (def && def->volcanoChallenge)
        leaveForNextChallenge();
    else
        leaveForMap();
}

// Both outputs are always set: to the cursor's position, or to the middle of the screen without
// input. The snapshot is taken even when the result is false, which only tells the caller that
// there is no layer to add an effect to.
bool PLGame::prepareToLeave(float& cx, float& cy)
{
    cx = gameWidth() * 0.5f;
    cy = gameHeight() * 0.5f;
    if (uiInput) {
        cx = static_cast<float>(uiInput->cursorX);
        cy = static_cast<float>(uiInput->cursorY);
    }
    drawIntoTransitionSnapshot();
    // The transitions play on the top effect layer.
    return getEffectLayer(7) != nullptr;
}

void PLGame::leaveForNextChallenge()
{
    // A volcano challenge's panel entered its table when it began.
    float cx = 0, cy = 0;
    const bool layer = prepareToLeave(cx, cy);
    if (layer)
        shatterScreen(cx, cy);
    // Only after the snapshot, which still needs the widgets.
    clearUI();
    // With no volcano screen to ask for the next challenge, that screen is opened afresh.
    if (VolcanoMode* volcano = volcanoScreen())
        volcano->nextChallenge();
    else
        switchSubGame(ScreenVolcano, nullptr, true);
}

void PLGame::leaveForMap()
{
    // The level's result, when its game's panel shows it, is booked: its
    // stars, its money and its best score, once however often it is asked.
    // Its completion was marked as it finished.
    finishStatsPanel();
    float cx = 0, cy = 0;
    const bool layer = prepareToLeave(cx, cy);
    // One draw picks among three exits of about equal chance: 0.2 zooms, 0.5 wipes and 0.8 breaks
    // the picture up with a sound of glass.
    const float r = frand01();
    if (r < 0.33f) {
        // Direction and spin are drawn even without a layer, so later random numbers do not depend
        // on it.
        const bool zoomIn = irand(2) != 0;
        const float spin = frand(2) - 1;
        if (layer)
            addEffect(new EFFECT_Zoom(zoomIn, spin), 7, true);
    } else if (r < 0.66f) {
        if (layer)
            addEffect(new EFFECT_Wipe(), 7, true);
    } else {
        screenBreakupFromSnapshot(cx, cy);
        playSfx(sample(SfxSmashGlass), false, 1.0f, 1.0f);
    }
    clearUI();
    switchSubGame(ScreenMap, currentLevelSet, true);
}

void PLGame::setLevelButtonCommand(int id)
{
    // The id is narrowed to 16 bits, so only ids that fit in an int16_t arrive unchanged.
    if (UIwidget* holder = uiTree(uires::tree::TREE_LEVEL_BUTTON))
        holder->clickId = static_cast<int16_t>(id);
}

// The first handler that returns true ends the chain, so an id claimed early never reaches the
// later handlers or the game. The result is 0 in every case.
int PLGame::onEvent(int id)
{
    if (leaving)
        return 0;
    if (onResultsEvent(id) || onOfferEvent(id) || onLevelButtonEvent(id) || onOptionsEvent(id) || onPauseEvent(id) ||
        onPageEvent(id))
        return 0;
    // The help window's events are the window's, never the game's.
    if (helpScreenEvent(id))
        return 0;
    if (current_)
        current_->onCommand(id);
    return 0;
}

bool PLGame::onResultsEvent(int id)
{
    switch (id) {
    case uires::evl::EVL_CONTINUE:
        // A game with a between-levels page (the Smoothie Stall, the tiki
        // game) takes the continue itself.
        if (LevelState::level && current_->continuesAfterResults())
            current_->onCommand(id);
        else
            continueAfterResults();
        return true;
    case 217: LevelState::resultsRequested = 1; return true;
    // The event counts as handled even when the badge is not shown, on the between-levels page or
    // in a volcano challenge, so the game's controller never gets it.
    case uires::evl::EVL_LEVEL_SHOW_BADGE: {
        const bool volcano = LevelState::level && LevelState::level->volcanoChallenge;
        if (!shopScreenShown && !volcano)
            startScreenSequence(uires::seq::SEQ_BADGE);
        return true;
    }
    default: return false;
    }
}

bool PLGame::onOfferEvent(int id)
{
    switch (id) {
    case uires::evl::EVL_OFFER_SHOW: showOffer(); return true;
    case uires::evl::EVL_OFFER_ACCEPT: acceptOffer(LevelState::offerItemId); return true;
    case uires::evl::EVL_OFFER_CLOSE: closeOffer(); return true;
    default: return false;
    }
}

void PLGame::setLevelPanelsEnabled(bool on)
{
    for (int t :
         {uires::tree::TREE_LEVEL_BACK_PANEL, uires::tree::TREE_GAME_ROOT_PANEL, uires::tree::TREE_LEVEL_FRONT_PANEL})
        if (UIwidget* w = uiTree(t))
            w->setEnabled(on);
}

bool PLGame::onLevelButtonEvent(int id)
{
    // Either player may be null, so the loops below test each one.
    UISequencePlayer* players[] = {uiSequencePlayer, uiGameSequencePlayer};
    switch (id) {
    case uires::evl::EVL_LEVEL_OPTIONS_OPEN:
        setLevelPanelsEnabled(false);
        // From here the level button sends the event handled in the next case, which undoes this
        // one: the panels are enabled and the players run again.
        setLevelButtonCommand(uires::evl::EVL_LEVEL_BUTTON);
        for (UISequencePlayer* p : players)
            if (p)
                p->paused = true;
        return true;
    case uires::evl::EVL_LEVEL_BUTTON:
        setLevelPanelsEnabled(true);
        // On the between-levels page the click belongs to the game, and the paused flag and the
        // players' state are left for it to deal with.
        if (shopScreenShown) {
            current_->onCommand(id);
            return true;
        }
        LevelState::paused = 0;
        for (UISequencePlayer* p : players)
            if (p)
                p->paused = false;
        return true;
    case uires::evl::EVL_LEVEL_BUTTON_REARM: setLevelButtonCommand(uires::evl::EVL_LEVEL_BUTTON); return true;
    default: return false;
    }
}

bool PLGame::onOptionsEvent(int id)
{
    switch (id) {
    case uires::evl::EVL_MUTE: QMSound::setMuted(!QMSound::isMuted()); return true;
    case uires::evl::EVL_FULL_SCREEN: WinShell::requestFullScreenToggle(); return true;
    // Closing the options takes the page away; only Resume ends a pause.
    case uires::evl::EVL_OPTIONS_ACCEPT: startScreenSequence(uires::seq::SEQ_OPTIONS_CLOSED); return true;
    // The changes are undone before the closing sequence starts; accepting starts the same
    // sequence without undoing anything.
    case uires::evl::EVL_OPTIONS_CANCEL:
        undoOptionsChanges();
        startScreenSequence(uires::seq::SEQ_OPTIONS_CLOSED);
        return true;
    case uires::evl::EVL_CREDITS_HIDE:
    case uires::evl::EVL_CREDITS_SHOW:
        // One call serves both events, with true for show and false for hide.
        if (creditsScroller)
            creditsScroller->restart(id == uires::evl::EVL_CREDITS_SHOW);
        return true;
    // Taken as the page opens, before the player has changed anything on it.
    case uires::evl::EVL_OPTIONS_OPENED: Settings::backup(); return true;
    default: return false;
    }
}

bool PLGame::onPauseEvent(int id)
{
    switch (id) {
    case uires::evl::EVL_RESUME:
        startScreenSequence(uires::seq::SEQ_PAUSE_OUT);
        pauseShown = false;
        // Puts back the state noted when the page opened, rather than simply clearing the flag.
        LevelState::paused = pausedBeforePause ? 1 : 0;
        return true;
    case uires::evl::EVL_QUIT_LEVEL: {
        // The controller hears of the quit first, while the level is still current.
        current_->onQuit();
        const bool volcano = LevelState::level && LevelState::level->volcanoChallenge;
        switchSubGame(volcano ? ScreenVolcano : ScreenMap, volcano ? nullptr : currentLevelSet, false);
        levelQuit = true;
        // From here update() returns early and onEvent() drops whatever arrives, until enter()
        // clears the flag.
        leaving = true;
        return true;
    }
    case uires::evl::EVL_PAUSE:
        // A pause asked for at the wrong moment is swallowed rather than passed on: while the
        // options hold the screen player, while a pause is already on, or once the level is
        // decided.
        if ((uiSequencePlayer && uiSequencePlayer->paused) || pauseShown || LevelState::paused || levelDecided())
            return true;
        if (levelPageComingIn(uiGameSequencePlayer))
            return true;
        // The picture is taken before the pause page starts to come in, so the page is not part of
        // its own backdrop. A minimised window keeps the previous picture.
        if (!windowMinimised())
            snapshotPLGame();
        pausedBeforePause = LevelState::paused != 0;
        pauseShown = true;
        LevelState::paused = 1;
        startScreenSequence(uires::seq::SEQ_PAUSE_IN);
        return true;
    default: return false;
    }
}

bool PLGame::onPageEvent(int id)
{
    switch (id) {
    case 218:
    case 220:
        playSample("sfx\\thud.wav", 0.5f);
        shake(6, 0.5f);
        return true;
    case 260: snapshotPLGame(); return true;
    case 262:
        ::popupShown = 0;
        // A start delay still running is cut to 0.01 so that play begins almost at once; one that
        // has run out is not started again.
        if (LevelState::startDelay > 0)
            LevelState::startDelay = 0.01f;
        return true;
    case uires::evl::EVL_PAGE_CLOSE_B:
        if (uiContext)
            uiContext->runEventList(uires::evl::EVL_LEVEL_PAGE_CLOSED);
        return true;
    default: return false;
    }
}

// Darkens the screen except for a round hole at x, y. A ring of 32 segments is built, each with a
// dark part reaching far outwards and a soft rim inwards. The flicker must not be zero, since the
// radius divides by it.
void PLGame::drawSpotlight(QMGraphics* g, float x, float y, float r)
{
    const float flicker = spotlightFlicker;
    const float w = static_cast<float>(gameWidth()), h = static_cast<float>(gameHeight());
    const uint32_t dark = packColour(0, 0, 0, 0.7f);
    // The hole lies wholly outside the screen, so a plain dark fill is enough. With r at 100, an x
    // of -101 comes here while -100 still draws the ring.
    if (x < -r || x > w + r || y < -r || y > h + r) {
        g->fillRectColour(dark, 0, 0, w, h);
        return;
    }
    // A dimmer light gives a larger hole: flicker 0.5 makes 1.05 times r, and 0.25 makes 1.15
    // times.
    const float radius = r * (0.95f + 0.05f / flicker);
    const uint32_t clear = packColour(flicker, flicker, 0, 0);
    // 360 degrees divided by 32 segments is 11.25 degrees, here in radians.
    constexpr float kStepRad = 11.25f * 3.14159265f / 180.0f;
    g->setBlendMode(BlendAlpha);
    // 32 segments of four triangles each make 128.
    g->beginTriangles(128, nullptr);
    g->setColour(dark);
    // The previous spoke's points: p on the rim, q far outside, w 48 units inside.
    float px = 0, py = 0, qx = 0, qy = 0, wx = 0, wy = 0;
    // 33 passes for 32 segments: the first only records its points, and the last takes angle 0
    // again through the remainder, so the ring closes exactly.
    for (int i = 0; i <= 32; ++i) {
        const float a = kStepRad * static_cast<float>(i % 32);
        const float ux = std::cos(a), uy = -std::sin(a);
        const float far = (i % 32 == 0) ? 1200.0f : 12000.0f;
        const float cx = x + radius * ux, cy = y + radius * uy;
        const float ox = x + far * ux, oy = y + far * uy;
        const float ix = cx - 48 * ux, iy = cy - 48 * uy;
        if (i > 0) {
            // The first pair of triangles fills from the rim outwards in solid dark. The second
            // pair fades from dark at the rim to zero alpha 48 units inside, which softens the
            // edge.
            g->triangleColours(px, py, qx, qy, cx, cy, dark, dark, dark);
            g->triangleColours(qx, qy, cx, cy, ox, oy, dark, dark, dark);
            g->triangleColours(wx, wy, px, py, ix, iy, clear, dark, clear);
            g->triangleColours(px, py, ix, iy, cx, cy, dark, clear, dark);
        }
        px = cx, py = cy, qx = ox, qy = oy, wx = ix, wy = iy;
    }
    g->endTriangles();
}

void PLGame::draw(QMGraphics* g)
{
    if (!g || !current_)
        return;
    const LevelDef* def = LevelState::level;
    g->setDepth(0.1f);
    g->disableLighting();
    if (uiResources)
        for (int i : {uires::img::IMG_PIXEL_A, uires::img::IMG_PIXEL_B})
            if (QMSprite* s = uiResources->images.get(i))
                s->bilinear = 0;
    drawBackdrop(g, def);
    drawPopsBehind(g);
    if (const GameScenery* scenery = sceneryOf(def, game_))
        if (UIwidget* front = sceneryPart(scenery->foregroundTree, scenery->foregroundWidget))
            front->draw(g);
    if (uiGameRoot)
        uiGameRoot->draw(g);
    // The game root's panel draws as if it were under the main root.
    if (UIwidget* panel = uiTree(uires::tree::TREE_GAME_ROOT_PANEL); attached(panel)) {
        // The swap lasts for this one draw. Nothing may return before the root is put back, or the
        // rest of the frame would use the wrong one.
        UIwidget* mainRoot = uiMainRoot;
        uiMainRoot = uiGameRoot;
        panel->draw(g);
        uiMainRoot = mainRoot;
    }
    current_->draw(g);
    if (challengeBackdrop(def, game_)) {
        g->setBlendMode(BlendLocked);
        g->setBlendMode(BlendUnlock);
        UIwidget* back = uiTree(uires::tree::TREE_CHALLENGE_BACKDROP);
        // Shown just for this draw and hidden again after it, so it lands above the controller's
        // picture and no other pass of the tree shows it.
        showWidget(back, uires::wid::W_CHALLENGE_OVERLAY, true);
        if (UIwidget* overlay = back ? back->findById(uires::wid::W_CHALLENGE_OVERLAY) : nullptr)
            overlay->draw(g);
        showWidget(back, uires::wid::W_CHALLENGE_OVERLAY, false);
    }
    const bool spotlight = def && (def->frameFlags & kSpotlightFlag);
    // In a spotlit level the front pops wait until the mask is drawn, so they are not darkened by
    // it.
    if (!spotlight)
        drawPopsFront(g);
    current_->drawOverlay(g);
    g->setBlendMode(BlendLocked);
    g->setBlendMode(BlendUnlock);

    // The late trees that are attached leave the main UI pass and are drawn
    // over the greyed backdrop instead.
    UIwidget* late[kLateTreeCount];
    // Collected once per frame, so the trees hidden here are the very ones shown again further
    // down.
    lateTrees(def, late);
    for (UIwidget* t : late)
        if (attached(t))
            t->setVisible(false);
    if (uiMainRoot) {
        g->translate(shakeX, shakeY);
        uiMainRoot->draw(g);
        // Each translation is undone by its opposite, so the layers that follow stand still.
        g->translate(-shakeX, -shakeY);
    }
    drawEffectLayer(g, 2);
    if (spotlight) {
        g->setClipRect(kSpotlightClip[0], kSpotlightClip[1], kSpotlightClip[2], kSpotlightClip[3]);
        drawSpotlight(g, spotlightX, spotlightY, spotlightRadius());
        // Back to the whole screen, or everything after this would be cut to the board's band.
        g->setClipRect(0, 0, gameWidth(), gameHeight());
        drawPopsFront(g);
    }
    current_->drawLate(g);
    drawEffectLayer(g, 4);
    drawEffectLayer(g, 6);

    UIwidget* fader = uiTree(uires::tree::TREE_BACKDROP_ALPHA);
    // The between-levels page forces full strength; otherwise the fader's y sets it. Three
    // quarters are used, so 255 gives an alpha of 191 and some of the live screen shows through.
    // The cap keeps a larger y, such as 400, within one byte.
    const int a = shopScreenShown ? 255 : (fader ? static_cast<int>(fader->y) : 0);
    if (a > 0 && backdropSnapshot_) {
        backdropSnapshot_->blendMode = BlendAlpha;
        const uint32_t alpha = static_cast<uint32_t>(std::min(255, a * 3 / 4));
        drawSpriteStretched(g, backdropSnapshot_, (alpha << 24) | 0xC0C0C0u, 0, 0, static_cast<float>(gameWidth()),
                            static_cast<float>(gameHeight()));
    }
    g->translate(lateShakeX, lateShakeY);
    for (UIwidget* t : late)
        if (attached(t)) {
            // Undoes the hiding from before the main UI pass and is left on, so other code finds
            // the tree visible between frames.
            t->setVisible(true);
            t->draw(g);
        }
    g->translate(-lateShakeX, -lateShakeY);
    // Transitions cover the late trees too; only the powerup cursor is drawn above them.
    drawEffectLayer(g, 7);
    current_->drawPowerupCursor(g);
}

void PLGame::lateTrees(const LevelDef* def, UIwidget* (&trees)[kLateTreeCount]) const
{
    // The HUD marker is replaced by the plaque for this level and game. Entries may be null or
    // detached, so callers test them before use.
    for (int i = 0; i < kLateTreeCount; ++i)
        trees[i] = uiTree(kLateTrees[i] == kHudTree ? hudTree(def, game_) : kLateTrees[i]);
}

// Lists the trees from bottom to top as draw() stacks them, so the last entry lies uppermost.
// Entries are appended, and whatever the vector already holds stays in front.
void PLGame::stackedTrees(std::vector<UIwidget*>& out) const
{
    UIwidget* late[kLateTreeCount];
    lateTrees(LevelState::level, late);
    auto isLate = [&](const UIwidget* w) { return std::find(late, late + kLateTreeCount, w) != late + kLateTreeCount; };
    // The late trees are skipped in this pass, as they follow below at their real height;
    // otherwise an attached one would be listed twice.
    if (uiMainRoot)
        for (UIwidget* t = uiMainRoot->firstChild; t; t = t->nextSibling)
            if (!isLate(t))
                out.push_back(t);
    // The late trees over them, in their drawing order.
    for (UIwidget* t : late)
        if (t)
            out.push_back(t);
}
