#include "puzzle/BoardArt.h"

#include <unordered_map>
#include <vector>

#include "puzzle/PuzzleGlobals.h"
#include "state/LevelDef.h"
#include "ui/UIResourceSet.h"
#include "state/TextFormat.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetT.h"

namespace boardart {

QMSprite* image(int index) { return uiResources ? uiResources->images.get(index) : nullptr; }

namespace {

struct BaseImages {
    int gameKind, tube, bands;
};

std::vector<BaseImages>& baseImages()
{
    static std::vector<BaseImages> table;
    return table;
}

} // namespace

bool registerBaseImages(int gameKind, int tubeImage, int bandsImage)
{
    baseImages().push_back({gameKind, tubeImage, bandsImage});
    return true;
}

QMSprite* baseImage(Image which)
{
    int index = which;
    if (LevelState::level && (which == Tube || which == TubeBands))
        for (const BaseImages& b : baseImages())
            if (b.gameKind == LevelState::level->kind) {
                index = which == Tube ? b.tube : b.bands;
                break;
            }
    // A layout without the game's own picture falls back to the rack.
    QMSprite* own = image(index);
    return own ? own : image(which);
}
const UIrect* rect(int index) { return uiResources ? uiResources->rects.get(index) : nullptr; }
const char16_t* text(int index) { return uiResources ? uiResources->strings.get(index) : nullptr; }
UIfont* font(int index) { return uiResources ? uiResources->fonts.get(index) : nullptr; }
UIwidget* tree(int index) { return uiResources ? uiResources->widgetTrees.get(index) : nullptr; }

UIwidget* widget(int treeIndex, int id)
{
    UIwidget* t = tree(treeIndex);
    return t ? t->findById(id) : nullptr;
}

void setNumber(int treeIndex, int id, int value)
{
    auto* w = dynamic_cast<UIwidgetT*>(widget(treeIndex, id));
    if (!w)
        return;
    char16_t digits[32];
    formatThousands(digits, static_cast<int>(sizeof digits / sizeof digits[0]), value);
    w->setTextRaw(digits, true);
}

} // namespace boardart

namespace {
const UIResourceSet* cachedSet = nullptr;
std::unordered_map<int, UIwidget*> cache;
} // namespace

// Overlay widgets are looked up per tile and frame, so lookups are kept by id
// for as long as the same resource set is loaded (a set loaded later at the
// same address is told apart by forgetOverlayWidgets, run by the reset).
UIwidget* findOverlayWidget(int id)
{
    if (!uiResources)
        return nullptr;
    if (cachedSet != uiResources) {
        cache.clear();
        cachedSet = uiResources;
    }
    auto it = cache.find(id);
    if (it != cache.end())
        return it->second;
    UIwidget* w = uiResources->widgetTrees.findWidget(id);
    cache.emplace(id, w);
    return w;
}

void forgetOverlayWidgets()
{
    cache.clear();
    cachedSet = nullptr;
}
