#pragma once
// The program-wide records kept in the registry beside the profiles: the best
// score of every campaign level, the nine top-five tables of the volcano
// challenges, and the global settings (last profile, time of day of the
// front screen, and the top-ten table kept as a blob value).
#include <cstdint>

#include "engine/ByteString.h"

class RegKey;

struct HighScoreEntry {
    static constexpr int kMaxName = 32;

    int32_t score = 0;
    char16_t name[kMaxName + 1] = {u'-', u'-', u'-', 0};

    // At most 32 units; null empties it.
    void setName(const char16_t* text);
};

inline constexpr int kLevelSets = 3;
inline constexpr int kLevelsPerSet = 20;
inline constexpr int kTopTables = 9;
inline constexpr int kTopPlaces = 5;

// The entry, or a spare one for indices outside the tables (negative ones
// included), so callers always get an entry to read or write.
HighScoreEntry& levelRecord(int set, int level);
HighScoreEntry& topScore(int table, int place);

// Stores and saves only a score strictly above the stored one.
bool setLevelRecord(int set, int level, int score, const char16_t* name);
// The place the score went to (below equal scores), or -1; saves the tables.
int insertTopScore(int table, int score, const char16_t* name);

// Reads every table (missing values are written back as "0,---"); scores are
// saved only after a successful load and until disableHighScoreSave.
bool loadHighScores();
bool saveHighScores();
void disableHighScoreSave();
// One open table key: a level set's 20 records, or one of the top-five tables.
void readLevelRecords(RegKey& key, int set);
void readTopScores(RegKey& key, int table);
bool writeLevelRecords(RegKey& key, int set);
bool writeTopScores(RegKey& key, int table);
// Every entry back to 0 and "---" (a fresh run, or a test).
void resetHighScores();

// One stored score value: "<score>,<name>". False, entry unchanged, unless
// it holds an integer in range, a comma and a word. The name keeps 32 units;
// blanks that would leave the word beyond them are dropped.
bool parseScoreValue(const char* text, HighScoreEntry& entry);

struct HallOfFameEntry {
    ByteString name;
    int32_t score = 0;
};

// The settings' texts are copied into the buffers they start with (assign,
// never a move), so the state layer's reset returns each to its start; only
// a text longer than its first buffer grows it, and the grown buffer stays.
namespace GlobalSettings {
inline constexpr int kHallOfFameSize = 10;
inline constexpr float kDefaultHour = 23.0f;

extern ByteString defaultProfile; // name of the last selected profile
extern float tod;                 // time of day of the front screen, hours
extern HallOfFameEntry hallOfFame[kHallOfFameSize];
extern bool loaded;
} // namespace GlobalSettings

void resetHallOfFame();
// Always true. A stored hour that is not a finite number in [0, 24) reads as 23.
bool loadGlobalSettings();
// False, writing nothing, until the settings were loaded.
bool saveGlobalSettings();
// Reads a serialised top-ten table; a damaged one (too many entries, cut
// inside an entry) gives the defaults.
void readHallOfFame(const uint8_t* bytes, int32_t size);
