/*
 * Runs one item of the tiki power shop, a widget hung under a placeholder that holds the item's
 * texts, pictures and pips. update() works out from the money and the power's price how bright the
 * item is, tints the pictures, marks the item under the pointer and moves the glow; draw() paints
 * rays, pictures, price and pips from that state. Both reach the layout's parts by their position
 * under the parent, so checkChildren() spells out the layout they count on. burst() throws
 * particles from the item's centre.
 */
#include "games/tiki/TikiShopItemW.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/Particles.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/PelnoraProfile.h"
#include "state/TikiPowers.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/WidgetHelpers.h"

namespace {

constexpr float kPi = 3.14159265f;

// At 0, 0 inside the placeholder and as large as it; a null placeholder gives an empty rectangle.
UIrect placeholderRect(const UIwidget* p) { return UIrect{0, 0, p ? p->w : 0, p ? p->h : 0}; }

// White with the alpha a, clamped to 0..1 and cut to a whole byte: 0.5 gives 127, so 0x7FFFFFFF.
uint32_t white(float a)
{
    const int v = std::clamp(static_cast<int>(a * 255.0f), 0, 255);
    return (static_cast<uint32_t>(v) << 24) | 0xFFFFFFu;
}

// Counts from 1 and passes null through, so lookups can be nested.
UIwidget* child(const UIwidget* w, int n)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    for (int i = 1; c && i < n; ++i)
        c = c->nextSibling;
    return c;
}

// Without a profile this is 0, which puts every positive price out of reach.
int money()
{
    const PelnoraProfile* p = currentProfile();
    return p ? p->money : 0;
}

// Draws the widget with its visible bit set for the draw only.
void drawShown(UIwidget* w, QMGraphics* g)
{
    if (!w)
        return;
    w->flags |= UIwidget::FlagVisible;
    w->draw(g);
    w->flags &= ~UIwidget::FlagVisible;
}

} // namespace

TikiShopItemW::TikiShopItemW(UIwidget* placeholder, int power) : UIwidget(placeholderRect(placeholder)), power(power)
{
    appendTo(placeholder, this);
    // Drawn only through its placeholder's draw, never hit itself: the
    // placeholder takes the pointer.
    flags &= ~(FlagVisible | FlagEnabled);
}

// Answers null when the layout fits, else a description of the part that is missing.
const char* TikiShopItemW::checkChildren(const UIwidget* placeholder)
{
    const UIwidget* texts = child(placeholder, 1);
    if (!texts || !child(texts, 3))
        return "a first child with three texts";
    if (!asText(child(texts, 1)) || !asText(child(texts, 2)) || !asText(child(texts, 3)))
        return "texts as the first child's three children";
    if (!asImage(child(placeholder, 2)))
        return "a picture as the second child";
    if (!child(placeholder, 3))
        return "a pip group as the third child";
    return nullptr;
}

// The first picture. Further ones are nested, each the first child of the one before, which is why
// the loops over the chain step by firstChild.
UIwidget* TikiShopItemW::chain() const { return child(parent, 2); }
UIwidget* TikiShopItemW::pips() const { return child(parent, 3); }
UIwidget* TikiShopItemW::priceCaption() const { return child(child(parent, 1), 3); }

void TikiShopItemW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    bool affordable = false;
    if (!isTikiPowerUnlocked(power)) {
        // Exactly 0 marks a locked power: its pictures turn black and draw() stops before the
        // price and pips.
        brightness = 0;
    } else {
        const int price = tikiPowerPrice(power);
        // A negative price also keeps the item fully bright, though draw() takes its click away.
        // An item that falls out of reach dims by 1 per second down to 0.5, so from full
        // brightness it takes half a second.
        affordable = price < 0 || (price >= 1 && price <= money());
        if (affordable)
            brightness = 1;
        else
            brightness = std::max(0.5f, brightness - dt);
    }

    // The pictures, dimmed; the second tiki of the goal and time powers is a
    // silhouette until it has been met.
    const uint32_t tint = colourFromFloats(brightness, brightness, brightness);
    const bool silhouette = (power == 1 && !isTikiPowerUnlocked(tikipower::kSecondGoalTikiKnown)) ||
                            (power == 3 && !isTikiPowerUnlocked(tikipower::kSecondTimeTikiKnown));
    int n = 0;
    for (UIwidget* c = chain(); c; c = c->firstChild, ++n)
        if (UIwidgetI* picture = asImage(c))
            picture->colour = silhouette && n < 2 ? 0xFF000000u : tint;

    UIwidget::update(ms);

    float x = 0, y = 0;
    const bool over = parent && uiMainRoot && cursorPosition(x, y) &&
                      uiMainRoot->hitTestTopmost(UIpoint{static_cast<int>(x), static_cast<int>(y)}) == parent &&
                      uiPointerReaches(parent);
    // The game's step forgets the mark before the trees update (the tiki
    // game's hover mark); an item only sets it.
    if (over)
        hoveredTikiShopItem = this;
    // Only an item that can be clicked lights up. The rays start from phase 0 on entering, so this
    // test must come before hoverSound() is handed the hovered flag; the glow takes a quarter of a
    // second each way.
    if (over && affordable && parent->clickId >= 0) {
        if (!hovered)
            phase = 0;
        hoverSound(hovered, true);
        glow = std::min(1.0f, glow + 4 * dt);
    } else {
        hovered = false;
        glow = std::max(0.0f, glow - 4 * dt);
    }
    phase += 0.05f * dt;

    if (UIwidget* group = pips()) {
        // Hidden here so that the pips appear only through drawShown(), at the end of draw().
        group->flags &= ~FlagVisible;
        const PelnoraProfile* profile = currentProfile();
        const int level = profile ? profile->upgradeLevel(power) : 0;
        int i = 0;
        // The group's first child is skipped and the pips start at the second: level 2 shows the
        // second and third children and hides the rest.
        for (UIwidget* pip = group->firstChild ? group->firstChild->nextSibling : nullptr; pip;
             pip = pip->nextSibling, ++i)
            pip->setVisible(i < level);
    }
}

void TikiShopItemW::draw(QMGraphics* g)
{
    if (!g)
        return;
    QMSprite* rays = uiResources ? uiResources->images.get(uires::img::IMG_GLOW_WHOLE) : nullptr;
    // The rays go under the pictures, two turning squares for each widget of the chain, with the
    // glow as their alpha.
    if (rays && glow > 0) {
        rays->blendMode = BlendAdditive;
        const UIrect whole{0, 0, static_cast<float>(rays->width), static_cast<float>(rays->height)};
        for (UIwidget* c = chain(); c; c = c->firstChild) {
            const float f = c->w - std::floor(c->w);
            const float s = 100 * (0.75f + 0.5f * std::min(f, 1 - f));
            const float cx = c->absX + c->w / 2, cy = c->absY + c->h / 2;
            // The two squares turn opposite ways. The phase grows by 0.05 per second, so the first
            // needs 10 seconds for a full turn and the second 20.
            for (float a : {4 * kPi * phase, -2 * kPi * phase}) {
                const float co = std::cos(a), si = std::sin(a);
                auto corner = [&](float dx, float dy) { return Vec2{cx + dx * co + dy * si, cy + dy * co - dx * si}; };
                g->drawSpritePointsSubColour(rays, white(glow), corner(-s, -s), corner(s, -s), corner(-s, s),
                                             corner(s, s), whole);
            }
        }
    }
    // Over the rays, though the placeholder drew the pictures already.
    if (UIwidget* pictures = chain())
        pictures->draw(g);
    if (brightness <= 0)
        return;

    const int price = tikiPowerPrice(power);
    // Takes the click away from an item with no price to pay or one that costs more than the
    // money; update() then stops lighting it up.
    if (parent && (price < 1 || price > money()))
        parent->clickId = -1;
    const UIwidgetT* caption = asText(priceCaption());
    if (price >= 1 && caption && uiResources) {
        // Centred in the item, white; then, while the item is lit, again in
        // the main font, so one just out of reach fades from it.
        const float scale = 1 + 0.2f * glow;
        const bool dear = price > money();
        if (UIfont* first = uiResources->fonts.get(dear ? uires::font::FONT_INACTIVE : uires::font::FONT_MAIN))
            first->drawBox(g, 0xFFFFFFFFu, caption->text, 5, absX, absY, w, h, scale);
        // Maps brightness 0.5..1 to an alpha of 0..1: at 0.75 the main font lies half transparent
        // over the first caption, and at 0.5 it is not drawn.
        const float fade = (brightness - 0.5f) * 2;
        if (fade > 0)
            if (UIfont* main = uiResources->fonts.get(uires::font::FONT_MAIN))
                main->drawBox(g, white(fade), caption->text, 5, absX, absY, w, h, scale);
    }
    drawShown(pips(), g);
}

void TikiShopItemW::burst()
{
    ParticleMgrI* mgr = gameParticles;
    // Without a particle manager there is no burst, and when take() has no particle left the rest
    // of it is dropped.
    if (!mgr)
        return;
    const float cx = absX + w / 2, cy = absY + h / 2;
    auto direction = [](float& ux, float& uy) {
        // A random direction; a draw too short to point anywhere is drawn again.
        for (int i = 0; i < 8; ++i) {
            ux = frand(64) - 32;
            uy = frand(64) - 32;
            const float len = std::sqrt(ux * ux + uy * uy);
            if (len > 0.001f) {
                ux /= len;
                uy /= len;
                return;
            }
        }
        // After eight draws that were too short the direction is simply to the right, so callers
        // get a unit vector in any case.
        ux = 1;
        uy = 0;
    };
    // Sets what both groups share; drag and sizes differ and are set by each loop after the call.
    auto fill = [&](PARTICLE_I* p, float x, float y, float vx, float vy) {
        p->x = p->trailX = x;
        p->y = p->trailY = y;
        p->vx = vx;
        p->vy = vy;
        p->startDelay = frand(0.1f);
        p->life = 1;
        p->lifetime = 1 + 0.25f * frand01();
        // The inverse of the lifetime: 1.25 seconds gives a rate of 0.8 for a life that starts at
        // 1.
        p->decayRate = 1 / p->lifetime;
        p->gravity = 1;
        p->angle = 0;
        p->spin = 0.003f * cx;
        p->birthColour = 0x80FFFFFFu;
        p->deathColour = 0x00808080u;
        p->srcRect = UIrect{0, 0, 32, 32};
    };
    for (int i = 0; i < 64; ++i) {
        auto* p = static_cast<PARTICLE_I*>(mgr->take());
        if (!p)
            return;
        float ux, uy;
        direction(ux, uy);
        const float r = frand(32);
        // Speed grows with the distance from the centre: a particle 16 out starts at 160, one 32
        // out at 320, so the cloud spreads evenly.
        fill(p, cx + r * ux, cy + r * uy, 10 * r * ux, 10 * r * uy);
        p->drag = 30;
        p->birthSize = 20;
        p->deathSize = 80;
    }
    for (int i = 0; i < 32; ++i) {
        auto* p = static_cast<PARTICLE_I*>(mgr->take());
        if (!p)
            return;
        float ux, uy;
        direction(ux, uy);
        // These all start on a ring of radius 32 at speed 320, the outer edge of the cloud above,
        // but smaller and with a tenth of its drag value.
        fill(p, cx + 32 * ux, cy + 32 * uy, 320 * ux, 320 * uy);
        p->drag = 3;
        p->birthSize = 8;
        p->deathSize = 32;
    }
}
