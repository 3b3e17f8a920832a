#include "platform/Registry.h"
#include "platform/RegistryStore.h"
#include "platform/RegistryTree.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ScopedRegistryHome;

namespace {

// A handle that closes itself.
struct Key {
    RegHandle h = nullptr;
    Key() = default;
    Key(RegHandle parent, std::string_view path, bool create = true) { status = regOpenKey(parent, path, create, &h); }
    ~Key() { regCloseKey(h); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    RegStatus status = RegStatus::Failed;
};

std::vector<std::uint8_t> bytes(std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

using testsupport::readFile;
using testsupport::writeFile;

// The value's type and bytes, or NotFound as an empty type.
struct Read {
    RegStatus status;
    RegType type;
    std::vector<std::uint8_t> data;
};

Read readValue(RegHandle key, std::string_view name)
{
    Read r{RegStatus::Failed, RegType::None, {}};
    std::size_t size = 0;
    r.status = regQueryValue(key, name, &r.type, nullptr, &size);
    if (r.status != RegStatus::Ok)
        return r;
    r.data.resize(size);
    r.status = regQueryValue(key, name, &r.type, r.data.data(), &size);
    return r;
}

std::vector<std::string> subkeys(RegHandle key)
{
    std::vector<std::string> names;
    std::string name;
    for (std::uint32_t i = 0; regEnumSubkey(key, i, &name) == RegStatus::Ok; ++i)
        names.push_back(name);
    return names;
}

std::vector<std::string> damagedCopies(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".damaged-") != std::string::npos)
            names.push_back(entry.path().string());
    return names;
}

// Fills the store below `key` with values of the largest size and a pad
// until its file is `room` bytes short of the largest file the reader takes.
void fillLeavingRoom(RegistryStore& store, RegHandle key, std::size_t room)
{
    const std::string block(kRegMaxValueSize - 1, 'x');
    for (int i = 0; store.fileSize() + kRegMaxValueSize + 64 + room < kRegMaxFileSize; ++i)
        ASSERT_EQ(store.setValue(key, "f" + std::to_string(i), RegType::String, block.c_str(), block.size() + 1),
                  RegStatus::Ok);
    ASSERT_EQ(store.setValue(key, "pad", RegType::String, "", 1), RegStatus::Ok);
    const std::string pad(kRegMaxFileSize - room - store.fileSize(), 'p');
    ASSERT_EQ(store.setValue(key, "pad", RegType::String, pad.c_str(), pad.size() + 1), RegStatus::Ok);
    ASSERT_EQ(store.fileSize(), kRegMaxFileSize - room);
}

} // namespace

// Every kind of value, and names and bytes that the text form must escape,
// come back identical from the file.
TEST(Registry, ValuesOfEveryKindSurviveTheFile)
{
    ScopedRegistryHome home("reg");
    struct Case {
        const char* key;
        std::string name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };
    const std::vector<Case> cases = {
        {"Plain", "dword", 4, {0x78, 0x56, 0x34, 0x12}},
        {"Plain", "string", 1, bytes(std::string("hello world\0", 12))},
        {"Plain", "empty string", 1, {0}},
        {"Plain", "binary", 3, {0x00, 0xFF, 0x10, 0x80}},
        {"Plain", "empty binary", 3, {}},
        {"Plain", "", 1, bytes(std::string("the default value\0", 18))},
        {"Plain", "@", 4, {1, 0, 0, 0}},
        {"Plain", "expand", 2, {'%', 0, 'H', 0, 0, 0}},
        {"Plain", "multi", 7, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {"Plain", "qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Plain", "odd type", 0x12345, {9, 9}},
        {"Plain", "short dword", 4, {7, 0}},
        {"Escapes", "quote\"back\\slash", 1, bytes(std::string("C:\\path\\\"x\"\0", 12))},
        {"Escapes", "line\nbreak\ttab\x01", 1, bytes(std::string("two\nlines\r\n\0", 12))},
        {"Escapes", "high \xE9\xFF", 1, bytes(std::string("caf\xE9 \x80\0", 7))},
        {"Escapes", "no terminator", 1, bytes("abc")},
        {"Escapes", "inner zero", 1, bytes(std::string("a\0b\0", 4))},
        {"Escapes", "looks like \\x41", 1, bytes(std::string("\\x41 and \\\\\0", 12))},
        {"Odd]names\\%41 key", "v", 4, {1, 2, 3, 4}},
        {"line\nbreak key\\\xE9t\xE9", "v", 3, {5}},
        {"-leading dash", "v", 3, {6}},
        {"%percent", "v", 3, {7}},
    };
    std::vector<std::uint8_t> large(5000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7);

    {
        Key root(nullptr, "Software\\Test");
        ASSERT_EQ(root.status, RegStatus::Ok);
        for (const Case& c : cases) {
            Key k(root.h, c.key);
            ASSERT_EQ(k.status, RegStatus::Ok) << c.key;
            ASSERT_EQ(regSetValue(k.h, c.name, static_cast<RegType>(c.type), c.data.data(), c.data.size()),
                      RegStatus::Ok)
                << c.name;
        }
        ASSERT_EQ(regSetValue(root.h, "large", RegType::Binary, large.data(), large.size()), RegStatus::Ok);
    }
    home.reopen();

    Key root(nullptr, "Software\\Test", false);
    ASSERT_EQ(root.status, RegStatus::Ok);
    for (const Case& c : cases) {
        Key k(root.h, c.key, false);
        ASSERT_EQ(k.status, RegStatus::Ok) << c.key;
        Read r = readValue(k.h, c.name);
        ASSERT_EQ(r.status, RegStatus::Ok) << c.name;
        EXPECT_EQ(static_cast<std::uint32_t>(r.type), c.type) << c.name;
        EXPECT_EQ(r.data, c.data) << c.name;
    }
    EXPECT_EQ(readValue(root.h, "large").data, large);
}

TEST(Registry, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling)
{
    ScopedRegistryHome home("reg");
    {
        Key k(nullptr, "Software\\Users\\Bob");
        ASSERT_EQ(k.status, RegStatus::Ok);
        ASSERT_EQ(regSetDword(k.h, "FullScreen", 1), RegStatus::Ok);
        Key same(nullptr, "SOFTWARE\\users\\bOB", false);
        ASSERT_EQ(same.status, RegStatus::Ok);
        ASSERT_EQ(regSetDword(same.h, "fullscreen", 2), RegStatus::Ok);
        // Only ASCII letters fold: these are two keys.
        Key e1(nullptr, "Software\\Users\\\xE9");
        Key e2(nullptr, "Software\\Users\\\xC9");
    }
    home.reopen();
    Key users(nullptr, "software\\USERS", false);
    ASSERT_EQ(users.status, RegStatus::Ok);
    EXPECT_EQ(subkeys(users.h), (std::vector<std::string>{"Bob", "\xC9", "\xE9"}));
    Key bob(users.h, "BOB", false);
    Read r = readValue(bob.h, "FULLSCREEN");
    EXPECT_EQ(r.data, (std::vector<std::uint8_t>{2, 0, 0, 0}));
    EXPECT_NE(readFile(home.file()).find("\"FullScreen\"=dword:00000002"), std::string::npos);
}

TEST(Registry, ReadIntoTooSmallBufferFailsAndDeliversNothing)
{
    ScopedRegistryHome home("reg");
    Key k(nullptr, "Software\\Test");
    const std::uint8_t value[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(regSetValue(k.h, "v", RegType::Binary, value, 6), RegStatus::Ok);

    std::uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    std::size_t size = 5;
    EXPECT_EQ(regQueryValue(k.h, "v", nullptr, buffer, &size), RegStatus::MoreData);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buffer[0], 0xEE);

    size = 6;
    RegType type = RegType::None;
    EXPECT_EQ(regQueryValue(k.h, "v", &type, buffer, &size), RegStatus::Ok);
    EXPECT_EQ(type, RegType::Binary);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buffer[5], 6);
    EXPECT_EQ(buffer[6], 0xEE);

    size = 8;
    EXPECT_EQ(regQueryValue(k.h, "missing", nullptr, buffer, &size), RegStatus::NotFound);
}

TEST(Registry, OpeningAndBadNames)
{
    ScopedRegistryHome home("reg");
    RegHandle h = reinterpret_cast<RegHandle>(1);
    EXPECT_EQ(regOpenKey(nullptr, "Software\\Missing", false, &h), RegStatus::NotFound);
    EXPECT_EQ(h, nullptr);
    const std::vector<std::string_view> badPaths = {"a\\\\b", "\\a", "a\\", std::string_view("a\0b", 3)};
    for (std::string_view bad : badPaths) {
        EXPECT_EQ(regOpenKey(nullptr, bad, true, &h), RegStatus::BadArgument) << bad;
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_EQ(regOpenKey(nullptr, std::string(256, 'k'), true, &h), RegStatus::BadArgument);
    Key k(nullptr, "Software\\Test");
    EXPECT_EQ(regSetDword(k.h, std::string_view("a\0b", 3), 1), RegStatus::BadArgument);
    EXPECT_EQ(regSetDword(nullptr, "a", 1), RegStatus::BadArgument);
    // An empty path opens the same key again.
    Key again(k.h, "", false);
    ASSERT_EQ(again.status, RegStatus::Ok);
    ASSERT_EQ(regSetDword(again.h, "x", 5), RegStatus::Ok);
    EXPECT_EQ(readValue(k.h, "x").data, (std::vector<std::uint8_t>{5, 0, 0, 0}));
}

TEST(Registry, SubkeysEnumerateInOneStableOrder)
{
    ScopedRegistryHome home("reg");
    const std::vector<std::string> made = {"b", "A", "_x", "c2", "C1", "Zed", "\xE0", "1"};
    const std::vector<std::string> expected = {"1", "A", "b", "C1", "c2", "Zed", "_x", "\xE0"};
    {
        Key parent(nullptr, "Software\\Order");
        for (const std::string& name : made)
            Key child(parent.h, name);
        EXPECT_EQ(subkeys(parent.h), expected);
        RegKeyInfo info;
        ASSERT_EQ(regQueryKeyInfo(parent.h, &info), RegStatus::Ok);
        EXPECT_EQ(info.subkeyCount, made.size());
        EXPECT_EQ(info.longestSubkeyName, 3u);
        std::string name;
        EXPECT_EQ(regEnumSubkey(parent.h, static_cast<std::uint32_t>(made.size()), &name), RegStatus::NoMoreItems);
    }
    home.reopen();
    Key parent(nullptr, "Software\\Order", false);
    EXPECT_EQ(subkeys(parent.h), expected);
}

TEST(Registry, DeleteTreeRemovesEverythingBelow)
{
    ScopedRegistryHome home("reg");
    Key program(nullptr, "Software\\Game");
    {
        Key deep(program.h, "users\\Bob\\r\\deeper");
        regSetDword(deep.h, "l", 3);
        Key other(program.h, "users\\Ann");
        regSetDword(other.h, "m", 4);
    }
    Key inside(program.h, "users\\bob\\r");
    ASSERT_EQ(regDeleteTree(program.h, "USERS\\BOB"), RegStatus::Ok);
    // A handle on a deleted key finds nothing any more.
    EXPECT_EQ(regSetDword(inside.h, "x", 1), RegStatus::NotFound);
    EXPECT_EQ(readValue(inside.h, "l").status, RegStatus::NotFound);
    EXPECT_EQ(regDeleteTree(program.h, "users\\Bob"), RegStatus::NotFound);
    EXPECT_EQ(regDeleteTree(program.h, ""), RegStatus::BadArgument);

    Key users(program.h, "users", false);
    EXPECT_EQ(subkeys(users.h), (std::vector<std::string>{"Ann"}));
    ASSERT_EQ(regFlush(), RegStatus::Ok);
    home.reopen();
    Key after(nullptr, "Software\\Game\\users", false);
    EXPECT_EQ(subkeys(after.h), (std::vector<std::string>{"Ann"}));
    Key gone(nullptr, "Software\\Game\\users\\Bob\\r", false);
    EXPECT_EQ(gone.status, RegStatus::NotFound);
}

TEST(Registry, DeleteValue)
{
    ScopedRegistryHome home("reg");
    {
        Key k(nullptr, "Software\\Test");
        regSetDword(k.h, "a", 1);
        regSetDword(k.h, "b", 2);
        EXPECT_EQ(regDeleteValue(k.h, "A"), RegStatus::Ok);
        EXPECT_EQ(regDeleteValue(k.h, "a"), RegStatus::NotFound);
    }
    home.reopen();
    Key k(nullptr, "Software\\Test", false);
    EXPECT_EQ(readValue(k.h, "a").status, RegStatus::NotFound);
    EXPECT_EQ(readValue(k.h, "b").status, RegStatus::Ok);
}

// The file changes when the last handle on a changed key closes, not before.
TEST(Registry, WritesWhenTheLastHandleOnAChangedKeyCloses)
{
    ScopedRegistryHome home("reg");
    auto fileHas = [&](const std::string& text) { return readFile(home.file()).find(text) != std::string::npos; };
    auto* first = new Key(nullptr, "Software\\Test");
    auto* second = new Key(nullptr, "software\\test");
    regSetDword(first->h, "a", 1);
    delete first;
    EXPECT_FALSE(fileHas("\"a\"=dword:00000001"));
    delete second;
    EXPECT_TRUE(fileHas("\"a\"=dword:00000001"));

    struct stat st {};
    ASSERT_EQ(::stat(home.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Registry, WritesAReadableRegistryExport)
{
    ScopedRegistryHome home("reg");
    {
        Key k(nullptr, "Software\\Vantrel\\Pelnora 2");
        regSetDword(k.h, "sfxVolume", 128);
        regSetString(k.h, "ILink", "pics\\link \"1\".png");
        const std::uint8_t blob[3] = {0x01, 0xAB, 0xFF};
        regSetValue(k.h, "hsData", RegType::Binary, blob, 3);
        std::vector<std::uint8_t> large(300, 0x5A);
        regSetValue(k.h, "large", RegType::Binary, large.data(), large.size());
        regSetValue(k.h, "multi", RegType::MultiString, "a\0\0", 3);
    }
    std::string text = readFile(home.file());
    // Windows' importer takes the header on the first line and ';' lines as comments.
    EXPECT_EQ(text.rfind("REGEDIT4\n" + std::string(kRegTopMark) + "\n\n", 0), 0u);
    EXPECT_TRUE(text.ends_with("\n" + std::string(kRegEndMark) + "\n"));
    for (const char* line : {"[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\n", "\n\"sfxVolume\"=dword:00000080\n",
                             "\n\"ILink\"=\"pics\\\\link \\\"1\\\".png\"\n", "\n\"hsData\"=hex:01,ab,ff\n",
                             "\n\"multi\"=hex(7):61,00,00\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_LE(line.size(), 80u) << line;
}

// A Windows export of the same key, as a player would bring it over.
TEST(Registry, ReadsAWideWindowsExport)
{
    ScopedRegistryHome home("reg");
    const std::u16string text = u"Windows Registry Editor Version 5.00\r\n"
                                u"\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\r\n"
                                u"\"sfxVolume\"=dword:00000040\r\n"
                                u"\"ILink\"=\"link \u00e9\u20ac\u4e00.png\"\r\n"
                                u"@=\"default\"\r\n"
                                u"\"expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                                u"\"multi\"=hex(7):61,00,00,00,00,00\r\n"
                                u"\"wideText\"=hex(1):68,00,e9,00,00,00\r\n"
                                u"\"hsData\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
                                u"  16,17,18\r\n"
                                u"\r\n"
                                u"; a comment\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\users\\Bob]\r\n"
                                u"\"timeStamp\"=dword:5f5e1000\r\n"
                                u"\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\users\\Gone]\r\n"
                                u"\r\n"
                                u"[-HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\users\\Gone]\r\n"
                                u"\r\n"
                                u"[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                                u"\"kept\"=dword:00000001\r\n";
    // As the editor writes it (UTF-16), and as a player may have re-saved it (UTF-8).
    std::string utf16 = "\xFF\xFE", utf8 = "\xEF\xBB\xBF";
    for (char16_t c : text) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    for (const std::string& raw : {utf16, utf8}) {
        writeFile(home.file(), raw);
        home.reopen();

        Key k(nullptr, "Software\\Vantrel\\Pelnora 2", false);
        ASSERT_EQ(k.status, RegStatus::Ok);
        EXPECT_EQ(readValue(k.h, "sfxVolume").data, (std::vector<std::uint8_t>{0x40, 0, 0, 0}));
        // Characters arrive as the 8-bit program sees them; one outside the code page is '?'.
        EXPECT_EQ(readValue(k.h, "ILink").data, bytes(std::string("link \xE9\x80?.png\0", 13)));
        EXPECT_EQ(readValue(k.h, "").data, bytes(std::string("default\0", 8)));
        Read expand = readValue(k.h, "expand");
        EXPECT_EQ(expand.type, RegType::ExpandString);
        EXPECT_EQ(expand.data, (std::vector<std::uint8_t>{0x25, 0, 0x41, 0, 0x25, 0, 0, 0}));
        EXPECT_EQ(readValue(k.h, "multi").type, RegType::MultiString);
        EXPECT_EQ(readValue(k.h, "wideText").data, bytes(std::string("h\xE9\0", 3)));
        Read hs = readValue(k.h, "hsData");
        ASSERT_EQ(hs.data.size(), 24u);
        EXPECT_EQ(hs.data[23], 0x18);
        EXPECT_EQ(subkeys(Key(k.h, "users", false).h), (std::vector<std::string>{"Bob"}));

        // What we write back keeps the other root too.
        regSetDword(k.h, "musVolume", 255);
        ASSERT_EQ(regFlush(), RegStatus::Ok);
        std::string written = readFile(home.file());
        EXPECT_EQ(written.rfind("REGEDIT4\n", 0), 0u);
        EXPECT_NE(written.find("[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"kept\"=dword:00000001\n"), std::string::npos);
    }
}

// A damaged file goes aside whole; what came before the damage is read.
TEST(Registry, DamagedFileIsKeptAsideAndNeverOverwritten)
{
    struct Case {
        std::string content;
        bool keyBeforeTheDamage; // Software\T is read, never its broken value
    };
    const std::vector<Case> damaged = {
        {"not a registry file\n", false},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=dword:zz\n", true},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=dword:123456789\n", true},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=\"open string\n", true},
        {"REGEDIT4\n\n\"v\"=dword:00000001\n", false},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T\n", false},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\\\T]\n", false},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=hex:1,2g\n", true},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\nstray text\n", true},
        {std::string("\xFF\xFE"
                     "R\0E\0G",
                     7),
         false},
        {"", false},
    };
    for (const auto& [content, keyBeforeTheDamage] : damaged) {
        ScopedRegistryHome home("reg");
        writeFile(home.file(), content);
        home.reopen();
        testing::internal::CaptureStderr();
        {
            Key k(nullptr, "Software\\T", false);
            EXPECT_EQ(k.status, keyBeforeTheDamage ? RegStatus::Ok : RegStatus::NotFound) << content;
            EXPECT_EQ(readValue(k.h, "v").status, keyBeforeTheDamage ? RegStatus::NotFound : RegStatus::BadArgument);
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("damaged"), std::string::npos) << content;
        EXPECT_NE(err.find(keyBeforeTheDamage ? "values before the damage are read" : "starting from defaults"),
                  std::string::npos)
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

        std::vector<std::string> aside = damagedCopies(home.dir());
        ASSERT_EQ(aside.size(), 1u) << content;
        {
            Key k(nullptr, "Software\\T");
            regSetDword(k.h, "fresh", 1);
        }
        EXPECT_EQ(readFile(aside[0]), content);
        EXPECT_NE(readFile(home.file()).find("\"fresh\"=dword:00000001"), std::string::npos);
    }
}

// Each damaged file gets a copy of its own: a copy made in a second that
// already has one (or several) takes the next free name, and every earlier
// copy keeps the bytes it holds.
TEST(Registry, EveryDamagedFileKeepsACopyOfItsOwn)
{
    ScopedRegistryHome home("reg");
    // The names of the copies of the next few seconds are taken already, as
    // by copies made a moment before.
    std::vector<std::pair<fs::path, std::string>> earlier;
    const std::time_t now = std::time(nullptr);
    for (int second = 0; second < 5; ++second) {
        const std::time_t at = now + second;
        std::tm tm{};
        ::localtime_r(&at, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        for (const std::string& suffix : {std::string(), std::string("-1")}) {
            const fs::path name = home.dir() / ("registry.reg.damaged-" + std::string(stamp) + suffix);
            earlier.emplace_back(name, "an earlier copy " + name.filename().string() + "\n");
            writeFile(name, earlier.back().second);
        }
    }
    const std::vector<std::string> damaged = {
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=dword:zz\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"w\"=dword:yy\n",
    };
    testing::internal::CaptureStderr();
    for (const std::string& content : damaged) {
        writeFile(home.file(), content);
        home.reopen();
        Key k(nullptr, "Software\\T", false);
        EXPECT_EQ(k.status, RegStatus::Ok);
    }
    testing::internal::GetCapturedStderr();
    for (const auto& [name, content] : earlier)
        EXPECT_EQ(readFile(name), content) << name;
    std::vector<std::string> copied;
    for (const std::string& copy : damagedCopies(home.dir()))
        copied.push_back(readFile(copy));
    for (const std::string& content : damaged)
        EXPECT_EQ(std::count(copied.begin(), copied.end(), content), 1) << content;
    EXPECT_EQ(copied.size(), earlier.size() + damaged.size());
}

// Two copies of the program on one file: each sees its own changes kept
// through the other's writes.
TEST(Registry, TwoStoresOnOneFileLoseNothing)
{
    ScopedRegistryHome home("reg");
    RegistryStore a(home.dir().string());
    RegistryStore b(home.dir().string());
    RegHandle ka = nullptr, kb = nullptr;
    ASSERT_EQ(a.openKey(nullptr, "Software\\Game", true, &ka), RegStatus::Ok);
    ASSERT_EQ(b.openKey(nullptr, "Software\\Game", true, &kb), RegStatus::Ok);
    const std::uint8_t one[4] = {1, 0, 0, 0}, two[4] = {2, 0, 0, 0};
    a.setValue(ka, "fromA", RegType::Dword, one, 4);
    b.setValue(kb, "fromB", RegType::Dword, two, 4);
    RegHandle kbUser = nullptr;
    ASSERT_EQ(b.openKey(kb, "users\\Bob", true, &kbUser), RegStatus::Ok);
    b.closeKey(kbUser);
    ASSERT_EQ(a.flush(), RegStatus::Ok);
    ASSERT_EQ(b.flush(), RegStatus::Ok);
    // A deletes the profile B made and changes a value B also wrote.
    a.setValue(ka, "fromB", RegType::Dword, one, 4);
    ASSERT_EQ(a.flush(), RegStatus::Ok); // A now sees B's key too
    ASSERT_EQ(a.deleteTree(ka, "users\\Bob"), RegStatus::Ok);
    b.setValue(kb, "later", RegType::Dword, two, 4);
    a.closeKey(ka);
    b.closeKey(kb);
    ASSERT_EQ(a.flush(), RegStatus::Ok);
    ASSERT_EQ(b.flush(), RegStatus::Ok);

    RegistryStore check(home.dir().string());
    RegHandle k = nullptr;
    ASSERT_EQ(check.openKey(nullptr, "Software\\Game", false, &k), RegStatus::Ok);
    std::uint8_t v[4];
    std::size_t size = 4;
    const std::vector<std::pair<const char*, int>> expectations = {{"fromA", 1}, {"fromB", 1}, {"later", 2}};
    for (const auto& [name, expected] : expectations) {
        size = 4;
        ASSERT_EQ(check.queryValue(k, name, nullptr, v, &size), RegStatus::Ok) << name;
        EXPECT_EQ(v[0], expected) << name;
    }
    RegHandle user = nullptr;
    EXPECT_EQ(check.openKey(k, "users\\Bob", false, &user), RegStatus::NotFound);
    check.closeKey(k);
}

// A sum added by two copies stays within its bounds: each copy's change is
// applied to the value the other wrote, and the sum of both is kept within
// lo..hi (as money is within 0..999999), never past them.
TEST(Registry, TwoCopiesAddingKeepTheSumWithinItsBounds)
{
    struct Case {
        std::int32_t start, otherDelta, myDelta, lo, hi, stored;
    };
    const Case cases[] = {
        {999000, 500, 800, 0, 999999, 999999}, // both earn past the top
        {300, -200, -250, 0, 999999, 0},       // both spend past nothing
        {300, -200, -50, 0, 999999, 50},       // within the bounds: both changes kept
        {10, 0, 100, -5, 20, 20},              // one copy alone past the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.otherDelta) + " + " +
                     std::to_string(c.myDelta));
        ScopedRegistryHome home("reg");
        auto number = [](RegistryStore& store, RegHandle k) {
            std::uint8_t v[4] = {};
            std::size_t size = 4;
            EXPECT_EQ(store.queryValue(k, "m", nullptr, v, &size), RegStatus::Ok);
            return static_cast<std::int32_t>(v[0] | v[1] << 8 | v[2] << 16 | static_cast<std::uint32_t>(v[3]) << 24);
        };
        RegistryStore mine(home.dir().string());
        RegHandle km = nullptr;
        ASSERT_EQ(mine.openKey(nullptr, "Software\\Game", true, &km), RegStatus::Ok);
        const auto start = static_cast<std::uint32_t>(c.start);
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(start >> 8),
                                       static_cast<std::uint8_t>(start >> 16), static_cast<std::uint8_t>(start >> 24)};
        mine.setValue(km, "m", RegType::Dword, bytes, 4);
        ASSERT_EQ(mine.flush(), RegStatus::Ok);
        {
            RegistryStore other(home.dir().string());
            RegHandle ko = nullptr;
            ASSERT_EQ(other.openKey(nullptr, "Software\\Game", false, &ko), RegStatus::Ok);
            other.addDword(ko, "m", c.otherDelta, c.lo, c.hi);
            other.closeKey(ko);
        }
        mine.addDword(km, "m", c.myDelta, c.lo, c.hi);
        ASSERT_EQ(mine.flush(), RegStatus::Ok);
        EXPECT_EQ(number(mine, km), c.stored);
        mine.closeKey(km);
        RegistryStore next(home.dir().string());
        RegHandle kn = nullptr;
        ASSERT_EQ(next.openKey(nullptr, "Software\\Game", false, &kn), RegStatus::Ok);
        EXPECT_EQ(number(next, kn), c.stored);
        next.closeKey(kn);
    }
}

TEST(Registry, ThreadsWritingAtOnceLoseNothing)
{
    ScopedRegistryHome home("reg");
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                Key k(nullptr, "Software\\Threads\\t" + std::to_string(t));
                regSetDword(k.h, "v" + std::to_string(i), static_cast<std::uint32_t>(i));
            }
        });
    for (std::thread& th : threads)
        th.join();
    home.reopen();
    for (int t = 0; t < kThreads; ++t) {
        Key k(nullptr, "Software\\Threads\\t" + std::to_string(t), false);
        RegKeyInfo info;
        ASSERT_EQ(regQueryKeyInfo(k.h, &info), RegStatus::Ok);
        EXPECT_EQ(info.valueCount, static_cast<std::uint32_t>(kEach));
    }
}

TEST(Registry, TwoProcessesWritingAtOnceLoseNothing)
{
    ScopedRegistryHome home("reg");
    {
        Key k(nullptr, "Software\\Shared");
        regSetDword(k.h, "before", 1);
    }
    ASSERT_EQ(regFlush(), RegStatus::Ok);
    constexpr int kEach = 60;
    auto writer = [](const char* who) {
        for (int i = 0; i < kEach; ++i) {
            Key k(nullptr, std::string("Software\\Shared\\") + who);
            if (regSetDword(k.h, "v" + std::to_string(i), static_cast<std::uint32_t>(i)) != RegStatus::Ok)
                return false;
        }
        return true;
    };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(writer("child") ? 0 : 1);
    bool parentOk = writer("parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(parentOk);

    home.reopen();
    for (const char* who : {"child", "parent"}) {
        Key k(nullptr, std::string("Software\\Shared\\") + who, false);
        RegKeyInfo info;
        ASSERT_EQ(regQueryKeyInfo(k.h, &info), RegStatus::Ok) << who;
        EXPECT_EQ(info.valueCount, static_cast<std::uint32_t>(kEach)) << who;
    }
    Key k(nullptr, "Software\\Shared", false);
    EXPECT_EQ(readValue(k.h, "before").status, RegStatus::Ok);
}

// A write that cannot finish leaves the old file whole and keeps the change
// for the next attempt.
TEST(Registry, FailedWriteKeepsTheOldFileAndTheChange)
{
    ScopedRegistryHome home("reg");
    {
        Key k(nullptr, "Software\\Test");
        regSetDword(k.h, "old", 1);
    }
    std::string before = readFile(home.file());
    // Something in the way of the temporary file, as a full or broken disk would be.
    fs::create_directory(home.dir() / "registry.reg.tmp");
    testing::internal::CaptureStderr();
    {
        Key k(nullptr, "Software\\Test");
        regSetDword(k.h, "new", 2);
    }
    EXPECT_EQ(regFlush(), RegStatus::Failed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be written"), std::string::npos);
    EXPECT_EQ(readFile(home.file()), before);

    fs::remove(home.dir() / "registry.reg.tmp");
    EXPECT_EQ(regFlush(), RegStatus::Ok);
    EXPECT_NE(readFile(home.file()).find("\"new\"=dword:00000002"), std::string::npos);
}

// Names are text inside the one file, whatever they hold.
TEST(Registry, NamesNeverBecomePaths)
{
    ScopedRegistryHome home("reg");
    {
        Key k(nullptr, "Software\\..\\..");
        ASSERT_EQ(k.status, RegStatus::Ok);
        Key slash(k.h, "a/b");
        Key up(k.h, "../../../escape");
        regSetDword(up.h, "../../v", 1);
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home.dir()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
    home.reopen();
    Key up(nullptr, "Software\\..\\..\\../../../escape", false);
    EXPECT_EQ(readValue(up.h, "../../v").status, RegStatus::Ok);
}

// A writer killed at any moment of a write leaves the previous file or the
// next one, whole: every value of one write agrees with the others, and
// nothing that was already in the file is lost. The writer stops itself at
// the chosen moment of its second write and says so through a pipe, so the
// kill lands there on any machine.
TEST(Registry, KillingAWriterNeverLeavesADamagedOrMissingFile)
{
    ScopedRegistryHome home("reg");
    constexpr std::size_t kBlob = 20000;
    auto writeRound = [&](RegistryStore& store, std::uint32_t n) {
        RegHandle k = nullptr;
        if (store.openKey(nullptr, "Software\\Crash", true, &k) != RegStatus::Ok)
            return false;
        std::vector<std::uint8_t> blob(kBlob, static_cast<std::uint8_t>(n));
        const std::uint8_t word[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                      static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
        const bool ok = store.setValue(k, "n", RegType::Dword, word, 4) == RegStatus::Ok &&
                        store.setValue(k, "blob", RegType::Binary, blob.data(), blob.size()) == RegStatus::Ok &&
                        store.setValue(k, "tail", RegType::Dword, word, 4) == RegStatus::Ok;
        store.closeKey(k); // the write
        return ok;
    };
    {
        RegistryStore first(home.dir().string());
        ASSERT_TRUE(writeRound(first, 0));
    }

    using Stage = RegistryStore::WriteStage;
    struct Case {
        const char* what;
        Stage stage;
        bool renamed; // the second write already replaced the file
    };
    const Case cases[] = {
        {"temporary file just made", Stage::TempOpened, false},
        {"temporary file written, not on disk", Stage::TempWritten, false},
        {"temporary file on disk, not renamed", Stage::TempSynced, false},
        {"renamed, folder not synced", Stage::Renamed, true},
    };
    const fs::path temp = home.dir() / "registry.reg.tmp";
    std::uint32_t last = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Start from what the file holds and write the next rounds.
            RegistryStore store(home.dir().string());
            int seen = 0;
            store.setWriteProbe([&](Stage stage) {
                if (stage != c.stage || ++seen < 2)
                    return;
                const char mark = 'k';
                if (::write(ready[1], &mark, 1) != 1)
                    ::_exit(5);
                for (;;)
                    ::pause();
            });
            std::uint32_t n = 0;
            {
                RegHandle k = nullptr;
                std::size_t size = sizeof n;
                if (store.openKey(nullptr, "Software\\Crash", false, &k) != RegStatus::Ok ||
                    store.queryValue(k, "n", nullptr, &n, &size) != RegStatus::Ok)
                    ::_exit(3);
                store.closeKey(k);
            }
            for (;;) {
                if (!writeRound(store, ++n))
                    ::_exit(4);
            }
        }
        ::close(ready[1]);
        char mark = 0;
        const bool stopped = ::read(ready[0], &mark, 1) == 1;
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped on its own with status " << status;
        EXPECT_EQ(fs::exists(temp), !c.renamed);

        std::string text = readFile(home.file());
        ASSERT_FALSE(text.empty()) << "the file is missing";
        RegNode root;
        std::string why;
        ASSERT_TRUE(parseRegistryExport(std::vector<std::uint8_t>(text.begin(), text.end()), root, &why)) << why;
        RegNode* key = root.find({"HKEY_CURRENT_USER", "Software", "Crash"});
        ASSERT_NE(key, nullptr);
        const RegValueEntry* n = key->value("n");
        const RegValueEntry* blob = key->value("blob");
        const RegValueEntry* tail = key->value("tail");
        ASSERT_TRUE(n && blob && tail);
        ASSERT_EQ(n->data.size(), 4u);
        std::uint32_t now =
            n->data[0] | n->data[1] << 8 | n->data[2] << 16 | static_cast<std::uint32_t>(n->data[3]) << 24;
        EXPECT_EQ(tail->data, n->data) << "values of one write disagree";
        EXPECT_EQ(blob->data, std::vector<std::uint8_t>(kBlob, static_cast<std::uint8_t>(now)));
        // The first write finished; the second counts only once renamed.
        EXPECT_EQ(now, last + (c.renamed ? 2 : 1));
        last = now;
        fs::remove(temp);
    }
    EXPECT_TRUE(damagedCopies(home.dir()).empty());
}

namespace {

// Runs `body` in a child process that cannot write where its owner can: as
// root (as in CI) the child drops to the unprivileged user first. Answers
// what the child wrote to stdout and stderr, or nullopt when no unprivileged
// child can be had here.
std::optional<std::string> runUnprivileged(const std::function<void()>& body)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(out[0]);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(77);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(out[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 77)
        return std::nullopt;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    return text;
}

} // namespace

// A settings folder this user can read but not write: the saved settings are
// still used, nothing is written, and the player is told once why.
TEST(Registry, ReadOnlyFolderKeepsTheSavedSettings)
{
    struct Case {
        const char* what;
        bool lockFileThere; // left by an earlier run that could write
    };
    for (const Case& c : {Case{"no lock file", false}, Case{"lock file of an earlier run", true}}) {
        SCOPED_TRACE(c.what);
        const fs::path dir = testsupport::freshDir(std::string("readonly-") + (c.lockFileThere ? "lock" : "nolock"));
        const std::string saved = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Game]\n\"FullScreen\"=dword:00000000\n";
        writeFile(dir / "registry.reg", saved);
        if (c.lockFileThere)
            writeFile(dir / "registry.reg.lock", "");
        fs::permissions(dir / "registry.reg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (c.lockFileThere)
            fs::permissions(dir / "registry.reg.lock",
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

        const std::optional<std::string> out = runUnprivileged([&] {
            // A build tree under a folder only its owner may enter (a private
            // temporary clone) cannot be reached by the unprivileged user.
            if (::access(dir.c_str(), R_OK | X_OK) != 0)
                ::_exit(77);
            RegistryStore store(dir.string());
            RegHandle k = nullptr;
            if (store.openKey(nullptr, "Software\\Game", true, &k) != RegStatus::Ok) {
                std::printf("no key\n");
                return;
            }
            std::uint8_t v[4] = {9, 9, 9, 9};
            std::size_t size = 4;
            store.queryValue(k, "FullScreen", nullptr, v, &size);
            std::printf("FullScreen=%d\n", v[0]);
            const std::uint8_t one[4] = {1, 0, 0, 0};
            store.setValue(k, "FullScreen", RegType::Dword, one, 4);
            store.closeKey(k);
            std::printf("flush=%s\n", store.flush() == RegStatus::Ok ? "ok" : "failed");
        });
        fs::permissions(dir, fs::perms::owner_all);
        if (!out)
            GTEST_SKIP() << "no unprivileged process that can reach the test folder can be made here";
        EXPECT_NE(out->find("FullScreen=0\n"), std::string::npos) << *out;
        EXPECT_NE(out->find("flush=failed\n"), std::string::npos) << *out;
        EXPECT_NE(out->find("changes will not be saved"), std::string::npos) << *out;
        EXPECT_NE(out->find("Permission denied"), std::string::npos) << *out;
        EXPECT_EQ(std::count(out->begin(), out->end(), '\n'), 3) << "warned more than once:\n" << *out;
        EXPECT_EQ(readFile(dir / "registry.reg"), saved);
        EXPECT_TRUE(damagedCopies(dir).empty());
    }
}

// One value past the size limit costs only itself: the file is set aside as
// it is, every other key and value is read, and one warning names the value.
TEST(Registry, OversizedValueIsLeftOutAndTheRestIsRead)
{
    const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Game]\n\"before\"=dword:00000007\n";
    const std::string tail = "\"after\"=\"kept\"\n\n[HKEY_CURRENT_USER\\Software\\Game\\users\\Bob]\n"
                             "\"level\"=dword:00000003\n";
    std::string hugeHex = "\"huge\"=hex:";
    for (std::size_t i = 0; i <= kRegMaxValueSize; ++i)
        hugeHex += i ? ",00" : "00";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"text", "\"huge\"=\"" + std::string(kRegMaxValueSize, 'x') + "\"\n"},
        {"hex", hugeHex + "\n"},
    };
    for (const auto& [what, huge] : cases) {
        SCOPED_TRACE(what);
        ScopedRegistryHome home("reg");
        const std::string content = head + huge + tail;
        writeFile(home.file(), content);
        home.reopen();
        testing::internal::CaptureStderr();
        {
            Key k(nullptr, "Software\\Game", false);
            ASSERT_EQ(k.status, RegStatus::Ok);
            EXPECT_EQ(readValue(k.h, "before").data, (std::vector<std::uint8_t>{7, 0, 0, 0}));
            EXPECT_EQ(readValue(k.h, "after").data, bytes(std::string("kept\0", 5)));
            EXPECT_EQ(readValue(k.h, "huge").status, RegStatus::NotFound);
            Key bob(k.h, "users\\Bob", false);
            EXPECT_EQ(readValue(bob.h, "level").data, (std::vector<std::uint8_t>{3, 0, 0, 0}));
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("\"huge\""), std::string::npos) << err;
        const std::vector<std::string> aside = damagedCopies(home.dir());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), content);
        // The next write keeps everything that was read.
        {
            Key k(nullptr, "Software\\Game");
            regSetDword(k.h, "new", 1);
        }
        const std::string written = readFile(home.file());
        for (const char* line :
             {"\"before\"=dword:00000007", "\"after\"=\"kept\"", "\"level\"=dword:00000003", "\"new\"=dword:00000001"})
            EXPECT_NE(written.find(line), std::string::npos) << line;
    }
}

// The store's file never grows past the largest file the reader takes, so
// every file it writes is read back whole. A file of exactly the limit is
// written and read; a change that would pass it (a longer value, a new
// value, a new key) is refused with Full and changes nothing, while changes
// that keep or shrink the file still go through; the file on disk and a new
// start keep everything saved before the refusal. A larger file (an older
// writer's) is read up to the limit and kept whole beside the store.
TEST(Registry, TheFileStaysWithinWhatTheReaderTakes)
{
    ScopedRegistryHome home("reg");
    const std::string big(kRegMaxValueSize - 1, 'x'); // a text value of the largest size, with its zero
    auto text = [](const std::string& t) { return std::vector<std::uint8_t>(t.c_str(), t.c_str() + t.size() + 1); };
    testing::internal::CaptureStderr();
    RegistryStore store(home.dir().string());
    RegHandle k = nullptr;
    ASSERT_EQ(store.openKey(nullptr, "Software\\Game", true, &k), RegStatus::Ok);
    auto set = [&](const std::string& name, const std::vector<std::uint8_t>& data, RegType type = RegType::String) {
        return store.setValue(k, name, type, data.data(), data.size());
    };
    // Fill the file up to the limit but for a value's worth, then pad it to
    // exactly the limit.
    int values = 0;
    while (store.fileSize() + kRegMaxValueSize + 64 < kRegMaxFileSize)
        ASSERT_EQ(set("v" + std::to_string(values++), text(big)), RegStatus::Ok);
    ASSERT_EQ(set("pad", text("")), RegStatus::Ok);
    const std::size_t padded = kRegMaxFileSize - store.fileSize();
    ASSERT_LT(padded, kRegMaxValueSize);
    ASSERT_EQ(set("pad", text(std::string(padded, 'p'))), RegStatus::Ok);
    EXPECT_EQ(store.fileSize(), kRegMaxFileSize);
    ASSERT_EQ(store.flush(), RegStatus::Ok);
    EXPECT_EQ(fs::file_size(home.file()), kRegMaxFileSize);
    const std::string atTheLimit = readFile(home.file());

    // Each of these would pass the limit by a byte or more.
    const std::uint8_t four[4] = {4, 0, 0, 0};
    EXPECT_EQ(set("pad", text(std::string(padded + 1, 'p'))), RegStatus::Full);
    EXPECT_EQ(set("new", std::vector<std::uint8_t>(four, four + 4), RegType::Dword), RegStatus::Full);
    EXPECT_EQ(store.addDword(k, "new", 1, 0, 9), RegStatus::Full);
    RegHandle sub = nullptr;
    EXPECT_EQ(store.openKey(k, "users\\Bob", true, &sub), RegStatus::Full);
    EXPECT_EQ(sub, nullptr);
    EXPECT_EQ(store.fileSize(), kRegMaxFileSize);
    EXPECT_EQ(store.flush(), RegStatus::Ok);
    EXPECT_EQ(readFile(home.file()), atTheLimit);
    // The same size again, and a shrink, go through; the room it makes is usable.
    std::string other(padded, 'q');
    EXPECT_EQ(set("pad", text(other)), RegStatus::Ok);
    EXPECT_EQ(store.deleteValue(k, "v0"), RegStatus::Ok);
    EXPECT_EQ(set("new", std::vector<std::uint8_t>(four, four + 4), RegType::Dword), RegStatus::Ok);
    ASSERT_EQ(store.flush(), RegStatus::Ok);
    EXPECT_LE(fs::file_size(home.file()), kRegMaxFileSize);
    store.closeKey(k);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("would grow past 64 MiB"), std::string::npos) << err;
    EXPECT_NE(err.find("\"pad\" is not saved"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "said once: " << err;

    // A new start reads the file whole: nothing was lost, nothing salvaged.
    {
        RegistryStore next(home.dir().string());
        RegHandle n = nullptr;
        ASSERT_EQ(next.openKey(nullptr, "Software\\Game", false, &n), RegStatus::Ok);
        RegKeyInfo info;
        ASSERT_EQ(next.queryKeyInfo(n, &info), RegStatus::Ok);
        EXPECT_EQ(info.valueCount, static_cast<std::uint32_t>(values + 1));
        std::vector<std::uint8_t> got(kRegMaxValueSize);
        std::size_t size = got.size();
        ASSERT_EQ(next.queryValue(n, "pad", nullptr, got.data(), &size), RegStatus::Ok);
        got.resize(size);
        EXPECT_EQ(got, text(other));
        size = 4;
        EXPECT_EQ(next.queryValue(n, "new", nullptr, got.data(), &size), RegStatus::Ok);
        next.closeKey(n);
    }
    EXPECT_TRUE(damagedCopies(home.dir()).empty());

    // The reader's side of the same line: the file of exactly the limit was
    // read whole above; one byte more is damage at the limit, so a start
    // keeps what comes before it and the whole file in a copy.
    std::string over = atTheLimit;
    over.insert(over.find("\"pad\"=\"") + 7, "p");
    ASSERT_EQ(over.size(), kRegMaxFileSize + 1);
    RegNode root;
    std::string why;
    EXPECT_TRUE(parseRegistryExport(bytes(atTheLimit), root, &why)) << why;
    EXPECT_FALSE(parseRegistryExport(bytes(over), root, &why));
    EXPECT_NE(why.find("larger than 64 MiB"), std::string::npos) << why;
    writeFile(home.file(), over);
    testing::internal::CaptureStderr();
    {
        RegistryStore next(home.dir().string());
        RegHandle n = nullptr;
        ASSERT_EQ(next.openKey(nullptr, "Software\\Game", false, &n), RegStatus::Ok);
        std::size_t size = 0;
        EXPECT_EQ(next.queryValue(n, "v1", nullptr, nullptr, &size), RegStatus::Ok);
        EXPECT_EQ(size, kRegMaxValueSize);
        next.closeKey(n);
    }
    const std::string salvaged = testing::internal::GetCapturedStderr();
    EXPECT_NE(salvaged.find("values before the damage are read"), std::string::npos) << salvaged;
    EXPECT_NE(salvaged.find("the last 1 keys and values, past the largest file read, are only in the copy"),
              std::string::npos)
        << salvaged;
    const std::vector<std::string> aside = damagedCopies(home.dir());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside[0]), over.size());
    EXPECT_LE(fs::file_size(home.file()), kRegMaxFileSize);
}

// The issue a player met: values of the largest size written one after
// another. The store stops them before the file passes the limit, and the
// next start reads every one it took.
TEST(Registry, LargeValuesWrittenUntilTheStoreIsFullAllReadBack)
{
    ScopedRegistryHome home("reg");
    const std::vector<std::uint8_t> block(kRegMaxValueSize, 0xAB);
    int taken = 0;
    testing::internal::CaptureStderr();
    {
        Key k(nullptr, "Software\\Game");
        RegStatus status = RegStatus::Ok;
        for (int i = 0; i < 24 && status == RegStatus::Ok; ++i) {
            status = regSetValue(k.h, "block" + std::to_string(i), RegType::Binary, block.data(), block.size());
            if (status == RegStatus::Ok)
                ++taken;
        }
        EXPECT_EQ(status, RegStatus::Full);
        EXPECT_EQ(regFlush(), RegStatus::Ok);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(taken, 0);
    EXPECT_LE(fs::file_size(home.file()), kRegMaxFileSize);
    home.reopen();
    Key k(nullptr, "Software\\Game", false);
    ASSERT_EQ(k.status, RegStatus::Ok);
    for (int i = 0; i < taken; ++i)
        EXPECT_EQ(readValue(k.h, "block" + std::to_string(i)).data, block) << i;
    EXPECT_TRUE(damagedCopies(home.dir()).empty());
}

// A batch refused part way for want of room is taken back whole: every kind
// of change it made is undone, so the next write puts back exactly what was
// there (values in their order, the deleted tree, the numbers and bits), the
// batch's later changes are refused too, and the store is not held up: the
// next change that fits is written.
TEST(Registry, ABatchRefusedPartWayIsTakenBackWhole)
{
    ScopedRegistryHome home("reg");
    RegistryStore store(home.dir().string());
    RegHandle k = nullptr, sub = nullptr;
    ASSERT_EQ(store.openKey(nullptr, "Software\\Game", true, &k), RegStatus::Ok);
    auto dword = [&](const char* name, std::uint32_t v) {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        return store.setValue(k, name, RegType::Dword, b, 4);
    };
    // More values than a key walks without its index.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(dword(("v" + std::to_string(i)).c_str(), static_cast<std::uint32_t>(i)), RegStatus::Ok);
    ASSERT_EQ(dword("n", 5), RegStatus::Ok);
    ASSERT_EQ(dword("bits", 0x0F), RegStatus::Ok);
    ASSERT_EQ(store.openKey(k, "tree\\below", true, &sub), RegStatus::Ok);
    ASSERT_EQ(store.setValue(sub, "kept", RegType::String, "yes", 4), RegStatus::Ok);
    store.closeKey(sub);
    // Filled to 1000 bytes short of the limit.
    RegHandle fill = nullptr;
    ASSERT_EQ(store.openKey(nullptr, "Software\\Filler", true, &fill), RegStatus::Ok);
    ASSERT_NO_FATAL_FAILURE(fillLeavingRoom(store, fill, 1000));
    store.closeKey(fill);
    ASSERT_EQ(store.flush(), RegStatus::Ok);
    const std::string before = readFile(home.file());
    const std::size_t size = store.fileSize();
    ASSERT_EQ(before.size(), size);

    testing::internal::CaptureStderr();
    store.beginBatch();
    ASSERT_EQ(store.openKey(k, "made\\deep", true, &sub), RegStatus::Ok);
    EXPECT_EQ(store.setValue(sub, "in", RegType::String, "new", 4), RegStatus::Ok);
    store.closeKey(sub);
    EXPECT_EQ(dword("v3", 99), RegStatus::Ok);
    EXPECT_EQ(dword("added", 1), RegStatus::Ok);
    EXPECT_EQ(store.deleteValue(k, "v7"), RegStatus::Ok);
    EXPECT_EQ(store.deleteTree(k, "tree"), RegStatus::Ok);
    EXPECT_EQ(store.addDword(k, "n", 3, 0, 100), RegStatus::Ok);
    EXPECT_EQ(store.changeBits(k, "bits", 0x30, 0x01), RegStatus::Ok);
    const std::string huge(2000, 'h');
    EXPECT_EQ(store.setValue(k, "huge", RegType::String, huge.c_str(), huge.size() + 1), RegStatus::Full);
    EXPECT_EQ(store.deleteValue(k, "v1"), RegStatus::Full) << "the rest of the batch is refused too";
    EXPECT_EQ(store.endBatch(), RegStatus::Full);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Software\\Game\\made\\deep is not saved"), std::string::npos) << err;
    EXPECT_EQ(store.fileSize(), size);
    EXPECT_TRUE(readFile(home.file()) == before) << "nothing of the batch was written";

    // The next write is of the tree as it was, with that one change.
    ASSERT_EQ(dword("v0", 1000), RegStatus::Ok);
    ASSERT_EQ(store.flush(), RegStatus::Ok);
    std::string expected = before;
    const std::size_t v0 = expected.find("\"v0\"=dword:00000000");
    ASSERT_NE(v0, std::string::npos);
    expected.replace(v0, std::strlen("\"v0\"=dword:00000000"), "\"v0\"=dword:000003e8");
    EXPECT_TRUE(readFile(home.file()) == expected) << "the tree was not put back as it was";
    store.closeKey(k);
}

// Another copy's save took some of the room this copy counted on: of this
// copy's changes waiting to be written, each group is replayed over the file
// as the other copy left it, and only the groups that no longer fit are
// refused, counted one after another (two that each fit but not together:
// the first is written); a batch that fits is answered Ok, even when a
// change made before it was refused. The file never passes the limit.
TEST(Registry, OnlyTheGroupsThatNoLongerFitAnotherCopysSaveAreRefused)
{
    // The store filled to 3000 bytes short of the limit, and its file kept
    // to start each case from.
    const fs::path made = testsupport::freshDir("replay-full");
    {
        RegistryStore filler(made.string());
        RegHandle k = nullptr;
        ASSERT_EQ(filler.openKey(nullptr, "Software\\Game", true, &k), RegStatus::Ok);
        ASSERT_NO_FATAL_FAILURE(fillLeavingRoom(filler, k, 3000));
        filler.closeKey(k);
        ASSERT_EQ(filler.flush(), RegStatus::Ok);
    }
    struct Change {
        const char* name;
        std::size_t size;
        bool inBatch;
        bool written;
    };
    struct Case {
        const char* what;
        std::vector<Change> changes; // this copy's, in their order
        RegStatus flushed;           // what the write of them answers
    };
    const Case cases[] = {
        {"two changes that each fit but not together",
         {{"first", 1000, false, true}, {"second", 1000, false, false}},
         RegStatus::Full},
        {"a change that no longer fits, then a batch that does",
         {{"big", 2000, false, false}, {"small", 500, true, true}},
         RegStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = testsupport::freshDir("replay");
        fs::copy_file(made / "registry.reg", dir / "registry.reg");
        testing::internal::CaptureStderr();
        RegistryStore mine(dir.string());
        RegHandle k = nullptr;
        ASSERT_EQ(mine.openKey(nullptr, "Software\\Game", false, &k), RegStatus::Ok);
        const auto text = [](std::size_t n) { return std::string(n, 't'); };
        bool batch = false;
        for (const Change& change : c.changes) {
            if (change.inBatch && !batch) {
                mine.beginBatch();
                batch = true;
            }
            const std::string value = text(change.size);
            ASSERT_EQ(mine.setValue(k, change.name, RegType::String, value.c_str(), value.size() + 1), RegStatus::Ok)
                << "it fits the file as this copy read it";
        }
        // Meanwhile the other copy takes 1500 of the 3000 bytes of room.
        {
            RegistryStore other(dir.string());
            RegHandle o = nullptr;
            ASSERT_EQ(other.openKey(nullptr, "Software\\Game", false, &o), RegStatus::Ok);
            const std::string value = text(1500 - 12);
            ASSERT_EQ(other.setValue(o, "other", RegType::String, value.c_str(), value.size() + 1), RegStatus::Ok);
            other.closeKey(o);
            ASSERT_EQ(other.flush(), RegStatus::Ok);
        }
        EXPECT_EQ(batch ? mine.endBatch() : mine.flush(), c.flushed);
        mine.closeKey(k);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("is not saved"), std::string::npos) << err;
        EXPECT_LE(fs::file_size(dir / "registry.reg"), kRegMaxFileSize);
        const std::string saved = readFile(dir / "registry.reg");
        EXPECT_NE(saved.find("\"other\"=\""), std::string::npos) << "the other copy's save is kept";
        for (const Change& change : c.changes)
            EXPECT_EQ(saved.find("\"" + std::string(change.name) + "\"=\"") != std::string::npos, change.written)
                << change.name;
    }
}

// The size the store counts for its file, change by change, is the size of
// the file it then writes, for every kind of change.
TEST(Registry, TheCountedFileSizeIsTheWrittenOne)
{
    ScopedRegistryHome home("reg");
    writeFile(home.file(), "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Game]\n\"tight\"=hex:01,02,03\n");
    RegistryStore store(home.dir().string());
    RegHandle k = nullptr;
    ASSERT_EQ(store.openKey(nullptr, "Software\\Game", true, &k), RegStatus::Ok);
    const std::vector<std::uint8_t> long_(300, 0x07);
    const std::uint8_t one[4] = {1, 0, 0, 0};
    auto makeKey = [&](const char* path) {
        RegHandle s = nullptr;
        const RegStatus st = store.openKey(k, path, true, &s);
        store.closeKey(s);
        return st;
    };
    const std::vector<std::pair<const char*, std::function<RegStatus()>>> changes = {
        {"a new key", [&] { return makeKey("users\\Bob\\r"); }},
        {"a key whose name needs escapes", [&] { return makeKey("users\\line\nbreak%"); }},
        {"a dword", [&] { return store.setValue(k, "n", RegType::Dword, one, 4); }},
        {"a long binary", [&] { return store.setValue(k, "tight", RegType::Binary, long_.data(), long_.size()); }},
        {"a typed value", [&] { return store.setValue(k, "odd", static_cast<RegType>(0x1234), one, 3); }},
        {"a text that needs escapes", [&] { return store.setValue(k, "q\"\\", RegType::String, "a\"\\b", 5); }},
        {"a number added", [&] { return store.addDword(k, "added", 5, 0, 9); }},
        {"bits over a text", [&] { return store.changeBits(k, "odd", 1, 0); }},
        {"a value deleted", [&] { return store.deleteValue(k, "n"); }},
        {"a tree deleted", [&] { return store.deleteTree(k, "users\\Bob"); }},
    };
    // In a batch, closing a key writes nothing: each write below is the flush.
    store.beginBatch();
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        ASSERT_EQ(change(), RegStatus::Ok);
        const std::size_t counted = store.fileSize();
        ASSERT_EQ(store.flush(), RegStatus::Ok);
        EXPECT_EQ(fs::file_size(home.file()), counted);
    }
    store.endBatch();
    store.closeKey(k);
}

namespace {

// A store file that the reader takes whole but that is written tighter than
// the game writes: a long binary value on one line, where the game wraps its
// hex before column 80. The file is just under the largest file read; the
// game's own form of it is some 160 KB past it. The long value stands last.
std::string tighterThanTheGameWrites()
{
    RegNode root;
    RegNode& user = root.makeChild("HKEY_CURRENT_USER");
    RegNode& filler = user.make({"Software", "Filler"});
    const std::string block(kRegMaxValueSize - 1, 'x');
    for (int i = 0; i < 60; ++i)
        filler.setValue("f" + std::to_string(i), 1, RegBytes(std::string(block.c_str(), block.size() + 1)));
    filler.setValue("pad", 1, {0});
    user.make({"Software", "Game"}).setValue("m", 4, {2, 0, 0, 0});
    user.make({"Software", "Tight"}).setValue("blob", 3, {0xAB});
    std::string text = writeRegistryExport(root);
    std::string line = "\"blob\"=hex:ab";
    line.reserve(line.size() + 3 * kRegMaxValueSize);
    for (std::size_t i = 1; i < kRegMaxValueSize; ++i)
        line += ",ab";
    const std::size_t at = text.find("\"blob\"=hex:ab\n");
    text.replace(at, std::strlen("\"blob\"=hex:ab"), line);
    const std::size_t pad = text.find("\"pad\"=\"\"") + std::strlen("\"pad\"=\"");
    text.insert(pad, std::string(kRegMaxFileSize - 1000 - text.size(), 'p'));
    return text;
}

} // namespace

// Whatever the reader takes whole, the game can save again: a file written
// tighter than the game writes, whose own form would pass the largest file
// read, is salvaged as a file past the limit is, whether it is there at the
// start or put in place while the game runs. The file as it was is kept in a
// copy; in its place goes everything that fits, in the game's own form, and
// the change being saved.
TEST(Registry, AStoreWrittenTighterThanTheGameWritesIsSavedAgain)
{
    const std::string tight = tighterThanTheGameWrites();
    ASSERT_LE(tight.size(), kRegMaxFileSize);
    const std::string small = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Game]\n\"m\"=dword:00000002\n";
    for (const bool foundByAWrite : {false, true}) {
        SCOPED_TRACE(foundByAWrite ? "put in place while the game runs" : "there at the start");
        ScopedRegistryHome home("reg");
        testing::internal::CaptureStderr();
        {
            RegistryStore store(home.dir().string());
            writeFile(home.file(), foundByAWrite ? small : tight);
            RegHandle k = nullptr;
            ASSERT_EQ(store.openKey(nullptr, "Software\\Game", false, &k), RegStatus::Ok);
            if (foundByAWrite)
                writeFile(home.file(), tight);
            const std::uint8_t money[4] = {52, 0, 0, 0};
            ASSERT_EQ(store.setValue(k, "m", RegType::Dword, money, 4), RegStatus::Ok);
            EXPECT_EQ(store.flush(), RegStatus::Ok);
            store.closeKey(k);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("larger than 64 MiB as the game writes it"), std::string::npos) << err;
        EXPECT_NE(err.find("the last 1 keys and values, past the largest file read, are only in the copy"),
                  std::string::npos)
            << err;
        const std::vector<std::string> aside = damagedCopies(home.dir());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(readFile(aside[0]) == tight) << "the copy differs";
        EXPECT_LE(fs::file_size(home.file()), kRegMaxFileSize);

        RegistryStore next(home.dir().string());
        RegHandle k = nullptr;
        ASSERT_EQ(next.openKey(nullptr, "Software\\Game", false, &k), RegStatus::Ok);
        std::uint8_t v[4] = {};
        std::size_t size = 4;
        EXPECT_EQ(next.queryValue(k, "m", nullptr, v, &size), RegStatus::Ok);
        EXPECT_EQ(v[0], 52);
        next.closeKey(k);
        ASSERT_EQ(next.openKey(nullptr, "Software\\Filler", false, &k), RegStatus::Ok);
        RegKeyInfo info;
        ASSERT_EQ(next.queryKeyInfo(k, &info), RegStatus::Ok);
        EXPECT_EQ(info.valueCount, 61u);
        next.closeKey(k);
        EXPECT_EQ(damagedCopies(home.dir()).size(), 1u) << "the file is read whole again";
    }
}

// The early read of one key (regPeekKey, before the store is read) answers
// what the whole read then holds of that key, for every shape of file: each
// row is peeked by one store and read whole by another, and the two answers
// must be the same (and hold the row's count of values, so that no row
// passes by both answering nothing).
TEST(Registry, ThePeekAtAKeyAnswersWhatTheWholeReadHolds)
{
    const std::string key = "[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\n";
    const std::string top = std::string("REGEDIT4\n") + kRegTopMark + "\n\n";
    const std::string end = std::string("\n") + kRegEndMark + "\n";
    const std::string full = "\"FullScreen\"=dword:00000000\n\"muteAll\"=dword:00000001\n";
    std::string wide = "\xFF\xFE";
    for (char c : "Windows Registry Editor Version 5.00\r\n\r\n" + key + "\"FullScreen\"=dword:00000000\r\n")
        wide += std::string{c, '\0'};
    struct Row {
        const char* what;
        std::string file;
        std::size_t values;
    };
    const Row rows[] = {
        {"the game's own file", top + key + full + end, 2},
        {"an indented key line", "REGEDIT4\n\n  \t" + key + full, 2},
        {"the key deleted later", "REGEDIT4\n\n" + key + full + "\n[-HKEY_CURRENT_USER\\Software\\Vantrel]\n", 0},
        {"the key deleted, then made again",
         "REGEDIT4\n\n" + key + full + "[-HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\n" + key +
             "\"bitDepth\"=dword:00000002\n",
         1},
        {"a value deleted later", "REGEDIT4\n\n" + key + full + key + "\"muteAll\"=-\n", 1},
        {"a damaged line in an earlier key",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"v\"=dword:zz\n" + key + full, 0},
        {"a damaged line after the key's first values",
         "REGEDIT4\n\n" + key + full + "[HKEY_CURRENT_USER\\Software\\Other]\n\"v\"=dword:zz\n" + key +
             "\"bitDepth\"=dword:00000002\n",
         2},
        {"a second section of the key, another spelling",
         "REGEDIT4\n\n" + key + full + "[hkey_current_user\\SOFTWARE\\vantrel\\pelnora 2]\n\"bitDepth\"=dword:2\n", 3},
        {"a file cut short inside a value", top + key + full + "\"bitDepth\"=dword:0000", 2},
        {"a value too large to keep",
         "REGEDIT4\n\n" + key + full + "\"huge\"=\"" + std::string(kRegMaxValueSize, 'x') + "\"\n", 2},
        {"line ends of a Windows editor, a comment, a continued value",
         "REGEDIT4\r\n\r\n; kept\r\n" + key + "\"FullScreen\"=dword:00000000\r\n\"bin\"=hex:01,\\\r\n  02\r\n", 2},
        {"a wide export", wide, 1},
        {"not a registry file", "FullScreen=0\n" + key + full, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScopedRegistryHome home("peek");
        writeFile(home.file(), row.file);
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> peeked, whole;
        testing::internal::CaptureStderr();
        {
            RegistryStore store(home.dir().string());
            ASSERT_EQ(store.peekKey("Software\\Vantrel\\Pelnora 2", &peeked), RegStatus::Ok);
        }
        EXPECT_EQ(readFile(home.file()), row.file) << "the peek writes nothing";
        {
            RegistryStore store(home.dir().string());
            RegHandle k = nullptr;
            store.openKey(nullptr, "Software", false, &k); // reads the whole file
            store.closeKey(k);
            ASSERT_EQ(store.peekKey("Software\\Vantrel\\Pelnora 2", &whole), RegStatus::Ok);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(peeked, whole);
        EXPECT_EQ(whole.size(), row.values);
    }
}

TEST(RegistryTree, ValuesKeepTheirOrderAndFirstSpellingThroughChangesAndRemovals)
{
    // Set again in other case, removed and set anew: the file's lines in
    // the order a reader of it meets them.
    const std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Game]\r\n"
                             "\"Alpha\"=dword:00000001\r\n\"beta\"=dword:00000002\r\n\"Gamma\"=dword:00000003\r\n"
                             "\"ALPHA\"=dword:00000004\r\n\"BETA\"=-\r\n\"delta\"=dword:00000005\r\n"
                             "\"Beta\"=dword:00000006\r\n\"gamma\"=-\r\n\"missing\"=-\r\n";
    RegNode root;
    std::string why;
    ASSERT_TRUE(parseRegistryExport(std::vector<std::uint8_t>(text.begin(), text.end()), root, &why)) << why;
    RegNode* game = root.find({"HKEY_CURRENT_USER", "Game"});
    ASSERT_NE(game, nullptr);
    std::vector<std::pair<std::string, int>> seen;
    for (const RegValueEntry& v : game->values)
        seen.emplace_back(v.name, v.data.at(0));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Alpha", 4}, {"delta", 5}, {"Beta", 6}}));
    EXPECT_EQ(game->value("ALPHA"), &game->values.front());
    EXPECT_EQ(game->value("gamma"), nullptr);
    EXPECT_TRUE(game->removeValue("aLpHa"));
    EXPECT_FALSE(game->removeValue("alpha"));
    game->setValue("ALPHA", 4, {7, 0, 0, 0});
    EXPECT_EQ(game->values.back().name, "ALPHA") << "a removed value comes back at the end, as newly written";
}

namespace {

// The odd files: each a name and the bytes of a file.
std::vector<std::pair<std::string, std::string>> oddFiles()
{
    const std::string top =
        "REGEDIT4\n; Pelnora 2 settings. The last line of this file is \"; End of the settings.\"\n\n";
    const std::string end = "; End of the settings.\n";
    std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""},
        {"blank lines only", "\n\r\n  \n"},
        {"header only", "REGEDIT4\n"},
        {"bom and crlf", "\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=dword:00000001\r\n"},
        {"not an export", "hello\n[HKEY_CURRENT_USER\\A]\n"},
        {"damaged in the middle",
         "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n[HKEY_CURRENT_USER\\B]\n\"y\"=dword:zz\n\"z\"=dword:2\n"},
        {"value before a key", "REGEDIT4\n\"x\"=dword:1\n"},
        {"key without bracket", "REGEDIT4\n[HKEY_CURRENT_USER\\A\n"},
        {"empty level", "REGEDIT4\n[HKEY_CURRENT_USER\\\\A]\n"},
        {"duplicate keys and values",
         "REGEDIT4\n[HKEY_CURRENT_USER\\Game]\n\"Alpha\"=dword:00000001\n\"beta\"=\"one\"\n"
         "[HKEY_CURRENT_USER\\Other]\n\"q\"=dword:5\n"
         "[hkey_current_user\\GAME]\n\"ALPHA\"=dword:00000002\n\"gamma\"=hex:01,02\n\"Beta\"=-\n\"beta\"=\"two\"\n"},
        {"keys out of order and deep first",
         "REGEDIT4\n[HKEY_CURRENT_USER\\z\\y\\x]\n\"a\"=dword:1\n[HKEY_CURRENT_USER\\b]\n[HKEY_CURRENT_USER\\a\\c]\n"
         "\"c\"=dword:3\n[HKEY_CURRENT_USER\\Z\\Y]\n\"b\"=dword:2\n[HKEY_CURRENT_USER\\a]\n\"a\"=\"top\"\n"
         "[HKEY_CURRENT_USER\\z\\Y\\X\\w]\n\"d\"=dword:4\n"},
        {"deleted keys",
         "REGEDIT4\n[HKEY_CURRENT_USER\\A\\B]\n\"x\"=dword:1\n[HKEY_CURRENT_USER\\A\\C]\n\"y\"=dword:2\n"
         "[-HKEY_CURRENT_USER\\A\\b]\n\"ignored\"=dword:3\n[HKEY_CURRENT_USER\\A\\B\\D]\n\"z\"=dword:4\n"
         "[-HKEY_CURRENT_USER\\nothing\\here]\n[HKEY_CURRENT_USER\\A\\C]\n\"y2\"=dword:5\n"},
        {"text escapes",
         "REGEDIT4\n[HKEY_CURRENT_USER\\T]\n\"q\\\"uote\"=\"a \\\"b\\\" \\\\ c \\x41\\x4a \\q lone\"\n"
         "@=\"default\"\n\"long text of some length\"=\"a text value longer than any small buffer, with \\\" in it\"\n"
         "\"open\"=\"no end\n"},
        {"text after a string", "REGEDIT4\n[HKEY_CURRENT_USER\\T]\n\"a\"=\"b\" c\n"},
        {"escaped key names", "REGEDIT4\n[%HKEY_CURRENT_USER\\line%0abreak\\per%25cent]\n\"v\"=dword:7\n"},
        {"bad escape", "REGEDIT4\n[%HKEY_CURRENT_USER\\bad%zz]\n"},
        {"hex kinds", "REGEDIT4\n[HKEY_CURRENT_USER\\H]\n\"b\"=hex:00,ff,7f,\n\"e\"=hex(2):41,00,00,00\n\"q\"=hex(b):"
                      "01,02,03,04,05,06,07,08\n"
                      "\"odd\"=hex(12345678):01\n\"none\"=hex(0):\n\"spaced\"  =  hex: 0a , 0b\n"},
        {"bad hex", "REGEDIT4\n[HKEY_CURRENT_USER\\H]\n\"b\"=hex:123\n"},
        {"bad type", "REGEDIT4\n[HKEY_CURRENT_USER\\H]\n\"b\"=hex():01\n"},
        {"unknown kind", "REGEDIT4\n[HKEY_CURRENT_USER\\H]\n\"b\"=qword:1\n"},
        {"cut after its top mark", top + "[HKEY_CURRENT_USER\\A]\n\"x\"=dword:00000001\n\"y\"=dword:0000"},
        {"whole with both marks", top + "[HKEY_CURRENT_USER\\A]\n\"x\"=dword:00000001\n\n" + end},
        {"utf-8 version 5",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\W]\n\"t\"=\"h\xC3\xA9 \xE2\x82\xAC\"\n"
         "\"s\"=hex(1):68,00,e9,00,00,00\n"},
    };
    // A long hex value continued over many lines, and a key of many values
    // (set twice in other case, removed, set anew, removed when missing).
    std::string longHex = "REGEDIT4\n[HKEY_CURRENT_USER\\Many]\n\"blob\"=hex:";
    for (int i = 0; i < 300; ++i)
        longHex += (i ? (i % 20 == 0 ? ",\\\n  " : ",") : "") + std::string(1, "0123456789abcdef"[i % 16]) +
                   std::string(1, "0123456789abcdef"[(i / 16) % 16]);
    longHex += "\n";
    for (int i = 0; i < 40; ++i)
        longHex += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
    for (int i = 0; i < 40; i += 3)
        longHex += "\"V" + std::to_string(i) + "\"=dword:00000063\n";
    for (int i = 0; i < 40; i += 7)
        longHex += "\"v" + std::to_string(i) + "\"=-\n";
    longHex += "\"V7\"=\"back\"\n\"never\"=-\n\"v8\"=-\n\"v9\"=\"nine\"\n";
    files.emplace_back("long hex and many values", longHex);
    // A value past the size limit among others.
    std::string large = "REGEDIT4\n[HKEY_CURRENT_USER\\L]\n\"before\"=dword:1\n\"huge\"=\"";
    large.append((std::size_t(1) << 20) + 10, 'x');
    large += "\"\n\"after\"=dword:2\n";
    files.emplace_back("value too large", large);
    // A wide export.
    const std::string narrow =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\W]\r\n\"n\"=dword:00000009\r\n";
    std::string wide = "\xFF\xFE";
    for (char c : narrow) {
        wide += c;
        wide += '\0';
    }
    files.emplace_back("wide export", wide);
    files.emplace_back("wide export of odd length", wide + "x");
    return files;
}

void dumpNode(const RegNode& node, const std::string& path, std::string& out)
{
    for (const auto& [folded, child] : node.children) {
        const std::string here = path.empty() ? child.name : path + "\\" + child.name;
        out += "[" + here + "]\n";
        for (const RegValueEntry& v : child.values) {
            char line[64];
            std::snprintf(line, sizeof line, "|%x|", v.type);
            out += "  " + v.name + line;
            if (v.data.size() > 24) {
                std::uint32_t h = 2166136261u;
                for (std::uint8_t b : v.data)
                    h = (h ^ b) * 16777619u;
                std::snprintf(line, sizeof line, "%zu bytes, %08x", v.data.size(), h);
                out += line;
            } else {
                for (std::uint8_t b : v.data) {
                    std::snprintf(line, sizeof line, "%02x", b);
                    out += line;
                }
            }
            out += "\n";
        }
        dumpNode(child, here, out);
    }
}

// What reading `text` answers, and the tree it leaves.
std::string readDump(const std::string& text)
{
    RegNode root;
    RegReadReport report;
    const bool whole = readRegistryExport(std::vector<std::uint8_t>(text.begin(), text.end()), root, &report);
    std::string out = std::string(whole ? "whole" : "not whole") + "; error: " + report.error +
                      "; left out: " + std::to_string(report.leftOut.size()) + "; cut: " + (report.cut ? "yes" : "no") +
                      "; keys " + std::to_string(report.keys) + ", values " + std::to_string(report.values) + "\n";
    dumpNode(root, "", out);
    return out;
}

} // namespace

// The reader meets files of every shape a player, an editor, a cut write or
// another program may leave; for each it answers the same keys, values,
// order, spellings and errors as the store's earlier reader of one node and
// one map per key did (recorded from it), and every value is found again by
// its name in any case, in keys of few values and of many.
TEST(RegistryTree, EveryShapeOfFileReadsAsItDidBeforeTheKeysWereFlat)
{
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"empty", R"(not whole; error: empty file; left out: 0; cut: no; keys 0, values 0
)"},
        {"blank lines only", R"(not whole; error: empty file; left out: 0; cut: no; keys 0, values 0
)"},
        {"header only", R"(whole; error: ; left out: 0; cut: no; keys 0, values 0
)"},
        {"bom and crlf", R"(whole; error: ; left out: 0; cut: no; keys 2, values 1
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\A]
  x|4|01000000
)"},
        {"not an export",
         R"(not whole; error: line 1: not a registry export header; left out: 0; cut: no; keys 0, values 0
)"},
        {"damaged in the middle", R"(not whole; error: line 5: bad dword value; left out: 0; cut: no; keys 3, values 1
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\A]
  x|4|01000000
[HKEY_CURRENT_USER\B]
)"},
        {"value before a key",
         R"(not whole; error: line 2: value before the first key; left out: 0; cut: no; keys 0, values 0
)"},
        {"key without bracket",
         R"(not whole; error: line 2: key line without its closing bracket; left out: 0; cut: no; keys 0, values 0
)"},
        {"empty level", R"(not whole; error: line 2: empty key name; left out: 0; cut: no; keys 0, values 0
)"},
        {"duplicate keys and values", R"(whole; error: ; left out: 0; cut: no; keys 3, values 4
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\Game]
  Alpha|4|02000000
  gamma|3|0102
  beta|1|74776f00
[HKEY_CURRENT_USER\Other]
  q|4|05000000
)"},
        {"keys out of order and deep first", R"(whole; error: ; left out: 0; cut: no; keys 8, values 5
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\a]
  a|1|746f7000
[HKEY_CURRENT_USER\a\c]
  c|4|03000000
[HKEY_CURRENT_USER\b]
[HKEY_CURRENT_USER\z]
[HKEY_CURRENT_USER\z\y]
  b|4|02000000
[HKEY_CURRENT_USER\z\y\x]
  a|4|01000000
[HKEY_CURRENT_USER\z\y\x\w]
  d|4|04000000
)"},
        {"deleted keys", R"(whole; error: ; left out: 0; cut: no; keys 5, values 3
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\A]
[HKEY_CURRENT_USER\A\B]
[HKEY_CURRENT_USER\A\B\D]
  z|4|04000000
[HKEY_CURRENT_USER\A\C]
  y|4|02000000
  y2|4|05000000
)"},
        {"text escapes",
         R"(not whole; error: line 6: text without its closing quote; left out: 0; cut: no; keys 2, values 3
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\T]
  q"uote|1|6120226222205c206320414a205c71206c6f6e6500
  |1|64656661756c7400
  long text of some length|1|56 bytes, 24c81757
)"},
        {"text after a string",
         R"(not whole; error: line 3: text after a string value; left out: 0; cut: no; keys 2, values 0
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\T]
)"},
        {"escaped key names", R"(whole; error: ; left out: 0; cut: no; keys 3, values 1
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\line
break]
[HKEY_CURRENT_USER\line
break\per%cent]
  v|4|07000000
)"},
        {"bad escape", R"(not whole; error: line 2: bad escape in a key name; left out: 0; cut: no; keys 0, values 0
)"},
        {"hex kinds", R"(whole; error: ; left out: 0; cut: no; keys 2, values 6
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\H]
  b|3|00ff7f
  e|2|41000000
  q|b|0102030405060708
  odd|12345678|01
  none|0|
  spaced|3|0a0b
)"},
        {"bad hex", R"(not whole; error: line 3: bad byte in a hex value; left out: 0; cut: no; keys 2, values 0
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\H]
)"},
        {"bad type", R"(not whole; error: line 3: bad value type; left out: 0; cut: no; keys 2, values 0
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\H]
)"},
        {"unknown kind", R"(not whole; error: line 3: unknown value kind; left out: 0; cut: no; keys 2, values 0
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\H]
)"},
        {"cut after its top mark",
         R"(not whole; error: it ends before its closing line; left out: 0; cut: yes; keys 2, values 1
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\A]
  x|4|01000000
)"},
        {"whole with both marks", R"(whole; error: ; left out: 0; cut: no; keys 2, values 1
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\A]
  x|4|01000000
)"},
        {"utf-8 version 5", R"(whole; error: ; left out: 0; cut: no; keys 2, values 2
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\W]
  t|1|68e9208000
  s|1|68e900
)"},
        {"long hex and many values", R"(whole; error: ; left out: 0; cut: no; keys 2, values 35
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\Many]
  blob|3|300 bytes, 6defdff5
  v1|4|01000000
  v2|4|02000000
  v3|4|63000000
  v4|4|04000000
  v5|4|05000000
  v6|4|63000000
  v9|1|6e696e6500
  v10|4|00000000
  v11|4|01000000
  v12|4|63000000
  v13|4|03000000
  v15|4|63000000
  v16|4|06000000
  v17|4|07000000
  v18|4|63000000
  v19|4|09000000
  v20|4|00000000
  v22|4|02000000
  v23|4|03000000
  v24|4|63000000
  v25|4|05000000
  v26|4|06000000
  v27|4|63000000
  v29|4|09000000
  v30|4|63000000
  v31|4|01000000
  v32|4|02000000
  v33|4|63000000
  v34|4|04000000
  v36|4|63000000
  v37|4|07000000
  v38|4|08000000
  v39|4|63000000
  V7|1|6261636b00
)"},
        {"value too large", R"(whole; error: ; left out: 1; cut: no; keys 2, values 2
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\L]
  before|4|01000000
  after|4|02000000
)"},
        {"wide export", R"(whole; error: ; left out: 0; cut: no; keys 2, values 1
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\W]
  n|4|09000000
)"},
        {"wide export of odd length",
         R"(not whole; error: UTF-16 file of odd length; left out: 0; cut: no; keys 0, values 0
)"},
    };
    const auto files = oddFiles();
    ASSERT_EQ(files.size(), expected.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, text] = files[i];
        EXPECT_EQ(expected[i].first, name);
        EXPECT_EQ(readDump(text), expected[i].second) << name;

        RegNode root;
        RegReadReport report;
        readRegistryExport(std::vector<std::uint8_t>(text.begin(), text.end()), root, &report);
        std::vector<RegNode*> keys{&root};
        while (!keys.empty()) {
            RegNode* key = keys.back();
            keys.pop_back();
            for (auto& [folded, child] : key->children) {
                EXPECT_EQ(key->child(child.name), &child) << name;
                keys.push_back(&child);
            }
            for (const RegValueEntry& v : key->values) {
                std::string other = v.name;
                for (char& c : other)
                    c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c)
                                                                                      : std::tolower(c));
                EXPECT_EQ(key->value(other), &v) << name << ": " << v.name;
            }
        }
    }
}

namespace {

// Where each value of a file the store wrote ends: the offset just past the
// line end of its last line, with the key it belongs to.
struct ValueEnd {
    std::vector<std::string> key;
    std::string name;
    std::size_t end;
};

std::vector<ValueEnd> valueEnds(const std::string& text)
{
    std::vector<ValueEnd> ends;
    std::vector<std::string> key;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        if (line.starts_with("[")) {
            key.clear();
            std::string path = line.substr(1, line.size() - 2);
            for (std::size_t start = 0;;) {
                std::size_t sep = path.find('\\', start);
                key.push_back(path.substr(start, sep == std::string::npos ? sep : sep - start));
                if (sep == std::string::npos)
                    break;
                start = sep + 1;
            }
        } else if (line.starts_with("\"")) {
            std::string name = line.substr(1, line.find("\"=") - 1);
            while (line.ends_with("\\")) { // continued on the next line
                pos = end + 1;
                end = text.find('\n', pos);
                line = text.substr(pos, end - pos);
            }
            ends.push_back(ValueEnd{key, name, end + 1});
        }
        pos = end + 1;
    }
    return ends;
}

// Runs `body` in a child process within `seconds`; answers what it wrote to
// stderr, or nullopt when it did not end by itself in time (it is killed).
std::optional<std::string> runWithin(int seconds, const std::function<void()>& body)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(out[0]);
        ::dup2(out[1], 2);
        body();
        std::fflush(stderr);
        ::_exit(0);
    }
    ::close(out[1]);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(out[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    return text;
}

} // namespace

// A store cut short at any byte, even exactly at a line's end, keeps every
// value written whole before the cut; the cut file is set aside as it is and
// the player is told once how much was kept.
TEST(Registry, ACutFileKeepsEveryValueBeforeTheCut)
{
    const fs::path source = testsupport::freshDir("cut-source");
    {
        RegistryStore store(source.string());
        auto set = [&](const char* path, const char* name, RegType type, std::vector<std::uint8_t> data) {
            RegHandle k = nullptr;
            ASSERT_EQ(store.openKey(nullptr, path, true, &k), RegStatus::Ok);
            store.setValue(k, name, type, data.data(), data.size());
            store.closeKey(k);
        };
        const char* game = "Software\\Vantrel\\Pelnora 2";
        set(game, "sfxVolume", RegType::Dword, {0x80, 0, 0, 0});
        set(game, "defaultProfile", RegType::String, bytes(std::string("Ann\0", 4)));
        std::vector<std::uint8_t> blob(120);
        for (std::size_t i = 0; i < blob.size(); ++i)
            blob[i] = static_cast<std::uint8_t>(i * 7);
        set(game, "hsData", RegType::Binary, blob);
        set("Software\\Vantrel\\Pelnora 2\\users\\Ann", "m", RegType::Dword, {0x10, 0x27, 0, 0});
        set("Software\\Vantrel\\Pelnora 2\\users\\Ann", "timeStamp", RegType::Dword, {1, 2, 3, 0x60});
        set("Software\\Vantrel\\Pelnora 2\\users\\Ann\\r", "l", RegType::Dword, {0xFF, 0x0F, 0, 0});
        set("Software\\Vantrel\\Pelnora 2\\scores\\b", "00", RegType::String, bytes(std::string("1200,Ann\0", 9)));
    }
    const std::string full = readFile(source / "registry.reg");
    RegNode whole;
    std::string why;
    ASSERT_TRUE(parseRegistryExport(std::vector<std::uint8_t>(full.begin(), full.end()), whole, &why)) << why;
    const std::vector<ValueEnd> ends = valueEnds(full);
    ASSERT_EQ(ends.size(), 7u);
    const std::size_t topMarkEnd = full.find('\n', full.find('\n') + 1) + 1;
    const std::size_t endMarkStart = full.rfind(kRegEndMark);
    const std::size_t firstKeyEnd = full.find("]\n") + 2;

    const fs::path dir = testsupport::freshDir("cut");
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string content = full.substr(0, cut);
        writeFile(dir / "registry.reg", content);
        testing::internal::CaptureStderr();
        {
            RegistryStore store(dir.string());
            RegHandle top = nullptr;
            store.openKey(nullptr, "", false, &top);
            store.closeKey(top);
            for (const ValueEnd& v : ends) {
                if (v.end > cut)
                    continue;
                std::vector<std::string> key(v.key.begin() + 1, v.key.end());
                std::string path;
                for (const std::string& level : key)
                    path += (path.empty() ? "" : "\\") + level;
                RegHandle k = nullptr;
                ASSERT_EQ(store.openKey(nullptr, path, false, &k), RegStatus::Ok) << path;
                std::vector<std::uint8_t> data(2048);
                std::size_t size = data.size();
                ASSERT_EQ(store.queryValue(k, v.name, nullptr, data.data(), &size), RegStatus::Ok) << v.name;
                data.resize(size);
                EXPECT_EQ(data, whole.find(v.key)->value(v.name)->data) << v.name;
                store.closeKey(k);
            }
        }
        const std::string err = testing::internal::GetCapturedStderr();
        const std::vector<std::string> aside = damagedCopies(dir);
        if (cut >= topMarkEnd && cut < endMarkStart + std::strlen(kRegEndMark)) {
            ASSERT_EQ(aside.size(), 1u) << err;
            EXPECT_EQ(readFile(aside[0]), content);
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            if (cut < firstKeyEnd) {
                EXPECT_NE(err.find("starting from defaults"), std::string::npos) << err;
                continue;
            }
            EXPECT_NE(err.find("values before the damage are read"), std::string::npos) << err;
            // What was read took the file's place, whole.
            const std::string now = readFile(dir / "registry.reg");
            RegNode back;
            EXPECT_TRUE(parseRegistryExport(std::vector<std::uint8_t>(now.begin(), now.end()), back, &why)) << why;
        } else if (cut >= topMarkEnd) {
            // Only the closing line end is missing: nothing is lost.
            EXPECT_TRUE(aside.empty());
            EXPECT_EQ(err, "");
        }
    }
}

// Something other than a file in the store's place is refused at once, a
// pipe as a folder is, and the run goes on from defaults without writing.
TEST(Registry, AStoreThatIsNoFileIsRefused)
{
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> cases = {
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    };
    std::vector<std::string> messages;
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        const fs::path dir = testsupport::freshDir(std::string("nofile-") + what);
        make(dir / "registry.reg");
        const std::optional<std::string> err = runWithin(30, [&] {
            RegistryStore store(dir.string());
            RegHandle k = nullptr;
            store.openKey(nullptr, "Software\\T", true, &k);
            const std::uint8_t one[4] = {1, 0, 0, 0};
            store.setValue(k, "v", RegType::Dword, one, 4);
            store.closeKey(k);
            if (store.flush() != RegStatus::Failed)
                std::fprintf(stderr, "written\n");
        });
        ASSERT_TRUE(err.has_value()) << "the store blocked on the " << what;
        EXPECT_EQ(std::count(err->begin(), err->end(), '\n'), 1) << *err;
        EXPECT_NE(err->find("cannot be read (not a regular file); changes are kept for this run only"),
                  std::string::npos)
            << *err;
        std::string message = *err;
        messages.push_back(message.replace(message.find(dir.string()), dir.string().size(), "DIR"));
    }
    EXPECT_EQ(messages[0], messages[1]);
}

// A store file that is a symbolic link, to a store kept elsewhere, to a file
// not made yet, or through another link, is read where the links lead and
// saved there: the file it leads to is replaced in its own folder, beside
// which lie the lock, the temporary file and the copy of a damaged file, and
// the links stay as they were. Before, the save renamed a plain file over
// the link, and the store elsewhere silently stopped being updated.
TEST(Registry, AStoreThatIsALinkIsReadAndSavedWhereItLeads)
{
    const std::string stored = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=dword:00000001\n";
    const std::string cut = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=dword:00000001\n\"x\"=dword:zz\n";
    struct Case {
        const char* what;
        const char* content; // of the file the links lead to; null: none yet
        bool chain;          // the store's link leads to a second link in its folder
        bool damaged;
    };
    const Case cases[] = {
        {"a link to a whole store elsewhere", stored.c_str(), false, false},
        {"a link to a file not made yet", nullptr, false, false},
        {"a link to a link to a store", stored.c_str(), true, false},
        {"a link to a damaged store", cut.c_str(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = testsupport::freshDir("link-home");
        const fs::path elsewhere = testsupport::freshDir("link-target");
        const fs::path target = elsewhere / "kept.reg";
        if (c.content)
            writeFile(target, c.content);
        if (c.chain) {
            fs::create_symlink(target, home / "middle.reg");
            fs::create_symlink("middle.reg", home / "registry.reg");
        } else {
            fs::create_symlink(target, home / "registry.reg");
        }
        const fs::path link = fs::read_symlink(home / "registry.reg");
        testing::internal::CaptureStderr();
        {
            RegistryStore store(home.string());
            RegHandle k = nullptr;
            ASSERT_EQ(store.openKey(nullptr, "Software\\T", true, &k), RegStatus::Ok);
            std::uint8_t v[4] = {};
            std::size_t size = sizeof v;
            EXPECT_EQ(store.queryValue(k, "v", nullptr, v, &size), c.content ? RegStatus::Ok : RegStatus::NotFound);
            EXPECT_EQ(v[0], c.content ? 1 : 0);
            const std::uint8_t two[4] = {2, 0, 0, 0};
            ASSERT_EQ(store.setValue(k, "w", RegType::Dword, two, 4), RegStatus::Ok);
            store.closeKey(k);
            EXPECT_EQ(store.flush(), RegStatus::Ok);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(fs::is_symlink(home / "registry.reg")) << "the link was replaced";
        EXPECT_EQ(fs::read_symlink(home / "registry.reg"), link);
        if (c.chain) {
            EXPECT_TRUE(fs::is_symlink(home / "middle.reg")) << "the link it leads to was replaced";
        }
        const std::string saved = readFile(target);
        EXPECT_NE(saved.find("\"w\"=dword:00000002"), std::string::npos) << saved;
        EXPECT_EQ(saved.find("\"v\"=dword:00000001") != std::string::npos, c.content != nullptr) << saved;
        EXPECT_TRUE(fs::exists(elsewhere / "kept.reg.lock"));
        for (const fs::path& dir : {home, elsewhere})
            for (const auto& entry : fs::directory_iterator(dir))
                EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
        EXPECT_FALSE(fs::exists(home / "registry.reg.lock"));
        EXPECT_TRUE(damagedCopies(home).empty());
        if (c.damaged) {
            const std::vector<std::string> aside = damagedCopies(elsewhere);
            ASSERT_EQ(aside.size(), 1u) << err;
            EXPECT_EQ(readFile(aside[0]), cut);
            EXPECT_NE(err.find(home.string() + "/registry.reg (a link to " + target.string() + ") is damaged"),
                      std::string::npos)
                << err;
        } else {
            EXPECT_TRUE(damagedCopies(elsewhere).empty());
            EXPECT_EQ(err, "");
        }
        // And a new start reads it back through the link.
        RegistryStore next(home.string());
        RegHandle k = nullptr;
        ASSERT_EQ(next.openKey(nullptr, "Software\\T", false, &k), RegStatus::Ok);
        std::uint8_t w[4] = {};
        std::size_t size = sizeof w;
        EXPECT_EQ(next.queryValue(k, "w", nullptr, w, &size), RegStatus::Ok);
        EXPECT_EQ(w[0], 2);
        next.closeKey(k);
    }
}

// Links that lead nowhere a store can be: a loop, and a link into a folder
// that does not exist (a drive not mounted, say). Nothing is read, nothing
// is written anywhere, the links stay, and the player is told once.
TEST(Registry, AStoreLinkThatLeadsNowhereIsNeitherReadNorWritten)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&, const fs::path&)> make;
        const char* said;
    };
    const Case cases[] = {
        {"a loop of links",
         [](const fs::path& home, const fs::path&) {
             fs::create_symlink("other.reg", home / "registry.reg");
             fs::create_symlink("registry.reg", home / "other.reg");
         },
         "cannot be read (Too many levels of symbolic links); changes are kept for this run only"},
        {"a link into a missing folder",
         [](const fs::path& home, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere / "gone" / "kept.reg", home / "registry.reg");
         },
         "/gone/kept.reg) leads into no folder (No such file or directory); starting from defaults, changes will "
         "not be saved"},
    };
    const auto listing = [](const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = testsupport::freshDir("link-home");
        const fs::path elsewhere = testsupport::freshDir("link-target");
        c.make(home, elsewhere);
        const fs::path link = fs::read_symlink(home / "registry.reg");
        const std::vector<std::string> before = listing(home);
        testing::internal::CaptureStderr();
        {
            RegistryStore store(home.string());
            RegHandle k = nullptr;
            ASSERT_EQ(store.openKey(nullptr, "Software\\T", true, &k), RegStatus::Ok);
            const std::uint8_t one[4] = {1, 0, 0, 0};
            store.setValue(k, "v", RegType::Dword, one, 4);
            store.closeKey(k);
            EXPECT_EQ(store.flush(), RegStatus::Failed);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(fs::read_symlink(home / "registry.reg"), link);
        EXPECT_EQ(listing(home), before);
        EXPECT_TRUE(listing(elsewhere).empty());
    }
}

// Setting what a value already holds is no change; a batch writes once, at
// its end, whatever it closed meanwhile; an untouched file is not re-read.
TEST(Registry, OnlyChangesAreWrittenAndABatchWritesOnce)
{
    ScopedRegistryHome home("reg");
    int writes = 0;
    regSetWriteProbe([&](RegWriteStage stage) { writes += stage == RegWriteStage::Renamed; });
    auto setDword = [](const char* path, const char* name, std::uint32_t v) {
        Key k(nullptr, path);
        return regSetDword(k.h, name, v);
    };
    ASSERT_EQ(setDword("Software\\T", "a", 1), RegStatus::Ok);
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(setDword("Software\\T", "A", 1), RegStatus::Ok);
    {
        Key k(nullptr, "Software\\T");
        regSetValue(k.h, "a", RegType::Binary, "\x01\0\0\0", 4); // same bytes, another type
    }
    EXPECT_EQ(writes, 2);
    ASSERT_EQ(setDword("Software\\T", "a", 1), RegStatus::Ok);
    EXPECT_EQ(writes, 3);
    ASSERT_EQ(setDword("Software\\T", "a", 1), RegStatus::Ok);
    EXPECT_EQ(writes, 3) << "the same value again";

    regBeginBatch();
    setDword("Software\\T\\one", "v", 1);
    regBeginBatch();
    setDword("Software\\T\\two", "v", 2);
    EXPECT_EQ(regEndBatch(), RegStatus::Ok);
    setDword("Software\\T\\three", "v", 3);
    EXPECT_EQ(writes, 3) << "nothing is written inside a batch";
    EXPECT_EQ(readFile(home.file()).find("one"), std::string::npos);
    EXPECT_EQ(regEndBatch(), RegStatus::Ok);
    EXPECT_EQ(writes, 4);
    regBeginBatch();
    EXPECT_EQ(regEndBatch(), RegStatus::Ok);
    EXPECT_EQ(writes, 4) << "an empty batch writes nothing";
    regSetWriteProbe({});
    home.reopen();
    for (const char* leaf : {"one", "two", "three"}) {
        Key k(nullptr, std::string("Software\\T\\") + leaf, false);
        EXPECT_EQ(readValue(k.h, "v").status, RegStatus::Ok) << leaf;
    }
}

// A file edited in place by another program while the store runs is read
// again before the next write, so the edit is kept.
TEST(Registry, AFileEditedMeanwhileIsReadAgainBeforeAWrite)
{
    ScopedRegistryHome home("reg");
    {
        Key k(nullptr, "Software\\T");
        regSetDword(k.h, "ours", 1);
    }
    {
        std::fstream edit(home.file(), std::ios::in | std::ios::out | std::ios::binary);
        std::string text = readFile(home.file());
        const std::size_t at = text.find("\"ours\"=dword:00000001");
        ASSERT_NE(at, std::string::npos);
        edit.seekp(static_cast<std::streamoff>(at));
        edit << "\"hand\"=dword:00000005";
    }
    {
        Key k(nullptr, "Software\\T");
        regSetDword(k.h, "later", 2);
    }
    const std::string text = readFile(home.file());
    EXPECT_NE(text.find("\"hand\"=dword:00000005"), std::string::npos) << text;
    EXPECT_NE(text.find("\"later\"=dword:00000002"), std::string::npos) << text;
}

// Enumerating by index stays right when keys come and go between the calls.
TEST(Registry, EnumerationFollowsKeysMadeAndDeletedMeanwhile)
{
    ScopedRegistryHome home("reg");
    Key parent(nullptr, "Software\\List");
    for (const char* name : {"b", "d", "f"})
        Key child(parent.h, name);
    std::string name;
    ASSERT_EQ(regEnumSubkey(parent.h, 0, &name), RegStatus::Ok);
    EXPECT_EQ(name, "b");
    {
        Key child(parent.h, "a");
    }
    ASSERT_EQ(regEnumSubkey(parent.h, 1, &name), RegStatus::Ok);
    EXPECT_EQ(name, "b") << "index 1 after a key came before it";
    ASSERT_EQ(regDeleteTree(parent.h, "d"), RegStatus::Ok);
    ASSERT_EQ(regEnumSubkey(parent.h, 2, &name), RegStatus::Ok);
    EXPECT_EQ(name, "f");
    EXPECT_EQ(regEnumSubkey(parent.h, 3, &name), RegStatus::NoMoreItems);
    EXPECT_EQ(subkeys(parent.h), (std::vector<std::string>{"a", "b", "f"}));
}

// A salvage stopped before any one of its operations on the folder (as a kill
// there would stop it) leaves the damaged file's bytes in the file or in its
// copy, and every value it could salvage readable at the next start; once it
// has run whole, the damaged file is kept beside the store as it was. The salvage runs at the start or in a write that
// finds the file damaged meanwhile.
TEST(Registry, SalvageStoppedAtAnyStepKeepsEverySalvagedValue)
{
    using Op = RegistryStore::FileOp;
    const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"a\"=dword:00000007\n"
                             "[HKEY_CURRENT_USER\\Software\\T\\sub]\n\"b\"=\"kept\"\n";
    const std::string huge = "\"huge\"=\"" + std::string(kRegMaxValueSize, 'x') + "\"\n";
    const std::string later = "\"c\"=dword:00000003\n";
    struct Case {
        const char* what;
        std::string content;
        bool foundByWrite; // the store read a whole file, which was damaged before its next write
        bool hasLater;     // "c" after the damage is salvageable too
    };
    const Case cases[] = {
        {"damaged at the start", head + "\"v\"=dword:zz\n" + later, false, false},
        {"value too large at the start", head + huge + later, false, true},
        {"damaged before a write", head + "\"v\"=dword:zz\n", true, false},
        {"value too large before a write", head + huge + later, true, true},
    };
    auto dword = [](RegistryStore& store, const char* path, const char* name) -> std::optional<std::uint32_t> {
        RegHandle k = nullptr;
        if (store.openKey(nullptr, path, false, &k) != RegStatus::Ok)
            return std::nullopt;
        std::uint8_t v[4] = {};
        std::size_t size = 4;
        const RegStatus status = store.queryValue(k, name, nullptr, v, &size);
        store.closeKey(k);
        if (status != RegStatus::Ok)
            return std::nullopt;
        return v[0] | v[1] << 8 | v[2] << 16 | static_cast<std::uint32_t>(v[3]) << 24;
    };
    // Runs the salvage with every folder operation from the `stopAt`-th on
    // refused, and records the operations it asked for.
    auto salvage = [&](const Case& c, const fs::path& dir, std::size_t stopAt, std::vector<Op>* ops) {
        RegistryStore store(dir.string());
        if (c.foundByWrite) {
            writeFile(dir / "registry.reg", head + later);
            ASSERT_EQ(dword(store, "Software\\T", "a"), 7u);
        }
        writeFile(dir / "registry.reg", c.content);
        store.setFileOpGate([=](Op op, const std::string&) {
            ops->push_back(op);
            return ops->size() <= stopAt;
        });
        RegHandle k = nullptr;
        ASSERT_EQ(store.openKey(nullptr, "Software\\T\\sub", true, &k), RegStatus::Ok);
        const std::uint8_t one[4] = {1, 0, 0, 0};
        store.setValue(k, "mine", RegType::Dword, one, 4);
        store.closeKey(k); // the write
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        std::vector<Op> all;
        {
            // A first run that is never stopped counts the operations.
            ScopedRegistryHome home("salvage");
            salvage(c, home.dir(), SIZE_MAX, &all);
            const std::vector<std::string> aside = damagedCopies(home.dir());
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(readFile(aside[0]), c.content);
            EXPECT_FALSE(fs::exists(home.dir() / "registry.reg.tmp"));
            RegistryStore next(home.dir().string());
            EXPECT_EQ(dword(next, "Software\\T\\sub", "mine"), 1u);
        }
        ASSERT_GE(all.size(), 5u);
        for (std::size_t stopAt = 0; stopAt < all.size(); ++stopAt) {
            SCOPED_TRACE("stopped before operation " + std::to_string(stopAt));
            ScopedRegistryHome home("salvage");
            std::vector<Op> ops;
            salvage(c, home.dir(), stopAt, &ops);
            // The damaged bytes are in the store's file or in a copy beside it.
            bool damagedKept = readFile(home.dir() / "registry.reg") == c.content;
            for (const std::string& aside : damagedCopies(home.dir()))
                damagedKept = damagedKept || readFile(aside) == c.content;
            EXPECT_TRUE(damagedKept);
            // A copy is whole, or not there under a copy's name at all.
            for (const std::string& aside : damagedCopies(home.dir()))
                EXPECT_TRUE(readFile(aside) == c.content) << aside << " holds " << fs::file_size(aside) << " bytes";
            RegistryStore next(home.dir().string());
            EXPECT_EQ(dword(next, "Software\\T", "a"), 7u);
            RegHandle k = nullptr;
            ASSERT_EQ(next.openKey(nullptr, "Software\\T\\sub", false, &k), RegStatus::Ok);
            std::size_t size = 0;
            EXPECT_EQ(next.queryValue(k, "b", nullptr, nullptr, &size), RegStatus::Ok);
            next.closeKey(k);
            if (c.hasLater) {
                EXPECT_EQ(dword(next, "Software\\T\\sub", "c"), 3u);
            }
            // Once the next start is over, nothing of the stopped salvage is
            // left beside the file but whole copies.
            for (const auto& entry : fs::directory_iterator(home.dir())) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(name == "registry.reg" || name == "registry.reg.lock" ||
                            name.rfind("registry.reg.damaged-", 0) == 0)
                    << name << " is left";
            }
        }
        testing::internal::GetCapturedStderr();
    }
}

// A temporary file left by a write that was killed before its rename, or by
// a damaged file's copy killed before it was named, is removed at the next
// start and never read.
TEST(Registry, AStaleTemporaryFileIsRemovedAtTheStart)
{
    const std::string stored = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=dword:00000001\n";
    const std::string stale = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=dword:00000002\n";
    for (const char* temporary : {"registry.reg.tmp", "registry.reg.damaged.tmp"})
        for (const bool withStore : {true, false}) {
            SCOPED_TRACE(std::string(temporary) + (withStore ? " beside a store" : " alone"));
            ScopedRegistryHome home("reg");
            if (withStore)
                writeFile(home.file(), stored);
            writeFile(home.dir() / temporary, stale);
            home.reopen();
            Key k(nullptr, "Software\\T", false);
            EXPECT_EQ(readValue(k.h, "v").data,
                      withStore ? bytes(std::string("\1\0\0\0", 4)) : std::vector<std::uint8_t>{});
            EXPECT_FALSE(fs::exists(home.dir() / temporary));
        }
}

namespace {
volatile sig_atomic_t g_heard = 0;
void hear(int sig) { g_heard = sig; }
} // namespace

// SIGTERM or SIGINT while the store's file is read at the start ends the
// read: the program is ending, so none of the file is taken and nothing is
// ever written over it (no salvage of a "damaged" half either); the handler
// the program had hears the signal once the read is over.
TEST(Registry, ASignalWhileTheFileIsReadEndsTheReadAndWritesNothing)
{
    using Op = RegistryStore::FileOp;
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n";
    for (int i = 0; i < 2000; ++i)
        text += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        ScopedRegistryHome home("reg");
        writeFile(home.dir() / "registry.reg", text);
        struct sigaction mine {
        }, old{};
        mine.sa_handler = hear;
        sigemptyset(&mine.sa_mask);
        sigaction(sig, &mine, &old);
        g_heard = 0;
        int heardDuringRead = -1;
        {
            RegistryStore store(home.dir().string());
            store.setFileOpGate([&](Op op, const std::string&) {
                if (op == Op::RemoveTemp) {
                    ::raise(sig);
                    heardDuringRead = g_heard;
                }
                return true;
            });
            RegHandle k = nullptr;
            EXPECT_EQ(store.openKey(nullptr, "Software\\T", false, &k), RegStatus::NotFound);
            EXPECT_TRUE(store.readStopped());
            EXPECT_EQ(heardDuringRead, 0) << "the read hears the signal first";
            EXPECT_EQ(g_heard, sig) << "and hands it on once it is over";
            ASSERT_EQ(store.openKey(nullptr, "Software\\T", true, &k), RegStatus::Ok);
            const std::uint8_t two[4] = {2, 0, 0, 0};
            store.setValue(k, "v0", RegType::Dword, two, 4);
            store.closeKey(k);
            EXPECT_NE(store.flush(), RegStatus::Ok);
        }
        sigaction(sig, &old, nullptr);
        EXPECT_EQ(readFile(home.dir() / "registry.reg"), text);
        EXPECT_TRUE(damagedCopies(home.dir()).empty());
    }
}
