/*
 * Checks how money, counts and seconds become UTF-16 text, plus a bit counter. Three small helpers
 * hand each formatter a 32-unit buffer and return a string, so the table tests can compare by
 * value. The capacity test calls the formatters directly, since there the buffer and the returned
 * length matter.
 */
#include "state/TextFormat.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "state/UiIds.h"
#include "ui/UIResourceSet.h"

namespace {

std::u16string money(float amount)
{
    char16_t buf[32];
    formatMoney(buf, 32, amount);
    return buf;
}

std::u16string thousands(int n)
{
    char16_t buf[32];
    formatThousands(buf, 32, n);
    return buf;
}

std::u16string minSec(int s)
{
    char16_t buf[32];
    formatMinSec(buf, 32, s);
    return buf;
}

} // namespace

TEST(TextFormat, Money)
{
    // Whole dollars drop the cents, amounts under a dollar become two-digit cents, and zero is the
    // exception with $0. The half cent keeps truncation from losing one: 115.5 / 100 is 1.155,
    // which still cuts to 1.15.
    const struct {
        float amount;
        const char16_t* text;
    } cases[] = {
        {12.5f, u"$12.50"},
        {3.0f, u"$3"},
        {0.05f, u"05c"},
        {0.25f, u"25c"},
        {0.0f, u"$0"},
        {0.09f, u"09c"},
        {0.10f, u"10c"},
        {0.45f, u"44c"}, // stored just below 0.45: truncated
        {1.15f, u"$1.14"},
        {(115 + 0.5f) / 100, u"$1.15"}, // cents converted with the half cent
        {(300 + 0.5f) / 100, u"$3"},
        {(5 + 0.5f) / 100, u"05c"},
        {(99999 + 0.5f) / 100, u"$999.99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(money(c.amount), c.text) << c.amount;
}

TEST(TextFormat, ThousandsAndMinutes)
{
    // INT_MIN has no positive counterpart in an int, so a plain negation before grouping would
    // overflow.
    const struct {
        int n;
        const char16_t* text;
    } cases[] = {
        {1234567, u"1,234,567"},      {-1234, u"-1,234"},   {1000, u"1,000"}, {999, u"999"}, {0, u"0"}, {-7, u"-7"},
        {INT_MIN, u"-2,147,483,648"}, {100000, u"100,000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thousands(c.n), c.text) << c.n;
    EXPECT_EQ(minSec(125), u"2:05");
    EXPECT_EQ(minSec(59), u"0:59");
    EXPECT_EQ(minSec(3600), u"60:00");
}

// The separator is the first character of the UI file's text for it.
TEST(TextFormat, SeparatorComesFromTheUiStrings)
{
    UIResourceSet set;
    set.strings.allocate(StateUi::kStrThousandsSeparator + 1);
    set.strings.entries[StateUi::kStrThousandsSeparator] = new char16_t[3]{u'.', u'x', 0};
    UIResourceSet* saved = uiResources;
    uiResources = &set;
    EXPECT_EQ(thousands(1234567), u"1.234.567");
    // uiResources points at a local, so it must be put back before set leaves scope.
    uiResources = saved;
}

// Output never runs past the capacity, terminator included.
TEST(TextFormat, CapacityCutsTheText)
{
    char16_t buf[8];
    std::fill(std::begin(buf), std::end(buf), u'#');
    // Capacity 4 holds three units and the terminator at buf[3], so the filler at buf[4] must
    // survive.
    EXPECT_EQ(formatMoney(buf, 4, 12.5f), 3);
    EXPECT_EQ(std::u16string(buf), u"$12");
    EXPECT_EQ(buf[4], u'#');
    EXPECT_EQ(formatThousands(buf, 5, -1234567), 4);
    EXPECT_EQ(std::u16string(buf), u"-1,2");
    EXPECT_EQ(formatText(buf, 1, "%s", "long"), 0);
    EXPECT_EQ(buf[0], 0);
    // The literal is split because \xA35 would be read as one hex escape.
    EXPECT_EQ(formatText(buf, 8, "%s!",
                         "\xA3"
                         "5"),
              3);
    EXPECT_EQ(std::u16string(buf), u"\u00A35!"); // bytes become units, unsigned
}

TEST(Bits, CountBits)
{
    EXPECT_EQ(countBits(0), 0);
    EXPECT_EQ(countBits(0xF0F0u), 8);
    EXPECT_EQ(countBits(0xFFFFFFFFu), 32);
}
