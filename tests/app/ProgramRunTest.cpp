#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

// The real program, started as a separate process on the test's video driver
// and ended by SIGTERM as the session would end it.

namespace {

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ProgramRun, TermSignalEndsTheRunInOrder)
{
    const std::filesystem::path program = std::filesystem::path(PELNORA_BINARY_DIR) / "pelnora2";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << "pelnora2 is not built";
    const std::filesystem::path home = testsupport::freshDir("program");

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("PELNORA_HOME", home.c_str(), 1);
        if (chdir(home.c_str()) != 0)
            _exit(120);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }

    // The settings file appears at the start; the loop runs about a second
    // later, after the device wait.
    const std::filesystem::path store = home / "registry.reg";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    bool exitedEarly = false;
    while (!std::filesystem::exists(store) && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exitedEarly = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(exitedEarly) << "the program ended by itself with status " << status;
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program did not end on SIGTERM";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string saved = readFile(store);
    for (const char* name : {"\"FullScreen\"", "\"bitDepth\"", "\"sfxVolume\"", "\"musVolume\"", "\"ambVolume\"",
                             "\"streamVolume\"", "\"muteAll\""})
        EXPECT_NE(saved.find(name), std::string::npos) << name;
}

} // namespace
