/*
 * Gives tests scratch folders under the build tree and small file helpers, and settles afterwards
 * whether each folder goes or stays. freshDir creates a folder and enters it in one of two
 * process-wide lists, chosen by whether a test is running at that moment. settleFreshDirs later
 * empties those lists, deleting the folders after a pass and naming them on stderr after a
 * failure.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace testsupport {

namespace {

// The folders made by freshDir and not yet settled: those made inside the
// running test, and those made outside any test (a suite's set-up), which
// live until the run ends.
struct MadeDirs {
    std::vector<std::filesystem::path> inTest;
    std::vector<std::filesystem::path> outside;
};

MadeDirs& madeDirs()
{
    static MadeDirs dirs;
    return dirs;
}

} // namespace

void settleFreshDirs(bool passed, bool insideTest)
{
    // The list is emptied before its folders are handled, so each entry is settled once and the
    // next test starts with none.
    std::vector<std::filesystem::path> dirs;
    dirs.swap(madeDirs().inTest);
    if (!insideTest) {
        dirs.insert(dirs.end(), madeDirs().outside.begin(), madeDirs().outside.end());
        madeDirs().outside.clear();
    }
    for (const std::filesystem::path& dir : dirs) {
        if (passed) {
            // With an error code the removal does not throw, so a folder that cannot be deleted
            // leaves the test's result alone.
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        } else {
            std::fprintf(stderr, "scratch folder kept: %s\n", dir.c_str());
        }
    }
}

std::filesystem::path freshDir(const std::string& tag)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = tag;
    if (info) {
        name += "-";
        name += info->test_suite_name();
        name += "-";
        name += info->name();
    }
    // Names of parameterised tests hold slashes, as in "Case/0"; turned into "Case_0" they keep
    // the folder a single level below test-tmp.
    for (char& c : name)
        if (c == '/' || c == ' ')
            c = '_';
    std::filesystem::path dir =
        std::filesystem::path(PELNORA_BINARY_DIR) / "test-tmp" / (name + "-" + std::to_string(::getpid()));
    // A second call with the same tag in one test gives the same path, so the earlier contents are
    // wiped and the search below keeps the path listed once.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::vector<std::filesystem::path>& made = info ? madeDirs().inTest : madeDirs().outside;
    if (std::find(made.begin(), made.end(), dir) == made.end())
        made.push_back(dir);
    return dir;
}

std::filesystem::path sourcePath(const std::string& rel) { return std::filesystem::path(PELNORA_SOURCE_DIR) / rel; }

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace testsupport
