// The boxes that take every click: which one holds the clicks among a
// screen's trees, what stacks over it, and where a press goes among them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiTestEnv.h"
#include "ui/UIModal.h"

namespace {

class HeldBoxes : public UiTest {
protected:
    // Three trees on the main root, bottom first: a screen with a button, a
    // box with its own button, and a tree stacked over the box.
    void SetUp() override
    {
        UiTest::SetUp();
        screen = box(0, 0, 800, 600);
        screen->addChild(box(300, 250, 40, 20, 1));
        screen->addChild(box(20, 20, 40, 20, 2));
        dialog = box(200, 150, 400, 300);
        dialog->addChild(own = box(50, 200, 100, 40, 3));
        dialog->flags |= UIwidget::FlagModal;
        over = box(700, 500, 40, 40, 4);
        for (UIwidget* t : {screen, dialog, over})
            uiMainRoot->addChild(t);
        uiMainRoot->update(0);
    }
    std::vector<UIwidget*> trees() const { return {screen, dialog, over}; }

    UIwidget *screen = nullptr, *dialog = nullptr, *own = nullptr, *over = nullptr;
};

TEST_F(HeldBoxes, TheTopmostBoxShownAndWhatStacksOverItHoldTheClicks)
{
    std::vector<UIwidget*> boxes;
    ASSERT_TRUE(uiHeldBoxes(trees(), boxes));
    EXPECT_EQ(boxes, (std::vector<UIwidget*>{dialog, over}));
}

// What leaves a box holding nothing, one case a run.
struct Release {
    const char* what;
    void (*change)(UIwidget* dialog, UIwidget* own);
    bool leaving;
};

class HeldBoxesReleased : public HeldBoxes, public ::testing::WithParamInterface<Release> {};

TEST_P(HeldBoxesReleased, AndTheBoxHoldsNothing)
{
    const Release& r = GetParam();
    if (r.change)
        r.change(dialog, own);
    std::vector<UIwidget*> boxes;
    const auto leaving = [this](const UIwidget* w) { return w == dialog; };
    EXPECT_FALSE(uiHeldBoxes(trees(), boxes, r.leaving ? std::function<bool(const UIwidget*)>(leaving) : nullptr));
    if (!own->parent)
        delete own;
    if (!dialog->parent)
        delete dialog;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldBoxesReleased,
    ::testing::Values(Release{"hidden", [](UIwidget* d, UIwidget*) { d->setVisible(false); }, false},
                      Release{"offTheRoot", [](UIwidget* d, UIwidget*) { uiMainRoot->removeChild(d); }, false},
                      Release{"empty", [](UIwidget* d, UIwidget* o) { d->removeChild(o); }, false},
                      Release{"onItsWayOut", nullptr, true},
                      Release{"noFlag", [](UIwidget* d, UIwidget*) { d->flags &= ~UIwidget::FlagModal; }, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HeldBoxes, ABoxInsideATreeHoldsWithWhatItsTreeDrawsAfterIt)
{
    uiMainRoot->removeChild(dialog);
    screen->addChild(dialog);
    UIwidget* after = box(600, 20, 40, 20, 5);
    const std::vector<UIwidget*> stacked{screen, over};
    screen->addChild(after);
    uiMainRoot->update(0);
    std::vector<UIwidget*> boxes;
    ASSERT_TRUE(uiHeldBoxes(stacked, boxes));
    EXPECT_EQ(boxes, (std::vector<UIwidget*>{dialog, after, over}));
}

TEST_F(HeldBoxes, APressGoesToTheButtonOfAHeldBoxOrNowhere)
{
    std::vector<UIwidget*> boxes;
    ASSERT_TRUE(uiHeldBoxes(trees(), boxes));
    const struct {
        UIpoint at;
        UIwidget* target;
        bool over;
    } cases[] = {
        {{300, 380}, own, true},     // the box's own button
        {{720, 520}, over, true},    // the tree stacked over the box
        {{320, 260}, nullptr, true}, // the screen's button under the box
        {{40, 30}, nullptr, false},  // the screen's button beside the box
    };
    for (const auto& c : cases) {
        UIpoint local;
        UIwidget* target = nullptr;
        bool overBox = false;
        UIwidget* root = uiHeldBoxAt(boxes, c.at, local, target, overBox);
        EXPECT_EQ(target, c.target) << c.at.x << "," << c.at.y;
        EXPECT_EQ(overBox, c.over) << c.at.x << "," << c.at.y;
        EXPECT_EQ(root != nullptr, c.target != nullptr) << c.at.x << "," << c.at.y;
    }
}

} // namespace
