// The sample data is the same on every run: the build's replay script
// remakes every file of the data from its sources under a fresh folder, and
// each must match the build's byte for byte, the pack included.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

#ifdef PELNORA_DATA_REPLAY

TEST(SampleData, ASecondRunGivesTheSameBytes)
{
    const fs::path out = testsupport::freshDir("replay");
    const auto start = std::chrono::steady_clock::now();
    const std::string cmd = std::string("bash '") + PELNORA_DATA_REPLAY + "' '" + out.string() + "' >'" +
                            (out / "log.txt").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::readFile(out / "log.txt");

    const fs::path built = fs::path(PELNORA_DATA_PACK).parent_path().parent_path();
    int files = 0;
    for (const char* tree : {"sample/pack", "data"}) {
        for (const auto& e : fs::recursive_directory_iterator(built / tree)) {
            if (!e.is_regular_file())
                continue;
            const fs::path rel = fs::relative(e.path(), built);
            SCOPED_TRACE(rel.string());
            ASSERT_TRUE(fs::exists(out / rel)) << "not remade";
            EXPECT_TRUE(testsupport::readFile(e.path()) == testsupport::readFile(out / rel))
                << "differs on the second run";
            ++files;
        }
    }
    EXPECT_GT(files, 100);
    const auto size = fs::file_size(PELNORA_DATA_PACK);
    std::printf("sample data: %d files remade in %.1f s; data.qmp is %.2f MiB\n", files, seconds,
                static_cast<double>(size) / (1024.0 * 1024.0));
    EXPECT_LT(size, 40u * 1024 * 1024) << "the pack outgrew its budget";
}

#endif
