#pragma once
// Points the process registry store at an empty folder of its own for the
// length of one test, and back at the previous folder afterwards, so no test
// sees another's settings or the real home.
#include <filesystem>
#include <string>

namespace testsupport {

class ScopedRegistryHome {
public:
    explicit ScopedRegistryHome(const std::string& tag);
    ~ScopedRegistryHome();
    ScopedRegistryHome(const ScopedRegistryHome&) = delete;
    ScopedRegistryHome& operator=(const ScopedRegistryHome&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path file() const { return dir_ / "registry.reg"; }
    // Writes the store and reads it again from the file, as a new run would.
    void reopen();

private:
    std::filesystem::path dir_;
    std::string previous_;
    bool hadPrevious_ = false;
};

} // namespace testsupport
