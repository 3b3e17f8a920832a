#pragma once
// Helpers shared by every test binary.
#include <filesystem>
#include <string>

namespace testsupport {

// A fresh, empty folder under the build tree, unique to the calling test.
std::filesystem::path freshDir(const std::string& tag);

// Absolute path of a file in the source tree.
std::filesystem::path sourcePath(const std::string& rel);

} // namespace testsupport
