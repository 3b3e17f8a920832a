// The volcano's Back button shows together with a door's page: where the
// screen's sequences leave the two, and grown to its largest under the
// pointer, the button must stay clear of the page and on screen.
#include <gtest/gtest.h>

#include <memory>

#include "ProjectLayout.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetS.h"
#include "widgets/HudButtons.h"

using namespace uires;

namespace {

TEST(VolcanoLayout, TheBackButtonGrownUnderThePointerStaysClearOfTheDoorPage)
{
    RecordingRenderer renderer; // current while the layout's pictures are made
    std::unique_ptr<UIResourceSet> set = loadProjectUi();
    ASSERT_NE(set, nullptr) << "the sample UI file is built with the tests";
    UIwidget* page = set->widgetTrees.get(tree::TREE_CHALLENGE_PAGE);
    UIwidget* backTree = set->widgetTrees.get(tree::TREE_VOLCANO_PAGE_BACK);
    auto* back = dynamic_cast<UIwidgetS*>(set->findWidget(tree::TREE_VOLCANO_PAGE_BACK, wid::W_VOLCANO_BACK));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(back, nullptr) << "the Back button grows as a scaling group";
    // Where a sequence's last key leaves a tree.
    auto placeBy = [&](int sequence, UIwidget* tree) {
        const UISequence* s = set->sequences.get(sequence);
        ASSERT_NE(s, nullptr) << sequence;
        for (const UISequenceTrack& t : s->tracks)
            if (t.widget == tree && !t.keys.empty()) {
                tree->x = t.keys.back().x;
                tree->y = t.keys.back().y;
                return;
            }
        FAIL() << "sequence " << sequence << " does not place the tree";
    };
    placeBy(seq::SEQ_VOLCANO_ENTER, backTree);
    back->update(0);
    back->scale = kButtonMaxScale;
    backTree->update(0);
    const float left = back->absX, top = back->absY, right = left + back->w, bottom = top + back->h;
    EXPECT_GE(left, 0);
    EXPECT_LE(bottom, 600);
    for (int doorPage : {seq::SEQ_VOLCANO_SINGLE_PAGE, seq::SEQ_VOLCANO_RUN_PAGE}) {
        placeBy(doorPage, page);
        const float pageLeft = page->x, pageTop = page->y, pageRight = page->x + page->w,
                    pageBottom = page->y + page->h;
        const bool apart = right <= pageLeft || left >= pageRight || bottom <= pageTop || top >= pageBottom;
        EXPECT_TRUE(apart) << "Back spans " << left << "," << top << " to " << right << "," << bottom
                           << ", the page of sequence " << doorPage << " " << pageLeft << "," << pageTop << " to "
                           << pageRight << "," << pageBottom;
    }
}

} // namespace
