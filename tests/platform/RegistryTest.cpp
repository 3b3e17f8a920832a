#include "platform/Registry.h"
#include "platform/RegistryStore.h"
#include "platform/RegistryTree.h"
#include "support/TestRegistry.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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
    Key(RegHandle parent, std::string_view path, bool create = true)
    {
        status = regOpenKey(parent, path, create, &h);
    }
    ~Key() { regCloseKey(h); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    RegStatus status = RegStatus::Failed;
};

std::vector<std::uint8_t> bytes(std::string_view s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeText(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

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
    EXPECT_NE(readText(home.file()).find("\"FullScreen\"=dword:00000002"), std::string::npos);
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
        EXPECT_EQ(regEnumSubkey(parent.h, static_cast<std::uint32_t>(made.size()), &name),
                  RegStatus::NoMoreItems);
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
    auto fileHas = [&](const std::string& text) { return readText(home.file()).find(text) != std::string::npos; };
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
    std::string text = readText(home.file());
    EXPECT_EQ(text.rfind("REGEDIT4\n\n", 0), 0u);
    for (const char* line : {"[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\n",
                             "\n\"sfxVolume\"=dword:00000080\n", "\n\"ILink\"=\"pics\\\\link \\\"1\\\".png\"\n",
                             "\n\"hsData\"=hex:01,ab,ff\n", "\n\"multi\"=hex(7):61,00,00\n"})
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
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n"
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
        writeText(home.file(), raw);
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
        std::string written = readText(home.file());
        EXPECT_EQ(written.rfind("REGEDIT4\n", 0), 0u);
        EXPECT_NE(written.find("[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"kept\"=dword:00000001\n"), std::string::npos);
    }
}

TEST(Registry, DamagedFileIsKeptAsideAndNeverOverwritten)
{
    const std::vector<std::string> damaged = {
        "not a registry file\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=dword:zz\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=dword:123456789\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=\"open string\n",
        "REGEDIT4\n\n\"v\"=dword:00000001\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\\\T]\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"v\"=hex:1,2g\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\nstray text\n",
        std::string("\xFF\xFE" "R\0E\0G", 7),
        "",
    };
    for (const std::string& content : damaged) {
        ScopedRegistryHome home("reg");
        writeText(home.file(), content);
        home.reopen();
        testing::internal::CaptureStderr();
        {
            Key k(nullptr, "Software\\T", false);
            EXPECT_EQ(k.status, RegStatus::NotFound) << content;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("damaged"), std::string::npos) << content;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

        std::vector<std::string> aside = damagedCopies(home.dir());
        ASSERT_EQ(aside.size(), 1u) << content;
        {
            Key k(nullptr, "Software\\T");
            regSetDword(k.h, "fresh", 1);
        }
        EXPECT_EQ(readText(aside[0]), content);
        EXPECT_NE(readText(home.file()).find("\"fresh\"=dword:00000001"), std::string::npos);
    }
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
    ASSERT_EQ(a.flush(), RegStatus::Ok);   // A now sees B's key too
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
    std::string before = readText(home.file());
    // Something in the way of the temporary file, as a full or broken disk would be.
    fs::create_directory(home.dir() / "registry.reg.tmp");
    testing::internal::CaptureStderr();
    {
        Key k(nullptr, "Software\\Test");
        regSetDword(k.h, "new", 2);
    }
    EXPECT_EQ(regFlush(), RegStatus::Failed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be written"), std::string::npos);
    EXPECT_EQ(readText(home.file()), before);

    fs::remove(home.dir() / "registry.reg.tmp");
    EXPECT_EQ(regFlush(), RegStatus::Ok);
    EXPECT_NE(readText(home.file()).find("\"new\"=dword:00000002"), std::string::npos);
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

// A writer killed at any moment leaves the previous file or the next one,
// whole: every value of one write agrees with the others, and nothing that
// was already in the file is lost.
TEST(Registry, KillingAWriterNeverLeavesADamagedOrMissingFile)
{
    ScopedRegistryHome home("reg");
    // Large enough that a write takes a while, so kills land inside it.
    constexpr std::size_t kBlob = 20000;
    auto writeRound = [&](std::uint32_t n) {
        Key k(nullptr, "Software\\Crash");
        std::vector<std::uint8_t> blob(kBlob, static_cast<std::uint8_t>(n));
        return regSetDword(k.h, "n", n) == RegStatus::Ok &&
               regSetValue(k.h, "blob", RegType::Binary, blob.data(), blob.size()) == RegStatus::Ok &&
               regSetDword(k.h, "tail", n) == RegStatus::Ok;
    };
    // Kills are spread over a few writes' time, whatever this build's speed.
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(writeRound(0));
    ASSERT_EQ(regFlush(), RegStatus::Ok);
    auto oneWrite = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const long span = std::max<long>(1000, static_cast<long>(oneWrite.count()) * 6);

    const fs::path temp = home.dir() / "registry.reg.tmp";
    std::uint32_t last = 0;
    int midWrite = 0;
    constexpr int kRounds = 24;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        fs::remove(temp);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Start from what the file holds and write the next rounds until killed.
            regResetStore();
            std::uint32_t n = 0;
            {
                Key k(nullptr, "Software\\Crash", false);
                std::size_t size = sizeof n;
                if (regQueryValue(k.h, "n", nullptr, &n, &size) != RegStatus::Ok)
                    ::_exit(3);
            }
            for (;;) {
                if (!writeRound(++n))
                    ::_exit(4);
            }
        }
        if (round % 2 == 0) {
            ::usleep(static_cast<useconds_t>(span / 4 + (round * 7919L) % span));
        } else {
            // Aimed at the write itself: as soon as the temporary file shows.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!fs::exists(temp) && std::chrono::steady_clock::now() < deadline)
                ;
            ::usleep(static_cast<useconds_t>((round % 7) * 40));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped on its own";
        if (fs::exists(temp))
            ++midWrite;

        std::string text = readText(home.file());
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
        std::uint32_t now = n->data[0] | n->data[1] << 8 | n->data[2] << 16 |
                            static_cast<std::uint32_t>(n->data[3]) << 24;
        EXPECT_EQ(tail->data, n->data) << "values of one write disagree";
        EXPECT_EQ(blob->data, std::vector<std::uint8_t>(kBlob, static_cast<std::uint8_t>(now)));
        EXPECT_GE(now, last) << "a write already in the file was lost";
        last = now;
    }
    EXPECT_TRUE(damagedCopies(home.dir()).empty());
    EXPECT_GT(last, 0u) << "the writers never finished a write";
    // Without kills inside a write the test shows nothing.
    EXPECT_GT(midWrite, 0);
    home.reopen();
    Key k(nullptr, "Software\\Crash", false);
    EXPECT_EQ(readValue(k.h, "n").status, RegStatus::Ok);
}
