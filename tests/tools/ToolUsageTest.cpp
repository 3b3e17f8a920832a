#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

// Every data tool answers a request it cannot make sense of with its usage
// and exit code 2, so scripts can tell a wrong command line from a failure.

namespace {

struct UsageCase {
    const char* tool;
    const char* exe;
    std::string args;
};

TEST(ToolUsage, WrongCommandLinesExitTwo)
{
    const std::vector<UsageCase> cases = {
        {"qmpack", QMPACK_EXE, ""},
        {"qmpack", QMPACK_EXE, "pack only-one-argument"},
        {"uic", UIC_EXE, ""},
        {"uic", UIC_EXE, "compile"},
        {"fontbake", FONTBAKE_EXE, ""},
        {"fontbake", FONTBAKE_EXE, "--bogus 1"},
        {"sampledata", SAMPLEDATA_EXE, ""},
    };
    for (const UsageCase& c : cases) {
        const std::string cmd = std::string("'") + c.exe + "' " + c.args + " >/dev/null 2>&1";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.tool << " " << c.args;
        EXPECT_EQ(WEXITSTATUS(raw), 2) << c.tool << " " << c.args;
    }
}

} // namespace
