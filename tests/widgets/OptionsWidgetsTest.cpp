// The volume slider's ends, its capture, when it lets go and what it draws, and the credits
// scroller's restart.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/WinShell.h"
#include "render/QMFont.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/ProjectLayout.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetT.h"
#include "widgets/OptionsWidgets.h"

namespace {

class Slider : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.addChild(holder);
        holder->resourceId = EditVolumeW::kStreamSlider;
        slider = new EditVolumeW(holder);
        page.update(0);
    }
    void TearDown() override
    {
        uiCapturedWidget = nullptr;
        WinShell::resetState();
    }
    // One step with the input as a poll would leave it.
    void step() { page.update(16); }

    FakeInput input;
    UIwidget page{UIrect{0, 0, 800, 600}};
    UIwidget* holder = new UIwidget(UIrect{100, 200, 200, 20});
    EditVolumeW* slider = nullptr;
};

} // namespace

TEST_F(Slider, EndsAndDraggingPastThem)
{
    struct Case {
        int pressX, dragX, value;
    } cases[] = {{100, 100, 0}, {299, 299, 253}, {150, 50, 0}, {150, 450, 255}, {200, 200, 127}};
    for (const Case& c : cases) {
        input.pressAt(c.pressX, 210);
        step();
        EXPECT_EQ(uiCapturedWidget, slider);
        input.settle();
        input->buttons = MouseLeft;
        input.moveTo(c.dragX, 400);
        step();
        EXPECT_EQ(slider->value, c.value) << c.pressX << " -> " << c.dragX;
        input.releaseAt(c.dragX, 400);
        step();
        EXPECT_EQ(uiCapturedWidget, nullptr);
        input.settle();
        step();
    }
}

TEST_F(Slider, APressOutsideThatMovesInChangesNothing)
{
    slider->value = 77;
    input.pressAt(50, 210);
    step();
    input.settle();
    input->buttons = MouseLeft;
    input.moveTo(200, 210);
    step();
    EXPECT_EQ(slider->value, 77);
    EXPECT_EQ(uiCapturedWidget, nullptr);
}

TEST_F(Slider, LetsGoWhenDisabledDetachedOrDeactivated)
{
    for (int how = 0; how < 3; ++how) {
        input.pressAt(150, 210);
        step();
        ASSERT_EQ(uiCapturedWidget, slider);
        input.settle();
        input->buttons = MouseLeft;
        if (how == 0) {
            holder->setEnabled(false);
            step();
            holder->setEnabled(true);
        } else if (how == 1) {
            page.removeChild(holder);
            page.addChild(holder);
        } else {
            EditVolumeW::releaseHeld();
        }
        EXPECT_EQ(uiCapturedWidget, nullptr) << how;
        input.settle();
        step();
    }
}

TEST(Credits, RestartsOnlyAfterTheLastLineHasLeftAndAHiddenRestartStaysHidden)
{
    UIwidget frame(UIrect{0, 0, 300, 200});
    auto* text = new UIwidgetT(UIrect{0, 0, 300, 500}, nullptr, u"credits");
    frame.addChild(text);
    CreditsW* credits = new CreditsW(&frame);
    credits->restart(true);
    EXPECT_FLOAT_EQ(text->y, 200);
    // 700 pixels at 40 a second: 17.5 s until the bottom line passes the top.
    for (int i = 0; i < 17400 / 100; ++i)
        frame.update(100);
    EXPECT_LT(text->y, -490);
    frame.update(200);
    EXPECT_FLOAT_EQ(text->y, 200);
    credits->restart(false);
    EXPECT_FALSE(text->isVisible());
    EXPECT_FLOAT_EQ(text->y, 200);
    credits->restart(true);
    EXPECT_TRUE(text->isVisible());
}

// The slider draws the filled bar's left part to the value and the empty
// bar's rest beside it, and nothing more: at the ends one of the two is
// missing, and a disabled slider shows empty whatever its value.
TEST_F(Slider, DrawsOnlyTheFilledAndTheEmptyBar)
{
    std::unique_ptr<UIResourceSet> resources;
    {
        RecordingRenderer loading;
        resources = loadProjectUi();
    }
    ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
    uiResources = resources.get();
    const UIrect full = *resources->rects.get(uires::rect::RECT_VOLUME_FULL);
    const UIrect empty = *resources->rects.get(uires::rect::RECT_VOLUME_EMPTY);
    struct Case {
        int value;
        bool enabled;
    } cases[] = {{0, true}, {51, true}, {255, true}, {200, false}};
    for (const Case& c : cases) {
        slider->value = c.value;
        slider->setEnabled(c.enabled);
        RecordingRenderer g;
        slider->draw(&g);
        const float f = c.enabled ? c.value / 255.0f : 0.0f;
        // Each call: the screen rectangle (x, y, w, h), then the source one.
        std::vector<std::vector<float>> want;
        if (f > 0)
            want.push_back({100, 200, f * 200, full.h, full.x, full.y, f * full.w, full.h});
        if (f < 1)
            want.push_back({100 + f * 200, 200, 200 - f * 200, empty.h, empty.x + f * full.w, empty.y,
                            empty.w - f * full.w, empty.h});
        const auto calls = g.callsOf("drawSpriteRectSubColour");
        ASSERT_EQ(calls.size(), want.size()) << "value " << c.value << (c.enabled ? "" : ", disabled");
        for (size_t i = 0; i < want.size(); ++i)
            for (size_t k = 0; k < want[i].size(); ++k)
                EXPECT_NEAR(calls[i].args[k], want[i][k], 1e-3f) << "value " << c.value << ", call " << i;
    }
    uiResources = nullptr;
}

// The slider's draw stands in place of the widget's own: its visible bit,
// its alpha and its children play no part, only the UI's global alpha.
TEST_F(Slider, DrawsItselfWhateverItsOwnVisibleBitAndAlpha)
{
    RecordingRenderer g;
    std::unique_ptr<UIResourceSet> resources = loadProjectUi();
    ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
    uiResources = resources.get();
    slider->value = 128;
    slider->setVisible(false);
    slider->alpha = 64;
    slider->addChild(new UIwidgetT(UIrect{0, 0, 50, 20}, resources->fonts.get(uires::font::FONT_TEXT), u"child"));
    const int savedAlpha = uiGlobalAlpha;
    uiGlobalAlpha = 128;
    g.clearCalls();
    slider->draw(&g);
    uiGlobalAlpha = savedAlpha;
    const auto bars = g.callsOf("drawSpriteRectSubColour");
    ASSERT_EQ(bars.size(), 2u);
    for (const RecordedCall& c : bars)
        EXPECT_EQ(c.colour, 0x7FFFFFFFu) << "white at the global alpha alone";
    EXPECT_EQ(g.calls.size(), bars.size()) << "nothing of the child";
    uiResources = nullptr;
}
