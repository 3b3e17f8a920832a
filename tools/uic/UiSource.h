#pragma once
// The readable layout source: YAML files, split by area of the game, each
// listing entries of any table with an explicit index and an optional
// symbolic name. The compiler merges them, fills the gaps between indices
// with harmless placeholders, resolves names, and checks every rule the
// game's reader fails on plus the mistakes it would silently accept.
#include <filesystem>
#include <string>
#include <vector>

#include "UiModel.h"

namespace uic {

struct CompileOptions {
    // Where "@gen/" paths point (generated fonts and pictures).
    std::filesystem::path generatedDir;
    // Report the silent traps as warnings instead of errors (for sources
    // dumped from files made elsewhere). Rules the reader fails on stay errors.
    bool permissive = false;
};

struct Diagnostics {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    bool ok() const { return errors.empty(); }
};

class SourceCompiler {
public:
    explicit SourceCompiler(CompileOptions options);
    ~SourceCompiler();
    SourceCompiler(const SourceCompiler&) = delete;
    SourceCompiler& operator=(const SourceCompiler&) = delete;

    // Adds one YAML file; parse errors go to the diagnostics.
    void addFile(const std::filesystem::path& path);
    // Adds YAML text as if it came from a file of that name (relative paths
    // inside it resolve against baseDir).
    void addText(const std::string& text, const std::string& fileName, const std::filesystem::path& baseDir);

    // Builds the file; false when there were errors.
    bool compile(UiFile& out, NameTable& names);

    const Diagnostics& diagnostics() const;

private:
    struct Impl;
    Impl* impl_;
};

// Every *.yaml and *.yml below a folder (or the file itself), in a stable order.
std::vector<std::filesystem::path> sourceFiles(const std::filesystem::path& where);

// The C++ header of the symbolic names.
std::string namesHeader(const NameTable& names);

} // namespace uic
