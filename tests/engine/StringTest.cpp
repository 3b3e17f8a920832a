/*
 * Checks the length, capacity, comparison and conversion rules of ByteString and WideString.
 * Capacity counts the terminator, and the tests pin its exact value after each growth, so a change
 * to the growth policy shows up here. The later tests cover conversion between the two classes,
 * case folding limited to ASCII, and the independence of copies and moved strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ByteString.h"
#include "engine/WideString.h"

namespace {

// Copies up to the first zero unit, so a test compares the text alone and not what may follow it
// in the buffer.
std::u16string units(const WideString& w) { return std::u16string(w.c_str()); }

TEST(ByteString, CapacityIsExactAndDefaultIs128)
{
    EXPECT_EQ(ByteString().capacity(), 128);
    EXPECT_EQ(ByteString().length(), 0);
    // Three characters and the terminator make 4, while a null pointer gets the default 128 like
    // the empty constructor.
    EXPECT_EQ(ByteString("abc").capacity(), 4);
    EXPECT_EQ(ByteString(static_cast<const char*>(nullptr)).capacity(), 128);

    ByteString s("abc");
    // append returns the new length, 3 + 2 = 5, and the buffer grows to exactly 6 with no slack.
    EXPECT_EQ(s.append("de"), 5);
    EXPECT_EQ(s.capacity(), 6);
    EXPECT_STREQ(s.c_str(), "abcde");
    s.assign("x");
    EXPECT_EQ(s.capacity(), 6) << "a shorter text reuses the buffer";
    s.assign("longer text");
    EXPECT_EQ(s.capacity(), 12);
}

TEST(ByteString, AssignNullEmptiesAndKeepsCapacity)
{
    ByteString s("hello world");
    int32_t cap = s.capacity();
    s.assign(static_cast<const char*>(nullptr));
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.capacity(), cap);
    s.append(nullptr);
    EXPECT_EQ(s.length(), 0);
}

TEST(ByteString, BufferWithinCapacityKeepsTheBuffer)
{
    ByteString s;
    char* before = s.buffer(0);
    // Requests for 0 and 128 both fit the default buffer, so the pointer stays the same. The
    // request for 300 gives a capacity of exactly 300, with nothing added for a terminator.
    EXPECT_EQ(s.buffer(128), before);
    EXPECT_EQ(s.capacity(), 128);
    char* grown = s.buffer(300);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(s.capacity(), 300);
}

TEST(ByteString, CompareNoCaseFoldsOnlyAsciiLetters)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"UI.UIE", "ui.uie", 0}, {"abc", "abd", -1},
        {"ab", "abc", -1},       {"\xC9", "\xE9", -1}, // bytes above ASCII compare by value
        {"[", "a", -1},                                // '[' lies between 'Z' and 'a'
        {"Bob", "bob", 0},
    };
    for (const Case& c : cases) {
        int r = ByteString(c.a).compareNoCase(c.b);
        // Reduces the result to -1, 0 or 1, since just its sign is checked. The '[' case also
        // shows that letters fold to lower case: folded to upper, 'a' (0x61) would become 0x41 and
        // sort before '[' (0x5B).
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(StringConversion, NarrowKeepsLowByteWidenSignExtends)
{
    const char16_t wide[] = {0x00E9, 0x0141, 0};
    ByteString narrow(wide);
    // Each unit becomes one byte by dropping its high half: 0x0141 turns into 0x41, the same byte
    // as 'A'.
    ASSERT_EQ(narrow.length(), 2);
    EXPECT_EQ(static_cast<unsigned char>(narrow.c_str()[0]), 0xE9);
    EXPECT_EQ(static_cast<unsigned char>(narrow.c_str()[1]), 0x41);

    WideString widened("\x41\xE9");
    // The byte 0xE9 is negative as a signed char and so widens to 0xFFE9; its low byte is still
    // 0xE9, which makes the way back exact.
    EXPECT_EQ(units(widened), (std::u16string{0x0041, 0xFFE9}));

    // A name that went to 8 bits and back narrows to the same bytes again.
    EXPECT_STREQ(ByteString(widened.c_str()).c_str(), "\x41\xE9");
}

TEST(WideString, CompareIsOrdinalOverUnsignedUnits)
{
    struct Case {
        std::u16string a, b;
        int expect;
    };
    const Case cases[] = {
        {u"a", u"b", -1},
        {u"abc", u"ab", 1},
        {u"same", u"same", 0},
        {u"", u"a", -1},
        {std::u16string{0xFFE9}, u"z", 1}, // units are unsigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(WideString(c.a.c_str()).compare(c.b.c_str()), c.expect);
}

TEST(WideString, CompareNoCaseFoldsAsciiOnly)
{
    EXPECT_EQ(WideString(u"Bob").compareNoCase(u"bOB"), 0);
    // U+00C9 and U+00E9 are a letter pair outside ASCII: not folded.
    EXPECT_NE(WideString(u"\u00C9").compareNoCase(u"\u00E9"), 0);
    // After folding, "ab" is the start of "abc", and the shorter text sorts first.
    EXPECT_LT(WideString(u"ab").compareNoCase(u"ABC"), 0);
}

TEST(WideString, LeftAppendAndAppendChar)
{
    WideString w(u"hello");
    EXPECT_EQ(units(w.left(3)), u"hel");
    EXPECT_EQ(units(w.left(100)), u"hello");
    // The largest 32-bit count is cut to the length like any other count that is too big, and is
    // not taken as -1.
    EXPECT_EQ(units(w.left(0xFFFFFFFFu)), u"hello");

    WideString grow(u"ab");
    // Two units get the default 128 here, unlike the exact fit of ByteString. Growth beyond that
    // is exact again: 200 + 1, then 202 + 1, then 203 + 1.
    EXPECT_EQ(grow.capacity(), 128);
    grow.assign(std::u16string(200, u'x').c_str());
    EXPECT_EQ(grow.capacity(), 201);
    EXPECT_EQ(grow.append(u"yz"), 202);
    EXPECT_EQ(grow.capacity(), 203);
    grow.appendChar(u'!');
    EXPECT_EQ(grow.capacity(), 204);
    EXPECT_EQ(grow.length(), 203);
    EXPECT_EQ(grow.c_str()[202], u'!');

    int32_t cap = grow.capacity();
    grow.assign(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(grow.length(), 0);
    EXPECT_EQ(grow.capacity(), cap);
}

TEST(Strings, CopiesAreIndependent)
{
    ByteString a("one");
    ByteString b = a;
    b.append("two");
    EXPECT_STREQ(a.c_str(), "one");
    ByteString moved = std::move(b);
    EXPECT_STREQ(moved.c_str(), "onetwo");
    // Reading b after the move is part of the contract under test: it must be an empty string and
    // not a null pointer.
    EXPECT_STREQ(b.c_str(), "") << "a moved-from string still owns a buffer";

    WideString w(u"x");
    WideString w2 = w;
    w2.appendChar(u'y');
    EXPECT_EQ(units(w), u"x");
    w = w2;
    EXPECT_EQ(units(w), u"xy");
}

} // namespace
