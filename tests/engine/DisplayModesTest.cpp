/*
 * Drives DisplayModes against a fake display adapter, so mode choice and switching can be checked
 * without touching a real screen. A test fills the fake's desktop and mode list, builds
 * DisplayModes over it and calls enumerate(), which settles the best mode per table entry; the
 * queries and set() then work from those results. The fake stays shared after construction, so a
 * later change to its desktop or list counts from the next enumerate(). Requested switches land in
 * the fake's switched list, where the outcome of set() and apply() is checked. Entries are indices
 * 0 to 14 of DisplayModes::table.
 */
#include "engine/DisplayModes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Leaves the orientation fields as DisplayMode starts them; the orientation test sets them itself.
DisplayMode mode(int w, int h, int bpp, int hz)
{
    DisplayMode m;
    m.width = w;
    m.height = h;
    m.bitsPerPixel = bpp;
    m.refresh = hz;
    return m;
}

// A display whose mode list is a table; switches are recorded.
class FakeAdapter : public DisplayAdapter {
public:
    // Tests that set no desktop depend on this default: it makes 32-bit modes preferred and rules
    // out table entries larger than 1024x768.
    DisplayMode desktop = mode(1024, 768, 32, 60);
    std::vector<DisplayMode> modes;
    std::vector<DisplayMode> switched;
    bool refuseSwitch = false;
    int restores = 0;

    bool currentMode(DisplayMode& m) override
    {
        m = desktop;
        return true;
    }
    // An index past the end answers false, which is the signal that stops an enumeration.
    bool enumMode(int n, DisplayMode& m) override
    {
        if (n < 0 || n >= static_cast<int>(modes.size()))
            return false;
        m = modes[n];
        return true;
    }
    // Size, depth and refresh must all equal those of one listed mode; orientation is not
    // compared. With just 800x600 listed, 640x480 fails here.
    bool testMode(const DisplayMode& m) override
    {
        for (const DisplayMode& x : modes)
            if (x.width == m.width && x.height == m.height && x.bitsPerPixel == m.bitsPerPixel &&
                x.refresh == m.refresh)
                return true;
        return false;
    }
    // The request is recorded before the answer is given, so a refused switch still shows up in
    // switched.
    bool switchTo(const DisplayMode& m) override
    {
        switched.push_back(m);
        return !refuseSwitch;
    }
    bool restoreDesktop() override
    {
        ++restores;
        return true;
    }
};

// One row of the choice table: the display to fake, the entry to ask about and the answers
// expected. The rows below are brace-initialised by position, so a change in field order must be
// made there too.
struct Pick {
    const char* what;
    DisplayMode desktop;
    std::vector<DisplayMode> modes;
    // Index into DisplayModes::table. In the rows below, entry 1 stands for 800x600 and entry 9
    // takes a 1280x720 mode.
    int entry;
    bool has16, has32;
    DisplayMode bestAny; // width 0: none
    DisplayMode best32;  // width 0: not checked
};

class DisplayModesPick : public ::testing::TestWithParam<Pick> {};

TEST_P(DisplayModesPick, ChoosesTheBestModeOfTheEntry)
{
    const Pick& p = GetParam();
    FakeAdapter adapter;
    adapter.desktop = p.desktop;
    adapter.modes = p.modes;
    DisplayModes modes(adapter);
    // The fake must be filled before this call, because enumerate() takes the desktop and the
    // modes from it.
    modes.enumerate();
    EXPECT_EQ(modes.has16(p.entry), p.has16);
    EXPECT_EQ(modes.has32(p.entry), p.has32);
    if (p.bestAny.width) {
        // A fatal check: if the entry is empty the row stops here, and bestAny() is not asked for
        // a mode that does not exist.
        ASSERT_TRUE(modes.hasAny(p.entry));
        EXPECT_EQ(modes.bestAny(p.entry).bitsPerPixel, p.bestAny.bitsPerPixel);
        EXPECT_EQ(modes.bestAny(p.entry).refresh, p.bestAny.refresh);
        EXPECT_EQ(modes.bestAny(p.entry).width, p.bestAny.width);
    } else {
        EXPECT_FALSE(modes.hasAny(p.entry));
    }
    // Zero width skips the check; it does not mean that no 32-bit mode is expected. Several rows
    // leave it unset although has32 is true.
    if (p.best32.width) {
        EXPECT_EQ(modes.best32(p.entry).bitsPerPixel, p.best32.bitsPerPixel);
        EXPECT_EQ(modes.best32(p.entry).refresh, p.best32.refresh);
    }
}

const DisplayMode none{};

// The rows set one rule against another. On a 32-bit desktop a 32-bit mode at 85 Hz beats a 16-bit
// one at 60 Hz, so depth outweighs refresh rate. On a 16-bit desktop the 24-bit and 32-bit modes
// at 60 Hz tie, and the first listed stays. List order is part of a row: where one mode must
// outscore another, the winner is listed second, so that merely keeping the first mode would fail.
INSTANTIATE_TEST_SUITE_P(Table, DisplayModesPick,
                         ::testing::Values(Pick{"60 Hz beats 75 Hz",
                                                mode(1024, 768, 32, 60),
                                                {mode(800, 600, 32, 75), mode(800, 600, 32, 60)},
                                                1,
                                                false,
                                                true,
                                                mode(800, 600, 32, 60),
                                                none},
                                           Pick{"75 Hz beats 50 Hz",
                                                mode(1024, 768, 32, 60),
                                                {mode(800, 600, 32, 50), mode(800, 600, 32, 75)},
                                                1,
                                                false,
                                                true,
                                                mode(800, 600, 32, 75),
                                                none},
                                           Pick{"equal scores keep the earlier mode",
                                                mode(1024, 768, 16, 60),
                                                {mode(800, 600, 24, 60), mode(800, 600, 32, 60)},
                                                1,
                                                false,
                                                true,
                                                mode(800, 600, 24, 60),
                                                none},
                                           Pick{"16-bit desktop prefers 16-bit, best32 still kept",
                                                mode(1024, 768, 16, 60),
                                                {mode(800, 600, 32, 60), mode(800, 600, 16, 60)},
                                                1,
                                                true,
                                                true,
                                                mode(800, 600, 16, 60),
                                                mode(800, 600, 32, 60)},
                                           Pick{"32-bit desktop prefers 32-bit",
                                                mode(1024, 768, 32, 60),
                                                {mode(800, 600, 16, 60), mode(800, 600, 32, 85)},
                                                1,
                                                true,
                                                true,
                                                mode(800, 600, 32, 85),
                                                none},
                                           Pick{"an 8-bit mode is never chosen",
                                                mode(1024, 768, 8, 60),
                                                {mode(800, 600, 8, 60)},
                                                1,
                                                false,
                                                false,
                                                none,
                                                none},
                                           Pick{"only the exact size wins",
                                                mode(1024, 768, 32, 60),
                                                {mode(800, 601, 32, 60), mode(801, 600, 32, 60)},
                                                1,
                                                false,
                                                false,
                                                none,
                                                none},
                                           Pick{"an entry bigger than the desktop gets nothing",
                                                mode(1024, 768, 32, 60),
                                                {mode(1280, 1024, 32, 60)},
                                                4,
                                                false,
                                                false,
                                                none,
                                                none},
                                           Pick{"wide entry 9 uses a 1280x720 mode",
                                                mode(1920, 1080, 32, 60),
                                                {mode(1280, 720, 32, 60)},
                                                9,
                                                false,
                                                true,
                                                mode(1280, 720, 32, 60),
                                                none}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores here, so "60
                             // Hz beats 75 Hz" becomes 60_Hz_beats_75_Hz. Names must also be
                             // unique, so two rows may not differ in punctuation alone.
                             std::string name = info.param.what;
                             // isalnum is undefined for negative values other than EOF, hence the
                             // cast to unsigned char.
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// On this 16-bit desktop a 16-bit mode scores 45 and a 32-bit one 40, so the matching depth is
// worth 5. Going from 60 Hz to 1 Hz costs the 32-bit mode 10, which leaves 30. A depth of 8 bits,
// or a width of 640 where entry 1 needs 800, drops the score to -70.
TEST(DisplayModes, ScoresFollowTheRule)
{
    FakeAdapter adapter;
    adapter.desktop = mode(1024, 768, 16, 60);
    DisplayModes modes(adapter);
    modes.enumerate();
    EXPECT_EQ(modes.score(1, mode(800, 600, 16, 60)), 45);
    EXPECT_EQ(modes.score(1, mode(800, 600, 32, 60)), 40);
    EXPECT_EQ(modes.score(1, mode(800, 600, 8, 60)), -70);
    EXPECT_EQ(modes.score(1, mode(800, 600, 32, 1)), 30);
    EXPECT_EQ(modes.score(1, mode(640, 600, 32, 60)), -70);
}

// At 60 Hz the turned mode would beat the 75 Hz one, as the first table row shows, so an answer of
// 75 proves that it was passed over.
TEST(DisplayModes, ModesWithAnotherOrientationAreSkipped)
{
    FakeAdapter adapter;
    DisplayMode turned = mode(800, 600, 32, 60);
    turned.hasOrientation = true;
    turned.orientation = 1;
    adapter.modes = {turned, mode(800, 600, 32, 75)};
    DisplayModes modes(adapter);
    modes.enumerate();
    EXPECT_EQ(modes.bestAny(1).refresh, 75);
}

TEST(DisplayModes, DesktopOf1024x768LeavesLargerEntriesEmpty)
{
    FakeAdapter adapter;
    // Each table entry gets a mode of its own size, so an entry that ends up empty was ruled out
    // by the desktop and not by a gap in the list.
    for (const DisplayModes::Entry& e : DisplayModes::table)
        adapter.modes.push_back(mode(e.modeWidth, e.modeHeight, 32, 60));
    DisplayModes modes(adapter);
    EXPECT_TRUE(modes.enumerate());
    // This list and the next together cover all 15 entries, so each one is checked as either empty
    // or filled.
    for (int i : {3, 4, 5, 9, 10, 11, 12, 13, 14})
        EXPECT_FALSE(modes.hasAny(i)) << "entry " << i;
    for (int i : {0, 1, 2, 6, 7, 8})
        EXPECT_TRUE(modes.hasAny(i)) << "entry " << i;
    EXPECT_EQ(modes.fallbackIndex(), 6);
    EXPECT_TRUE(modes.any32());
    EXPECT_FALSE(modes.any16());
}

// The mode list stays empty throughout, so the fallback index here follows from the desktop size
// alone: 320x200 gives 0 and 512x384 gives 6.
TEST(DisplayModes, FallbackIndexOnSmallDesktops)
{
    FakeAdapter adapter;
    adapter.desktop = mode(320, 200, 32, 60);
    DisplayModes modes(adapter);
    EXPECT_FALSE(modes.enumerate());
    EXPECT_EQ(modes.fallbackIndex(), 0);

    adapter.desktop = mode(512, 384, 32, 60);
    modes.enumerate();
    EXPECT_EQ(modes.fallbackIndex(), 6);
}

TEST(DisplayModes, GameSizeOutsideTheTableLeavesTheOutputs)
{
    // Unlikely starting values, so that a failed call which still wrote to its outputs would be
    // noticed.
    int w = -7, h = -8;
    EXPECT_FALSE(DisplayModes::gameSize(15, w, h));
    EXPECT_FALSE(DisplayModes::gameSize(-1, w, h));
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -8);
    EXPECT_TRUE(DisplayModes::gameSize(14, w, h));
    EXPECT_EQ(w, 1152);
    EXPECT_EQ(h, 864);
}

TEST(DisplayModes, SetPicksTheDepthAndFallsBackToBestAny)
{
    FakeAdapter adapter;
    adapter.modes = {mode(800, 600, 32, 60)};
    DisplayModes modes(adapter);
    modes.enumerate();

    ASSERT_TRUE(modes.set(1, 16)); // no 16-bit mode: the best overall
    ASSERT_EQ(adapter.switched.size(), 1u);
    EXPECT_EQ(adapter.switched[0].bitsPerPixel, 32);

    // Once both depths are listed, the 32-bit desktop still makes the 32-bit mode the best
    // overall. Getting 16 bits below therefore shows that the requested depth is tried before
    // bestAny().
    adapter.modes.push_back(mode(800, 600, 16, 60));
    modes.enumerate();
    adapter.switched.clear();
    ASSERT_TRUE(modes.set(1, 16));
    EXPECT_EQ(adapter.switched.back().bitsPerPixel, 16);
    ASSERT_TRUE(modes.set(1, 32));
    EXPECT_EQ(adapter.switched.back().bitsPerPixel, 32);

    // Two different failures: 15 is one past the table, while 2 is a valid entry that enumerate()
    // left empty.
    EXPECT_FALSE(modes.set(15, 32));
    EXPECT_FALSE(modes.set(2, 32)); // 1024x768: nothing in the list
}

TEST(DisplayModes, ApplyReportsAFailedSwitch)
{
    FakeAdapter adapter;
    adapter.modes = {mode(800, 600, 32, 60)};
    DisplayModes modes(adapter);
    modes.enumerate();
    // The mode is listed and passes testMode(), so the failures below come from the switch itself,
    // and set() has to hand that failure on.
    adapter.refuseSwitch = true;
    EXPECT_FALSE(modes.apply(mode(800, 600, 32, 60)));
    EXPECT_FALSE(modes.set(1, 32));
    // Refused attempts were recorded too, so the list is emptied before checking that no switch is
    // tried.
    adapter.switched.clear();
    EXPECT_FALSE(modes.apply(mode(640, 480, 32, 60))); // fails the test: never switched
    EXPECT_TRUE(adapter.switched.empty());
}

} // namespace
