#include "state/Profile.h"
#include "state/GameState.h"

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <deque>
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

// Newest first, in the order of the list's exchange sort: for each place i
// in turn, every later place j whose stamp is strictly greater trades places
// with i. Equal stamps end in whatever order those exchanges leave, which
// this finds without making them (they are N^2 for a long list).
//
// The places holding stamps of at least s move among themselves as the
// exchange sort of that part of the list alone would move them, so the
// order within one stamp s follows from where the newer profiles lie
// around its own: walking its profiles in store order, each newer profile
// met turns the ones gathered so far by one, the first going last.
void sortNewestFirst(std::vector<ListedProfile>& list)
{
    const size_t n = list.size();
    std::vector<size_t> byStamp(n);
    for (size_t i = 0; i < n; ++i)
        byStamp[i] = i;
    std::sort(byStamp.begin(), byStamp.end(), [&](size_t a, size_t b) {
        return list[a].stamp != list[b].stamp ? list[a].stamp > list[b].stamp : a < b;
    });
    // How many newer profiles lie before a place (a Fenwick tree).
    std::vector<size_t> newer(n + 1, 0);
    auto before = [&](size_t place) {
        size_t c = 0;
        for (size_t i = place; i > 0; i -= i & (~i + 1))
            c += newer[i];
        return c;
    };
    auto mark = [&](size_t place) {
        for (size_t i = place + 1; i <= n; i += i & (~i + 1))
            ++newer[i];
    };
    std::vector<ListedProfile> sorted;
    sorted.reserve(n);
    std::deque<size_t> same;
    for (size_t g = 0; g < n;) {
        size_t h = g;
        while (h < n && list[byStamp[h]].stamp == list[byStamp[g]].stamp)
            ++h;
        same.clear();
        size_t from = 0;
        auto turn = [&](size_t upTo) {
            const size_t met = before(upTo) - before(from);
            if (!same.empty())
                std::rotate(same.begin(), same.begin() + static_cast<std::ptrdiff_t>(met % same.size()), same.end());
        };
        for (size_t k = g; k < h; ++k) {
            turn(byStamp[k]);
            same.push_back(byStamp[k]);
            from = byStamp[k];
        }
        turn(n);
        for (size_t place : same)
            sorted.push_back(std::move(list[place]));
        for (size_t k = g; k < h; ++k)
            mark(byStamp[k]);
        g = h;
    }
    list = std::move(sorted);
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
    sortNewestFirst(g_list);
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
