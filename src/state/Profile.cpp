#include "state/Profile.h"
#include "state/GameState.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "engine/Settings.h"
#include "engine/WideString.h"
#include "state/HighScores.h"

namespace {

struct ListedProfile {
    WideString name;
    int64_t stamp = 0;
};

std::vector<ListedProfile> g_list;
Profile* g_current = nullptr;
ProfileFactory g_factory = nullptr;

constexpr char kUsers[] = "users";

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// Stored stamps are the low 32 bits; reading them unsigned keeps their order
// past 2038.
int64_t readStamp(RegKey& key)
{
    const int stored = key.readDword("timeStamp", static_cast<int>(static_cast<uint32_t>(now())));
    return static_cast<int64_t>(static_cast<uint32_t>(stored));
}

ByteString usersPath()
{
    ByteString path(kProgramKeyPath);
    path.append("\\");
    path.append(kUsers);
    return path;
}

// The profile's key name: its name narrowed to 8 bits, or empty when that is
// not one key name.
ByteString keyName(const char16_t* name)
{
    if (!name)
        return ByteString();
    for (const char16_t* p = name; *p; ++p) {
        const auto low = static_cast<unsigned char>(*p & 0xFF);
        if (low == 0 || low == '\\')
            return ByteString();
    }
    return ByteString(name);
}

} // namespace

ByteString profileKeyPath(const char16_t* name)
{
    ByteString leaf = keyName(name);
    if (leaf.length() == 0)
        return leaf;
    ByteString path = usersPath();
    path.append("\\");
    path.append(leaf.c_str());
    return path;
}

Profile::Profile(const char16_t* name)
{
    if (name) {
        int i = 0;
        for (; i < kMaxName && name[i]; ++i)
            name_[i] = name[i];
        name_[i] = 0;
        storedName_ = name;
    }
    // The key is named from the whole name, as the list names it.
    ByteString path = profileKeyPath(name);
    if (path.length() == 0)
        return;
    auto key = std::make_unique<RegKey>();
    if (key->open(path.c_str(), true))
        key_ = std::move(key);
}

Profile::~Profile() = default;

bool Profile::load()
{
    if (!key_)
        return false;
    timeStamp = readStamp(*key_);
    return true;
}

bool Profile::save() { return key_ != nullptr; }

void Profile::touch()
{
    timeStamp = now();
    if (key_)
        key_->writeDword("timeStamp", static_cast<int>(static_cast<uint32_t>(timeStamp)));
}

void setProfileFactory(ProfileFactory factory) { g_factory = factory; }

bool enumerateProfiles()
{
    g_list.clear();
    // Profiles another running copy made or deleted meanwhile show too.
    regRefresh();
    // Stamps written back for keys without one reach the file in one write.
    RegBatch batch;
    RegKey users(usersPath().c_str(), true);
    if (!users.isOpen())
        return false;
    RegKeyInfo info;
    if (regQueryKeyInfo(users.handle(), &info) != RegStatus::Ok)
        return false;
    for (uint32_t index = 0;; ++index) {
        std::string leaf;
        RegStatus status = regEnumSubkey(users.handle(), index, &leaf);
        if (status == RegStatus::NoMoreItems)
            break;
        if (status != RegStatus::Ok) {
            g_list.clear();
            return false;
        }
        ListedProfile entry;
        entry.name = WideString(leaf.c_str());
        RegKey sub(leaf.c_str(), true, users.handle());
        entry.stamp = readStamp(sub);
        g_list.push_back(std::move(entry));
    }
    // Newest first; equal stamps keep the store's order (names ignoring case),
    // so a long list sorts in N log N.
    std::stable_sort(g_list.begin(), g_list.end(),
                     [](const ListedProfile& a, const ListedProfile& b) { return a.stamp > b.stamp; });
    return true;
}

int profileCount() { return static_cast<int>(g_list.size()); }

const char16_t* profileName(int index)
{
    if (index < 0 || index >= profileCount())
        return nullptr;
    return g_list[static_cast<size_t>(index)].name.c_str();
}

int64_t profileTimeStamp(int index)
{
    if (index < 0 || index >= profileCount())
        return 0;
    return g_list[static_cast<size_t>(index)].stamp;
}

bool profileExists(const char16_t* name)
{
    if (!name)
        return false;
    for (const ListedProfile& p : g_list)
        if (p.name.compareNoCase(name) == 0)
            return true;
    return false;
}

Profile* currentProfileObject() { return g_current; }

bool hasCurrentProfile() { return g_current != nullptr; }

bool closeProfile()
{
    if (!g_current)
        return false;
    delete g_current;
    g_current = nullptr;
    return true;
}

bool selectProfile(const char16_t* name)
{
    closeProfile();
    if (!name || !name[0])
        return true;
    if (!g_factory)
        return false;
    // A new profile is made, filled with its defaults and named the default
    // profile in one write: on disk whole or not at all.
    RegBatch batch;
    Profile* profile = g_factory(name);
    if (!profile)
        return false;
    if (!profile->key()) {
        delete profile;
        return false;
    }
    profile->load();
    g_current = profile;
    GlobalSettings::defaultProfile.assign(ByteString(name));
    saveGlobalSettings();
    profile->onSelected();
    return true;
}

bool deleteProfile(const char16_t* name)
{
    if (!name || !profileExists(name))
        return false;
    ByteString leaf = keyName(name);
    if (leaf.length() == 0)
        return false;
    RegBatch batch;
    RegKey users(usersPath().c_str(), true);
    if (!users.isOpen())
        return false;
    const bool wasCurrent = g_current && WideString(g_current->storedName()).compareNoCase(name) == 0;
    if (wasCurrent)
        closeProfile();
    const bool deleted = regDeleteTree(users.handle(), leaf.c_str()) == RegStatus::Ok;
    users.close();
    enumerateProfiles();
    if (wasCurrent && profileCount() > 0) {
        // Copied: selecting re-reads nothing, but the list owns the text.
        WideString newest(profileName(0));
        selectProfile(newest.c_str());
    }
    return deleted;
}

void shutdownProfiles()
{
    closeProfile();
    g_list.clear();
}
