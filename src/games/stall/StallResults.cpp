/*
 * Copies the finished run's figures into a plain record and plays them out on the results panel.
 * The panel's begin takes that record, sets the totals and stars and lays out one row per customer
 * kind; update then counts the rows up and fills their ratings, and drawSelf paints the hearts
 * from the rating and flash values update keeps. Registration hands the shared layers the function
 * that builds the panel, along with the game's map looks, help pages and door sign, and must come
 * before the panel can be looked up.
 */
#include "games/stall/StallResults.h"

#include <algorithm>

#include "games/stall/FruitGame.h"
#include "games/stall/StallWidgets.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/HelpW.h"

const MapLogoW::Look kStallMapLogo{
    uires::img::IMG_MAP_LOGOS, uires::rect::RECT_MAP_LOGO_FRUIT, uires::str::STR_SET_SMOOTHIE, 1.0f, false, 0x3A2414};

const LevelButtonW::Look kStallLevelButtons{
    .challengeCoin = uires::img::IMG_COIN_SMOOTHIE,
    .lettersSheet = uires::img::IMG_LETTERS_ORNAMENT,
    .lettersBase = uires::rect::RECT_LETTERS_BASE,
    .lettersSign = uires::rect::RECT_LETTERS_SWING,
    .bonusPlate = uires::rect::RECT_SMOOTHIE_BONUS_PLATE,
};

using namespace uires;
using namespace panelparts;

// A copy by value, so later changes to the run do not reach a panel already showing it. The loop
// stops at the record's seven entries; entries beyond the game's kinds keep kind -1 and are
// treated as unused.
StallResults currentStallResults()
{
    const FruitRun& run = FruitGame::run();
    StallResults r;
    r.income = run.income;
    r.tips = run.tips;
    for (int i = 0; i < 3; ++i)
        r.starTargets[i] = run.starTargets[i];
    for (int i = 0; i < stall::kCustomerKinds && i < 7; ++i) {
        const StallCustomerStat& c = run.customerStats[i];
        r.customers[i].kind = c.kind;
        r.customers[i].served = c.served;
        r.customers[i].mood = c.moodMean;
    }
    return r;
}

StatsPanelSmoothieW::StatsPanelSmoothieW(UIwidget* placeholder)
    : StatsPaneMainW(placeholder), header(placeholder ? placeholder->findById(wid::W_SMOOTHIE_HEADER) : nullptr)
{
    const int ids[kRows] = {wid::W_SMOOTHIE_ROW_0, wid::W_SMOOTHIE_ROW_1, wid::W_SMOOTHIE_ROW_2, wid::W_SMOOTHIE_ROW_3,
                            wid::W_SMOOTHIE_ROW_4, wid::W_SMOOTHIE_ROW_5, wid::W_SMOOTHIE_ROW_6};
    for (int i = 0; i < kRows; ++i) {
        rows[i].widget = placeholder ? placeholder->findById(ids[i]) : nullptr;
        pictures[i] = asImage(childAt(childAt(rows[i].widget, 1), 1));
        // The layout's box is kept because begin resizes and moves the picture to fit. Fitting
        // against the picture's current size instead would shrink it further from one level to the
        // next.
        if (pictures[i])
            pictureBoxes[i] = UIrect{pictures[i]->x, pictures[i]->y, pictures[i]->w, pictures[i]->h};
    }
}

void StatsPanelSmoothieW::begin(bool wonLevel)
{
    const StallResults r = currentStallResults();
    setTexts(str::STR_PANEL_TITLE_SMOOTHIE, str::STR_LABEL_POINTS, str::STR_LABEL_TIPS, str::STR_LABEL_TOTAL);
    // The multiplier applies to the shown amounts only; stars are judged on the plain sum. With
    // income 300, tips 50 and a multiplier of 2 the panel gets 600 and 100, while the stars
    // compare 350 with the targets.
    points = r.income * static_cast<float>(multiplier());
    bonus = r.tips * static_cast<float>(multiplier());
    starsEarned = stars::fromTargets(wonLevel, r.income + r.tips, r.starTargets);
    for (int i = 0; i < kRows; ++i) {
        const StallCustomerResult& c = r.customers[i];
        kinds[i] = c.kind;
        // Start times are a quarter apart, from -2 for the first row to -3.5 for the seventh, so
        // the rows follow one another.
        rows[i].start(-2.0f - 0.25f * static_cast<float>(i), static_cast<float>(c.served));
        rating[i] = 0;
        // 1 is the resting value; update drops it to 0 to start a pulse.
        flash[i] = 1;
        // Just under 5, so the whole part never exceeds 4 and the last heart is always the fifth.
        // A mood of 0.5 gives 2.495, about two and a half hearts.
        ratingTarget[i] = std::clamp(c.mood, 0.0f, 1.0f) * 4.99f;
        UIwidgetI* pic = pictures[i];
        if (!pic)
            continue;
        // A kind outside the seven customer pictures shows the no-kind picture.
        QMSprite* sprite = uiResources->images.get(img::IMG_SHARED_PARTS);
        const UIrect* source = uiResources->rects.get(rect::RECT_NO_KIND);
        if (c.kind >= 0 && c.kind <= 6)
            if (auto* face = asImage(childAt(treeRoot(tree::TREE_CUSTOMER_0 + c.kind), 2))) {
                sprite = face->sprite;
                source = &face->sourceRect;
            }
        if (sprite)
            pic->sprite = sprite;
        if (source) {
            pic->sourceRect = *source;
            const UIrect& box = pictureBoxes[i];
            // Shrinks the picture into its box with its proportions kept, and never enlarges it. A
            // 200 by 100 source in a 100 by 80 box becomes 100 by 50, centred across and standing
            // on the box's bottom edge, 30 px down.
            float w = source->w, h = source->h;
            if (w > box.w && w > 0) {
                h *= box.w / w;
                w = box.w;
            }
            if (h > box.h && h > 0) {
                w *= box.h / h;
                h = box.h;
            }
            pic->w = w;
            pic->h = h;
            pic->x = box.x + (box.w - w) * 0.5f;
            pic->y = box.y + box.h - h;
        }
    }
    // Called last, when the points, bonus and stars are already set.
    StatsPaneMainW::begin(wonLevel);
}

void StatsPanelSmoothieW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    for (int i = 0; i < kRows; ++i) {
        PanelRow& row = rows[i];
        const bool counting = row.step(dt);
        // The rating rises from the panel's start, whether or not its row
        // shows yet.
        if (rating[i] < ratingTarget[i]) {
            // The rating climbs by two hearts a second. Passing a whole number, say from 0.95 to
            // 1.05, restarts the flash, which then takes a quarter of a second to return to 1.
            const int before = static_cast<int>(rating[i]);
            rating[i] = std::min(rating[i] + 2 * dt, ratingTarget[i]);
            if (static_cast<int>(rating[i]) != before)
                flash[i] = 0;
        }
        flash[i] = std::min(flash[i] + 4 * dt, 1.0f);
        // The number stays blank for unused rows and until the count reaches 1, so "x0" is never
        // shown.
        const bool count = counting && kinds[i] >= 0 && row.shown >= 1;
        if (count)
            formatInt(text, 32, "x%d", static_cast<int>(row.shown));
        setText(childAt(row.widget, 2), count ? text : u"");
    }
    if (header) {
        // The heading follows the first row's timer: hidden up to 0, then faded in, with 0.5
        // giving an alpha of 128 out of 256.
        header->setVisible(rows[0].timer > 0);
        header->alpha = static_cast<int>(std::clamp(rows[0].timer, 0.0f, 1.0f) * 256);
    }
    StatsPaneMainW::update(ms);
    clickThrough();
}

void StatsPanelSmoothieW::drawSelf(QMGraphics* g)
{
    QMSprite* icons = uiResources ? uiResources->images.get(img::IMG_STALL_PARTS) : nullptr;
    const UIrect* back = uiResources ? uiResources->rects.get(rect::RECT_STALL_HEART_BACK) : nullptr;
    const UIrect* front = uiResources ? uiResources->rects.get(rect::RECT_STALL_HEART) : nullptr;
    if (!g || !icons || !back || !front)
        return;
    for (int i = 0; i < kRows; ++i) {
        UIwidget* row = rows[i].widget;
        if (!row || !row->isVisible() || kinds[i] < 0)
            continue;
        UIwidget* slot = childAt(childAt(childAt(row, 1), 2), 1);
        // The whole part counts full hearts and the rest is the share of the next one: 2.4 draws
        // two full hearts, a third cut to 40 percent, and nothing after it.
        const int whole = static_cast<int>(rating[i]);
        const float part = rating[i] - static_cast<float>(whole);
        for (int k = 0; k < 5 && slot; ++k, slot = slot->nextSibling) {
            if (k > whole || (k == whole && part <= 0))
                break;
            float scale = 0.75f;
            // The heart just completed eases from 1.0 down to 0.75 while the next one grows from
            // 0.75 to 1.0. A filling heart rests at 1.0, so it does not jump in size when it
            // becomes full.
            if (k == whole - 1 && k < whole)
                scale = 1.0f - 0.25f * flash[i];
            if (k == whole)
                scale = 0.75f + 0.25f * flash[i];
            const float cx = slot->absX + slot->w * 0.5f, cy = slot->absY + slot->h * 0.5f;
            const float hw = back->w * 0.5f * scale, hh = back->h * 0.5f * scale;
            g->drawSpriteCoords(icons, cx - hw, cy - hh, cx + hw, cy + hh, back->x, back->y, back->x + back->w,
                                back->y + back->h);
            // The same share cuts both the drawn width and the source width, so the heart is
            // cropped from the right instead of squeezed. The backing is drawn whole beneath it.
            const float cut = k == whole ? part : 1.0f;
            const float fw = front->w * 0.5f * scale, fh = front->h * 0.5f * scale;
            g->drawSpriteCoords(icons, cx - fw, cy - fh, cx - fw + 2 * fw * cut, cy + fh, front->x, front->y,
                                front->x + front->w * cut, front->y + front->h);
        }
    }
}

void registerStallResults()
{
    // The looks are handed over by address; both are namespace-scope constants, so the pointers
    // stay valid after this call.
    MapLogoW::setLook(BoardMode::kFruit, &kStallMapLogo);
    LevelButtonW::setLook(BoardMode::kFruit, &kStallLevelButtons);
    // Its help topic, shown by the help screens' event for it.
    static constexpr HelpPageId kHelpPages[] = {{tree::TREE_HELP_SMOOTHIE_1}, {tree::TREE_HELP_SMOOTHIE_2},
                                                {tree::TREE_HELP_SMOOTHIE_3}, {tree::TREE_HELP_SMOOTHIE_4},
                                                {tree::TREE_HELP_SMOOTHIE_5}, {tree::TREE_HELP_SMOOTHIE_6}};
    HelpW::registerTopic(evl::EVL_HELP_TOPIC_SMOOTHIE, kHelpPages);
    // Its door in the volcano and the sign on it.
    VolcanoDoorW::setSign(wid::W_DOOR_SMOOTHIE, {img::IMG_SIGNS_B, rect::RECT_SIGN_SMOOTHIE, true, true});
    ResultsPanel panel;
    panel.boardMode = BoardMode::kFruit;
    panel.panelTree = tree::TREE_PANEL_SMOOTHIE;
    // Captures nothing, so it can be called long after this function returns. stallPanel relies on
    // the type it builds.
    panel.make = [](UIwidget* p) -> StatsPaneMainW* { return new StatsPanelSmoothieW(p); };
    panel.commentsTree = tree::TREE_COMMENTS_SMOOTHIE;
    panel.runResult = 2;
    panel.runCountsBonus = true;
    panel.breatherMarker = wid::W_BREATHER_SMOOTHIE;
    panel.runIcon = 0;
    panel.enduranceCountsBonus = true;
    panel.signImage = img::IMG_SIGNS_B;
    panel.signRect = rect::RECT_SIGN_SMOOTHIE;
    registerResultsPanel(panel);
    // Its coins pay the level's power-up points, the default.
    registerStallWidgets();
}

// The unchecked cast holds only while the panel registered for this board mode is built as a
// StatsPanelSmoothieW. It gives null both when no panel is registered and when the registered one
// has not been built.
StatsPanelSmoothieW* stallPanel()
{
    const ResultsPanel* r = resultsPanelFor(BoardMode::kFruit);
    return r ? static_cast<StatsPanelSmoothieW*>(r->panel) : nullptr;
}
