/*
 * Holds program-wide game state and finds loaded sounds by pack name. Names are folded to lower
 * case both when registering and when looking up, so the two agree. The tables keep plain pointers
 * and do not delete what they point to. The reset returns this state to its starting values, along
 * with profiles, scores, ambient emitters, music and the clock tick.
 */
#include "state/GameState.h"

#include <string>
#include <unordered_map>

#include "state/Ambient.h"
#include "state/GameSound.h"
#include "state/HighScores.h"
#include "state/Profile.h"

LevelSetProgress* currentLevelSet = nullptr;
int gameClickTimer = 0;
StateHooks stateHooks;

namespace {

// Pack names compare ignoring ASCII case, as the pack does.
std::string folded(const char* path)
{
    // A null path counts as the empty name.
    std::string s = path ? path : "";
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

std::unordered_map<std::string, QMWave*>& samples()
{
    // Built on first use, so it is ready even for calls made during static initialisation.
    static std::unordered_map<std::string, QMWave*> table;
    return table;
}

std::unordered_map<std::string, QMOggStream*>& streams()
{
    static std::unordered_map<std::string, QMOggStream*> table;
    return table;
}

template <class T>
T* find(const std::unordered_map<std::string, T*>& table, const char* path)
{
    auto it = table.find(folded(path));
    return it == table.end() ? nullptr : it->second;
}

} // namespace

namespace GameAssets {

void setSample(const char* path, QMWave* wave) { samples()[folded(path)] = wave; }
QMWave* sample(const char* path) { return find(samples(), path); }
void setMusic(const char* path, QMOggStream* stream) { streams()[folded(path)] = stream; }
QMOggStream* music(const char* path) { return find(streams(), path); }

void clear()
{
    samples().clear();
    streams().clear();
}

} // namespace GameAssets

void resetGameState()
{
    currentLevelSet = nullptr;
    gameClickTimer = 0;
    stateHooks = StateHooks{};
    GameAssets::clear();

    shutdownProfiles();
    setProfileFactory(nullptr);
    resetHighScores();
    GlobalSettings::defaultProfile.assign("");
    GlobalSettings::tod = GlobalSettings::kDefaultHour;
    for (HallOfFameEntry& e : GlobalSettings::hallOfFame) {
        e.name.assign("");
        e.score = 0;
    }
    GlobalSettings::loaded = false;

    // Emitters go back to the pool before its blocks are deleted, as freeAll requires that none is
    // active.
    stopAmbientEmitters();
    AmbientEmitterPool::freeAll();
    ambientSeams = AmbientSeams{};
    gameMusic().forget();
    gameClockTick().forget();
}
