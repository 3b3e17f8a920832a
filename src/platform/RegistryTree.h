#pragma once
// The in-memory tree behind the registry store, and its text form: the
// registry export a player can read and edit ("REGEDIT4"), which also reads
// the UTF-16 "Windows Registry Editor Version 5.00" exports.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Limits of names and sizes, the same for the API and the file reader, so a
// hand-edited file cannot make the store hold what it would refuse to store.
inline constexpr std::size_t kRegMaxKeyName = 255;
inline constexpr std::size_t kRegMaxValueName = 16383;
inline constexpr std::size_t kRegMaxDepth = 512;
inline constexpr std::size_t kRegMaxValueSize = std::size_t(1) << 20;
inline constexpr std::size_t kRegMaxFileSize = std::size_t(64) << 20;

// Names compare with ASCII letters folded to upper case, other bytes by value.
std::string regFoldName(std::string_view name);
bool regNamesEqual(std::string_view a, std::string_view b);

struct RegValueEntry {
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct RegNode {
    std::string name;                                         // as first created
    std::map<std::string, std::unique_ptr<RegNode>> children; // by folded name
    std::list<RegValueEntry> values; // in creation order; changed only through setValue and removeValue

    RegNode* child(std::string_view childName) const;
    // The existing child of that name, or a new one named so.
    RegNode& makeChild(std::string_view childName);
    bool removeChild(std::string_view childName);

    RegValueEntry* value(std::string_view valueName);
    // Replaces the data and type of an existing value (keeping its name as first
    // written) or appends a new one.
    void setValue(std::string_view valueName, std::uint32_t type, std::vector<std::uint8_t> data);
    bool removeValue(std::string_view valueName);

    // Walks `path` from this node; null when a level is missing.
    RegNode* find(const std::vector<std::string>& path) const;
    // Walks `path`, making the missing levels.
    RegNode& make(const std::vector<std::string>& path);
    // Removes the node at the end of `path` with everything below it.
    bool remove(const std::vector<std::string>& path);

private:
    // Each value by folded name, so that a key with many values is read,
    // written and parsed in time linear in their number.
    std::unordered_map<std::string, std::list<RegValueEntry>::iterator> valueIndex_;
};

// Parses an export into `root`, whose children become the top-level keys
// (such as "HKEY_CURRENT_USER"). False on anything that is not a well-formed
// export, with `error` naming the line; `root` is then partly filled.
// With `leftOut`, a value larger than kRegMaxValueSize is no failure: it is
// left out of `root` and named there, and everything else is read.
bool parseRegistryExport(const std::vector<std::uint8_t>& bytes, RegNode& root, std::string* error,
                         std::vector<std::string>* leftOut = nullptr);

// The REGEDIT4 text of every key below `root`. Reading it back gives the same
// names, types and bytes.
std::string writeRegistryExport(const RegNode& root);
