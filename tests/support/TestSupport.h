#pragma once
// Helpers shared by every test binary.
#include <filesystem>
#include <string>

namespace testsupport {

// A fresh, empty folder under the build tree, unique to the calling test.
std::filesystem::path freshDir(const std::string& tag);

// Absolute path of a file in the source tree.
std::filesystem::path sourcePath(const std::string& rel);

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Replaces the file with `bytes`.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace testsupport
