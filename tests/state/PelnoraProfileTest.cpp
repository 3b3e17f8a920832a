#include "state/PelnoraProfile.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "StateFixture.h"
#include "platform/RegistryStore.h"
#include "platform/RegistryTree.h"

namespace {

class PlayerProfile : public statetest::StoreTest {};

std::string fileText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int stallPrice(int bit)
{
    switch (bit) {
    case 1: return 250;
    case 128: return 150;
    case 256: return 500;
    case 2048: return 750;
    default: return -1;
    }
}

int g_bought = 0;
void featureBought(int bit) { g_bought = bit; }

// Every field of a profile, to compare a saved one with what reads back.
void expectSameProfile(const PelnoraProfile& a, const PelnoraProfile& b)
{
    EXPECT_EQ(a.money, b.money);
    EXPECT_EQ(a.character, b.character);
    EXPECT_EQ(a.difficulty, b.difficulty);
    EXPECT_EQ(a.helpSeen, b.helpSeen);
    EXPECT_EQ(a.featureFlags, b.featureFlags);
    EXPECT_EQ(a.iceStock, b.iceStock);
    EXPECT_EQ(a.specialStock, b.specialStock);
    EXPECT_EQ(a.tipsShown, b.tipsShown);
    for (int i = 0; i < PelnoraProfile::kUpgradeItems; ++i)
        EXPECT_EQ(a.upgrade[i], b.upgrade[i]) << i;
    const LevelSetProgress* as[] = {&a.fireworkSet, &a.fruitSet, &a.tikiSet};
    const LevelSetProgress* bs[] = {&b.fireworkSet, &b.fruitSet, &b.tikiSet};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(as[s]->stars, bs[s]->stars);
        EXPECT_EQ(as[s]->badges, bs[s]->badges);
        EXPECT_EQ(as[s]->announced, bs[s]->announced);
        EXPECT_EQ(as[s]->seenAwards, bs[s]->seenAwards);
        EXPECT_EQ(as[s]->w, bs[s]->w);
        for (int i = 0; i < LevelSetProgress::kCount; ++i)
            EXPECT_EQ(as[s]->isCompleted(i), bs[s]->isCompleted(i)) << i;
    }
}

// The file's tree, for looking at what a save put on disk.
RegNode fileTree(const std::filesystem::path& p)
{
    const std::string text = fileText(p);
    RegNode root;
    std::string why;
    EXPECT_TRUE(parseRegistryExport(std::vector<std::uint8_t>(text.begin(), text.end()), root, &why)) << why;
    return root;
}

std::vector<std::string> profilePath(const std::string& name)
{
    return {"HKEY_CURRENT_USER", "Software", "Vantrel", "Pelnora 2", "users", name};
}

// What a whole profile holds, key by key below its own.
const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> kWholeProfile = {
    {{}, {"char", "m", "difficulty", "help", "timeStamp"}},
    {{"r"}, {"l", "k", "w", "a", "v"}},
    {{"s"}, {"l", "k", "w", "a", "v", "f", "i", "s", "t"}},
    {{"t"}, {"l", "k", "w", "a", "v", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8"}},
};

// Whether `root` holds the profile with every value it has; says what it lacks.
void expectWholeProfile(const RegNode& root, const std::string& name, const std::string& when)
{
    for (const auto& [below, names] : kWholeProfile) {
        std::vector<std::string> path = profilePath(name);
        path.insert(path.end(), below.begin(), below.end());
        const RegNode* key = root.find(path);
        ASSERT_NE(key, nullptr) << when << ": no key " << path.back();
        for (const std::string& value : names)
            EXPECT_NE(key->value(value), nullptr) << when << ": " << path.back() << " lacks " << value;
    }
}

// The bytes a new profile of that name adds to the file: made once, then the
// file put back as it was.
std::size_t newProfileSize(testsupport::ScopedRegistryHome& home, const char16_t* name)
{
    const std::string before = fileText(home.file());
    EXPECT_TRUE(selectProfile(name));
    shutdownProfiles();
    EXPECT_EQ(regFlush(), RegStatus::Ok);
    const std::size_t size = std::filesystem::file_size(home.file()) - before.size();
    std::ofstream(home.file(), std::ios::binary | std::ios::trunc) << before;
    home.reopen();
    return size;
}

// Fills the store below a key of its own until its file is `room` bytes
// short of the largest file the game reads, as some 70,000 profiles would.
void leaveRoom(const std::filesystem::path& dir, std::size_t room)
{
    RegistryStore filler(dir.string());
    RegHandle k = nullptr;
    ASSERT_EQ(filler.openKey(nullptr, "Software\\Filler", true, &k), RegStatus::Ok);
    const std::string block(kRegMaxValueSize - 1, 'x');
    for (int i = 0; filler.fileSize() + kRegMaxValueSize + 64 + room < kRegMaxFileSize; ++i)
        ASSERT_EQ(filler.setValue(k, "f" + std::to_string(i), RegType::String, block.c_str(), block.size() + 1),
                  RegStatus::Ok);
    ASSERT_EQ(filler.setValue(k, "pad", RegType::String, "", 1), RegStatus::Ok);
    const std::string pad(kRegMaxFileSize - room - filler.fileSize(), 'p');
    ASSERT_EQ(filler.setValue(k, "pad", RegType::String, pad.c_str(), pad.size() + 1), RegStatus::Ok);
    ASSERT_EQ(filler.fileSize(), kRegMaxFileSize - room);
    ASSERT_EQ(filler.flush(), RegStatus::Ok);
    filler.closeKey(k);
}

std::uint32_t dwordOf(const RegNode& root, const std::vector<std::string>& path, const std::string& name)
{
    const RegNode* key = root.find(path);
    const RegValueEntry* v = key ? key->value(name) : nullptr;
    if (!v || v->data.size() != 4)
        return 0xFFFFFFFFu;
    return v->data[0] | v->data[1] << 8 | v->data[2] << 16 | static_cast<std::uint32_t>(v->data[3]) << 24;
}

} // namespace

TEST_F(PlayerProfile, EveryFieldSurvivesSaveAndANewRun)
{
    PelnoraProfile& p = select(u"Ann Lee");
    p.money = 123456;
    p.character = 5;
    p.difficulty = 2;
    p.helpSeen = 0x20000401;
    p.featureFlags = 1 | 128 | 256 | 4096;
    p.iceStock = 3;
    p.specialStock = 0;
    p.tipsShown = 0x7F;
    for (int i = 0; i < PelnoraProfile::kUpgradeItems; ++i)
        p.upgrade[i] = i % 4;
    for (int s = 0; s < 3; ++s) {
        LevelSetProgress& set = p.set(s);
        set.stars = 1 + s;
        set.badges = 3 * s;
        set.announced = 0x1234 + s;
        set.seenAwards = 6 >> s;
        set.w = -7 + s;
        for (int i = s; i < LevelSetProgress::kCount; i += 3)
            set.setCompleted(i);
    }
    ASSERT_TRUE(p.save());
    home.reopen();

    PelnoraProfile again(u"Ann Lee");
    ASSERT_TRUE(again.load());
    expectSameProfile(p, again);
    EXPECT_EQ(again.fireworkSet.isLocked(0), false); // completed levels read unlocked
    EXPECT_EQ(again.fireworkSet.isLocked(1), true);  // the rest locked
}

// A new profile starts with the new-profile defaults (and stores them); a
// value missing from an existing profile reads as the stored format's default.
TEST_F(PlayerProfile, NewProfileDefaultsAgainstMissingValues)
{
    PelnoraProfile& fresh = select(u"New");
    EXPECT_EQ(fresh.difficulty, 1);
    EXPECT_EQ(fresh.upgrade[7], 3);
    EXPECT_EQ(fresh.character, 1);
    EXPECT_EQ(fresh.tipsShown, 12);
    EXPECT_EQ(fresh.iceStock, -1);
    EXPECT_EQ(fresh.specialStock, -1);
    EXPECT_EQ(fresh.money, 0);
    {
        RegKey key(profileKeyPath(u"New").c_str(), false);
        EXPECT_EQ(key.readDword("difficulty", -5), 1);
        RegKey t("t", false, key.handle());
        EXPECT_EQ(t.readDword("t7", -5), 3);
        regDeleteValue(key.handle(), "difficulty");
        regDeleteValue(t.handle(), "t7");
    }
    shutdownProfiles();
    PelnoraProfile& old = select(u"New");
    EXPECT_EQ(old.difficulty, 0);
    EXPECT_EQ(old.upgrade[7], 0);
}

// Stored values outside their ranges are clamped or reset on reading.
TEST_F(PlayerProfile, LoadSettlesOutOfRangeValues)
{
    struct Stored {
        const char* subkey; // "" for the profile's own key
        const char* value;
        int stored;
    };
    struct Case {
        const char* what;
        std::vector<Stored> values;
        int (*read)(const PelnoraProfile&);
        int expected;
    } cases[] = {
        {"character above 7", {{"", "char", 9}}, [](const PelnoraProfile& p) { return p.character; }, 0},
        {"negative character", {{"", "char", -1}}, [](const PelnoraProfile& p) { return p.character; }, 0},
        {"difficulty above 3", {{"", "difficulty", 7}}, [](const PelnoraProfile& p) { return p.difficulty; }, 3},
        {"negative difficulty", {{"", "difficulty", -2}}, [](const PelnoraProfile& p) { return p.difficulty; }, 0},
        {"money past the top", {{"", "m", 2000000}}, [](const PelnoraProfile& p) { return p.money; }, 999999},
        {"stars above five",
         {{"r", "a", 10 * 65536 + 7}},
         [](const PelnoraProfile& p) { return p.fireworkSet.stars; },
         5},
        {"ten badges", {{"r", "a", 10 * 65536 + 7}}, [](const PelnoraProfile& p) { return p.fireworkSet.badges; }, 10},
        {"more than ten badges", {{"t", "a", 0xB0003}}, [](const PelnoraProfile& p) { return p.tikiSet.badges; }, 10},
        {"a negative word is no badge count",
         {{"s", "a", -1}},
         [](const PelnoraProfile& p) { return p.fruitSet.badges; },
         10},
        {"ice stock above 10",
         {{"s", "f", 256 | 1}, {"s", "i", 11}},
         [](const PelnoraProfile& p) { return p.iceStock; },
         -1},
        {"ice stock above 10 drops the feature",
         {{"s", "f", 256 | 1}, {"s", "i", 11}},
         [](const PelnoraProfile& p) { return p.featureFlags; },
         1},
        {"stock without its feature",
         {{"s", "f", 0}, {"s", "s", 5}},
         [](const PelnoraProfile& p) { return p.specialStock; },
         -1},
        {"stock with its feature",
         {{"s", "f", 128}, {"s", "s", 5}},
         [](const PelnoraProfile& p) { return p.specialStock; },
         5},
        {"upgrade level above 3", {{"t", "t4", 4}}, [](const PelnoraProfile& p) { return p.upgrade[4]; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(u"Edited"); // makes the key and its values
        shutdownProfiles();
        for (const Stored& s : c.values) {
            ByteString path = profileKeyPath(u"Edited");
            if (*s.subkey) {
                path.append("\\");
                path.append(s.subkey);
            }
            RegKey key(path.c_str(), true);
            key.writeDword(s.value, s.stored);
        }
        PelnoraProfile& p = select(u"Edited");
        EXPECT_EQ(c.read(p), c.expected);
        shutdownProfiles();
        regDeleteTree(nullptr, profileKeyPath(u"Edited").c_str());
    }
}

TEST_F(PlayerProfile, StarsAndBadges)
{
    LevelSetProgress set(0);
    for (int i = 0; i < 5; ++i)
        set.addStar();
    EXPECT_EQ(set.stars, 5);
    EXPECT_EQ(set.badges, 0);
    set.addStar();
    EXPECT_EQ(set.stars, 1);
    EXPECT_EQ(set.badges, 1);
    set.stars = 5;
    set.badges = 10;
    set.addStar();
    EXPECT_EQ(set.stars, 5);
    EXPECT_EQ(set.badges, 10);
    set.badgeTitles[0] = u"first";
    set.badgeTitles[10] = u"last";
    EXPECT_EQ(std::u16string(set.badgeTitle(-3)), u"first");
    EXPECT_EQ(std::u16string(set.badgeTitle(42)), u"last");
}

// Money never goes below 0, and nothing the player cannot afford is sold.
TEST_F(PlayerProfile, PurchasesNeedTheMoney)
{
    stateHooks.stallFeaturePrice = &stallPrice;
    stateHooks.stallFeatureBought = &featureBought;
    PelnoraProfile& p = select(u"Buyer");
    p.money = 400;
    EXPECT_FALSE(p.buyFeature(3));    // two bits
    EXPECT_FALSE(p.buyFeature(8192)); // outside the features
    EXPECT_FALSE(p.buyFeature(256));  // 500 > 400
    EXPECT_EQ(p.money, 400);
    EXPECT_EQ(p.featureFlags, 0);
    EXPECT_TRUE(p.buyFeature(128));
    EXPECT_EQ(p.specialStock, 10);
    EXPECT_EQ(p.money, 250);
    p.money = 750;
    EXPECT_TRUE(p.buyFeature(2048));
    EXPECT_EQ(g_bought, 2048) << "the stall hears of the feature it sold";
    EXPECT_EQ(p.money, 0);
    EXPECT_FALSE(p.buyFeature(1));

    p.money = 399;
    EXPECT_EQ(p.upgradePrice(0), 400);
    EXPECT_FALSE(p.buyUpgrade(0));
    EXPECT_EQ(p.money, 399);
    p.money = 400;
    EXPECT_TRUE(p.buyUpgrade(0));
    EXPECT_EQ(p.money, 0);
    EXPECT_EQ(p.upgradeLevel(0), 1);
    EXPECT_EQ(p.upgradePrice(0), 800);
    p.money = 100000;
    EXPECT_FALSE(p.buyUpgrade(7)); // already at level 3
    EXPECT_EQ(p.upgradePrice(7), -1);
    EXPECT_FALSE(p.buyUpgrade(9));
    EXPECT_FALSE(p.buyUpgrade(-1));
    EXPECT_EQ(p.upgradeLevel(-1), 0);
    p.addMoney(-200000);
    EXPECT_EQ(p.money, 0);
    p.addMoney(2000000);
    EXPECT_EQ(p.money, 999999);
    stateHooks.stallFeaturePrice = nullptr;
    EXPECT_FALSE(p.buyFeature(1)); // no price, no sale

    // Purchases are saved at once.
    shutdownProfiles();
    PelnoraProfile& back = select(u"Buyer");
    EXPECT_EQ(back.featureFlags, 128 | 2048);
    EXPECT_EQ(back.upgradeLevel(0), 1);
}

TEST_F(PlayerProfile, UnlockBitsAndCompletion)
{
    PelnoraProfile& p = select(u"Unlocks");
    for (int i : {3, 7, 11, 15})
        p.fireworkSet.setCompleted(i);
    p.refreshUnlocks(false);
    EXPECT_EQ(p.fireworkSet.earned, 0xF | 0x100);
    EXPECT_EQ(p.fireworkSet.milestones(), 4);
    EXPECT_EQ(p.fruitSet.earned, 0);
    for (int s = 0; s < 3; ++s)
        p.set(s).setCompleted(4);
    p.refreshUnlocks(false);
    EXPECT_EQ(p.fruitSet.earned, 0x600 | 0x10);
    EXPECT_EQ(p.tikiSet.earned, 0x600);
    p.fruitSet.setCompleted(12);
    p.fruitSet.setCompleted(19);
    p.refreshUnlocks(false);
    EXPECT_EQ(p.fruitSet.earned, 0x600 | 0x1800 | 0x6000 | 0x80 | 0x10);
    EXPECT_EQ(p.fruitSet.newUnlocks, p.fruitSet.earned);

    p.fruitSet.announced = 0x600 | 0x8000;
    EXPECT_FALSE(p.allUnlocksAnnounced());
    EXPECT_EQ(p.fruitSet.announced, 0x600);
    EXPECT_FALSE(p.allUnlocksAnnounced()) << "earned unlocks still wait to be announced";
    for (int s = 0; s < 3; ++s)
        p.set(s).announced = p.set(s).earned;
    EXPECT_TRUE(p.allUnlocksAnnounced());

    PelnoraProfile& q = select(u"Percent");
    for (int i : {0, 1, 2, 4})
        q.tikiSet.setCompleted(i);
    EXPECT_EQ(q.completionPercent(), 5); // 3 of 60: the gap ends the count
    EXPECT_EQ(q.tikiSet.completedPrefix(), 3);
    EXPECT_EQ(q.tikiSet.firstUncompleted(), 3);
}

// Two players, progress through the profile's own operations, a new run:
// everything reads back, and the store is plain registry text.
TEST_F(PlayerProfile, TwoPlayersReadBackAfterARestart)
{
    stateHooks.stallFeaturePrice = &stallPrice;
    PelnoraProfile& ann = select(u"Ann Lee");
    ann.fireworkSet.setCompleted(0);
    ann.fireworkSet.addStar();
    ann.fireworkSet.addStar();
    ann.addMoney(900);
    ASSERT_TRUE(ann.buyUpgrade(1));
    ASSERT_TRUE(ann.buyFeature(1));
    ann.setHelpSeen(16);
    ann.markTipShown(0);
    ASSERT_TRUE(ann.save());
    PelnoraProfile& bob = select(u"Bob");
    bob.tikiSet.setCompleted(0);
    bob.addMoney(5);
    ASSERT_TRUE(bob.save());
    shutdownProfiles();
    home.reopen();

    ASSERT_TRUE(enumerateProfiles());
    EXPECT_EQ(profileCount(), 2);
    PelnoraProfile& a = select(u"Ann Lee");
    EXPECT_TRUE(a.fireworkSet.isCompleted(0));
    EXPECT_EQ(a.fireworkSet.stars, 2);
    EXPECT_EQ(a.money, 900 - 200 - 250);
    EXPECT_EQ(a.upgradeLevel(1), 1);
    EXPECT_EQ(a.featureFlags, 1);
    EXPECT_FALSE(a.isHelpUnseen(16));
    EXPECT_TRUE(a.markTipShown(0));
    PelnoraProfile& b = select(u"Bob");
    EXPECT_TRUE(b.tikiSet.isCompleted(0));
    EXPECT_FALSE(b.fireworkSet.isCompleted(0));
    EXPECT_EQ(b.money, 5);

    const std::string text = fileText(home.file());
    EXPECT_NE(text.find("REGEDIT4"), std::string::npos);
    EXPECT_NE(text.find("\\Software\\Vantrel\\Pelnora 2\\users\\Ann Lee]"), std::string::npos);
    EXPECT_NE(text.find("\\users\\Ann Lee\\r]"), std::string::npos);
    EXPECT_NE(text.find("\"m\"=dword:000001c2"), std::string::npos);
}

namespace {

// Every field of the profile derived from one number, so a profile read
// back shows whether it is one save whole or a mix of two.
void fillFrom(PelnoraProfile& p, int g)
{
    p.money = g;
    p.character = g % 8;
    p.difficulty = g % 4;
    p.helpSeen = g * 3;
    p.featureFlags = 128 | 256;
    p.iceStock = g % 11;
    p.specialStock = (g + 1) % 11;
    p.tipsShown = g & 0x7F;
    for (int i = 0; i < PelnoraProfile::kUpgradeItems; ++i)
        p.upgrade[i] = (g + i) % 4;
    for (int s = 0; s < 3; ++s) {
        LevelSetProgress& set = p.set(s);
        set.stars = (g + s) % 6;
        set.badges = (g + s) % 11;
        set.announced = g + s;
        set.seenAwards = g ^ s;
        set.w = g * 5 + s;
        for (int i = 0; i < LevelSetProgress::kCount; ++i)
            set.slots[i].completed = ((g * 7 + s) >> i) & 1;
    }
}

} // namespace

// A run killed while it saves leaves one whole profile in the store: the
// last save it finished or the one it was writing, never a mix of the two.
TEST_F(PlayerProfile, AKilledSaveLeavesAWholeProfile)
{
    {
        PelnoraProfile& p = select(u"Crash");
        fillFrom(p, 1);
        ASSERT_TRUE(p.save());
        shutdownProfiles();
    }
    ASSERT_EQ(regFlush(), RegStatus::Ok);
    int lastSeen = 1;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            regResetStore();
            PelnoraProfile p(u"Crash");
            p.load();
            for (int g = p.money + 1;; ++g) {
                fillFrom(p, g);
                p.save();
                if (ready[1] >= 0) {
                    // One save is whole on disk; from here on the parent may strike.
                    (void)!::write(ready[1], "s", 1);
                    ::close(ready[1]);
                    ready[1] = -1;
                }
            }
        }
        ::close(ready[1]);
        char sign = 0;
        ASSERT_EQ(::read(ready[0], &sign, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(1000 + round * 3917));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        home.reopen();
        PelnoraProfile back(u"Crash");
        ASSERT_TRUE(back.load());
        PelnoraProfile expected(u"Expected");
        fillFrom(expected, back.money);
        expectSameProfile(expected, back);
        EXPECT_GE(back.money, lastSeen);
        lastSeen = back.money;
        regDeleteTree(nullptr, profileKeyPath(u"Expected").c_str());
    }
    EXPECT_GT(lastSeen, 1); // the children did save
}

// A new profile reaches the store in one write with every value it has: a
// run cut short never leaves a half-made profile to load with defaults.
TEST_F(PlayerProfile, ANewProfileReachesTheStoreWholeInOneWrite)
{
    int writes = 0;
    regSetWriteProbe([&](RegWriteStage stage) {
        if (stage != RegWriteStage::Renamed)
            return;
        ++writes;
        const RegNode root = fileTree(home.file());
        if (root.find(profilePath("New")))
            expectWholeProfile(root, "New", "write " + std::to_string(writes));
    });
    PelnoraProfile& p = select(u"New");
    EXPECT_EQ(writes, 1);
    p.money = 50;
    ASSERT_TRUE(p.save());
    EXPECT_EQ(writes, 2) << "one save, one write";
    ASSERT_TRUE(p.save());
    EXPECT_EQ(writes, 2) << "saving what is stored writes nothing";
    regSetWriteProbe({});
}

// Two running copies on one profile: a purchase, money earned and spent,
// levels completed and help seen in each are all kept through the other's
// saves, and a copy shows the other's after its own next save.
TEST_F(PlayerProfile, TwoCopiesOnOneProfileKeepEachOthersChanges)
{
    stateHooks.stallFeaturePrice = &stallPrice;
    PelnoraProfile& mine = select(u"Ann");
    mine.money = 2500;
    mine.fruitSet.setCompleted(0);
    ASSERT_TRUE(mine.save());
    ASSERT_EQ(regFlush(), RegStatus::Ok);

    // The other copy buys the ice machine (500), completes the third level
    // and sees a help page, and raises a tiki upgrade this copy never touches.
    const std::string profile = "Software\\Vantrel\\Pelnora 2\\users\\Ann";
    {
        RegistryStore other(home.dir().string());
        auto put = [&](const std::string& path, const char* name, std::uint32_t v) {
            RegHandle k = nullptr;
            ASSERT_EQ(other.openKey(nullptr, path, false, &k), RegStatus::Ok) << path;
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
            other.setValue(k, name, RegType::Dword, bytes, 4);
            other.closeKey(k);
        };
        put(profile, "m", 2000);
        put(profile, "help", 4);
        put(profile + "\\s", "f", 0x100);
        put(profile + "\\s", "i", 10);
        put(profile + "\\s", "l", 0b101);
        put(profile + "\\t", "t0", 2);
    }

    // This copy, still showing 2500, buys the mood boosters (150), completes
    // the second level and sees another help page.
    ASSERT_TRUE(mine.buyFeature(PelnoraProfile::kSpecialFeature));
    mine.fruitSet.setCompleted(1);
    mine.setHelpSeen(16);
    ASSERT_TRUE(mine.save());
    EXPECT_EQ(mine.money, 1850);
    EXPECT_EQ(mine.featureFlags, 0x180);
    EXPECT_EQ(mine.iceStock, 10);
    EXPECT_EQ(mine.specialStock, 10);
    EXPECT_EQ(mine.helpSeen, 20);
    EXPECT_EQ(mine.upgradeLevel(0), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(mine.fruitSet.isCompleted(i)) << i;
    mine.character = 3;
    ASSERT_TRUE(mine.save()); // after the store read the other copy's file

    shutdownProfiles();
    home.reopen();
    PelnoraProfile& back = select(u"Ann");
    EXPECT_EQ(back.money, 1850);
    EXPECT_EQ(back.featureFlags, 0x180);
    EXPECT_EQ(back.iceStock, 10);
    EXPECT_EQ(back.specialStock, 10);
    EXPECT_EQ(back.helpSeen, 20);
    EXPECT_EQ(back.upgradeLevel(0), 2);
    EXPECT_EQ(back.character, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(back.fruitSet.isCompleted(i)) << i;
}

// A copy alone on its profile takes nothing back from its own save: a level
// completed while still locked (played straight from a set's table) stays
// locked, as the map and its unlocks see it, and a stock the stall holds
// without its feature stays as it is until the next load.
TEST_F(PlayerProfile, ASaveByACopyAloneChangesNothingItHolds)
{
    PelnoraProfile& mine = select(u"Ann");
    mine.money = 700;
    ASSERT_TRUE(mine.save());
    mine.tikiSet.setCompleted(3);
    ASSERT_TRUE(mine.tikiSet.isLocked(3));
    mine.specialStock = 4;
    mine.money = 650;
    ASSERT_TRUE(mine.save());
    EXPECT_TRUE(mine.tikiSet.isCompleted(3));
    EXPECT_TRUE(mine.tikiSet.isLocked(3));
    EXPECT_EQ(mine.specialStock, 4);
    EXPECT_EQ(mine.money, 650);
}

// On a store with too little room for one more profile, a new profile is
// refused whole: nothing of it reaches the file, not even its name as the
// default profile, and the player is told once. Once a deletion makes room,
// the same profile is saved whole.
TEST_F(PlayerProfile, ANewProfileThatDoesNotFitIsRefusedWhole)
{
    select(u"Old").money = 2;
    ASSERT_TRUE(currentProfile()->save());
    shutdownProfiles();
    ASSERT_EQ(regFlush(), RegStatus::Ok);
    const std::size_t profile = newProfileSize(home, u"Anna");
    ASSERT_NO_FATAL_FAILURE(leaveRoom(home.dir(), profile / 2));
    home.reopen();
    const std::string full = fileText(home.file());

    testing::internal::CaptureStderr();
    selectProfile(u"Anna");
    EXPECT_EQ(regFlush(), RegStatus::Ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fileText(home.file()) == full) << "the file changed";
    EXPECT_NE(err.find("users\\Anna is not saved"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "said once: " << err;

    ASSERT_TRUE(enumerateProfiles());
    ASSERT_TRUE(deleteProfile(u"Old"));
    select(u"Anna");
    ASSERT_EQ(regFlush(), RegStatus::Ok);
    const RegNode root = fileTree(home.file());
    expectWholeProfile(root, "Anna", "after the room was made");
    EXPECT_EQ(root.find(profilePath("Old")), nullptr);
    EXPECT_LE(std::filesystem::file_size(home.file()), kRegMaxFileSize);
}

// Two copies, each in its own process as two running games are, on a store
// with room for one more profile. The other copy makes a profile and saves
// it; this copy, which read the store before, then makes one that fitted
// what it read but no longer fits the file. That profile is refused alone
// and its save says so; money this copy then saves on an existing profile
// reaches the file, beside the other copy's profile.
TEST_F(PlayerProfile, AProfileThatNoLongerFitsAnotherCopysSaveIsRefusedAlone)
{
    select(u"Old").money = 2;
    ASSERT_TRUE(currentProfile()->save());
    shutdownProfiles();
    ASSERT_EQ(regFlush(), RegStatus::Ok);
    const std::size_t profile = newProfileSize(home, u"Anna");
    ASSERT_NO_FATAL_FAILURE(leaveRoom(home.dir(), profile + profile / 2));
    home.reopen();
    select(u"Old");
    ASSERT_EQ(regFlush(), RegStatus::Ok);

    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // A copy of its own: it reads the file afresh.
        regResetStore();
        const bool made = selectProfile(u"Anna") && regFlush() == RegStatus::Ok;
        shutdownProfiles();
        ::_exit(made && regFlush() == RegStatus::Ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other copy's save, status " << status;

    testing::internal::CaptureStderr();
    PelnoraProfile& bert = select(u"Bert");
    bert.money = 7;
    EXPECT_FALSE(bert.save()) << "nothing of it is on disk";
    PelnoraProfile& old = select(u"Old");
    old.money = 52;
    EXPECT_TRUE(old.save());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("users\\Bert is not saved"), std::string::npos) << err;

    const RegNode root = fileTree(home.file());
    EXPECT_EQ(dwordOf(root, profilePath("Old"), "m"), 52u);
    expectWholeProfile(root, "Anna", "the other copy's profile");
    EXPECT_EQ(root.find(profilePath("Bert")), nullptr);
    EXPECT_LE(std::filesystem::file_size(home.file()), kRegMaxFileSize);
}
