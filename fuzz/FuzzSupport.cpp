/*
 * Builds the process-wide state on first use and hands it out. tempDir() and renderer() both run
 * setUp() first, and the other helpers go through them, so a harness may begin with any of these.
 * A folder that cannot be made or a short write aborts the process.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/MessageBox.h"
#include "support/RecordingRenderer.h"

namespace fuzz {
namespace {

std::string g_temp;
std::unique_ptr<RecordingRenderer> g_renderer;

void removeTemp()
{
    std::error_code ec;
    if (!g_temp.empty())
        std::filesystem::remove_all(g_temp, ec);
}

} // namespace

void setUp()
{
    // g_temp doubles as the done flag, so it is set only once mkdtemp has filled in the pattern's
    // X's.
    if (!g_temp.empty())
        return;
    setMessageBoxSink([](const std::string&, const std::string&) {});
    std::string pattern = (std::filesystem::temp_directory_path() / "pelnora-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_temp = pattern;
    std::atexit(removeTemp);
    g_renderer = std::make_unique<RecordingRenderer>();
}

const std::string& tempDir()
{
    setUp();
    return g_temp;
}

std::string writeTemp(const std::string& name, const uint8_t* data, size_t size)
{
    std::string path = tempDir() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // With size 0 fwrite is skipped, so data may be null and an empty file results.
    if (!f || (size && std::fwrite(data, 1, size, f) != size)) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(f);
    return path;
}

void clearTemp()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tempDir(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

RecordingRenderer& renderer()
{
    setUp();
    return *g_renderer;
}

void resetRenderer() { renderer().clearCalls(); }

uint8_t Input::byte()
{
    // used_ stops at size_, so restSize() cannot wrap below 0.
    if (used_ >= size_)
        return 0;
    return data_[used_++];
}

} // namespace fuzz
