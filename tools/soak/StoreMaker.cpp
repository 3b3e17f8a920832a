// soak-store FOLDER: writes the settings file the soak run starts from into
// FOLDER (its PELNORA_HOME), through the game's own profile code: four
// profiles, "Tide", "Reef", "Dune" and "Soak" (the current one; a random
// click may delete one or two), each with every level of the three sets
// completed and every unlock earned so announced, so every level of the
// maps (each set's challenge rounds included, which its minigame plays) and
// every door of the volcano are open from the first run, and with money to
// spend in the shops.
//
// soak-store --remove NAME FOLDER: deletes the profile NAME from the store in
// FOLDER as the game deletes one (the soak's self-test: a store that lost a
// profile the run had saved).
//
// Exits 0 when the store was written, 1 when not, 2 on a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/Settings.h"
#include "platform/Registry.h"
#include "state/HighScores.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"

namespace {

std::u16string widen(const char* s)
{
    std::u16string out;
    for (; *s; ++s)
        out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

// Makes the profile current and completes its campaign.
bool makeProfile(const char16_t* name, int money)
{
    if (!selectProfile(name))
        return false;
    PelnoraProfile* p = currentProfile();
    if (!p)
        return false;
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < LevelSetProgress::kCount; ++i) {
            p->set(s).unlock(i);
            p->set(s).setCompleted(i);
        }
    p->refreshUnlocks(false);
    for (int s = 0; s < 3; ++s)
        p->set(s).announced = p->set(s).earned;
    p->refreshUnlocks(false);
    p->money = money;
    p->setChanged();
    return p->save();
}

} // namespace

int main(int argc, char** argv)
{
    const bool remove = argc == 4 && std::strcmp(argv[1], "--remove") == 0;
    if (argc != 2 && !remove) {
        std::fprintf(stderr, "usage: soak-store FOLDER | soak-store --remove NAME FOLDER\n");
        return 2;
    }
    setenv("PELNORA_HOME", argv[argc - 1], 1);
    Settings::load();
    loadGlobalSettings();
    setProfileFactory(createPelnoraProfile);
    enumerateProfiles();
    bool ok = true;
    if (remove) {
        const std::u16string name = widen(argv[2]);
        ok = deleteProfile(name.c_str());
        if (!ok)
            std::fprintf(stderr, "soak-store: no profile \"%s\" in %s\n", argv[2], argv[3]);
    } else {
        ok = makeProfile(u"Tide", 1500) && makeProfile(u"Reef", 4000) && makeProfile(u"Dune", 800) &&
             makeProfile(u"Soak", 20000);
        // Written within one second the four would share a stamp, and the
        // list's order among equal stamps is not the order they were made
        // in: a second apart each, the last made ("Soak") is the newest, so
        // the game starts on it.
        const char16_t* const made[] = {u"Tide", u"Reef", u"Dune", u"Soak"};
        const int newest = static_cast<int>(static_cast<uint32_t>(std::time(nullptr)));
        for (int i = 0; ok && i < 4; ++i) {
            RegKey key(profileKeyPath(made[i]).c_str(), false);
            ok = key.writeDword("timeStamp", newest - 3 + i);
        }
        if (!ok)
            std::fprintf(stderr, "soak-store: the profiles could not be written in %s\n", argv[1]);
    }
    closeProfile();
    ok = regFlush() == RegStatus::Ok && ok;
    return ok ? 0 : 1;
}
