/*
 * Turns fixed fruit and pair data into the shared recipe table, and keeps menus that point into
 * it. SmoothieRecipe::buildTable has to run before a menu is built: an unfilled recipe has kind 0
 * and would land in the first fruit's cell. A menu owns no recipes, only pointers to table
 * entries. Single-fruit recipes lie on its diagonal and pairs in two mirrored cells, so a lookup
 * may name the fruits in either order.
 */
#include "games/stall/SmoothieRecipe.h"

#include "engine/Random.h"
#include "puzzle/BoardArt.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

namespace {

// A kind's place here has to equal its low byte, because fruit::indexOf reads that byte and
// kPairs, kWorth and the menu's cells count the same way.
constexpr int kKinds[fruit::kCount] = {
    TileKind::kApple,   TileKind::kLemon, TileKind::kGrapes,    TileKind::kOrange, TileKind::kStrawberry,
    TileKind::kCoconut, TileKind::kPlum,  TileKind::kPineapple, TileKind::kBanana, TileKind::kMelon};
constexpr int kWorth[fruit::kCount] = {1, 2, 3, 1, 3, 2, 4, 4, 2, 5};

// Recipe pairs by fruit index (b < 0: a single-fruit recipe).
struct Pair {
    int a, b;
};
constexpr Pair kPairs[SmoothieRecipe::kRecipes] = {
    {0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, -1}, {8, -1}, {9, -1},
    {3, 0},  {1, 5},  {7, 5},  {4, 8},  {3, 4},  {3, 6},  {2, 6},  {0, 2},  {9, 2},  {9, 4},
    {9, 7},  {5, 4},  {2, 8},  {1, 7},  {0, 4},  {1, 3},  {7, 0},  {8, 3},  {5, 8},  {6, 1}};
// The bought recipes are worth a bonus on top of their fruit.
constexpr float kBonus[SmoothieRecipe::kRecipes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 4, 4, 6, 6};

} // namespace

int fruit::kindOf(int index) { return index >= 0 && index < kCount ? kKinds[index] : -1; }

int fruit::worth(int kind)
{
    if (kind < 256 || kind > 1033)
        return 0;
    // The range also admits numbers that are no fruit, such as 0x10A with low byte 10, so the
    // index is checked before the table is read and the whole kind has to match.
    const int i = kind & 0xFF;
    return (i < kCount && kKinds[i] == kind) ? kWorth[i] : 0;
}

SmoothieRecipe SmoothieRecipe::recipes[kRecipes];

// Clears all that setKind adds to, so it comes first and a recipe can be filled again. A name is
// cut at 128 units, leaving room for the closing zero, and a null text gives an empty name.
void SmoothieRecipe::init(const char16_t* text, unsigned count)
{
    int n = 0;
    for (; text && text[n] && n < kNameUnits; ++n)
        name[n] = text[n];
    name[n] = 0;
    kindCount = count > 2 ? 2 : count;
    kinds[0] = kinds[1] = 0;
    counts[0] = counts[1] = 0;
    kindMask = 0;
    value = 0;
}

// Slots are to be set once each and in rising order: the mask is rebuilt from slots 0 to i only,
// and the value is added to, not replaced.
void SmoothieRecipe::setKind(unsigned i, int kind, int count)
{
    if (i >= kindCount)
        return;
    kinds[i] = kind;
    counts[i] = count;
    kindMask = 0;
    for (unsigned k = 0; k <= i; ++k)
        if (kinds[k] >= 256 && kinds[k] <= 1033)
            kindMask |= 1 << (kinds[k] & 31);
    value += static_cast<float>(count * fruit::worth(kind));
}

int SmoothieRecipe::countOf(int kind) const
{
    for (unsigned i = 0; i < kindCount; ++i)
        if (kinds[i] == kind)
            return counts[i];
    return 0;
}

void SmoothieRecipe::buildTable()
{
    for (int i = 0; i < kRecipes; ++i) {
        const char16_t* text = boardart::text(uires::str::STR_RECIPE_0 + i);
        SmoothieRecipe& r = recipes[i];
        const Pair p = kPairs[i];
        r.init(text, p.b < 0 ? 1 : 2); // a missing text leaves the name empty
        if (p.b < 0) {
            r.setKind(0, kKinds[p.a], 2);
        } else {
            r.setKind(0, kKinds[p.a], 1);
            r.setKind(1, kKinds[p.b], 1);
        }
        // Added last, since init zeroes the value. Recipe 29, Plum and Lemon, comes to 4 + 2 + 6 =
        // 12.
        r.value += kBonus[i];
    }
}

// A recipe held outside the table gives -1.
int SmoothieRecipe::indexOf(const SmoothieRecipe* r)
{
    if (r < recipes || r >= recipes + kRecipes)
        return -1;
    return static_cast<int>(r - recipes);
}

void SmoothieMenu::clear()
{
    for (auto& row : table)
        for (auto& e : row)
            e = nullptr;
}

// Starts from an empty table, so fruit taken out by removeFruit comes back and has to be removed
// again. Flags of 5 add recipes 24 and 26.
void SmoothieMenu::build(int featureFlags)
{
    clear();
    for (int i = 0; i < SmoothieRecipe::kFirstBought; ++i)
        add(i);
    for (int k = 0; k < 6; ++k)
        if (featureFlags & (1 << k))
            add(SmoothieRecipe::kFirstBought + k);
}

void SmoothieMenu::add(int i)
{
    if (i < 0 || i >= SmoothieRecipe::kRecipes)
        return;
    SmoothieRecipe* r = &SmoothieRecipe::recipes[i];
    const int a = fruit::indexOf(r->kinds[0]);
    const int b = r->kindCount > 1 ? fruit::indexOf(r->kinds[1]) : a;
    if (a >= fruit::kCount || b >= fruit::kCount)
        return;
    table[a][b] = table[b][a] = r;
}

// Clears the row and the column, which also drops every pair that contains the fruit.
void SmoothieMenu::removeFruit(int f)
{
    if (f < 0 || f >= fruit::kCount)
        return;
    for (int i = 0; i < fruit::kCount; ++i)
        table[f][i] = table[i][f] = nullptr;
}

SmoothieRecipe* SmoothieMenu::recipe(int a, int b) const
{
    if (a < 0 || b < 0 || a >= fruit::kCount || b >= fruit::kCount)
        return nullptr;
    return table[a][b];
}

// Only fruits with their single recipe on the menu are drawn, so the second draw finds at least
// that one. With Apple, Orange and their pair on the menu, each single comes up a quarter of the
// time and the pair, reachable from both fruits, half.
SmoothieRecipe* SmoothieMenu::randomOrder() const
{
    int fruits[fruit::kCount];
    int n = 0;
    for (int f = 0; f < fruit::kCount; ++f)
        if (table[f][f])
            fruits[n++] = f;
    if (n == 0)
        return nullptr;
    return randomRecipeWith(fruits[irand(n)]);
}

SmoothieRecipe* SmoothieMenu::randomRecipeWith(int f) const
{
    if (f < 0 || f >= fruit::kCount)
        return nullptr;
    SmoothieRecipe* found[fruit::kCount];
    int n = 0;
    for (int i = 0; i < fruit::kCount; ++i)
        if (table[f][i])
            found[n++] = table[f][i];
    return n ? found[irand(n)] : nullptr;
}
