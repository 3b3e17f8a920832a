/*
 * Checks how RegKey opens keys and reads and writes typed values, above all what a read does when
 * the value is missing or does not fit. On an open key such a read also stores its default, so a
 * later valueSize or typeOf sees the new value; a null default of length 0 stores nothing. Without
 * an open key a read just answers the default. The lower-level reg functions on key.handle() show
 * the stored type or store bytes under a chosen one.
 */
#include "engine/RegKey.h"
#include "support/TestRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using testsupport::ScopedRegistryHome;

namespace {

constexpr char kPath[] = "Software\\KeyTest";

RegType typeOf(RegKey& key, const char* name)
{
    RegType type = RegType::None;
    std::size_t size = 0;
    // The null data pointer asks for type and size alone.
    regQueryValue(key.handle(), name, &type, nullptr, &size);
    return type;
}

} // namespace

TEST(RegKey, OpenWithoutCreateFailsOnAMissingKey)
{
    ScopedRegistryHome home("regkey");
    RegKey key(kPath, false);
    EXPECT_FALSE(key.isOpen());
    // A failed open leaves the object usable: the same one can now create the key, and after that
    // opening without the create flag works too.
    EXPECT_TRUE(key.open(kPath, true));
    EXPECT_TRUE(key.open(kPath, false)); // reopening closes the old handle first
    key.close();
    EXPECT_FALSE(key.isOpen());
}

TEST(RegKey, WithoutAKeyReadsAnswerTheDefaultAndWritesFail)
{
    ScopedRegistryHome home("regkey");
    RegKey key;
    EXPECT_EQ(key.readDword("d", 7), 7);
    EXPECT_STREQ(key.readString("s", "text").c_str(), "text");
    EXPECT_EQ(key.valueSize("d"), -1);
    EXPECT_FALSE(key.writeDword("d", 1));
    EXPECT_FALSE(key.writeString("s", "x"));
    EXPECT_FALSE(key.writeBinary("b", "x", 1));
    const std::uint8_t def[4] = {1, 2, 3, 4};
    std::uint8_t out[8] = {};
    // Only the 2 bytes that fit are copied and counted, so out[2] keeps its 0.
    EXPECT_EQ(key.readBinary("b", out, 2, def, 4), 2);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(key.readBinary("b", out, 8, nullptr, 0), 0);
    // Nothing was written anywhere.
    RegKey check(kPath, false);
    EXPECT_FALSE(check.isOpen());
}

TEST(RegKey, MissingValuesAreWrittenBackWithTheirDefaults)
{
    ScopedRegistryHome home("regkey");
    {
        RegKey key(kPath, true);
        EXPECT_EQ(key.readDword("d", -5), -5);
        EXPECT_STREQ(key.readString("s", "hello").c_str(), "hello");
        const std::uint8_t def[3] = {9, 8, 7};
        std::uint8_t out[3] = {};
        EXPECT_EQ(key.readBinary("b", out, 3, def, 3), 3);
        EXPECT_EQ(key.readBinary("none", out, 3, nullptr, 0), 0);
    }
    // The block above has ended, so its key is already destroyed when the registry home is
    // reopened.
    home.reopen();
    RegKey key(kPath, false);
    ASSERT_TRUE(key.isOpen());
    EXPECT_EQ(key.valueSize("d"), 4);
    EXPECT_EQ(typeOf(key, "d"), RegType::Dword);
    // The default differs from the value written before, so -5 can only come from the store.
    EXPECT_EQ(key.readDword("d", 0), -5);
    // Five letters and the terminator.
    EXPECT_EQ(key.valueSize("s"), 6);
    EXPECT_EQ(typeOf(key, "s"), RegType::String);
    EXPECT_EQ(key.valueSize("b"), 3);
    EXPECT_EQ(typeOf(key, "b"), RegType::Binary);
    EXPECT_EQ(key.valueSize("none"), -1);
}

// readDword takes the raw bytes of any value that fits in four.
TEST(RegKey, ReadDwordOfStoredValues)
{
    ScopedRegistryHome home("regkey");
    struct Case {
        const char* what;
        RegType type;
        std::vector<std::uint8_t> stored;
        int expected;
        // True when the read puts the default, as a dword, in place of the stored value.
        bool replaced;
    };
    // Bytes count from the lowest up and absent high ones are 0: 34 12 gives 0x1234, and an empty
    // value gives 0, not the default 128. Five bytes do not fit, so the default is answered and
    // stored.
    const std::vector<Case> cases = {
        {"dword", RegType::Dword, {0x78, 0x56, 0x34, 0x12}, 0x12345678, false},
        {"negative", RegType::Dword, {0xFF, 0xFF, 0xFF, 0xFF}, -1, false},
        {"string of 3", RegType::String, {'a', 'b', 0}, 0x006261, false},
        {"string of 4", RegType::String, {'a', 'b', 'c', 0}, 0x00636261, false},
        {"string of 5", RegType::String, {'a', 'b', 'c', 'd', 0}, 128, true},
        {"short binary", RegType::Binary, {0x34, 0x12}, 0x1234, false},
        {"empty", RegType::Binary, {}, 0, false},
    };
    RegKey key(kPath, true);
    for (const Case& c : cases) {
        // Stored without RegKey's own write calls, so that each case can pick its type and size.
        ASSERT_EQ(regSetValue(key.handle(), c.what, c.type, c.stored.data(), c.stored.size()), RegStatus::Ok);
        EXPECT_EQ(key.readDword(c.what, 128), c.expected) << c.what;
        EXPECT_EQ(typeOf(key, c.what), c.replaced ? RegType::Dword : c.type) << c.what;
    }
}

// A string read takes at most 2047 stored bytes, counting a terminator if there is one. 2046
// letters and a terminator just fit; one letter more makes 2048, and the 4 bytes of "def" replace
// the value.
TEST(RegKey, ReadStringLimitsAndUnterminatedText)
{
    ScopedRegistryHome home("regkey");
    RegKey key(kPath, true);
    std::string longest(2046, 'x'); // 2047 bytes with its terminator
    ASSERT_TRUE(key.writeString("longest", longest.c_str()));
    EXPECT_EQ(key.readString("longest", "def").length(), 2046);

    std::string tooLong(2047, 'y'); // 2048 bytes
    ASSERT_TRUE(key.writeString("tooLong", tooLong.c_str()));
    EXPECT_STREQ(key.readString("tooLong", "def").c_str(), "def");
    EXPECT_EQ(key.valueSize("tooLong"), 4);

    // The stored text has no terminator, so readString has to end it itself.
    ASSERT_EQ(regSetValue(key.handle(), "raw", RegType::String, "abc", 3), RegStatus::Ok);
    EXPECT_STREQ(key.readString("raw", "def").c_str(), "abc");
    std::vector<char> full(2047, 'z'); // exactly the limit and no terminator
    ASSERT_EQ(regSetValue(key.handle(), "fullRaw", RegType::Binary, full.data(), full.size()), RegStatus::Ok);
    // With no terminator among them, all 2047 bytes count as text, and the Binary type does not
    // matter.
    EXPECT_EQ(key.readString("fullRaw", "def").length(), 2047);
}

TEST(RegKey, ReadBinaryCopiesTheDefaultOnlyAsFarAsItFits)
{
    ScopedRegistryHome home("regkey");
    RegKey key(kPath, true);
    const std::uint8_t def[6] = {1, 2, 3, 4, 5, 6};
    std::uint8_t out[6] = {};
    EXPECT_EQ(key.readBinary("a", out, 4, def, 6), 4);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(key.valueSize("a"), 6); // the whole default was stored

    // A stored value too long for the buffer is replaced by the default.
    std::uint8_t big[10] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    ASSERT_TRUE(key.writeBinary("b", big, 10));
    std::memset(out, 0, sizeof out);
    // Ten stored bytes do not fit in six, so the 3 default bytes are answered and the stored value
    // shrinks to them.
    EXPECT_EQ(key.readBinary("b", out, 6, def, 3), 3);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(key.valueSize("b"), 3);

    ASSERT_TRUE(key.writeBinary("c", big, 5));
    // Five bytes fit in six: they come back with their own length, and the default plays no part.
    EXPECT_EQ(key.readBinary("c", out, 6, def, 6), 5);
    EXPECT_EQ(out[0], 7);
}
