// The game object headless: the loading phases, the load on tiny packs, the
// first screen, clicks, inactivity and shut-down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>
#include <thread>
#include <vector>

#include "TinyPack.h"
#include "audio/QMMidi.h"
#include "audio/QMSound.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "fx/FxGlobals.h"
#include "platform/audio/FakeMidiOut.h"
#include "platform/audio/FakeWaveOut.h"
#include "render/QMSprite.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/Game.h"
#include "shell/MapMode.h"
#include "shell/PLGame.h"
#include "audio/QMOggStream.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "shell/LoadedAssets.h"
#include "shell/Loader.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/SubGame.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"
#include "widgets/HelpW.h"
#include "widgets/OptionsWidgets.h"
#include "widgets/WidgetSlots.h"

namespace {

class TestHost : public GameHost {
public:
    int width() const override { return 800; }
    int height() const override { return 600; }
    void setClearFlags(int flags) override { clearFlags = flags; }
    void setClearColour(std::uint32_t colour) override { clearColour = colour; }
    int clearFlags = 0;
    std::uint32_t clearColour = 0;
};

// Runs steps until done() holds or a minute passes (the loader reads the
// project's whole layout, and the check build is slow beside other tests).
template <class F>
void stepUntil(Game& game, F done, int* quitRequests = nullptr);

// Counts the quit requests the game makes, one per step at most.
int takeQuitRequests()
{
    const int n = WinShell::state().quitRequested ? 1 : 0;
    WinShell::state().quitRequested = false;
    return n;
}

template <class F>
void stepUntil(Game& game, F done, int* quitRequests)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        game.update(16, true);
        if (quitRequests)
            *quitRequests += takeQuitRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Steps a game whose load fails until it quits, and five steps on; answers
// the quit requests it made meanwhile.
int quitRequestsOfAFailedLoad(Game& game)
{
    int requests = 0;
    stepUntil(
        game, [] { return Game::quitting; }, &requests);
    for (int i = 0; i < 5; ++i) {
        game.update(16, true);
        requests += takeQuitRequests();
    }
    return requests;
}

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        WinShell::resetState();
        resetShellState();
        Game::resetState();
        QMSound::useDevice(&waveOut);
        QMMidi::useDevice(&midiOut);
        UIroot::startup(800, 600);
        // After the UI runtime, whose own input state it stands in for.
        fakeInput.emplace();
        loaderFinished.store(0);
        loaderFailed.store(0);
    }
    void TearDown() override
    {
        if (!shutDown_)
            shutdown();
        fakeInput.reset();
        UIroot::shutdown();
        QMSound::useDevice(nullptr);
        QMMidi::useDevice(nullptr);
        loaderPackPath = "data.qmp";
        loaderFailed.store(0);
        WinShell::resetState();
    }
    void shutdown()
    {
        game.stop();
        game.shutdown();
        shutDown_ = true;
    }
    // Starts the game on a tiny pack and runs steps until it is loaded.
    void startOn(const TinyPack& pack)
    {
        loaderPackPath = pack.write(testsupport::freshDir("game")).string();
        ASSERT_TRUE(game.init());
        stepUntil(game, [] { return Game::loadingPhase == 0 || Game::quitting; });
        ASSERT_EQ(Game::loadingPhase, 0) << loaderError();
    }

    RecordingRenderer renderer;
    std::optional<FakeInput> fakeInput;
    FakeInput& input() { return *fakeInput; }
    FakeWaveOut waveOut;
    FakeMidiOut midiOut;
    TestHost host;
    Game game{&host};
    bool shutDown_ = false;
};

// A screen that records its pauses, put into the table in place of a stand-in.
class PauseCountingScreen : public SubGame {
public:
    int onEvent(int id) override
    {
        events.push_back(id);
        return 0;
    }
    void onPause() override { ++pauses; }
    void enter(void*) override {}
    void leave(int) override {}
    void update(int) override {}
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics*) override {}
    int pauses = 0;
    std::vector<int> events;
};

struct BrightnessCase {
    int phase;
    int timer;
    float f;
};

TEST(SplashBrightness, TheFirstPictureRisesAndDarkensTheSecondOnlyRises)
{
    const BrightnessCase cases[] = {
        {1, 5000, 0.0f}, {1, 4500, 0.5f}, {1, 4000, 1.0f}, {1, 3000, 1.0f}, {1, 1000, 1.0f}, {1, 500, 0.5f},
        {1, 0, 0.0f},    {2, 4500, 0.5f}, {2, 500, 1.0f},  {2, 0, 1.0f},    {3, 0, 1.0f},
    };
    for (const BrightnessCase& c : cases)
        EXPECT_FLOAT_EQ(splashBrightness(c.phase, c.timer), c.f) << "phase " << c.phase << " at " << c.timer;
}

TEST_F(GameFixture, WithoutSplashPicturesBothPicturePhasesPassInOneStepEach)
{
    Game::loadingPhase = 1;
    game.update(16, true);
    EXPECT_EQ(Game::loadingPhase, 2);
    game.update(16, true);
    EXPECT_EQ(Game::loadingPhase, 3);
    game.update(16, true);
    EXPECT_EQ(Game::loadingPhase, 3) << "the game waits for the loader";
    loaderFailed.store(1); // lets shut-down end at once
}

struct ClickCase {
    int clickAtMs;
    int timerAfter; // -1: the picture ran on undisturbed
};

class SplashClick : public GameFixture, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(SplashClick, AClickAfterTheFirstSecondJumpsToTheLastSecond)
{
    const ClickCase& c = GetParam();
    Game::splashPicture = newSprite();
    Game::nextSplashPicture = newSprite();
    Game::loadingPhase = 1;
    Game::phaseTimer = Game::kPictureMs;
    int elapsed = 0;
    while (elapsed + 16 <= c.clickAtMs) {
        input().settle();
        game.update(16, false);
        elapsed += 16;
    }
    input().pressAt(100, 100);
    game.update(16, false);
    elapsed += 16;
    EXPECT_EQ(Game::phaseTimer, c.timerAfter < 0 ? Game::kPictureMs - elapsed : c.timerAfter);
    EXPECT_EQ(Game::loadingPhase, 1);
    loaderFailed.store(1);
}

INSTANTIATE_TEST_SUITE_P(Times, SplashClick,
                         ::testing::Values(ClickCase{496, -1}, ClickCase{2000, 1000}, ClickCase{3984, 1000},
                                           ClickCase{4016, -1}));

TEST_F(GameFixture, TheSplashIsDrawnAtItsBrightnessOverTheWholeSurface)
{
    Game::splashPicture = newSprite();
    Game::loadingPhase = 1;
    Game::phaseTimer = 500;
    game.draw(&renderer);
    const auto draws = renderer.callsOf("drawSpriteCoordsColour");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].colour, 0xFF7F7F7Fu);
    EXPECT_EQ(draws[0].args[2], 800.0f);
    EXPECT_EQ(draws[0].args[3], 600.0f);
    loaderFailed.store(1);
}

class LoadFailurePhase : public GameFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LoadFailurePhase, ALoaderFailureQuitsOnceWhateverThePhase)
{
    Game::loadingPhase = GetParam();
    game.update(16, true);
    loaderFailed.store(1);
    int requests = 0;
    for (int i = 0; i < 20; ++i) {
        game.update(16, true);
        requests += takeQuitRequests();
    }
    EXPECT_TRUE(Game::quitting);
    EXPECT_EQ(requests, 1);
    renderer.clearCalls();
    game.draw(&renderer);
    EXPECT_TRUE(renderer.calls.empty()) << "a quitting game draws nothing";
}

INSTANTIATE_TEST_SUITE_P(Phases, LoadFailurePhase, ::testing::Values(1, 2, 3));

TEST_F(GameFixture, ATinyPackLoadsToTheFirstScreen)
{
    startOn(TinyPack{});
    EXPECT_FALSE(Game::quitting);
    ASSERT_NE(ScreenState::currentScreen, nullptr);
    EXPECT_EQ(ScreenState::currentScreen, ScreenState::subGames[firstScreenIndex()]);
    EXPECT_EQ(previousSubGame(), -1);
    EXPECT_TRUE(fadeFinished()) << "the first fade-in is over at once";
    ASSERT_NE(uiContext, nullptr);
    EXPECT_EQ(uiContext->listener, ScreenState::currentScreen);
    EXPECT_EQ(uiContext->resources, uiResources);
    EXPECT_EQ(host.clearFlags, 3);
    EXPECT_EQ(host.clearColour, 0xFF8080FFu);
    for (int i = 0; i < 30; ++i)
        game.update(16, i == 0);
    game.draw(&renderer);
    EXPECT_EQ(Game::splashPicture, nullptr);
    shutdown();
    EXPECT_EQ(uiResources, nullptr);
    EXPECT_EQ(uiContext, nullptr);
    EXPECT_EQ(ScreenState::currentScreen, nullptr);
    for (SubGame* s : ScreenState::subGames)
        EXPECT_EQ(s, nullptr);
}

// Every switch between two screens closes and opens through the circle of
// the load, whichever screen it leaves and enters.
TEST_F(GameFixture, EveryScreenFadesThroughTheLoadedCircle)
{
    startOn(TinyPack{});
    ASSERT_NE(circleShape, nullptr);
    for (int i = 0; i < ScreenCount; ++i) {
        SubGame* screen = ScreenState::subGames[i];
        ASSERT_NE(screen, nullptr) << i;
        EXPECT_EQ(screen->fadeOutShape(), circleShape) << "screen " << i;
        EXPECT_EQ(screen->fadeInShape(), circleShape) << "screen " << i;
    }
}

TEST_F(GameFixture, ShutDownDuringTheLoadWaitsForTheLoaderAndFreesItsWork)
{
    loaderPackPath = TinyPack{}.write(testsupport::freshDir("game-early")).string();
    ASSERT_TRUE(game.init());
    game.update(16, true);
    shutdown();
    EXPECT_TRUE(loaderFinished.load() == 0 && (loaderFailed.load() == 0 || loaderFailed.load() == 1));
    EXPECT_EQ(uiResources, nullptr) << "whatever the loader made is freed";
    for (QMWave* w : LoadedAssets::samples)
        EXPECT_EQ(w, nullptr);
}

// The layout's trees a screen left on the two roots at exit (a level's page
// on the main root, its HUD on the game's root) come off the roots before
// the layout is freed, so the roots, deleted after it, do not free them a
// second time.
TEST_F(GameFixture, ShutDownWithTreesOnBothRootsFreesEachOnce)
{
    startOn(TinyPack{});
    UIwidget* page = uiResources->widgetTrees.get(uires::tree::TREE_OPTIONS);
    UIwidget* hud = uiResources->widgetTrees.get(uires::tree::TREE_HUD_LEVEL);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(hud, nullptr);
    uiMainRoot->addChild(page);
    uiGameRoot->addChild(hud);
    shutdown();
    EXPECT_EQ(uiResources, nullptr);
    EXPECT_EQ(uiMainRoot->firstChild, nullptr);
}

TEST_F(GameFixture, ShutDownAfterAFailedLoadFreesWhatWasLoaded)
{
    TinyPack pack;
    pack.missing.insert("sfx\\ting.wav");
    loaderPackPath = pack.write(testsupport::freshDir("game-ting")).string();
    ASSERT_TRUE(game.init());
    EXPECT_EQ(quitRequestsOfAFailedLoad(game), 1);
    EXPECT_TRUE(Game::quitting);
    EXPECT_TRUE(loadFailed());
    EXPECT_NE(sample(SfxClick), nullptr);
    shutdown();
    EXPECT_EQ(sample(SfxClick), nullptr);
}

TEST_F(GameFixture, ALayoutWithoutAPlaceholderEndsLikeAFailedLoad)
{
    TinyPack pack;
    pack.editUi = [](uic::UiFile& ui) { ui.trees[uires::tree::TREE_HUD_GOAL].root.children.clear(); };
    loaderPackPath = pack.write(testsupport::freshDir("game-layout")).string();
    ASSERT_TRUE(game.init());
    EXPECT_EQ(quitRequestsOfAFailedLoad(game), 1);
    EXPECT_TRUE(Game::quitting);
    EXPECT_TRUE(loadFailed()) << "the run ends with the load error";
    EXPECT_NE(loaderError().find("tree 184"), std::string::npos) << loaderError();
    EXPECT_NE(Game::loadingPhase, 0);
    shutdown();
    EXPECT_EQ(uiResources, nullptr);
}

// Over something clickable the cursor glows: its picture is drawn a second
// time, added at a quarter of the glow, and the picture is left blending by
// its alpha, whatever mode it had before.
TEST_F(GameFixture, TheCursorsGlowLeavesItsPictureAlphaBlended)
{
    startOn(TinyPack{});
    input()->cursorSource = [](int& x, int& y) { x = 200, y = 100; };
    QMSprite* image = uiResources->images.get(uires::img::IMG_CURSOR);
    ASSERT_NE(image, nullptr);
    image->blendMode = BlendOpaque;
    Game::cursorAlpha = 1.0f;
    Game::cursorHoverGlow = 0.5f;
    renderer.clearCalls();
    game.draw(&renderer);
    std::vector<uint32_t> colours;
    for (const RecordedCall& c : renderer.callsOf("drawSpriteCoordsColour"))
        if (c.sprite == image)
            colours.push_back(c.colour);
    EXPECT_EQ(colours, (std::vector<uint32_t>{0xFFFFFFFFu, 0x1FFFFFFFu}));
    EXPECT_EQ(image->blendMode, BlendAlpha);
}

TEST_F(GameFixture, MainRootClicksPlayAtTheCursorAndGameRootClicksShowThePressedCursor)
{
    startOn(TinyPack{});
    PauseCountingScreen screen;
    SubGame* standIn = std::exchange(ScreenState::subGames[ScreenMap], &screen);
    switchSubGame(ScreenMap, nullptr, true);
    auto* button = new UIwidget(UIrect{100, 100, 50, 50});
    button->clickId = 0x7001;
    button->keepClickId = 1;
    uiMainRoot->addChild(button);
    auto* hudButton = new UIwidget(UIrect{300, 300, 50, 50});
    hudButton->clickId = 0x7002;
    hudButton->keepClickId = 1;
    uiGameRoot->addChild(hudButton);

    input().pressAt(120, 120);
    game.update(16, false);
    EXPECT_EQ(screen.events, (std::vector<int>{0x7001}));
    EXPECT_FALSE(input()->pressed & MouseLeft) << "the click is taken";
    EXPECT_EQ(Game::clickTimer, 0) << "a main-root click shows no pressed cursor";

    input().pressAt(320, 320);
    game.update(16, false);
    EXPECT_EQ(screen.events, (std::vector<int>{0x7001, 0x7002}));
    EXPECT_EQ(Game::clickTimer, Game::kClickShowsMs);
    input()->cursorSource = [](int& x, int& y) { x = 320, y = 320; };
    renderer.clearCalls();
    game.draw(&renderer);
    EXPECT_EQ(Game::cursorFrame, 1);
    {
        // The pressed cursor's picture is read from its rectangle in texels,
        // the same units as every other sprite source of the UI file.
        const UIrect* r = uiResources->rects.get(uires::rect::RECT_CURSOR_PRESSED);
        ASSERT_NE(r, nullptr);
        bool drawn = false;
        for (const RecordedCall& c : renderer.callsOf("drawSpriteCoordsColour")) {
            if (c.sprite != uiResources->images.get(uires::img::IMG_CURSOR))
                continue;
            drawn = true;
            ASSERT_EQ(c.args.size(), 8u);
            EXPECT_EQ(c.args[0], 316.0f);
            EXPECT_EQ(c.args[1], 316.0f);
            EXPECT_EQ(c.args[4], r->x);
            EXPECT_EQ(c.args[5], r->y);
            EXPECT_EQ(c.args[6], r->x + r->w);
            EXPECT_EQ(c.args[7], r->y + r->h);
        }
        EXPECT_TRUE(drawn) << "the game draws its cursor";
    }

    input().pressAt(700, 500);
    game.update(16, false);
    EXPECT_TRUE(input()->pressed & MouseLeft) << "a press on nothing stays for the screen";
    for (int i = 0; i < 16; ++i)
        game.update(16, false);
    game.draw(&renderer);
    EXPECT_EQ(Game::cursorFrame, 0);

    uiMainRoot->removeChild(button);
    delete button;
    uiGameRoot->removeChild(hudButton);
    delete hudButton;
    switchSubGame(firstScreenIndex(), nullptr, true);
    ScreenState::subGames[ScreenMap] = standIn;
}

TEST_F(GameFixture, AnInactiveGameIsSilencedPausedOnceAndFadesBackIn)
{
    startOn(TinyPack{});
    PauseCountingScreen screen;
    SubGame* standIn = std::exchange(ScreenState::subGames[ScreenMap], &screen);
    switchSubGame(ScreenMap, nullptr, true);
    Settings::sfxVolume = 255;
    for (int i = 0; i < 5; ++i)
        game.update(16, true);

    WinShell::state().active = false;
    for (int i = 0; i < 5; ++i)
        game.update(16, true);
    EXPECT_EQ(screen.pauses, 1);
    EXPECT_TRUE(Game::paused);
    for (int c : {kSoundSfx, kSoundAmbient, kSoundStream}) {
        EXPECT_EQ(QMSound::categoryVolume(c), 0.0f) << c;
        EXPECT_EQ(QMSound::categoryFadeLevel(c), 0.0f) << c;
    }

    WinShell::state().active = true;
    game.update(16, true);
    EXPECT_FALSE(Game::paused);
    for (int i = 0; i < 70; ++i)
        game.update(16, true);
    EXPECT_FLOAT_EQ(QMSound::categoryFadeLevel(kSoundSfx), 1.0f) << "sound fades back in within a second";
    EXPECT_EQ(screen.pauses, 1);
    switchSubGame(firstScreenIndex(), nullptr, true);
    ScreenState::subGames[ScreenMap] = standIn;
}

struct LinkCase {
    std::string stored; // "<outside>" stands for the folder beside the game's
    bool shown;
};

class LinkPicture : public GameFixture, public ::testing::WithParamInterface<LinkCase> {};

// The link picture's name comes from a file the player may edit: a path in
// the game's folder or a folder below it is opened, anything else is left out
// with one line on stderr.
TEST_P(LinkPicture, OnlyAPathBelowTheGamesFolderIsOpened)
{
    const std::filesystem::path root = testsupport::freshDir("game-link");
    const std::vector<uint8_t> png = tinyPicture();
    for (const char* where : {"game", "game/sub", "outside"}) {
        std::filesystem::create_directories(root / where);
        std::ofstream(root / where / "link.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    std::string stored = GetParam().stored;
    if (const auto at = stored.find("<outside>"); at != std::string::npos)
        stored.replace(at, 9, (root / "outside").string());
    WinShell::state().currentDirectoryPath = (root / "game").string();
    Settings::showLink = 1;
    Settings::iLink.assign(stored.c_str());
    ::testing::internal::CaptureStderr();
    startOn(TinyPack{});
    const std::string err = ::testing::internal::GetCapturedStderr();
    Settings::showLink = 0;
    Settings::iLink.assign("");
    ASSERT_NE(uiResources, nullptr);
    UIwidget* link = uiResources->widgetTrees.findWidget(uires::tree::TREE_LINK);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->isVisible(), GetParam().shown);
    size_t lines = 0;
    for (size_t at = err.find("link picture"); at != std::string::npos; at = err.find("link picture", at + 1))
        ++lines;
    EXPECT_EQ(lines, GetParam().shown ? 0u : 1u) << err;
}

INSTANTIATE_TEST_SUITE_P(Names, LinkPicture,
                         ::testing::Values(LinkCase{"link.png", true}, LinkCase{"<outside>/link.png", false},
                                           LinkCase{"../outside/link.png", false},
                                           LinkCase{"..\\outside\\link.png", false}, LinkCase{"sub/link.png", true},
                                           LinkCase{"sub\\link.png", true}, LinkCase{"sub/../link.png", false}));

// A pipe in a file's place, with a writer waiting in open() for a reader.
// Whoever opens the pipe wakes the writer, which closes it at once: a game
// that opened it reads nothing and goes on instead of hanging, and the trap
// tells that it was opened.
class PipeTrap {
public:
    explicit PipeTrap(std::filesystem::path path) : path_(std::move(path))
    {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        if (made_)
            writer_ = std::thread([this] {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
                if (!released_.load())
                    opened_.store(true);
                if (fd >= 0)
                    ::close(fd);
            });
    }
    PipeTrap(const PipeTrap&) = delete;
    PipeTrap& operator=(const PipeTrap&) = delete;
    ~PipeTrap() { release(); }
    bool made() const { return made_; }
    // Lets the writer go; true when someone other than this opened the pipe.
    bool release()
    {
        if (writer_.joinable()) {
            released_.store(true);
            const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            writer_.join();
            if (fd >= 0)
                ::close(fd);
        }
        return opened_.load();
    }

private:
    std::filesystem::path path_;
    bool made_ = false;
    std::atomic<bool> released_{false};
    std::atomic<bool> opened_{false};
    std::thread writer_;
};

// A pipe in place of a loose picture is never opened, so nothing waits for a
// writer: the picture is left out and the game loads.
TEST_F(GameFixture, APipeInPlaceOfALoosePictureIsSkippedWithoutOpeningIt)
{
    const std::filesystem::path folder = testsupport::freshDir("game-pipes");
    std::vector<std::unique_ptr<PipeTrap>> traps;
    const char* names[] = {"splash.jpg", "loader.jpg", "logo.png", "link.png"};
    for (const char* name : names) {
        traps.push_back(std::make_unique<PipeTrap>(folder / name));
        ASSERT_TRUE(traps.back()->made()) << name;
    }
    WinShell::state().currentDirectoryPath = folder.string();
    Settings::showLink = 1;
    Settings::iLink.assign("link.png");
    startOn(TinyPack{});
    Settings::showLink = 0;
    Settings::iLink.assign("");
    for (size_t i = 0; i < traps.size(); ++i)
        EXPECT_FALSE(traps[i]->release()) << names[i] << " was opened: a start that waits for its writer hangs";
    EXPECT_EQ(Game::splashPicture, nullptr);
    EXPECT_EQ(Game::nextSplashPicture, nullptr);
    ASSERT_NE(uiResources, nullptr);
    UIwidget* link = uiResources->widgetTrees.findWidget(uires::tree::TREE_LINK);
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->isVisible());
}

// The load shows the current profile's character on the profile screen's
// summary and, at half size, on the front screen's copy of it.
TEST_F(GameFixture, TheLoadShowsTheCurrentProfilesCharacter)
{
    testsupport::ScopedRegistryHome home{"character"};
    setProfileFactory(&createPelnoraProfile);
    ASSERT_TRUE(selectProfile(u"Painter"));
    currentProfile()->character = 3;
    currentProfile()->setChanged();
    ASSERT_TRUE(currentProfile()->save());
    shutdownProfiles();
    setProfileFactory(nullptr);

    startOn(TinyPack{});
    ASSERT_NE(currentProfile(), nullptr);
    auto image = [](int tree, int id) { return dynamic_cast<UIwidgetI*>(uiResources->findWidget(tree, id)); };
    const UIwidgetI* source = image(uires::tree::TREE_PROFILE_CHARACTERS, uires::wid::W_CHARACTER_3);
    const UIwidgetI* summary = image(uires::tree::TREE_PROFILE_SUMMARY, uires::wid::W_SUMMARY_PICTURE);
    const UIwidgetI* copy = image(uires::tree::TREE_PROFILE_SUMMARY_COPY, uires::wid::W_SUMMARY_COPY_PICTURE);
    ASSERT_TRUE(source && summary && copy);
    for (const UIwidgetI* shown : {summary, copy}) {
        EXPECT_EQ(shown->sprite, source->sprite);
        EXPECT_EQ(shown->sourceRect.x, source->sourceRect.x);
        EXPECT_EQ(shown->sourceRect.y, source->sourceRect.y);
    }
    EXPECT_FLOAT_EQ(summary->w, source->w);
    EXPECT_FLOAT_EQ(copy->x, source->x / 2);
    EXPECT_FLOAT_EQ(copy->w, source->w / 2);
}

TEST_F(GameFixture, TheSlidersStartFromTheStoredVolumesAndTheSettingsFollowThem)
{
    const int stored[3] = {Settings::sfxVolume, Settings::ambVolume, Settings::streamVolume};
    Settings::sfxVolume = 40;
    Settings::ambVolume = 50;
    Settings::streamVolume = 60;
    startOn(TinyPack{});
    for (int i = 0; i < 5; ++i)
        game.update(16, true);
    ASSERT_NE(sfxVolumeSlider, nullptr);
    EXPECT_EQ(Settings::sfxVolume, 40) << "the stored volumes are not lost to the sliders' start";
    EXPECT_EQ(Settings::ambVolume, 50);
    EXPECT_EQ(Settings::streamVolume, 60);
    sfxVolumeSlider->value = 1;
    ambientVolumeSlider->value = 2;
    streamVolumeSlider->value = 3;
    game.update(16, true);
    EXPECT_EQ(Settings::sfxVolume, 1);
    EXPECT_EQ(Settings::ambVolume, 2);
    EXPECT_EQ(Settings::streamVolume, 3);
    Settings::sfxVolume = stored[0];
    Settings::ambVolume = stored[1];
    Settings::streamVolume = stored[2];
}

struct DeviceCase {
    const char* name;
    int devices;
    bool failOpen;
    bool opens;
};

class GameSound : public GameFixture, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(GameSound, OpensTheOutputAfterTheLoadWhereThereIsOneAndRunsSilentOtherwise)
{
    const DeviceCase& c = GetParam();
    waveOut.devices = c.devices;
    waveOut.failOpen = c.failOpen;
    startOn(TinyPack{});
    EXPECT_EQ(QMSound::isOpen(), c.opens);
    for (int i = 0; i < 10; ++i)
        game.update(16, i == 0);
    game.stop();
    EXPECT_FALSE(QMSound::isOpen());
    shutdown(); // after stop: nothing left to close, and no crash
    EXPECT_FALSE(QMSound::isOpen());
}

INSTANTIATE_TEST_SUITE_P(Devices, GameSound,
                         ::testing::Values(DeviceCase{"present", 1, false, true}, DeviceCase{"absent", 0, false, false},
                                           DeviceCase{"refusing", 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole visit on the real game: a new profile, its Smoothie Beach map (the
// set still played on the board controller, whose goal the tests can set),
// level 1 started from the map, its end, and the map again with the progress.
class PlayThrough : public GameFixture {
protected:
    testsupport::ScopedRegistryHome home{"playthrough"};
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            game.update(16, true);
    }
    // Steps while the fake device plays: a buffer of 125 ms every eight
    // steps, so sounds run on and end as they would on a real one.
    void listen(int n)
    {
        for (int i = 0; i < n; ++i) {
            game.update(16, true);
            if (++listened % 8 == 0)
                waveOut.finishNext();
        }
    }
    int listened = 0;
    // Runs until the level has finished, continues from its results as the
    // continue button does (and from a won level's between-levels page as its
    // Map button does), and runs until the level screen has handed back to
    // the map.
    bool untilMap(int maxSteps)
    {
        for (int i = 0; i < maxSteps && !LevelState::finished; ++i)
            steps(1);
        steps(200);
        uiContext->sendEvent(uires::evl::EVL_CONTINUE);
        steps(20);
        if (PLGame::shopScreenShown)
            uiContext->sendEvent(currentLevelSet && currentLevelSet->kind == 2
                                     ? uires::evl::EVL_TIKI_BETWEEN_LEVELS_MAP
                                     : uires::evl::EVL_STALL_BETWEEN_LEVELS_MAP);
        for (int i = 0; i < maxSteps; ++i) {
            steps(1);
            if (ScreenState::currentScreen == ScreenState::subGames[ScreenMap] && fadeFinished())
                return true;
        }
        return false;
    }
    // The map with a fresh profile's Smoothie Beach, level 1 playable.
    LevelSetProgress& openMap(const char16_t* name)
    {
        startOn(TinyPack{});
        EXPECT_TRUE(selectProfile(name));
        PelnoraProfile* profile = currentProfile();
        EXPECT_NE(profile, nullptr);
        LevelSetProgress& set = profile->set(1);
        switchSubGame(ScreenMap, &set, true);
        steps(5);
        if (set.isLocked(0))
            uiContext->sendEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
        steps(5);
        return set;
    }
    // Level 1 from the map's play button, through its countdown into play.
    void playLevelOne()
    {
        uiContext->sendEvent(uires::evl::EVL_MAP_PLAY);
        ASSERT_EQ(ScreenState::currentScreen, ScreenState::subGames[ScreenLevel]);
        steps(400);
    }
};

TEST_F(PlayThrough, AWonLevelUnlocksTheNextOnTheMap)
{
    LevelSetProgress& set = openMap(u"Winner");
    ASSERT_FALSE(set.isLocked(0));
    const int stars = set.stars, badges = set.badges;
    playLevelOne();
    LevelState::goalLeft = 0; // the level's goal is reached
    ASSERT_TRUE(untilMap(2000));
    EXPECT_TRUE(set.isCompleted(0));
    EXPECT_NE(set.stars * 10 + set.badges, stars * 10 + badges);
    // The map comes back on the completed level with the next one waiting.
    const int next = set.current + 1;
    ASSERT_TRUE(set.isLocked(next));
    uiContext->sendEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
    for (int i = 0; i < 1500; ++i) {
        steps(1);
        // The player closes a trophy or milestone popup when one shows.
        if (MapMode::awardPopupState == 1)
            uiContext->sendEvent(uires::evl::EVL_MAP_TROPHY_CLOSED);
    }
    EXPECT_EQ(MapMode::unlockStep, 0) << MapMode::awardPopupState;
    EXPECT_FALSE(set.isLocked(next));
    EXPECT_EQ(set.current, next);
    // What the map wrote is in the stored profile.
    ASSERT_TRUE(selectProfile(u"Winner"));
    EXPECT_TRUE(currentProfile()->set(1).isCompleted(0));
}

TEST_F(PlayThrough, ALostLevelLeavesTheMapAsItWas)
{
    LevelSetProgress& set = openMap(u"Loser");
    playLevelOne();
    LevelState::timeLeft = 0; // the clock runs out
    ASSERT_TRUE(untilMap(2000));
    EXPECT_FALSE(set.isCompleted(0));
    EXPECT_TRUE(set.isLocked(1));
    EXPECT_EQ(set.stars, 1) << "a lost level still earns its results panel's one star";
    EXPECT_EQ(set.current, 0);
}

// The voice of a wave among those the mixer chose for its next buffer, or null.
const QMActiveWave* mixedVoiceOf(const QMWave* wave)
{
    for (int i = 0; const QMActiveWave* v = QMSound::mixedVoice(i); ++i)
        if (wave && v->wave == wave)
            return v;
    return nullptr;
}

const QMActiveWave* tickVoice() { return mixedVoiceOf(GameAssets::sample(GameAssets::kClockTickSample)); }

float pitchOf(const QMActiveWave* v) { return static_cast<float>(v->step) / (v->wave->pitchFactor * 256.0f); }

// A timed level's last ten seconds tick: calm (pitch 1) down to 5 s, then
// faster as the time runs out (pitch 1 + (1 - left/5)/2). Leaving the level,
// behind the screen fade or at once, fades the tick out within a second, so
// the map is quiet.
TEST_F(PlayThrough, ALevelsLastSecondsTickAndTheWayOutFadesTheTick)
{
    LevelSetProgress& set = openMap(u"Ticker");
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "an immediate switch" : "a switch behind the fade");
        uiContext->sendEvent(uires::evl::EVL_MAP_PLAY);
        ASSERT_EQ(ScreenState::currentScreen, ScreenState::subGames[ScreenLevel]);
        listen(400);
        ASSERT_NE(LevelState::clockRunning, 0);
        LevelState::timeLeft = 30;
        listen(10);
        EXPECT_EQ(tickVoice(), nullptr) << "no tick with time to spare";
        LevelState::timeLeft = 9.5f;
        listen(70);
        const QMActiveWave* tick = tickVoice();
        ASSERT_NE(tick, nullptr) << "the tick sounds below ten seconds";
        EXPECT_FLOAT_EQ(tick->volume, 1.0f) << "risen to full within a second";
        EXPECT_NEAR(pitchOf(tick), 1.0f, 0.005f);
        LevelState::timeLeft = 2.5f;
        listen(2);
        tick = tickVoice();
        ASSERT_NE(tick, nullptr);
        EXPECT_NEAR(pitchOf(tick), 1.25f, 0.005f) << "urgent at half of five seconds";
        if (immediate)
            switchSubGame(ScreenMap, &set, true);
        else
            ScreenState::currentScreen->onEvent(uires::evl::EVL_QUIT_LEVEL);
        listen(20);
        tick = tickVoice();
        ASSERT_NE(tick, nullptr) << "it fades rather than stops";
        EXPECT_NEAR(tick->volume, 1.0f - 20 * 0.016f, 0.02f);
        listen(45);
        EXPECT_EQ(tickVoice(), nullptr) << "silent a second after the switch";
        for (int i = 0; i < 200 && ScreenState::currentScreen != ScreenState::subGames[ScreenMap]; ++i)
            listen(1);
        ASSERT_EQ(ScreenState::currentScreen, ScreenState::subGames[ScreenMap]);
        listen(120);
        EXPECT_EQ(tickVoice(), nullptr) << "the map is quiet";
    }
}

// A lost and a won level each crossfade their game's tune into the gentle
// one: two seconds after the end it alone plays, at its track volume.
TEST_F(PlayThrough, ALostAndAWonLevelEachEndOnTheGentleTune)
{
    openMap(u"Listener");
    QMOggStream* gentle = GameAssets::music(GameAssets::kLevelEndMusic);
    ASSERT_NE(gentle, nullptr);
    for (bool won : {false, true}) {
        SCOPED_TRACE(won ? "won" : "lost");
        uiContext->sendEvent(uires::evl::EVL_MAP_PLAY);
        ASSERT_EQ(ScreenState::currentScreen, ScreenState::subGames[ScreenLevel]);
        listen(400);
        QMOggStream* own = gameMusic().current().stream;
        ASSERT_NE(own, gentle);
        ASSERT_NE(mixedVoiceOf(own ? &own->wave : nullptr), nullptr) << "the level plays its own tune";
        if (won)
            LevelState::goalLeft = 0;
        else
            LevelState::timeLeft = 0;
        listen(160);
        ASSERT_TRUE(LevelState::won || LevelState::lost);
        EXPECT_EQ(gameMusic().current().stream, gentle);
        const QMActiveWave* tune = mixedVoiceOf(&gentle->wave);
        ASSERT_NE(tune, nullptr);
        EXPECT_FLOAT_EQ(tune->volume, gentle->wave.volume);
        EXPECT_EQ(mixedVoiceOf(&own->wave), nullptr) << "the game's own tune has faded out";
        ASSERT_TRUE(untilMap(2000));
    }
}

TEST_F(PlayThrough, TheLevelsPausePageOpensHelpAndTheHelpGoesBackToIt)
{
    openMap(u"Reader");
    playLevelOne();
    UIResourceSet& ui = *uiResources;
    UIwidget* options = ui.widgetTrees.get(uires::tree::TREE_OPTIONS);
    UIwidget* window = ui.widgetTrees.get(uires::tree::TREE_HELP_WINDOW);
    // Clicks through the game's own dispatch, in steps without the frame's
    // poll, which would read the real mouse.
    auto clickOn = [&](int id) {
        UIwidget* w = ui.widgetTrees.findWidget(id);
        ASSERT_NE(w, nullptr) << id;
        const int x = static_cast<int>(w->absX + w->w / 2), y = static_cast<int>(w->absY + w->h / 2);
        input().pressAt(x, y);
        game.update(16, false);
        input().settle();
        game.update(16, false);
    };
    uiContext->runEventList(uires::evl::EVL_PAUSE);
    steps(40);
    ASSERT_EQ(options->parent, uiMainRoot) << "the pause page is up";
    clickOn(uires::wid::W_OPTIONS_HELP);
    steps(40);
    EXPECT_EQ(window->parent, uiMainRoot);
    EXPECT_EQ(options->parent, nullptr) << "the help window takes the pause page's place";
    ASSERT_NE(helpWindow, nullptr);
    EXPECT_EQ(helpWindow->firstChild, ui.widgetTrees.get(uires::tree::TREE_HELP_BASICS));
    clickOn(uires::wid::W_HELP_TOPIC_FIREWORK);
    EXPECT_EQ(helpWindow->firstChild, ui.widgetTrees.get(uires::tree::TREE_HELP_FIREWORK_1));
    clickOn(uires::wid::W_HELP_DONE);
    steps(40);
    EXPECT_EQ(window->parent, nullptr);
    EXPECT_EQ(options->parent, uiMainRoot) << "done leads back to the pause page";
    EXPECT_NE(LevelState::paused, 0) << "and the level waits there";
    EXPECT_GE(ui.widgetTrees.findWidget(uires::wid::W_OPTIONS_RESUME)->clickId, 0) << "its buttons armed again";
}

} // namespace
