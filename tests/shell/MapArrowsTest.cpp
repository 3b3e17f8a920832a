// The map's arrows on the real game with a store whose every level is done,
// as the soak run's store has it: the map opens at the set's end, tells the
// last level's trophy, and its view goes on past the last level as every
// unlock's does: the first press of "<" brings the view back onto the last
// level, and each press after it moves the choice one level back, the
// landscape following once the choice leaves the end levels that share the
// rightmost view.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "FlowRun.h"
#include "shell/MapMode.h"
#include "shell/ScreenSwitch.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

namespace {

struct SetCase {
    const char* name;
    int set;
    int sign; // the title screen's way to the set's map
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

const SetCase kSets[] = {
    {"firework", 0, uires::evl::EVL_FRONT_FIREWORK_MAP},
    {"fruit", 1, uires::evl::EVL_FRONT_SMOOTHIE_MAP},
    {"tiki", 2, uires::evl::EVL_FRONT_TIKI_MAP},
};

class MapArrows : public FlowRun, public ::testing::WithParamInterface<SetCase> {};

TEST_P(MapArrows, FromTheEndOfADoneSetTheFirstBackPressIsSilentAndEachAfterMovesTheChoiceOneLevel)
{
    const SetCase& c = GetParam();
    load();
    ASSERT_TRUE(selectProfile(u"Done"));
    drawEvery = 0;
    PelnoraProfile* profile = currentProfile();
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < LevelSetProgress::kCount; ++i) {
            profile->set(s).unlock(i);
            profile->set(s).setCompleted(i);
        }
    profile->refreshUnlocks(false);
    for (int s = 0; s < 3; ++s)
        profile->set(s).announced = profile->set(s).earned;
    profile->refreshUnlocks(false);
    LevelSetProgress& set = profile->set(c.set);
    const int last = set.count - 1;

    switchSubGame(ScreenFrontend, nullptr, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600));
    frames(120);
    ASSERT_TRUE(clickId(c.sign));
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 600));
    // The last level's trophy is told and closed; the map then rests on the end.
    UIwidget* holder = uiResources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER);
    ASSERT_TRUE(framesUntil(
        [&] {
            if (UIwidget* close = holder && holder->parent ? findClickableIn(holder) : nullptr)
                clickWidget(close);
            return !profile->isHelpUnseen(MapMode::helpBit(c.set)) && MapMode::unlockStep == 0 &&
                   findClickable(uires::evl::EVL_MAP_PREV) != nullptr;
        },
        3000))
        << c.name;
    frames(60);
    EXPECT_EQ(set.current, last) << c.name;
    EXPECT_EQ(MapMode::viewIndex, last + 1) << c.name << ": the view went on past the set's last level";
    EXPECT_FLOAT_EQ(MapMode::scroll, 1) << c.name;
    ASSERT_TRUE(clickId(uires::evl::EVL_MAP_PREV)) << c.name;
    frames(30);
    EXPECT_EQ(MapMode::viewIndex, last) << c.name << ": the first press brings the view onto the last level";
    EXPECT_EQ(set.current, last) << c.name;
    EXPECT_FLOAT_EQ(MapMode::scroll, 1) << c.name;

    // Back through the four end levels, which share the rightmost view, to
    // the first that scrolls: one level a press.
    for (int expected = last - 1; expected >= last - 4; --expected) {
        ASSERT_TRUE(clickId(uires::evl::EVL_MAP_PREV)) << c.name;
        frames(30);
        EXPECT_EQ(MapMode::viewIndex, expected) << c.name;
        EXPECT_EQ(set.current, expected) << c.name << ": the marked level follows each press";
    }
    const float target = MapMode::scrollTarget(last - 4, set.count);
    ASSERT_LT(target, 1.0f);
    EXPECT_LT(std::fabs(MapMode::scroll - target), 0.3f * (1.0f - target))
        << c.name << ": the landscape has eased most of the way to the level";
}

INSTANTIATE_TEST_SUITE_P(Sets, MapArrows, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
