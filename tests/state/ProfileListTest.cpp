#include "state/Profile.h"

#include <string>
#include <utility>
#include <vector>

#include "StateFixture.h"
#include "engine/Settings.h"
#include "platform/RegistryStore.h"

namespace {

class ProfileList : public statetest::StoreTest {
protected:
    // A profile key as a previous run (or a hand edit) left it.
    void storeProfile(const char* name, long long stamp)
    {
        ByteString path(kProgramKeyPath);
        path.append("\\users\\");
        path.append(name);
        RegKey key(path.c_str(), true);
        if (stamp >= 0)
            key.writeDword("timeStamp", static_cast<int>(static_cast<uint32_t>(stamp)));
    }
    std::u16string listed(int i) { return profileName(i) ? profileName(i) : u"(null)"; }
};

} // namespace

// Newest first; a key without a stamp gets the current time, written back.
TEST_F(ProfileList, SortsNewestFirstAndStampsUnstampedKeys)
{
    storeProfile("Old", 1000);
    storeProfile("Older", 500);
    storeProfile("Unstamped", -1);
    // Stored stamps are 32 bits read unsigned: one from 2046 is newer than today.
    storeProfile("Future", 0x90000000LL);
    ASSERT_TRUE(enumerateProfiles());
    ASSERT_EQ(profileCount(), 4);
    EXPECT_EQ(listed(0), u"Future");
    EXPECT_EQ(profileTimeStamp(0), 0x90000000LL);
    EXPECT_EQ(listed(1), u"Unstamped");
    EXPECT_EQ(listed(2), u"Old");
    EXPECT_EQ(listed(3), u"Older");
    EXPECT_EQ(profileName(4), nullptr);
    EXPECT_EQ(profileName(-1), nullptr);
    RegKey key(profileKeyPath(u"Unstamped").c_str(), false);
    EXPECT_EQ(static_cast<uint32_t>(key.readDword("timeStamp", 0)), static_cast<uint32_t>(profileTimeStamp(1)));
}

// Equal stamps end in the order the list's exchange sort leaves: each place
// in turn trades with every later one whose stamp is strictly greater. The
// store lists the keys by name, so "P00".."P39" come in that order.
TEST_F(ProfileList, EqualStampsEndAsTheExchangeSortLeavesThem)
{
    storeProfile("Ann", 5);
    storeProfile("Bob", 5);
    storeProfile("Cy", 7);
    ASSERT_TRUE(enumerateProfiles());
    ASSERT_EQ(profileCount(), 3);
    EXPECT_EQ(listed(0), u"Cy");
    EXPECT_EQ(listed(1), u"Bob");
    EXPECT_EQ(listed(2), u"Ann");

    for (const char16_t* name : {u"Ann", u"Bob", u"Cy"})
        ASSERT_TRUE(deleteProfile(name));
    // Forty profiles on four stamps, every tie spread among newer ones.
    std::vector<std::pair<long long, std::u16string>> store;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "P" + std::to_string(i / 10) + std::to_string(i % 10);
        const long long stamp = 100 + (i * 7 + i / 3) % 4;
        storeProfile(name.c_str(), stamp);
        store.emplace_back(stamp, std::u16string(name.begin(), name.end()));
    }
    for (size_t i = 0; i < store.size(); ++i)
        for (size_t j = i + 1; j < store.size(); ++j)
            if (store[j].first > store[i].first)
                std::swap(store[i], store[j]);
    ASSERT_TRUE(enumerateProfiles());
    ASSERT_EQ(profileCount(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(listed(i), store[static_cast<size_t>(i)].second) << "place " << i;
}

TEST_F(ProfileList, DeletingKeepsOrReplacesTheCurrentProfile)
{
    storeProfile("Ann", 3000);
    storeProfile("Bob", 2000);
    storeProfile("Cy", 1000);
    ASSERT_TRUE(enumerateProfiles());
    ASSERT_TRUE(selectProfile(u"Bob"));
    EXPECT_TRUE(deleteProfile(u"cy")); // names compare ignoring case
    ASSERT_NE(currentProfile(), nullptr);
    EXPECT_EQ(std::u16string(currentProfile()->name()), u"Bob");
    EXPECT_EQ(profileCount(), 2);

    EXPECT_TRUE(deleteProfile(u"Bob"));
    ASSERT_NE(currentProfile(), nullptr);
    EXPECT_EQ(std::u16string(currentProfile()->name()), u"Ann"); // the newest remaining
    EXPECT_EQ(profileCount(), 1);
    EXPECT_FALSE(deleteProfile(u"Bob"));
    EXPECT_FALSE(deleteProfile(nullptr));

    EXPECT_TRUE(deleteProfile(u"Ann"));
    EXPECT_EQ(currentProfile(), nullptr);
    EXPECT_EQ(profileCount(), 0);
    RegKey users((std::string(kProgramKeyPath) + "\\users").c_str(), false);
    RegKeyInfo info;
    ASSERT_EQ(regQueryKeyInfo(users.handle(), &info), RegStatus::Ok);
    EXPECT_EQ(info.subkeyCount, 0u);
}

TEST_F(ProfileList, SelectingStoresTheDefaultProfile)
{
    EXPECT_TRUE(selectProfile(u""));
    EXPECT_FALSE(hasCurrentProfile());
    EXPECT_TRUE(selectProfile(nullptr));
    ASSERT_TRUE(selectProfile(u"Ann Lee"));
    EXPECT_TRUE(hasCurrentProfile());
    RegKey program(kProgramKeyPath, false);
    EXPECT_STREQ(program.readString("defaultProfile", "?").c_str(), "Ann Lee");
    EXPECT_TRUE(closeProfile());
    EXPECT_FALSE(closeProfile());
}

// Names are narrowed to 8 bits for their keys: names that differ only above
// 8 bits share a key, and so do names that differ only in case.
TEST_F(ProfileList, NamesShareAKeyWhenTheyNarrowAlike)
{
    ASSERT_TRUE(selectProfile(u"\u0141na"));
    ASSERT_TRUE(selectProfile(u"Ana"));
    ASSERT_TRUE(selectProfile(u"ANA"));
    ASSERT_TRUE(enumerateProfiles());
    EXPECT_EQ(profileCount(), 1);
    EXPECT_TRUE(profileExists(u"ana"));
    EXPECT_FALSE(profileExists(u"Anna"));
}

// A name is one key name: the store's separator, or a unit that narrows to
// 0, gives no key, so the profile is never made current and nothing is
// created elsewhere in the store.
TEST_F(ProfileList, NamesThatAreNoKeyNameAreRefused)
{
    EXPECT_FALSE(selectProfile(u"a\\b"));
    EXPECT_FALSE(selectProfile(u"x\u0100y"));
    EXPECT_FALSE(hasCurrentProfile());
    ASSERT_TRUE(enumerateProfiles());
    EXPECT_EQ(profileCount(), 0);

    // A name longer than 32 units is kept cut in memory; its key has it all.
    const std::u16string longName(40, u'q');
    ASSERT_TRUE(selectProfile(longName.c_str()));
    EXPECT_EQ(std::u16string(currentProfile()->name()), longName.substr(0, 32));
    ASSERT_TRUE(enumerateProfiles());
    EXPECT_EQ(listed(0), longName);
}

// The current profile shows only the first 32 units of a longer name, but it
// is the one the whole listed name deletes: it is closed before its key goes,
// and the newest remaining profile takes its place. Compared by its shown
// name it would stay current on a key that no longer exists.
TEST_F(ProfileList, DeletingTheCurrentProfileByItsLongNameClosesIt)
{
    storeProfile("Ann", 1000);
    const std::u16string longName(40, u'q');
    ASSERT_TRUE(selectProfile(longName.c_str()));
    ASSERT_TRUE(enumerateProfiles());
    ASSERT_EQ(profileCount(), 2);

    EXPECT_TRUE(deleteProfile(longName.c_str()));
    ASSERT_NE(currentProfile(), nullptr);
    EXPECT_EQ(std::u16string(currentProfile()->name()), u"Ann");
    EXPECT_EQ(profileCount(), 1);
    EXPECT_EQ(listed(0), u"Ann");
}

TEST_F(ProfileList, TouchStampsTheProfile)
{
    storeProfile("Ann", 5);
    storeProfile("Bob", 10);
    ASSERT_TRUE(selectProfile(u"Ann"));
    EXPECT_EQ(currentProfile()->timeStamp, 5);
    currentProfile()->touch();
    EXPECT_GT(currentProfile()->timeStamp, 1000000000);
    ASSERT_TRUE(enumerateProfiles());
    EXPECT_EQ(listed(0), u"Ann");
}

// Listing stamps the keys without a stamp in one write; a start and exit of
// the game that change nothing then write nothing at all.
TEST_F(ProfileList, AStartAndExitThatChangeNothingWriteNothing)
{
    for (const char* name : {"Ann", "Bob", "Cid", "Dee"})
        storeProfile(name, -1);
    storeProfile("Eve", 77);
    int writes = 0;
    regSetWriteProbe([&](RegWriteStage stage) { writes += stage == RegWriteStage::Renamed; });
    auto startAndExit = [] {
        Settings::load();
        GlobalSettings::loaded = false;
        loadGlobalSettings();
        enumerateProfiles();
        if (profileCount() > 0)
            selectProfile(profileName(0));
        loadHighScores();
        saveHighScores();
        disableHighScoreSave();
        shutdownProfiles();
        saveGlobalSettings();
        Settings::save();
    };
    ASSERT_TRUE(enumerateProfiles());
    EXPECT_EQ(writes, 1) << "the four missing stamps";
    EXPECT_EQ(listed(4), u"Eve");
    startAndExit(); // the first start writes the settings' and the tables' defaults
    home.reopen();
    writes = 0;
    startAndExit();
    EXPECT_EQ(writes, 0);
    home.reopen();
    EXPECT_EQ(writes, 0);

    // A changed record is one write of the four tables.
    loadHighScores();
    ASSERT_TRUE(setLevelRecord(1, 3, 900, u"Ann"));
    ASSERT_TRUE(saveHighScores());
    EXPECT_EQ(writes, 1);
    regSetWriteProbe({});
    Settings::setDefaults();
}

// A profile another running copy makes, or deletes, shows in the list the
// next time it is read, as when the profile screen opens.
TEST_F(ProfileList, TheListShowsWhatAnotherCopyDidMeanwhile)
{
    storeProfile("Mine", 1000);
    storeProfile("Gone", 900);
    ASSERT_TRUE(enumerateProfiles());
    ASSERT_EQ(profileCount(), 2);
    {
        RegistryStore other(home.dir().string());
        RegHandle users = nullptr;
        ASSERT_EQ(other.openKey(nullptr, "Software\\Vantrel\\Pelnora 2\\users", false, &users), RegStatus::Ok);
        RegHandle made = nullptr;
        ASSERT_EQ(other.openKey(users, "Theirs", true, &made), RegStatus::Ok);
        const std::uint8_t stamp[4] = {0xD0, 0x07, 0, 0}; // 2000
        other.setValue(made, "timeStamp", RegType::Dword, stamp, 4);
        other.closeKey(made);
        ASSERT_EQ(other.deleteTree(users, "Gone"), RegStatus::Ok);
        other.closeKey(users);
    }
    ASSERT_TRUE(enumerateProfiles());
    ASSERT_EQ(profileCount(), 2);
    EXPECT_EQ(listed(0), u"Theirs");
    EXPECT_EQ(listed(1), u"Mine");
}
