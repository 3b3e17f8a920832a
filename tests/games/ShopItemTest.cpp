// The Smoothie Stall's shop item on copies of the project's shop items: the
// frame's tint and the price by the feature's state, the hover ramp and pulse,
// what counts as hovering, and the recipe items' glass, name and stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "widgets/ProjectLayout.h"
#include "support/FakeInput.h"
#include "support/GlyphBox.h"
#include "support/RecordingRenderer.h"
#include "state/TileKinds.h"
#include "puzzle/TilePicture.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "games/stall/ShopItemW.h"

using namespace uires;

namespace {

// What the stall game would answer, for every bit alike.
bool gOwned = false, gOffered = true, gAffordable = true;
struct GlassCall {
    float x, y, alpha, fill, scale;
    int recipe, style;
};
std::vector<GlassCall> glasses;

class ShopItem : public ::testing::Test {
protected:
    std::unique_ptr<UIResourceSet> owned;
    std::unique_ptr<UIwidget> root;
    FakeInput input;

    void SetUp() override
    {
        {
            RecordingRenderer loading;
            owned = loadProjectUi();
        }
        ASSERT_NE(owned, nullptr) << "the sample UI file is built with the tests";
        uiResources = owned.get();
        root = std::make_unique<UIwidget>(UIrect{0, 0, 800, 600});
        uiMainRoot = root.get();
        gOwned = false;
        gOffered = gAffordable = true;
        glasses.clear();
        shopItemHooks.owned = [](int) { return gOwned; };
        shopItemHooks.offered = [](int) { return gOffered; };
        shopItemHooks.affordable = [](int) { return gAffordable; };
        shopItemHooks.recipe = [](int index, const char16_t** name, int* a, int* b) {
            *name = u"Sunny";
            *a = *b = -1;
            return index == 24;
        };
        shopItemHooks.drawRecipeSmoothie = [](QMGraphics*, float x, float y, float alpha, float fill, float scale,
                                              int recipe, int style) {
            glasses.push_back({x, y, alpha, fill, scale, recipe, style});
        };
        input.moveTo(0, 0);
    }
    void TearDown() override
    {
        shopItemHooks = ShopItemHooks{};
        hoveredShopItem = nullptr;
        uiMainRoot = nullptr;
        root.reset();
        uiResources = nullptr;
    }

    // A copy of the feature's item at (100, 100), armed with a click id, its
    // price caption reading `price`.
    ShopItemW* place(int id, int bit, const char16_t* price = u"500")
    {
        UIwidget* p = owned->findWidget(tree::TREE_SMOOTHIE_SHOP, id)->clone();
        p->x = 100;
        p->y = 100;
        p->clickId = 28;
        root->addChild(p);
        auto* item = new ShopItemW(p, bit);
        item->priceCaption()->setTextRaw(price, true);
        return item;
    }
    void pointAt(const UIwidget* item) { input.moveTo(static_cast<int>(item->absX) + 30, 150); }
    // Glyphs drawn from a font's page.
    int glyphsOf(QMSprite* page)
    {
        RecordingRenderer g;
        root->draw(&g);
        int n = 0;
        for (const RecordedCall& c : g.calls)
            n += c.sprite == page;
        return n;
    }
    QMSprite* mainPage() const { return owned->images.get(img::IMG_FONT_MAIN); }
    QMSprite* smallPage() const { return owned->images.get(img::IMG_FONT_SMALL); }
};

TEST_F(ShopItem, FrameAndPriceShowTheState)
{
    struct Case {
        const char* what;
        bool owned, offered, affordable, hovered;
        uint32_t frame;
        int priceGlyphs;
    } cases[] = {
        {"owned", true, true, true, false, ShopItemW::kOwnedColour, 0},
        {"owned, hovered", true, true, true, true, ShopItemW::kOwnedColour, 0},
        {"buyable", false, true, true, false, 0xFFFFFFFFu, 3},
        {"buyable, hovered", false, true, true, true, 0xBFFFFFFFu, 6},
        {"too dear", false, true, false, false, ShopItemW::kOutOfReachColour, 3},
        {"too dear, hovered", false, true, false, true, ShopItemW::kOutOfReachColour, 3},
        {"not offered", false, false, true, false, ShopItemW::kOutOfReachColour, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root = std::make_unique<UIwidget>(UIrect{0, 0, 800, 600});
        uiMainRoot = root.get();
        ShopItemW* item = place(wid::W_STALL_ITEM_512, 512);
        gOwned = c.owned;
        gOffered = c.offered;
        gAffordable = c.affordable;
        input.moveTo(0, 0);
        root->update(16);
        if (c.hovered) {
            pointAt(item);
            root->update(250); // a quarter second: the ramp is full, the pulse a quarter in
        }
        ASSERT_NE(item->frame(), nullptr);
        EXPECT_EQ(item->frame()->colour, c.frame);
        EXPECT_EQ(glyphsOf(mainPage()), c.priceGlyphs);
    }
}

TEST_F(ShopItem, HoveringRampsAndPulses)
{
    ShopItemW* item = place(wid::W_STALL_ITEM_512, 512);
    root->update(16);
    EXPECT_EQ(hoveredShopItem, nullptr);
    pointAt(item);
    root->update(250);
    EXPECT_EQ(hoveredShopItem, item);
    EXPECT_TRUE(item->hovering);
    EXPECT_FLOAT_EQ(item->ramp, 1.0f);
    EXPECT_EQ(item->frame()->colour >> 24, 191u); // 1 - 0.25
    root->update(250);
    EXPECT_EQ(item->frame()->colour >> 24, 127u); // half way: half alpha
    root->update(500);
    EXPECT_EQ(item->frame()->colour >> 24, 255u); // a whole cycle

    // Away: the shell clears the slot every step and nobody sets it again.
    input.moveTo(0, 0);
    hoveredShopItem = nullptr;
    root->update(16);
    EXPECT_EQ(hoveredShopItem, nullptr);
    EXPECT_FALSE(item->hovering);
    EXPECT_NEAR(item->ramp, 1.0f - 4 * 0.016f, 1e-5f);

    // Pointing at the item's own pictures still means the item: they take no hits.
    input.moveTo(static_cast<int>(item->frame()->absX) + 38, static_cast<int>(item->frame()->absY) + 100);
    root->update(16);
    EXPECT_EQ(hoveredShopItem, item);

    // Without its select command the item does not light up.
    item->parent->clickId = -1;
    hoveredShopItem = nullptr;
    root->update(16);
    EXPECT_EQ(hoveredShopItem, item);
    EXPECT_FALSE(item->hovering);
}

TEST_F(ShopItem, RecipeItemsShowTheirRecipe)
{
    ShopItemW* item = place(wid::W_STALL_ITEM_1, 1);
    EXPECT_EQ(item->recipeIndex(), 24);
    root->update(16);
    // Offered: the recipe's name in the small font.
    EXPECT_EQ(glyphsOf(smallPage()), 5);
    EXPECT_TRUE(glasses.empty());
    // Not offered yet: the stand-in name.
    gOffered = false;
    const std::u16string unknown = owned->strings.get(str::STR_RECIPE_UNKNOWN);
    EXPECT_EQ(glyphsOf(smallPage()), static_cast<int>(unknown.size()));
    // Owned: the glass too, and no price.
    gOwned = true;
    EXPECT_EQ(glyphsOf(smallPage()), 5);
    EXPECT_EQ(glyphsOf(mainPage()), 0);
    ASSERT_FALSE(glasses.empty());
    const UIrect* box = owned->rects.get(rect::RECT_SHOP_ITEM_BOX);
    const GlassCall& g = glasses.back();
    EXPECT_FLOAT_EQ(g.x, item->absX + item->w / 2);
    EXPECT_FLOAT_EQ(g.y, item->absY + item->h / 2 - box->h / 2 + 80);
    EXPECT_FLOAT_EQ(g.scale, 0.4f);
    EXPECT_EQ(g.recipe, 24);
    EXPECT_EQ(g.style, 2);

    ShopItemW* radio = place(wid::W_STALL_ITEM_64, 64);
    EXPECT_EQ(radio->recipeIndex(), -1);
    EXPECT_EQ(radio->getType(), 0) << "the base type";
    EXPECT_EQ(place(wid::W_STALL_ITEM_32, 32)->recipeIndex(), 29);
}

// A glyph's scale as drawn: its quad's width over its source width.
float glyphScale(const RecordedCall& c)
{
    if (c.op == "drawSpritePointsSubColour")
        return std::hypot(c.args[2] - c.args[0], c.args[3] - c.args[1]) / c.args[10];
    return (c.args[2] - c.args[0]) / (c.args[6] - c.args[4]);
}

// The scales of the glyphs drawn from a page, and the tops of their quads.
struct Glyphs {
    std::vector<float> scales;
    std::vector<float> tops;
    float spread() const
    {
        return tops.empty() ? 0
                            : *std::max_element(tops.begin(), tops.end()) - *std::min_element(tops.begin(), tops.end());
    }
};
Glyphs glyphsDrawn(UIwidget& root, QMSprite* page)
{
    RecordingRenderer g;
    root.draw(&g);
    Glyphs out;
    for (const RecordedCall& c : g.calls)
        if (c.sprite == page && (c.op == "drawSpritePointsSubColour" || c.op == "drawSpriteCoordsColour")) {
            out.scales.push_back(glyphScale(c));
            out.tops.push_back(c.args[1]);
        }
    return out;
}

// A hovered buyable item's price grows to 1.2 times its size, a long price
// as much as a short one; both passes are drawn at that size.
TEST_F(ShopItem, AHoveredPriceGrowsToOnePointTwoTimes)
{
    for (const char16_t* price : {u"500", u"$12,345,678"}) {
        root = std::make_unique<UIwidget>(UIrect{0, 0, 800, 600});
        uiMainRoot = root.get();
        ShopItemW* item = place(wid::W_STALL_ITEM_512, 512, price);
        input.moveTo(0, 0);
        root->update(16);
        const Glyphs rest = glyphsDrawn(*root, mainPage());
        pointAt(item);
        root->update(250);
        const Glyphs hovered = glyphsDrawn(*root, mainPage());
        ASSERT_FALSE(rest.scales.empty());
        ASSERT_EQ(hovered.scales.size(), 2 * rest.scales.size()) << "the price twice";
        for (size_t i = 0; i < hovered.scales.size(); ++i)
            EXPECT_NEAR(hovered.scales[i], 1.2f * rest.scales[i % rest.scales.size()], 1e-3f) << i;
    }
}

// A recipe's name is drawn at 0.75 and wraps inside its plate, however long.
TEST_F(ShopItem, ALongRecipeNameIsDrawnAtThreeQuartersAndWrapped)
{
    static const char16_t* name = u"Sunny";
    shopItemHooks.recipe = [](int, const char16_t** n, int* a, int* b) {
        *n = name;
        *a = *b = -1;
        return true;
    };
    place(wid::W_STALL_ITEM_1, 1);
    root->update(16);
    const Glyphs shortName = glyphsDrawn(*root, smallPage());
    name = u"Tropical Thunder Sunrise Surprise";
    const Glyphs longName = glyphsDrawn(*root, smallPage());
    name = u"Sunny";
    ASSERT_FALSE(shortName.scales.empty());
    ASSERT_FALSE(longName.scales.empty());
    for (float s : longName.scales)
        EXPECT_NEAR(s, shortName.scales.front(), 1e-3f);
    // The plate's slant lifts a line by a few pixels along its length; a
    // second line lies a whole line lower.
    EXPECT_LT(shortName.spread(), 5.0f);
    EXPECT_GT(longName.spread(), 8.0f) << "wrapped onto more lines";
}

// A bought recipe's card shows its two fruit's outline pictures at their own
// size, the first centred at (x0 + 36, y0 + 64), the second 20 px right and
// 10 px lower, both inside the card, for every fruit of the stall.
TEST_F(ShopItem, ABoughtRecipesFruitAreDrawnAtTheirOwnSizeInsideItsCard)
{
    static int kind = 0;
    const struct {
        int kind, tree, outline, cols, rows;
    } fruit[] = {
        {TileKind::kApple, tree::TREE_TILE_APPLE, rect::RECT_OUTLINE_APPLE, 1, 2},
        {TileKind::kLemon, tree::TREE_TILE_LEMON, rect::RECT_OUTLINE_LEMON, 1, 2},
        {TileKind::kGrapes, tree::TREE_TILE_GRAPES, rect::RECT_OUTLINE_GRAPES, 1, 2},
        {TileKind::kOrange, tree::TREE_TILE_ORANGE, rect::RECT_OUTLINE_ORANGE, 1, 2},
        {TileKind::kStrawberry, tree::TREE_TILE_STRAWBERRY, rect::RECT_OUTLINE_STRAWBERRY, 1, 2},
        {TileKind::kCoconut, tree::TREE_TILE_COCONUT, rect::RECT_OUTLINE_COCONUT, 1, 2},
        {TileKind::kPlum, tree::TREE_TILE_PLUM, rect::RECT_OUTLINE_PLUM, 1, 2},
        {TileKind::kPineapple, tree::TREE_TILE_PINEAPPLE, rect::RECT_OUTLINE_PINEAPPLE, 1, 3},
        {TileKind::kBanana, tree::TREE_TILE_BANANA, rect::RECT_OUTLINE_BANANA, 2, 1},
        {TileKind::kMelon, tree::TREE_TILE_MELON, rect::RECT_OUTLINE_MELON, 2, 2},
    };
    QMSprite* sheet = owned->images.get(img::IMG_TILES_FRUIT);
    ASSERT_NE(sheet, nullptr);
    shopItemHooks.recipe = [](int, const char16_t** name, int* a, int* b) {
        *name = u"Crush";
        *a = *b = kind;
        return true;
    };
    gOwned = true;
    ShopItemW* item = place(wid::W_STALL_ITEM_1, 1);
    root->update(16);
    const UIrect* box = owned->rects.get(rect::RECT_SHOP_ITEM_BOX);
    ASSERT_NE(box, nullptr);
    const float x0 = item->absX + item->w / 2 - box->w / 2, y0 = item->absY + item->h / 2 - box->h / 2;
    for (const auto& f : fruit) {
        SCOPED_TRACE(f.kind);
        const UIrect* outline = owned->rects.get(f.outline);
        ASSERT_NE(outline, nullptr);
        registerTilePicture(f.kind, f.cols, f.rows, "fruit", sheet, owned->widgetTrees.get(f.tree), *outline);
        kind = f.kind;
        RecordingRenderer g;
        root->draw(&g);
        std::vector<RecordedCall> drawn;
        for (const RecordedCall& c : g.calls)
            if (c.sprite == sheet)
                drawn.push_back(c);
        ASSERT_EQ(drawn.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const RecordedCall& c = drawn[static_cast<size_t>(i)];
            EXPECT_FLOAT_EQ(c.args[2], outline->w) << "at its own size";
            EXPECT_FLOAT_EQ(c.args[3], outline->h);
            EXPECT_FLOAT_EQ(c.args[0] + c.args[2] / 2, x0 + 36 + 20 * i);
            EXPECT_FLOAT_EQ(c.args[1] + c.args[3] / 2, y0 + 64 + 10 * i);
            EXPECT_GE(c.args[0], item->absX) << "inside the card";
            EXPECT_GE(c.args[1], item->absY);
            EXPECT_LE(c.args[0] + c.args[2], item->absX + item->w);
            EXPECT_LE(c.args[1] + c.args[3], item->absY + item->h);
        }
        freeTilePictureRegistry();
    }
}

// Every card of the shop keeps its letters on its face, inside the ring of
// its frame, at every state it is drawn in: its title (in one size on every
// card), a recipe's name, and a price as wide as the dearest, grown while
// hovered. The ring is drawn over the title, so a letter reaching under it
// loses its edge (the radio's B read as a 3 while the frame was opaque).
TEST_F(ShopItem, EveryCardsTextLiesOnItsFaceAtEveryState)
{
    static constexpr struct {
        int id, bit;
    } kItems[] = {{wid::W_STALL_ITEM_1, 1},      {wid::W_STALL_ITEM_2, 2},       {wid::W_STALL_ITEM_4, 4},
                  {wid::W_STALL_ITEM_8, 8},      {wid::W_STALL_ITEM_16, 16},     {wid::W_STALL_ITEM_32, 32},
                  {wid::W_STALL_ITEM_64, 64},    {wid::W_STALL_ITEM_128, 128},   {wid::W_STALL_ITEM_256, 256},
                  {wid::W_STALL_ITEM_512, 512},  {wid::W_STALL_ITEM_1024, 1024}, {wid::W_STALL_ITEM_2048, 2048},
                  {wid::W_STALL_ITEM_4096, 4096}};
    static constexpr struct {
        const char* what;
        bool owned, offered, affordable, hovered;
    } kStates[] = {
        {"owned", true, true, true, false},
        {"buyable", false, true, true, false},
        {"buyable, hovered", false, true, true, true},
        {"too dear", false, true, false, false},
        {"not offered", false, false, true, false},
    };
    // The frame's ring, 4 px wide, ends 5 px inside the card.
    constexpr float kRing = 5;
    shopItemHooks.recipe = [](int, const char16_t** name, int* a, int* b) {
        *name = u"Banana Orange";
        *a = *b = -1;
        return true;
    };
    const QMSprite* pages[] = {smallPage(), mainPage(), owned->images.get(img::IMG_FONT_TEXT)};
    float titleScale = 0;
    for (const auto& item : kItems)
        for (const auto& state : kStates) {
            SCOPED_TRACE(::testing::Message() << "item " << item.bit << ", " << state.what);
            root = std::make_unique<UIwidget>(UIrect{0, 0, 800, 600});
            uiMainRoot = root.get();
            ShopItemW* card = place(item.id, item.bit, u"2,000");
            gOwned = state.owned;
            gOffered = state.offered;
            gAffordable = state.affordable;
            input.moveTo(0, 0);
            root->update(16);
            if (state.hovered) {
                pointAt(card);
                root->update(250);
            }
            RecordingRenderer g;
            root->draw(&g);
            const GlyphBox box = glyphBox(g.calls, {pages[0], pages[1], pages[2]});
            EXPECT_GT(box.glyphs, 0) << "the card shows some text";
            const UIwidget* face = card->parent;
            EXPECT_TRUE(
                box.inside(UIrect{face->absX + kRing, face->absY + kRing, face->w - 2 * kRing, face->h - 2 * kRing}))
                << "letters from (" << box.left - face->absX << ", " << box.top - face->absY << ") to ("
                << box.right - face->absX << ", " << box.bottom - face->absY << ") on a card of " << face->w << " x "
                << face->h;
            if (const auto* title = dynamic_cast<const UIwidgetT*>(face->firstChild); title && title->isVisible()) {
                if (titleScale == 0)
                    titleScale = title->scale;
                EXPECT_FLOAT_EQ(title->scale, titleScale) << "every title in one size";
            }
        }
}

} // namespace
