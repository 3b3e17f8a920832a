#include "shell/Game.h"

#include "games/GameFactory.h"
#include "games/GameHooks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "audio/QMMidi.h"
#include "audio/QMOggStream.h"
#include "audio/QMSound.h"
#include "engine/QMFileBuffer.h"
#include "engine/QMInput.h"
#include "platform/CrtRand.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/Scenery.h"
#include "fx/Transitions.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"
#include "platform/Window.h"
#include "render/GD3D.h"
#include "render/GDLight.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMGraphicsDX.h"
#include "render/QMSprite.h"
#include "render/QMSpriteDX.h"
#include "shell/LoadedAssets.h"
#include "ui/UIutil.h"
#include "shell/Loader.h"
#include "shell/MapMode.h"
#include "shell/PLGame.h"
#include "shell/Frontend.h"
#include "shell/ProfileMode.h"
#include "shell/VolcanoMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/ShellUi.h"
#include "shell/SubGame.h"
#include "state/Ambient.h"
#include "state/GameSound.h"
#include "state/HighScores.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/HelpW.h"
#include "widgets/Installer.h"
#include "widgets/OptionsWidgets.h"
#include "widgets/WidgetSlots.h"

namespace {

constexpr char16_t kVersionText[] = u"v1.0r";

// The fixed per-step volumes of the tracks and of the samples that the
// screens play loudest; the minigames set their loop's volume as they start
// it, its recording made as loud as the others at theirs.
struct TrackVolume {
    MusicId music;
    float volume;
};
constexpr TrackVolume kTrackVolumes[] = {
    {MusicCalypso, 0.15f}, {MusicFunkyLoop, 0.1f}, {MusicGentle, 0.25f}, {MusicPlinky, 0.25f}};
struct FixedVolume {
    SampleId sample;
    float volume;
};
constexpr FixedVolume kSampleVolumes[] = {
    {SfxSmashGlass, 0.25f}, {SfxVolcanoHiss, 0.25f}, {SfxPickup, 0.25f},    {SfxPowerupOn, 0.25f},
    {SfxBanana, 0.25f},     {SfxRainbow, 0.25f},     {SfxDistantPop, 0.5f}, {SfxMotor, 0.5f},
    {SfxClick, 0.5f},       {SfxWood1, 0.5f},        {SfxWood2, 0.5f},      {SfxWood3, 0.5f},
};

constexpr int kCategoryOrder[] = {kSoundSfx, kSoundStream, kSoundAmbient};

// How often shut-down looks whether the loader has ended; it stops between
// two resources, so it ends within a picture's decoding.
constexpr int kLoaderPollMs = 5;

// While the board takes no input, the busy text shows at the cursor.
bool busyTextShown() { return !LevelState::boardInputEnabled; }

// A loose picture of the start directory; null when missing or unreadable.
QMSprite* loadLoosePicture(const std::string& name)
{
    std::string path = name;
    if (!name.empty() && name[0] != '/' && !WinShell::currentDirectory().empty())
        path = WinShell::currentDirectory() + "/" + name;
    QMFileBuffer* stream = QMFileBuffer::open(path.c_str(), false);
    if (!stream)
        return nullptr;
    stream->byteOrderFlag = 0;
    QMSprite* sprite = newSprite();
    if (sprite && !sprite->loadFromStream(*stream)) {
        delete sprite;
        sprite = nullptr;
    }
    delete stream;
    return sprite;
}

// Puts a loose picture into a picture widget of the layout and into the UI
// image it showed, whose old picture goes.
bool replaceLayoutPicture(QMSprite* sprite, int widgetId, int image)
{
    auto* widget = dynamic_cast<UIwidgetI*>(uiResources->widgetTrees.findWidget(widgetId));
    if (!sprite || !widget) {
        delete sprite;
        return false;
    }
    widget->sprite = sprite;
    widget->sourceRect.w = static_cast<float>(sprite->width);
    widget->sourceRect.h = static_cast<float>(sprite->height);
    widget->w = static_cast<float>(sprite->width);
    widget->h = static_cast<float>(sprite->height);
    QMSprite* old = uiResources->images.replace(image, sprite);
    if (old != sprite)
        delete old;
    return true;
}

void applyStoredVolumes()
{
    QMMidi::setVolume(Settings::volumeLevel(Settings::musVolume));
    QMSound::setCategoryVolume(kSoundSfx, Settings::volumeLevel(Settings::sfxVolume));
    QMSound::setCategoryVolume(kSoundStream, Settings::volumeLevel(Settings::streamVolume));
    QMSound::setCategoryVolume(kSoundAmbient, Settings::volumeLevel(Settings::ambVolume));
}

// The settings follow the options page's sliders on every step, so what the
// player set is what is saved, whether or not the page was ever opened.
void followVolumeSliders()
{
    if (sfxVolumeSlider)
        Settings::sfxVolume = sfxVolumeSlider->value;
    if (streamVolumeSlider)
        Settings::streamVolume = streamVolumeSlider->value;
    if (ambientVolumeSlider)
        Settings::ambVolume = ambientVolumeSlider->value;
}

bool windowMinimised()
{
    Window* w = WinShell::mainWindow();
    return w && w->isMinimised();
}

// The system pointer in client coordinates, also outside the window.
void systemCursor(int& x, int& y)
{
    x = y = 0;
    if (uiInput && uiInput->cursorSource) {
        uiInput->cursorSource(x, y);
        return;
    }
    if (Window* w = WinShell::mainWindow())
        w->cursorPosition(x, y);
}

void showSwitch(UIwidget* parent, int id, int rect)
{
    auto* widget = dynamic_cast<UIwidgetI*>(parent->findById(id));
    const UIrect* source = uiResources->rects.get(rect);
    if (widget && source)
        widget->sourceRect = *source;
}

// What the puzzle core and the games ask of the game shell.
void installLevelHooks()
{
    gameShellHooks.gameRoot = [] { return uiGameRoot; };
    gameShellHooks.startGameSequence = startGameSequence;
    gameShellHooks.startScreenSequence = startScreenSequence;
    gameShellHooks.clearUI = clearUI;
    gameShellHooks.challengeDifficulty = challengeDifficulty;
    gameShellHooks.startedFromMapShop = [] { return MapMode::startedWithAlternate; };
    gameShellHooks.screenSequenceRunning = [](int index) {
        UISequence* s = uiResources ? uiResources->sequences.get(index) : nullptr;
        return s && uiSequencePlayer && uiSequencePlayer->isRunning(s);
    };
    levelHooks.saveProfile = [] {
        if (Profile* p = currentProfileObject())
            p->save();
    };
    installShellLevelHooks();
}

template <class T>
void deleteAndClear(T*& p)
{
    delete p;
    p = nullptr;
}

} // namespace

void installShellLevelHooks()
{
    if (!levelHooks.setGameCursorHidden)
        levelHooks.setGameCursorHidden = [](bool hidden) { Game::gameCursorHidden = hidden; };
    if (!levelHooks.gameCursorAlpha)
        levelHooks.gameCursorAlpha = [] { return Game::cursorAlpha; };
    if (!levelHooks.startSequence)
        levelHooks.startSequence = startScreenSequence;
    if (!levelHooks.attachTree)
        levelHooks.attachTree = [](int tree) {
            if (uiMainRoot && uiResources)
                if (UIwidget* t = uiResources->widgetTrees.get(tree); t && !t->parent)
                    uiMainRoot->addChild(t);
        };
    if (!levelHooks.mouseInGame)
        levelHooks.mouseInGame = [](float& x, float& y) {
            int cx = 0, cy = 0;
            systemCursor(cx, cy);
            const float sx = uiInput ? uiInput->scaleX : 1.0f;
            const float sy = uiInput ? uiInput->scaleY : 1.0f;
            x = cx * sx;
            y = cy * sy;
            return cx >= 0 && cy >= 0 && cx <= gameWidth() && cy <= gameHeight();
        };
}

float splashBrightness(int phase, int timerMs)
{
    if (timerMs > 2500)
        return std::min((Game::kPictureMs - timerMs) / 1000.0f, 1.0f);
    if (phase != 1)
        return 1.0f;
    return std::min(timerMs / 1000.0f, 1.0f);
}

int firstScreenIndex() { return hasCurrentProfile() ? ScreenFrontend : ScreenProfile; }

Game::Game(GameHost* host)
{
    gameHost = host;
    fxHooks().screenWidth = gameWidth;
    fxHooks().screenHeight = gameHeight;
    fxHooks().playSfx = playSfx;
    // Coins pay the running level's score, power-up points or coin counts.
    installLevelFxHooks();
    installLevelHooks();
    installVolcanoHooks();
}

Game::~Game()
{
    gameHost = nullptr;
    resetFxHooks();
    removeVolcanoHooks();
    levelHooks = LevelHooks{};
}

void Game::resetState()
{
    loadingPhase = 1;
    phaseTimer = kPictureMs;
    quitting = false;
    splashPicture = nextSplashPicture = nullptr;
    paused = false;
    lastFullScreen = -1;
    cursorAlpha = 0.0f;
    gameCursorHidden = false;
    cursorHoverGlow = 0.0f;
    gameClickTimer = 0;
    cursorFrame = 0;
    loaded = false;
    lights[0] = lights[1] = nullptr;
}

bool Game::init()
{
    // The games' parts of the board's tables are in place before the load
    // reads their pictures and sounds; a game that fails its checks fails
    // the load once it is read, naming what it lacks.
    registerGames();
    loadingPhase = 1;
    phaseTimer = kPictureMs;
    quitting = false;
    splashPicture = loadLoosePicture("splash.jpg");
    nextSplashPicture = loadLoosePicture("loader.jpg");
    return startLoaderThread();
}

void Game::updateLoading(int ms, bool firstStepOfFrame)
{
    if (loaderFailed.load(std::memory_order_acquire)) {
        if (!quitting) {
#ifndef NDEBUG
            // Debug runs say what the load missed; the player sees only the box.
            std::fprintf(stderr, "%s\n", loaderError().c_str());
#endif
            quitting = true;
            WinShell::requestQuit();
        }
        return;
    }
    if (firstStepOfFrame && uiInput)
        uiInput->poll();
    if (loadingPhase == 1 || loadingPhase == 2) {
        const int t = (splashPicture ? phaseTimer : -1) - ms;
        phaseTimer = t;
        const bool clicked = uiInput && (uiInput->pressed & MouseLeft);
        if (t >= 1001 && t <= 3999 && clicked) {
            phaseTimer = 1000;
        } else if (t <= 0) {
            if (loadingPhase == 1) {
                std::swap(splashPicture, nextSplashPicture);
                loadingPhase = 2;
                phaseTimer = kPictureMs;
            } else {
                phaseTimer = 0;
                loadingPhase = 3;
            }
        }
        return;
    }
    if (loadingPhase == 3 && loaderFinished.load(std::memory_order_acquire))
        finishLoading();
}

void Game::loadFailedAfterLoad(const std::string& why)
{
    markLoadFailed(why);
#ifndef NDEBUG
    std::fprintf(stderr, "%s\n", loaderError().c_str());
#endif
    quitting = true;
    WinShell::requestQuit();
}

void Game::finishLoading()
{
    initFx();
    // The splash, as it stands, becomes the picture that breaks apart from
    // the centre over the first screen.
    if (QMGraphics* g = QMGraphics::current(); g && snapshotSprite) {
        snapshotSprite->depthTarget = 1;
        g->beginRenderToSprite(snapshotSprite);
        loadingPhase = 2;
        drawSplash(g);
        g->endRenderToSprite();
        snapshotSprite->dirty = 1;
        shatterScreen(gameWidth() / 2.0f, gameHeight() / 2.0f);
    }
    deleteAndClear(splashPicture);
    deleteAndClear(nextSplashPicture);
    onLoaded();
    if (!quitting)
        loadingPhase = 0;
}

// The game's five screens, by index.
static SubGame* makeScreen(int index)
{
    if (index == ScreenFrontend)
        return new Frontend();
    if (index == ScreenProfile)
        return new ProfileMode();
    if (index == ScreenVolcano)
        return new VolcanoMode();
    if (index == ScreenLevel)
        return new PLGame();
    return new MapMode();
}

void Game::onLoaded()
{
    gameCursorHidden = false;
    replaceLayoutPicture(loadLoosePicture("logo.png"), shellui::kLogoWidget, shellui::kLogoImage);
    const ByteString linkName = Settings::linkPictureName();
    if (Settings::showLink && Settings::iLink.length() > 0 && linkName.length() == 0) {
        std::fprintf(stderr, "the link picture \"%s\" is not a file in the game's folder or below it; it is left out\n",
                     Settings::iLink.c_str());
    } else if (Settings::showLink && linkName.length() > 0) {
        // The link picture is only ever shown; the link itself opens nothing.
        if (replaceLayoutPicture(loadLoosePicture(linkName.c_str()), shellui::kLinkWidget, shellui::kLinkImage)) {
            UIwidget* link = uiResources->widgetTrees.findWidget(shellui::kLinkWidget);
            link->setVisible(true);
            link->setEnabled(true);
            link->clickId = shellui::kLinkEventList;
        }
    }
    if (QMGraphics::currentType() == RendererDirect3D)
        recreateAllSpriteTextures(WinShell::is16Bit());

    loadGlobalSettings();
    setProfileFactory(createPelnoraProfile);
    enumerateProfiles();
    if (profileCount() > 0)
        selectProfile(profileName(0));
    if (PelnoraProfile* p = currentProfile())
        ProfileMode::showCharacterPicture(p->character);

    QMSound::init();
    QMMidi::open();

    uiContext = new UIcontext{this, nullptr, uiResources};
    uiSequencePlayer = new UISequencePlayer(uiContext);
    uiGameSequencePlayer = new UISequencePlayer(uiContext);
    uiGameRoot = new UIwidget(UIrect{0.0f, 0.0f, static_cast<float>(gameWidth()), static_cast<float>(gameHeight())});
    uiGameSequencePlayer->root = uiGameRoot;
    uiContext->sequencePlayer = uiSequencePlayer;

    QMSound::setMuted(WinShell::isMuted());
    QMMidi::setVolume(Settings::volumeLevel(Settings::musVolume));
    QMMidi::setFadeNow(0.0f);
    QMMidi::setFadeTarget(1.0f);
    QMSound::setCategoryVolume(kSoundSfx, Settings::volumeLevel(Settings::sfxVolume));
    QMSound::setCategoryVolume(kSoundStream, Settings::volumeLevel(Settings::streamVolume));
    QMSound::setCategoryVolume(kSoundAmbient, Settings::volumeLevel(Settings::ambVolume));
    for (int c : kCategoryOrder)
        QMSound::setCategoryFadeNow(c, 1.0f);
    QMSound::update(0.0f);
    QMMidi::update(0.0f);

    // The games' parts in the shared layers first: the install builds their
    // widgets and fails on a layout that lacks their placeholders.
    std::string installError;
    if (!registerGames(&installError) || !installGameWidgets(&installError)) {
        // The layout cannot carry the game: the same end as a failed load.
        loadFailedAfterLoad(installError);
        return;
    }
    // The sliders start from the stored volumes; otherwise the first step
    // would replace them by the sliders' full-scale start.
    volumeSlidersFromSettings();
    createPopMgrs();
    // Made in this order, each into its place of the table.
    for (int i : {ScreenFrontend, ScreenLevel, ScreenMap, ScreenProfile, ScreenVolcano})
        ScreenState::subGames[i] = makeScreen(i);
    loaded = true;

    switchSubGame(firstScreenIndex(), nullptr, true);
    startFade(nullptr, 1);
    updateFade(100000);

    if (auto* version = dynamic_cast<UIwidgetT*>(uiResources->widgetTrees.findWidget(shellui::kVersionWidget)))
        version->setTextRaw(kVersionText, true);
    setUpLights();

    if (gameHost)
        gameHost->setClearFlags(ClearColour | ClearDepth);
    if (QMGraphics* g = QMGraphics::current()) {
        g->baseScaleX = gameWidth() / 800.0f;
        g->baseScaleY = gameHeight() / 600.0f;
    }
    if (uiInput) {
        uiInput->scaleX = 800.0f / gameWidth();
        uiInput->scaleY = 600.0f / gameHeight();
    }
    QMSound::setListener(SoundVec3{gameWidth() * 0.5f, gameHeight() * 0.75f, 0.0f});
    loadHighScores();
}

void Game::setUpLights()
{
    for (GDDirectionalLight*& l : lights)
        if (!l)
            l = new GDDirectionalLight();
    auto aim = [](GDDirectionalLight* l, float r, float g, float b, Vec3 d) {
        l->r = r;
        l->g = g;
        l->b = b;
        const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        l->direction = Vec3{d.x / n, d.y / n, d.z / n};
        l->flags |= GDDirectionalLight::Dirty;
    };
    const int tier = QMGraphics::currentType() == RendererOpenGL ? 2 : QMGraphicsDX::hardwareTier();
    if (tier >= 1) {
        aim(lights[0], 0.9f, 0.9f, 0.9f, Vec3{2.0f, -3.0f, 1.0f});
        lights[0]->intensity = tier >= 2 ? 0.5f : 0.0f;
        aim(lights[1], 0.5f, 0.5f, 0.5f, Vec3{-2.0f, 3.0f, 1.0f});
        GD3D::setLightSetAmbient(0x202020u);
        GD3D::addLight(lights[0], 0);
        GD3D::addLight(lights[1], 0);
    } else {
        aim(lights[0], 1.0f, 1.0f, 0.9f, Vec3{2.0f, -3.0f, 1.0f});
        lights[0]->intensity = 0.0f;
        GD3D::setLightSetAmbient(0x202040u);
        GD3D::addLight(lights[0], 0);
    }
}

void Game::updateOptionsPanel()
{
    UIwidget* options = uiResources ? uiResources->widgetTrees.get(shellui::kOptionsTree) : nullptr;
    if (!options || !options->parent)
        return;
    int mute = shellui::kSwitchLockedOffRect;
    if (QMSound::isOpen() || QMMidi::isOpen())
        mute = QMSound::isMuted() ? shellui::kSwitchOnRect : shellui::kSwitchOffRect;
    showSwitch(options, shellui::kMuteSwitch, mute);
    const bool canToggle = WinShell::canToggleFullScreen();
    int full;
    if (WinShell::isFullScreen())
        full = canToggle ? shellui::kSwitchOnRect : shellui::kSwitchLockedOnRect;
    else
        full = canToggle ? shellui::kSwitchOffRect : shellui::kSwitchLockedOffRect;
    showSwitch(options, shellui::kFullScreenSwitch, full);
}

bool Game::dispatchClicks()
{
    if (!uiInput || !(uiInput->pressed & MouseLeft) || uiCapturedWidget || !uiContext)
        return false;
    const UIpoint at{uiInput->cursorX, uiInput->cursorY};
    // A box that asks something takes every click until it is answered:
    // the click goes to the button under the pointer of the topmost such
    // box or of what stacks over it. A press over a box and on none of its
    // buttons stays for the box's own widgets (a slider, a text box); one
    // beside every box is dropped, so nothing under the boxes hears it.
    const ClickRoute route = routeClick(at);
    if (route.root && route.root->click(route.local, *uiContext) >= 0) {
        if (route.root == uiGameRoot) {
            // The click sample marks the pressed cursor as it plays.
            playSfx(sample(SfxClick), false, 1.0f, 1.0f);
        } else {
            QMSound::play3d(sample(SfxClick), SoundVec3{static_cast<float>(at.x), static_cast<float>(at.y), 0.0f},
                            400.0f, 800.0f, false, 1.0f, 1.0f);
        }
        uiInput->pressed &= ~MouseLeft;
        return route.held;
    }
    if (route.held && !route.overBox)
        uiInput->pressed &= ~MouseLeft;
    return route.held;
}

void Game::update(int ms, bool firstStepOfFrame)
{
    const float dt = ms * 0.001f;
    if (!gameCursorHidden)
        cursorAlpha = std::min(cursorAlpha + 4.0f * dt, 1.0f);
    else
        cursorAlpha = std::max(cursorAlpha - 4.0f * dt, 0.0f);
    if (clickTimer > 0)
        clickTimer -= ms;
    if (loadingPhase != 0) {
        updateLoading(ms, firstStepOfFrame);
        return;
    }

    for (const TrackVolume& t : kTrackVolumes)
        if (QMOggStream* stream = LoadedAssets::music[t.music])
            stream->wave.volume = t.volume;
    for (const FixedVolume& v : kSampleVolumes)
        if (QMWave* w = sample(v.sample))
            w->volume = v.volume;

    if (windowMinimised()) {
        if (!paused) {
            if (ScreenState::currentScreen)
                ScreenState::currentScreen->onPause();
            QMMidi::pause();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        paused = true;
        return;
    }
    if (quitting)
        return;

    updateClockTick(dt, LevelState::won || LevelState::lost);
    updateOptionsPanel();
    followVolumeSliders();
    Settings::muteAll = QMSound::isMuted();

    const int fullScreen = WinShell::isFullScreen() ? 1 : 0;
    if (lastFullScreen == -1) {
        lastFullScreen = fullScreen;
    } else if (fullScreen != lastFullScreen) {
        lastFullScreen = fullScreen;
        if (ScreenState::currentScreen)
            ScreenState::currentScreen->onPause();
    }

    if (!WinShell::isActive()) {
        if (!paused) {
            QMMidi::pause();
            if (ScreenState::currentScreen)
                ScreenState::currentScreen->onPause();
        }
        for (int c : kCategoryOrder) {
            QMSound::setCategoryVolume(c, 0.0f);
            QMSound::setCategoryFadeNow(c, 0.0f);
        }
        paused = true;
    } else {
        if (paused)
            QMMidi::resume();
        applyStoredVolumes();
        for (int c : {kSoundSfx, kSoundAmbient, kSoundStream})
            QMSound::setCategoryFadeTarget(c, 1.0f);
        updateMusic(dt);
        paused = false;
    }
    QMSound::update(dt);
    QMMidi::update(dt);

    qmRand();
    if (firstStepOfFrame && WinShell::isActive() && uiInput)
        uiInput->poll();

    const bool pressHeld = dispatchClicks();
    // The pressed cursor shows while a click on the game's own root is fresh.
    cursorFrame = clickTimer > 0 ? 1 : 0;

    if (uiSequencePlayer)
        uiSequencePlayer->advance(ms);
    if (uiGameSequencePlayer)
        uiGameSequencePlayer->advance(ms);

    if (updateScreenSwitch(ms)) {
        quitting = true;
        WinShell::requestQuit();
        return;
    }

    // While the screen shows a box that takes every click, the pointer
    // lights nothing behind it either.
    std::vector<UIwidget*> heldBoxes;
    const bool held = ScreenState::currentScreen && ScreenState::currentScreen->modalBoxes(heldBoxes);
    uiSetPointerBoxes(held, heldBoxes.data(), static_cast<int>(heldBoxes.size()));
    // What the widgets mark as hovered they mark afresh in the update.
    clearHoverMarks();
    if (uiMainRoot)
        uiMainRoot->update(ms);
    if (uiGameRoot)
        uiGameRoot->update(ms);
    // A press over a box that none of its widgets took (a popup's holder
    // spans the screen) stops here: the board under the box never sees it.
    if (pressHeld && uiInput)
        uiInput->pressed &= ~MouseLeft;
    if (uiPointerOverClickable)
        cursorHoverGlow = std::min(cursorHoverGlow + 4.0f * dt, 1.0f);
    else
        cursorHoverGlow = std::max(cursorHoverGlow - 4.0f * dt, 0.0f);

    if (ScreenState::currentScreen)
        ScreenState::currentScreen->update(ms);
    updateAmbientEmitters(dt);
}

void Game::preDraw(QMGraphics* g)
{
    if (quitting || loadingPhase != 0 || !ScreenState::currentScreen)
        return;
    g->reset(gameWidth(), gameHeight());
    ScreenState::currentScreen->preDraw(g);
}

void Game::renderScene()
{
    if (quitting || loadingPhase != 0 || !ScreenState::currentScreen)
        return;
    ScreenState::currentScreen->render();
}

void Game::drawSplash(QMGraphics* g)
{
    if (!splashPicture)
        return;
    const float f = splashBrightness(loadingPhase, phaseTimer);
    const auto level = static_cast<Colour>(std::max(f, 0.0f) * 255.0f);
    const Colour colour = 0xFF000000u | level << 16 | level << 8 | level;
    // Sprite source corners are in texels: the whole picture, whatever the
    // size of the texture it was padded into.
    g->drawSpriteCoordsColour(splashPicture, colour, 0.0f, 0.0f, static_cast<float>(gameWidth()),
                              static_cast<float>(gameHeight()), 0.0f, 0.0f, static_cast<float>(splashPicture->width),
                              static_cast<float>(splashPicture->height));
}

void Game::draw(QMGraphics* g)
{
    if (quitting)
        return;
    g->reset(gameWidth(), gameHeight());
    g->setDepth(100.0f);
    g->resetState(0, 0);
    if (loadingPhase != 0) {
        drawSplash(g);
        return;
    }
    if (!ScreenState::currentScreen)
        return;
    g->setDepth(0.001f);
    ScreenState::currentScreen->draw(g);
    g->setDepth(0.2f);
    g->reset(gameWidth(), gameHeight());
    drawFade(g);
    drawCursor(g);
    g->endPass();
}

void Game::drawCursor(QMGraphics* g)
{
    if (cursorAlpha <= 0.0f || !uiResources)
        return;
    int x = 0, y = 0;
    systemCursor(x, y);
    int gx = x, gy = y;
    const float sx = uiInput ? uiInput->scaleX : 1.0f;
    const float sy = uiInput ? uiInput->scaleY : 1.0f;
    if (x >= 0 && x <= gameWidth() && y >= 0 && y <= gameHeight()) {
        gx = static_cast<int>(x * sx) - 4;
        gy = static_cast<int>(y * sy) - 4;
        QMSprite* image = uiResources->images.get(shellui::kCursorImage);
        const UIrect* r = uiResources->rects.get(cursorFrame ? shellui::kCursorPressedRect : shellui::kCursorRect);
        if (image && r && image->texWidth > 0 && image->texHeight > 0) {
            // Sprite source corners are in texels, as the UI file's rectangles are.
            const float u0 = r->x, v0 = r->y;
            const float u1 = r->x + r->w, v1 = r->y + r->h;
            auto colourAt = [](float a) { return static_cast<Colour>(a * 255.0f) << 24 | 0x00FFFFFFu; };
            g->setDepth(0.0f);
            g->drawSpriteCoordsColour(image, colourAt(cursorAlpha), static_cast<float>(gx), static_cast<float>(gy),
                                      gx + r->w, gy + r->h, u0, v0, u1, v1);
            if (cursorHoverGlow > 0.0f) {
                image->blendMode = BlendAdditive;
                g->drawSpriteCoordsColour(image, colourAt(cursorHoverGlow * 0.25f * cursorAlpha),
                                          static_cast<float>(gx), static_cast<float>(gy), gx + r->w, gy + r->h, u0, v0,
                                          u1, v1);
                image->blendMode = BlendAlpha;
            }
        }
    }
    if (!busyTextShown())
        return;
    const char16_t* text = uiResources->strings.get(shellui::kBusyText);
    UIfont* font = uiResources->fonts.get(shellui::kBusyFont);
    if (text && font)
        font->drawBox(g, 0xFFFFFFFFu, text, 4 | 1, gx - 25.0f, gy - 25.0f, 50.0f, 50.0f, 0.75f);
}

void Game::stop()
{
    setClockTick(-1.0f);
    stopMusic();
    QMSound::shutdown();
    QMMidi::close();
}

void Game::shutdown()
{
    if (loaded) {
        saveHighScores();
        disableHighScoreSave();
    }
    destroyPopMgrs();
    // A load still under way stops before its next resource.
    requestLoaderStop();
    while (!loaderFinished.load(std::memory_order_acquire) && !loaderFailed.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(kLoaderPollMs));
    freeTilePictureRegistry();
    destroyCreatures();
    for (GDDirectionalLight*& l : lights) {
        if (!l)
            continue;
        GD3D::removeLight(l);
        deleteAndClear(l);
    }
    shutdownFx();
    stopAmbientEmitters();
    shutdownProfiles();
    if (helpWindow)
        helpWindow->closeTopic();
    removeGameWidgets();
    deleteAndClear(splashPicture);
    deleteAndClear(nextSplashPicture);
    stopAmbientEmitters();
    if (loaded && loaderFinished.load(std::memory_order_acquire))
        saveGlobalSettings();
    clearUI();
    for (SubGame*& s : ScreenState::subGames)
        deleteAndClear(s);
    releaseLoadedResources();
    deleteAndClear(uiSequencePlayer);
    deleteAndClear(uiGameSequencePlayer);
    deleteAndClear(uiGameRoot);
    deleteAndClear(uiContext);
    ScreenState::currentScreen = ScreenState::previousScreen = ScreenState::pendingScreen = nullptr;
    GD3D::releaseLights();
    loaded = false;
}
