/*
 * Runs the qmpack command-line tool as a child process through the shell and checks its exit
 * status, its two output streams and the files it leaves. Each test writes a source folder or a
 * pack under the fixture's own folder, calls qmpack() with quoted paths and compares the result.
 * The engine's own classes take part as well: QMPack opens a pack the tool made, and QMPackWriter
 * builds packs with names that a real folder could not hold.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/QMPack.h"
#include "engine/QMPackWriter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    // Stays -1 when the child did not exit normally. Real exit codes run from 0 to 255, so -1
    // matches no status a test expects.
    int status = -1;
    std::string out, err;
};

// The temporary stream is closed at the end of its statement, so the bytes are on disk before a
// later qmpack() call starts.
void spit(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

class QmpackTool : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::freshDir("qmpack"); }

    // The arguments reach the shell unchanged, so a path must go through q() first.
    ToolRun qmpack(const std::string& args)
    {
        ToolRun r;
        fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        // The shell empties both capture files before the tool starts, so each run overwrites the
        // last one. The returned ToolRun keeps its own copies.
        std::string cmd =
            std::string("'") + QMPACK_EXE + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
        int raw = std::system(cmd.c_str());
        // std::system returns a wait status, from which the exit code has to be extracted.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = testsupport::readFile(out);
        r.err = testsupport::readFile(err);
        return r;
    }

    // Needed for names with spaces, such as "CRC flipped.qmp" below. The path itself must not
    // contain a single quote.
    std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

    // qmpack() puts stdout.txt and stderr.txt here, so a folder to be packed must be a subfolder,
    // or the captures would end up in the pack.
    fs::path dir;
};

// Every file under root by relative path, with its bytes; folders end in "/".
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    // The map sorts by path, so the unspecified order of directory iteration cannot affect a
    // comparison.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        out[e.is_directory() ? rel + "/" : rel] = e.is_directory() ? "" : testsupport::readFile(e.path());
    }
    return out;
}

TEST_F(QmpackTool, FolderRoundTripsThroughPackAndExtract)
{
    fs::path src = dir / "src";
    // The cast keeps the low eight bits: i = 1 gives 7919 >> 3 = 989, stored as 0xDD. At 70000
    // bytes the length does not fit in 16 bits.
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary.push_back(static_cast<char>((i * 7919) >> 3));
    spit(src / "ui" / "ui.uie", "layout");
    spit(src / "Images" / "Sub" / "Pic.PNG", binary);
    // The explicit length is needed because the text starts with a zero byte, where a plain C
    // string would end.
    spit(src / "sfx" / "beach" / "Wave.wav", std::string("\0\1\2\xFF", 4));
    spit(src / "zero.bin", "");
    spit(src / "MixedCase.TXT", "mixed");
    fs::create_directories(src / "empty");

    ToolRun packed = qmpack("pack " + q(src) + " " + q(dir / "data.qmp"));
    ASSERT_EQ(packed.status, 0) << packed.err;
    ToolRun again = qmpack("pack " + q(src) + " " + q(dir / "again.qmp"));
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(testsupport::readFile(dir / "data.qmp"), testsupport::readFile(dir / "again.qmp"))
        << "the same folder gives the same pack";

    ToolRun extracted = qmpack("extract " + q(dir / "data.qmp") + " " + q(dir / "out"));
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(snapshot(dir / "out"), snapshot(src));

    ToolRun verified = qmpack("verify " + q(dir / "data.qmp"));
    EXPECT_EQ(verified.status, 0) << verified.err;
    // Counts ui.uie, Pic.PNG, Wave.wav, zero.bin and MixedCase.TXT; the empty folder is no file.
    EXPECT_NE(verified.out.find("5 files"), std::string::npos) << verified.out;

    ToolRun listed = qmpack("list " + q(dir / "data.qmp"));
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find("Images\\Sub\\Pic.PNG"), std::string::npos) << listed.out;

    // The game's reader finds the files whatever the case of the request.
    QMPack pack;
    ASSERT_TRUE(pack.open((dir / "data.qmp").c_str()));
    std::unique_ptr<QMBuffer> s(pack.openFile("IMAGES\\sub\\pic.png"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->end, 70000);
}

TEST_F(QmpackTool, NamesDifferingOnlyInCaseAreRefused)
{
    fs::path src = dir / "src";
    // Needs a file system that tells case apart, or the second write would replace the first file.
    spit(src / "sfx" / "Click.wav", "a");
    spit(src / "sfx" / "click.WAV", "b");
    ToolRun r = qmpack("pack " + q(src) + " " + q(dir / "data.qmp"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("differ only in letter case"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Click.wav"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "data.qmp"));
}

TEST_F(QmpackTool, DamagedPacksGiveAClearErrorAndFailure)
{
    fs::path src = dir / "src";
    spit(src / "a.txt", std::string(5000, 'a'));
    ASSERT_EQ(qmpack("pack " + q(src) + " " + q(dir / "good.qmp")).status, 0);
    std::string good = testsupport::readFile(dir / "good.qmp");

    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::string crc = good;
    // The length stays the same, so a check of the file size alone would not notice this change.
    crc[crc.size() - 6] ^= 0x01;
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "damaged"},
        {"CRC flipped", crc, "damaged"},
        {"not a pack", "hello, world, this is text and not a data pack", "size"},
        {"empty", "", "shorter than its header"},
    };
    for (const Case& c : cases) {
        fs::path p = dir / (std::string(c.what) + ".qmp");
        spit(p, c.bytes);
        for (const char* cmd : {"verify", "list"}) {
            ToolRun r = qmpack(std::string(cmd) + " " + q(p));
            EXPECT_EQ(r.status, 1) << c.what << " " << cmd;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << " " << cmd << ": " << r.err;
            EXPECT_NE(r.err.find(p.filename().string()), std::string::npos) << "the message names the pack";
        }
        ToolRun x = qmpack("extract " + q(p) + " " + q(dir / "x"));
        EXPECT_EQ(x.status, 1) << c.what;
    }
    ToolRun missing = qmpack("verify " + q(dir / "nowhere.qmp"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
}

TEST_F(QmpackTool, ExtractRefusesNamesThatWouldLeaveTheFolder)
{
    for (const char* name : {"..", ".", "a/b"}) {
        std::vector<uint8_t> image;
        ASSERT_TRUE(QMPackWriter::buildImage(
            QMPackNode::folder("", {QMPackNode::folder(name, {QMPackNode::file("evil.txt", "x")})}), &image, nullptr));
        fs::path p = dir / "hostile.qmp";
        std::string bytes(image.begin(), image.end());
        spit(p, bytes);
        // The target lies one level below "out", so a followed ".." would write out/evil.txt,
        // which is checked next; "a/b" would write inside the target.
        ToolRun r = qmpack("extract " + q(p) + " " + q(dir / "out" / "inner"));
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("refusing"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out" / "evil.txt"));
        EXPECT_FALSE(fs::exists(dir / "out" / "inner" / "a" / "b" / "evil.txt"));
    }
}

TEST_F(QmpackTool, BadUsageAndMissingInputFail)
{
    // Status 2 means the command line made no sense; status 1, as further down, means a
    // well-formed request failed.
    EXPECT_EQ(qmpack("").status, 2);
    EXPECT_EQ(qmpack("frobnicate x").status, 2);
    EXPECT_EQ(qmpack("pack only-one-arg").status, 2);
    ToolRun r = qmpack("pack " + q(dir / "no-such-folder") + " " + q(dir / "o.qmp"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a folder"), std::string::npos) << r.err;
}

} // namespace
