#pragma once
// Translation import: replaces texts of the UI string table with those of one
// language from a UTF-16LE translation file, and for Japanese, Chinese and
// Korean marks where a line may break (U+FEFF, which the font's layout takes
// as a break opportunity) using the line-breaking classes of LineBreak.txt.
//
// The translation file, after its byte-order mark, holds entries:
//   * 000012: IDT_SOME_NAME
//   * Description/Context:
//   * what the text is for, up to the next asterisk
//   - English - 000012
//   text line one
//   text line two
//   - French - 000012
//   ...
//   -------- END
// A block ends at the next "- <language> -" line, which starts the next
// block, or at a line beginning with "--------": "-------- END" ends the
// entry, a bare "--------" must be followed by another block header.
// Errors are shown in error boxes; they end the import of the rest of the
// file, and what was parsed before the faulty entry is still imported.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/WideString.h"

constexpr int kLanguageCount = 10;

// English, French, German, Spanish, Japanese, Chinese, Korean, Dutch,
// Italian, Swedish for 0..9; null outside.
const char* languageName(int index);

// A new copy of a NUL-terminated text (new[]; the string table frees it
// with delete[]).
char16_t* duplicateWideText(const char16_t* text);

// Where imported texts go. replaceString stores a copy of text as entry id
// and frees the old one; ids outside the table (negative ones included) are
// ignored.
class StringTable {
public:
    virtual ~StringTable() = default;
    virtual void replaceString(int id, const char16_t* text) = 0;
};

// A StringTable over any table with `count` and `T* replace(int, T*)` of
// char16_t texts allocated with new[] (the UI resource set's string table).
template <class Table>
class StringTableRef final : public StringTable {
public:
    explicit StringTableRef(Table& table) : table_(table) {}
    void replaceString(int id, const char16_t* text) override
    {
        if (id < 0 || id >= table_.count)
            return;
        delete[] table_.replace(id, duplicateWideText(text));
    }

private:
    Table& table_;
};

// Line-breaking values per UTF-16 unit: the class number in the high byte,
// break flags in the low byte (bit 0 a break may come before, bit 1 after;
// bit 2 with bit 0 always before, bit 3 with bit 1 always after).
class LineBreakTable {
public:
    LineBreakTable();

    // Reads "XXXX;CLASS # ..." lines; ranges and code points above U+FFFF
    // are not taken, other lines are skipped.
    void parse(std::FILE* file);
    // The next line (at most 511 characters kept); false at the end.
    bool readLine(std::FILE* file);

    uint16_t value(char16_t unit) const { return values_[unit]; }
    // The value stored for a class name (its first two letters), or -1
    // when the class stores nothing.
    static int classValue(const char* className);

private:
    std::vector<uint16_t> values_;
    char line_[512];
};

struct StringEntry {
    WideString name;
    int32_t id = -1;
    WideString description;
    WideString texts[kLanguageCount];
};

class StringImporter {
public:
    // Builds the line-break table from lineBreakPath; when it cannot be read
    // an error box says so and the importer works without one (no marks).
    explicit StringImporter(const char* lineBreakPath = "LineBreak.txt");
    ~StringImporter();
    StringImporter(const StringImporter&) = delete;
    StringImporter& operator=(const StringImporter&) = delete;

    // Imports one translation file, open for binary reading, into table.
    // false when the file cannot be read or is not UTF-16 with a BOM.
    bool importFile(std::FILE* file, StringTable& table);
    // Into a resource set's string table.
    template <class ResourceSet>
    requires(!std::is_base_of_v<StringTable, ResourceSet>) bool importFile(std::FILE* file, ResourceSet& set)
    {
        StringTableRef ref(set.strings);
        return importFile(file, static_cast<StringTable&>(ref));
    }

    void clear();

    // One entry from text[position..length); position moves past it. Null
    // at the end of the text or after an error (already shown).
    StringEntry* parseEntry(const char16_t* text, int32_t& position, int32_t length);

    bool lineBreakAllowed(char16_t previous, char16_t next) const;
    WideString insertBreakMarks(const WideString& text) const;

    const std::vector<std::unique_ptr<StringEntry>>& entries() const { return entries_; }
    bool hasDescriptions() const { return hasDescription_; }
    bool hasLanguage(int index) const { return index >= 0 && index < kLanguageCount && hasLanguage_[index]; }

    // A line holds at most this many units; longer lines are cut.
    static constexpr int32_t kMaxLine = 1023;
    static constexpr int32_t kMaxDescription = 2047;

private:
    bool readTextLine(const char16_t* text, int32_t& position, int32_t length);
    void readDescription(const char16_t* text, int32_t& position, int32_t length);

    bool hasDescription_ = false;
    bool hasLanguage_[kLanguageCount] = {};
    std::vector<std::unique_ptr<StringEntry>> entries_;
    std::unique_ptr<LineBreakTable> lineBreaks_;
    std::u16string line_;
    std::u16string descriptionText_;
};
