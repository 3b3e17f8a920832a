/*
 * Checks how the settings move between their static members and the program's registry key:
 * loading, saving, backup and restore, and the early read of the values the display needs. A load
 * takes ten values and writes missing ones back with their defaults, while a save writes seven of
 * them and leaves the read-only ones alone. Tests prepare or inspect the store through RegKey,
 * RegistryStore or the registry file itself, and many call home.reopen() between writing and
 * checking.
 */
#include "engine/Settings.h"

#include "engine/RegKey.h"
#include "platform/RegistryStore.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::ScopedRegistryHome;

namespace {

// The settings are static and outlive a test, so the defaults are put back both before and after
// it. As a member, home is built before SetUp runs and destroyed after TearDown.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Settings::setDefaults(); }
    void TearDown() override { Settings::setDefaults(); }
    ScopedRegistryHome home{"settings"};
};

} // namespace

TEST_F(SettingsTest, CleanStoreGetsAllTenValuesWithTheirDefaults)
{
    Settings::load();
    home.reopen();
    RegKey key(kProgramKeyPath, false);
    ASSERT_TRUE(key.isOpen());
    const std::vector<std::pair<const char*, int>> dwords = {
        {"FullScreen", 1},  {"bitDepth", 1},       {"sfxVolume", 128}, {"musVolume", 255},
        {"ambVolume", 128}, {"streamVolume", 255}, {"muteAll", 0},     {"ShowLink", 0}};
    for (const auto& [name, value] : dwords) {
        EXPECT_EQ(key.valueSize(name), 4) << name;
        EXPECT_EQ(key.readDword(name, -1), value) << name;
    }
    for (const char* name : {"ILink", "VisitURL"}) {
        // An empty text is stored as its terminator alone, hence one byte.
        EXPECT_EQ(key.valueSize(name), 1) << name;
        EXPECT_STREQ(key.readString(name, "x").c_str(), "") << name;
    }
    RegKeyInfo info;
    ASSERT_EQ(regQueryKeyInfo(key.handle(), &info), RegStatus::Ok);
    // Eight numbers and two texts; the count shows that load adds nothing else.
    EXPECT_EQ(info.valueCount, 10u);
}

TEST_F(SettingsTest, SfxVolumeStoredAsShortTextIsReadAsItsBytes)
{
    {
        RegKey key(kProgramKeyPath, true);
        key.writeString("sfxVolume", "ab");        // 3 bytes: fits
        key.writeString("ambVolume", "long text"); // too long: replaced
    }
    Settings::load();
    // The bytes 61 62 00 are read from the lowest up, which gives 0x6261, or 25185. "long text"
    // needs 10 bytes, more than a number's 4, so ambVolume falls back to 128 and its value is
    // rewritten.
    EXPECT_EQ(Settings::sfxVolume, 0x6261);
    EXPECT_EQ(Settings::ambVolume, 128);
    RegKey key(kProgramKeyPath, false);
    EXPECT_EQ(key.valueSize("ambVolume"), 4);
}

TEST_F(SettingsTest, SaveWritesTheSevenAndLoadReadsThemBackAsStored)
{
    Settings::load();
    Settings::fullScreen = 0;
    Settings::sfxVolume = 765; // out of range: kept as it is
    Settings::streamVolume = -4;
    Settings::muteAll = 1;
    Settings::showLink = 1; // read only: never saved
    Settings::save();
    // With the defaults back in memory, the values checked below can only come from the store.
    Settings::setDefaults();
    home.reopen();
    // Names match whatever the case of the path.
    Settings::load("SOFTWARE\\vantrel\\PELNORA 2");
    EXPECT_EQ(Settings::fullScreen, 0);
    EXPECT_EQ(Settings::sfxVolume, 765);
    EXPECT_EQ(Settings::streamVolume, -4);
    EXPECT_EQ(Settings::muteAll, 1);
    // The 1 was set in memory only; the store still holds the 0 that the first load wrote.
    EXPECT_EQ(Settings::showLink, 0);
}

// Save writes all seven as 4-byte numbers in table order, whatever the store
// held: a value stored as text is rewritten as a number, even when the run
// never changed it.
TEST_F(SettingsTest, SaveWritesAllSevenAsNumbersInTableOrder)
{
    {
        RegKey key(kProgramKeyPath, true);
        key.writeString("sfxVolume", "ab"); // read as 0x6261
        key.writeString("ShowLink", "x");   // read only: left as it is
    }
    Settings::load();
    Settings::save();
    home.reopen();
    {
        RegKey key(kProgramKeyPath, false);
        const std::vector<std::pair<const char*, int>> saved = {
            {"FullScreen", 1},  {"bitDepth", 1},       {"sfxVolume", 0x6261}, {"musVolume", 255},
            {"ambVolume", 128}, {"streamVolume", 255}, {"muteAll", 0}};
        for (const auto& [name, value] : saved) {
            // Type and size start out different from what is expected, so the checks pass only if
            // the query sets both.
            RegType type = RegType::Binary;
            std::uint8_t bytes[8] = {};
            std::size_t size = sizeof bytes;
            ASSERT_EQ(regQueryValue(key.handle(), name, &type, bytes, &size), RegStatus::Ok) << name;
            EXPECT_EQ(type, RegType::Dword) << name;
            EXPECT_EQ(size, 4u) << name;
            EXPECT_EQ(key.readDword(name, -1), value) << name;
        }
        EXPECT_EQ(key.valueSize("ShowLink"), 2) << "a read-only value is never written";
    }

    // Into an empty key the seven go in the table's order.
    RegistryStore fresh(home.dir().string());
    // All ten values are deleted first, so that the order found in the file is the one in which
    // save adds them, not one left from earlier writes.
    RegHandle program = nullptr;
    ASSERT_EQ(fresh.openKey(nullptr, kProgramKeyPath, true, &program), RegStatus::Ok);
    for (const char* name : {"FullScreen", "bitDepth", "sfxVolume", "musVolume", "ambVolume", "streamVolume", "muteAll",
                             "ShowLink", "ILink", "VisitURL"})
        ASSERT_EQ(fresh.deleteValue(program, name), RegStatus::Ok) << name;
    fresh.closeKey(program);
    home.reopen();
    // The static members still hold what was loaded above, so sfxVolume goes out as 0x6261 again
    // without another load.
    Settings::save();
    home.reopen();
    const std::string text = testsupport::readFile(home.file());
    size_t at = 0;
    for (const char* name :
         {"\"FullScreen\"=dword:00000001", "\"bitDepth\"=dword:00000001", "\"sfxVolume\"=dword:00006261",
          "\"musVolume\"=dword:000000ff", "\"ambVolume\"=dword:00000080", "\"streamVolume\"=dword:000000ff",
          "\"muteAll\"=dword:00000000"}) {
        // Each search starts where the previous name was found, so a value written ahead of its
        // predecessor is missed and the test fails.
        const size_t found = text.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << " after offset " << at << " in\n" << text;
        at = found;
    }
}

TEST_F(SettingsTest, VolumeLevelIsClampedWhileTheStoredValueIsNot)
{
    // The level is the stored number divided by 255 and held between 0 and 1: 51 gives 0.2, 765
    // would give 3 and is cut to 1, and -3 gives 0.
    const std::vector<std::pair<int, float>> cases = {{0, 0.0f},   {255, 1.0f}, {51, 0.2f},
                                                      {765, 1.0f}, {-3, 0.0f},  {256, 1.0f}};
    for (const auto& [stored, level] : cases)
        EXPECT_FLOAT_EQ(Settings::volumeLevel(stored), level) << stored;
}

TEST_F(SettingsTest, BackupRestoreAndChangedChecks)
{
    Settings::backup();
    Settings::fullScreen = !Settings::fullScreen;
    EXPECT_TRUE(Settings::fullScreenChanged());
    Settings::fullScreen = !Settings::fullScreen;
    // The check compares the present value with the backup, so changing it twice and ending where
    // it began counts as no change.
    EXPECT_FALSE(Settings::fullScreenChanged());

    Settings::muteAll = 1;
    Settings::sfxVolume = 3;
    EXPECT_TRUE(Settings::muteChanged());
    Settings::restore();
    EXPECT_FALSE(Settings::muteChanged());
    // The backup was taken from the defaults, so the 3 goes back to 128.
    EXPECT_EQ(Settings::sfxVolume, 128);
}

TEST_F(SettingsTest, LinkPictureIsAPathBelowTheWorkingDirectory)
{
    // Accepted paths are relative, name a file at the end and come back with forward slashes. A
    // leading slash or backslash, a drive letter or a ".." part gives an empty name, even in
    // "art/../link.png", which would end up inside the directory. "..link.png" passes because
    // there the dots are just part of a file name.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"link.png", "link.png"},
        {"..link.png", "..link.png"},
        {"art/link.png", "art/link.png"},
        {"art\\link.png", "art/link.png"},
        {"art/sub/link.png", "art/sub/link.png"},
        {"./art/link.png", "./art/link.png"},
        {".", ""},
        {"..", ""},
        {"", ""},
        {"art/", ""},
        {"art/.", ""},
        {"/etc/passwd", ""},
        {"\\link.png", ""},
        {"C:\\link.png", ""},
        {"C:link.png", ""},
        {"..\\link.png", ""},
        {"../link.png", ""},
        {"art/../../link.png", ""},
        {"art/../link.png", ""},
        {"art/..", ""},
    };
    for (const auto& [stored, expected] : cases) {
        Settings::iLink.assign(stored);
        EXPECT_STREQ(Settings::linkPictureName().c_str(), expected) << stored;
    }
}

// What the display's choice needs is read before the whole store (a later
// section of the key adds to an earlier one, names ignore case), writing
// nothing: a damage further on is salvaged only by the whole read that
// follows, which reads the same values.
TEST_F(SettingsTest, TheDisplaysValuesAreReadBeforeTheWholeStore)
{
    // The program's key appears in two sections, spelled in different letter case, with a subkey
    // between them. loadDisplay must join the two and pass over the subkey's muteAll. The damage,
    // a dword that is not hexadecimal, stands in the last section, behind both values the display
    // needs.
    const std::string program = "[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\r\n";
    const std::string text =
        "REGEDIT4\n\n" + program + "\"fullscreen\"=dword:00000000\n\"sfxVolume\"=dword:00000011\n\n" +
        "[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\users\\Ann]\n\"muteAll\"=dword:00000001\n\n" +
        "[hkey_current_user\\software\\vantrel\\pelnora 2]\n\"bitDepth\"=dword:00000002\n\n" +
        "[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\bulk]\n\"broken\"=dword:zz\n";
    testsupport::writeFile(home.file(), text);
    home.reopen();
    Settings::loadDisplay();
    EXPECT_EQ(Settings::fullScreen, 0);
    EXPECT_EQ(Settings::bitDepth, 2);
    EXPECT_EQ(Settings::muteAll, 0) << "a value of another key";
    EXPECT_EQ(Settings::sfxVolume, 128) << "not read yet";
    EXPECT_EQ(testsupport::readFile(home.file()), text) << "nothing is written, nothing salvaged";

    Settings::fullScreen = 1; // as the display's choice may force it
    // loadRest reports the damage on standard error, so the output is captured to look for the
    // word.
    testing::internal::CaptureStderr();
    Settings::loadRest();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
    // The file says 0, but loadRest must not overwrite a value that was settled before it ran.
    EXPECT_EQ(Settings::fullScreen, 1);
    EXPECT_EQ(Settings::bitDepth, 2);
    // Its line stands before the damage, so the value survives the salvage.
    EXPECT_EQ(Settings::sfxVolume, 0x11);
}
