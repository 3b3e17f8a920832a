#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace testsupport {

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
    for (char& c : name)
        if (c == '/' || c == ' ')
            c = '_';
    std::filesystem::path dir = std::filesystem::path(PELNORA_BINARY_DIR) / "test-tmp" /
                                (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path sourcePath(const std::string& rel)
{
    return std::filesystem::path(PELNORA_SOURCE_DIR) / rel;
}

} // namespace testsupport
