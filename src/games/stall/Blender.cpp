// The blender: two fruit slots filled from the hand, the recipe the contents
// make, the pour into a glass that flies to a customer, the eject back onto
// the board, and the counter spots with their customers.
#include <algorithm>
#include <cmath>

#include "engine/QMInput.h"
#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "puzzle/GameManager.h"
#include "games/stall/FruitGame.h"
#include "puzzle/BoardArt.h"
#include "puzzle/Pool.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"

namespace {

constexpr float kPi = 3.14159265f;
// Where ice flies: the bucket.
constexpr float kBucketX = 60, kBucketY = 400;

BlockPool<sizeof(BlenderFrame), 1>& blenderPool()
{
    static BlockPool<sizeof(BlenderFrame), 1> pool;
    return pool;
}

int pictureKind(const Tile* t) { return (t && t->cell && t->cell->picture) ? t->cell->picture->id : -1; }

bool isFirstCell(const Tile* t) { return t && t->cell && t->cell->picture && t->cell == t->cell->picture->firstCell; }

float mouseX() { return uiInput ? static_cast<float>(uiInput->cursorX) : -1.0f; }
float mouseY() { return uiInput ? static_cast<float>(uiInput->cursorY) : -1.0f; }

bool mouseOverTree(int tree)
{
    UIwidget* w = boardart::tree(tree);
    if (!w || !w->isVisible())
        return false;
    const float mx = mouseX(), my = mouseY();
    return mx >= w->absX && mx < w->absX + w->w && my >= w->absY && my < w->absY + w->h;
}

void setAlpha(int tree, int id, float alpha)
{
    if (UIwidget* w = boardart::widget(tree, id))
        w->alpha = static_cast<int>(std::clamp(alpha, 0.0f, 256.0f));
}

} // namespace

// ---- Ingredients ----

namespace {
BlockPool<sizeof(Ingredient), 8>& ingredientPool()
{
    static BlockPool<sizeof(Ingredient), 8> pool;
    return pool;
}
} // namespace

void* Ingredient::operator new(std::size_t size) { return ingredientPool().take(size); }
void Ingredient::operator delete(void* p, std::size_t size) { ingredientPool().give(p, size); }
int Ingredient::pooled() { return ingredientPool().live(); }

Ingredient::Ingredient(TilePicture* p, float px, float py, float s, float targetX, float targetY, float targetScale)
    : x(px), y(py), scale(s), sx(px), sy(py), sscale(s), tx(targetX), ty(targetY), tscale(targetScale), picture(p)
{
    setPath(px, py, s, targetX, targetY, targetScale);
}

Ingredient::~Ingredient()
{
    for (Tile* t : tiles)
        delete t;
}

void Ingredient::setPath(float px, float py, float s, float targetX, float targetY, float targetScale)
{
    x = sx = px;
    y = sy = py;
    scale = sscale = s;
    tx = targetX;
    ty = targetY;
    tscale = targetScale;
    flying = 1;
    progress = 0;
    speed = 1;
}

void Ingredient::retarget(float targetX, float targetY, float targetScale)
{
    if (flying) {
        sx = tx;
        sy = ty;
        sscale = tscale;
        flying = 0;
    }
    progress = 0;
    tx = targetX;
    ty = targetY;
    tscale = targetScale;
}

void Ingredient::circle(float dt)
{
    speed = std::min(1.0f, speed + dt * 0.25f);
    circlePhase += dt * speed;
    if (circlePhase > 1)
        circlePhase = 0;
    scale = sscale;
    x = sx + 8 * std::cos(2 * kPi * circlePhase);
    y = sy + 8 * std::sin(2 * kPi * circlePhase);
    circled = 1;
}

bool Ingredient::update(float dt)
{
    if (circled) {
        circled = 0;
        sx = x;
        sy = y;
        sscale = scale;
    }
    const float step = ice ? 2 * dt : dt;
    speed = std::min(1.0f, speed + step);
    if (flying) {
        progress = std::min(1.0f, progress + step * speed);
    } else {
        progress = std::min(1.0f, progress + 3 * step);
        if (progress >= 1)
            arrived = 1;
    }
    const float p = progress;
    x = sx + (tx - sx) * p;
    y = sy + (ty - sy) * p;
    scale = sscale + (tscale - sscale) * p;
    if (flying && !ice) {
        const float r = 128 * std::min(p, 1 - p);
        const float a = 2 * kPi * (p - 0.25f);
        x += r * std::cos(a);
        y += r * std::sin(a);
    }
    return !(ice && alive && arrived);
}

// ---- The blender ----

void* BlenderFrame::operator new(std::size_t size) { return blenderPool().take(size); }
void BlenderFrame::operator delete(void* p, std::size_t size) { blenderPool().give(p, size); }

BlenderFrame::BlenderFrame(float w, float h, FruitGame* game) : StackFrame(w, h), owner(game)
{
    slot[0].xOffset = -33;
    slot[1].xOffset = 27;
    controller = game;
    completionEnabled = 0;
    FruitGame::run().matchGlow = 0;
    setAlpha(uires::tree::TREE_STALL_GLASS, uires::wid::W_STALL_GLASS_TAP, 0);
    setAlpha(uires::tree::TREE_STALL_GLASS, uires::wid::W_STALL_GLASS_ICE, 0);
    for (Bubble& b : bubbles)
        placeBubble(b, 1 + 2 * frand01());
}

void BlenderFrame::placeBubble(Bubble& b, float wait)
{
    static constexpr int kPoints[] = {uires::wid::W_STALL_BUBBLE_0, uires::wid::W_STALL_BUBBLE_1,
                                      uires::wid::W_STALL_BUBBLE_2};
    b.t = -wait;
    UIwidget* glass = boardart::tree(uires::tree::TREE_STALL_GLASS);
    UIwidget* w = glass ? glass->findById(kPoints[irand(3)]) : nullptr;
    if (!glass || !w)
        return;
    // Kept about the glass's centre, so the bubble follows the glass.
    b.x = w->x + w->w / 2 - glass->w / 2;
    b.y = w->y + w->h / 2 - glass->h / 2;
}

uint32_t stall::icedTrailColour(float k)
{
    const uint32_t red = static_cast<uint32_t>(255 * k);
    // At k = 1 the green reaches 256, which would carry into the red
    // byte: it stops at 255.
    const uint32_t green = std::min(255u, 128 + static_cast<uint32_t>(128 * k));
    return 0xFF0000FFu | red << 16 | green << 8;
}

// One trail particle behind the flying glass, white and gold or, with ice,
// icy blue.
void BlenderFrame::glassTrail()
{
    ParticleMgrI* mgr = gameParticles;
    auto* p = mgr ? static_cast<PARTICLE_I*>(mgr->take(1)) : nullptr;
    if (!p)
        return;
    const float gx = glassX, gy = glassY;
    const float len = std::hypot(gx, gy);
    const float ux = len > 0 ? gx / len : 0, uy = len > 0 ? gy / len : 0;
    p->x = p->trailX = gx + 32 * frand01() - 16;
    p->y = p->trailY = gy + 32 * frand01() - 16;
    p->vx = 64 * frand01() - 32 + 128 * ux;
    p->vy = -64 * frand01() - 32 + 128 * uy;
    p->life = 1;
    p->lifetime = 1;
    p->decayRate = 1;
    p->gravity = 20;
    p->drag = 3;
    p->angle = 0;
    const float sign = p->vx < 0 ? -1.0f : 1.0f;
    const float k = frand01();
    if (iceFlags & 1) {
        p->birthSize = 12 * k;
        p->deathSize = 20 * k;
        p->spin = 3 * sign;
        p->birthColour = stall::icedTrailColour(k);
        p->deathColour = 0x000020C0u;
        p->srcRect = UIrect{64, 0, 32, 32};
    } else {
        p->birthSize = 8 * k;
        p->deathSize = 16 * k;
        p->spin = sign;
        p->birthColour = 0xFFFFFF00u | static_cast<uint32_t>(255 * k);
        p->deathColour = 0x00C02000u;
        p->srcRect = UIrect{0, 0, 32, 32};
    }
}

BlenderFrame::~BlenderFrame()
{
    for (Ingredient* in : arriving)
        delete in;
    for (Slot& s : slot)
        for (Ingredient* in : s.items)
            delete in;
    for (Customer*& c : counter) {
        delete c;
        c = nullptr;
    }
}

bool BlenderFrame::accepts(const StackFrame* hand) const
{
    int kinds[8];
    int n = 0;
    auto add = [&](int k) {
        for (int i = 0; i < n; ++i)
            if (kinds[i] == k)
                return;
        if (n < 8)
            kinds[n++] = k;
    };
    // A slot's kind is its newest ingredient's, so fruit thrown out and
    // still on its way back to the board keeps its kind in.
    for (const Slot& s : slot)
        if (!s.items.empty() && s.items.front()->picture)
            add(s.items.front()->picture->id);
    for (const Ingredient* in : arriving)
        if (in->picture)
            add(in->picture->id);
    if (hand)
        for (Stack* c = hand->firstColumn; c; c = c->rightColumn)
            for (Tile* t = c->bottom; t; t = t->up)
                if (isFirstCell(t))
                    add(pictureKind(t));
    return n <= 2;
}

int BlenderFrame::drop(float, float, StackFrame* hand)
{
    if (!hand || !owner || !owner->handAllFruit)
        return 0;
    const float W = LevelState::tileWidth, H = LevelState::tileHeight;
    std::vector<Ingredient*> made;
    // The hand's pieces end here: each ingredient takes tiles of its
    // picture's cells when it enters its slot, so a picture's cells count
    // as in play once, in the board or in the blender.
    for (Stack* c = hand->firstColumn; c; c = c->rightColumn) {
        while (Tile* t = c->bottom) {
            c->removeTile(t, false);
            forgetPressedTile(t);
            t->column = nullptr;
            t->detachPartners();
            if (!(t->flags & Tile::Popping) || !isFirstCell(t)) {
                delete t;
                continue;
            }
            TilePicture* p = t->cell->picture;
            const float s = c->scale > 0 ? c->scale : 1;
            const float px = t->x + static_cast<float>(p->cols - 1) * W * s / 2;
            const float py = t->y - H * s + static_cast<float>(p->rows) * H * s / 2;
            Ingredient* in = nullptr;
            if (p->id == stall::kIceKind) {
                in = new Ingredient(p, px, py, s, kBucketX, kBucketY, 0.5f);
                in->ice = 1;
            } else {
                const float ts = (width / 2) / (static_cast<float>(p->cols) * W * s);
                in = new Ingredient(p, px, py, s, x, y - 220, ts);
            }
            made.push_back(in);
            delete t;
        }
    }
    // The lowest starts fastest; pushed to the front, so the lowest leads.
    std::stable_sort(made.begin(), made.end(), [](const Ingredient* a, const Ingredient* b) { return a->y < b->y; });
    const int n = static_cast<int>(made.size());
    for (int i = 0; i < n; ++i) {
        const int fromBottom = n - 1 - i;
        made[static_cast<std::size_t>(i)]->speed = fromBottom == 0   ? 1.0f
                                                   : fromBottom == 1 ? 0.7f
                                                   : fromBottom == 2 ? 0.4f
                                                                     : 0.1f;
        arriving.insert(arriving.begin(), made[static_cast<std::size_t>(i)]);
    }
    lidOpen = 1;
    return 1;
}

void BlenderFrame::setLid(bool open, bool snap)
{
    lidOpen = open ? 1 : 0;
    if (snap)
        lid = open ? 1.0f : 0.0f;
}

int BlenderFrame::customerCount() const
{
    int n = 0;
    for (const Customer* c : counter)
        n += c != nullptr;
    return n;
}

int BlenderFrame::filledSlots() const
{
    int n = 0;
    for (const Slot& s : slot)
        n += s.kind >= 0;
    return n;
}

void BlenderFrame::serveCustomer(Customer* c)
{
    if (!c || pouring || lid > 0)
        return;
    c->leaving = 1;
    c->matches = 1;
    serving = c;
    c->servedAmount = static_cast<float>(slot[0].count);
    glassTargetX = c->x;
    glassTargetY = c->y;
    glassCustomer = c;
    pouring = 1;
    pourProgress = 0;
    glassTime = 0;
    playSample("sfx\\pour drink.ogg", 0.25f);
}

void BlenderFrame::eject()
{
    if (ejecting)
        return;
    setLid(true, false);
    for (Slot& s : slot) {
        for (Ingredient* in : s.items) {
            in->ejected = 1;
            in->ice = 0;
            in->setPath(in->tx, in->ty, in->tscale, in->tx, 0, in->tscale);
        }
        s.kind = -1;
        s.settled = 0;
    }
    ejecting = 1;
    iceFlags &= ~1;
}

void BlenderFrame::matchCustomers()
{
    for (Customer* c : counter)
        if (c)
            c->resetMatch();
    for (Slot& s : slot)
        for (Ingredient* in : s.items) {
            if (in->ice || !in->picture)
                continue;
            for (Customer* c : counter)
                if (c && c->wants(in->picture->id))
                    c->count(in->picture->id);
        }
    for (Customer* c : counter)
        if (c)
            c->checkComplete();
}

void BlenderFrame::findRecipe()
{
    recipe = nullptr;
    servings = 0;
    const int k0 = slot[0].kind, k1 = slot[1].kind;
    if (k0 < 0 && k1 < 0)
        return;
    // A kind that is no fruit (ice) has no place in the menu's table, so it
    // makes no pair there: the contents are the Void recipe below.
    auto menuIndex = [](int kind) { return fruit::isFruit(kind) ? fruit::indexOf(kind) : -1; };
    const int a = k0 >= 0 ? menuIndex(k0) : menuIndex(k1);
    const int b = k1 >= 0 ? menuIndex(k1) : a;
    recipe = owner && a >= 0 && b >= 0 ? owner->menu.recipe(a, b) : nullptr;
    if (!recipe) {
        if (k0 < 0)
            return;
        SmoothieRecipe& v = FruitGame::run().voidRecipe;
        v.init(u"Void", k1 >= 0 && k1 != k0 ? 2 : 1);
        if (k1 >= 0 && k1 != k0) {
            v.setKind(0, k0, 1);
            v.setKind(1, k1, 1);
        } else {
            v.setKind(0, k0, 2);
        }
        recipe = &v;
    }
    servings = 1000;
    for (const Slot& s : slot) {
        if (s.kind < 0)
            continue;
        const int need = recipe->countOf(s.kind);
        servings = std::min(servings, need > 0 ? s.count / need : 0);
    }
    if (servings == 1000)
        servings = 0;
}

void BlenderFrame::returnToBoard(Ingredient* in)
{
    auto* game = owner;
    for (Tile* t : in->tiles) {
        t->flags &= static_cast<uint16_t>(~(Tile::Popping | Tile::JoinMask));
        t->up = t->down = t->left = t->right = nullptr;
        if (game)
            game->dropTileInRandomColumn(t, 16);
        else
            delete t;
    }
    in->tiles.clear();
}

void BlenderFrame::updateSlot(Slot& s, float dt)
{
    int fruitCount = 0;
    for (const Ingredient* in : s.items)
        fruitCount += in->ice ? 0 : 1;
    const float want =
        s.compress ? 8.0f : (s.settled > 0 ? std::min(24.0f, 128.0f / static_cast<float>(s.settled)) : 24.0f);
    if (s.compress)
        s.spacing = std::max(8.0f, s.spacing - 16 * dt);
    else
        s.spacing = 0.1f * want + 0.9f * s.spacing;
    // The places run up from the jug's bottom, one per fruit; an ice cube
    // takes none and goes to the place of the fruit below it.
    int place = fruitCount - 1;
    for (auto it = s.items.begin(); it != s.items.end();) {
        Ingredient* in = *it;
        const bool ok = in->update(dt);
        const float py = y - 32 - s.spacing * static_cast<float>(std::max(place, 0));
        if (in->ejected) {
            // Thrown out, it goes straight up at the settling pace.
            in->flying = 0;
            if (in->progress >= 1) {
                returnToBoard(in);
                delete in;
                it = s.items.erase(it);
                --s.count;
                continue;
            }
        } else if (in->flying) {
            if (in->progress >= 1) {
                in->retarget(x + s.xOffset, py, in->scale);
                spawnSparkles12(74, 80);
            }
        } else {
            in->ty = py;
            if (in->arrived && !in->counted) {
                in->counted = 1;
                ++s.settled;
            }
        }
        // An ice cube melts into the jug as it arrives: it stays in its
        // slot, drawn no more.
        if (in->ice && !ok) {
            in->alive = 0;
            spawnSparkles12(in->x, in->y);
            iceFlash = 1;
        }
        if (!in->ice)
            --place;
        ++it;
    }
}

void BlenderFrame::updateGlass(float dt)
{
    glassTime += dt;
    if (glassCustomer) {
        if (glassTime < 0.5f) {
            glassX = stall::kGlassX;
            glassY = stall::kGlassY;
            glassAlpha = 256;
            glassScale = 0.75f;
        } else if (glassTime < 1) {
            const float d = 2 * (glassTime - 0.5f);
            const float d4 = d * d * d * d;
            glassX = stall::kGlassX + (glassTargetX - stall::kGlassX) * d;
            glassY = stall::kGlassY + (glassTargetY - stall::kGlassY) * d;
            glassAlpha = (1 - d4) * 256;
            glassScale = 0.75f * (1 - d4);
            glassTrail();
        } else {
            glassX = -86;
            glassY = stall::kGlassY;
            glassCustomer = nullptr;
            iceFlash = iceGlow = 0;
            glassTime = 0;
        }
    } else {
        const float d = std::min(1.0f, glassTime);
        glassX = -86 + (stall::kGlassX + 86) * d;
        glassY = stall::kGlassY;
        glassAlpha = 256;
        glassScale = 0.75f;
    }
    if (UIwidget* glass = boardart::tree(uires::tree::TREE_STALL_GLASS)) {
        glass->x = glassX - glass->w / 2;
        glass->y = glassY - glass->h / 2;
        glass->alpha = static_cast<int>(glassAlpha);
    }
}

void BlenderFrame::finishPour()
{
    Customer* c = serving;
    if (c)
        c->serve((iceFlags & 1) != 0, recipe, *owner);
    if (recipe)
        for (Slot& s : slot) {
            if (s.kind < 0)
                continue;
            int remove = recipe->countOf(s.kind);
            while (remove-- > 0 && !s.items.empty()) {
                // The oldest fruit goes first (the list is newest first).
                auto it = s.items.end() - 1;
                delete *it;
                s.items.erase(it);
                --s.count;
                s.settled = std::max(0, s.settled - 1);
            }
            if (s.count <= 0) {
                s.count = 0;
                s.settled = 0;
                s.kind = -1;
            }
        }
    serving = nullptr;
    iceFlags = 0;
    pouring = 0;
    matchCustomers();
}

void BlenderFrame::updateBubbles(float dt)
{
    for (Bubble& b : bubbles) {
        b.t += dt;
        if (b.t > 1)
            placeBubble(b, 2 + 4 * frand01());
    }
}

// The stock rows light while the mouse is over them and they have stock;
// the tap flashes and the glass's ice glows as the ice is used.
void BlenderFrame::updateStockHighlights(float dt)
{
    PelnoraProfile* profile = currentProfile();
    UIwidget* booster = boardart::widget(uires::tree::TREE_STALL_BOOSTER_ROW, uires::wid::W_STALL_BOOSTER_GLOW);
    const bool b = profile && profile->specialStock > 0 && mouseOverTree(uires::tree::TREE_STALL_BOOSTER_ROW);
    if (booster)
        booster->alpha = std::clamp(booster->alpha + static_cast<int>((b ? 1024 : -1024) * dt), 0, 256);
    UIwidget* ice = boardart::widget(uires::tree::TREE_STALL_ICE_ROW, uires::wid::W_STALL_ICE_GLOW);
    const bool i =
        !(iceFlags & 1) && profile && profile->iceStock >= 1 && mouseOverTree(uires::tree::TREE_STALL_ICE_ROW);
    if (ice)
        ice->alpha = std::clamp(ice->alpha + static_cast<int>((i ? 1024 : -1024) * dt), 0, 256);
    if (!(iceFlags & 1))
        iceFlash = std::max(0.0f, iceFlash - 4 * dt);
    iceGlow = std::clamp(iceGlow + ((iceFlags & 2) ? 4 : -4) * dt, 0.0f, 1.0f);
    if (!glassCustomer) {
        setAlpha(uires::tree::TREE_STALL_GLASS, uires::wid::W_STALL_GLASS_TAP, iceFlash * 256);
        setAlpha(uires::tree::TREE_STALL_GLASS, uires::wid::W_STALL_GLASS_ICE, iceGlow * 256);
    }
}

// Each customer's recipe adds to the fruit in demand; the first customer
// under the mouse that can take the glass (or the carried booster) is lit.
void BlenderFrame::updateDemandAndHover()
{
    Customer* hoveredOne = nullptr;
    for (Customer* c : counter) {
        if (!c)
            continue;
        c->hovered = 0;
        if (c->recipe)
            for (unsigned k = 0; k < c->kindCount; ++k)
                if (owner && fruit::isFruit(c->kinds[k]))
                    owner->demand[fruit::indexOf(c->kinds[k])] += c->needed[k];
        if (!hoveredOne && c->hitTest(mouseX(), mouseY()) &&
            ((c->matches && c->complete) || (owner && owner->carryingBooster)))
            hoveredOne = c;
    }
    if (hoveredOne)
        hoveredOne->hovered = 1;
    if (owner && owner->serveQueue)
        owner->serveQueue->hovered = 1;
}

// The lid opens for fruit and closes once both slots have settled; an
// ejection ends when the slots are empty.
void BlenderFrame::updateLid(float dt)
{
    if (lidOpen)
        lid = std::min(1.0f, lid + 8 * dt);
    else if (slot[0].count == slot[0].settled && slot[1].count == slot[1].settled)
        lid = std::max(0.0f, lid - 8 * dt);
    if (ejecting && slot[0].count == 0 && slot[1].count == 0) {
        lidOpen = 0;
        ejecting = 0;
    }
}

// The slots, lifted with the jug while it pours.
void BlenderFrame::updateSlots(float dt)
{
    float lift = 0;
    if (pouring) {
        const float p = pourProgress;
        const float h = boardart::widget(uires::tree::TREE_STALL_BLENDER, uires::wid::W_STALL_JUG_BODY)
                            ? boardart::widget(uires::tree::TREE_STALL_BLENDER, uires::wid::W_STALL_JUG_BODY)->h
                            : 100.0f;
        lift = (h + 64 - 100 - (slot[0].spacing * static_cast<float>(slot[0].count) - 1)) * 2 * std::min(p, 1 - p);
    }
    y -= lift;
    for (Slot& s : slot)
        updateSlot(s, dt);
    y += lift;
}

// Arriving fruit waits, circling, until the blender is free, then goes to
// the slot of its kind or an empty one.
void BlenderFrame::admitArriving(float dt)
{
    const bool free = !pouring && !ejecting && !serving && !(owner && owner->serveQueue);
    for (auto it = arriving.begin(); it != arriving.end();) {
        Ingredient* in = *it;
        in->circle(dt);
        if (!free) {
            ++it;
            continue;
        }
        const int kind = in->picture ? in->picture->id : -1;
        Slot* target = nullptr;
        for (Slot& s : slot)
            if (s.kind == kind)
                target = &s;
        if (!target)
            for (Slot& s : slot)
                if (s.kind < 0 && s.count == 0) {
                    target = &s;
                    break;
                }
        if (!target) {
            ++it;
            continue;
        }
        target->kind = kind;
        target->items.insert(target->items.begin(), in);
        ++target->count;
        // Its picture's cells count as in play again while it is here.
        for (int k = 0; in->picture && k < in->picture->cellCount; ++k)
            if (SubImage* cell = in->picture->cell(k))
                in->tiles.push_back(new Tile(cell, false));
        it = arriving.erase(it);
        if (owner)
            owner->comboServe(nullptr);
        lidOpen = 1;
    }
}

void BlenderFrame::showLidFrame()
{
    if (UIwidget* frames = boardart::widget(uires::tree::TREE_STALL_BLENDER, uires::wid::W_STALL_LID_FRAMES)) {
        // The frames are numbered from 1: below a fifth of its travel the
        // lid is shut and none shows, and the last one is the lid wide open.
        const int shown = static_cast<int>(lid / 0.21f);
        int number = 1;
        for (UIwidget* f = frames->firstChild; f; f = f->nextSibling, ++number)
            f->setVisible(number == shown);
    }
}

// Whether the two slots hold just the order's kinds: both kinds of a pair,
// in either slot, or a single fruit's kind in one slot, at least two
// pictures of it, with the other slot empty.
bool BlenderFrame::holdsExactly(const Customer& c) const
{
    const int a = slot[0].kind, b = slot[1].kind;
    if (c.kindCount == 2)
        return (a == c.kinds[0] && b == c.kinds[1]) || (a == c.kinds[1] && b == c.kinds[0]);
    if (c.kindCount == 1) {
        const int k = c.kinds[0];
        return (a == k && b < 0 && slot[0].count >= 2) || (b == k && a < 0 && slot[1].count >= 2);
    }
    return false;
}

// Each customer learns whether the blender's fruit fits its recipe, then
// steps; one that has left the counter is dropped.
void BlenderFrame::updateCustomers(float dt)
{
    for (int i = 0; i < spots; ++i) {
        Customer* c = counter[i];
        if (!c)
            continue;
        c->matches = 1;
        for (const Slot& s : slot)
            if (s.kind >= 0) {
                bool in = false;
                for (unsigned k = 0; k < c->kindCount; ++k)
                    in |= c->kinds[k] == s.kind;
                if (!in)
                    c->matches = 0;
            }
        c->bobEnabled = holdsExactly(*c) ? 1 : 0;
        if (!c->update(dt, *owner)) {
            if (glassCustomer == c)
                glassCustomer = nullptr;
            if (serving == c)
                serving = nullptr;
            delete c;
            counter[i] = nullptr;
        }
    }
}

// The recipe glows while a customer at the counter asks for exactly it.
void BlenderFrame::updateMatchGlow(float dt)
{
    FruitRun& r = FruitGame::run();
    findRecipe();
    bool exact = false;
    for (Customer* c : counter)
        if (c && recipe && c->recipe == recipe)
            exact = true;
    r.matchGlow = std::clamp(r.matchGlow + (exact ? dt : -dt), 0.0f, 1.0f);
}

bool BlenderFrame::update(float dt)
{
    updateBubbles(dt);
    if (LevelState::paused)
        return true;
    updateStockHighlights(dt);
    updateDemandAndHover();
    updateLid(dt);
    updateSlots(dt);
    admitArriving(dt);
    showLidFrame();
    // The blender's tree (the jug and its lid) steps with the blender.
    if (UIwidget* tree = boardart::tree(uires::tree::TREE_STALL_BLENDER))
        tree->update(static_cast<int>(dt * 1000));
    updateCustomers(dt);
    if (pouring) {
        pourProgress += dt;
        if (pourProgress >= 1)
            finishPour();
    }
    updateGlass(dt);
    if ((iceFlags & 1) && frand01() < 0.45f && gameParticles) {
        // The puff rises from inside the glass's rim, measured from the
        // glass tree's top left corner as the glass flight just placed it.
        const UIwidget* glass = boardart::tree(uires::tree::TREE_STALL_GLASS);
        const float left = glass ? glass->x : glassX, top = glass ? glass->y : glassY;
        spawnIcePuff(gameParticles, left + 18, top + 26, 32, 10, 3);
    }
    updateMatchGlow(dt);
    return true;
}
