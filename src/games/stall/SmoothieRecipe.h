#pragma once
// The smoothie stall's recipes: thirty smoothies of one or two fruit kinds,
// built once, and the menu of a level, a table by fruit pair filled from them
// with what the level sells. Orders are drawn fruit first: a fruit on the menu
// is chosen evenly, then one of its recipes, so a fruit with many pairings
// does not crowd out one with few.

// Fruit index (kind & 0xFF) of each stall fruit kind, and the kinds by index.
namespace fruit {
inline constexpr int kCount = 10;
int kindOf(int index);
// The fruit's worth in a recipe's value; 0 for a kind that is no fruit.
int worth(int kind);
inline int indexOf(int kind) { return kind & 0xFF; }
inline bool isFruit(int kind) { return kind >= 0x100 && kind <= 0x409 && (kind & 0xFF) < kCount; }
} // namespace fruit

struct SmoothieRecipe {
    static constexpr int kNameUnits = 128;
    static constexpr int kRecipes = 30;
    static constexpr int kFirstBought = 24; // recipes 24..29 come with the features 1..32

    char16_t name[kNameUnits + 1] = {};
    int kindMask = 0;
    unsigned kindCount = 0;
    int kinds[2] = {0, 0};
    int counts[2] = {0, 0};
    float value = 0;

    void init(const char16_t* text, unsigned count);
    void setKind(unsigned i, int kind, int count);
    // The count needed of a kind, 0 for a kind the recipe lacks.
    int countOf(int kind) const;

    // The table, built by the stall's controller from the layout's texts:
    // the same for every level and run, so it stays program-wide. (The
    // blender's recipe for a pair not on the menu is the running level's,
    // FruitRun::voidRecipe.)
    static SmoothieRecipe recipes[kRecipes];
    // Builds the table; each name is the layout's text, empty where the
    // layout lacks it.
    static void buildTable();
    static int indexOf(const SmoothieRecipe* r);
};

// The level's menu, by fruit pair.
struct SmoothieMenu {
    SmoothieRecipe* table[fruit::kCount][fruit::kCount] = {};

    void clear();
    // Recipes 0..23, then the bought ones the feature flags own.
    void build(int featureFlags);
    void add(int recipe);
    void removeFruit(int f);
    SmoothieRecipe* recipe(int a, int b) const;
    SmoothieRecipe* single(int f) const { return recipe(f, f); }
    // A random order, or null with no fruit on the menu.
    SmoothieRecipe* randomOrder() const;
    SmoothieRecipe* randomRecipeWith(int f) const;
};
