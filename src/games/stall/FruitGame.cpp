/*
 * Runs a stall level: it feeds the board, moves customers from a waiting list to the counter, and
 * settles serving, boosters and the level's end. setup builds the menu, board and blender and
 * fills the list; update then goes from the displays to pointer input, serving, the hand, demand
 * and the board, and last to admissions. Supply follows the orders: makeTile weighs fruit by what
 * the counter and the front of the list still need, less what is in play. serveQueue links
 * customers who already stand at the counter, and FruitRun, reached through run(), holds the state
 * these steps share.
 */
#include "games/stall/FruitGame.h"

#include <algorithm>
#include <cmath>

#include "audio/QMSound.h"
#include "engine/QMInput.h"
#include "engine/Random.h"
#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "games/BetweenLevels.h"
#include "games/GameHooks.h"
#include "games/stall/StallEffects.h"
#include "games/stall/StallShop.h"
#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Hud.h"
#include "puzzle/Pool.h"
#include "puzzle/Pop.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphics.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/TextFormat.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetT.h"
#include "widgets/GameIndicators.h"
#include "games/stall/EjectW.h"
#include "widgets/WidgetSlots.h"
#include "widgets/PopupOverlay.h"
#include "games/stall/ShopItemW.h"

namespace {

// The fruit kinds in the order their demand is worked out.
constexpr int kDemandOrder[fruit::kCount] = {0, 1, 3, 4, 7, 8, 9, 2, 5, 6};
// Customers considered for the supply, and the extra ones looked at when
// nothing is in demand before giving up.
constexpr int kConsidered = 5;
// makeTile counts from 0 to this value inclusive, so it weighs the wanted fruit up to eleven
// times, with one more customer's order added between rounds.
constexpr int kExtraSearch = 10;
// The length the waiting list is topped up to, at setup and before an ordinary tile is chosen. It
// exceeds kConsidered, so the supply's first look ahead finds its customers already made.
constexpr int kWaitingTarget = 10;
constexpr float kBoardX = 469, kBoardY = 404, kBoardW = 620, kBoardH = 404;
constexpr float kBlenderX = 16, kBlenderY = 200;
// The stall's between-levels page: its Map button and the shop tip.
constexpr betweenlevels::GamePage kStallPage{
    uires::evl::EVL_STALL_BETWEEN_LEVELS_MAP, uires::wid::W_BETWEEN_LEVELS_MAP_STALL,
    uires::wid::W_BETWEEN_LEVELS_MAP_TIKI, uires::tree::TREE_STALL_SHOP_LOCKED};

// FruitFrame's operator new and delete both go through this one pool. As a function-local static
// it is built on first use, whatever order the program's other statics are built in.
BlockPool<sizeof(FruitFrame), 1>& fruitFramePool()
{
    static BlockPool<sizeof(FruitFrame), 1> pool;
    return pool;
}

PelnoraProfile* profile() { return currentProfile(); }
// Without a profile this is 0, so each test for an owned feature reads as not owned.
int features()
{
    PelnoraProfile* p = profile();
    return p ? p->featureFlags : 0;
}

// Does nothing when the id is absent or names another type of widget, since the dynamic_cast then
// gives null.
void setLabel(int tree, int id, const char16_t* text)
{
    if (auto* w = dynamic_cast<UIwidgetT*>(boardart::widget(tree, id)))
        w->setText(text, true);
}

int currentLevelIndex() { return currentLevelSet ? currentLevelSet->current : 0; }

// Counts completed levels from the first one up to the first gap: with levels 0, 1 and 3 completed
// it returns 2. A level finished out of order therefore adds nothing until the gap before it is
// filled.
int leadingCompleted()
{
    if (!currentLevelSet)
        return 0;
    int n = 0;
    while (n < LevelSetProgress::kCount && currentLevelSet->isCompleted(n))
        ++n;
    return n;
}

bool volcanoChallenge() { return LevelState::level && LevelState::level->volcanoChallenge; }

float mouseX() { return uiInput ? static_cast<float>(uiInput->cursorX) : -1.0f; }
float mouseY() { return uiInput ? static_cast<float>(uiInput->cursorY) : -1.0f; }

// The stall's announcements (a rush begins or ends, the stall closes with
// customers waiting): white text fading in and out at (400, 200), drifting
// up for four seconds.
void stallText(int id)
{
    if (PARTICLE_T* t = spawnTextParticle(boardart::text(id), 0x00FFFFFFu, 0xFFFFFFFFu, 400, 200, 1, 2,
                                          boardart::font(uires::font::FONT_MAIN))) {
        // The lifetime and the decay rate belong together: 4 seconds at 0.25 per second make
        // exactly 1. Change one and the other must follow.
        t->lifetime = 4;
        t->decayRate = 0.25f;
        t->vx = 0;
        t->vy = -2;
    }
}

} // namespace

int formatCents(char16_t* buffer, int capacity, float cents)
{
    // The amount comes in cents and goes on in whole units. The half cent guards against a float
    // that lands just under a whole cent: 150 goes on as 1.505, which is still 1.50 when cut to
    // two decimals, where 1.4999 would give 1.49.
    return formatMoney(buffer, capacity, (cents + 0.5f) / 100);
}

// ---- Board ----

void* FruitFrame::operator new(std::size_t size) { return fruitFramePool().take(size); }
void FruitFrame::operator delete(void* p, std::size_t size) { fruitFramePool().give(p, size); }

// Flag 2 asks for feed tubes. It is masked off before the base class sees the flags, and the stall
// hangs its own PushIn_Fruit on each column instead. They are numbered along the rightColumn links
// from 0, the same walk that sets the columns' order. Without a level the push rate starts at 0.
void FruitFrame::createColumns(int n, int flags)
{
    StackFrame::createColumns(n, flags & ~2);
    if (!(flags & 2))
        return;
    int i = 0;
    for (Stack* c = firstColumn; c; c = c->rightColumn, ++i)
        c->setPushIn(new PushIn_Fruit(i));
    const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
    pushRate = p ? p->pushRateMin : 0.0f;
}

// A tube keeps no open state of its own. It reads the column's feedable flag, which setTubeOpen
// writes, so the two cannot disagree; a tube without a column counts as closed.
bool PushIn_Fruit::enabled() const { return column && column->feedable; }

// ---- Controller ----

// The map's bonus plates show the recipe glass through the widgets' hook.
static void installRecipeGlass()
{
    // The hook captures nothing and checks its index, so it may stay installed after the game
    // object that set it is gone. Installing it again merely overwrites it.
    indicatorHooks.drawRecipeGlass = [](QMGraphics* g, int recipe, float glassX, float fruitX, float y) {
        if (recipe < 0 || recipe >= SmoothieRecipe::kRecipes)
            return;
        const SmoothieRecipe& r = SmoothieRecipe::recipes[recipe];
        drawRecipeSmoothie(g, glassX, y, 1, 0, 0.4f, &r, 2);
        if (r.kindCount > 0)
            drawFruitOutline(g, r.kinds[0], fruitX, y);
    };
}

// The shop reaches the running stall through its hooks: a bought feed tube
// opens at once and a bought counter spot takes the next customer; its items
// show the stall's recipes with their glass.
static void installShopHooks()
{
    installStallShop();
    // The running game is looked up when the hook is called and not captured here, because the
    // hook can outlive the FruitGame that set it. When another game is running the cast gives null
    // and the call does nothing.
    stallShopHooks.enableFeedTube = [](int column) {
        if (auto* game = dynamic_cast<FruitGame*>(currentGameManager))
            game->setTubeOpen(column, true);
    };
    stallShopHooks.setMaxCustomers = [](float spots) { FruitGame::run().maxCustomers = spots; };
    // A bad index returns false and leaves the outputs untouched. Each output pointer may be null,
    // and a fruit the recipe does not have is reported as -1, so a recipe of one fruit gives its
    // kind and then -1.
    shopItemHooks.recipe = [](int index, const char16_t** name, int* firstKind, int* secondKind) {
        if (index < 0 || index >= SmoothieRecipe::kRecipes)
            return false;
        const SmoothieRecipe& r = SmoothieRecipe::recipes[index];
        if (name)
            *name = r.name;
        if (firstKind)
            *firstKind = r.kindCount > 0 ? r.kinds[0] : -1;
        if (secondKind)
            *secondKind = r.kindCount > 1 ? r.kinds[1] : -1;
        return true;
    };
    shopItemHooks.drawRecipeSmoothie = [](QMGraphics* g, float x, float y, float alpha, float fill, float scale,
                                          int recipe, int style) {
        if (recipe >= 0 && recipe < SmoothieRecipe::kRecipes)
            drawRecipeSmoothie(g, x, y, alpha, fill, scale, &SmoothieRecipe::recipes[recipe], style);
    };
}

FruitGame::FruitGame()
{
    SmoothieRecipe::buildTable();
    // Bits 0 to 2 are set, the first three fruits. This holds only until setup replaces it with
    // the level's own option word.
    fruitMask = 7;
    installRecipeGlass();
    installShopHooks();
}

FruitGame::~FruitGame()
{
    // The call is qualified because a destructor does not dispatch to a derived class: it is this
    // class's clean-up that runs.
    FruitGame::clearLevel();
    forgetTutorialTiles();
}

void FruitGame::resetState()
{
    resetIdleRun<FruitRun>();
    openShopAtSetup = 0;
}

void FruitGame::resetCombo()
{
    run().lastServedRecipe = nullptr;
    GameManager::resetCombo();
}

// The serve queue is let go without deleting anything, since it only links customers who stand at
// the counter. The waiting list is a separate chain and is deleted here one by one; its head moves
// on before each delete because the link to the next customer lies inside the one being freed. The
// list ends up null, so calling this again is harmless for it.
void FruitGame::clearLevel()
{
    serveQueue = nullptr;
    StackGame::clearLevel();
    delete blender;
    blender = nullptr;
    while (Customer* c = waitingCustomers) {
        waitingCustomers = c->next;
        delete c;
    }
    tileQueue.clear();
    forgetTutorialTiles();
}

// Both flags are needed. The level's own flag stays set after the lesson's end command clears
// tutorialActive, so this turns false there although the same level runs on. Code that must treat
// the whole level as a lesson tests the level's flag alone.
bool FruitGame::tutorial() const
{
    return LevelState::level && LevelState::level->tutorial && LevelState::tutorialActive;
}

// Null when there is no board, no such column, or a column without a stall tube, so callers must
// check the result.
PushIn_Fruit* FruitGame::tube(int c) const
{
    Stack* col = board ? board->column(c) : nullptr;
    return col ? dynamic_cast<PushIn_Fruit*>(col->pushIn) : nullptr;
}

// A null recipe breaks the combo and returns 0. Otherwise the recipe is remembered and the result
// of addCombo is passed back; resetCombo forgets the remembered recipe together with the count.
int FruitGame::comboServe(const SmoothieRecipe* recipe)
{
    if (recipe) {
        run().lastServedRecipe = recipe;
        return addCombo();
    }
    // The stall shows no combo text: the bonus shows in the money texts.
    resetCombo();
    return 0;
}

int FruitGame::waitingCount() const
{
    int n = 0;
    for (Customer* c = waitingCustomers; c; c = c->next)
        ++n;
    return n;
}

// Appends through a pointer to the last link, so an empty list needs no case of its own. Fewer
// than count customers may be added, or none, when the menu has no order to give.
void FruitGame::queueCustomers(int count)
{
    FruitRun& r = run();
    Customer** tail = &waitingCustomers;
    while (*tail)
        tail = &(*tail)->next;
    for (int i = 0; i < count; ++i) {
        const SmoothieRecipe* order = nullptr;
        // One customer of the batch orders the newly introduced fruit by itself. With a slot of 2
        // it is the third one made. The fruit is then cleared so that this happens once, and if
        // the menu has no such order the customer takes a random one.
        if (r.introFruit >= 0 && i == r.introFruitSlot) {
            order = menu.single(r.introFruit);
            r.introFruit = -1;
        }
        if (!order)
            order = menu.randomOrder();
        // With an empty menu nobody comes: a customer needs an order.
        if (!order)
            return;
        auto* c = new Customer(order, r.customerKindMask);
        // Customers made during a rush start at the same 0.59 that updateSpeed uses as a ceiling
        // for those already present when the rush begins.
        if (r.rushHour) {
            c->mood = c->moodShown = 0.59f;
            c->heartsShown = 3;
        }
        *tail = c;
        tail = &c->next;
    }
}

void FruitGame::admitCustomer(int)
{
    if (!blender || (LevelState::tutorialActive && LevelState::level && LevelState::level->tutorial))
        return;
    // Customers at the counter are counted against the goal before they are served. With a goal of
    // 2 left and two customers standing there, nobody more is let in.
    if (LevelState::goalLeft - blender->customerCount() < 1)
        return;
    // The newcomer joins the end of the list and the one at its head takes the free spot, so an
    // admission leaves the list as long as it was and customers come in the order they were made.
    queueCustomers(1);
    Customer* head = waitingCustomers;
    if (!head)
        return;
    int spot = -1;
    for (int i = 0; i < blender->spots; ++i)
        if (!blender->counter[i]) {
            spot = i;
            break;
        }
    if (spot < 0)
        return;
    // The customer is unlinked before taking the spot, so nobody at the counter leads back into
    // the waiting list. Spots lie 128 px apart from x = 192: spot 2 is at 448.
    waitingCustomers = head->next;
    head->next = nullptr;
    blender->counter[spot] = head;
    head->x = 192 + 128 * static_cast<float>(spot);
    head->y = 500;
}

// Works out how many copies of each fruit picture the game should reckon with. The demand is
// zeroed first, then the blender takes its step, and only then are the needs of the waiting
// customers added; zeroing any later would throw away what had been counted. A dt of 0, as at
// setup, refreshes the numbers without passing time.
void FruitGame::updateDemand(float dt)
{
    resetTilePictureStats();
    for (int i : kDemandOrder) {
        TilePicture* p = findTilePicture(fruit::kindOf(i));
        // A picture is only as complete as its scarcest cell, so the smallest use count is kept.
        // With cells used 3 times and once, the result is 1. The start value of 100000 survives
        // only when no cell was found, and is read as 0 further down.
        int least = 100000;
        for (int k = 0; p && k < p->cellCount; ++k)
            if (SubImage* cell = p->cell(k))
                least = std::min(least, cell->useCount());
        inUseMin[i] = least;
        demand[i] = 0;
    }
    if (blender)
        blender->update(dt);
    const int atCounter = blender ? blender->customerCount() : 0;
    // Customers at the counter use up the places first. With three there, the first two in the
    // waiting list are added; with five, none are.
    int n = kConsidered - atCounter;
    for (Customer* c = waitingCustomers; c && n > 0; c = c->next, --n)
        for (unsigned k = 0; k < c->kindCount; ++k)
            if (fruit::isFruit(c->kinds[k]))
                demand[fruit::indexOf(c->kinds[k])] += c->needed[k];
    for (int i = 0; i < fruit::kCount; ++i) {
        TilePicture* p = findTilePicture(fruit::kindOf(i));
        if (!p)
            continue;
        // The larger of the demand and the sets in use counts, plus one spare. A demand of 3 with
        // 1 in use gives 4 copies, while a fruit with neither stays at 0 and gets no spare.
        int copies = std::max(demand[i], inUseMin[i] >= 100000 ? 0 : inUseMin[i]);
        if (copies < 0)
            copies = 0;
        p->copies = copies > 0 ? copies + 1 : 0;
    }
}

Tile* FruitGame::specialTile(int kind)
{
    TilePicture* p = findTilePicture(kind);
    if (!p)
        return nullptr;
    // The picture's own forced spawn; when it can make no tile the supply
    // goes on to the fruit, with no further draw.
    Tile* t = p->spawnTile();
    if (t) {
        t->popManager = expandingPopMgr;
        // Reported when its picture completes, so its hook runs.
        t->overlayId = -1;
    }
    return t;
}

// The supply sets the level's push rate ceiling, which the board's push
// rounds read: slower while what the customers need is on the board.
static void setPushRateMax(float rate)
{
    if (GameParams* p = LevelState::level ? LevelState::level->params() : nullptr)
        p->pushRateMax = rate;
}

Tile* FruitGame::tutorialTile() { return tileQueue.popOne(); }

// An endless level always admits more. Any other closes a second early, so 0.9 seconds left
// already counts as closed. admitOnTime uses the same limit of 1, and the two must agree or the
// supply would ignore customers who can still arrive.
bool FruitGame::admitsMore() { return LevelState::timeLeft >= 1 || (LevelState::level && LevelState::level->endless); }

// Picks the next piece for a tube. The special pictures get their chance first, then the lesson's
// fixed queue, and then a weighted draw among the fruit cells that are still short. Besides
// returning a tile it may lengthen the waiting list and change the push rate ceiling. It returns
// null when nothing is short within the search or no customer can be made, so callers must cope
// with null.
Tile* FruitGame::makeTile()
{
    FruitRun& r = run();
    const bool tut = LevelState::level && LevelState::level->tutorial;
    // Once nobody more comes, the board is fed only what the customers at the
    // counter still lack: pieces for the waiting ones, or a Battery or Ice,
    // would pile up until a column overflowed and lost a level that its
    // money may already have won.
    const bool closing = !admitsMore();
    if (!tut && !closing && currentLevelIndex() > 0) {
        if ((features() & stallfeature::kBattery) && r.radioLevel <= 0) {
            TilePicture* bat = findTilePicture(stall::kBatteryKind);
            bool inPlay = false;
            for (int k = 0; bat && k < bat->cellCount; ++k)
                inPlay |= bat->cell(k) && bat->cell(k)->useCount() > 0;
            // The chance goes from 5 to 10 percent once a piece of the picture is in play, which
            // helps a started one to be completed. A running radio stops this draw altogether.
            if (frand01() < (inPlay ? 0.1f : 0.05f))
                if (Tile* t = specialTile(stall::kBatteryKind))
                    return t;
        }
        if (r.iceEnabled) {
            PelnoraProfile* p = profile();
            const int stock = p ? p->iceStock : -1;
            // An empty stock gives 0.2, six or more gives 0, and anything else gives 0.1, all
            // times the level's scale: an empty stock at scale 0.1 comes to 2 percent. A piece of
            // ice already in play then overrides the result with a flat 10 percent, even when the
            // stock is full.
            float chance = stock == 0 ? 0.2f : (stock >= 6 ? 0.0f : 0.1f);
            chance *= r.iceChanceScale;
            TilePicture* ice = findTilePicture(stall::kIceKind);
            for (int k = 0; ice && k < ice->cellCount; ++k)
                if (ice->cell(k) && ice->cell(k)->useCount() > 0)
                    chance = 0.1f;
            if (frand01() < chance)
                if (Tile* t = specialTile(stall::kIceKind))
                    return t;
        }
    }
    // While the lesson recycles its tiles, the fixed queue is the whole supply: no demand is
    // weighed and no customers are made.
    if (tut && LevelState::recycleTiles)
        return tutorialTile();
    if (!closing && waitingCount() < kWaitingTarget)
        queueCustomers(kWaitingTarget - waitingCount());
    int want[fruit::kCount] = {};
    int d = 0;
    for (int i = 0; blender && i < blender->spots; ++i)
        if (Customer* c = blender->counter[i]) {
            ++d;
            for (unsigned k = 0; k < c->kindCount; ++k)
                if (fruit::isFruit(c->kinds[k]))
                    want[fruit::indexOf(c->kinds[k])] += c->needed[k];
        }
    Customer* next = waitingCustomers;
    // Adds the needs of the next waiting customer and moves on. Past the end of the list it makes
    // one more customer, who is found by walking to the tail, since queueCustomers appends there.
    // It returns false when the level is closing or the menu is empty, and that ends the search.
    auto addNext = [&]() {
        if (closing)
            return false;
        if (!next) {
            queueCustomers(1);
            Customer* last = waitingCustomers;
            while (last && last->next)
                last = last->next;
            next = last;
            // Nobody could be made (an empty menu).
            if (!next)
                return false;
        }
        for (unsigned k = 0; k < next->kindCount; ++k)
            if (fruit::isFruit(next->kinds[k]))
                want[fruit::indexOf(next->kinds[k])] += next->needed[k];
        next = next->next;
        ++d;
        return true;
    };
    while (d < kConsidered)
        if (!addNext())
            break;
    struct Candidate {
        SubImage* cell;
        int weight;
    };
    // Room for four cells per fruit. The loop that fills it also tests n against this size, so a
    // picture with more cells cannot run past the end.
    Candidate candidates[fruit::kCount * 4];
    for (int extra = 0; extra <= kExtraSearch; ++extra) {
        int n = 0, total = 0;
        for (int i = 0; i < fruit::kCount; ++i) {
            if (want[i] <= 0)
                continue;
            TilePicture* p = findTilePicture(fruit::kindOf(i));
            for (int k = 0; p && k < p->cellCount && n < fruit::kCount * 4; ++k) {
                SubImage* cell = p->cell(k);
                const int inPlay = cell ? cell->useCount() : 0;
                // Each cell is weighed by itself, by how far it falls short: with 3 wanted and 1
                // in play it weighs 2. A picture that lacks only one of its halves therefore draws
                // that half and not the other.
                if (cell && inPlay < want[i]) {
                    candidates[n++] = {cell, want[i] - inPlay};
                    total += want[i] - inPlay;
                }
            }
        }
        if (n > 0) {
            // Having gone beyond the usual five customers means that the nearer orders are already
            // covered by pieces in play, so the ceiling drops from 0.25 to 0.125.
            setPushRateMax(d > kConsidered ? 0.125f : 0.25f);
            // The draw walks down the weights. With weights 2, 1 and 3 the total is 6; a draw of 2
            // leaves 0 after the first, which is not below zero, and -1 after the second, so the
            // second cell is taken. The return after the loop is a fallback for a draw that no
            // weight used up.
            int pick = irand(total);
            for (int i = 0; i < n; ++i) {
                pick -= candidates[i].weight;
                if (pick < 0)
                    return new Tile(candidates[i].cell, false);
            }
            return new Tile(candidates[n - 1].cell, false);
        }
        // Nothing is short for the customers counted so far. The board slows down and one more
        // order is added before the cells are weighed again.
        setPushRateMax(0.125f);
        if (!addNext())
            return nullptr;
    }
    return nullptr;
}

// Must run before lendStocksAndIntroduce overwrites the stocks. It also comes after applyFeatures,
// so a player without the Ice Machine is remembered with an ice stock of -1 and gets that back.
void FruitGame::setupStocks()
{
    FruitRun& r = run();
    PelnoraProfile* p = profile();
    r.savedBoosterStock = p ? p->specialStock : -1;
    r.savedIceStock = p ? p->iceStock : -1;
    r.stocksLent = 0;
}

void FruitGame::giveBackStocks()
{
    FruitRun& r = run();
    if (!r.stocksLent)
        return;
    // Cleared before anything is restored, so that a win or loss followed by quitting gives the
    // stocks back once. Levels that lent nothing return above, and what the player spent in them
    // stays spent.
    r.stocksLent = 0;
    PelnoraProfile* p = profile();
    if (!p)
        return;
    if (volcanoChallenge()) {
        p->specialStock = r.savedBoosterStock;
        p->iceStock = r.savedIceStock;
    } else if (r.rushHour) {
        p->iceStock = r.savedIceStock;
    }
}

// Ice comes with the level's table, every endless and rush-hour level, or
// now and then once the Ice Machine is owned.
void FruitGame::setupIce(const LevelDef* level, int owned)
{
    FruitRun& r = run();
    r.rushHour = level ? level->iceRound : 0;
    const GameParams* params = level ? level->params() : nullptr;
    r.iceEnabled = params ? params->iceTiles : 0;
    r.iceChanceScale = 0;
    // Tested ahead of ownership, so an endless or rush-hour level keeps the full scale for owners
    // of the Ice Machine too. With an empty stock that makes the chance 0.2 per tile where the
    // machine alone gives 0.02.
    if (level && (level->endless || r.rushHour)) {
        r.iceEnabled = 1;
        r.iceChanceScale = 1;
    } else if (owned & stallfeature::kIce) {
        r.iceEnabled = 1;
        r.iceChanceScale = 0.1f;
    }
}

// Two kinds of customer come from the start, five more as the set's
// leading levels are completed.
void FruitGame::setupCustomerKinds()
{
    FruitRun& r = run();
    const int done = leadingCompleted();
    // Each bit is a customer kind. Bits 2 and 3 are set from the start and the thresholds add to
    // them: seven leading levels completed add bits 0, 4 and 1, which gives 0b11111.
    r.customerKindMask = 0b1100;
    if (done >= 1)
        r.customerKindMask |= 1;
    if (done >= 3)
        r.customerKindMask |= 1 << 4;
    if (done >= 6)
        r.customerKindMask |= 1 << 1;
    if (done >= 9)
        r.customerKindMask |= 1 << 5;
    if (done >= 12)
        r.customerKindMask |= 1 << 6;
}

// The tallies the results read, the star targets, and the shop closed.
void FruitGame::resetTallies(const LevelDef* level)
{
    FruitRun& r = run();
    const GameParams* params = level ? level->params() : nullptr;
    for (auto& s : r.customerStats)
        s = CustomerStat{};
    LevelState::shopOpen = 0;
    r.shop.selectedFeature = -1;
    resetCombo();
    // A level without parameters gets targets of 150, 300 and 450. checkLevelEnd needs the first
    // of them as the amount that wins.
    for (int i = 0; i < 3; ++i)
        r.starTargets[i] = params ? params->starTargets[i] : 150.0f * static_cast<float>(i + 1);
    LevelState::maxColumnHeight = 11;
    carryingBooster = 0;
    r.income = r.tips = 0;
    // The eject button waits until the blender can be emptied (the update
    // enables it again while nothing is poured or ejected).
    if (UIwidget* eject = boardart::tree(uires::tree::TREE_EJECT))
        setWidgetEnabled(eject, false);
    if (stallEjectButton)
        stallEjectButton->pulse = false;
}

// The six columns of the board, fed by tubes, and the stall's pops.
void FruitGame::buildBoard(const LevelDef* level)
{
    auto* frame = new FruitFrame(kBoardW, kBoardH);
    frame->controller = this;
    board = frame;
    // Flag 2 is forced on whatever the level asks for: without it the columns would get no tubes,
    // and tube would find none to push or draw.
    board->createColumns(6, (level ? level->frameFlags : 0) | 2);
    board->x = kBoardX;
    board->y = kBoardY;
    tileQueue.clear();
    clearPops();
    registerPopMgr(fruitPopMgr);
    registerPopMgr(expandingPopMgr);
    defaultPopMgr = nullptr;
}

// The blender, sized and placed by the jug of the layout's blender tree.
void FruitGame::buildBlender()
{
    // These sizes and places serve only when the layout's tree or its jug is missing. Otherwise
    // the tree is moved, stepped by zero time, and then read for the jug's place on the screen.
    float bw = 140, bh = 200, bl = kBlenderX, bt = kBlenderY;
    if (UIwidget* tree = boardart::tree(uires::tree::TREE_STALL_BLENDER)) {
        tree->x = kBlenderX;
        tree->y = kBlenderY;
        tree->update(0);
        if (UIwidget* body = tree->findById(uires::wid::W_STALL_JUG_AREA)) {
            bw = body->w;
            bh = body->h;
            bl = body->absX;
            bt = body->absY;
        }
    }
    blender = new BlenderFrame(bw, bh, this);
    // The blender's point is the middle of its bottom edge. With the fallback numbers x is 140 / 2
    // + 16 = 86 and y is 200 + 200 = 400.
    blender->x = bw / 2 + bl;
    blender->y = bt + bh;
}

// What the owned features bring to the level: the radio, the fourth and
// fifth spots, the two outer tubes (not in the lesson), the ice stock.
void FruitGame::applyFeatures(const LevelDef* level, int owned)
{
    FruitRun& r = run();
    if (!LevelState::shopOpen && !(level && level->tutorial)) {
        if (UIwidget* glow = boardart::widget(uires::tree::TREE_STALL_RADIO, uires::wid::W_STALL_RADIO_GLOW))
            glow->alpha = 0;
        if (owned & stallfeature::kBattery)
            games::startGameSequence(uires::seq::SEQ_STALL_RADIO);
    }
    updateDemand(0);
    r.maxCustomers = 3;
    // The fifth spot counts only together with the fourth. Owning the fifth by itself still leaves
    // three.
    if (owned & stallfeature::kFourthSpot)
        r.maxCustomers = (owned & stallfeature::kFifthSpot) ? 5.0f : 4.0f;
    const bool tut = level && level->tutorial;
    setTubeOpen(0, !tut && (owned & stallfeature::kLeftTube));
    setTubeOpen(5, !tut && (owned & stallfeature::kRightTube));
    PelnoraProfile* p = profile();
    // Minus one marks a player who has no ice stock at all, and updateStockRows hides the row for
    // it. Zero is different: the row shows, but empty.
    if (p && !(owned & stallfeature::kIce))
        p->iceStock = -1;
}

// A volcano challenge lends both stocks and opens with its introduction; a
// rush hour lends the ice; a later level of the set opens with its own.
void FruitGame::lendStocksAndIntroduce(LevelDef* level)
{
    FruitRun& r = run();
    PelnoraProfile* p = profile();
    // The challenge comes first, so its introduction and loans apply even with the shop open. The
    // ordinary introduction waits for a closed shop, and the first level of the set, index 0,
    // shows none. The lent mark is what later makes giveBackStocks act.
    if (level && level->volcanoChallenge) {
        if (levelHooks.showChallengeIntro)
            levelHooks.showChallengeIntro();
        if (p) {
            p->specialStock = p->iceStock = 10;
            r.stocksLent = 1;
        }
    } else if (!LevelState::shopOpen) {
        if (r.rushHour && p) {
            p->iceStock = 10;
            r.stocksLent = 1;
        }
        if (level && currentLevelIndex() > 0)
            showIntro(level);
    }
}

// The order of the steps matters. The old level is cleared before the new one is prepared; the
// board and blender exist before the shop or the features touch them; the stocks are saved before
// any are lent; and the introduction runs before the waiting list is filled, so that a newly
// introduced fruit gets into the first batch of orders.
void FruitGame::setup(LevelDef* level)
{
    FruitRun& r = run();
    installRecipeGlass();
    installShopHooks();
    // The map asks for the shop before the level (once the campaign is far
    // enough along for it to offer something).
    if (games::startedFromMapShop())
        openShopAtSetup = 1;
    const int owned = features();
    setupIce(level, owned);
    r.patienceRate = 1;
    r.starLevel = 0;
    r.radioLevel = 0;
    setupCustomerKinds();
    resetTallies(level);
    // The music is held back only when the shop was asked for from inside the game, and leaveShop
    // starts it then. A shop asked for from the map has it start here, and leaveShop leaves it
    // alone.
    if (!(openShopAtSetup && !games::startedFromMapShop()))
        playMusic(GameAssets::music("ogg\\Calypso.ogg"), true, true, true, false);

    clearLevel();
    LevelState::resultsRequested = 0;
    GameManager::setup(level);
    // The fruit set is the level's option word once the level is prepared.
    fruitMask = level ? level->gameOption : 0;
    menu.build(owned);
    // Bit i stands for fruit i. A mask of 7 keeps fruits 0, 1 and 2 and takes the others off the
    // menu.
    for (int i = 0; i < fruit::kCount; ++i)
        if (!(fruitMask >> i & 1))
            menu.removeFruit(i);
    LevelState::showLinks = 0;
    games::clearUI();
    games::startGameSequence(uires::seq::SEQ_STALL_START);
    setLabel(uires::tree::TREE_STALL_HUD, uires::wid::W_STALL_MESSAGE, boardart::text(uires::str::STR_STALL_TARGET));

    buildBoard(level);
    buildBlender();
    board->update(0);
    blender->update(0);
    // The request is used up before the shop opens, so the next setup does not open it again. By
    // now the board exists, so a feed tube bought in the shop can be opened on it.
    if (openShopAtSetup) {
        openShopAtSetup = 0;
        openShop();
    }
    arrivalTimer = 1;
    applyFeatures(level, owned);
    r.introFruit = -1;
    setupStocks();
    lendStocksAndIntroduce(level);
    queueCustomers(kWaitingTarget);
    if (!LevelState::shopOpen && !(level && level->tutorial) && blender->customerCount() == 0)
        admitCustomer(1);
    r.slowServeCount = 0;
    arrivalTimer = 4;
    r.stuckTimer = 0;
    r.clockShown = 0;
    r.lastMinute = 0;
}

// Shows at most one card. A level completed before can show only the ice card. Otherwise a new
// fruit comes first, then ice, then the level's own popup named by trophy. The level must not be
// null here.
void FruitGame::showIntro(LevelDef* level)
{
    FruitRun& r = run();
    const GameParams* params = level->params();
    const bool hasIce = params && params->extraLetters && params->extraLetters[0];
    PelnoraProfile* p = profile();
    const bool done = levelHooks.currentLevelCompleted && levelHooks.currentLevelCompleted();
    if (done) {
        if (hasIce) {
            // Lifts the stock from not owned to empty, so that the ice row appears along with the
            // card. A stock the player already has is left alone.
            if (p && p->iceStock < 0)
                p->iceStock = 0;
            stallfx::showStallPopup(uires::tree::TREE_STALL_ICE_INTRO, false, uires::seq::SEQ_CHALLENGE_INTRO);
        }
        return;
    }
    struct Intro {
        int fruit, text, picture;
    };
    static constexpr Intro kIntros[] = {
        {1, uires::str::STR_FRUIT_LEMON, uires::wid::W_INTRO_LEMON},
        {2, uires::str::STR_FRUIT_GRAPES, uires::wid::W_INTRO_GRAPES},
        {4, uires::str::STR_FRUIT_STRAWBERRY, uires::wid::W_INTRO_STRAWBERRY},
        {5, uires::str::STR_FRUIT_COCONUT, uires::wid::W_INTRO_COCONUT},
        {6, uires::str::STR_FRUIT_PLUM, uires::wid::W_INTRO_PLUM},
        {7, uires::str::STR_FRUIT_PINEAPPLE, uires::wid::W_INTRO_PINEAPPLE},
        {8, uires::str::STR_FRUIT_BANANA, uires::wid::W_INTRO_BANANA},
        {9, uires::str::STR_FRUIT_MELON, uires::wid::W_INTRO_MELON},
    };
    for (const Intro& in : kIntros) {
        if (in.fruit != level->bonusAllowance)
            continue;
        r.introFruit = in.fruit;
        // The slot is one of the first three in the batch that setup queues next, so the new fruit
        // is ordered early in the level.
        r.introFruitSlot = irand(3);
        if (UIwidget* box = boardart::widget(uires::tree::TREE_STALL_FRUIT_INTRO, uires::wid::W_INTRO_FRUITS))
            for (UIwidget* c = box->firstChild; c; c = c->nextSibling)
                c->setVisible(c->resourceId == in.picture);
        setLabel(uires::tree::TREE_STALL_FRUIT_INTRO, uires::wid::W_INTRO_FRUIT_NAME, boardart::text(in.text));
        stallfx::showStallPopup(uires::tree::TREE_STALL_FRUIT_INTRO, false, uires::seq::SEQ_CHALLENGE_INTRO);
        return;
    }
    if (hasIce) {
        if (p && p->iceStock < 0)
            p->iceStock = 0;
        stallfx::showStallPopup(uires::tree::TREE_STALL_ICE_INTRO, false, uires::seq::SEQ_CHALLENGE_INTRO);
    } else if (level->trophy != 0) {
        showGamePopup(level->trophy);
        games::startScreenSequence(uires::seq::SEQ_CHALLENGE_INTRO);
    }
}

void FruitGame::setTubeOpen(int c, bool open)
{
    if (Stack* col = board ? board->column(c) : nullptr)
        col->feedable = open ? 1 : 0;
}

bool FruitGame::pushColumn(int c)
{
    if (LevelState::paused || !LevelState::boardInputEnabled || !board)
        return false;
    PushIn_Fruit* t = tube(c);
    if (!t || !t->enabled() || !t->hasTiles() || t->isPushing())
        return false;
    // The push begins before the next tile is chosen, and the test for a running push above keeps
    // a second click from starting another. The tile handed to loadNext may be null when nothing
    // needs feeding.
    t->pushNow();
    t->loadNext(makeTile());
    return true;
}

void FruitGame::onCommand(int id)
{
    PelnoraProfile* p = profile();
    // The six push commands are consecutive, so the offset from the first is the column. Shop
    // feature commands are tried next, where a zero bit means the id is not one of them, and the
    // rest go through the switch.
    if (id >= uires::evl::EVL_PUSH_A_0 && id < uires::evl::EVL_PUSH_A_0 + 6) {
        pushColumn(id - uires::evl::EVL_PUSH_A_0);
        return;
    }
    if (const int bit = stallFeatureOfCommand(id)) {
        selectFeature(bit);
        return;
    }
    switch (id) {
    case uires::evl::EVL_CONTINUE: betweenlevels::continueFromResults(*this, kStallPage); return;
    case uires::evl::EVL_STALL_BETWEEN_LEVELS_MAP:
        games::setBetweenLevelsShown(false);
        games::leaveForMap();
        return;
    case uires::evl::EVL_BETWEEN_LEVELS_NEXT: betweenlevels::nextLevel(*this, kStallPage); return;
    case uires::evl::EVL_LEVEL_BUTTON:
        // The next level opens on the shop.
        openShopAtSetup = 1;
        // The flag has to be set before this call, because the setup it leads to reads it. If no
        // level could be started the flag is taken back, or some later level would open on the
        // shop.
        if (!betweenlevels::playNextLevel())
            openShopAtSetup = 0;
        return;
    case uires::evl::EVL_BETWEEN_LEVELS_PLAY_ON: betweenlevels::playNextLevel(); return;
    case uires::evl::EVL_SHOP_BUY: buySelected(); return;
    case kLeaveShopCommand: leaveShop(); return;
    case uires::evl::EVL_STALL_EJECT:
        // Fruit already promised to a customer, in the glass or through the serve queue, cannot be
        // thrown away. In the lesson the command is refused up to and including step 6.
        if (!blender || blender->glassCustomer || serveQueue || LevelState::paused ||
            (tutorial() && LevelState::tutorialStep <= 6))
            return;
        blender->eject();
        return;
    case uires::evl::EVL_STALL_ICE:
        // The blender takes one ice at a time: while bit 0 is set a further click is refused and
        // costs nothing.
        if (LevelState::paused || !p || p->iceStock <= 0 || !blender || (blender->iceFlags & 1))
            return;
        blender->iceFlags |= 1;
        --p->iceStock;
        {
            auto* cube = new EFFECT_Frosty(40, 500, 80, 360, 64, 0, false);
            // With a glass already on its way to a customer, the cube is sent to the glass instead
            // of its usual end point.
            if (blender->glassCustomer)
                cube->finishAt(blender->glassX, blender->glassY);
            addEffect(cube, 6, true);
        }
        return;
    case uires::evl::EVL_STALL_BOOSTER:
        if (LevelState::paused || !p || p->specialStock <= 0)
            return;
        // Picking up the booster spends nothing. updateBooster takes it from the stock once a
        // customer receives it, so a second click simply puts it back.
        carryingBooster = !carryingBooster;
        return;
    case uires::evl::EVL_STALL_TUTORIAL_NEXT: ++LevelState::tutorialStep; return;
    case uires::evl::EVL_STALL_POPUP_CLOSED:
        // A tip or introduction card was closed: the stall runs on, or a
        // level decided under the card goes on to its results.
        LevelState::paused = 0;
        return;
    case uires::evl::EVL_STALL_TUTORIAL_END:
        // Clearing recycleTiles moves the supply from the lesson's queue to the customers' demand,
        // and clearing tutorialActive lets admitCustomer and the eject command work as in any
        // level.
        LevelState::feedEnabled = 1;
        LevelState::countdown = 3;
        LevelState::tutorialActive = 0;
        LevelState::recycleTiles = 0;
        return;
    default: return;
    }
}

void FruitGame::leaveShop()
{
    if (!LevelState::shopOpen)
        return;
    closeShop();
    // Undoes the pause that update keeps setting behind an open shop.
    LevelState::paused = 0;
    // A shop the map opened already has the stall's music.
    if (!games::startedFromMapShop())
        playMusic(GameAssets::music("ogg\\Calypso.ogg"), true, true, true, false);
    // What set-up held back while the shop was open: the radio (which may
    // just have been bought) and the first customer.
    const bool tut = tutorial();
    if (!tut) {
        if (UIwidget* glow = boardart::widget(uires::tree::TREE_STALL_RADIO, uires::wid::W_STALL_RADIO_GLOW))
            glow->alpha = 0;
        if (features() & stallfeature::kBattery)
            games::startGameSequence(uires::seq::SEQ_STALL_RADIO);
    }
    if (!tut && blender && blender->customerCount() == 0)
        admitCustomer(1);
    arrivalTimer = 4;
}

void FruitGame::onQuit()
{
    giveBackStocks();
    forgetTutorialTiles();
}

void FruitGame::announcePoppedTile(Tile* tile, bool quiet)
{
    const TilePicture* picture = tile->cell ? tile->cell->picture : nullptr;
    // Only the first cell of a picture is treated specially; its other cells take the base class's
    // way. A picture of several cells thus gives one ring and not one per cell, while a picture of
    // a single cell has its pop progress set to 1 at once.
    if (!picture || tile->cell != picture->firstCell) {
        StackGame::announcePoppedTile(tile, quiet);
        return;
    }
    if (picture->cellCount == 1)
        tile->popProgress = 1;
    else
        boardFx()->ring(tile->x, tile->y - LevelState::tileHeight / 2, 12, 256, 256, 8, 24, tile->cell->averageColour,
                        irand(3), 3);
}

void FruitGame::onLevelWon()
{
    // The loans are settled before the base class handles the win, so whatever follows sees the
    // player's own stock. A loss keeps the same order.
    giveBackStocks();
    GameManager::onLevelWon();
}

void FruitGame::onLevelLost()
{
    giveBackStocks();
    GameManager::onLevelLost();
}

// Returns true once the level is decided. A win or loss already recorded moves on to finishLevel;
// otherwise a met goal wins at once, and running out of time decides only when the counter is
// empty, so the last customers can still be served.
bool FruitGame::checkLevelEnd()
{
    FruitRun& r = run();
    if (LevelState::countdown > 0)
        return false;
    if (LevelState::won || LevelState::lost) {
        finishLevel();
        return true;
    }
    if (isGoalMet() && !LevelState::goalless && LevelState::goalStart > 0) {
        onLevelWon();
        return true;
    }
    const int atCounter = blender ? blender->customerCount() : 0;
    if (LevelState::timeLeft > 0 || atCounter > 0)
        return false;
    // The last serves' money is still on its way to the counter: the verdict
    // waits for it, so it reads the total the results will show.
    if (r.unpaid > 0)
        return false;
    // This reads the amount the money display is heading for and not the figure it is showing.
    // Reaching the first star target exactly is a win.
    const float score = hudScore ? hudScore->target() : 0.0f;
    if (score >= r.starTargets[0])
        onLevelWon();
    else
        onLevelLost();
    return true;
}

void FruitGame::updateSpeed()
{
    FruitRun& r = run();
    const float minutes = LevelState::elapsed / 60;
    LevelState::speedFactor = 1 + minutes * 0.5f;
    const int d = games::challengeDifficulty();
    // Patience wears faster as time goes on, at a rate set by the difficulty. After two minutes at
    // difficulty 1 the rate is 1 + 2 * 0.5 = 2, and at difficulty 2 it is 2.5.
    const float k = d == 1 ? 0.5f : d == 2 ? 0.75f : 0.25f;
    r.patienceRate = 1 + minutes * k;
    const int m = static_cast<int>(minutes);
    // The rest runs once per whole minute. The last minute starts at 0, so the opening of a level
    // does not announce the end of a rush.
    if (m == r.lastMinute)
        return;
    r.lastMinute = m;
    auto text = [](int id) { stallText(id); };
    // Minutes 2, 5 and 8 start a rush and minutes 3, 6 and 9 end it, so one minute in three is a
    // rush. The cap only lowers a mood: a customer at 0.3 stays there.
    if (m % 3 == 2) {
        r.rushHour = 1;
        auto cap = [](Customer* c) {
            c->mood = std::min(c->mood, 0.59f);
            c->moodShown = std::min(c->moodShown, 0.59f);
        };
        for (int i = 0; blender && i < blender->spots; ++i)
            if (Customer* c = blender->counter[i])
                cap(c);
        for (Customer* c = waitingCustomers; c; c = c->next)
            cap(c);
        text(uires::str::STR_STALL_RUSH_START);
    } else if (m % 3 == 0) {
        r.rushHour = 0;
        // Only those still waiting get a full mood back. Customers at the counter keep what the
        // rush left them.
        for (Customer* c = waitingCustomers; c; c = c->next) {
            c->mood = c->moodShown = 1;
            c->heartsShown = 3;
        }
        text(uires::str::STR_STALL_RUSH_END);
    }
}

bool FruitGame::onCleared(int kind, Tile*)
{
    return !(kind == stall::kBatteryKind || kind == stall::kRecipeKind || kind == stall::kIceKind);
}

void FruitGame::onPictureCompleted(int kind, Tile* tile)
{
    FruitRun& r = run();
    if (!tile)
        return;
    if (kind == stall::kBatteryKind) {
        addEffect(new EFFECT_BatteryComplete(tile->x, tile->y), 6, true);
        if (r.radioLevel <= 0) {
            // Any value above zero switches the radio on. updateRadio raises it from here, and
            // makeTile stops handing out Battery pieces.
            r.radioLevel = 0.01f;
            playSample("sfx\\Radio noise.ogg", 0.1f);
        }
    } else if (kind == stall::kIceKind) {
        const float cx = tile->x;
        // Three cubes start 32 px apart around the tile, and the factor i gives them 0, 0.15 and
        // 0.3 so that they do not move as one.
        for (int i = 0; i < 3; ++i)
            addEffect(new EFFECT_Frosty(cx - 32 + 32 * static_cast<float>(i), tile->y, 40, 470, 128,
                                        0.15f * static_cast<float>(i), true),
                      6, true);
    }
}

// ---- The frame's update ----

void FruitGame::updateHover(float dt)
{
    // The tube under the pointer: its button's column. The buttons end where
    // the order cards begin, so a card never hides behind one.
    const float mx = mouseX(), my = mouseY();
    int hovered = -1;
    if (UIwidget* root = games::gameRoot()) {
        UIwidget* w = root->hitTestClickable(UIpoint{static_cast<int>(mx), static_cast<int>(my)});
        if (w && uiPointerReaches(w) && w->clickId >= uires::evl::EVL_PUSH_A_0 &&
            w->clickId < uires::evl::EVL_PUSH_A_0 + 6)
            hovered = w->clickId - uires::evl::EVL_PUSH_A_0;
    }
    for (int c = 0; c < 6; ++c) {
        PushIn_Fruit* t = tube(c);
        if (!t)
            continue;
        t->hovered = c == hovered && t->hasTiles() && !t->isPushing();
        // The highlight takes a quarter of a second to come or go. A tube that is pushing or has
        // no tiles does not light up, even under the pointer.
        t->hover = std::clamp(t->hover + (t->hovered ? 4 : -4) * dt, 0.0f, 1.0f);
        // A push counts up over half a second and falls back to 0 when it is over. pushFrame
        // multiplies it by 14 and stops at 5, so the last jar frame is reached at about 0.36, less
        // than a fifth of a second in.
        t->progress = t->isPushing() ? std::min(1.0f, t->progress + 2 * dt) : 0.0f;
    }
}

void FruitGame::updateHud()
{
    FruitRun& r = run();
    const float score = hudScore ? hudScore->target() : 0.0f;
    char16_t text[64];
    formatCents(text, 64, score);
    setLabel(uires::tree::TREE_STALL_HUD, uires::wid::W_STALL_MONEY, text);
    // Counts how many of the first two targets are reached, which is also the index of the target
    // to show next. With targets of 150, 300 and 450, a score of 160 gives 1 and shows 300. It
    // stops at 2, so the third target stays up once it is reached.
    const int level = (score >= r.starTargets[1]) + (score >= r.starTargets[0]);
    if (level != r.starLevel) {
        PelnoraProfile* p = profile();
        // The tip is marked as seen only if the popup really came up; otherwise it remains unseen.
        if (r.starLevel == 0 && p && p->isHelpUnseen(16) &&
            stallfx::showStallPopup(uires::tree::TREE_STALL_STAR_TIP, true, uires::seq::SEQ_TIP_POPUP))
            p->setHelpSeen(16);
        setLabel(uires::tree::TREE_STALL_HUD, uires::wid::W_STALL_MESSAGE,
                 boardart::text(r.starLevel == 0 ? uires::str::STR_STALL_FIRST_STAR : uires::str::STR_STALL_NEXT_STAR));
        addEffect(new EFFECT_Swooshy(445, 20, 370, 30, 0.5f), 1, true);
        addEffect(new EFFECT_Swooshy(445, 20, 520, 30, 0.5f), 1, true);
        playSample("sfx\\spend.wav", 0.25f);
        playSample("sfx\\powerup6.ogg", 0.25f);
        r.starLevel = level;
    }
    formatCents(text, 64, r.starTargets[std::clamp(r.starLevel, 0, 2)]);
    setLabel(uires::tree::TREE_STALL_HUD, uires::wid::W_STALL_TARGET, text);
    const float clock = hudTimer ? hudTimer->target() : LevelState::timeLeft;
    formatMinSec(text, 64, static_cast<int>(clock));
    setLabel(uires::tree::TREE_STALL_HUD, uires::wid::W_STALL_CLOCK, text);
}

void FruitGame::updateStockRows()
{
    PelnoraProfile* p = profile();
    // A negative count hides the whole row, and while the shop is open sets its glow to full.
    // Otherwise the first n icons of both layers are shown: with n = 2, icons 0 and 1.
    auto showRow = [&](int tree, int rowA, int rowB, int glow, int n) {
        UIwidget* t = boardart::tree(tree);
        if (!t)
            return;
        if (n < 0) {
            t->setVisible(false);
            if (LevelState::shopOpen)
                if (UIwidget* g = t->findById(glow))
                    g->alpha = 256;
            return;
        }
        t->setVisible(true);
        for (int id : {rowA, rowB})
            if (UIwidget* row = t->findById(id)) {
                int i = 0;
                for (UIwidget* c = row->firstChild; c; c = c->nextSibling, ++i)
                    c->setVisible(i < n);
            }
    };
    const int boosters = p ? p->specialStock : -1;
    // The booster being carried is taken off the row, since it is drawn at the pointer instead: a
    // stock of 3 shows two icons. A missing stock stays at -1, so carrying cannot change what it
    // means.
    showRow(uires::tree::TREE_STALL_BOOSTER_ROW, uires::wid::W_STALL_BOOSTERS_A, uires::wid::W_STALL_BOOSTERS_B,
            uires::wid::W_STALL_BOOSTER_GLOW, boosters >= 0 ? boosters - (carryingBooster ? 1 : 0) : -1);
    if (p && p->iceStock > 10)
        p->iceStock = 10;
    const int ice = p ? p->iceStock : -1;
    showRow(uires::tree::TREE_STALL_ICE_ROW, uires::wid::W_STALL_ICE_A, uires::wid::W_STALL_ICE_B,
            uires::wid::W_STALL_ICE_GLOW, ice);
    if (ice > 0 && gameParticles)
        if (UIwidget* row = boardart::widget(uires::tree::TREE_STALL_ICE_ROW, uires::wid::W_STALL_ICE_A)) {
            int i = 0;
            for (UIwidget* c = row->firstChild; c && i < ice; c = c->nextSibling, ++i)
                if (frand01() < 0.1f)
                    spawnIcePuff(gameParticles, c->absX + c->w / 2, c->absY, 32, 10, 1.5f);
        }
}

// Shows the help for a player who can fill no order, once, after five seconds of it. True means
// the tip came up this frame, and update then stops before any play is handled.
bool FruitGame::stuckTip(float dt)
{
    FruitRun& r = run();
    PelnoraProfile* p = profile();
    if (!p || !p->isHelpUnseen(1024) || tutorial() || levelDecided() || LevelState::timeLeft <= 0 ||
        LevelState::paused || !blender)
        return false;
    // Pictures available per fruit: the fewest of any of its cells.
    int cells[fruit::kCount][4] = {};
    auto countTiles = [&](StackFrame* f) {
        for (Stack* c = f ? f->firstColumn : nullptr; c; c = c->rightColumn)
            for (Tile* t = c->bottom; t; t = t->up)
                if (t->cell && t->cell->picture && fruit::isFruit(t->cell->picture->id) && t->cell->index < 4)
                    ++cells[fruit::indexOf(t->cell->picture->id)][t->cell->index];
    };
    countTiles(board);
    countTiles(hand);
    int avail[fruit::kCount];
    for (int i = 0; i < fruit::kCount; ++i) {
        TilePicture* pic = findTilePicture(fruit::kindOf(i));
        const int n = pic ? std::min(pic->cellCount, 4) : 0;
        int least = n ? 100000 : 0;
        // Complete pictures are limited by the scarcest cell: three left halves and one right half
        // make one. Pieces in the hand were counted along with the board, and the blender's fruit
        // is added afterwards as whole pictures.
        for (int k = 0; k < n; ++k)
            least = std::min(least, cells[i][k]);
        avail[i] = least;
    }
    for (int s = 0; s < 2; ++s)
        if (blender->slotKind(s) >= 0 && fruit::isFruit(blender->slotKind(s)))
            avail[fruit::indexOf(blender->slotKind(s))] += blender->slot[s].count;
    for (Customer* c : blender->counter) {
        if (!c || !c->recipe)
            continue;
        // Each customer is tested alone against everything available, without setting fruit aside
        // for the others. One customer who could be served is enough to start the five seconds
        // afresh.
        bool can = true;
        for (unsigned k = 0; k < c->kindCount; ++k)
            if (fruit::isFruit(c->kinds[k]) && avail[fruit::indexOf(c->kinds[k])] < c->needed[k])
                can = false;
        if (can) {
            r.stuckTimer = 0;
            return false;
        }
    }
    r.stuckTimer += dt;
    if (r.stuckTimer <= 5)
        return false;
    if (!stallfx::showStallPopup(uires::tree::TREE_STALL_STUCK_TIP, true, uires::seq::SEQ_TIP_POPUP))
        return false;
    p->setHelpSeen(1024);
    return true;
}

void FruitGame::updateRadio(float dt)
{
    FruitRun& r = run();
    if (r.radioLevel > 0) {
        // The level climbs by 1 per second and stops at 1, and the glow's alpha follows it up to
        // 255. While the radio is off the level is 0 and the glow stays dark.
        r.radioLevel = std::min(1.0f, r.radioLevel + dt);
        r.notesTimer -= dt;
        if (r.notesTimer <= 0 && !LevelState::paused) {
            r.notesTimer = 0.5f;
            addEffect(new EFFECT_FloatyNotes(700, 160, 50), 1, true);
        }
    }
    if (UIwidget* glow = boardart::widget(uires::tree::TREE_STALL_RADIO, uires::wid::W_STALL_RADIO_GLOW))
        glow->alpha = static_cast<int>(r.radioLevel * 255);
}

void FruitGame::updateServing()
{
    // The next glass is poured only when the blender is at rest, with its lid fully shut and
    // nobody being served. The head is unlinked before it is handed over, so it is not in the
    // queue while it is served.
    if (!blender || !blender->holdsFruit() || blender->ejecting || blender->lidOpen || blender->lid > 0 ||
        blender->serving || !serveQueue)
        return;
    Customer* head = serveQueue;
    serveQueue = head->serveNext;
    head->serveNext = nullptr;
    blender->serveCustomer(head);
}

void FruitGame::updateBooster()
{
    if (!carryingBooster || !uiInput)
        return;
    if (uiInput->pressed & MouseRight) {
        carryingBooster = 0;
        return;
    }
    if (!(uiInput->pressed & MouseLeft))
        return;
    // The press is used up even if it hits nobody, because updateHand runs next and would
    // otherwise pick up tiles or serve a customer with the same click.
    uiInput->pressed &= ~MouseLeft;
    Customer* target = nullptr;
    if (!blender)
        return;
    for (Customer* c : blender->counter)
        if (c && c->hovered) {
            target = c;
            break;
        }
    if (!target)
        return;
    // Counts whole hearts that are missing. A shown mood of 0.59 gives 0.41 * 5 = 2.05, so 2; at
    // 0.85 it is 0.75, which is cut to 0, and then the booster is put away without being spent.
    const int hearts = static_cast<int>((1 - target->moodShown) * 5);
    carryingBooster = 0;
    if (hearts < 1)
        return;
    char16_t text[16];
    formatText(text, 16, "+%d", hearts);
    playSample("sfx\\powerup4.ogg", 0.2f);
    target->boost(5.0f);
    addEffect(new EFFECT_HeartText(text, target->x + 10, target->y + 50), 6, true);
    if (PelnoraProfile* p = profile())
        --p->specialStock;
}

void FruitGame::updateHand(float mx, float my)
{
    if (hand) {
        // A release drops the hand only after a press has been seen since the last pause. update
        // sets this mark while the level is paused, so the release of a click that closed a card
        // does not let the tiles fall.
        if (uiInput && (uiInput->pressed & MouseLeft))
            handWaitsForPress = 0;
        if (uiInput && (uiInput->released & MouseLeft) && !handWaitsForPress) {
            uiInput->released &= ~MouseLeft;
            StackFrame* target = board;
            // A hand that is not all fruit still targets the blender, whose
            // drop refuses it: the hand stays carried.
            if (blender && blender->accepts(hand) && mx < stall::kBlenderLeftOf)
                target = blender;
            // A refused drop leaves the hand as it is, and the player goes on carrying it.
            if (target->drop(mx, my, hand)) {
                dropHand();
                if (blender)
                    blender->lidOpen = 0;
            }
        }
        return;
    }
    if (!uiInput || !(uiInput->pressed & MouseLeft))
        return;
    const int step = LevelState::tutorialStep;
    if ((!tutorial() || step == 3 || step == 9) && blender && blender->holdsFruit() && !blender->ejecting) {
        // The customer being served counts along with those queued, so no more glasses are
        // promised than the blender holds. With two servings, one being poured and one queued, a
        // third click is not accepted.
        int queued = blender->serving ? 1 : 0;
        for (Customer* c = serveQueue; c; c = c->serveNext)
            ++queued;
        if (queued < blender->servings) {
            for (Customer* c : blender->counter)
                if (c && c->hitTest(mx, my) && c->matches && c->complete) {
                    // One walk does both jobs: it looks for the customer among those queued and
                    // ends on the last link, where a new one is attached. The press is used up
                    // either way, so clicking a queued customer again picks nothing up.
                    Customer** link = &serveQueue;
                    bool already = blender->serving == c;
                    for (; *link; link = &(*link)->serveNext)
                        already |= *link == c;
                    if (!already)
                        *link = c;
                    uiInput->pressed &= ~MouseLeft;
                    return;
                }
        }
    }
    if (PressState::frame && !LevelState::won && !LevelState::lost) {
        uiInput->pressed &= ~MouseLeft;
        if (!takeHand(PressState::frame->pickUp(mx, my), mx, my))
            return;
        handWaitsForPress = 0;
        // Holds only when all tiles in the hand are marked as popping; a single loose piece clears
        // it. updateLid opens the lid only for such a hand.
        handAllFruit = 1;
        for (Stack* c = hand->firstColumn; c; c = c->rightColumn)
            for (Tile* t = c->bottom; t; t = t->up)
                if (!(t->flags & Tile::Popping))
                    handAllFruit = 0;
    }
}

void FruitGame::updateLid()
{
    if (!blender)
        return;
    const bool wasShut = blender->lid <= 0 && !blender->lidOpen;
    // The lid sounds from the blender's side of the stall.
    auto lidSound = [] {
        if (QMWave* w = GameAssets::sample("sfx\\chest.wav"))
            QMSound::play3d(w, SoundVec3{100, 400, 0}, 800, 1600, false, 0.15f, 2.0f, -1, true, false);
    };
    // With a finished hand the lid follows the pointer: open over the blender's side, shut
    // elsewhere, and shut while anyone is being or waiting to be served.
    if (hand && handAllFruit && !blender->pourBusy()) {
        const bool open =
            blender->accepts(hand) && !blender->serving && !serveQueue && mouseX() < stall::kBlenderLeftOf;
        if (open && wasShut)
            lidSound();
        blender->lidOpen = open ? 1 : 0;
        return;
    }
    if (hand)
        return;
    bool settling = false;
    bool settled = true;
    for (const auto& s : blender->slot) {
        // Fruit is settling while a slot's count differs from its settled number. An empty slot,
        // with a negative kind, does not hold up the second test.
        settling |= s.count != s.settled;
        settled &= s.kind < 0 || s.settled > 0;
    }
    if (blender->lid >= 1 && blender->arriving.empty() && settled && !settling && blender->lidOpen)
        lidSound();
    // With no hand carried, the lid stays open while fruit settles and shuts after it. During an
    // ejection, or while fruit is still arriving, it is left as it was.
    if (!blender->ejecting && blender->arriving.empty())
        blender->lidOpen = settling ? 1 : 0;
}

void FruitGame::admitOnTime(float dt)
{
    FruitRun& r = run();
    if (!blender)
        return;
    const int atCounter = blender->customerCount();
    if (LevelState::timeLeft >= 1) {
        if (static_cast<float>(atCounter) >= r.maxCustomers)
            return;
        // An empty counter is filled at once and the wait begins afresh at four seconds.
        if (atCounter == 0) {
            admitCustomer(1);
            arrivalTimer = 4;
            return;
        }
        arrivalTimer -= dt;
        if (arrivalTimer <= 0) {
            admitCustomer(1);
            // The wait grows with the crowd, counted after the new arrival: with four at the
            // counter it lies between 3.5 and 5.5 seconds.
            arrivalTimer = 3.5f + 0.5f * frand01() * static_cast<float>(blender->customerCount());
        }
        return;
    }
    if (LevelState::level && LevelState::level->endless && LevelState::timeLeft <= 0) {
        LevelState::spareTimer = 0;
        if (board)
            board->pushRoundsLeft = 0;
        LevelState::feedEnabled = 0;
        if (!levelDecided())
            onLevelLost();
        return;
    }
    // clockShown still holds the time of an earlier step, so the message comes up as the clock
    // reaches zero and is not repeated on later frames.
    if (r.clockShown > 0 && LevelState::timeLeft <= 0 && atCounter > 0)
        stallText(uires::str::STR_STALL_STILL_WAITING);
    r.clockShown = LevelState::timeLeft;
}

// Goes in stages. The displays come first and run even while the level is paused; an open shop
// then takes over the rest of the frame; a countdown or a playing sequence ends it; and only after
// those does play itself move. A step that must run during a pause belongs before these returns.
void FruitGame::update(float dt)
{
    if (!board)
        return;
    if (hand && LevelState::paused)
        handWaitsForPress = 1;
    updateHover(dt);
    PelnoraProfile* p = profile();
    if (p && p->isHelpUnseen(1))
        for (Stack* c = board->firstColumn; c; c = c->rightColumn)
            if (c->danger > 0) {
                if (stallfx::showStallPopup(uires::tree::TREE_STALL_DANGER_HELP, true,
                                            uires::seq::SEQ_STALL_DANGER_HELP)) {
                    p->setHelpSeen(1);
                    if (levelHooks.snapshotScreen)
                        levelHooks.snapshotScreen();
                }
                break;
            }
    updateHud();
    if (UIwidget* eject = boardart::tree(uires::tree::TREE_EJECT))
        setWidgetEnabled(eject, blender && !blender->pourBusy());
    // The blender's tree steps here as well as in the blender's own step, so
    // it runs on while the level is paused.
    if (UIwidget* tree = boardart::tree(uires::tree::TREE_STALL_BLENDER)) {
        tree->update(static_cast<int>(dt * 1000));
        if (UIwidget* body = tree->findById(uires::wid::W_STALL_JUG_AREA); body && blender) {
            blender->x = body->w / 2 + body->absX - 20;
            blender->y = body->absY + body->h;
        }
    }
    updateStockRows();
    if (LevelState::shopOpen) {
        updateShop(dt);
        for (int c = 0; c < 6; ++c)
            if (PushIn_Fruit* t = tube(c); t && t->enabled())
                t->progress = std::min(1.0f, t->progress + 2 * dt);
        if (blender)
            for (Customer* c : blender->counter)
                if (c) {
                    c->update(dt, *this);
                    c->heartBlink = 1;
                    c->bubbleAlpha = 1;
                }
        // The level waits behind the shop once its start delay is over; the
        // level screen steps no effects while it waits, so the shop does.
        if (LevelState::startDelay <= 0) {
            LevelState::paused = 1;
            updateFx(dt);
        }
        return;
    }
    // The stall waits out the countdown and whatever plays on the screen's
    // sequence player (a page coming in, a card, a tip), paused or not.
    if (LevelState::countdown > 0 || (levelHooks.sequenceBusy && levelHooks.sequenceBusy()))
        return;
    if (stuckTip(dt))
        return;
    updateRadio(dt);
    // The press state is rebuilt each frame: cleared here, filled by press below, and read by
    // updateHand to learn which frame was hit. Serving and the booster come before the hand so
    // that they get the first say in a click.
    clearPressState();
    board->clearHighlights();
    if (hand)
        hand->clearHighlights();
    const float mx = mouseX(), my = mouseY();
    press(mx, my);
    updateServing();
    updateBooster();
    updateHand(mx, my);
    updateLid();
    if (blender) {
        // Matched here because the hand or a serve may just have changed what the blender holds,
        // and the eject button's pulse depends on it. It is done again further down, after the
        // blender and the board have taken their steps.
        blender->matchCustomers();
        // The eject button pulses while customers stand at the counter and
        // none of them matches what the blender holds.
        bool waiting = false, anyMatch = false;
        for (Customer* c : blender->counter)
            if (c) {
                waiting = true;
                anyMatch |= c->matches != 0;
            }
        if (stallEjectButton)
            stallEjectButton->pulse = waiting && !anyMatch;
    }
    // This also steps the blender, so dropping the call would stop pouring and not just the
    // supply.
    updateDemand(dt);
    if (!board->update(dt))
        onLevelLost();
    if (hand) {
        // The hand keeps the offset at which it was grabbed, so it does not jump to the pointer.
        hand->x = mx + hand->grabX;
        hand->y = my + hand->grabY;
        hand->update(dt);
    }
    if (levelDecided()) {
        // Once the level is decided neither stock can be clicked, a carried booster is put away,
        // and no further customer is admitted.
        for (int tree : {uires::tree::TREE_STALL_BOOSTER_ROW, uires::tree::TREE_STALL_ICE_ROW})
            if (UIwidget* t = boardart::tree(tree))
                t->clickId = -1;
        carryingBooster = 0;
        return;
    }
    if (blender)
        blender->matchCustomers();
    admitOnTime(dt);
}
