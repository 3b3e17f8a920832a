// The Smoothie Stall's shop item on copies of the project's shop items: the
// frame's tint and the price by the feature's state, the hover ramp and pulse,
// what counts as hovering, and the recipe items' glass, name and stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "widgets/ProjectLayout.h"
#include "support/FakeInput.h"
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
    EXPECT_EQ(place(wid::W_STALL_ITEM_32, 32)->recipeIndex(), 29);
}

// A bought recipe's card shows its two fruit inside the card, however large
// the fruit's outline picture is.
TEST_F(ShopItem, ABoughtRecipesFruitStayInsideItsCard)
{
    const UIrect* outline = owned->rects.get(rect::RECT_OUTLINE_APPLE);
    QMSprite* sheet = owned->images.get(img::IMG_TILES_FRUIT);
    ASSERT_TRUE(outline && sheet);
    registerTilePicture(TileKind::kApple, 1, 2, "Apple", sheet, owned->widgetTrees.get(tree::TREE_TILE_APPLE),
                        *outline);
    shopItemHooks.recipe = [](int, const char16_t** name, int* a, int* b) {
        *name = u"Apple Crush";
        *a = *b = TileKind::kApple;
        return true;
    };
    gOwned = true;
    ShopItemW* item = place(wid::W_STALL_ITEM_1, 1);
    root->update(16);
    RecordingRenderer g;
    root->draw(&g);
    int fruit = 0;
    for (const RecordedCall& c : g.calls) {
        if (c.sprite != sheet)
            continue;
        ++fruit;
        ASSERT_GE(c.args.size(), 4u);
        EXPECT_GE(c.args[0], item->absX) << c.op;
        EXPECT_GE(c.args[1], item->absY);
        EXPECT_LE(c.args[0] + c.args[2], item->absX + item->w);
        EXPECT_LE(c.args[1] + c.args[3], item->absY + item->h);
    }
    EXPECT_EQ(fruit, 2);
    freeTilePictureRegistry();
}

} // namespace
