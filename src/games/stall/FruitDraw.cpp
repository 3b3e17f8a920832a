// How the stall is drawn: the board with its tubes, the blender and its
// slots, the counter with its customers and their orders, the poured glass
// and the carried booster.
#include <algorithm>
#include <cmath>

#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "games/stall/FruitGame.h"
#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "puzzle/TilePicture.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "render/GDMath.h"
#include "render/UIrect.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/TextFormat.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"

namespace {

uint32_t alphaOf(uint32_t colour, float a)
{
    const auto alpha = static_cast<uint32_t>(std::clamp(a, 0.0f, 1.0f) * static_cast<float>(colour >> 24));
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

void drawRect(QMGraphics* g, int image, int rect, float x, float y, float w, float h, uint32_t colour)
{
    QMSprite* s = boardart::image(image);
    const UIrect* r = boardart::rect(rect);
    if (!g || !s || !r)
        return;
    g->drawSpriteCoordsColour(s, colour, x, y, x + w, y + h, r->x, r->y, r->x + r->w, r->y + r->h);
}

// Draws a tree (or one of its widgets) at an offset, visible and enabled (and
// with the given alpha, 0..256) just for this draw.
void drawWidget(QMGraphics* g, UIwidget* w, float dx = 0, float dy = 0, int alpha = -1)
{
    if (!g || !w)
        return;
    const float ox = w->x, oy = w->y;
    const int flags = w->flags, oa = w->alpha;
    w->x += dx;
    w->y += dy;
    w->flags |= UIwidget::FlagVisible | UIwidget::FlagEnabled;
    if (alpha >= 0)
        w->alpha = alpha;
    w->place();
    w->draw(g);
    w->x = ox;
    w->y = oy;
    w->flags = flags;
    w->alpha = oa;
    w->place();
}

UIwidget* nthChild(UIwidget* w, int n)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    while (c && n-- > 0)
        c = c->nextSibling;
    return c;
}

// Where a widget of a tree that is never attached lies on the screen: its
// own place plus its parents'.
float placedX(const UIwidget* w)
{
    float x = 0;
    for (; w; w = w->parent)
        x += w->x;
    return x;
}
float placedY(const UIwidget* w)
{
    float y = 0;
    for (; w; w = w->parent)
        y += w->y;
    return y;
}

// A fruit's colour in the smoothie, its alpha with it (the melon's red is
// half see-through).
uint32_t pictureColour(int kind)
{
    TilePicture* p = findTilePicture(kind);
    if (!p || !p->firstCell)
        return 0;
    return p->firstCell->averageColour;
}

// A rect of an image at its own size, by its top left corner.
void drawAt(QMGraphics* g, int image, int rect, float x, float y)
{
    if (const UIrect* r = boardart::rect(rect))
        drawRect(g, image, rect, x, y, r->w, r->h, 0xFFFFFFFFu);
}

// Draws a tree that is never attached at (x, y) with the given alpha.
void drawTreeAt(QMGraphics* g, UIwidget* tree, float x, float y, int alpha)
{
    drawWidget(g, tree, x - tree->x, y - tree->y, alpha);
}

// The counter spots not in use, n of the five (0, 1 or 2).
void drawClosedSpots(QMGraphics* g, int n)
{
    // By their top left corners, the crates first, then the signs on them.
    struct Cover {
        int rect;
        float x, y;
    };
    static constexpr Cover kTwo[] = {{uires::rect::RECT_STALL_CLOSED_CRATE, 570, 550},
                                     {uires::rect::RECT_STALL_CLOSED_CRATE, 715, 550},
                                     {uires::rect::RECT_STALL_CLOSED_SIGN, 558, 520},
                                     {uires::rect::RECT_STALL_CLOSED_SIGN, 704, 520}};
    static constexpr Cover kOne[] = {{uires::rect::RECT_STALL_CLOSED_CRATE, 698, 550},
                                     {uires::rect::RECT_STALL_CLOSED_SIGN, 686, 520}};
    if (n == 2)
        for (const Cover& c : kTwo)
            drawAt(g, uires::img::IMG_STALL_COVERS, c.rect, c.x, c.y);
    else if (n == 1)
        for (const Cover& c : kOne)
            drawAt(g, uires::img::IMG_STALL_COVERS, c.rect, c.x, c.y);
}

// A place the order card's layout marks (a widget of tree 166), from the
// card's top left corner.
UIrect cardPart(int id)
{
    const UIwidget* w = boardart::widget(uires::tree::TREE_STALL_ORDER_BUBBLE, id);
    return w ? UIrect{w->x, w->y, w->w, w->h} : UIrect{};
}

} // namespace

void drawSmoothie(QMGraphics* g, float x, float y, float alpha, float fill, float scale, uint32_t colourA,
                  uint32_t colourB, int style)
{
    if (alpha <= 0 || !g)
        return;
    QMSprite* atlas = boardart::image(uires::img::IMG_STALL_PARTS);
    if (!atlas)
        return;
    // Each part is centred on the glass's centre at its own size.
    auto part = [&](int rect, uint32_t colour) {
        if (const UIrect* r = boardart::rect(rect))
            g->drawSpriteCoordsColour(atlas, colour, x - r->w * scale / 2, y - r->h * scale / 2, x + r->w * scale / 2,
                                      y + r->h * scale / 2, r->x, r->y, r->x + r->w, r->y + r->h);
    };
    const uint32_t white = alphaOf(0xFFFFFFFFu, alpha);
    if (const UIrect* body = boardart::rect(uires::rect::RECT_STALL_SMOOTHIE)) {
        const uint32_t a = alphaOf(colourA, alpha), b = alphaOf(colourB, alpha);
        const uint32_t shades[4] = {a, a, b, b};
        const float w = 1.2f * body->w * scale, h = 70 * scale;
        g->drawSpriteRectSubColours(atlas, shades, UIrect{x - w / 2, y - h / 2, w, h}, *body);
    }
    if (fill > 0)
        part(uires::rect::RECT_STALL_SMOOTHIE_LIGHT, alphaOf(0xFFFFFFFFu, fill * alpha));
    part(uires::rect::RECT_STALL_GLASS, white);
    if (style != 2) {
        part(uires::rect::RECT_STALL_STRAW, white);
        part(uires::rect::RECT_STALL_GARNISH, white);
    }
    // Last the glass's front, frostier while the blender holds ice.
    const auto* game = dynamic_cast<const FruitGame*>(currentGameManager);
    const bool iced = game && game->blender && (game->blender->iceFlags & 1);
    const auto front = static_cast<uint32_t>((iced ? 240.0f : 160.0f) * std::min(alpha, 1.0f));
    part(uires::rect::RECT_STALL_GLASS_FRONT, front << 24 | 0xFFFFFFu);
}

void drawBlenderSmoothie(QMGraphics* g, float x, float y, float alpha, float fill, float scale, int kindA, int kindB,
                         int style)
{
    if (kindA < 0)
        kindA = kindB;
    if (kindB < 0)
        kindB = kindA;
    const uint32_t a = kindA >= 0 ? pictureColour(kindA) : 0, b = kindB >= 0 ? pictureColour(kindB) : 0;
    drawSmoothie(g, x, y, alpha, fill, scale, a, b, style);
}

void drawRecipeSmoothie(QMGraphics* g, float x, float y, float alpha, float fill, float scale,
                        const SmoothieRecipe* recipe, int style)
{
    if (!recipe)
        return;
    uint32_t a = pictureColour(recipe->kinds[0]);
    uint32_t b = recipe->kindCount > 1 ? pictureColour(recipe->kinds[1]) : a;
    if (!(a >> 24))
        a = b;
    if (!(b >> 24))
        b = a;
    drawSmoothie(g, x, y, alpha, fill, scale, a, b, style);
}

void Ingredient::draw(QMGraphics* g, float lift) const
{
    if (!picture || (ice && !alive && !ejected))
        return;
    picture->drawWhole(g, x, y + lift, scale);
}

int PushIn_Fruit::pushFrame() const { return std::clamp(static_cast<int>(progress * 14), 0, 5); }

void PushIn_Fruit::draw(QMGraphics* g)
{
    if (!g)
        return;
    UIwidget* picture =
        nthChild(boardart::widget(uires::tree::TREE_STALL_COUNTER, uires::wid::W_STALL_TUBES), columnIndex);
    UIwidget* clip =
        nthChild(boardart::widget(uires::tree::TREE_STALL_COUNTER, uires::wid::W_STALL_TUBE_CLIPS), columnIndex);
    int cx = 0, cy = 0, cw = 0, ch = 0;
    g->getClipRect(cx, cy, cw, ch);
    auto clipToTube = [&] {
        if (clip)
            g->setClipRect(static_cast<int>(placedX(clip)), static_cast<int>(placedY(clip)), static_cast<int>(clip->w),
                           static_cast<int>(clip->h));
    };
    auto pieces = [&] {
        tube->drawBack(g);
        waiting->drawBack(g);
        tube->draw(g);
        waiting->draw(g);
    };
    // The jar at its push frame, the pieces inside it, then the pieces again
    // where they rise into the column.
    clipToTube();
    auto* jar = dynamic_cast<UIwidgetI*>(picture);
    const UIrect* frame = boardart::rect(uires::rect::RECT_STALL_TUBE_PUSH_0 + pushFrame());
    if (jar && jar->sprite && frame) {
        const float x = placedX(jar), y = placedY(jar);
        g->drawSpriteCoords(jar->sprite, x, y, x + jar->w, y + jar->h, frame->x, frame->y, frame->x + frame->w,
                            frame->y + frame->h);
    }
    pieces();
    g->setClipRect(0, 0, 800, 412);
    pieces();
    // The jar's hover highlight, inside the jar again.
    clipToTube();
    if (auto* light = dynamic_cast<UIwidgetI*>(picture ? picture->firstChild : nullptr); light && hover > 0) {
        const UIrect& r = light->sourceRect;
        const float x = placedX(light), y = placedY(light);
        g->drawSpriteCoordsColour(light->sprite, alphaOf(0xFFFFFFFFu, hover), x, y, x + light->w, y + light->h, r.x,
                                  r.y, r.x + r.w, r.y + r.h);
    }
    g->setClipRect(cx, cy, cw, ch);
}

void BlenderFrame::drawGlass(QMGraphics* g)
{
    drawBlenderSmoothie(g, glassX, glassY, 1, FruitGame::run().matchGlow, glassScale, slot[0].kind, slot[1].kind,
                        std::min(2, slot[0].count + slot[1].count));
    // The first bubble rises in it as a glow, kept about the glass's centre.
    const Bubble& b = bubbles[0];
    if (b.t > 0) {
        const float k = glassScale / 0.75f;
        queueGlow(0xFFFFFFFFu, glassX + b.x * k, glassY + b.y * k, 2 * std::min(b.t, 1 - b.t));
    }
}

void BlenderFrame::draw(QMGraphics* g)
{
    if (!g)
        return;
    UIwidget* tree = boardart::tree(uires::tree::TREE_STALL_BLENDER);
    // The jug's back, and behind the fruit the lid once it is a frame open
    // (its frames step every 0.21 of its travel, the first of them shut).
    if (tree) {
        drawWidget(g, tree->findById(uires::wid::W_STALL_JUG_BACK), -15);
        if (lid >= 0.21f)
            drawWidget(g, tree->findById(uires::wid::W_STALL_LID_OPEN), -15);
    }
    // The fruit in the jug shows only inside it while pouring, rising as the
    // glass fills; else below its rim within its width.
    int cx = 0, cy = 0, cw = 0, ch = 0;
    g->getClipRect(cx, cy, cw, ch);
    UIwidget* area = tree ? tree->findById(uires::wid::W_STALL_JUG_CLIP) : nullptr;
    const float p = pourProgress;
    const float lift = pouring && area ? -(area->h + 64) * 2 * std::min(p, 1 - p) : 0;
    if (area) {
        const int left = static_cast<int>(area->absX) - 15, bottom = static_cast<int>(area->absY + area->h) - 1;
        const int top = pouring ? static_cast<int>(area->absY) : 0;
        g->setClipRect(left, top, static_cast<int>(area->w), bottom - top);
    }
    if (pouring && p < 1 && area)
        if (UIwidget* surface = boardart::tree(uires::tree::TREE_STALL_FRUIT_SURFACE))
            for (const Slot& s : slot) {
                if (s.kind < 0 || s.items.empty())
                    continue;
                // Before the midpoint the surface lies a fruit lower.
                const float sy = s.items.front()->y + lift + (p < 0.5f ? s.spacing : 0);
                drawWidget(g, surface, area->absX - 15 - surface->x, sy - surface->y);
            }
    for (const Slot& s : slot)
        for (auto it = s.items.rbegin(); it != s.items.rend(); ++it) {
            const Ingredient* in = *it;
            if (in->flying || in->ice)
                continue;
            // From the pour's midpoint the oldest fruit is in the glass.
            if (pouring && p >= 0.5f && it == s.items.rbegin())
                continue;
            in->draw(g, lift);
        }
    g->setClipRect(cx, cy, cw, ch);
    if (tree) {
        drawWidget(g, tree->findById(uires::wid::W_STALL_JUG_FRONT), -15);
        if (lid < 0.21f)
            drawWidget(g, tree->findById(uires::wid::W_STALL_LID), -15);
    }
    for (const Slot& s : slot)
        for (const Ingredient* in : s.items)
            if (in->flying || in->ice)
                in->draw(g, 0);
    for (const Ingredient* in : arriving)
        in->draw(g, 0);
    for (int i = stall::kSpots - 1; i >= 0; --i)
        if (counter[i] && owner)
            counter[i]->draw(g, *owner);
    if (!LevelState::shopOpen)
        drawClosedSpots(g, static_cast<int>(5 - FruitGame::run().maxCustomers));
    // The glass with its tap and ice highlights, then the reactions.
    if (UIwidget* glass = boardart::tree(uires::tree::TREE_STALL_GLASS))
        drawWidget(g, glass);
    for (Customer* c : counter)
        if (c && c->reactionText)
            c->drawBubble(g);
}

void Customer::drawBubble(QMGraphics* g) const
{
    float t = leaveTimer;
    if (t > 1)
        t = 2 - t;
    const float s = std::min(1.0f, 4 * t);
    const UIrect* r = boardart::rect(uires::rect::RECT_STALL_REACTION);
    if (s <= 0 || !r)
        return;
    // Its lower right corner at the customer's point, 32 px lower, sinking
    // away after the first second.
    float bottom = y + 32;
    if (leaveTimer > 1)
        bottom += 256 * (leaveTimer - 1) * (leaveTimer - 1);
    const float w = r->w * s, h = r->h * s;
    drawRect(g, uires::img::IMG_STALL_PARTS, uires::rect::RECT_STALL_REACTION, x - w, bottom - h, w, h, 0xFFFFFFFFu);
    if (UIfont* font = boardart::font(uires::font::FONT_MAIN))
        if (const char16_t* text = boardart::text(reactionText)) {
            const UIrect box{x - w + w / 8, bottom - h, w * 0.75f, h * 0.8f};
            font->drawBox(g, reactionColour, text, 0x45, box.x, box.y, box.w, box.h, font->fitScale(text, 0.7f, box));
        }
}

void Customer::draw(QMGraphics* g, FruitGame& game)
{
    float bx = 0, by = 0;
    bubblePos(bx, by);
    UIwidget* bubble = boardart::tree(uires::tree::TREE_STALL_ORDER_BUBBLE);
    const float bw = bubble ? bubble->w : 100;
    // The card, brighter while the blender's fruit belongs to the order.
    const float alpha = 0.75f + 0.25f * bubbleAlpha;
    if (bubble)
        drawTreeAt(g, bubble, bx, by, static_cast<int>(256 * alpha));
    // The customer stands on the card, bobbing as they step.
    if (UIwidget* pic = boardart::tree(uires::tree::TREE_CUSTOMER_0 + kind)) {
        const float bobY = std::sin(phase * 3) * 3 * stepEase;
        drawTreeAt(g, pic, bx + bw / 2 - pic->w / 2, by - stall::kFigureLift + bobY, 255);
    }
    if (recipe) {
        drawRecipeSmoothie(g, bx + bw / 2 + 22, by + 80, alpha, 0, 0.4f, recipe, 2);
        if (UIfont* font = boardart::font(uires::font::FONT_SMALL)) {
            const float len = std::sqrt(1.0f + 0.05f * 0.05f);
            const Vec2 xAxis(1.0f / len, 0.05f / len), yAxis(-xAxis.y, xAxis.x);
            font->drawBoxTransformed(g, recipe->name, 0xC0000000u, 0x41, bx + 20, by + 14, 90, 16, xAxis, yAxis, 0.75f);
        }
        const int k0 = recipe->kinds[0];
        const int k1 = recipe->kindCount > 1 ? recipe->kinds[1] : k0;
        if (TilePicture* p = findTilePicture(k0))
            p->drawWhole(g, bx + 40, by + 64, 1.1f);
        if (TilePicture* p = findTilePicture(k1))
            p->drawWhole(g, bx + 66, by + 78, 1.1f);
    }
    // Hearts, 14 px apart, from where the card's layout puts the first;
    // the last one shown blinks.
    for (int i = 0; i < 5; ++i) {
        const int rect = i < heartsShown ? uires::rect::RECT_STALL_HEART : uires::rect::RECT_STALL_HEART_BACK;
        float size = 21;
        float hx = 0, hy = 0;
        heartCentre(i, hx, hy);
        if (i == heartsShown - 1) {
            // The blink runs on while a heart stays part shown: it repeats.
            const float b = std::fmod(heartBlink, 1.0f);
            const float k = 2 * std::min(b, 1 - b);
            size = 27 - 5 * k * k;
            hy -= 2;
        }
        drawRect(g, uires::img::IMG_STALL_PARTS, rect, hx - size / 2, hy - size / 2, size, size, 0xFFFFFFFFu);
    }
    // The kind's patience and tip gauges, as on the introduction card.
    const UIrect patience = cardPart(uires::wid::W_STALL_ORDER_PATIENCE),
                 tips = cardPart(uires::wid::W_STALL_ORDER_TIPS);
    drawRect(g, uires::img::IMG_STALL_PEOPLE, uires::rect::RECT_GAUGE_PATIENCE_LOW + stall::patienceGauge(kind),
             bx + patience.x, by + patience.y, patience.w, patience.h, 0xFFFFFFFFu);
    drawRect(g, uires::img::IMG_STALL_PEOPLE, uires::rect::RECT_GAUGE_TIPS_LOW + stall::tipGauge(kind), bx + tips.x,
             by + tips.y, tips.w, tips.h, 0xFFFFFFFFu);
    UIfont* font = boardart::font(uires::font::FONT_MAIN);
    const UIrect call = hoverTextBox();
    if (hoverEase > 0) {
        if (font)
            if (const char16_t* text = boardart::text(uires::str::STR_STALL_HOVER))
                font->drawBox(g, alphaOf(0xFFFFFFFFu, hoverEase), text, 0x05, call.x, call.y, call.w, call.h, 1.0f);
    } else if (font && game.blender) {
        // Behind the queue's head, a customer waiting to be served shows
        // their place in the queue.
        int place = 1;
        for (Customer* c = game.serveQueue; c; c = c->serveNext, ++place)
            if (c == this && place > 1) {
                char16_t text[8];
                formatText(text, 8, "#%d", place);
                font->drawBox(g, 0xFFFFFFFFu, text, 0x05, call.x, call.y, call.w, call.h, 1.0f);
            }
    }
}

void FruitGame::draw(QMGraphics* g)
{
    if (!g)
        return;
    drawEffectLayer(g, 1);
    int cx = 0, cy = 0, cw = 0, ch = 0;
    g->getClipRect(cx, cy, cw, ch);
    g->setClipRect(0, 0, 800, 412);
    if (board)
        board->draw(g);
    g->setClipRect(cx, cy, cw, ch);
    // The counter's back, over the columns' feet and the jars' necks.
    drawWidget(g, boardart::widget(uires::tree::TREE_STALL_COUNTER, uires::wid::W_STALL_COUNTER_BACK));
    // A closed outer tube is boarded up.
    if (const PushIn_Fruit* t = tube(0); t && !t->enabled())
        drawAt(g, uires::img::IMG_SHARED_PARTS, uires::rect::RECT_STALL_TUBE_COVER, 151, 413);
    if (const PushIn_Fruit* t = tube(5); t && !t->enabled())
        drawAt(g, uires::img::IMG_SHARED_PARTS, uires::rect::RECT_STALL_TUBE_COVER, 707, 406);
    if (blender) {
        blender->draw(g);
        blender->drawGlass(g);
    }
    boardFx()->drawGameParticles(g);
    if (hand)
        hand->draw(g);
    drawQueuedGlows(g);
}

void FruitGame::drawCarriedBooster(QMGraphics* g)
{
    PelnoraProfile* p = currentProfile();
    if (!carryingBooster || !g || !p || p->specialStock < 1)
        return;
    float mx = 0, my = 0;
    if (!(levelHooks.mouseInGame && levelHooks.mouseInGame(mx, my)))
        return;
    const float ph = LevelState::powerupCursorPhase;
    const float d = 1 - 2 * std::min(ph, 1 - ph);
    const float s = 1 + 0.125f * (1 - d * d);
    // The icon the rows hide while it is carried: the shadow row's up and
    // left of the cursor, then the icon row's on it.
    auto icon = [&](int row, float dx) {
        auto* w = dynamic_cast<UIwidgetI*>(
            nthChild(boardart::widget(uires::tree::TREE_STALL_BOOSTER_ROW, row), p->specialStock - 1));
        if (!w || !w->sprite)
            return;
        const UIrect& r = w->sourceRect;
        const float hw = w->w * s / 2, hh = w->h * s / 2;
        g->drawSpriteCoordsColour(w->sprite, w->colour, mx + dx - hw, my + dx - hh, mx + dx + hw, my + dx + hh, r.x,
                                  r.y, r.x + r.w, r.y + r.h);
    };
    icon(uires::wid::W_STALL_BOOSTERS_A, -3);
    icon(uires::wid::W_STALL_BOOSTERS_B, 0);
}
