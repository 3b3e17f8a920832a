/*
 * Checks the store of named blobs that is kept as one scrambled registry value, both through its
 * own calls and with damaged values built byte by byte. storedValue and plain take a saved value
 * back to its unscrambled bytes, putU32 and putRecord append to those bytes, and sealed turns them
 * into a storable value again. Tests that reach the registry create the ScopedRegistryHome before
 * the RegKey, so the key is destroyed first.
 */
#include "engine/RegBlobStore.h"

#include "engine/QMByteBuffer.h"
#include "engine/RegKey.h"
#include "support/TestRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using testsupport::ScopedRegistryHome;

namespace {

constexpr char kPath[] = "Software\\BlobTest";

std::vector<std::uint8_t> storedValue(RegKey& key, const char* name)
{
    int size = key.valueSize(name);
    // A missing value has size -1; without this check the cast would ask the vector for a huge
    // size.
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    key.readBinary(name, bytes.data(), size, nullptr, 0);
    return bytes;
}

// The plain bytes of a value: check word, then records.
std::vector<std::uint8_t> plain(std::vector<std::uint8_t> value)
{
    RegBlobStore::unscramble(value.data(), static_cast<int32_t>(value.size()));
    return value;
}

// Puts the check word into bytes 0 to 3, low byte first, then scrambles the whole value, check
// word included. The input must already hold four bytes for the check word. With fixCheck false
// the old word stays, so a changed record no longer matches it.
std::vector<std::uint8_t> sealed(std::vector<std::uint8_t> plainBytes, bool fixCheck = true)
{
    if (fixCheck) {
        // Taken over the plain bytes after the word itself, so it has to be computed before
        // scramble runs.
        std::uint32_t check =
            RegBlobStore::checkWord(plainBytes.data() + 4, static_cast<int32_t>(plainBytes.size() - 4));
        for (int i = 0; i < 4; ++i)
            plainBytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(check >> (8 * i));
    }
    RegBlobStore::scramble(plainBytes.data(), static_cast<int32_t>(plainBytes.size()));
    return plainBytes;
}

// Appends v low byte first: 100 goes in as the bytes 64 00 00 00 in hex.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Neither the name nor the data gets a terminator; their lengths alone mark where they end. The
// name "cut" with no data takes 4 + 3 + 4 = 11 bytes.
void putRecord(std::vector<std::uint8_t>& out, const std::string& name, const std::string& data)
{
    putU32(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    putU32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Walks the list from its head, so a comparison checks the order of the records as well as their
// names.
std::vector<std::string> names(const RegBlobStore& store)
{
    std::vector<std::string> out;
    for (const RegBlobRecord* r = store.head(); r; r = r->next)
        out.emplace_back(r->name.c_str());
    return out;
}

} // namespace

TEST(RegBlobStore, EmptyStoreSavesFourBytesAndLoadsBackEmpty)
{
    ScopedRegistryHome home("blob");
    RegKey key(kPath, true);
    RegBlobStore store;
    ASSERT_TRUE(store.save(key, "hsData"));
    // With no records the value is the check word alone.
    EXPECT_EQ(key.valueSize("hsData"), 4);
    RegBlobStore loaded;
    EXPECT_TRUE(loaded.load(key, "hsData"));
    EXPECT_EQ(loaded.head(), nullptr);
    EXPECT_FALSE(loaded.load(key, "missing"));
}

TEST(RegBlobStore, GetMakesTheRecordFromTheWholeDefault)
{
    RegBlobStore store;
    std::uint8_t def[16];
    for (int i = 0; i < 16; ++i)
        def[i] = static_cast<std::uint8_t>(i + 1);
    std::uint8_t out[8] = {};
    // The caller takes only 8 bytes, but the new record must hold all 16 of the default, as
    // recordSize shows below.
    EXPECT_TRUE(store.get("hsData", out, 8, def, 16));
    EXPECT_EQ(out[7], 8);
    EXPECT_EQ(store.recordSize("HSDATA"), 16);
    EXPECT_EQ(store.recordSize("other"), 0);
}

TEST(RegBlobStore, SetWithOtherLetterCaseReplacesTheRecord)
{
    RegBlobStore store;
    store.set("Scores", "abcdef", 6);
    store.set("sCORES", "xy", 2);
    // The record keeps the spelling it was first set with, while size and data come from the last
    // set.
    EXPECT_EQ(names(store), (std::vector<std::string>{"Scores"}));
    std::uint8_t out[6] = {};
    store.get("scores", out, 6, nullptr, 0);
    EXPECT_EQ(store.recordSize("scores"), 2);
    EXPECT_EQ(std::memcmp(out, "xy", 2), 0);
}

TEST(RegBlobStore, SaveLoadSaveKeepsTheRecordsInReverseOrder)
{
    ScopedRegistryHome home("blob");
    RegKey key(kPath, true);
    RegBlobStore store;
    store.set("first", "1111", 4);
    store.set("second", "", 0);
    store.set("third", "333", 3);
    ASSERT_TRUE(store.save(key, "v"));
    std::vector<std::uint8_t> saved = storedValue(key, "v");
    // The check word takes 4 bytes, and each record 8 for its two lengths plus name and data: 4 +
    // 17 + 14 + 16 = 51.
    EXPECT_EQ(saved.size(), 4u + (8 + 5 + 4) + (8 + 6) + (8 + 5 + 3));

    RegBlobStore loaded;
    ASSERT_TRUE(loaded.load(key, "v"));
    EXPECT_EQ(names(loaded), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(loaded.recordSize("third"), 3);
    ASSERT_TRUE(loaded.save(key, "v2"));
    RegBlobStore again;
    ASSERT_TRUE(again.load(key, "v2"));
    // One round of save and load lists the records in the order they were set; a second round
    // gives back the order of the first store.
    EXPECT_EQ(names(again), names(store));
    std::uint8_t out[4] = {};
    again.get("FIRST", out, 4, nullptr, 0);
    EXPECT_EQ(std::memcmp(out, "1111", 4), 0);
    // The stored bytes do not show the record names as plain text.
    EXPECT_EQ(std::string(saved.begin(), saved.end()).find("first"), std::string::npos);
}

TEST(RegBlobStore, LoadAddsToTheRecordsHeld)
{
    ScopedRegistryHome home("blob");
    RegKey key(kPath, true);
    RegBlobStore store;
    store.set("a", "1", 1);
    ASSERT_TRUE(store.save(key, "v"));
    RegBlobStore other;
    other.set("b", "2", 1);
    ASSERT_TRUE(other.load(key, "v"));
    // Loading does not clear the list, and the loaded record goes ahead of the one already held.
    EXPECT_EQ(names(other), (std::vector<std::string>{"a", "b"}));
}

// Damaged values: the load fails; records read before a cut stay.
TEST(RegBlobStore, DamagedValuesFailToLoad)
{
    ScopedRegistryHome home("blob");
    RegKey key(kPath, true);
    RegBlobStore good;
    good.set("keep", "data", 4);
    ASSERT_TRUE(good.save(key, "v"));
    const std::vector<std::uint8_t> base = plain(storedValue(key, "v"));

    std::vector<std::uint8_t> flipped = base;
    flipped.back() ^= 0x01; // a record byte changed, check word kept

    // Taking 2 of the second record's 11 bytes away leaves only half of its data length field.
    std::vector<std::uint8_t> cut = base;
    putRecord(cut, "cut", "");
    cut.erase(cut.end() - 2, cut.end()); // second record's data length runs past the end

    std::vector<std::uint8_t> longData = base;
    putU32(longData, 1);
    longData.push_back('n');
    putU32(longData, 100); // claims 100 bytes, holds 1
    longData.push_back('x');

    std::vector<std::uint8_t> negativeName = base;
    // As a signed 32-bit length this is -1.
    putU32(negativeName, 0xFFFFFFFFu);

    std::vector<std::uint8_t> negativeData = base;
    putU32(negativeData, 1);
    negativeData.push_back('n');
    // As a signed 32-bit length this is the lowest value there is, so a comparison with the bytes
    // left would not be enough to refuse it.
    putU32(negativeData, 0x80000000u);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> value;
        std::vector<std::string> kept;
    };
    // The first case keeps its old check word, so no record is taken. The next four carry a
    // matching one, which lets the load reach "keep" before it meets the damage. Three bytes are
    // too few for a check word.
    const std::vector<Case> cases = {
        {"byte changed", sealed(flipped, false), {}},
        {"truncated record", sealed(cut), {"keep"}},
        {"data past the end", sealed(longData), {"keep"}},
        {"negative name length", sealed(negativeName), {"keep"}},
        {"negative data length", sealed(negativeData), {"keep"}},
        {"three bytes", {1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(key.writeBinary("bad", c.value.data(), static_cast<int>(c.value.size())));
        RegBlobStore store;
        EXPECT_FALSE(store.load(key, "bad")) << c.what;
        EXPECT_EQ(names(store), c.kept) << c.what;
    }
    // A value that exists but holds no bytes also fails, unlike the four bytes an empty store
    // saves.
    ASSERT_TRUE(key.writeBinary("empty", nullptr, 0));
    RegBlobStore store;
    EXPECT_FALSE(store.load(key, "empty"));
}

TEST(RegBlobStore, ScrambleDependsOnPositionAndState)
{
    std::vector<std::uint8_t> zeros(8, 0);
    RegBlobStore::scramble(zeros.data(), 8);
    // Equal input bytes must not come out equal at positions 0 and 1.
    EXPECT_NE(zeros[0], zeros[1]);
    // A change in one byte carries into every byte after it.
    std::vector<std::uint8_t> a(6, 0x11), b(6, 0x11);
    // The buffers differ at index 1 only, so byte 0 still matches after scrambling and bytes 1 to
    // 5 do not. Unscrambling has to undo the whole chain.
    b[1] = 0x12;
    RegBlobStore::scramble(a.data(), 6);
    RegBlobStore::scramble(b.data(), 6);
    EXPECT_EQ(a[0], b[0]);
    for (int i = 1; i < 6; ++i)
        EXPECT_NE(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)]) << i;
    RegBlobStore::unscramble(b.data(), 6);
    EXPECT_EQ(b, (std::vector<std::uint8_t>{0x11, 0x12, 0x11, 0x11, 0x11, 0x11}));
}
