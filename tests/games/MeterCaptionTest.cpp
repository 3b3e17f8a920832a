// The popping stacks' caption beside their time meter is drawn dark, as the
// game draws it, over the jungle backdrop: what lies under its letters must
// be light enough for them to read. Over the dark leaves at the screen's
// left edge the letters were barely darker than the leaves.
#include "support/LayoutOnDevice.h"

#include <memory>
#include <vector>

#include "games/MeterCaption.h"
#include "support/ProjectLayout.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

using namespace dxtest;

namespace {

class MeterCaption : public LayoutOnDevice {};

int luminance(uint32_t argb)
{
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (299 * r + 587 * g + 114 * b) / 1000;
}

TEST_F(MeterCaption, ThePoppingStacksCaptionReadsOverItsBackdrop)
{
    ASSERT_TRUE(startWithLayout()) << "the sample UI file is built with the tests";
    UIwidget* backdrop = set->widgetTrees.get(uires::tree::TREE_POPPING_BACKDROP);
    ASSERT_NE(backdrop, nullptr);
    backdrop->place();
    auto picture = [&](bool caption) {
        frame();
        backdrop->draw(g.get());
        if (caption)
            games::drawTimeMeterCaption(g.get(), 0xC0000000u, 330, 200); // as the popping stacks draw it
        g->endFrame();
        std::vector<uint32_t> px;
        std::shared_ptr<SoftSurface> s = backBuffer();
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                px.push_back(s->pixel(x, y));
        return px;
    };
    const std::vector<uint32_t> under = picture(false), with = picture(true);
    // The letters are where the caption changed the picture.
    long letters = 0, underSum = 0, letterSum = 0;
    for (size_t i = 0; i < under.size(); ++i)
        if (luminance(under[i]) - luminance(with[i]) > 8) {
            ++letters;
            underSum += luminance(under[i]);
            letterSum += luminance(with[i]);
        }
    ASSERT_GT(letters, 200) << "the caption is drawn";
    const long underMean = underSum / letters, letterMean = letterSum / letters;
    EXPECT_GE(underMean, 160) << "what lies under the letters is dark";
    EXPECT_GE(underMean - letterMean, 100)
        << "the letters (" << letterMean << ") stand out little from what lies under "
        << "them (" << underMean << ")";
}

} // namespace
