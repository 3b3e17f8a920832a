/*
 * Runs the window sizing rule over a table of drags and checks both of its results: the rectangle
 * it returns and the client size it leaves in the remembered values. The dragged edge or corner
 * picks the side that leads, and the other side follows at 4:3, cut to whole pixels.
 */
#include "app/SizingRule.h"

#include <gtest/gtest.h>

namespace {

// Frame of 3 pixels on every side and a caption of 19: a client area of
// W x H needs a window of (W + 6) x (H + 25).
const FrameMetrics kFrame{3, 3, 19};

struct SizingCase {
    const char* what;
    SizingEdge edge;
    SizingRect proposed;
    // The client size before the drag; in the corner rows the side that moved further from it
    // leads.
    int rememberedW, rememberedH;
    SizingRect expected;
    int clientW, clientH;
};

class SizingRuleTable : public ::testing::TestWithParam<SizingCase> {};

TEST_P(SizingRuleTable, KeepsTheClientAreaFourToThree)
{
    const SizingCase& c = GetParam();
    // Copies, because the rule reads the remembered size from them and writes the new one back.
    int w = c.rememberedW, h = c.rememberedH;
    const SizingRect out = applySizingRule(c.edge, c.proposed, kFrame, w, h);
    EXPECT_EQ(out.left, c.expected.left);
    EXPECT_EQ(out.top, c.expected.top);
    EXPECT_EQ(out.right, c.expected.right);
    EXPECT_EQ(out.bottom, c.expected.bottom);
    EXPECT_EQ(w, c.clientW);
    EXPECT_EQ(h, c.clientH);
}

// Dragging the right edge to 1006 gives a client width of 1000, so the height is 750 and the
// bottom 750 + 25 = 775. TopLeft adds 100 to the width and 50 to the height, so the width leads:
// 900 gives 675, and the top moves to 625 - 700 = -75. In the tie both grow by 50 and the height
// leads: 650 * 4 / 3 is cut to 866.
INSTANTIATE_TEST_SUITE_P(
    Table, SizingRuleTable,
    ::testing::Values(
        SizingCase{"AlreadyFourToThree", SizingEdge::Right, {0, 0, 806, 625}, 800, 600, {0, 0, 806, 625}, 800, 600},
        SizingCase{"RightEdgeSetsHeight", SizingEdge::Right, {0, 0, 1006, 625}, 800, 600, {0, 0, 1006, 775}, 1000, 750},
        SizingCase{"LeftEdgeKeepsTop", SizingEdge::Left, {-200, 0, 806, 625}, 800, 600, {-200, 0, 806, 775}, 1000, 750},
        SizingCase{"BottomEdgeSetsWidth", SizingEdge::Bottom, {0, 0, 806, 725}, 800, 600, {0, 0, 939, 725}, 933, 700},
        SizingCase{"TopEdgeKeepsLeft", SizingEdge::Top, {0, -100, 806, 625}, 800, 600, {0, -100, 939, 625}, 933, 700},
        SizingCase{"TopLeftFollowsWidth",
                   SizingEdge::TopLeft,
                   {-100, -50, 806, 625},
                   800,
                   600,
                   {-100, -75, 806, 625},
                   900,
                   675},
        SizingCase{"TopRightFollowsHeight",
                   SizingEdge::TopRight,
                   {0, -100, 816, 625},
                   800,
                   600,
                   {0, -100, 939, 625},
                   933,
                   700},
        SizingCase{"BottomLeftFollowsWidth",
                   SizingEdge::BottomLeft,
                   {-200, 0, 806, 635},
                   800,
                   600,
                   {-200, 0, 806, 775},
                   1000,
                   750},
        SizingCase{"BottomRightTieFollowsHeight",
                   SizingEdge::BottomRight,
                   {0, 0, 856, 675},
                   800,
                   600,
                   {0, 0, 872, 675},
                   866,
                   650},
        SizingCase{"TruncatedHeight", SizingEdge::Right, {0, 0, 807, 625}, 800, 600, {0, 0, 807, 625}, 801, 600},
        SizingCase{"TruncatedWidth", SizingEdge::Bottom, {0, 0, 806, 626}, 800, 600, {0, 0, 807, 626}, 801, 601}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
