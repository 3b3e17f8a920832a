#pragma once
// The game's player profile: money, character, difficulty, help and tips
// seen, the tiki shop levels, the Smoothie Stall features with their stocks,
// and the progress of the three campaign sets, each owning its 20 levels.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "state/LevelDef.h"
#include "state/Profile.h"

class QMSprite;
struct UIrect;

struct LevelSlot {
    std::unique_ptr<LevelDef> level;
    uint8_t locked = 1;
    uint8_t completed = 0;
};

class LevelSetProgress {
public:
    static constexpr int kCount = 20;
    static constexpr int kMaxStars = 5;
    static constexpr int kMaxBadges = 10;

    explicit LevelSetProgress(int kind);

    // Slot i's definition; null outside the set.
    LevelDef* level(int i) const;
    void setLevel(int i, std::unique_ptr<LevelDef> def);
    void setCompleted(int i);
    bool isCompleted(int i) const;
    bool isLocked(int i) const;
    void unlock(int i);
    void resetLevel(int i);
    // Challenge levels 4, 8, 12, 16 completed, counted in order to the first gap.
    int milestones() const;
    bool isAwardSeen(int n) const;
    void setAwardSeen(int n);
    // The award bit that marks the milestone popup of level i (0..19) as
    // told: the trophies take bits 1 to 3, the milestones 8 on.
    static int milestoneAward(int i) { return 8 + i / 4; }
    int completedPrefix() const;
    int unlockedPrefix() const;
    // The first slot not completed, else the last slot.
    int firstUncompleted() const;

    // One more star; the star after the fifth adds a badge and restarts the
    // stars at 1, unless the badges are full.
    void addStar();
    // The badge title for a count (at most 10; negative gives the first).
    const char16_t* badgeTitle(int count) const;

    // The unlock bits the completed levels earn within this set.
    int earnedFromLevels() const;

    // Registry values l, k, w, a, v, through the profile's own reads and
    // writes; `bits` marks a value of flags. The write stops at its first failure.
    using ReadValue = std::function<int(const char* name, int defaultValue)>;
    using WriteValue = std::function<bool(const char* name, int value, bool bits)>;
    void read(const ReadValue& get);
    bool write(const WriteValue& put) const;

    int kind;
    LevelSlot slots[kCount];
    int badgeRow;
    int stars = 0;
    int badges = 0;
    const char16_t* title = u"";
    int current = 0;
    int count = kCount;
    int announced = 0;
    int earned = 0;
    int newUnlocks = 0;
    int seenAwards = 0;
    int w = 0;
    // This set's row of badge titles (strings of the UI file; empty without one).
    const char16_t* badgeTitles[kMaxBadges + 1] = {};
};

class PelnoraProfile : public Profile {
public:
    static constexpr int kMaxMoney = 999999;
    static constexpr int kUpgradeItems = 9;
    static constexpr int kMaxUpgrade = 3;
    static constexpr int kIceFeature = 256;
    static constexpr int kSpecialFeature = 128;

    explicit PelnoraProfile(const char16_t* name);
    ~PelnoraProfile() override;

    // Reads every value, writing missing ones back. A profile whose key is
    // still empty (just created) takes the new-profile defaults; a value
    // missing from an existing profile takes the stored format's default.
    bool load() override;
    // Writes, as one batch of the store (the file is replaced once, with the
    // whole profile), each value that differs from what this copy last read
    // or wrote, so another running copy's changes to the others are kept.
    // Money goes as the change this copy made to it and the flag values
    // (levels completed, awards seen and announced, help, tips, the stall's
    // features) as the bits it set and cleared, so that both copies' changes
    // add up; then the profile takes the values as merged, and the stall's
    // stocks, from the store.
    bool save() override;
    void addMoney(int n);
    int upgradeLevel(int item) const;
    int upgradePrice(int item) const;
    // False for an unknown item, a finished one, or when the money does not
    // reach the price; otherwise pays, raises the level and saves.
    bool buyUpgrade(int item);
    // One single feature bit in 1..4096 the money reaches; pays, sets it and saves.
    bool buyFeature(int bit);
    // Whether the tip was already shown (tips above 6: always); marks it.
    bool markTipShown(int tip);
    bool isHelpUnseen(int mask) const { return (helpSeen & mask) == 0; }
    void setHelpSeen(int mask) { helpSeen |= mask; }
    // Whether the firework level carrying the award is completed.
    bool isObjectiveDone(int award) const;
    // Leading completed levels of each set over all 60, in percent.
    int completionPercent() const;
    bool isAwardSeenInAllSets(int n) const;
    // Recomputes every set's earned and new unlocks, then shows them.
    void refreshUnlocks(bool animate);
    // Cuts each set's announced bits to those earned; true when nothing was
    // cut and every earned unlock has been announced.
    bool allUnlocksAnnounced();
    // Reflects the announced bits on the volcano area's doors and marks.
    void showUnlocks(bool animate);

    LevelSetProgress& set(int i) { return i == 0 ? fireworkSet : (i == 1 ? fruitSet : tikiSet); }

    int money = 0;
    int character = 1;
    int difficulty = 1;
    int helpSeen = 0;
    LevelSetProgress fireworkSet{0};
    LevelSetProgress fruitSet{1};
    LevelSetProgress tikiSet{2};
    int featureFlags = 0;
    int iceStock = -1;
    int specialStock = -1;
    int tipsShown = 12;
    int upgrade[kUpgradeItems] = {0, 0, 0, 0, 0, 0, 0, 3, 0};

private:
    enum class Merge { Replace, Add, Bits };
    // A value of the profile's key (`sub` empty) or of one of its set keys,
    // kept as this copy last read or wrote it.
    int readKept(RegKey& key, const char* sub, const char* name, int defaultValue);
    // Writes the value unless it is what this copy last read or wrote.
    bool writeKept(RegKey& key, const char* sub, const char* name, int value, Merge how);
    // Writes every value of the profile below `key`; false at the first the store does not take.
    bool writeAll(RegKey& key);
    // The value as the store holds it, when another copy changed it from what
    // this copy last read or wrote (then kept as read); false leaves `value`.
    bool readOthers(RegKey& key, const char* sub, const char* name, int& value);
    // Takes back from the store, after a save, the values another copy
    // changed; a save by a copy alone changes nothing it holds.
    void readMerged();
    // A stock above 10 drops its feature; a stock without its feature is -1.
    void settleStocks();

    std::map<std::string, int> kept_;
};

// The registered factory: a new PelnoraProfile.
Profile* createPelnoraProfile(const char16_t* name);

// The player's profile, or null.
PelnoraProfile* currentProfile();

// Icon of an award for the level buttons: null for awards without one.
QMSprite* awardIconTexture(int award);
const UIrect* awardIconFrame(int award);
