// What the profile reads from the UI file and shows through the hooks the
// layers above install.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "StateFixture.h"
#include "state/UiIds.h"
#include "ui/UIResourceSet.h"

namespace {

// A resource set whose strings name their own index ("s144") and whose
// rects carry their index in x.
class ProfileUi : public statetest::StoreTest {
protected:
    void SetUp() override
    {
        statetest::StoreTest::SetUp();
        set.strings.allocate(300);
        for (int i = 0; i < 300; ++i) {
            const std::string digits = std::to_string(i);
            const std::u16string text = u"s" + std::u16string(digits.begin(), digits.end());
            // The extra unit holds the terminating zero, which the copy on the next line brings
            // along: "s144" takes five units.
            set.strings.entries[i] = new char16_t[text.size() + 1];
            std::copy(text.c_str(), text.c_str() + text.size() + 1, set.strings.entries[i]);
        }
        set.rects.allocate(600);
        // Rects exist only for indexes 280 to 599, which covers every frame the tests look up (288
        // to 598).
        for (int i = 280; i < 600; ++i)
            set.rects.entries[i] = new UIrect{static_cast<float>(i), 0, 1, 1};
        saved = uiResources;
        uiResources = &set;
    }
    void TearDown() override
    {
        // The base tears down while the set is still installed; the old pointer goes back only
        // after that. It must go back here, since uiResources points at a member that dies with
        // the fixture.
        statetest::StoreTest::TearDown();
        uiResources = saved;
    }

    UIResourceSet set;
    UIResourceSet* saved = nullptr;
};

// Turns a null title into visible text, so a missing string fails the comparison instead of
// building a string from null.
std::u16string u16(const char16_t* s) { return s ? s : u"(null)"; }

std::vector<std::pair<int, bool>> g_covers;  // cover, locked
// Keeps just the last state reported for each pair, while g_covers keeps every call in order.
std::map<std::pair<int, int>, bool> g_marks; // (cover, mark) -> shown
void recordCover(int cover, bool locked, bool) { g_covers.push_back({cover, locked}); }
void recordMark(int cover, int mark, bool shown, bool) { g_marks[{cover, mark}] = shown; }

} // namespace

TEST_F(ProfileUi, TitlesComeFromTheStringTable)
{
    PelnoraProfile& p = select(u"Ann");
    EXPECT_EQ(u16(p.fireworkSet.title), u"s284");
    EXPECT_EQ(u16(p.fruitSet.title), u"s285");
    EXPECT_EQ(u16(p.tikiSet.title), u"s287");
    EXPECT_EQ(u16(p.fireworkSet.badgeTitle(0)), u"s92");
    EXPECT_EQ(u16(p.fruitSet.badgeTitle(10)), u"s91");
    EXPECT_EQ(u16(p.tikiSet.badgeTitle(4)), u"s107");
    // The expected numbers fit twenty consecutive names per set: 144 + 0, 164 + 3 and 184 + 19.
    EXPECT_EQ(u16(p.fireworkSet.level(0)->name), u"s144");
    EXPECT_EQ(u16(p.fruitSet.level(3)->name), u"s167"); // challenge rounds too
    EXPECT_EQ(u16(p.tikiSet.level(19)->name), u"s203");
}

TEST_F(ProfileUi, AwardIconsAndFrames)
{
    const std::pair<int, int> frames[] = {{10, 290},  {12, 288},  {16, 300}, {22, 299},
                                          {200, 591}, {204, 598}, {207, 597}};
    for (auto [award, rect] : frames) {
        ASSERT_NE(awardIconFrame(award), nullptr) << award;
        EXPECT_EQ(awardIconFrame(award)->x, rect) << award;
    }
    // 9, 23, 199 and 208 lie just outside the two award ranges sampled above.
    for (int none : {0, 9, 23, 199, 208, -1})
        EXPECT_EQ(awardIconFrame(none), nullptr) << none;
    EXPECT_EQ(awardIconTexture(10), nullptr); // no pictures in this set
}

// The nine doors of the volcano area follow the announced bits.
TEST_F(ProfileUi, UnlocksShowOnTheDoorsAndMarks)
{
    // The recorders write to globals, which outlive a test, so both start empty here.
    g_covers.clear();
    g_marks.clear();
    stateHooks.showUnlockWidget = &recordCover;
    stateHooks.burstWidgetSparkles = &recordMark;
    PelnoraProfile& p = select(u"Doors");
    for (int s = 0; s < 3; ++s)
        p.set(s).setCompleted(4); // level 5 everywhere: 0x600, and 0x10 for the stall
    for (int i : {3, 7})
        p.tikiSet.setCompleted(i);
    p.refreshUnlocks(false);
    // The doors follow the announced bits, so the earned ones are copied over before showUnlocks
    // runs.
    for (int s = 0; s < 3; ++s)
        p.set(s).announced = p.set(s).earned;
    p.showUnlocks(true);
    std::map<int, bool> locked;
    // A cover may be reported more than once; later calls overwrite earlier ones, so the final
    // state counts.
    for (auto [cover, isLocked] : g_covers)
        locked[cover] = isLocked;
    ASSERT_EQ(locked.size(), 9u);
    for (auto [cover, isLocked] : locked)
        EXPECT_EQ(isLocked, cover != uires::wid::W_DOOR_RUN_EASY) << cover;
    for (int m = 0; m < 3; ++m)
        EXPECT_TRUE((g_marks[{uires::wid::W_DOOR_RUN_EASY, m}])) << m;
    EXPECT_TRUE((g_marks[{uires::wid::W_DOOR_POPPING, 0}])); // tiki challenges 4 and 8
    EXPECT_TRUE((g_marks[{uires::wid::W_DOOR_POPPING, 1}]));
    // Indexing the map gives false for a pair never reported, so a mark left alone counts as
    // hidden too.
    EXPECT_FALSE((g_marks[{uires::wid::W_DOOR_POPPING, 2}]));
    EXPECT_FALSE((g_marks[{uires::wid::W_DOOR_POPPING, 3}]));
    EXPECT_FALSE((g_marks[{uires::wid::W_DOOR_SNAP, 0}]));
    // Indexes 3 and 7 add the two low bits, making 0x603; announcing and showing leave newUnlocks
    // as it was.
    EXPECT_EQ(p.tikiSet.newUnlocks, 0x600 | 3);
}
