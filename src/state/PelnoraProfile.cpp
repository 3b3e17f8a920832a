/*
 * Holds one player's progress and settings in memory and keeps them in step with a registry-style
 * store that another running copy may be writing too. Loading fills the members and also records,
 * in `kept_`, each value as the store held it. Saving compares the members with that record,
 * writes the differences as one batch, then takes in what the other copy changed. The three level
 * sets pass their values through callbacks, so they go through the same record. Unlock bits are
 * derived from completed levels on request, and the doors show those already announced. Earned
 * bits are not stored, so they must be refreshed after loading before they are compared with the
 * announced ones.
 */
#include "state/PelnoraProfile.h"
#include "ui/UILookup.h"

#include <algorithm>
#include <cstdio>

#include "state/Campaign.h"
#include "state/GameState.h"
#include "state/UiIds.h"
#include "ui/UIResourceSet.h"

namespace {

// The row is the item and the column its present level, so item 0 costs 400 to go from level 0 to
// 1 and 1600 from 2 to 3.
constexpr int kUpgradePrices[PelnoraProfile::kUpgradeItems][PelnoraProfile::kMaxUpgrade] = {
    {400, 800, 1600}, {200, 400, 800},  {300, 600, 1200}, {200, 400, 800},   {100, 250, 500},
    {200, 400, 800},  {300, 600, 1200}, {200, 400, 800},  {500, 1000, 2000},
};

// The order must match `PelnoraProfile::set()`: index 0 is the firework set, 1 the fruit set, 2
// the tiki set. Changing it would read saved progress into another set.
constexpr const char* kSetKeys[3] = {"r", "s", "t"};

// The name a value is kept under: its set key's name (empty for the
// profile's own key) and its own.
std::string keptName(const char* sub, const char* name)
{
    // Gives "/m" for the profile's own money but "r/l", "s/l" and "t/l" for the sets' level flags,
    // so equal names under different keys do not collide in `kept_`.
    std::string slot = sub;
    slot += '/';
    slot += name;
    return slot;
}

// The range test removes zero and negatives first; `bit & (bit - 1)` then clears the lowest set
// bit, leaving 0 only for a power of two. 256 & 255 is 0, but 384 & 383 leaves 256.
bool isSingleFeatureBit(int bit) { return bit >= 1 && bit <= 4096 && (bit & (bit - 1)) == 0; }

} // namespace

LevelSetProgress::LevelSetProgress(int setKind) : kind(setKind), badgeRow(setKind) {}

// The slot keeps ownership, so the pointer is good only until `setLevel` replaces that definition
// or the set is destroyed.
LevelDef* LevelSetProgress::level(int i) const
{
    // The unsigned cast turns a negative index into a huge one, so a single comparison covers both
    // ends. The limit here is `count`, while the setters accept the whole array.
    return static_cast<unsigned>(i) < static_cast<unsigned>(count) ? slots[i].level.get() : nullptr;
}

// Takes ownership either way: with an index outside the array the definition is destroyed when the
// call ends.
void LevelSetProgress::setLevel(int i, std::unique_ptr<LevelDef> def)
{
    if (static_cast<unsigned>(i) < kCount)
        slots[i].level = std::move(def);
}

// Leaves the lock as it was; completing a level opens neither it nor the next one.
void LevelSetProgress::setCompleted(int i)
{
    if (static_cast<unsigned>(i) < kCount)
        slots[i].completed = 1;
}

bool LevelSetProgress::isCompleted(int i) const { return static_cast<unsigned>(i) < kCount && slots[i].completed; }

// An index outside the set counts as locked, just as `isCompleted` calls it not completed, so
// callers cannot enter it.
bool LevelSetProgress::isLocked(int i) const { return static_cast<unsigned>(i) >= kCount || slots[i].locked; }

void LevelSetProgress::unlock(int i)
{
    if (static_cast<unsigned>(i) < kCount)
        slots[i].locked = 0;
}

void LevelSetProgress::resetLevel(int i)
{
    if (static_cast<unsigned>(i) < kCount) {
        slots[i].locked = 1;
        slots[i].completed = 0;
    }
}

int LevelSetProgress::milestones() const
{
    int n = 0;
    // Visits indices 3, 7, 11, 15 and 19. Index 19 would make a fifth milestone, which the cap of
    // 4 below removes. With 3, 7 and 15 completed the result is 2, as 11 breaks the run.
    for (int i = 3; i < kCount && isCompleted(i); i += 4)
        ++n;
    return n > 4 ? 4 : n;
}

bool LevelSetProgress::isAwardSeen(int n) const { return static_cast<unsigned>(n) < 32 && (seenAwards >> n) & 1; }

void LevelSetProgress::setAwardSeen(int n)
{
    // The shift is done unsigned because bit 31 does not fit a signed 1.
    if (static_cast<unsigned>(n) < 32)
        seenAwards |= static_cast<int>(1u << n);
}

int LevelSetProgress::completedPrefix() const
{
    int n = 0;
    while (n < count && slots[n].completed)
        ++n;
    return n;
}

int LevelSetProgress::unlockedPrefix() const
{
    int n = 0;
    while (n < count && !slots[n].locked)
        ++n;
    return n;
}

// With all levels completed this gives the last index; with a `count` of 0 it gives -1.
int LevelSetProgress::firstUncompleted() const
{
    for (int i = 0; i < count; ++i)
        if (!slots[i].completed)
            return i;
    return count - 1;
}

void LevelSetProgress::addStar()
{
    // From 5 stars and 2 badges the next star gives 1 star and 3 badges. At 5 stars and 10 badges
    // nothing changes any more.
    if (stars < kMaxStars) {
        ++stars;
    } else if (badges < kMaxBadges) {
        ++badges;
        stars = 1;
    }
}

const char16_t* LevelSetProgress::badgeTitle(int n) const
{
    if (n < 0)
        n = 0;
    if (n > kMaxBadges)
        n = kMaxBadges;
    return badgeTitles[n] ? badgeTitles[n] : u"";
}

// Indices 4, 12 and 19 each give two bits: one of 0x200, 0x800, 0x2000, which `refreshUnlocks`
// compares across the sets, and one of 0x400, 0x1000, 0x4000, which count within this set. Indices
// 3, 7, 11 and 15 give bits 1, 2, 4 and 8. With only 3 and 4 completed the result is 0x601.
int LevelSetProgress::earnedFromLevels() const
{
    int bits = 0;
    if (isCompleted(4))
        bits |= 0x600;
    if (isCompleted(12))
        bits |= 0x1800;
    if (isCompleted(19))
        bits |= 0x6000;
    for (int c = 0; c < 4; ++c)
        if (isCompleted(3 + 4 * c))
            bits |= 1 << c;
    // These two tests combine bits gathered above, so they must come last: all three of 0x400,
    // 0x1000 and 0x4000 earn 0x80, and all four low bits earn 0x100.
    if ((bits & 0x5400) == 0x5400)
        bits |= 0x80;
    if ((bits & 0xF) == 0xF)
        bits |= 0x100;
    return bits;
}

void LevelSetProgress::read(const ReadValue& get)
{
    const auto done = static_cast<uint32_t>(get("l", 0));
    for (int i = 0; i < kCount; ++i) {
        slots[i].completed = (done >> i) & 1;
        // Locks are not stored. A level that was open but not completed is locked again after a
        // read, and needs `unlock`.
        slots[i].locked = slots[i].completed ? 0 : 1;
    }
    seenAwards = get("k", 0);
    w = get("w", 0);
    // Badges lie in the upper 16 bits and stars in the lower: 0x20003 is 2 badges and 3 stars.
    // `write` and `readMerged` use the same packing, so all three must change together.
    const auto a = static_cast<uint32_t>(get("a", 0));
    stars = static_cast<int>(a & 0xFFFF);
    if (stars > kMaxStars)
        stars = kMaxStars;
    // 0xB0000 stands for 11 badges, the first count above the limit. As the comparison is
    // unsigned, a negative stored value also ends at the limit.
    badges = a >= 0xB0000 ? kMaxBadges : static_cast<int>(a >> 16);
    announced = get("v", 0);
}

bool LevelSetProgress::write(const WriteValue& put) const
{
    uint32_t done = 0;
    for (int i = 0; i < kCount; ++i)
        if (slots[i].completed)
            done |= 1u << i;
    return put("l", static_cast<int>(done), true) && put("k", seenAwards, true) && put("w", w, false) &&
           put("a", badges * 65536 + stars, false) && put("v", announced, true);
}

// Only builds the sets and their texts; stored values arrive with `load`, which `selectProfile`
// calls next.
PelnoraProfile::PelnoraProfile(const char16_t* name) : Profile(name)
{
    for (int s = 0; s < 3; ++s) {
        LevelSetProgress& progress = set(s);
        progress.title = uiTextOrEmpty(StateUi::kStrSetTitle[s]);
        // Each set's titles have consecutive string ids, one for each badge count from 0 to 10.
        for (int b = 0; b <= LevelSetProgress::kMaxBadges; ++b)
            progress.badgeTitles[b] = uiTextOrEmpty(StateUi::kStrBadgeTitleFirst[s] + b);
        buildCampaignSet(progress);
    }
}

PelnoraProfile::~PelnoraProfile()
{
    // The global pointer may point at a member of this object, so it is cleared before the sets go
    // away with the profile.
    if (currentLevelSet == &fireworkSet || currentLevelSet == &fruitSet || currentLevelSet == &tikiSet)
        currentLevelSet = nullptr;
}

bool PelnoraProfile::load()
{
    RegKey* key = this->key();
    if (!key)
        return false;
    RegKeyInfo info;
    // Must be asked before any read below: reads write missing values back and opening the set
    // keys creates them, after which no key would look new. If the query fails the profile counts
    // as an old one.
    const bool fresh =
        regQueryKeyInfo(key->handle(), &info) == RegStatus::Ok && info.valueCount == 0 && info.subkeyCount == 0;
    // A new profile keeps the values it was made with; an old one missing a
    // value takes the value the stored format stands for.
    const int missingDifficulty = fresh ? difficulty : 0;
    const int missingItem7 = fresh ? upgrade[7] : 0;

    kept_.clear();
    // The record keeps the value as stored, before the range check. A stored 9 gives character 0
    // while `kept_` holds 9, so the next save sees a difference and writes the correction.
    character = readKept(*key, "", "char", 1);
    if (character < 0 || character > 7)
        character = 0;
    money = readKept(*key, "", "m", 0);
    if (money < 0)
        money = 0;
    if (money > kMaxMoney)
        money = kMaxMoney;
    difficulty = readKept(*key, "", "difficulty", missingDifficulty);
    if (difficulty < 0)
        difficulty = 0;
    if (difficulty > 3)
        difficulty = 3;
    helpSeen = readKept(*key, "", "help", 0);

    for (int s = 0; s < 3; ++s) {
        RegKey sub(kSetKeys[s], true, key->handle());
        set(s).read([&](const char* name, int def) { return readKept(sub, kSetKeys[s], name, def); });
        // The fruit set's key also carries the stall's values, and the tiki set's key the shop
        // levels.
        if (s == 1) {
            featureFlags = readKept(sub, "s", "f", 0);
            iceStock = readKept(sub, "s", "i", -1);
            specialStock = readKept(sub, "s", "s", -1);
            // 12 is binary 1100, so by default tips 2 and 3 count as already shown.
            tipsShown = readKept(sub, "s", "t", 12);
        } else if (s == 2) {
            for (int item = 0; item < kUpgradeItems; ++item) {
                char name[16];
                std::snprintf(name, sizeof name, "t%d", item);
                upgrade[item] = readKept(sub, "t", name, item == 7 ? missingItem7 : 0);
                // An invalid level falls back to 0 instead of the nearest limit, so a stored 7
                // does not become a full upgrade.
                if (upgrade[item] < 0 || upgrade[item] > kMaxUpgrade)
                    upgrade[item] = 0;
            }
        }
    }
    // Needs both the feature flags and the stocks, so it waits until the fruit set's key has been
    // read.
    settleStocks();
    return Profile::load();
}

void PelnoraProfile::settleStocks()
{
    auto settle = [this](int& stock, int feature) {
        if (stock > 10) {
            stock = -1;
            featureFlags &= ~feature;
        }
        // A stock of 0 with its feature stays 0, which differs from -1, no stock at all. A
        // negative stock leaves the feature flag alone.
        if (stock < 0 || !(featureFlags & feature))
            stock = -1;
    };
    settle(iceStock, kIceFeature);
    settle(specialStock, kSpecialFeature);
}

int PelnoraProfile::readKept(RegKey& key, const char* sub, const char* name, int defaultValue)
{
    const int value = key.readDword(name, defaultValue);
    // A default from a closed key is not recorded, so it is never mistaken for something the store
    // holds.
    if (key.isOpen())
        kept_[keptName(sub, name)] = value;
    return value;
}

bool PelnoraProfile::writeKept(RegKey& key, const char* sub, const char* name, int value, Merge how)
{
    const auto it = kept_.find(keptName(sub, name));
    // An unchanged value needs no write, but a closed key still counts as a failure.
    if (it != kept_.end() && it->second == value)
        return key.isOpen();
    bool ok = false;
    // Without a recorded value there is nothing to work out a difference from, so even money and
    // flags are written whole.
    if (it == kept_.end() || how == Merge::Replace)
        ok = key.writeDword(name, value);
    else if (how == Merge::Add)
        ok = key.addDword(name, value - it->second, 0, kMaxMoney);
    else
        ok = key.changeBits(name, value & ~it->second, it->second & ~value);
    // Records this copy's own value, not the merged one; that difference is how `readOthers`
    // notices the other copy's share.
    if (ok)
        kept_[keptName(sub, name)] = value;
    return ok;
}

bool PelnoraProfile::save()
{
    RegKey* key = this->key();
    if (!key)
        return false;
    if (!(featureFlags & kIceFeature))
        iceStock = -1;
    // One write of the store after the whole profile, so that a save cut
    // short leaves the old one whole. A save the store refuses (no room for
    // it, here or in the file another copy wrote) is refused whole, so what
    // the profile remembers of the file is as it was before it; a save that
    // is only not written yet stays in the store for its next write.
    const std::map<std::string, int> before = kept_;
    RegBatch batch;
    const bool written = writeAll(*key);
    // Ended by hand, not left to the end of the scope, because the status decides what happens to
    // `kept_` and the merge must read the store after the write.
    const RegStatus status = batch.end();
    if (!written || status == RegStatus::Full)
        kept_ = before;
    if (!written || status != RegStatus::Ok)
        return false;
    readMerged();
    return Profile::save();
}

bool PelnoraProfile::writeAll(RegKey& key)
{
    // All three keys are opened before the first value is written, so a key that cannot be opened
    // stops the save before it has changed anything.
    RegKey subs[3];
    for (int s = 0; s < 3; ++s)
        if (!subs[s].open(kSetKeys[s], true, key.handle()))
            return false;
    if (!writeKept(key, "", "char", character, Merge::Replace) || !writeKept(key, "", "m", money, Merge::Add) ||
        !writeKept(key, "", "difficulty", difficulty, Merge::Replace) ||
        !writeKept(key, "", "help", helpSeen, Merge::Bits))
        return false;
    for (int s = 0; s < 3; ++s)
        if (!set(s).write([&](const char* name, int value, bool bits) {
                return writeKept(subs[s], kSetKeys[s], name, value, bits ? Merge::Bits : Merge::Replace);
            }))
            return false;
    if (!writeKept(subs[1], "s", "f", featureFlags, Merge::Bits) ||
        !writeKept(subs[1], "s", "i", iceStock, Merge::Replace) ||
        !writeKept(subs[1], "s", "s", specialStock, Merge::Replace) ||
        !writeKept(subs[1], "s", "t", tipsShown, Merge::Bits))
        return false;
    for (int item = 0; item < kUpgradeItems; ++item) {
        char name[16];
        std::snprintf(name, sizeof name, "t%d", item);
        if (!writeKept(subs[2], "t", name, upgrade[item], Merge::Replace))
            return false;
    }
    return true;
}

bool PelnoraProfile::readOthers(RegKey& key, const char* sub, const char* name, int& value)
{
    const std::string slot = keptName(sub, name);
    const auto it = kept_.find(slot);
    const int mine = it != kept_.end() ? it->second : value;
    // The expected value is passed as the default, so a value missing from the store reads as
    // unchanged and the member keeps what it has.
    const int now = key.readDword(name, mine);
    if (!key.isOpen() || now == mine)
        return false;
    kept_[slot] = now;
    // The value is handed over unchecked. Callers whose member has a range pass a local copy and
    // limit it before storing.
    value = now;
    return true;
}

// Call only with an open key, as `save` does after its own check. Character and difficulty are not
// read back: this copy goes on with its own, even if the store holds another choice.
void PelnoraProfile::readMerged()
{
    RegKey* key = this->key();
    // Values another copy deleted meanwhile come back in one write.
    RegBatch batch;
    if (int m = money; readOthers(*key, "", "m", m))
        money = std::clamp(m, 0, kMaxMoney);
    readOthers(*key, "", "help", helpSeen);
    for (int s = 0; s < 3; ++s) {
        RegKey sub(kSetKeys[s], true, key->handle());
        LevelSetProgress& p = set(s);
        // The flags are rebuilt in their stored form to serve as the expected value if `kept_` has
        // none.
        uint32_t doneNow = 0;
        for (int i = 0; i < LevelSetProgress::kCount; ++i)
            if (p.slots[i].completed)
                doneNow |= 1u << i;
        if (int done = static_cast<int>(doneNow); readOthers(sub, kSetKeys[s], "l", done)) {
            // A level the other copy completed opens here too.
            for (int i = 0; i < LevelSetProgress::kCount; ++i) {
                const bool completed = (static_cast<uint32_t>(done) >> i) & 1;
                // Only a newly completed level is unlocked. One the other copy reset loses its
                // completed mark here but keeps its present lock state.
                if (completed && !p.slots[i].completed)
                    p.slots[i].locked = 0;
                p.slots[i].completed = completed;
            }
        }
        readOthers(sub, kSetKeys[s], "k", p.seenAwards);
        readOthers(sub, kSetKeys[s], "v", p.announced);
        readOthers(sub, kSetKeys[s], "w", p.w);
        if (int a = p.badges * 65536 + p.stars; readOthers(sub, kSetKeys[s], "a", a)) {
            p.stars = std::min(static_cast<int>(a & 0xFFFF), LevelSetProgress::kMaxStars);
            p.badges = static_cast<uint32_t>(a) >= 0xB0000 ? LevelSetProgress::kMaxBadges : (a >> 16);
        }
        if (s == 2) {
            for (int item = 0; item < kUpgradeItems; ++item) {
                char name[16];
                std::snprintf(name, sizeof name, "t%d", item);
                if (int level = upgrade[item]; readOthers(sub, "t", name, level))
                    upgrade[item] = level < 0 || level > kMaxUpgrade ? 0 : level;
            }
        }
        if (s == 1) {
            readOthers(sub, "s", "t", tipsShown);
            bool stall = readOthers(sub, "s", "f", featureFlags);
            // `|=` makes each read happen; with `||` a change in the flags would skip the stocks.
            // They are settled once, after all three are up to date.
            stall |= readOthers(sub, "s", "i", iceStock);
            stall |= readOthers(sub, "s", "s", specialStock);
            if (stall)
                settleStocks();
        }
    }
}

void PelnoraProfile::addMoney(int n)
{
    // Summed in 64 bits, since a large `n` added to the money could overflow an int before the
    // limits apply.
    long long m = static_cast<long long>(money) + n;
    if (m < 0)
        m = 0;
    if (m > kMaxMoney)
        m = kMaxMoney;
    money = static_cast<int>(m);
}

int PelnoraProfile::upgradeLevel(int item) const
{
    return static_cast<unsigned>(item) < kUpgradeItems ? upgrade[item] : 0;
}

int PelnoraProfile::upgradePrice(int item) const
{
    if (static_cast<unsigned>(item) >= kUpgradeItems)
        return -1;
    const int lvl = upgrade[item];
    // -1 covers both an unknown item and a finished one, so `buyUpgrade` can refuse both with one
    // test.
    return (lvl >= 0 && lvl < kMaxUpgrade) ? kUpgradePrices[item][lvl] : -1;
}

bool PelnoraProfile::buyUpgrade(int item)
{
    const int price = upgradePrice(item);
    if (price <= 0 || money < price)
        return false;
    money -= price;
    ++upgrade[item];
    // The result of the save is not passed on: true means the item was paid for and raised in
    // memory.
    save();
    return true;
}

bool PelnoraProfile::buyFeature(int bit)
{
    if (!isSingleFeatureBit(bit) || !stateHooks.stallFeaturePrice)
        return false;
    const int price = stateHooks.stallFeaturePrice(bit);
    // A price of 0 is accepted here, unlike for upgrades; a negative price from the hook refuses
    // the purchase.
    if (price < 0 || money < price)
        return false;
    addMoney(-price);
    featureFlags |= bit;
    // Owning the feature already does not stop the purchase here: it is paid again and the stock
    // goes back to 10.
    if (bit == kSpecialFeature)
        specialStock = 10;
    if (bit == kIceFeature)
        iceStock = 10;
    // Called after the flag and stock are set but before the save, so a change the hook makes to
    // the profile is saved with them.
    if (stateHooks.stallFeatureBought)
        stateHooks.stallFeatureBought(bit);
    save();
    return true;
}

bool PelnoraProfile::markTipShown(int tip)
{
    // The unsigned comparison makes negative tips count as shown too, and keeps the shift below
    // within range.
    if (static_cast<unsigned>(tip) > 6)
        return true;
    const bool was = (tipsShown >> tip) & 1;
    // Changes memory only; the mark reaches the store with the next save.
    tipsShown |= 1 << tip;
    return was;
}

bool PelnoraProfile::isObjectiveDone(int award) const
{
    for (int i = 0; i < LevelSetProgress::kCount; ++i) {
        const LevelDef* def = fireworkSet.level(i);
        // The first level carrying the award decides; later levels with the same number are not
        // looked at. Slots without a definition are passed over.
        if (def && def->bonusAllowance == award)
            return fireworkSet.isCompleted(i);
    }
    return false;
}

int PelnoraProfile::completionPercent() const
{
    // Levels after a gap do not count. Prefixes of 20, 3 and 0 make 23 of 60, and 2300 / 60 is cut
    // to 38.
    const int done = fireworkSet.completedPrefix() + fruitSet.completedPrefix() + tikiSet.completedPrefix();
    return done * 100 / (3 * LevelSetProgress::kCount);
}

bool PelnoraProfile::isAwardSeenInAllSets(int n) const
{
    return fireworkSet.isAwardSeen(n) && fruitSet.isAwardSeen(n) && tikiSet.isAwardSeen(n);
}

void PelnoraProfile::refreshUnlocks(bool animate)
{
    for (int s = 0; s < 3; ++s)
        set(s).earned = set(s).earnedFromLevels();
    // Needs all three sets computed first. A bit survives only if each set earned it, so index 4
    // completed in all three sets gives 0x200 here and bit 0x10 in the fruit set.
    const int all = fireworkSet.earned & fruitSet.earned & tikiSet.earned;
    if (all & 0x200)
        fruitSet.earned |= 0x10;
    if (all & 0x800)
        fruitSet.earned |= 0x20;
    if (all & 0x2000)
        fruitSet.earned |= 0x40;
    for (int s = 0; s < 3; ++s)
        set(s).newUnlocks = set(s).earned & ~set(s).announced;
    showUnlocks(animate);
}

// Relies on `earned` from `refreshUnlocks`. It starts at 0 and is not loaded, so calling this
// first would drop all announced bits. A call that drops bits returns false, though the next may
// return true.
bool PelnoraProfile::allUnlocksAnnounced()
{
    // Announced bits no longer earned are dropped; that, like an earned bit
    // not yet announced, means the announcements are not complete.
    bool all = true;
    for (int s = 0; s < 3; ++s) {
        LevelSetProgress& p = set(s);
        if (p.announced & ~p.earned)
            all = false;
        p.announced &= p.earned;
        if (p.earned & ~p.announced)
            all = false;
    }
    return all;
}

void PelnoraProfile::showUnlocks(bool animate)
{
    struct Mark {
        const LevelSetProgress* set;
        int bit;
    };
    // The cover goes away once `opener` has announced `openBit`; each mark is lit by its own set
    // and bit, so a door can show part of its conditions met.
    struct Door {
        int cover;
        const LevelSetProgress* opener;
        int openBit;
        int markCount;
        Mark marks[4];
    };
    const LevelSetProgress* f = &fireworkSet;
    const LevelSetProgress* s = &fruitSet;
    const LevelSetProgress* t = &tikiSet;
    // The marks repeat the conditions of `earnedFromLevels` and `refreshUnlocks`: the run doors
    // ask one bit of each of the three sets, 0x80 needs three bits of one set and 0x100 four. A
    // change to those rules must be made here too.
    const Door doors[] = {
        {uires::wid::W_DOOR_RUN_EASY, s, 0x10, 3, {{s, 0x200}, {t, 0x200}, {f, 0x200}}},
        {uires::wid::W_DOOR_RUN_MEDIUM, s, 0x20, 3, {{s, 0x800}, {t, 0x800}, {f, 0x800}}},
        {uires::wid::W_DOOR_RUN_HARD, s, 0x40, 3, {{s, 0x2000}, {t, 0x2000}, {f, 0x2000}}},
        {uires::wid::W_DOOR_SMOOTHIE, s, 0x80, 3, {{s, 0x400}, {s, 0x1000}, {s, 0x4000}}},
        {uires::wid::W_DOOR_SNAP, s, 0x100, 4, {{s, 1}, {s, 2}, {s, 4}, {s, 8}}},
        {uires::wid::W_DOOR_TIKI, t, 0x80, 3, {{t, 0x400}, {t, 0x1000}, {t, 0x4000}}},
        {uires::wid::W_DOOR_POPPING, t, 0x100, 4, {{t, 1}, {t, 2}, {t, 4}, {t, 8}}},
        {uires::wid::W_DOOR_FIREWORK, f, 0x80, 3, {{f, 0x400}, {f, 0x1000}, {f, 0x4000}}},
        {uires::wid::W_DOOR_FUSE, f, 0x100, 4, {{f, 1}, {f, 2}, {f, 4}, {f, 8}}},
    };
    for (const Door& d : doors) {
        // Uses announced bits, not earned ones, so a fresh unlock keeps its door covered until it
        // is announced.
        if (stateHooks.showUnlockWidget)
            stateHooks.showUnlockWidget(d.cover, (d.opener->announced & d.openBit) == 0, animate);
        if (stateHooks.burstWidgetSparkles)
            for (int m = 0; m < d.markCount; ++m)
                stateHooks.burstWidgetSparkles(d.cover, m, (d.marks[m].set->announced & d.marks[m].bit) != 0, animate);
    }
}

Profile* createPelnoraProfile(const char16_t* name) { return new PelnoraProfile(name); }

// Null when no profile is selected, and also when the selected one is of another type.
PelnoraProfile* currentProfile() { return dynamic_cast<PelnoraProfile*>(currentProfileObject()); }

bool levelAwardDone(int award)
{
    const PelnoraProfile* p = currentProfile();
    return p && p->isObjectiveDone(award);
}

QMSprite* awardIconTexture(int award)
{
    if (!uiResources)
        return nullptr;
    // These ranges must match those in `awardIconFrame`, which gives the icon's place in the image
    // chosen here.
    if (award >= 10 && award <= 22)
        return uiResources->images.get(StateUi::kImgFireworkAwardIcons);
    if (award >= 200 && award <= 207)
        return uiResources->images.get(StateUi::kImgTikiAwardIcons);
    return nullptr;
}

const UIrect* awardIconFrame(int award)
{
    if (!uiResources)
        return nullptr;
    // The first award of the range is subtracted to index the table, so award 12 uses entry 2, and
    // 203 below uses entry 3.
    if (award >= 10 && award <= 22)
        return uiResources->rects.get(StateUi::kRectFireworkAwardIcon[award - 10]);
    if (award >= 200 && award <= 207)
        return uiResources->rects.get(StateUi::kRectTikiAwardIcon[award - 200]);
    return nullptr;
}
