#pragma once
// The in-memory tree behind the registry store, and its text form: the
// registry export a player can read and edit ("REGEDIT4"), which also reads
// the UTF-16 "Windows Registry Editor Version 5.00" exports.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

// Limits of names and sizes, the same for the API and the file reader, so a
// hand-edited file cannot make the store hold what it would refuse to store.
inline constexpr std::size_t kRegMaxKeyName = 255;
inline constexpr std::size_t kRegMaxValueName = 16383;
inline constexpr std::size_t kRegMaxDepth = 512;
inline constexpr std::size_t kRegMaxValueSize = std::size_t(1) << 20;
// The largest file the reader takes. The store refuses any change that would
// make its file larger, so every file it writes is one it reads back.
inline constexpr std::size_t kRegMaxFileSize = std::size_t(64) << 20;

// Names compare with ASCII letters folded to upper case, other bytes by value.
std::string regFoldName(std::string_view name);
bool regNamesEqual(std::string_view a, std::string_view b);
// Orders `folded` (a name already folded) against `name` folded: below,
// equal or above zero as std::string's compare would, without making the
// folded copy of `name`.
int regCompareFolded(std::string_view folded, std::string_view name);

// A name as written, to look up among folded names without folding it first.
struct RegUnfolded {
    std::string_view name;
};

// The order of a key's children: by folded name, and a name as written
// finds its folded entry without a folded copy being made.
struct RegFoldedLess {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const { return a < b; }
    bool operator()(const std::string& a, RegUnfolded b) const { return regCompareFolded(a, b.name) < 0; }
    bool operator()(RegUnfolded a, const std::string& b) const { return regCompareFolded(b, a.name) > 0; }
};

// The bytes of a value. Up to 15 bytes (every number and the short texts)
// are held in place, so most values cost no allocation of their own.
class RegBytes {
public:
    RegBytes() = default;
    RegBytes(const std::uint8_t* bytes, std::size_t size) : bytes_(reinterpret_cast<const char*>(bytes), size) {}
    // Implicit, so that callers holding bytes in a vector hand them over as they are.
    RegBytes(const std::vector<std::uint8_t>& bytes) : RegBytes(bytes.data(), bytes.size()) {}
    RegBytes(std::initializer_list<std::uint8_t> bytes) : RegBytes(bytes.begin(), bytes.size()) {}
    // Takes the characters of `bytes` as the value's bytes.
    explicit RegBytes(std::string&& bytes) : bytes_(std::move(bytes)) {}

    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(bytes_.data()); }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size(); }
    std::uint8_t operator[](std::size_t i) const { return data()[i]; }
    std::uint8_t at(std::size_t i) const { return static_cast<std::uint8_t>(bytes_.at(i)); }
    std::uint8_t back() const { return static_cast<std::uint8_t>(bytes_.back()); }
    std::vector<std::uint8_t> vector() const { return std::vector<std::uint8_t>(begin(), end()); }
    bool operator==(const RegBytes&) const = default;

private:
    std::string bytes_;
};

struct RegValueEntry {
    std::string name;
    std::uint32_t type = 0;
    RegBytes data;
};

// One key: its name, its children by folded name and its values in one
// array. A key of few values finds a name by a walk of that array; one of
// many keeps an index by folded name, made when first needed, so a key with
// many values is read, written and parsed in time linear in their number.
struct RegNode {
    std::string name;                                       // as first created
    std::map<std::string, RegNode, RegFoldedLess> children; // by folded name, each key held in its map entry
    std::vector<RegValueEntry> values; // in creation order; changed only through setValue and removeValue

    RegNode* child(std::string_view childName) const;
    // The existing child of that name, or a new one named so.
    RegNode& makeChild(std::string_view childName);
    bool removeChild(std::string_view childName);

    RegValueEntry* value(std::string_view valueName);
    const RegValueEntry* value(std::string_view valueName) const;
    // Replaces the data and type of an existing value (keeping its name as first
    // written) or appends a new one.
    void setValue(std::string_view valueName, std::uint32_t type, RegBytes data);
    bool removeValue(std::string_view valueName);
    // Removes the value written last, in time independent of their number.
    void removeLastValue();
    // Puts a value back at `at` among the values (at most their number), as
    // it stood before it was removed; its name must not be there.
    void insertValue(std::size_t at, RegValueEntry value);
    // Makes room for `count` values more, for a reader that knows how many follow.
    void reserveValues(std::size_t count) { values.reserve(values.size() + count); }

    // Walks `path` from this node; null when a level is missing.
    RegNode* find(const std::vector<std::string>& path) const;
    // Walks `path`, making the missing levels.
    RegNode& make(const std::vector<std::string>& path);
    // Removes the node at the end of `path` with everything below it.
    bool remove(const std::vector<std::string>& path);

private:
    // Where the value of that name stands in `values`, or values.size().
    std::size_t valueAt(std::string_view valueName) const;

    // Keys with at most this many values have no index.
    static constexpr std::size_t kUnindexed = 16;
    // Position in `values` by folded name, while `indexed_`.
    mutable std::unordered_map<std::string, std::uint32_t> valueIndex_;
    mutable bool indexed_ = false;
};

// The comment lines the writer puts first (after the header) and last in its
// files. A file that starts with the first but does not end with the second
// was cut short, even when the cut fell exactly at the end of a line.
inline constexpr char kRegTopMark[] = "; Pelnora 2 settings. The last line of this file is \"; End of the settings.\"";
inline constexpr char kRegEndMark[] = "; End of the settings.";

// What reading an export found.
struct RegReadReport {
    // The damage, naming its line; empty when the whole file was read.
    std::string error;
    // Values larger than kRegMaxValueSize, left out of the tree (see below).
    std::vector<std::string> leftOut;
    // Marked at the top by the writer but without its closing mark.
    bool cut = false;
    // Keys and values now in the tree: for a damaged file, those before the damage.
    std::size_t keys = 0;
    std::size_t values = 0;
    // The read ended early because its stop flag was raised; not damage.
    bool stopped = false;
};

// Reads an export into `root`, whose children become the top-level keys (such
// as "HKEY_CURRENT_USER"). True when the whole file was read. A value larger
// than kRegMaxValueSize is no failure: it is left out and named in the report,
// and everything else is read. On damage (false) `root` holds every key and
// value before the damaged line; of a cut file the last line, when it has no
// line end, is not read, for it may be cut inside a number. A file larger
// than kRegMaxFileSize is damage at the limit: what comes before it is read. A non-zero `*stop`
// (a flag a signal handler may raise meanwhile) ends the read between two
// lines: false, with the report's `stopped` set and what was read in `root`.
// With `only` (a key's path from the top-level key, as any spelling), the
// whole file is read just the same but only that key is kept in `root`, so
// its values are what a whole read would hold of it, damage, deletions and
// all, without the cost of holding every other key.
bool readRegistryExport(const std::vector<std::uint8_t>& bytes, RegNode& root, RegReadReport* report,
                        const volatile std::sig_atomic_t* stop = nullptr,
                        const std::vector<std::string>* only = nullptr);

// As readRegistryExport, for callers that need only whether the file is whole.
// Without `leftOut` a value too large to keep is damage as well.
bool parseRegistryExport(const std::vector<std::uint8_t>& bytes, RegNode& root, std::string* error,
                         std::vector<std::string>* leftOut = nullptr);

// The REGEDIT4 text of every key below `root`, between the two marks.
// Reading it back gives the same names, types and bytes.
std::string writeRegistryExport(const RegNode& root);

// The sizes of parts of that text, counted by the writer itself without
// writing it, so that a store can keep its file within kRegMaxFileSize:
// the whole text; one value's lines; one key's line and the blank line that
// ends its values (`path` from the top-level key down to the key itself,
// as the names are stored); a key with everything below it (`parentPath`:
// the names above it, empty for a top-level key; restored on return).
std::size_t regExportSize(const RegNode& root);
std::size_t regValueTextSize(const RegValueEntry& value);
std::size_t regKeyTextSize(const std::vector<const std::string*>& path);
std::size_t regTreeTextSize(const RegNode& node, std::vector<const std::string*>& parentPath);

// Takes values, then keys, from the end of the text (the last key's last
// value first) until the tree's text is at most `limit` bytes; answers how
// many values and keys it took. A salvage of a file larger than the store
// keeps so everything that fits in the order of the file.
std::size_t regTrimToFit(RegNode& root, std::size_t limit);
