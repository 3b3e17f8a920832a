#pragma once
// Helpers shared by every test binary.
#include <filesystem>
#include <string>

namespace testsupport {

// A fresh, empty folder under the build tree, unique to the calling test.
// It is removed when the test passes (or, made outside a test, when the whole
// run passes) and kept for a look when it fails.
std::filesystem::path freshDir(const std::string& tag);

// Removes the folders freshDir made since the last call, when `passed`, and
// otherwise names them on stderr as kept. Called by the test main after each
// test (`insideTest`: the folders made inside it) and once at the end (the
// rest).
void settleFreshDirs(bool passed, bool insideTest);

// Absolute path of a file in the source tree.
std::filesystem::path sourcePath(const std::string& rel);

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Replaces the file with `bytes`.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace testsupport
