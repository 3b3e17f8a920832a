/*
 * Plays the game from a test through mouse input and fixed 16 ms steps, and checks it by checksums
 * and golden pictures. SetUp prepares the device, sound and UI; load then has to run before
 * anything else, as it makes the game and waits for its loader thread. Clicks and drags become
 * mouse messages followed by frame(), which updates the game, records a checksum while tracing,
 * and draws on some steps. A frame opened by draw() stays open until the next draw, screenshot or
 * shutdown closes it. The widget helpers search the main and game UI roots and check that a click
 * would arrive before sending it.
 */
#include "FlowRun.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/Golden.h"
#include "audio/QMMidi.h"
#include "audio/QMSound.h"
#include "engine/Random.h"
#include "platform/CrtRand.h"
#include "engine/WinShell.h"
#include "support/board/BoardHarness.h"
#include "puzzle/Hud.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/StackHand.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "shell/Loader.h"
#include "shell/MapMode.h"
#include "shell/PLGame.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/SubGame.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "support/TestSupport.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "widgets/StatsPanels.h"

namespace {

uint32_t fnv(uint32_t h, uint32_t v) { return checksumWord(h, v); }
uint32_t quant(float v) { return checksumValue(v); }

// A hidden widget hides its whole subtree, but a disabled one rules out only itself: its children
// are still searched. A match among the descendants wins over the widget itself.
UIwidget* findIn(UIwidget* w, int clickId)
{
    if (!w || !w->isVisible())
        return nullptr;
    // The front-most child is the last one drawn.
    UIwidget* found = nullptr;
    // The loop does not stop at the first match: children further along the list are drawn later,
    // so the last match replaces the earlier ones.
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        if (UIwidget* hit = findIn(c, clickId))
            found = hit;
    if (found)
        return found;
    return (w->clickId == clickId && w->isEnabled()) ? w : nullptr;
}

int screenIndex()
{
    // Empty slots are skipped, so a null current screen gives -1 instead of matching an unused
    // slot.
    for (int i = 0; i < ScreenCount; ++i)
        if (ScreenState::subGames[i] && ScreenState::subGames[i] == ScreenState::currentScreen)
            return i;
    return -1;
}

uint32_t setSum(uint32_t h, const LevelSetProgress& s)
{
    h = fnv(h, static_cast<uint32_t>(s.current));
    h = fnv(h, static_cast<uint32_t>(s.stars));
    h = fnv(h, static_cast<uint32_t>(s.badges));
    uint32_t bits = 0;
    // One bit for each level: with only levels 1 and 3 completed the word is 10. A set may hold at
    // most 32 levels for the shift to stay valid.
    for (int i = 0; i < LevelSetProgress::kCount; ++i)
        bits |= (s.isCompleted(i) ? 1u : 0u) << i;
    h = fnv(h, bits);
    bits = 0;
    for (int i = 0; i < LevelSetProgress::kCount; ++i)
        bits |= (s.isLocked(i) ? 1u : 0u) << i;
    return fnv(h, bits);
}

} // namespace

// Both roots are searched, and a match in the game root replaces one in the main root. Null when
// neither has it; a root that is null is passed over.
UIwidget* findClickable(int clickId)
{
    UIwidget* hit = nullptr;
    for (UIwidget* root : {uiMainRoot, uiGameRoot})
        if (UIwidget* w = findIn(root, clickId))
            hit = w;
    return hit;
}

// Returns the first match, parents before children. Unlike findIn, a disabled widget here shuts
// off its whole subtree. A negative clickId marks a widget that sends nothing.
UIwidget* findClickableIn(UIwidget* w)
{
    if (!w || !w->isVisible() || !w->isEnabled())
        return nullptr;
    if (w->clickId >= 0)
        return w;
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        if (UIwidget* hit = findClickableIn(c))
            return hit;
    return nullptr;
}

namespace {

// Goes on below a widget that it has added, so buttons nested in others are listed as well, each
// parent before its children.
void clickables(UIwidget* w, std::vector<UIwidget*>& out)
{
    if (!w || !w->isVisible() || !w->isEnabled())
        return;
    if (w->clickId >= 0)
        out.push_back(w);
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        clickables(c, out);
}

bool insideBoxes(const UIwidget* w, const std::vector<UIwidget*>& boxes)
{
    for (const UIwidget* b : boxes)
        if (w->isDescendantOf(b))
            return true;
    return false;
}

bool onABoxButton(UIpoint at, const std::vector<UIwidget*>& boxes)
{
    for (UIwidget* b : boxes) {
        // The hit test wants the point relative to the widget's parent. With a parent at (100,
        // 50), the screen point (130, 70) becomes (30, 20); a root has no parent and takes the
        // point as it is.
        const UIpoint local{at.x - (b->parent ? static_cast<int>(b->parent->absX) : 0),
                            at.y - (b->parent ? static_cast<int>(b->parent->absY) : 0)};
        if (b->hitTestClickable(local))
            return true;
    }
    return false;
}

// A point of w on the screen that a click reaches (the main root's button
// there, else the game root's); false when w has none.
bool pointOn(UIwidget* w, UIpoint& at)
{
    // The factors (1 + 2 * g) / 10 give 0.1, 0.3, 0.5, 0.7 and 0.9 of each side. Index 2 comes
    // first, so the centre is tried before points nearer the edges.
    for (int gy : {2, 1, 3, 0, 4})
        for (int gx : {2, 1, 3, 0, 4}) {
            const UIpoint p{static_cast<int>(w->absX + w->w * (1 + 2 * gx) / 10),
                            static_cast<int>(w->absY + w->h * (1 + 2 * gy) / 10)};
            if (p.x < 0 || p.y < 0 || p.x >= 800 || p.y >= 600)
                continue;
            UIwidget* main = uiMainRoot ? uiMainRoot->clickTarget(p) : nullptr;
            UIwidget* game = uiGameRoot ? uiGameRoot->clickTarget(p) : nullptr;
            if (main == w || (!main && game == w)) {
                at = p;
                return true;
            }
        }
    return false;
}

} // namespace

std::vector<ButtonBehind> buttonsBehind(const std::vector<UIwidget*>& boxes)
{
    std::vector<UIwidget*> all;
    clickables(uiMainRoot, all);
    clickables(uiGameRoot, all);
    // The points are those a click would reach with the boxes out of the way.
    for (UIwidget* b : boxes)
        b->flags &= ~UIwidget::FlagVisible;
    std::vector<ButtonBehind> behind;
    for (UIwidget* w : all)
        if (UIpoint at; !insideBoxes(w, boxes) && pointOn(w, at))
            behind.push_back({w, at});
    // Each box is made visible whatever it was before, so callers must pass only boxes that are
    // showing.
    for (UIwidget* b : boxes)
        b->flags |= UIwidget::FlagVisible;
    // Done with the boxes showing again: a point that also falls on one of their own buttons would
    // press that button, and says nothing about the one behind.
    std::erase_if(behind, [&](const ButtonBehind& b) { return onABoxButton(b.at, boxes); });
    return behind;
}

// Finds the first level of the kind and also makes it the current one of its set. Index 0 is
// passed over. When there is none it returns null and leaves setIndex and the sets as they were.
LevelDef* levelOfKind(PelnoraProfile& p, int kind, int& setIndex)
{
    for (int s = 0; s < 3; ++s)
        for (int i = 1; i < LevelSetProgress::kCount; ++i)
            if (LevelDef* def = p.set(s).level(i); def && def->kind == kind) {
                setIndex = s;
                p.set(s).current = i;
                return def;
            }
    return nullptr;
}

// A screen counts only once its fade is over, so a caller waiting on this does not start clicking
// during the change.
bool onScreen(int screen) { return ScreenState::currentScreen == ScreenState::subGames[screen] && fadeFinished(); }

void FlowRun::SetUp()
{
    // Every layer's program-wide state is at its start here: the tests' main
    // resets it after each test.
    DXTest::SetUp();
    // A play-through presents thousands of frames; keeping each would cost
    // gigabytes, and the pictures it checks come from the back buffer.
    softSeams().presenter = std::make_shared<dxtest::NullPresenter>();
    start(800, 600);
    QMSound::useDevice(&waveOut);
    QMMidi::useDevice(&midiOut);
    UIroot::startup(800, 600);
    input.emplace();
    // These flags are shared by the whole program, and load() waits on them; one left set would
    // end that wait at once.
    loaderFinished.store(0);
    loaderFailed.store(0);
}

void FlowRun::TearDown()
{
    // The game goes first, while the input, the UI and the sound devices that it may use still
    // exist. The devices are detached while the fixture that holds them is still alive.
    shutdownGame();
    game.reset();
    input.reset();
    UIroot::shutdown();
    QMSound::useDevice(nullptr);
    QMMidi::useDevice(nullptr);
    loaderPackPath = "data.qmp";
    loaderFailed.store(0);
    DXTest::TearDown();
}

void FlowRun::shutdownGame()
{
    // A test may shut the game down itself before TearDown does it again, or may never have loaded
    // one; either way the second call does nothing.
    if (!game || shutDown_)
        return;
    if (frameOpen_) {
        g->endFrame();
        frameOpen_ = false;
    }
    game->stop();
    game->shutdown();
    shutDown_ = true;
}

// The ASSERT macros return only from this function, so a test has to check for a fatal failure
// before it goes on.
void FlowRun::load()
{
    loaderPackPath = std::string(PELNORA_BINARY_DIR) + "/data/data.qmp";
    game.emplace(&host);
    ASSERT_TRUE(game->init());
    // The limit counts from here, so the splash steps use up part of the two minutes as well.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The splash phases take a fixed number of steps; the load itself takes
    // what the loader thread takes, and is waited for without stepping so
    // that the run starts from the same state every time.
    while (Game::loadingPhase != 0 && Game::loadingPhase != 3 && !Game::quitting)
        game->update(16, true);
    while (!loaderFinished.load() && !loaderFailed.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(loaderFailed.load()) << loaderError();
    ASSERT_TRUE(loaderFinished.load()) << "the sample pack did not load within two minutes";
    // Seeded only after the loader is done, so random numbers drawn during the splash have no
    // effect on the play-through.
    qmSrand(kSeed);
    input->moveTo(400, 300);
    for (int i = 0; i < 10 && Game::loadingPhase != 0; ++i)
        frame();
    ASSERT_EQ(Game::loadingPhase, 0) << loaderError();
}

void FlowRun::draw()
{
    if (frameOpen_)
        g->endFrame();
    g->beginFrame(nullptr, host.clearColour, host.clearFlags);
    g->clearFrame(nullptr, host.clearColour, host.clearFlags);
    g->resetView();
    g->reset(gameWidth, gameHeight);
    g->resetView();
    // How often a frame is drawn depends on settings and on screen changes. If drawing took random
    // numbers, the game would play out differently with each setting, so the generator must stand
    // where it stood.
    const unsigned before = qmRandState();
    game->draw(g.get());
    frameOpen_ = true;
    if (qmRandState() != before && !drawMovedGenerator_) {
        // Reported once: every later step of the run follows from it.
        drawMovedGenerator_ = true;
        ADD_FAILURE() << "drawing the frame of step " << frameCount_ << " (screen " << screenIndex() << ", leg " << leg_
                      << ") moved the game's random sequence";
    }
}

void FlowRun::frame()
{
    game->update(16, true);
    ++frameCount_;
    if (tracing)
        trace_.push_back({leg_, checksum()});
    const int screen = screenIndex();
    const bool entered = screen != lastScreen_;
    lastScreen_ = screen;
    // A forcedDrawEvery of 0 or more overrides the test's own setting, and 0 turns off drawing
    // here altogether. When it is negative, drawEvery applies, and the first step on a new screen
    // is drawn as well.
    const int every = forcedDrawEvery >= 0 ? forcedDrawEvery : drawEvery;
    if ((every > 0 && frameCount_ % every == 0) || (entered && forcedDrawEvery < 0))
        draw();
}

void FlowRun::frames(int n)
{
    for (int i = 0; i < n; ++i)
        frame();
}

bool FlowRun::framesUntil(const std::function<bool()>& done, int maxFrames)
{
    // The condition is tested before each step and once more after the last, so nothing is stepped
    // when it already holds, and success on the final step still counts.
    for (int i = 0; i < maxFrames; ++i) {
        if (done())
            return true;
        frame();
    }
    return done();
}

void FlowRun::moveTo(int x, int y, int over)
{
    const int x0 = input->state().cursorX, y0 = input->state().cursorY;
    for (int i = 1; i <= over; ++i) {
        // Multiplying before dividing makes the last step land exactly on the target: from 100 to
        // 110 over 4 steps the cursor passes 102, 105, 107 and 110. With over at 0 the cursor does
        // not move.
        input->moveTo(x0 + (x - x0) * i / over, y0 + (y - y0) * i / over);
        frame();
    }
}

void FlowRun::click(int x, int y)
{
    input->moveTo(x, y);
    input->state().onMouseMessage(MouseMessage::LeftDown);
    // A step runs between press and release, so that the game sees the button down before it comes
    // up.
    frame();
    input->state().onMouseMessage(MouseMessage::LeftUp);
    frame();
}

namespace {

// Whether the root's click at (x, y) goes to w: the front-most clickable
// there is w and the front-most widget of all lies inside it.
bool takesClickAt(UIwidget* w, int x, int y, UIwidget*& top)
{
    // As the game hands a press out: the main root first, and the game's
    // root only when nothing of the main root takes it.
    top = nullptr;
    for (UIwidget* root : {uiMainRoot, uiGameRoot}) {
        if (!root)
            continue;
        UIwidget* hit = root->hitTestClickable(UIpoint{x, y});
        if (!hit)
            continue;
        top = root->hitTestTopmost(UIpoint{x, y});
        // A hit that fails this test does not end the search: the next root gets its turn, and top
        // then names what lies there.
        if (hit->clickId >= 0 && top && top->isDescendantOf(hit) && hit->isClickable())
            return hit == w;
    }
    return false;
}

} // namespace

bool FlowRun::clickWidget(UIwidget* w)
{
    if (!w) {
        ADD_FAILURE() << "nothing to click";
        return false;
    }
    const int x = static_cast<int>(w->absX + w->w / 2), y = static_cast<int>(w->absY + w->h / 2);
    // The cursor travels first and the cover is tested afterwards, because the steps on the way
    // may open or close something over the widget.
    moveTo(x, y);
    UIwidget* top = nullptr;
    if (!takesClickAt(w, x, y, top)) {
        ADD_FAILURE() << "the widget sending " << w->clickId << " is covered at " << x << "," << y << " by "
                      << (top ? top->resourceId : -1);
        return false;
    }
    click(x, y);
    return true;
}

int FlowRun::continueFromResults(const std::string& picture, int maxFrames)
{
    leg("results");
    const bool shown =
        framesUntil([] { return currentStatsPanel && findClickable(uires::evl::EVL_CONTINUE) != nullptr; }, maxFrames);
    EXPECT_TRUE(shown) << "the ended level shows its results page";
    if (!shown)
        return 0;
    // Only the map's results page has stars to wait for; other pages get a fixed number of steps.
    auto* panel = dynamic_cast<StatsPanelMapW*>(currentStatsPanel);
    if (panel)
        EXPECT_TRUE(framesUntil([&] { return panel->starsLit >= panel->starsEarned; }, 900))
            << panel->starsLit << " of " << panel->starsEarned << " stars lit";
    else
        frames(800); // the summary's lines and the top five
    frames(60);
    if (!picture.empty())
        screenshot(picture);
    // Read before the click, since continuing may do away with the page. The result is 0 both for
    // a page without stars and when no page appeared.
    const int earned = panel ? panel->starsEarned : 0;
    EXPECT_TRUE(clickId(uires::evl::EVL_CONTINUE));
    return earned;
}

bool FlowRun::betweenLevelsPage(const std::string& picture, int maxFrames)
{
    leg("between levels");
    const bool shown =
        framesUntil([] { return findClickable(uires::evl::EVL_BETWEEN_LEVELS_NEXT) != nullptr; }, maxFrames);
    EXPECT_TRUE(shown) << "the won level's continue opens the between-levels page";
    if (!shown)
        return false;
    // Gives the page time to come to rest before the picture; the next button is left for the
    // caller to click.
    frames(60);
    if (!picture.empty())
        screenshot(picture);
    return true;
}

// The quiet form of clickWidget: a covered or missing widget gives false without failing the test.
// The cover is tested before moving, so that a hopeless try costs no steps, and again after, as
// something may have moved in meanwhile.
bool FlowRun::tryClickWidget(UIwidget* w)
{
    if (!w)
        return false;
    const int x = static_cast<int>(w->absX + w->w / 2), y = static_cast<int>(w->absY + w->h / 2);
    UIwidget* top = nullptr;
    if (!takesClickAt(w, x, y, top))
        return false;
    moveTo(x, y);
    if (!takesClickAt(w, x, y, top))
        return false;
    click(x, y);
    return true;
}

bool FlowRun::clickId(int id)
{
    UIwidget* w = findClickable(id);
    if (!w) {
        ADD_FAILURE() << "no visible widget sends " << id;
        return false;
    }
    return clickWidget(w);
}

void FlowRun::drag(int x0, int y0, int x1, int y1, int over)
{
    moveTo(x0, y0, 3);
    input->state().onMouseMessage(MouseMessage::LeftDown);
    frame();
    moveTo(x1, y1, over);
    input->state().onMouseMessage(MouseMessage::LeftUp);
    frame();
}

// Null unless the level screen is current and its manager is a StackGame, so callers test this
// before they touch the board.
StackGame* FlowRun::board()
{
    if (ScreenState::currentScreen != ScreenState::subGames[ScreenLevel] || !getPLGame())
        return nullptr;
    return dynamic_cast<StackGame*>(currentGameManager);
}

namespace {

// A tile can be picked up only while it rests in a cell: not falling, popping or joining.
bool settled(const Tile* t) { return t && t->cell && t->speed == 0 && !(t->flags & (Tile::Popping | Tile::JoinDown)); }

} // namespace

bool FlowRun::playPilingMove()
{
    StackGame* game = board();
    if (!game || !game->board || game->hand || LevelState::countdown > 0 || LevelState::finished)
        return false;
    // The first column serves as the pile, and pieces are taken from the columns to its right.
    Stack* pile = game->board->firstColumn;
    const float H = LevelState::tileHeight;
    for (Stack* from = pile ? pile->rightColumn : nullptr; from; from = from->rightColumn) {
        Tile* piece = from->top;
        // Pieces that would fit the pile's top are passed over, so that the pile grows instead of
        // clearing.
        if (!settled(piece) || (pile->top && pile->top->cell && pile->top->cell->fitsPrevRow(piece->cell)))
            continue;
        const float top = pile->top ? pile->top->y : pile->baseY;
        // The y axis points down and a tile's y is its lower edge, so the grab is half a tile
        // above it. The release is two tile heights above the pile's top: with a height of 40 and
        // a top at 400, at 320.
        drag(static_cast<int>(piece->x), static_cast<int>(piece->y - H / 2), static_cast<int>(pile->baseX),
             static_cast<int>(top - 2 * H));
        return true;
    }
    return false;
}

UIwidget* FlowRun::tutorialButton()
{
    // The pages are tried in this order, and the first one that is attached, has a y above 0 and
    // holds a usable button wins.
    for (int t : {uires::tree::TREE_FIREWORK_TUTORIAL_NEXT, uires::tree::TREE_FIREWORK_TUTORIAL_REFILL,
                  uires::tree::TREE_FIREWORK_TUTORIAL_PLAY, uires::tree::TREE_FIREWORK_DANGER_HELP})
        if (UIwidget* page = uiResources->widgetTrees.get(t); page && page->parent && page->y > 0)
            if (UIwidget* button = findClickableIn(page))
                return button;
    return nullptr;
}

bool FlowRun::pushFullestTube(StackGame* game)
{
    if (!game || !game->board || game->hand || LevelState::countdown > 0 || !LevelState::boardInputEnabled ||
        (LevelState::tutorialActive && LevelState::tutorialStep <= 3))
        return false;
    int best = -1;
    unsigned most = 0;
    // Counts each column, also those without a tube, because the button's id is found by adding
    // the column's position to the first id.
    int i = 0;
    for (Stack* c = game->board->firstColumn; c; c = c->rightColumn, ++i) {
        if (!c->pushIn)
            continue;
        // One tube in motion puts off the whole attempt, not just its own column.
        if (c->pushIn->isPushing())
            return false;
        // The strict comparison leaves out empty tubes and gives ties to the leftmost column. The
        // column also needs room: with a limit of 12, one holding 9 passes (9 + 2 < 12) and one
        // holding 10 does not.
        if (c->pushIn->tube->count > most && c->count + 2 < columnLimit()) {
            most = c->pushIn->tube->count;
            best = i;
        }
    }
    UIwidget* button = best >= 0 ? findClickable(uires::evl::EVL_PUSH_B_0 + best) : nullptr;
    return button && clickWidget(button);
}

void FlowRun::untilUnlocked(const LevelSetProgress& set, int level, const std::function<void()>& closePopup,
                            const std::string& picture)
{
    leg("unlock");
    ASSERT_TRUE(framesUntil(
        [&] {
            // Runs before each test of the condition, so closePopup has to put up with there being
            // no popup to close.
            closePopup();
            return !set.isLocked(level) && MapMode::unlockStep == 0;
        },
        3000));
    frames(120);
    screenshot(picture);
}

void FlowRun::screenshot(const std::string& name)
{
    // Draws afresh, since the last drawn frame may be many steps old, and ends the frame before
    // the back buffer is read. Clearing the flag keeps the next draw from ending it twice.
    draw();
    g->endFrame();
    frameOpen_ = false;
    matchesGolden(name, *backBuffer());
}

// Folds the state into one word in a fixed order. Adding, dropping or moving an entry changes the
// sums, and the stored traces then have to be written again.
uint32_t FlowRun::checksum()
{
    uint32_t h = 2166136261u;
    h = fnv(h, static_cast<uint32_t>(screenIndex()));
    h = fnv(h, fadeFinished() ? 1 : 0);
    // One bit for each flag: won and finished together give 1 + 4 = 5.
    h = fnv(h, LevelState::won | LevelState::lost << 1 | LevelState::finished << 2 | LevelState::paused << 3);
    h = fnv(h, static_cast<uint32_t>(LevelState::goalLeft));
    h = fnv(h, quant(LevelState::timeLeft));
    h = fnv(h, quant(LevelState::countdown));
    if (StackGame* game = board()) {
        h = checksumBoard(h, game->board);
        // An absent hand gets a value of its own, so it is not mistaken for a hand holding 0
        // tiles.
        h = fnv(h, game->hand ? game->hand->count : 0xFFFFFFFFu);
        if (hudScore)
            h = fnv(h, quant(hudScore->target()));
    }
    h = fnv(h, static_cast<uint32_t>(MapMode::unlockStep));
    h = fnv(h, static_cast<uint32_t>(MapMode::viewIndex));
    h = fnv(h, quant(MapMode::scroll));
    h = fnv(h, static_cast<uint32_t>(MapMode::pendingClick));
    h = fnv(h, static_cast<uint32_t>(MapMode::awardPopupState));
    if (PelnoraProfile* p = currentProfile()) {
        h = setSum(h, p->fireworkSet);
        h = setSum(h, p->fruitSet);
        h = setSum(h, p->tikiSet);
    }
    if (uiInput) {
        h = fnv(h, static_cast<uint32_t>(uiInput->cursorX));
        h = fnv(h, static_cast<uint32_t>(uiInput->cursorY));
    }
    return h;
}

void FlowRun::compareTrace(const std::string& name)
{
    std::ostringstream out;
    out << "# step leg checksum: one line per fixed step of the play-through\n";
    for (size_t i = 0; i < trace_.size(); ++i) {
        char line[96];
        // The buffer holds 95 characters, so leg names must stay short or the line loses its
        // checksum and line break.
        std::snprintf(line, sizeof line, "%zu %s %08x\n", i, trace_[i].leg.c_str(), trace_[i].sum);
        out << line;
    }
    const auto path = testsupport::sourcePath("tests/expected/" + name + ".txt");
    // With the variable set, the trace is stored as the new expectation and nothing is compared.
    if (std::getenv("PELNORA_UPDATE_GOLDENS")) {
        std::ofstream(path) << out.str();
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing " << path << "; PELNORA_UPDATE_GOLDENS=1 stores it";
    std::istringstream want(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    std::istringstream got(out.str());
    std::string a, b;
    for (int n = 0;; ++n) {
        // Both sides are read on each pass, so a run that is shorter or longer than the stored one
        // fails too, at the first line that only one of them has.
        const bool moreWant = static_cast<bool>(std::getline(want, a));
        const bool moreGot = static_cast<bool>(std::getline(got, b));
        if (!moreWant && !moreGot)
            return;
        // The first step that differs is the one to look at; later ones follow from it.
        ASSERT_EQ(a, b) << "the run leaves " << path << " at line " << n + 1;
    }
}
