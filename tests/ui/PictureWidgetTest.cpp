/*
 * Checks what the picture, shape, fill and scaling group widgets send to a recording renderer, and
 * what their clones keep. Some tests call drawSelf() on a lone widget, which needs its absolute
 * position set by hand; others hang a tree on uiMainRoot and go through update() and draw(). Image
 * maps work by setting the global uiImageSubstitution while their children draw, so a picture
 * below them shows another sprite. The recorded calls pile up, so a test clears them before each
 * drawing it wants to look at.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "UiTestEnv.h"
#include "render/QMSprite.h"
#include "support/FontBuilder.h"
#include "ui/UIwidgetAP.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetShape.h"
#include "ui/UIwidgetT.h"

namespace {

// Owns the sprites the tests hand out; the widgets only point at them.
class PictureWidgets : public UiTest {
protected:
    // The vector holds pointers, so a sprite returned earlier stays where it is when the vector
    // grows.
    QMSprite* sprite()
    {
        sprites.emplace_back(newSpriteFromPixels(32, 32, nullptr));
        return sprites.back().get();
    }
    // Returns copies of the recorded quads, so a result stays usable after clearCalls().
    std::vector<RecordedCall> quads() const { return gfx.callsOf("drawSpriteCoordsColour"); }
    std::vector<std::unique_ptr<QMSprite>> sprites;
};

UIwidgetI* image(const UIrect& r, QMSprite* s, const UIrect& src, uint16_t flags = 0)
{
    auto* i = new UIwidgetI(r, s, src);
    i->imageFlags = flags;
    // drawSelf() draws at the absolute position. These widgets have no parent and get no update,
    // so it is copied from the rectangle here.
    i->absX = r.x;
    i->absY = r.y;
    return i;
}

} // namespace

TEST_F(PictureWidgets, ImageQuads)
{
    QMSprite* s = sprite();
    // In the order of the recorded arguments: two screen corners, then two source corners in
    // texels.
    struct Quad {
        float x0, y0, x1, y1, u0, v0, u1, v1;
    };
    struct Case {
        const char* name;
        UIrect rect;
        UIrect src;
        uint16_t flags;
        float scaleX, scaleY;
        std::vector<Quad> quads;
    };
    // Flag 0x1 tiles at source size, 0x2 and 0x4 flip, and 0x8 and 0x10 tile along x and y with
    // tiles of source size divided by scale. In "scaled x tiles, cut" a tile is 32 / 2 = 16 wide,
    // so 40 pixels take two full tiles and one of 8, which shows 8 / 16 of the source, u 0 to 16.
    // Flipped, a cut tile starts at the far edge: u runs from 32 to 16. Sources under a texel and
    // scales of zero or infinity give no quads.
    const Case cases[] = {
        {"stretched", {10, 20, 100, 50}, {0, 0, 32, 16}, 0, 1, 1, {{10, 20, 110, 70, 0, 0, 32, 16}}},
        {"flipped h", {10, 20, 100, 50}, {4, 0, 32, 16}, 0x2, 1, 1, {{10, 20, 110, 70, 36, 0, 4, 16}}},
        {"flipped v", {10, 20, 100, 50}, {0, 2, 32, 16}, 0x4, 1, 1, {{10, 20, 110, 70, 0, 18, 32, 2}}},
        {"plain tiles",
         {10, 20, 80, 32},
         {0, 0, 32, 32},
         0x1,
         1,
         1,
         {{10, 20, 42, 52, 0, 0, 32, 32}, {42, 20, 74, 52, 0, 0, 32, 32}, {74, 20, 90, 52, 0, 0, 16, 32}}},
        {"plain tiles, two rows",
         {0, 0, 32, 40},
         {0, 0, 32, 32},
         0x1,
         1,
         1,
         {{0, 0, 32, 32, 0, 0, 32, 32}, {0, 32, 32, 40, 0, 0, 32, 8}}},
        {"scaled x tiles, cut",
         {0, 0, 40, 10},
         {0, 0, 32, 16},
         0x8,
         2,
         1,
         {{0, 0, 16, 10, 0, 0, 32, 16}, {16, 0, 32, 10, 0, 0, 32, 16}, {32, 0, 40, 10, 0, 0, 16, 16}}},
        {"scaled y tiles, exact",
         {0, 0, 10, 32},
         {0, 0, 8, 32},
         0x10,
         1,
         2,
         {{0, 0, 10, 16, 0, 0, 8, 32}, {0, 16, 10, 32, 0, 0, 8, 32}}},
        {"scaled tiles, flipped",
         {0, 0, 24, 10},
         {0, 0, 32, 16},
         0x8 | 0x2,
         2,
         1,
         {{0, 0, 16, 10, 32, 0, 0, 16}, {16, 0, 24, 10, 32, 0, 16, 16}}},
        {"source under a texel", {0, 0, 40, 10}, {0, 0, 0.5f, 16}, 0x1, 1, 1, {}},
        {"scaled source under a texel", {0, 0, 40, 10}, {0, 0, 0.5f, 16}, 0x8, 1, 1, {}},
        {"scale zero", {0, 0, 40, 10}, {0, 0, 32, 16}, 0x8, 0, 1, {}},
        {"infinite scale", {0, 0, 40, 10}, {0, 0, 32, 16}, 0x10, 1, INFINITY, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<UIwidgetI> w(image(c.rect, s, c.src, c.flags));
        w->scaleX = c.scaleX;
        w->scaleY = c.scaleY;
        gfx.clearCalls();
        w->drawSelf(&gfx);
        auto got = quads();
        // Fatal on a mismatch, since the loop below indexes both vectors by the same counter.
        ASSERT_EQ(got.size(), c.quads.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            const Quad& q = c.quads[i];
            EXPECT_EQ(got[i].args, (std::vector<float>{q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1}))
                << c.name << " quad " << i;
            EXPECT_EQ(got[i].sprite, s);
        }
    }

    // A huge scale gives tiny tiles; their number stays bounded.
    std::unique_ptr<UIwidgetI> w(image({0, 0, 800, 10}, s, {0, 0, 32, 16}, 0x8));
    // A tile would be 32 / 1e6 = 0.000032 pixels wide, which makes 25 million of them over 800
    // pixels.
    w->scaleX = 1e6f;
    gfx.clearCalls();
    w->drawSelf(&gfx);
    EXPECT_LE(gfx.calls.size(), static_cast<size_t>(UIwidgetI::kMaxTiles));
}

TEST_F(PictureWidgets, ImageColourAndSubstitution)
{
    QMSprite* s = sprite();
    QMSprite* other = sprite();
    std::unique_ptr<UIwidgetI> w(image({0, 0, 10, 10}, s, {0, 0, 8, 8}));
    w->colour = 0xFF808080u;
    w->setEnabled(false);
    uiGlobalAlpha = 128;
    w->drawSelf(&gfx);
    ASSERT_EQ(quads().size(), 1u);
    // Alpha is 255 * 128 / 256 = 127, or 0x7F, and each colour channel goes from 0x80 to 0x40 for
    // the disabled widget.
    EXPECT_EQ(quads()[0].colour, 0x7F404040u) << "halved when disabled, alpha scaled";

    UIrect replacementRect{1, 2, 3, 4};
    // Replaces s by other for any picture drawn while it is set. The widget is still disabled, so
    // the next drawing shows that substitution switches the halving off.
    uiImageSubstitution = UIimageSubstitution{s, other, &replacementRect};
    gfx.clearCalls();
    w->drawSelf(&gfx);
    ASSERT_EQ(quads().size(), 1u);
    EXPECT_EQ(quads()[0].sprite, other);
    EXPECT_EQ(quads()[0].colour, 0x7F808080u) << "a substituted picture is not halved";
    EXPECT_EQ(quads()[0].args[4], 1.0f);
    // The lower source edge of the replacement rectangle: y 2 plus height 4.
    EXPECT_EQ(quads()[0].args[7], 6.0f);

    // A null sprite matches a null picture to replace.
    std::unique_ptr<UIwidgetI> empty(image({0, 0, 10, 10}, nullptr, {0, 0, 8, 8}));
    uiImageSubstitution = UIimageSubstitution{nullptr, other, nullptr};
    gfx.clearCalls();
    empty->drawSelf(&gfx);
    ASSERT_EQ(quads().size(), 1u);
    EXPECT_EQ(quads()[0].sprite, other);
    EXPECT_EQ(quads()[0].args[6], 8.0f) << "its own source without a replacement rectangle";
    // With the default value there is nothing to put in place of a null picture, so the widget
    // draws no quad.
    uiImageSubstitution = UIimageSubstitution{};
    gfx.clearCalls();
    empty->drawSelf(&gfx);
    EXPECT_TRUE(quads().empty());
}

TEST_F(PictureWidgets, ImageMapStates)
{
    QMSprite* normal = sprite();
    QMSprite* normalShown = sprite();
    QMSprite* hover = sprite();
    QMSprite* disabled = sprite();
    QMSprite* pressed = sprite();
    UIrect pressedRect{5, 5, 5, 5};

    UIwidget* panel = box(0, 0, 400, 400);
    auto* map = new UIwidgetIM(UIrect{100, 100, 50, 50});
    // Each state says which sprite to look for, what to show instead and, optionally, which source
    // rectangle to use. All four look for the sprite of the child picture, so the sprite drawn
    // tells which state was chosen.
    map->states[UIwidgetIM::Normal] = {normal, normalShown, nullptr};
    map->states[UIwidgetIM::Hover] = {normal, hover, nullptr};
    map->states[UIwidgetIM::Disabled] = {normal, disabled, nullptr};
    map->states[UIwidgetIM::Pressed] = {normal, pressed, &pressedRect};
    map->addChild(new UIwidgetI(UIrect{0, 0, 50, 50}, normal, UIrect{0, 0, 32, 32}));
    panel->addChild(map);
    // A plain box draws no quad, so it can cover the map without disturbing the count in drawn().
    UIwidget* cover = box(300, 300, 100, 100);
    panel->addChild(cover);
    uiMainRoot->addChild(panel);
    uiMainRoot->update(0);

    // Answers null unless exactly one quad was drawn, so a missing or doubled picture fails the
    // comparison too.
    auto drawn = [&]() -> QMSprite* {
        gfx.clearCalls();
        uiPointerOverClickable = false;
        uiMainRoot->draw(&gfx);
        auto q = quads();
        return q.size() == 1 ? q[0].sprite : nullptr;
    };
    input.moveTo(10, 10);
    EXPECT_EQ(drawn(), normalShown);
    EXPECT_FALSE(uiPointerOverClickable);
    input.moveTo(120, 120);
    EXPECT_EQ(drawn(), hover);
    EXPECT_TRUE(uiPointerOverClickable);
    // The pointer at 120, 120 is now inside the cover, which comes after the map in the panel and
    // is therefore on top.
    cover->x = 100;
    cover->y = 100;
    EXPECT_EQ(drawn(), normalShown) << "something is drawn over it";
    // Moving x back is enough: the cover then starts at 300, right of the map, whatever its y.
    cover->x = 300;
    // The pointer is still over the map, so this also shows that pressed wins over hover.
    map->flashTimer = 100;
    EXPECT_EQ(drawn(), pressed);
    EXPECT_EQ(quads()[0].args[4], 5.0f) << "the pressed rectangle";
    map->flashTimer = 0;
    panel->flashTimer = 10;
    EXPECT_EQ(drawn(), pressed) << "the parent's flash counts too";
    panel->flashTimer = 0;
    // The pointer has not moved, so disabled wins over hover as well.
    map->setEnabled(false);
    EXPECT_EQ(drawn(), disabled);
    EXPECT_EQ(quads()[0].colour, 0xFFFFFFFFu) << "not halved: substituted";
    EXPECT_EQ(uiImageSubstitution.replace, nullptr) << "restored after drawing";

    // Nested maps: the outer substitution is back for the siblings drawn after the inner map.
    map->setEnabled(true);
    auto* inner = new UIwidgetIM(UIrect{0, 0, 10, 10});
    QMSprite* innerShown = sprite();
    inner->states[UIwidgetIM::Normal] = {normal, innerShown, nullptr};
    // Put in front of the picture among the children, the inner map draws first; a substitution it
    // failed to restore would show in the picture after it.
    map->addChildFront(inner);
    input.moveTo(10, 10);
    gfx.clearCalls();
    uiMainRoot->draw(&gfx);
    // The inner map has no picture of its own yet, so it draws nothing.
    EXPECT_EQ(quads().size(), 1u);
    EXPECT_EQ(quads()[0].sprite, normalShown);
    inner->addChild(new UIwidgetI(UIrect{0, 0, 10, 10}, normal, UIrect{0, 0, 32, 32}));
    gfx.clearCalls();
    uiMainRoot->draw(&gfx);
    ASSERT_EQ(quads().size(), 2u);
    EXPECT_EQ(quads()[0].sprite, innerShown);
    EXPECT_EQ(quads()[1].sprite, normalShown);
}

// While a box that takes every click shows, a button beside it, in plain
// sight of the pointer, neither lights nor sets the pointer's hover flag.
TEST_F(PictureWidgets, AButtonLightsOnlyInsideTheHeldBoxes)
{
    QMSprite* normal = sprite();
    QMSprite* normalShown = sprite();
    QMSprite* hover = sprite();
    UIwidget* list = box(0, 0, 200, 400);
    auto* row = new UIwidgetIM(UIrect{20, 100, 150, 40});
    row->clickId = 7;
    row->states[UIwidgetIM::Normal] = {normal, normalShown, nullptr};
    row->states[UIwidgetIM::Hover] = {normal, hover, nullptr};
    row->addChild(new UIwidgetI(UIrect{0, 0, 150, 40}, normal, UIrect{0, 0, 32, 32}));
    list->addChild(row);
    UIwidget* question = box(100, 50, 300, 300);
    question->addChild(box(20, 20, 50, 30, 8));
    uiMainRoot->addChild(list);
    uiMainRoot->addChild(question);
    // Inside the row, and left of the question, which starts at x 100 and covers only the row's
    // right part.
    input.moveTo(40, 120);

    struct Case {
        const char* what;
        bool held;
        UIwidget* box;
        bool lit;
    } cases[] = {
        {"nothing held", false, nullptr, true},
        {"the question held", true, question, false},
        {"the list held", true, list, true},
        {"held without a box", true, nullptr, false},
    };
    for (const Case& c : cases) {
        // The box is passed as an array of one, or of none. Held with no boxes means that no
        // button may light, which differs from nothing being held.
        uiSetPointerBoxes(c.held, &c.box, c.box ? 1 : 0);
        uiPointerOverClickable = false;
        uiMainRoot->update(16);
        // Read between update and draw, so this is the answer of update alone.
        EXPECT_EQ(uiPointerOverClickable, c.lit) << c.what;
        gfx.clearCalls();
        uiMainRoot->draw(&gfx);
        auto q = quads();
        ASSERT_EQ(q.size(), 1u) << c.what;
        EXPECT_EQ(q[0].sprite, c.lit ? hover : normalShown) << c.what;
    }
}

TEST_F(PictureWidgets, ScalingGroupLaysOutItsSubtree)
{
    std::unique_ptr<UIfont> font = FontBuilder(20).range('a', 'z', 10).build();
    struct Case {
        int anchor;
        UIrect expected;
    };
    // The group grows from 50 x 20 to 100 x 40. Without an anchor it keeps its centre: x 100 - 25
    // = 75, y 100 - 10 = 90. Anchor 2 keeps the right edge, x 100 - 50 = 50, and 8 the bottom
    // edge, y 100 - 20 = 80; 1 and 4 keep left and top.
    for (const Case& c : {Case{0, {75, 90, 100, 40}}, Case{2, {50, 90, 100, 40}}, Case{1 | 4, {100, 100, 100, 40}},
                          Case{8, {75, 80, 100, 40}}}) {
        UIwidgetS group(UIrect{100, 100, 50, 20});
        group.anchor = c.anchor;
        group.scale = 2.0f;
        auto* img = new UIwidgetI(UIrect{10, 5, 20, 10}, nullptr, UIrect{0, 0, 8, 8});
        auto* label = new UIwidgetT(UIrect{0, 0, 50, 10}, font.get(), u"ab");
        label->scale = 0.8f;
        group.addChild(img);
        img->addChild(label);
        group.update(0);
        EXPECT_EQ(group.x, c.expected.x) << c.anchor;
        EXPECT_EQ(group.y, c.expected.y) << c.anchor;
        EXPECT_EQ(group.w, c.expected.w);
        EXPECT_EQ(group.h, c.expected.h);
        EXPECT_EQ(img->x, 20);
        EXPECT_EQ(img->w, 40);
        // Tile size is source size divided by scale, so a group at scale 2 divides the picture's
        // scale by 2 to make its tiles grow along. The text scale is multiplied instead: 0.8 * 2 =
        // 1.6.
        EXPECT_FLOAT_EQ(img->scaleX, 0.5f);
        EXPECT_FLOAT_EQ(label->scale, 1.6f);
        EXPECT_EQ(label->w, 100);
    }

    // A group that slid in at scale 1 and then grows grows where it is now.
    {
        UIwidgetS slid(UIrect{100, 100, 50, 20});
        slid.update(0);
        slid.x = 300;
        slid.y = 200;
        slid.update(0);
        EXPECT_EQ(slid.x, 300) << "nothing applied at scale 1";
        slid.scale = 2.0f;
        slid.update(0);
        // 300 - 25, grown from the new place. Working from the position seen at the first update
        // would give 75.
        EXPECT_EQ(slid.x, 275);
        EXPECT_EQ(slid.y, 190);
        EXPECT_EQ(slid.w, 100);
    }

    // A sequence moves the group after it was applied; the layout follows.
    UIwidgetS group(UIrect{100, 100, 50, 20});
    group.scale = 2.0f;
    auto* child = box(10, 10, 10, 10);
    group.addChild(child);
    group.update(0);
    // Overwrites the applied x of 75. The group has to notice that and take 200 as its new
    // unscaled position, while the width is still worked out from the original 50, not from the
    // applied 100.
    group.x = 200;
    group.update(0);
    EXPECT_EQ(group.x, 175);
    EXPECT_EQ(group.w, 100);
    group.update(0);
    EXPECT_EQ(group.x, 175) << "nothing moved since";
    group.scale = 1.0f;
    group.update(0);
    EXPECT_EQ(group.x, 200);
    EXPECT_EQ(group.w, 50);
    EXPECT_EQ(child->x, 10);

    // Widgets added later join the layout; removed ones leave it.
    group.scale = 2.0f;
    auto* late = box(1, 1, 2, 2);
    group.addChild(late);
    group.removeChild(child);
    // A removed child is no longer freed by the group. The update comes after the delete, so it
    // must not reach for the old widget.
    delete child;
    group.update(0);
    EXPECT_EQ(late->x, 2);
    EXPECT_EQ(late->w, 4);
    EXPECT_EQ(group.snapshot.size(), 2u);

    // Scale 0: nothing divides by zero and the tiled pictures draw nothing.
    auto* tiled = new UIwidgetI(UIrect{0, 0, 10, 10}, sprite(), UIrect{0, 0, 8, 8});
    tiled->imageFlags = 0x8 | 0x10;
    group.addChild(tiled);
    group.scale = 0.0f;
    group.update(0);
    // Dividing by the group's scale would give infinity here; the group stores 0 instead, a scale
    // at which tiling draws nothing.
    EXPECT_EQ(tiled->scaleX, 0.0f);
    gfx.clearCalls();
    group.draw(&gfx);
    EXPECT_TRUE(quads().empty());
}

TEST_F(PictureWidgets, ShapesAndFills)
{
    struct Case {
        int shape, flags;
        std::vector<std::vector<float>> lines;
    };
    // Shape 0 is a diagonal, from top right to bottom left unless flag 2 turns it; 2 is an outline
    // of four lines, each starting where the last one ended; 3 draws nothing. The fifth number is
    // the line width.
    const Case cases[] = {
        {0, 0, {{110, 20, 10, 70, 3}}},
        {0, 2, {{10, 20, 110, 70, 3}}},
        {2, 0, {{10, 20, 110, 20, 3}, {110, 20, 110, 70, 3}, {110, 70, 10, 70, 3}, {10, 70, 10, 20, 3}}},
        {3, 0, {}},
    };
    for (const Case& c : cases) {
        UIwidgetShape s(UIrect{10, 20, 100, 50}, c.shape, 3, c.flags, 0x80FF0000u);
        s.absX = 10;
        s.absY = 20;
        uiGlobalAlpha = 128;
        gfx.clearCalls();
        s.drawSelf(&gfx);
        auto lines = gfx.callsOf("drawLineWidth");
        ASSERT_EQ(lines.size(), c.lines.size()) << c.shape;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].args, c.lines[i]) << c.shape << " line " << i;
        // Lines take their colour from the renderer's state. The shape's alpha is scaled by the
        // global one: 0x80 * 128 / 256 = 0x40.
        EXPECT_EQ(gfx.colour, 0x40FF0000u);
    }

    UIwidgetShape ellipse(UIrect{0, 0, 100, 50}, 1, 1, 0, 0xFFFFFFFFu);
    gfx.clearCalls();
    ellipse.drawSelf(&gfx);
    auto segs = gfx.callsOf("drawLineWidth");
    // The ellipse is centred on 50, 25 and starts at its rightmost point. After 8 of the 32
    // segments it has gone a quarter round to the bottom, 50, 50, and the last segment closes it.
    ASSERT_EQ(segs.size(), 32u);
    EXPECT_FLOAT_EQ(segs[0].args[0], 100.0f);
    EXPECT_FLOAT_EQ(segs[0].args[1], 25.0f);
    EXPECT_NEAR(segs[7].args[2], 50.0f, 1e-4);
    EXPECT_NEAR(segs[7].args[3], 50.0f, 1e-4);
    EXPECT_NEAR(segs[31].args[2], 100.0f, 1e-4);
    EXPECT_NEAR(segs[31].args[3], 25.0f, 1e-4);

    UIwidgetC fill(UIrect{1, 2, 3, 4}, 0x80123456u);
    fill.absX = 1;
    fill.absY = 2;
    uiGlobalAlpha = 128;
    gfx.clearCalls();
    fill.drawSelf(&gfx);
    auto fills = gfx.callsOf("fillRectColour");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].colour, 0x40123456u);
    // A fill is recorded as position and size, unlike the pictures, which are recorded as two
    // corners.
    EXPECT_EQ(fills[0].args, (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(PictureWidgets, ClonesOfEveryPictureKind)
{
    QMSprite* s = sprite();
    UIwidgetI img(UIrect{1, 2, 3, 4}, s, UIrect{5, 6, 7, 8});
    img.imageFlags = 0x3;
    img.colour = 0x11223344u;
    img.scaleX = 3.0f;
    img.clickId = 4;
    img.addChild(box(0, 0, 1, 1));
    std::unique_ptr<UIwidget> ic(img.clone());
    auto* i = static_cast<UIwidgetI*>(ic.get());
    EXPECT_EQ(ic->getType(), 10);
    EXPECT_EQ(i->sprite, s);
    EXPECT_EQ(i->sourceRect.h, 8);
    EXPECT_EQ(i->imageFlags, 0x3);
    // A cloned picture starts with the default colour and a scale of 1, although its source
    // rectangle, flags, click id and children are copied. Shapes and fills keep their colour, and
    // a scaling group keeps its scale.
    EXPECT_EQ(i->colour, 0xFFFFFFFFu);
    EXPECT_EQ(i->scaleX, 1.0f);
    EXPECT_EQ(i->clickId, 4);
    EXPECT_EQ(i->countDescendants(), 1);

    UIwidgetS group(UIrect{});
    group.scale = 2.5f;
    group.anchor = 8;
    std::unique_ptr<UIwidget> gc(group.clone());
    EXPECT_EQ(gc->getType(), 6);
    EXPECT_EQ(static_cast<UIwidgetS*>(gc.get())->scale, 2.5f);
    EXPECT_EQ(static_cast<UIwidgetS*>(gc.get())->anchor, 8);

    UIwidgetShape shape(UIrect{}, 2, 4, 2, 0x12345678u);
    std::unique_ptr<UIwidget> sc(shape.clone());
    auto* sh = static_cast<UIwidgetShape*>(sc.get());
    EXPECT_EQ(sh->shape, 2);
    EXPECT_EQ(sh->lineWidth, 4);
    EXPECT_EQ(sh->shapeFlags, 2);
    EXPECT_EQ(sh->colour, 0x12345678u);

    UIwidgetC fill(UIrect{}, 0x01020304u);
    std::unique_ptr<UIwidget> fc(fill.clone());
    EXPECT_EQ(static_cast<UIwidgetC*>(fc.get())->colour, 0x01020304u);

    UIwidgetAP table(UIrect{});
    UIwidget* child = box(0, 0, 1, 1);
    table.addChild(child);
    UIwidgetAP::Record rec;
    rec.child = child;
    rec.values[7] = 99;
    table.records.push_back(rec);
    std::unique_ptr<UIwidget> tc(table.clone());
    auto* t = static_cast<UIwidgetAP*>(tc.get());
    ASSERT_EQ(t->recordCount(), 1);
    // The clone gets a child of its own, but the copied record is not redirected to it, so the
    // pointer is good only as long as the original table's child lives.
    EXPECT_EQ(t->records[0].child, child) << "still names the original's child";
    EXPECT_EQ(t->records[0].values[7], 99);
    EXPECT_EQ(t->countDescendants(), 1);
}
