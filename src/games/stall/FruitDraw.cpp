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
#include "render/UIrect.h"
#include "state/GameState.h"
#include "state/TextFormat.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"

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

// Draws a tree (or one of its widgets) at an offset, visible just for this draw.
void drawWidget(QMGraphics* g, UIwidget* w, float dx = 0, float dy = 0)
{
    if (!g || !w)
        return;
    const float ox = w->x, oy = w->y;
    const int flags = w->flags;
    w->x += dx;
    w->y += dy;
    w->flags |= UIwidget::FlagVisible | UIwidget::FlagEnabled;
    w->place();
    w->draw(g);
    w->x = ox;
    w->y = oy;
    w->flags = flags;
    w->place();
}

uint32_t pictureColour(int kind)
{
    TilePicture* p = findTilePicture(kind);
    if (!p || !p->firstCell)
        return 0;
    return p->firstCell->averageColour | 0xFF000000u;
}

} // namespace

void drawSmoothie(QMGraphics* g, float x, float y, float alpha, float fill, float scale, uint32_t colourA,
                  uint32_t colourB, int style)
{
    if (alpha <= 0 || !g)
        return;
    const float bodyW = 64 * 1.2f * scale, bodyH = 70 * scale;
    const uint32_t a = alphaOf(colourA, alpha), b = alphaOf(colourB, alpha);
    const uint32_t cols[4] = {a, a, b, b};
    if ((colourA | colourB) >> 24)
        g->fillRectColours(cols, x - bodyW / 2, y - bodyH / 2 + 6 * scale, bodyW, bodyH);
    if (fill > 0)
        g->fillRectColour(alphaOf(0x60FFFFFFu, fill * alpha), x - bodyW / 2, y - bodyH / 2 + 6 * scale, bodyW * 0.2f,
                          bodyH);
    drawRect(g, uires::img::IMG_STALL_PARTS, uires::rect::RECT_STALL_GLASS, x - 48 * scale, y - 56 * scale, 96 * scale,
             112 * scale, alphaOf(0xFFFFFFFFu, alpha));
    if (style != 2)
        drawRect(g, uires::img::IMG_STALL_PARTS, uires::rect::RECT_STALL_STRAW, x - 48 * scale, y - 56 * scale,
                 96 * scale, 112 * scale, alphaOf(0xFFFFFFFFu, alpha));
    // Last the glass's front: a sheen down its left side, frostier while
    // the blender holds ice.
    const auto* game = dynamic_cast<const FruitGame*>(currentGameManager);
    const bool iced = game && game->blender && (game->blender->iceFlags & 1);
    const float front = (iced ? 240.0f : 160.0f) / 255 * alpha;
    const uint32_t sheen = alphaOf(iced ? 0x60E0F0FFu : 0x50FFFFFFu, front);
    const uint32_t fade = sheen & 0x00FFFFFFu;
    const uint32_t sheenCols[4] = {sheen, fade, sheen, fade};
    g->fillRectColours(sheenCols, x - bodyW / 2 + 3 * scale, y - bodyH / 2 + 6 * scale, bodyW * 0.3f, bodyH);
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

void PushIn_Fruit::drawBody(QMGraphics* g)
{
    // At rest the push sheet's first frame is the set's jar itself.
    QMSprite* img = boardart::image(uires::img::IMG_STALL_TUBE_PUSH);
    const UIrect* frame = boardart::rect(uires::rect::RECT_STALL_TUBE_PUSH_0 + pushFrame());
    if (!g || !img || !frame || pushFrame() == 0) {
        PushIn::drawBody(g);
        return;
    }
    const float top = y + LevelState::tileHeight / 2;
    g->drawSpriteCoords(img, x - frame->w / 2, top, x + frame->w / 2, top + frame->h, frame->x, frame->y,
                        frame->x + frame->w, frame->y + frame->h);
}

void PushIn_Fruit::draw(QMGraphics* g)
{
    PushIn::draw(g);
    // The jar under the pointer glows: its picture once more, added in white.
    if (hover > 0 && g) {
        QMSprite* img = boardart::baseImage(boardart::Tube);
        const UIrect* body = boardart::rect(boardart::TubeBody);
        if (img && body) {
            const int saved = img->blendMode;
            img->blendMode = BlendAdditive;
            const float top = y + LevelState::tileHeight / 2;
            g->drawSpriteCoordsColour(img, alphaOf(0x70FFFFFFu, hover), x - body->w / 2, top, x + body->w / 2,
                                      top + body->h, body->x, body->y, body->x + body->w, body->y + body->h);
            img->blendMode = saved;
        }
    }
    if (!enabled && g && column)
        drawRect(g, uires::img::IMG_STALL_PARTS, uires::rect::RECT_STALL_TUBE_COVER,
                 column->baseX - LevelState::tileWidth / 2 - 8, column->baseY, LevelState::tileWidth + 16, 196,
                 0xFFFFFFFFu);
}

void BlenderFrame::drawGlass(QMGraphics* g)
{
    drawBlenderSmoothie(g, glassX, glassY, glassAlpha / 256, FruitGame::run().matchGlow, glassScale, slot[0].kind,
                        slot[1].kind, std::min(2, slot[0].count + slot[1].count));
    // Bubbles rise in it; the first glows.
    const float k = glassScale / 0.75f;
    for (int i = 0; i < kBubbles; ++i) {
        const Bubble& b = bubbles[i];
        if (b.t <= 0 || b.t >= 1)
            continue;
        const float grow = 2 * std::min(b.t, 1 - b.t);
        queueGlow(0xFFFFFFFFu, glassX + b.x * k, glassY + b.y * k, (i == 0 ? 1.0f : 0.35f) * grow * k);
    }
}

void BlenderFrame::draw(QMGraphics* g)
{
    if (!g)
        return;
    UIwidget* tree = boardart::tree(uires::tree::TREE_STALL_BLENDER);
    if (tree)
        drawWidget(g, tree->findById(uires::wid::W_STALL_JUG_BACK), -15);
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
            if (in->flying || in->ice || in->ejected)
                continue;
            // From the pour's midpoint the oldest fruit is in the glass.
            if (pouring && p >= 0.5f && it == s.items.rbegin())
                continue;
            in->draw(g, lift);
        }
    g->setClipRect(cx, cy, cw, ch);
    if (tree) {
        drawWidget(g, tree->findById(uires::wid::W_STALL_JUG_FRONT), -15);
        if (lid <= 0)
            drawWidget(g, tree->findById(uires::wid::W_STALL_LID), -15);
        else if (UIwidget* frames = tree->findById(uires::wid::W_STALL_LID_FRAMES)) {
            const int shown = static_cast<int>(lid / 0.21f);
            int i = 0;
            for (UIwidget* f = frames->firstChild; f; f = f->nextSibling, ++i)
                if (i == std::min(shown, 3))
                    drawWidget(g, f, -15);
        }
    }
    for (const Slot& s : slot)
        for (const Ingredient* in : s.items)
            if (in->flying || in->ice || in->ejected)
                in->draw(g, 0);
    for (const Ingredient* in : arriving)
        in->draw(g, 0);
    for (int i = stall::kSpots - 1; i >= 0; --i)
        if (counter[i] && owner)
            counter[i]->draw(g, *owner);
    if (!LevelState::shopOpen) {
        // The closed spots' signs, from the right: clear of the cards of the
        // spots in use.
        const int n = static_cast<int>(5 - FruitGame::run().maxCustomers);
        static constexpr float kSignX[2] = {686, 558};
        for (int i = 0; i < n && i < 2; ++i)
            drawRect(g, uires::img::IMG_STALL_PARTS, uires::rect::RECT_STALL_CLOSED_SPOT, kSignX[i], 508, 112, 92,
                     0xFFFFFFFFu);
    }
    // The glass with its tap and ice highlights, then the reactions.
    if (UIwidget* glass = boardart::tree(uires::tree::TREE_STALL_GLASS))
        drawWidget(g, glass);
    drawGlass(g);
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
    if (s <= 0)
        return;
    float by = y + 32;
    if (leaveTimer > 1)
        by += 256 * (leaveTimer - 1) * (leaveTimer - 1);
    const UIrect full = reactionBox(x, y);
    const float w = full.w * s, h = full.h * s;
    drawRect(g, uires::img::IMG_STALL_PARTS, uires::rect::RECT_STALL_REACTION, x - w, by - h, w, h, 0xFFFFFFFFu);
    if (UIfont* font = boardart::font(uires::font::FONT_MAIN))
        if (const char16_t* text = boardart::text(reactionText))
            font->drawBox(g, reactionColour, text, 0x45, x - w + w / 8, by - h, w * 0.75f, h * 0.8f,
                          font->fitScale(text, 0.7f, UIrect{0, 0, w * 0.75f, h * 0.8f}));
}

void Customer::draw(QMGraphics* g, FruitGame& game)
{
    float bx = 0, by = 0;
    bubblePos(bx, by);
    UIwidget* bubble = boardart::tree(uires::tree::TREE_STALL_ORDER_BUBBLE);
    const float bw = bubble ? bubble->w : 100;
    // A card whose fruit the blender holds exactly bobs, and glows while
    // the blender's contents fit the order well.
    const float lift = bobEnabled ? 3 * std::abs(std::sin(bob * 5)) : 0;
    // The character stands on the card, below the board's bottom row.
    if (UIwidget* pic = boardart::tree(uires::tree::TREE_CUSTOMER_0 + kind)) {
        const float bobY = std::sin(phase * 3) * 3 * stepEase;
        const float ox = pic->x, oy = pic->y;
        pic->x = bx + bw / 2 - pic->w / 2;
        pic->y = by - stall::kFigureLift - pic->h / 2 + bobY;
        pic->place();
        pic->draw(g);
        pic->x = ox;
        pic->y = oy;
        pic->place();
    }
    by -= lift;
    if (goodFit > 0)
        if (QMSprite* sheet = boardFx()->particleSheet()) {
            const int saved = sheet->blendMode;
            sheet->blendMode = BlendAdditive;
            g->drawSpriteCoordsColour(sheet, alphaOf(0xFFFFF0A0u, 0.5f * goodFit), bx - 16, by - 12, bx + bw + 16,
                                      by + 116, 0, 64, 32, 96);
            sheet->blendMode = saved;
        }
    if (bubble) {
        const int saved = bubble->alpha;
        bubble->alpha = static_cast<int>(256 * (0.75f + 0.25f * bubbleAlpha));
        const float ox = bubble->x, oy = bubble->y;
        bubble->x = bx;
        bubble->y = by;
        bubble->place();
        bubble->draw(g);
        bubble->x = ox;
        bubble->y = oy;
        bubble->place();
        bubble->alpha = saved;
    }
    if (recipe) {
        drawRecipeSmoothie(g, bx + bw / 2 + 22, by + 62, 1, 0, 0.4f, recipe, 2);
        // One line over the gauges: a long name is drawn smaller to fit,
        // never wrapped onto the patience bar below it.
        if (UIfont* font = boardart::font(uires::font::FONT_SMALL)) {
            const float room = bw - 12, wide = font->width(recipe->name);
            const float scale = wide * 0.7f > room ? room / wide : 0.7f;
            font->drawBox(g, 0xC0000000u, recipe->name, 0x01, bx + 6, by + 6, room, 16, scale);
        }
        const int k0 = recipe->kinds[0];
        const int k1 = recipe->kindCount > 1 ? recipe->kinds[1] : k0;
        if (TilePicture* p = findTilePicture(k0))
            p->drawWhole(g, bx + 24, by + 52, 0.4f);
        if (TilePicture* p = findTilePicture(k1))
            p->drawWhole(g, bx + 42, by + 64, 0.4f);
    }
    // Hearts, 14 px apart.
    const int due = heartsDue();
    for (int i = 0; i < 5; ++i) {
        const int rect = i < due ? uires::rect::RECT_STALL_HEART_FULL : uires::rect::RECT_STALL_HEART_EMPTY;
        float size = 21;
        float hy = by + 88;
        if (i == due - 1) {
            const float b = std::fmod(heartBlink, 1.0f);
            const float k = 2 * std::min(b, 1 - b);
            size = 27 - 5 * k * k;
            hy -= 2;
        }
        const float hx = bx + 20 + 14 * static_cast<float>(i);
        drawRect(g, uires::img::IMG_STALL_PARTS, rect, hx - size / 2, hy - size / 2, size, size, 0xFFFFFFFFu);
    }
    // The kind's patience and tip gauges, as on the introduction card.
    drawRect(g, uires::img::IMG_STALL_PEOPLE, uires::rect::RECT_GAUGE_PATIENCE_LOW + stall::patienceGauge(kind),
             bx + 54, by + 22, 38, 10, 0xFFFFFFFFu);
    drawRect(g, uires::img::IMG_STALL_PEOPLE, uires::rect::RECT_GAUGE_TIPS_LOW + stall::tipGauge(kind), bx + 54,
             by + 33, 38, 10, 0xFFFFFFFFu);
    UIfont* font = boardart::font(uires::font::FONT_MAIN);
    if (hoverEase > 0) {
        g->fillRectColour(alphaOf(0x40FFFFFFu, hoverEase), bx, by, bw, 104);
        const UIrect call = hoverTextBox(bx, by, bw);
        if (font)
            if (const char16_t* text = boardart::text(uires::str::STR_STALL_HOVER))
                font->drawBox(g, alphaOf(0xFFFFFFFFu, hoverEase), text, 0x45, call.x, call.y, call.w, call.h, 0.6f);
    } else if (font && game.blender) {
        // Behind the queue's head, a customer waiting to be served shows
        // their place in the queue.
        int place = 1;
        for (Customer* c = game.serveQueue; c; c = c->serveNext, ++place)
            if (c == this && place > 1) {
                char16_t text[8];
                formatText(text, 8, "#%d", place);
                font->drawBox(g, 0xFFFFFFFFu, text, 0x45, bx + bw / 2 - 43, by - 150, 86, 32, 0.8f);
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
    // The stall's counter under the columns, reaching down to the tubes.
    if (board)
        board->drawDeck(g);
    g->setClipRect(0, 0, 800, 412);
    if (board)
        board->draw(g);
    g->setClipRect(cx, cy, cw, ch);
    // A tall column reaches the money banner: the banner stays on top.
    if (UIwidget* hud = boardart::tree(uires::tree::TREE_STALL_HUD); hud && hud->parent && hud->isVisible())
        hud->draw(g);
    if (board)
        for (Stack* c = board->firstColumn; c; c = c->rightColumn)
            if (c->pushIn)
                c->pushIn->draw(g);
    if (blender)
        blender->draw(g);
    drawHud(g);
}

void FruitGame::drawHud(QMGraphics*) {}

void FruitGame::drawPowerupCursor(QMGraphics* g)
{
    GameManager::drawPowerupCursor(g);
    if (!carryingBooster || !g)
        return;
    float mx = 0, my = 0;
    if (!(levelHooks.mouseInGame && levelHooks.mouseInGame(mx, my)))
        return;
    const float ph = LevelState::powerupCursorPhase;
    const float d = 1 - 2 * std::min(ph, 1 - ph);
    const float s = 1 + 0.125f * (1 - d * d);
    // A dark copy up and left of it, then the icon itself.
    drawRect(g, uires::img::IMG_STALL_PARTS, uires::rect::RECT_STALL_BOOSTER, mx - 3 - 20 * s, my - 3 - 20 * s, 40 * s,
             40 * s, 0x80000000u);
    drawRect(g, uires::img::IMG_STALL_PARTS, uires::rect::RECT_STALL_BOOSTER, mx - 20 * s, my - 20 * s, 40 * s, 40 * s,
             0xFFFFFFFFu);
}
