#pragma once
// Named player profiles, each a registry key below "users" of the program
// key, and the program-wide list of them sorted newest first.
//
// A profile's key is named by its name narrowed to 8 bits. Key names are
// opaque data to the store; a name that cannot be a single key name (empty
// after narrowing, or holding the store's level separator) gets no key and
// so is never made current.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/RegKey.h"

class Profile {
public:
    static constexpr int kMaxName = 32;

    // Shows at most the first 32 units of the name and keeps the whole name it
    // is stored under; opens the profile's key, creating it when missing.
    explicit Profile(const char16_t* name);
    virtual ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // Reads "timeStamp" (written back as now when missing); false without a key.
    virtual bool load();
    // Whether the key is open; the game's profile writes its values.
    virtual bool save();
    virtual void unused() {}
    // Called when the profile becomes current.
    virtual void onSelected() {}

    // Time stamp := now, stored when the key is open.
    void touch();
    void setChanged() { changed = 1; }

    RegKey* key() const { return key_.get(); }
    const char16_t* name() const { return name_; }
    // The whole name the profile's key is named from, as the list gives it:
    // the one to find, compare or delete the profile by.
    const char16_t* storedName() const { return storedName_.c_str(); }

    // Seconds since 1970. Stored as its low 32 bits and read back unsigned,
    // so stamps keep sorting right until 2106.
    int64_t timeStamp = 0;
    int changed = 1;

private:
    char16_t name_[kMaxName + 1] = {};
    std::u16string storedName_;
    std::unique_ptr<RegKey> key_;
};

using ProfileFactory = Profile* (*)(const char16_t* name);

void setProfileFactory(ProfileFactory factory);

// Rebuilds the list from the registry as the file holds it now (another
// running copy's profiles included); false (list empty) when "users" cannot
// be read.
bool enumerateProfiles();
int profileCount();
// Null unless 0 <= index < profileCount().
const char16_t* profileName(int index);
// The time stamp listed with the name at index; 0 outside the list.
int64_t profileTimeStamp(int index);
// A listed name equal to `name` ignoring ASCII case.
bool profileExists(const char16_t* name);

Profile* currentProfileObject();
bool hasCurrentProfile();
// Closes the current profile, then makes, loads and selects the named one and
// stores its name as the default profile. An empty name leaves none current
// (true).
bool selectProfile(const char16_t* name);
bool closeProfile();
// Deletes the listed profile's key with everything below it; deleting the
// current profile selects the newest remaining one.
bool deleteProfile(const char16_t* name);
void shutdownProfiles();

// The profile's key path below the current user's root, or empty when the
// name cannot be a key name.
ByteString profileKeyPath(const char16_t* name);
