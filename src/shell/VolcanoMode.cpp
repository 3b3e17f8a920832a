#include "shell/VolcanoMode.h"
#include "ui/UILookup.h"

#include <algorithm>
#include <iterator>

#include "audio/QMWave.h"
#include "engine/QMInput.h"
#include "engine/Random.h"
#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "fx/Scenery.h"
#include "fx/Transitions.h"
#include "games/GameFactory.h"
#include "puzzle/GameManager.h"
#include "puzzle/Pop.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "shell/LoadedAssets.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/Ambient.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/TextFormat.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/Installer.h"
#include "widgets/PopupOverlay.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace volcano {

namespace {
constexpr int kFirework = 0, kFruit = 1, kTiki = 2;
} // namespace

const std::array<Command, 9> kCommands = {{
    {223, kFruit, 0x10, wid::W_DOOR_RUN_EASY, 0, wid::W_CHALLENGE_PAGE_0, str::STR_BUILDER_RUN_EASY},
    {224, kFruit, 0x20, wid::W_DOOR_RUN_MEDIUM, 1, wid::W_CHALLENGE_PAGE_1, str::STR_BUILDER_RUN_MEDIUM},
    {225, kFruit, 0x40, wid::W_DOOR_RUN_HARD, 2, wid::W_CHALLENGE_PAGE_2, str::STR_BUILDER_RUN_HARD},
    {226, kFruit, 0x80, wid::W_DOOR_SMOOTHIE, 3, wid::W_CHALLENGE_PAGE_3, str::STR_TITLE_SMOOTHIE_BUILDER},
    {227, kFirework, 0x80, wid::W_DOOR_FIREWORK, 5, wid::W_CHALLENGE_PAGE_5, str::STR_TITLE_FIREWORK_BUILDER},
    {228, kTiki, 0x80, wid::W_DOOR_TIKI, 4, wid::W_CHALLENGE_PAGE_4, str::STR_TITLE_DORA_ZIVADOZ},
    {229, kFruit, 0x100, wid::W_DOOR_SNAP, 6, wid::W_CHALLENGE_PAGE_6, str::STR_TITLE_MEMORY_PAIRS},
    {230, kTiki, 0x100, wid::W_DOOR_POPPING, 7, wid::W_CHALLENGE_PAGE_7, str::STR_TITLE_POPPING_STACKS},
    {231, kFirework, 0x100, wid::W_DOOR_FUSE, 8, wid::W_CHALLENGE_PAGE_8, str::STR_TITLE_FIREWORK_FUSES},
}};

const Command* command(int id)
{
    for (const Command& c : kCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool commandEnabled(const PelnoraProfile* p, int id)
{
    const Command* c = command(id);
    if (!p || !c)
        return false;
    return (const_cast<PelnoraProfile*>(p)->set(c->set).earned & c->bit) != 0;
}

bool findNewUnlock(const PelnoraProfile& profile, int& set, int& bit)
{
    auto& p = const_cast<PelnoraProfile&>(profile);
    struct Step {
        int set; // -1: every set in the order fruit, tiki, firework
        int bits[5];
    };
    static const Step order[] = {
        {-1, {0x200, 0x400}},   {kFruit, {0x10}}, {-1, {0x800, 0x1000}}, {kFruit, {0x20}},
        {-1, {0x2000, 0x4000}}, {kFruit, {0x40}}, {-1, {0x80}},          {-1, {1, 2, 4, 8, 0x100}},
    };
    for (const Step& s : order) {
        for (int si : {kFruit, kTiki, kFirework}) {
            if (s.set >= 0 && si != s.set)
                continue;
            for (int b : s.bits)
                if (b && (p.set(si).newUnlocks & b)) {
                    set = si;
                    bit = b;
                    return true;
                }
        }
    }
    return false;
}

const std::array<DoorParts, 9> kDoorParts = {{
    {wid::W_DOOR_RUN_EASY, wid::W_COVER_RUN_EASY, wid::W_MARKS_RUN_EASY},
    {wid::W_DOOR_RUN_MEDIUM, wid::W_COVER_RUN_MEDIUM, wid::W_MARKS_RUN_MEDIUM},
    {wid::W_DOOR_RUN_HARD, wid::W_COVER_RUN_HARD, wid::W_MARKS_RUN_HARD},
    {wid::W_DOOR_SMOOTHIE, wid::W_COVER_SMOOTHIE, wid::W_MARKS_SMOOTHIE},
    {wid::W_DOOR_SNAP, wid::W_COVER_SNAP, wid::W_MARKS_SNAP},
    {wid::W_DOOR_TIKI, wid::W_COVER_TIKI, wid::W_MARKS_TIKI},
    {wid::W_DOOR_POPPING, wid::W_COVER_POPPING, wid::W_MARKS_POPPING},
    {wid::W_DOOR_FIREWORK, wid::W_COVER_FIREWORK, wid::W_MARKS_FIREWORK},
    {wid::W_DOOR_FUSE, wid::W_COVER_FUSE, wid::W_MARKS_FUSE},
}};

const DoorParts* doorParts(int door)
{
    for (const DoorParts& d : kDoorParts)
        if (d.door == door)
            return &d;
    return nullptr;
}

namespace {

UIwidget* areaWidget(int id) { return uiResources ? uiResources->findWidget(tree::TREE_VOLCANO, id) : nullptr; }

// Every shown picture of the subtree breaks into falling pieces.
void shatterPictures(UIwidget* w)
{
    if (!w || !w->isVisible())
        return;
    if (auto* picture = dynamic_cast<UIwidgetI*>(w); picture && picture->sprite)
        shatterImage(picture->sprite, 0, 0, UIrect{w->absX + w->w / 2, w->absY + w->h / 2, w->w, w->h},
                     picture->sourceRect, 0, 1, nullptr);
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        shatterPictures(c);
}

} // namespace

void showUnlockWidget(int door, bool locked, bool animate)
{
    const DoorParts* parts = doorParts(door);
    if (!parts)
        return;
    if (UIwidget* cover = areaWidget(parts->cover)) {
        if (animate && !locked && cover->isVisible())
            shatterPictures(cover);
        cover->setVisible(locked);
    }
    if (VolcanoDoorW* d = volcanoDoorOn(door))
        d->setOpen(!locked);
}

void burstWidgetSparkles(int door, int mark, bool shown, bool animate)
{
    const DoorParts* parts = doorParts(door);
    UIwidget* group = parts ? areaWidget(parts->marks) : nullptr;
    UIwidget* m = group ? group->firstChild : nullptr;
    for (int i = 0; m && i < mark; ++i)
        m = m->nextSibling;
    if (!m || mark < 0)
        return;
    if (animate && shown && !m->isVisible())
        spawnAreaSparkles(UIrect{m->absX, m->absY, m->w, m->h});
    m->setVisible(shown);
}

} // namespace volcano

void installVolcanoHooks()
{
    stateHooks.showUnlockWidget = volcano::showUnlockWidget;
    stateHooks.burstWidgetSparkles = volcano::burstWidgetSparkles;
    levelHooks.showChallengeIntro = [] {
        if (VolcanoMode* v = volcanoScreen())
            v->showChallengeIntro();
    };
}

void removeVolcanoHooks()
{
    stateHooks.showUnlockWidget = nullptr;
    stateHooks.burstWidgetSparkles = nullptr;
    levelHooks.showChallengeIntro = nullptr;
}

namespace {

using namespace volcano;

int g_difficulty = -1;
int g_typeIndex = 0;
VolcanoMode* g_screen = nullptr;

// The set whose campaign functions a kind's game uses.
int setOfKind(int kind)
{
    switch (kind) {
    case FruitBuilder:
    case MemoryPairs: return 1;
    case FireworkBuilder:
    case FireworkFuses: return 0;
    default: return 2;
    }
}

// The kind a single-challenge command plays: the mode of the game whose
// door it is; -1 when no game's door has the command.
int kindOfCommand(int id)
{
    for (const GameDescriptor* game : gameDescriptors())
        if (game->volcano && game->volcano->command == id)
            return game->volcano->mode;
    return -1;
}

UIwidget* treeRoot(int t) { return uiResources ? uiResources->widgetTrees.get(t) : nullptr; }

UIwidget* widgetIn(int t, int id) { return uiResources ? uiResources->findWidget(t, id) : nullptr; }

void runEventList(int index)
{
    if (uiContext)
        uiContext->runEventList(index);
}

void shatterFromMouse(SubGame* screen)
{
    QMGraphics* g = QMGraphics::current();
    if (!g || !snapshotSprite)
        return;
    snapshotSprite->depthTarget = 1;
    g->beginRenderToSprite(snapshotSprite);
    screen->draw(g);
    g->endRenderToSprite();
    snapshotSprite->dirty = 1;
    float x = gameWidth() / 2.0f, y = gameHeight() / 2.0f;
    cursorPosition(x, y);
    shatterScreen(x, y);
}

} // namespace

int challengeDifficulty() { return g_difficulty; }

int challengeTypeIndex() { return g_typeIndex; }

void forgetChallenge()
{
    g_difficulty = -1;
    g_typeIndex = 0;
}

VolcanoMode* volcanoScreen() { return g_screen; }

VolcanoMode::VolcanoMode()
{
    camera.fov = 0.5236f;
    camera.zNear = 8.0f;
    camera.updateProjection();
    buildChallengeTable();
    g_screen = this;
}

ShapeSet* VolcanoMode::fadeOutShape() { return circleShape; }

ShapeSet* VolcanoMode::fadeInShape() { return circleShape; }

VolcanoMode::~VolcanoMode()
{
    for (auto& kind : table_)
        for (LevelDef*& l : kind) {
            delete l;
            l = nullptr;
        }
    queue.fill(nullptr);
    if (g_screen == this)
        g_screen = nullptr;
}

void VolcanoMode::buildChallengeTable()
{
    // Each door's challenge is its game's, in the row its game names.
    for (int k = 0; k < KindCount; ++k)
        for (const GameDescriptor* game : gameDescriptors()) {
            const VolcanoChallenge* c = game->volcano;
            if (!c || c->mode != k || game->kinds.empty())
                continue;
            for (int d = 0; d < 3; ++d) {
                const VolcanoLevel& lr = c->levels[d];
                auto* level = new LevelDef(c->name, game->kinds[0], game->boardMode, c->frameFlags, lr.goal, 6,
                                           c->tileWidth, c->tileHeight);
                auto* params = new GameParams();
                if (c->initialRows > 0)
                    params->initialRows = c->initialRows;
                if (lr.letters)
                    params->setLetters(lr.letterCount, lr.letters, lr.extras);
                if (c->onlyTileKind >= 0) {
                    params->setKindCount(1);
                    params->setKind(0, c->onlyTileKind);
                }
                level->setParams(params);
                level->name = lr.title;
                level->timeLimit = lr.time;
                level->speed = lr.speed;
                level->gameOption = lr.option;
                level->challengeRound = c->challengeRound ? 1 : 0;
                level->volcanoChallenge = c->volcanoChallenge ? 1 : 0;
                table_[k][d] = level;
            }
            break;
        }
}

void VolcanoMode::enter(void*)
{
    chosenKind = chosenDifficulty = -1;
    g_difficulty = -1;
    runPosition = -1;
    queue.fill(nullptr);
    typeIndex = g_typeIndex = 0;
    pendingSet = -1;
    pendingBit = 0;
    announceProgress = 0;
    hoveredDoor = tooltipDoor = wid::W_DOOR_NONE;
    tooltipFade = 0;
    tooltipShown = false;
    // The music guard keeps the same tune whole when it already plays.
    if (previousSubGame() >= 0)
        playMusic(LoadedAssets::music[MusicPlinky], true, true, true, false);
    resetCreatures();
    stopAmbientEmitters();
    busy = false;
    leaving = false;
    if (gameHost)
        gameHost->setClearColour(0xFF8080FFu);
    startScreenSequence(seq::SEQ_VOLCANO_ENTER);
    PelnoraProfile* p = currentProfile();
    if (p)
        p->refreshUnlocks(false);
    announceDelay = (p && !p->allUnlocksAnnounced()) ? 2.0f : 0.0f;
}

void VolcanoMode::markUnlockAnnounced()
{
    PelnoraProfile* p = currentProfile();
    if (!p || pendingSet < 0)
        return;
    LevelSetProgress& s = p->set(pendingSet);
    s.announced |= pendingBit;
    s.newUnlocks = s.earned & ~s.announced;
    pendingSet = -1;
    pendingBit = 0;
    p->refreshUnlocks(true);
    p->save();
}

void VolcanoMode::update(int ms)
{
    const float dt = ms * 0.001f;
    camera.fov = 0.5236f;
    camera.zNear = 8.0f;
    if (UIwidget* area = treeRoot(tree::TREE_VOLCANO))
        area->update(ms);
    static const float boxes[5][4] = {
        {0, 300, 300, 350}, {200, 300, 600, 350}, {500, 300, 800, 350}, {200, 300, 600, 350}, {0, 300, 300, 350}};
    for (int i = 0; i < 8; ++i) {
        Wanderer& w = wanderers[i];
        const float* b = i < 3 ? nullptr : boxes[i - 3];
        const float top[4] = {244, 152, 665, 261};
        for (int k = 0; k < 4; ++k)
            w.box[k] = b ? b[k] : top[k];
        w.speedFactor = i < 3 ? 0.5f : 1.0f;
    }
    updateScenery(dt);
    updateFx(dt);
    updatePops(dt);
    if (busy)
        return;
    camera.rotation.setRotationX(cameraPitch);
    camera.rotation.rotateY(cameraYaw);
    if (uiInput && uiInput->popKey() == 16) {
        busy = true;
        switchSubGame(ScreenFrontend, nullptr, false);
        return;
    }
    PelnoraProfile* p = currentProfile();
    bool allAnnounced = !p || p->allUnlocksAnnounced();
    if (announceDelay > 0) {
        announceDelay -= dt;
    } else if (pendingSet >= 0) {
        announceProgress += 1.5f * dt;
        if (announceProgress >= 1.0f) {
            if (pendingBit <= 8) {
                static const SampleId coins[3] = {SfxCoins1, SfxCoins2, SfxCoins3};
                playSfx(sample(coins[irand(3)]), false, 0.5f, 1.0f);
            } else if (pendingBit <= 256) {
                playSfx(sample(SfxChest), false, 0.2f, 1.0f);
                playSfx(sample(SfxSmashGlass), false, 1.0f, 1.0f);
            } else {
                playSfx(sample(SfxUnlock), false, 0.1f, 1.0f);
            }
            markUnlockAnnounced();
            // The doors take clicks again from the step the last one is told.
            allAnnounced = !p || p->allUnlocksAnnounced();
            if (allAnnounced)
                runEventList(evl::EVL_VOLCANO_ARM_DOORS);
        }
    }
    // The doors stay disarmed from the first step an unlock waits, the
    // opening delay included.
    if (!allAnnounced && pendingSet < 0 && p) {
        runEventList(evl::EVL_VOLCANO_DISARM_DOORS);
        if (findNewUnlock(*p, pendingSet, pendingBit))
            announceProgress = 0;
        else
            pendingSet = -1;
    }
    hoveredDoor = wid::W_DOOR_NONE;
    if (allAnnounced && uiMainRoot) {
        float x = 0, y = 0;
        if (cursorPosition(x, y))
            if (UIwidget* w = uiMainRoot->hitTestClickable(UIpoint{static_cast<int>(x), static_cast<int>(y)});
                w && uiPointerReaches(w))
                hoveredDoor = w->resourceId;
    }
    updateTooltip(dt);
}

void VolcanoMode::updateTooltip(float dt)
{
    int door = wid::W_DOOR_NONE;
    int bit = 0, set = 0;
    for (const Command& c : kCommands)
        if (c.door == hoveredDoor) {
            door = c.door;
            bit = c.bit;
            set = c.set;
        }
    if (door != tooltipDoor) {
        tooltipDoor = door;
        tooltipShown = false;
    }
    UIwidgetT* text = asText(widgetIn(tree::TREE_VOLCANO, wid::W_DOOR_TOOLTIP_TEXT));
    if (!tooltipShown) {
        tooltipFade -= 4 * dt;
        if (tooltipFade <= 0) {
            tooltipFade = 0;
            UIwidget* doorWidget = widgetIn(tree::TREE_VOLCANO, door);
            UIwidget* first = doorWidget && doorWidget->firstChild ? doorWidget->firstChild->firstChild : nullptr;
            PelnoraProfile* p = currentProfile();
            const bool open = bit && p && (p->set(set).earned & bit);
            UIwidget* source = open && first ? first->nextSibling : first;
            if (text && asText(source)) {
                text->setTextRaw(asText(source)->text, true);
                text->textFlags |= 0x20;
            }
            tooltipShown = true;
        }
    } else if (tooltipFade < 1.0f) {
        tooltipFade += 4 * dt;
        if (tooltipFade > 1.0f)
            tooltipFade = 1.0f;
    }
    if (text)
        text->alpha = static_cast<int>(tooltipFade * 256);
}

namespace {
// The pages the screen draws after everything else, in their order.
constexpr int kLatePages[] = {tree::TREE_VOLCANO_BACK_PAGE, tree::TREE_CHALLENGE_PAGE, tree::TREE_VOLCANO_DIFFICULTY,
                              tree::TREE_VOLCANO_START, tree::TREE_VOLCANO_PAGE_BACK};
} // namespace

void VolcanoMode::draw(QMGraphics* g)
{
    g->setDepth(100);
    g->disableLighting();
    const auto& pages = kLatePages;
    bool hidden[std::size(kLatePages)] = {};
    for (size_t i = 0; i < std::size(pages); ++i)
        if (UIwidget* w = treeRoot(pages[i]); w && w->isVisible()) {
            w->flags &= ~UIwidget::FlagVisible;
            hidden[i] = true;
        }
    if (uiMainRoot)
        uiMainRoot->draw(g);
    drawWanderers(g);
    g->setBlendMode(0x10);
    g->setBlendMode(8);
    drawEffectLayer(g, 7);
    if (imageShards)
        imageShards->draw(g);
    if (puffParticles)
        puffParticles->draw(g);
    for (size_t i = 0; i < std::size(pages); ++i)
        if (UIwidget* w = treeRoot(pages[i]); w && hidden[i]) {
            w->flags |= UIwidget::FlagVisible;
            if (w->parent)
                w->draw(g);
        }
}

void VolcanoMode::stackedTrees(std::vector<UIwidget*>& out) const
{
    // The pages draw after the rest of the screen, in their order.
    UIwidget* pages[std::size(kLatePages)];
    for (size_t i = 0; i < std::size(kLatePages); ++i)
        pages[i] = treeRoot(kLatePages[i]);
    auto isPage = [&](const UIwidget* w) {
        return std::find(std::begin(pages), std::end(pages), w) != std::end(pages);
    };
    if (uiMainRoot)
        for (UIwidget* t = uiMainRoot->firstChild; t; t = t->nextSibling)
            if (!isPage(t))
                out.push_back(t);
    for (UIwidget* page : pages)
        if (page)
            out.push_back(page);
}

void VolcanoMode::showChallengePage()
{
    const Command* c = command(chosenKind);
    if (!c)
        return;
    if (UIwidget* all = widgetIn(tree::TREE_CHALLENGE_PAGE, wid::W_CHALLENGE_PAGES))
        for (UIwidget* w = all->firstChild; w; w = w->nextSibling)
            w->setVisible(false);
    if (UIwidget* page = widgetIn(tree::TREE_CHALLENGE_PAGE, c->page))
        page->setVisible(true);
    if (UIwidgetT* title = asText(widgetIn(tree::TREE_CHALLENGE_PAGE, wid::W_CHALLENGE_PAGE_TITLE)))
        title->setTextRaw(uiTextOrEmpty(c->title), true);
    UIwidget* rows = widgetIn(tree::TREE_CHALLENGE_PAGE, wid::W_CHALLENGE_SCORES);
    int place = 0;
    for (UIwidget* row = rows ? rows->firstChild : nullptr; row && place < 5; row = row->nextSibling, ++place) {
        HighScoreEntry& e = topScore(c->scoreTable, place);
        UIwidgetT* name = asText(findFirstTextWidget(row));
        if (name)
            name->setTextRaw(e.name, true);
        UIwidgetT* score = name ? asText(findFirstTextWidget(name->nextSibling)) : nullptr;
        if (score) {
            char16_t buf[32];
            formatThousands(buf, 32, e.score);
            score->setTextRaw(buf, true);
        }
    }
}

void VolcanoMode::startChallenges()
{
    queue.fill(nullptr);
    const Command* c = command(chosenKind);
    // A single challenge plays the kind its command names; a command the kind
    // table does not know starts nothing rather than reading before the table.
    const int single = chosenKind > 225 ? kindOfCommand(chosenKind) : 0;
    if (!c || chosenDifficulty < 0 || chosenDifficulty > 2 || single < 0 || single >= KindCount)
        return;
    const int d = chosenDifficulty;
    if (chosenKind <= 225) {
        // Positions of the fruit, firework and tiki builders, exchanged at random.
        int pos[3] = {0, 1, 2};
        for (int pass = 0; pass < 8; ++pass) {
            if (frand01() < 0.5f)
                std::swap(pos[0], pos[1]);
            if (frand01() < 0.5f)
                std::swap(pos[1], pos[2]);
        }
        const int kinds[3] = {FruitBuilder, FireworkBuilder, DoraZivadoz};
        for (int i = 0; i < 3; ++i) {
            LevelDef* l = table_[kinds[i]][d];
            l->endless = 0;
            queue[pos[i]] = l;
        }
    } else {
        LevelDef* l = table_[single][d];
        l->endless = chosenKind <= 228 ? 1 : 0;
        queue[0] = l;
    }
    typeIndex = g_typeIndex = c->scoreTable;
    g_difficulty = d;
    shatterFromMouse(this);
    runPosition = -1;
    nextChallenge();
}

void VolcanoMode::nextChallenge()
{
    const int next = runPosition + 1;
    if (next < 0 || next >= kQueue || !queue[next]) {
        switchSubGame(ScreenVolcano, nullptr, false);
        return;
    }
    runPosition = next;
    LevelDef* l = queue[next];
    l->volcanoChallenge = 1;
    for (int k = 0; k < KindCount; ++k)
        for (int d = 0; d < 3; ++d)
            if (table_[k][d] == l)
                if (PelnoraProfile* p = currentProfile())
                    currentLevelSet = &p->set(setOfKind(k));
    switchSubGame(ScreenLevel, l, true);
}

bool VolcanoMode::hasNextChallenge() const
{
    const int next = runPosition + 1;
    return runPosition <= 2 && next >= 0 && next < kQueue && queue[next] != nullptr;
}

void VolcanoMode::cancelNextChallenge()
{
    const int next = runPosition + 1;
    if (runPosition < 2 && next >= 0 && next < kQueue)
        queue[next] = nullptr;
}

int VolcanoMode::currentChallengeMode() const
{
    return runPosition >= 0 && runPosition < kQueue && queue[runPosition] ? queue[runPosition]->boardMode : -1;
}

int VolcanoMode::queuedChallengeMode(int i) const
{
    return i >= 0 && i < kQueue && queue[i] ? queue[i]->boardMode : -1;
}

void VolcanoMode::showChallengeIntro()
{
    if (runPosition != 0 || !queue[0])
        return;
    const int d = chosenDifficulty < 0 || chosenDifficulty > 2 ? 0 : chosenDifficulty;
    const bool doraFirst = queue[0] == table_[DoraZivadoz][d];
    const bool fireworkFirst = queue[0] == table_[FireworkBuilder][d];
    auto setText = [](int t, int id, int string) {
        if (UIwidgetT* w = asText(widgetIn(t, id)))
            w->setTextRaw(uiTextOrEmpty(string), true);
    };
    auto show = [](int t, int id, bool on) {
        if (UIwidget* w = widgetIn(t, id))
            w->setVisible(on);
    };
    if (chosenKind >= 223 && chosenKind <= 225) {
        showPopup(-1);
        showPopup(tree::TREE_BUILDER_RUN_INTRO);
        setText(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_TITLE, command(chosenKind)->title);
        show(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_HINT_DORA, doraFirst);
        show(tree::TREE_BUILDER_RUN_INTRO, wid::W_RUN_INTRO_HINT_FIREWORK, fireworkFirst);
    } else if (chosenKind >= 226 && chosenKind <= 228) {
        // The two lines of each builder, in the commands' order.
        static const int lines[3][2] = {{str::STR_SMOOTHIE_BUILDER_TEXT1, str::STR_SMOOTHIE_BUILDER_TEXT2},
                                        {str::STR_FIREWORK_BUILDER_TEXT1, str::STR_FIREWORK_BUILDER_TEXT2},
                                        {str::STR_TIKI_BUILDER_TEXT1, str::STR_TIKI_BUILDER_TEXT2}};
        const int* text = lines[chosenKind - 226];
        showPopup(-1);
        showPopup(tree::TREE_SINGLE_BUILDER_INTRO);
        setText(tree::TREE_SINGLE_BUILDER_INTRO, wid::W_SINGLE_INTRO_TITLE, command(chosenKind)->title);
        setText(tree::TREE_SINGLE_BUILDER_INTRO, wid::W_SINGLE_INTRO_TEXT_1, text[0]);
        setText(tree::TREE_SINGLE_BUILDER_INTRO, wid::W_SINGLE_INTRO_TEXT_2, text[1]);
        show(tree::TREE_SINGLE_BUILDER_INTRO, wid::W_SINGLE_INTRO_HINT_DORA, doraFirst);
        show(tree::TREE_SINGLE_BUILDER_INTRO, wid::W_SINGLE_INTRO_HINT_FIREWORK, fireworkFirst);
    } else {
        return;
    }
    startScreenSequence(seq::SEQ_CHALLENGE_INTRO);
}

int VolcanoMode::onEvent(int id)
{
    if (busy || leaving)
        return 0;
    PelnoraProfile* p = currentProfile();
    if (id >= 223 && id <= 231) {
        if (!commandEnabled(p, id))
            return 0;
        chosenKind = id;
        chosenDifficulty = id <= 225 ? id - 223 : -1;
        runEventList(evl::EVL_VOLCANO_DISARM_DOORS);
        if (id <= 225)
            resetLastResults();
        startScreenSequence(id <= 225 ? seq::SEQ_VOLCANO_RUN_PAGE : seq::SEQ_VOLCANO_SINGLE_PAGE);
        showChallengePage();
        return 0;
    }
    switch (id) {
    case 235:
    case 236:
    case 237:
        chosenDifficulty = id - 235;
        startChallenges();
        break;
    case 240: startChallenges(); break;
    case 238:
        chosenKind = chosenDifficulty = -1;
        runEventList(evl::EVL_VOLCANO_ARM_DOORS);
        break;
    case 233:
        busy = true;
        shatterFromMouse(this);
        switchSubGame(ScreenFrontend, nullptr, true);
        break;
    default: break;
    }
    return 0;
}
