/*
 * Checks the score tables and the global settings by going in through the game's functions and
 * looking at the registry store directly, or the other way round. Both fixtures build on
 * StoreTest, whose store can be reopened as a new run would find it. The tables and GlobalSettings
 * are shared state, so a test that wants its answer from the store resets memory before it loads
 * again. The score tests load first, because a load also writes default records for missing
 * values, and later checks compare against those. The parsing test works on plain text and needs
 * no store.
 */
#include "state/HighScores.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "StateFixture.h"
#include "engine/RegBlobStore.h"
#include "engine/RegKey.h"
#include "engine/Settings.h"

namespace {

class Scores : public statetest::StoreTest {
protected:
    // Goes round the score functions and reads the raw text, so a check sees what was written and
    // not what memory holds. The fallback has no comma, so it can't be mistaken for a stored
    // record.
    std::string stored(const char* table, const char* value)
    {
        // The level tables 0, 1 and 2 are the keys "r", "s" and "t" with the place as value name;
        // the top scores share "b".
        RegKey key((std::string(kProgramKeyPath) + "\\scores\\" + table).c_str(), false);
        return key.readString(value, "(missing)").c_str();
    }
};

// Returning a std::u16string makes EXPECT_EQ compare the text itself, whatever form the entry
// keeps it in.
std::u16string nameOf(const HighScoreEntry& e) { return e.name; }

} // namespace

TEST_F(Scores, LevelRecordsOnlyTakeHigherScores)
{
    ASSERT_TRUE(loadHighScores());
    EXPECT_EQ(stored("r", "19"), "0,---"); // missing values are written back
    EXPECT_TRUE(setLevelRecord(1, 4, 5000, u"Ann"));
    // An equal score is refused, so the first player to reach 5000 keeps the record.
    EXPECT_FALSE(setLevelRecord(1, 4, 5000, u"Bob"));
    EXPECT_EQ(nameOf(levelRecord(1, 4)), u"Ann");
    EXPECT_TRUE(setLevelRecord(1, 4, 5001, u"Bob"));
    // No save was called here: setLevelRecord itself writes an accepted record to the store.
    EXPECT_EQ(stored("s", "4"), "5001,Bob");
    // The three calls step just outside the ranges, which are tables 0 to 2 and places 0 to 19.
    EXPECT_FALSE(setLevelRecord(3, 0, 99, u"X"));
    EXPECT_FALSE(setLevelRecord(-1, 0, 99, u"X"));
    EXPECT_FALSE(setLevelRecord(0, 20, 99, u"X"));
    // Indices outside the tables, negative ones too, reach only the spare entry.
    EXPECT_EQ(&levelRecord(-1, 0), &levelRecord(0, 20));
    EXPECT_EQ(&topScore(0, -1), &levelRecord(3, 0));
    // Without this the two address checks above would also pass if every index led to the spare
    // entry.
    EXPECT_NE(&levelRecord(0, 0), &levelRecord(0, 20));

    home.reopen();
    // Memory is cleared before the load, so the 5001 below can come from the store alone.
    resetHighScores();
    ASSERT_TRUE(loadHighScores());
    EXPECT_EQ(levelRecord(1, 4).score, 5001);
    EXPECT_EQ(nameOf(levelRecord(1, 4)), u"Bob");
}

TEST_F(Scores, TopFiveInsertsBelowEqualScores)
{
    ASSERT_TRUE(loadHighScores());
    // Sets up a full table in memory. Inserting 300 ties with place 2, so the new entry lands at
    // place 3, 200 moves down to place 4 and 100 falls off the end.
    const int scores[] = {500, 400, 300, 200, 100};
    for (int i = 0; i < 5; ++i) {
        topScore(2, i).score = scores[i];
        topScore(2, i).setName(u"old");
    }
    EXPECT_EQ(insertTopScore(2, 300, u"New"), 3);
    EXPECT_EQ(topScore(2, 2).score, 300);
    EXPECT_EQ(nameOf(topScore(2, 2)), u"old");
    EXPECT_EQ(topScore(2, 3).score, 300);
    EXPECT_EQ(nameOf(topScore(2, 3)), u"New");
    EXPECT_EQ(topScore(2, 4).score, 200); // 100 dropped out
    EXPECT_EQ(stored("b", "23"), "300,New");

    // A score not above the fifth goes nowhere and saves nothing.
    topScore(5, 0).score = 77; // changed in memory only
    EXPECT_EQ(insertTopScore(2, 50, u"Low"), -1);
    // After the insert above the fifth score is 200, so this is a tie with the last place and is
    // refused too.
    EXPECT_EQ(insertTopScore(2, 200, u"Tie"), -1);
    EXPECT_EQ(insertTopScore(9, 1000, u"X"), -1);
    // Had one of the refused inserts saved the tables, the 77 set in memory would show here. The
    // default record is the one the load wrote back.
    EXPECT_EQ(stored("b", "50"), "0,---");
}

// The value named "12" below "b" is table 1, place 2.
TEST_F(Scores, TopScoreValueNamesAreTableThenPlace)
{
    {
        // The inner block closes both keys before the load reads the values.
        RegKey key((std::string(kProgramKeyPath) + "\\scores\\b").c_str(), true);
        key.writeString("12", "777,Zed");
        RegKey t((std::string(kProgramKeyPath) + "\\scores\\t").c_str(), true);
        t.writeString("7", "42,Tiki Ann");
    }
    ASSERT_TRUE(loadHighScores());
    EXPECT_EQ(topScore(1, 2).score, 777);
    EXPECT_EQ(nameOf(topScore(1, 2)), u"Zed");
    EXPECT_EQ(levelRecord(2, 7).score, 42);
    disableHighScoreSave();
    EXPECT_FALSE(saveHighScores());
    EXPECT_TRUE(setLevelRecord(0, 0, 10, u"After")); // kept in memory, not saved
    // The load had already written this default, and the record of 10 set after saving was
    // disabled has not replaced it.
    EXPECT_EQ(stored("r", "0"), "0,---");
}

TEST_F(Scores, AStoredRecordReadSavedAndReadAgainIsTheSameRecord)
{
    // Each stored text comes with the record it must read as. In the third case one blank and 40
    // letters are cut to 32 units, the blank and 31 letters. In the first, cutting 32 blanks and
    // "x" the same way would leave no word, so the blanks go instead. A byte such as E9 hex widens
    // with its sign to the unit FFE9 hex, and saving has to narrow it back to the same byte.
    const struct {
        std::string text;
        int score;
        std::u16string name;
    } cases[] = {
        // A word beyond the 32 units kept: the blanks before it give way.
        {"7," + std::string(32, ' ') + "x", 7, u"x"},
        {"7,\t" + std::string(40, ' ') + "Ann Lee", 7, u"Ann Lee"},
        {"8, " + std::string(40, 'n'), 8, u" " + std::u16string(31, u'n')},
        {"9,  Bo", 9, u"  Bo"},
        {"3,x" + std::string(40, ' '), 3, u"x" + std::u16string(31, u' ')},
        {"4,\xe9t\xe9", 4, u"\xffe9t\xffe9"},
        {"5," + std::string(32, ' '), 0, u"---"}, // no name at all: not a record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Clears the record of the case before, so a load that skipped the value could not pass on
        // old data.
        resetHighScores();
        {
            RegKey key((std::string(kProgramKeyPath) + "\\scores\\r").c_str(), true);
            ASSERT_TRUE(key.writeString("3", c.text.c_str()));
        }
        ASSERT_TRUE(loadHighScores());
        // This has to be a copy, since the reset and the second load below overwrite the table's
        // own entry.
        const HighScoreEntry first = levelRecord(0, 3);
        EXPECT_EQ(first.score, c.score);
        EXPECT_EQ(nameOf(first), c.name);
        // Saving writes the record in its settled form. Reading that back must give the same
        // record, or names would change a little with every run.
        ASSERT_TRUE(saveHighScores());
        resetHighScores();
        ASSERT_TRUE(loadHighScores());
        EXPECT_EQ(levelRecord(0, 3).score, first.score);
        EXPECT_EQ(nameOf(levelRecord(0, 3)), nameOf(first));
    }
}

TEST(ScoreValue, ParsesOnlyWholeEntries)
{
    // A number may have blanks before it but nothing between it and the comma, and blanks after
    // the comma belong to the name. A name that is empty or all blanks makes the whole entry
    // invalid.
    const struct {
        const char* text;
        bool parses;
        int score;
        const char16_t* name;
    } cases[] = {
        {"250,Ann Lee", true, 250, u"Ann Lee"},
        {"-5,Bob", true, -5, u"Bob"},
        {"7,a,b", true, 7, u"a,b"}, // the name is all after the first comma
        {" 12, x", true, 12, u" x"},
        {"250,", false, 0, nullptr},
        {"250, ", false, 0, nullptr},
        {"250", false, 0, nullptr},
        {"Ann", false, 0, nullptr},
        {",Ann", false, 0, nullptr},
        {"12x,Ann", false, 0, nullptr},
        {"99999999999,Big", false, 0, nullptr}, // outside 32 bits
        {"2147483647,Max", true, 2147483647, u"Max"},
        {"", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HighScoreEntry e;
        // A marker no case uses: a refused text must leave the entry as it was, with score 31 and
        // the name it was constructed with.
        e.score = 31;
        EXPECT_EQ(parseScoreValue(c.text, e), c.parses);
        if (c.parses) {
            EXPECT_EQ(e.score, c.score);
            EXPECT_EQ(nameOf(e), c.name);
        } else {
            EXPECT_EQ(e.score, 31);
            EXPECT_EQ(nameOf(e), u"---");
        }
    }
    HighScoreEntry e;
    // The limit applies to the whole text: "1," and 253 letters make 255 characters and pass, one
    // more is refused.
    EXPECT_FALSE(parseScoreValue((std::string("1,") + std::string(254, 'n')).c_str(), e)); // 256 long
    EXPECT_TRUE(parseScoreValue((std::string("1,") + std::string(253, 'n')).c_str(), e));
    EXPECT_EQ(std::u16string(e.name).size(), 32u); // cut to 32 units
}

namespace {

class Globals : public statetest::StoreTest {
protected:
    void writeTod(float hour)
    {
        uint32_t bits;
        // The setting is a float kept as its bit pattern in a dword, so 12.5 is stored as 41480000
        // hex. Copying the bytes also carries NaN and the infinities over unchanged.
        std::memcpy(&bits, &hour, 4);
        RegKey(kProgramKeyPath, true).writeDword("tod", static_cast<int>(bits));
    }
    // Stores the record through RegBlobStore, so its check holds and a load gets as far as reading
    // the entries. Damage to the record is then tested apart from damage to the stored value.
    void writeHsData(const std::vector<uint8_t>& record)
    {
        RegKey key(kProgramKeyPath, true);
        RegBlobStore store;
        store.set("hsData", record.data(), static_cast<int32_t>(record.size()));
        store.save(key, "hsData");
    }
    // Appends one entry: the score in four bytes, lowest first, a length byte, then the name
    // without a terminator. Score 900 with "A" gives 84 03 00 00 01 41 in hex. The length must fit
    // one byte.
    static void entry(std::vector<uint8_t>& out, int32_t score, const std::string& name)
    {
        for (int s = 0; s < 32; s += 8)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(score) >> s));
        out.push_back(static_cast<uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
    }
    void expectDefaults()
    {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(GlobalSettings::hallOfFame[i].score, 10000 - 1000 * i) << i;
            EXPECT_STREQ(GlobalSettings::hallOfFame[i].name.c_str(), "Quembry") << i;
        }
    }
};

} // namespace

TEST_F(Globals, TimeOfDayOutsideTheDayReadsAsEleven)
{
    // Each pair is the stored hour and the hour expected back. Midnight is 0 and valid, 24 is
    // already outside. NaN compares false with everything, so a check that merely refuses low and
    // high values would let it through.
    const float cases[][2] = {
        {12.5f, 12.5f},
        {0.0f, 0.0f},
        {30.0f, 23.0f},
        {24.0f, 23.0f},
        {-1.0f, 23.0f},
        {std::numeric_limits<float>::quiet_NaN(), 23.0f},
        {std::numeric_limits<float>::infinity(), 23.0f},
        {-std::numeric_limits<float>::infinity(), 23.0f},
    };
    for (const auto& c : cases) {
        writeTod(c[0]);
        loadGlobalSettings();
        EXPECT_EQ(GlobalSettings::tod, c[1]) << c[0];
    }
    // With the value gone, the load has to supply the default by itself.
    regDeleteValue(RegKey(kProgramKeyPath, true).handle(), "tod");
    loadGlobalSettings();
    EXPECT_EQ(GlobalSettings::tod, 23.0f);
    uint32_t bits = static_cast<uint32_t>(RegKey(kProgramKeyPath, true).readDword("tod", 0));
    float back;
    std::memcpy(&back, &bits, 4);
    EXPECT_EQ(back, 23.0f); // the default is written back
}

TEST_F(Globals, HallOfFameRoundTripAndDamage)
{
    expectDefaults();
    GlobalSettings::hallOfFame[0].name.assign("Ann");
    GlobalSettings::hallOfFame[0].score = 123456;
    // An empty name and a negative score are legal entries and must survive the round trip.
    GlobalSettings::hallOfFame[9].name.assign("");
    GlobalSettings::hallOfFame[9].score = -3;
    GlobalSettings::defaultProfile.assign("Ann");
    GlobalSettings::tod = 6.5f;
    ASSERT_TRUE(saveGlobalSettings());
    home.reopen();
    resetHallOfFame();
    loadGlobalSettings();
    EXPECT_STREQ(GlobalSettings::hallOfFame[0].name.c_str(), "Ann");
    EXPECT_EQ(GlobalSettings::hallOfFame[0].score, 123456);
    EXPECT_EQ(GlobalSettings::hallOfFame[9].score, -3);
    EXPECT_STREQ(GlobalSettings::hallOfFame[9].name.c_str(), "");
    EXPECT_EQ(GlobalSettings::hallOfFame[5].score, 5000);
    EXPECT_STREQ(GlobalSettings::defaultProfile.c_str(), "Ann");
    EXPECT_EQ(GlobalSettings::tod, 6.5f);

    // One changed byte of the stored value: the check fails, defaults come back.
    {
        RegKey key(kProgramKeyPath, true);
        std::vector<uint8_t> raw(static_cast<size_t>(key.valueSize("hsData")));
        ASSERT_GT(raw.size(), 12u);
        key.readBinary("hsData", raw.data(), static_cast<int>(raw.size()), nullptr, 0);
        // Flips a single bit in the middle and keeps the size, so nothing but the content gives
        // the damage away.
        raw[raw.size() / 2] ^= 0x40;
        key.writeBinary("hsData", raw.data(), static_cast<int>(raw.size()));
    }
    // Memory still holds the edited table, so finding the defaults afterwards shows that a failed
    // check replaces the rows.
    loadGlobalSettings();
    expectDefaults();
}

TEST_F(Globals, StoredTablesShortLongAndCut)
{
    std::vector<uint8_t> three;
    entry(three, 900, "A");
    entry(three, 800, "Bee");
    entry(three, 700, "");
    writeHsData(three);
    loadGlobalSettings();
    EXPECT_EQ(GlobalSettings::hallOfFame[0].score, 900);
    EXPECT_STREQ(GlobalSettings::hallOfFame[1].name.c_str(), "Bee");
    EXPECT_EQ(GlobalSettings::hallOfFame[2].score, 700);
    // A table shorter than ten rows is accepted, and the rows it lacks take their default scores.
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(GlobalSettings::hallOfFame[i].score, 10000 - 1000 * i); // 7000 .. 1000

    // One entry more than the table has rows: the whole record is refused, not just the extra one.
    std::vector<uint8_t> eleven;
    for (int i = 0; i < 11; ++i)
        entry(eleven, i, "x");
    writeHsData(eleven);
    loadGlobalSettings();
    expectDefaults();

    std::vector<uint8_t> cut = three;
    // The entries take 6, 8 and 5 bytes. Of these 19 bytes 16 remain, which leaves two of the last
    // score's four. The two whole entries before it are dropped as well.
    cut.resize(three.size() - 3); // the last entry ends inside its score
    writeHsData(cut);
    loadGlobalSettings();
    expectDefaults();

    std::vector<uint8_t> shortName;
    entry(shortName, 5, "Ann");
    // The length byte still says 3 while two letters follow.
    shortName.pop_back(); // the name ends early
    writeHsData(shortName);
    loadGlobalSettings();
    expectDefaults();
}

TEST_F(Globals, NothingIsSavedBeforeALoad)
{
    // A save before any load would put unread settings over the stored ones, so it has to fail and
    // leave the store alone.
    GlobalSettings::loaded = false;
    GlobalSettings::defaultProfile.assign("Never");
    EXPECT_FALSE(saveGlobalSettings());
    RegKey program(kProgramKeyPath, true);
    EXPECT_STRNE(program.readString("defaultProfile", "").c_str(), "Never");
}
