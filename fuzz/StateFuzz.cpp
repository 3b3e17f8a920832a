// The game-state readers over the settings store: the input is the store's
// file in a temporary home. A start reads it as the game does (the settings,
// the global settings with the top-ten table, the profile list, the newest
// profiles with all their fields, the score tables), checks that what was
// read is within the bounds the game relies on, saves it all back and
// starts again: the second start must read the same fields.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/Settings.h"
#include "platform/Registry.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"

namespace {

// The fields of one profile as read, to compare two starts.
struct Fields {
    int money, character, difficulty, helpSeen, featureFlags, iceStock, specialStock, tipsShown;
    int upgrade[PelnoraProfile::kUpgradeItems];
    int stars[3], badges[3], completed[3];
    bool operator==(const Fields&) const = default;
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "state readers: %s\n", what);
    std::abort();
}

Fields fieldsOf(const PelnoraProfile& p)
{
    Fields f{p.money, p.character, p.difficulty, p.helpSeen, p.featureFlags, p.iceStock, p.specialStock, p.tipsShown,
             {},      {},          {},           {}};
    for (int i = 0; i < PelnoraProfile::kUpgradeItems; ++i)
        f.upgrade[i] = p.upgradeLevel(i);
    const LevelSetProgress* sets[] = {&p.fireworkSet, &p.fruitSet, &p.tikiSet};
    for (int s = 0; s < 3; ++s) {
        f.stars[s] = sets[s]->stars;
        f.badges[s] = static_cast<int>(sets[s]->badges);
        f.completed[s] = 0;
        for (int i = 0; i < LevelSetProgress::kCount; ++i)
            f.completed[s] |= sets[s]->isCompleted(i) ? 1 << i : 0;
    }
    return f;
}

// The bounds the rest of the game relies on, whatever the file held.
void checkBounds(const Fields& f)
{
    if (f.money < 0 || f.money > PelnoraProfile::kMaxMoney)
        fail("money out of bounds");
    if (f.character < 0 || f.character > 7)
        fail("character out of bounds");
    if (f.difficulty < 0 || f.difficulty > 3)
        fail("difficulty out of bounds");
    for (int level : f.upgrade)
        if (level < 0 || level > PelnoraProfile::kMaxUpgrade)
            fail("upgrade level out of bounds");
    for (int stock : {f.iceStock, f.specialStock})
        if (stock < -1 || stock > 10)
            fail("stall stock out of bounds");
    for (int s = 0; s < 3; ++s)
        if (f.stars[s] < 0 || f.stars[s] > LevelSetProgress::kMaxStars || f.badges[s] < 0 ||
            f.badges[s] > LevelSetProgress::kMaxBadges)
            fail("stars or badges out of bounds");
}

// Up to this many profiles are read whole at each start.
constexpr int kProfilesRead = 3;

// One start and exit; answers the fields of the profiles it read, in the
// list's order, and their names.
std::vector<Fields> startAndExit(std::vector<std::u16string>* names)
{
    regResetStore();
    Settings::setDefaults();
    Settings::loadDisplay();
    Settings::loadRest();
    GlobalSettings::loaded = false;
    resetHighScores();
    loadGlobalSettings();
    const float hour = GlobalSettings::tod;
    if (!(hour >= 0.0f && hour < 24.0f))
        fail("time of day out of bounds");
    setProfileFactory(&createPelnoraProfile);
    enumerateProfiles();
    std::vector<Fields> read;
    names->clear();
    for (int i = 0; i < profileCount(); ++i) {
        if (!profileName(i))
            fail("a listed profile has no name");
        if (i < kProfilesRead)
            names->emplace_back(profileName(i));
    }
    if (profileName(profileCount()) != nullptr)
        fail("a name past the end of the list");
    for (const std::u16string& name : *names) {
        if (!selectProfile(name.c_str()) || !currentProfile())
            continue;
        read.push_back(fieldsOf(*currentProfile()));
        checkBounds(read.back());
        currentProfile()->save();
    }
    loadHighScores();
    for (int set = 0; set < 3; ++set)
        for (int level = 0; level < 20; ++level)
            (void)levelRecord(set, level).score;
    saveHighScores();
    disableHighScoreSave();
    shutdownProfiles();
    saveGlobalSettings();
    Settings::save();
    regFlush();
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    fuzz::clearTemp();
    ::setenv("PELNORA_HOME", fuzz::tempDir().c_str(), 1);
    fuzz::writeTemp("registry.reg", data, size);
    std::vector<std::u16string> names, again;
    const std::vector<Fields> first = startAndExit(&names);
    // What the first start saved reads back the same: nothing a reader let
    // through is lost or changed by the game's own save.
    const std::vector<Fields> second = startAndExit(&again);
    if (first.size() == second.size() && names == again && first != second)
        fail("a profile read back otherwise than it was saved");
    setProfileFactory(nullptr);
    regResetStore();
    fuzz::clearTemp();
    return 0;
}
