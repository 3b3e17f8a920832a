/*
 * Holds the score tables and the global settings in memory and moves them to and from the
 * registry. Scores are text values under four keys: a load parses each into its entry, and an
 * accepted new score writes the tables out again. The global settings go separately under the
 * program key, with the ten-place table packed into one binary block. Each half has its own loaded
 * flag, and a save before the matching load writes nothing and returns false, so start-up defaults
 * cannot replace stored values.
 */
#include "state/HighScores.h"
#include "state/GameState.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/RegBlobStore.h"
#include "engine/RegKey.h"
#include "engine/Settings.h"
#include "engine/WideString.h"

namespace {

HighScoreEntry g_levels[kLevelSets][kLevelsPerSet];
HighScoreEntry g_top[kTopTables][kTopPlaces];
// Shared by every out-of-range lookup, so a value written through one bad index is seen through
// the next. No save reads it.
HighScoreEntry g_spare;
bool g_scoresLoaded = false;

constexpr char kScoresPath[] = "\\scores\\";
constexpr const char* kSetKeys[kLevelSets] = {"r", "s", "t"};
constexpr char kTopKey[] = "b";
// Parses to score 0 and the name "---", the same as a fresh HighScoreEntry.
constexpr char kMissingScore[] = "0,---";
constexpr char kHsData[] = "hsData";

ByteString scoresKeyPath(const char* leaf)
{
    ByteString path(kProgramKeyPath);
    path.append(kScoresPath);
    path.append(leaf);
    return path;
}

// The parse result is dropped on purpose of the entry's rule: a text that does not parse leaves
// the entry as it was in memory.
void readEntry(RegKey& key, const char* valueName, HighScoreEntry& entry)
{
    ByteString text = key.readString(valueName, kMissingScore);
    parseScoreValue(text.c_str(), entry);
}

bool writeEntry(RegKey& key, const char* valueName, const HighScoreEntry& entry)
{
    ByteString narrow(entry.name);
    // The lowest score takes 11 characters; with the comma, 32 name bytes and the terminator that
    // makes 45 of the 50. A longer narrowed name is cut by snprintf.
    char text[16 + HighScoreEntry::kMaxName + 2];
    std::snprintf(text, sizeof text, "%d,%s", static_cast<int>(entry.score), narrow.c_str());
    return key.writeString(valueName, text);
}

// Value names hold two ints at most; the room is for any int, so the
// compiler can see nothing is cut.
using ValueName = char[24];

void levelValueName(int level, ValueName& out) { std::snprintf(out, sizeof out, "%d", level); }
// Table 3, place 4 gives "34". The two numbers need no separator while both stay below 10.
void topValueName(int table, int place, ValueName& out) { std::snprintf(out, sizeof out, "%d%d", table, place); }

// Opens the four table keys in their order; false at the first that fails.
template <class Fn>
bool forEachTableKey(Fn&& fn)
{
    for (int set = 0; set < kLevelSets; ++set) {
        RegKey key(scoresKeyPath(kSetKeys[set]).c_str(), true);
        if (!key.isOpen() || !fn(key, set))
            return false;
    }
    // The set number -1 tells fn that this key holds the top-five tables. It is reached only if fn
    // returned true for all the level sets.
    RegKey key(scoresKeyPath(kTopKey).c_str(), true);
    return key.isOpen() && fn(key, -1);
}

} // namespace

void HighScoreEntry::setName(const char16_t* text)
{
    int i = 0;
    if (text)
        for (; i < kMaxName && text[i]; ++i)
            name[i] = text[i];
    // i is at most 32 here, the last index of the array, so the terminator always fits.
    name[i] = 0;
}

bool parseScoreValue(const char* text, HighScoreEntry& entry)
{
    if (!text || std::strlen(text) >= 256)
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The range is tested as well as errno because long may be wider than 32 bits. The comma must
    // follow the digits directly: "12,Bo" passes, "12 ,Bo" does not.
    if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX || *end != ',')
        return false;
    const char* rest = end + 1;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    // Looks at no more than n characters, so one test serves both the whole name and its first 32.
    // With 40 blanks before "Ann" the first 32 hold no word, and "Ann" alone is kept; "  Ann"
    // keeps its blanks.
    auto holdsWord = [&](const char* p, size_t n) {
        for (size_t i = 0; i < n && p[i]; ++i)
            if (!blank(p[i]))
                return true;
        return false;
    };
    if (!holdsWord(rest, std::strlen(rest)))
        return false;
    // Only the first units of the name are kept; where blanks would push the
    // whole word past them, the blanks go, so the kept name is the one that
    // is saved and read back.
    if (!holdsWord(rest, HighScoreEntry::kMaxName))
        while (blank(*rest))
            ++rest;
    entry.score = static_cast<int32_t>(value);
    WideString wide(rest);
    entry.setName(wide.c_str());
    return true;
}

HighScoreEntry& levelRecord(int set, int level)
{
    // The cast turns a negative index into a very large one, so a single comparison refuses both
    // ends.
    if (static_cast<unsigned>(set) >= kLevelSets || static_cast<unsigned>(level) >= kLevelsPerSet)
        return g_spare;
    return g_levels[set][level];
}

HighScoreEntry& topScore(int table, int place)
{
    if (static_cast<unsigned>(table) >= kTopTables || static_cast<unsigned>(place) >= kTopPlaces)
        return g_spare;
    return g_top[table][place];
}

bool setLevelRecord(int set, int level, int score, const char16_t* name)
{
    if (static_cast<unsigned>(set) >= kLevelSets || static_cast<unsigned>(level) >= kLevelsPerSet)
        return false;
    HighScoreEntry& entry = g_levels[set][level];
    if (entry.score >= score)
        return false;
    entry.score = score;
    entry.setName(name);
    // The save's result is not passed on: with saving off, the record still changes in memory and
    // the caller still gets true.
    saveHighScores();
    return true;
}

int insertTopScore(int table, int score, const char16_t* name)
{
    if (static_cast<unsigned>(table) >= kTopTables)
        return -1;
    HighScoreEntry* row = g_top[table];
    int place = 0;
    // Takes the row as already in descending order. With 50, 40, 40, 20, 10 and a new 40 it stops
    // at place 3; 20 moves to place 4 and 10 drops out.
    while (place < kTopPlaces && row[place].score >= score)
        ++place;
    if (place == kTopPlaces)
        return -1;
    // Runs from the last place upwards so that each entry is copied before it is overwritten.
    for (int i = kTopPlaces - 1; i > place; --i)
        row[i] = row[i - 1];
    row[place].score = score;
    row[place].setName(name);
    saveHighScores();
    return place;
}

void readLevelRecords(RegKey& key, int set)
{
    if (static_cast<unsigned>(set) >= kLevelSets)
        return;
    ValueName name;
    for (int level = 0; level < kLevelsPerSet; ++level) {
        levelValueName(level, name);
        readEntry(key, name, g_levels[set][level]);
    }
}

void readTopScores(RegKey& key, int table)
{
    if (static_cast<unsigned>(table) >= kTopTables)
        return;
    ValueName name;
    for (int place = 0; place < kTopPlaces; ++place) {
        topValueName(table, place, name);
        readEntry(key, name, g_top[table][place]);
    }
}

bool writeLevelRecords(RegKey& key, int set)
{
    if (static_cast<unsigned>(set) >= kLevelSets)
        return false;
    ValueName name;
    bool ok = true;
    for (int level = 0; level < kLevelsPerSet; ++level) {
        levelValueName(level, name);
        // The write stands before "&& ok" so that it still runs after an earlier one failed; the
        // other way round, one failure would skip the rest.
        ok = writeEntry(key, name, g_levels[set][level]) && ok;
    }
    return ok;
}

bool writeTopScores(RegKey& key, int table)
{
    if (static_cast<unsigned>(table) >= kTopTables)
        return false;
    ValueName name;
    bool ok = true;
    for (int place = 0; place < kTopPlaces; ++place) {
        topValueName(table, place, name);
        ok = writeEntry(key, name, g_top[table][place]) && ok;
    }
    return ok;
}

bool loadHighScores()
{
    // Cleared first, so a load that fails part-way leaves saving off and the half-read tables
    // cannot overwrite the stored ones.
    g_scoresLoaded = false;
    RegBatch batch; // the defaults of missing records, written at once
    RegKey program(kProgramKeyPath, true);
    if (!program.isOpen())
        return false;
    // The callback always returns true, so ok is false only when a table key could not be opened;
    // unreadable values do not fail the load.
    const bool ok = forEachTableKey([](RegKey& key, int set) {
        if (set >= 0)
            readLevelRecords(key, set);
        else
            for (int table = 0; table < kTopTables; ++table)
                readTopScores(key, table);
        return true;
    });
    g_scoresLoaded = ok;
    return ok;
}

bool saveHighScores()
{
    if (!g_scoresLoaded)
        return false;
    RegBatch batch; // the four tables in one write
    return forEachTableKey([](RegKey& key, int set) {
        if (set >= 0)
            return writeLevelRecords(key, set);
        bool ok = true;
        for (int table = 0; table < kTopTables; ++table)
            ok = writeTopScores(key, table) && ok;
        return ok;
    });
}

// Scores go on changing in memory; saving resumes only after another successful loadHighScores.
void disableHighScoreSave() { g_scoresLoaded = false; }

// Touches memory only. With the flag cleared, the emptied tables cannot be saved over the stored
// scores before the next load.
void resetHighScores()
{
    g_scoresLoaded = false;
    for (auto& set : g_levels)
        for (auto& e : set)
            e = HighScoreEntry{};
    for (auto& table : g_top)
        for (auto& e : table)
            e = HighScoreEntry{};
    g_spare = HighScoreEntry{};
}

namespace GlobalSettings {
ByteString defaultProfile;
float tod = kDefaultHour;
HallOfFameEntry hallOfFame[kHallOfFameSize];
bool loaded = false;
} // namespace GlobalSettings

void resetHallOfFame()
{
    for (int i = 0; i < GlobalSettings::kHallOfFameSize; ++i) {
        GlobalSettings::hallOfFame[i].name.assign("Quembry");
        // Runs from 10000 at the first place down to 1000 at the tenth.
        GlobalSettings::hallOfFame[i].score = 10000 - 1000 * i;
    }
}

// Each entry is a four-byte score, low byte first, one length byte, then the name without a
// terminator. Score 1000 with "Ann" is E8 03 00 00 03 and three letters, 8 bytes in all.
void readHallOfFame(const uint8_t* bytes, int32_t size)
{
    resetHallOfFame();
    // Entries gather here and are copied only once the whole block has been read, so a damaged
    // block never leaves a mix. A sound block of three entries replaces the first three places and
    // leaves the defaults in the other seven.
    HallOfFameEntry read[GlobalSettings::kHallOfFameSize];
    int count = 0;
    int32_t at = 0;
    while (at < size) {
        if (count == GlobalSettings::kHallOfFameSize || size - at < 5) {
            resetHallOfFame();
            return;
        }
        uint32_t raw = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                       static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
        const int n = bytes[at + 4];
        at += 5;
        // at already stands past the five-byte head, so this compares the name's length with the
        // bytes really left.
        if (size - at < n) {
            resetHallOfFame();
            return;
        }
        std::vector<char> name(bytes + at, bytes + at + n);
        name.push_back(0);
        at += n;
        read[count].score = static_cast<int32_t>(raw);
        read[count].name.assign(name.data());
        ++count;
    }
    for (int i = 0; i < count; ++i)
        GlobalSettings::hallOfFame[i] = read[i];
}

bool loadGlobalSettings()
{
    RegBatch batch;
    RegKey program(kProgramKeyPath, true);
    GlobalSettings::defaultProfile.assign(program.readString("defaultProfile", ""));
    uint32_t defaultBits = 0;
    std::memcpy(&defaultBits, &GlobalSettings::kDefaultHour, 4);
    const int bits = program.readDword("tod", static_cast<int>(defaultBits));
    float hour = 0.0f;
    // The hour is stored as the float's bit pattern in a DWORD, so the bytes are copied; a cast
    // would turn the pattern into a huge number.
    std::memcpy(&hour, &bits, 4);
    // Any 32 bits can come back from the registry, and a NaN would pass both comparisons, hence
    // the isfinite test.
    if (!std::isfinite(hour) || hour < 0.0f || hour >= 24.0f)
        hour = GlobalSettings::kDefaultHour;
    GlobalSettings::tod = hour;

    // Puts the defaults in place first, as an absent or empty record skips readHallOfFame.
    resetHallOfFame();
    RegBlobStore store;
    store.load(program, kHsData);
    if (RegBlobRecord* record = store.find(kHsData); record && record->dataSize > 0)
        readHallOfFame(record->data, record->dataSize);
    GlobalSettings::loaded = true;
    return true;
}

bool saveGlobalSettings()
{
    RegBatch batch;
    RegKey program(kProgramKeyPath, true);
    if (!program.isOpen() || !GlobalSettings::loaded)
        return false;
    program.writeString("defaultProfile", GlobalSettings::defaultProfile.c_str());
    uint32_t bits = 0;
    std::memcpy(&bits, &GlobalSettings::tod, 4);
    program.writeDword("tod", static_cast<int>(bits));

    // All ten places are written each time, at most 260 bytes apiece, so the block stays within
    // 2600 bytes.
    std::vector<uint8_t> block;
    for (const HallOfFameEntry& e : GlobalSettings::hallOfFame) {
        // The stored length is one byte; a longer name is cut rather than
        // letting its length wrap and corrupt every entry after it.
        const int n = e.name.length() > 255 ? 255 : e.name.length();
        const auto score = static_cast<uint32_t>(e.score);
        // Low byte first, the order readHallOfFame puts together again.
        for (int shift = 0; shift < 32; shift += 8)
            block.push_back(static_cast<uint8_t>(score >> shift));
        block.push_back(static_cast<uint8_t>(n));
        block.insert(block.end(), e.name.c_str(), e.name.c_str() + n);
    }
    RegBlobStore store;
    store.set(kHsData, block.data(), static_cast<int32_t>(block.size()));
    store.save(program, kHsData);
    return true;
}
