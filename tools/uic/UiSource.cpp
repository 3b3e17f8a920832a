/*
 * Compiles YAML layout sources into a UiFile and a table of symbolic names. Adding a text merely
 * files its entries by table and index and collects names, so an entry may refer to one given
 * later or in another file. compile then builds the tables in a fixed order, because later ones
 * are checked against facts left by earlier ones: image sizes for fonts, the widget list for
 * sequences and events. A mistake inside an entry is thrown as SourceError and caught by the loop
 * over entries, so one run can report many. Gaps between indices are filled with placeholders, and
 * contract rules are checked last, on an error-free result.
 */
#include "UiSource.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "Contract.h"
#include "ImageTools.h"
#include "TextCodec.h"
#include "ui/UIFormat.h"

namespace fs = std::filesystem;

namespace uic {

namespace {

// The values index the three arrays below as well as raw and counts, so a new table needs a place
// in each array at the same position.
enum TableId { TStr = 0, TImg, TRect, TFont, TTree, TSeq, TEvl, TCount };
// The top-level keys of a source file, compared exactly in addDocument.
const char* const kTableKey[TCount] = {"strings", "images", "rects", "fonts", "trees", "sequences", "events"};
const char* const kTableWord[TCount] = {"string", "image", "rect", "font", "tree", "sequence", "event list"};
// Namespaces of the generated header, also used to find a table by name for the contract check.
// Widget ids have no table of their own and go under "wid" in fillNames.
const char* const kHeaderNs[TCount] = {"str", "img", "rect", "font", "tree", "seq", "evl"};

// The position of a name is the kind number that gets stored, so the order must follow the kind
// constants. The dumper has the same list.
const char* const kKindNames[uiformat::kKindCount] = {"plain", "image",     "colour", "text",  "imagemap", "scale",
                                                      "shape", "imagemap4", "imagex", "label", "records"};

// A mistake in the source: the message, to be prefixed with where it is.
struct SourceError {
    std::string message;
};

// Being noreturn, it may end a function that has to return a value, as in boolField. It needs a
// handler for SourceError further up, which the loops over entries provide.
[[noreturn]] void fail(const std::string& message) { throw SourceError{message}; }

bool isIdentifier(const std::string& s)
{
    // An empty name is refused here, which is also how a name that is not a scalar gets reported:
    // callers pass it as an empty string. The cast is needed because isalpha is undefined for
    // negative char values.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Reads an optional sign and then decimal or 0x digits, with a magnitude of up to 32 bits. On
// failure out keeps its old value, which collectWidgetNames relies on.
bool parseInt(const std::string& text, long long& out)
{
    if (text.empty())
        return false;
    const char* s = text.c_str();
    bool neg = false;
    if (*s == '-' || *s == '+') {
        neg = *s == '-';
        ++s;
    }
    // The base is set explicitly, so a leading zero does not mean octal: 010 is ten.
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // Catches a lone sign or a bare 0x, where no digits are left.
    if (!*s)
        return false;
    char* end = nullptr;
    errno = 0;
    // errno was cleared because strtoull reports overflow through it. The test on *end refuses
    // trailing characters, as in 12px, and the last one keeps the value within 32 bits.
    unsigned long long v = std::strtoull(s, &end, base);
    if (errno || *end || v > 0xFFFFFFFFull)
        return false;
    // The sign is applied after the range check, so -0x10 gives -16 and the lowest possible value
    // is -4294967295.
    out = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    return true;
}

bool parseFloat(const std::string& text, float& out)
{
    // The dumper's spelling for floats whose decimal form would not come back exactly;
    // bits:0x7F800000 is positive infinity.
    if (text.rfind("bits:", 0) == 0) {
        long long bits;
        // parseInt limits the value to 32 bits, so with negatives excluded the cast below loses
        // nothing.
        if (!parseInt(text.substr(5), bits) || bits < 0)
            return false;
        uint32_t b = static_cast<uint32_t>(bits);
        std::memcpy(&out, &b, 4);
        return true;
    }
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtof(text.c_str(), &end);
    // A value too large for a float, such as 1e50, sets errno and is refused. An underflow can do
    // so too, which is why the dumper writes subnormals as bits.
    return !errno && *end == 0;
}

std::string scalarOf(const YAML::Node& n)
{
    if (!n.IsScalar())
        fail("expected a single value");
    return n.Scalar();
}

// Reads a number and checks it against the inclusive range lo..hi, so that callers may cast the
// result to a narrower type. what names the field in the message.
long long intOf(const YAML::Node& n, long long lo, long long hi, const char* what)
{
    long long v;
    std::string s = scalarOf(n);
    // Lets numeric fields take a truth value, as in an enable command written with true.
    if (s == "true")
        v = 1;
    else if (s == "false")
        v = 0;
    else if (!parseInt(s, v))
        fail(std::string(what) + " must be a number, not '" + s + "'");
    if (v < lo || v > hi)
        fail(std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." +
             std::to_string(hi));
    return v;
}

// The default is returned as it is, without a range check, and applies just when the key is
// missing. A key that is present but unreadable is an error.
long long intField(const YAML::Node& map, const char* key, long long def, long long lo, long long hi)
{
    YAML::Node n = map[key];
    return n ? intOf(n, lo, hi, key) : def;
}

float floatOf(const YAML::Node& n, const char* what)
{
    float f;
    std::string s = scalarOf(n);
    if (!parseFloat(s, f))
        fail(std::string(what) + " must be a number, not '" + s + "'");
    return f;
}

// The words are compared exactly, so True with a capital is refused. A missing key gives the
// default.
bool boolField(const YAML::Node& map, const char* key, bool def)
{
    YAML::Node n = map[key];
    if (!n)
        return def;
    std::string s = scalarOf(n);
    if (s == "true" || s == "yes" || s == "1")
        return true;
    if (s == "false" || s == "no" || s == "0")
        return false;
    fail(std::string(key) + " must be true or false");
}

int16_t s16Of(const YAML::Node& n, const char* what) { return static_cast<int16_t>(intOf(n, -32768, 32767, what)); }

// A missing node gives an empty list, so callers that need a fixed size report it through their
// size check. A key written with nothing after it is present but no list, and fails.
std::vector<YAML::Node> listOf(const YAML::Node& n, const char* what)
{
    std::vector<YAML::Node> out;
    if (!n)
        return out;
    if (!n.IsSequence())
        fail(std::string(what) + " must be a list");
    for (const YAML::Node& item : n)
        out.push_back(item);
    return out;
}

// Refuses a map with a key outside the list, so a misspelt field is reported and does not quietly
// take its default. A new field must be added to the caller's list as well as read.
void knownKeys(const YAML::Node& map, std::initializer_list<const char*> keys)
{
    if (!map.IsMap())
        fail("expected a map of fields");
    for (const auto& kv : map) {
        std::string k = kv.first.Scalar();
        bool found = false;
        for (const char* key : keys)
            found = found || k == key;
        if (!found)
            fail("unknown field '" + k + "'");
    }
}

// An entry as it was read, kept unparsed until compile(). baseDir stays with it because relative
// paths count from the file the entry came from, and entries of several files meet in one table.
struct RawEntry {
    YAML::Node node;
    std::string file;
    fs::path baseDir;
    std::string name;
};

// What a name stands for. The names of the different tables and of widgets share one map, so an
// image and a widget cannot have the same name. When widget is set, number is an id and table
// plays no part in lookups.
struct NameInfo {
    bool widget = false;
    int table = 0;
    int number = 0; // index, or widget id
    std::string file;
};

// A flat record of a compiled widget, for lookups by id and kind after the trees are done. where
// holds the full location, so later checks can still point at the source.
struct WidgetInfo {
    uint16_t id = 0;
    int tree = 0;
    int kind = 0;
    bool wobble = false;
    std::string name;
    std::string where;
    // Folds the kinds into the type numbers that commands are checked against. Image and imagex
    // share 10, so picture commands accept both; text and label give 3, or 5 when they wobble, so
    // a text command does not accept a wobbling one.
    int typeId() const
    {
        switch (kind) {
        case 1:
        case 8: return 10;
        case 2: return 1;
        case 3:
        case 9: return wobble ? 5 : 3;
        case 4:
        case 7: return 9;
        case 5: return 6;
        case 6: return 7;
        case 10: return 11;
        default: return 0;
        }
    }
};

// Whether a text fed through the tag translation holds a font tag that
// writes index 0, a zero unit that ends the text where it stands.
bool endsEarly(const std::u16string& t)
{
    // For "[F0]x" the scan takes the tag F0, i ends at 4 of 5 units and the result is true. For
    // "[F0]" alone it is false, as nothing follows that could be cut off.
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] != '[') {
            ++i;
            continue;
        }
        size_t start = ++i;
        // An opening bracket ends the tag just as a closing one does, and is consumed with it.
        while (i < t.size() && t[i] != '[' && t[i] != ']')
            ++i;
        // A bracket that is not followed by another one starts no tag, so nothing after it can
        // matter.
        if (i >= t.size())
            return false;
        std::u16string tag = t.substr(start, i - start);
        ++i;
        if (tag == u"f" || (tag.size() == 2 && tag[0] == 'F' && !(tag[1] >= '1' && tag[1] <= '9')))
            return i < t.size();
    }
    return false;
}

} // namespace

struct SourceCompiler::Impl {
    CompileOptions options;
    Diagnostics diag;
    // Ordered by index, so the last key gives the table's size. The numbers with no entry below it
    // are the gaps that compile() fills.
    std::map<int, RawEntry> raw[TCount];
    std::map<std::string, NameInfo> names;

    // Facts gathered while compiling, for the checks that span tables.
    int counts[TCount] = {};
    // Indexed like the image table. A gap counts as 1x1, a recoloured copy takes the size of its
    // source, and a picture that failed to compile stays at zero.
    std::vector<int> imageWidth, imageHeight;
    std::vector<WidgetInfo> widgets;    // trees in order, each depth first
    std::vector<int> treeRootInfo;      // index into widgets per tree, -1 for a gap
    std::vector<std::vector<int>> runs; // per event list: the lists it runs
    std::vector<ContractRule> contract; // rules the game relies on, checked last

    // The common start of a message, for example: menu.yaml: image 3 'LOGO'. The name part is left
    // out for an unnamed entry.
    std::string at(const RawEntry& e, int table, int index) const
    {
        std::string s = e.file + ": " + kTableWord[table] + " " + std::to_string(index);
        if (!e.name.empty())
            s += " '" + e.name + "'";
        return s;
    }
    void error(const std::string& where, const std::string& what) { diag.errors.push_back(where + ": " + what); }
    // For input that can be stored but that the checks say would misbehave when used. It is an
    // error by default and a warning in permissive mode. Unlike fail it returns, so the caller
    // must still leave a usable value.
    void trap(const std::string& where, const std::string& what)
    {
        if (options.permissive)
            diag.warnings.push_back(where + ": " + what);
        else
            diag.errors.push_back(where + ": " + what);
    }
    void warn(const std::string& where, const std::string& what) { diag.warnings.push_back(where + ": " + what); }

    // True for entries given in a source. Gaps, negative numbers and numbers past the end give
    // false, so a true result also means the index is within the table.
    bool exists(int table, int index) const { return raw[table].count(index) != 0; }

    void addName(const std::string& name, const NameInfo& info, const std::string& where)
    {
        if (!isIdentifier(name)) {
            error(where, "the name '" + name + "' is not a C++ identifier");
            return;
        }
        auto it = names.find(name);
        // The first use of a name stays, and a later one is reported with the file that holds the
        // first. That includes the same name used in another table.
        if (it != names.end()) {
            error(where, "the name '" + name + "' is already used in " + it->second.file);
            return;
        }
        names[name] = info;
    }

    // Further names of the same entry, for a number two parts of the game
    // use under names of their own.
    void addAliases(const YAML::Node& entry, const NameInfo& info, const std::string& where)
    {
        YAML::Node a = entry["aliases"];
        if (!a)
            return;
        if (!a.IsSequence()) {
            error(where, "aliases must be a list of names");
            return;
        }
        // An item that is not a scalar becomes an empty name, which addName refuses with a
        // message.
        for (const YAML::Node& n : a)
            addName(n.IsScalar() ? n.Scalar() : "", info, where);
    }

    // Walks a tree that is not yet compiled, so that widget names are known before a reference to
    // them is resolved. Malformed parts are passed over without a message, because compileWidget
    // goes through the same nodes later and reports them.
    void collectWidgetNames(const YAML::Node& w, const std::string& file, const std::string& where, int depth)
    {
        // Bounds the recursion. It goes one level past the allowed depth, and compileWidget
        // reports a tree that is too deep.
        if (!w.IsMap() || depth > uiformat::kMaxTreeDepth + 1)
            return;
        if (YAML::Node n = w["name"]) {
            // A missing or unreadable id leaves zero here; an unreadable one is reported when the
            // widget is compiled.
            long long id = 0;
            if (YAML::Node idn = w["id"])
                if (idn.IsScalar())
                    parseInt(idn.Scalar(), id);
            NameInfo info{true, TTree, static_cast<int>(id), file};
            addName(n.IsScalar() ? n.Scalar() : "", info, where);
            addAliases(w, info, where);
        }
        if (YAML::Node c = w["children"])
            if (c.IsSequence())
                for (const YAML::Node& child : c)
                    collectWidgetNames(child, file, where, depth + 1);
    }

    // Sorts one document's entries into raw and registers their names, without compiling them. It
    // may be called for many documents, which add up to one layout. A mistake in one entry drops
    // that entry and goes on with the next.
    void addDocument(const YAML::Node& doc, const std::string& file, const fs::path& baseDir)
    {
        // An empty document is accepted and adds nothing.
        if (!doc || doc.IsNull())
            return;
        if (!doc.IsMap()) {
            error(file, "the file must be a map of tables (strings, images, rects, fonts, trees, sequences, events)");
            return;
        }
        for (const auto& kv : doc) {
            std::string key = kv.first.Scalar();
            if (key == "contract") {
                if (!kv.second.IsSequence()) {
                    error(file, "'contract' must be a list of rules");
                    continue;
                }
                // Rules keep their file name for messages and wait until the finished tables can
                // be compared with them.
                for (const YAML::Node& r : kv.second)
                    contract.push_back(ContractRule{r, file});
                continue;
            }
            int table = -1;
            for (int t = 0; t < TCount; ++t)
                if (key == kTableKey[t])
                    table = t;
            if (table < 0) {
                error(file, "unknown table '" + key + "'");
                continue;
            }
            if (!kv.second.IsSequence()) {
                error(file, std::string("'") + key + "' must be a list of entries");
                continue;
            }
            int position = 0;
            for (const YAML::Node& entry : kv.second) {
                // The position in the list serves as location until the index is known, since a
                // missing index is itself one of the mistakes reported here.
                std::string where = file + ": " + key + " entry " + std::to_string(position++);
                try {
                    if (!entry.IsMap() || !entry["index"])
                        fail("every entry needs an index");
                    // The highest index is one below the largest count, because a table is as long
                    // as its highest index plus one.
                    int index = static_cast<int>(intOf(entry["index"], 0, uiformat::kMaxCount - 1, "index"));
                    RawEntry e{entry, file, baseDir, ""};
                    if (YAML::Node n = entry["name"])
                        e.name = scalarOf(n);
                    std::string here = at(e, table, index);
                    // The entry read first stays. The later one is skipped before its names are
                    // registered, so they do not point at the wrong entry.
                    if (exists(table, index)) {
                        error(here, "index already given in " + raw[table][index].file);
                        continue;
                    }
                    if (!e.name.empty())
                        addName(e.name, NameInfo{false, table, index, file}, here);
                    addAliases(entry, NameInfo{false, table, index, file}, here);
                    // Starts at depth 1, the same count compileTrees uses for the root.
                    if (table == TTree && entry["root"])
                        collectWidgetNames(entry["root"], file, here, 1);
                    raw[table][index] = e;
                } catch (SourceError& err) {
                    error(where, err.message);
                }
            }
        }
    }

    // ---- References ----

    int ref(const YAML::Node& n, int table, bool allowNone)
    {
        // Turns a reference into an index. A number stands for itself and is checked for range
        // alone; whether the entry exists is left to the caller, who knows if that is an error or
        // a trap. A name must belong to the given table.
        std::string s = scalarOf(n);
        if (allowNone && (s == "none" || s == "-1"))
            return -1;
        long long v;
        if (parseInt(s, v)) {
            // Covers the signed and the unsigned spelling of a 16-bit value: -1 and 65535 end up
            // as the same stored bits.
            if (v < -32768 || v > 65535)
                fail(std::string(kTableWord[table]) + " index " + s + " is out of range");
            return static_cast<int>(v);
        }
        // A name cannot be mistaken for a number above, because identifiers do not start with a
        // digit or a sign.
        auto it = names.find(s);
        if (it == names.end() || it->second.widget || it->second.table != table)
            fail(std::string("no ") + kTableWord[table] + " is named '" + s + "'");
        return it->second.number;
    }

    // A value for the tree table's findWidget: a tree name gives its index,
    // a widget name its id, a number stands for itself.
    int widgetRef(const YAML::Node& n, bool* byWidgetName = nullptr)
    {
        std::string s = scalarOf(n);
        long long v;
        // Set for widget names alone. A tree name or a number leaves it false, and lookedUp uses
        // the difference to spot a widget whose id is taken for a tree index.
        if (byWidgetName)
            *byWidgetName = false;
        if (parseInt(s, v)) {
            if (v < -32768 || v > 65535)
                fail("widget reference " + s + " is out of range");
            return static_cast<int>(v);
        }
        auto it = names.find(s);
        // Widgets and trees are accepted together, as both are found through the same lookup.
        if (it == names.end() || (!it->second.widget && it->second.table != TTree))
            fail("no tree or widget is named '" + s + "'");
        if (byWidgetName)
            *byWidgetName = it->second.widget;
        return it->second.number;
    }

    int clickRef(const YAML::Node& n)
    {
        // Numbers are limited to the signed 16-bit range, because the click id is stored and
        // compared as a signed value. A name must be that of an event list.
        std::string s = scalarOf(n);
        long long v;
        if (parseInt(s, v)) {
            if (v < -32768 || v > 32767)
                fail("click id " + s + " is out of range");
            return static_cast<int>(v);
        }
        return ref(n, TEvl, false);
    }

    std::u16string textOf(const YAML::Node& map, const char* textKey = "text")
    {
        // Units win over readable text when both are given. With neither, the text is empty and
        // that is no error.
        if (YAML::Node u = map["units"]) {
            std::u16string out;
            for (const YAML::Node& x : listOf(u, "units"))
                out.push_back(static_cast<char16_t>(intOf(x, 0, 0xFFFF, "unit")));
            return out;
        }
        YAML::Node t = map[textKey];
        if (!t)
            return {};
        std::u16string out;
        if (!utf8ToUtf16(scalarOf(t), out))
            fail("the text is not valid UTF-8");
        return out;
    }

    fs::path resolvePath(const std::string& p, const fs::path& baseDir) const
    {
        // The prefix stands for the directory of generated files: @gen/a.png is a.png in
        // generatedDir. Five is the length of the prefix.
        if (p.rfind("@gen/", 0) == 0)
            return options.generatedDir / p.substr(5);
        fs::path path(p);
        return path.is_absolute() ? path : baseDir / path;
    }

    std::vector<uint8_t> readFile(const fs::path& path)
    {
        // Read in binary, as pictures and font records must arrive unchanged. An empty file gives
        // an empty vector, not an error, so callers judge the content.
        std::ifstream in(path, std::ios::binary);
        if (!in)
            fail("cannot read " + path.string());
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // ---- Tables ----

    void compileStrings(UiFile& out)
    {
        // The table gets its full size at once, so gaps are empty strings and entries can be
        // filled in by index.
        out.strings.assign(static_cast<size_t>(counts[TStr]), StringEntry{});
        for (auto& [index, e] : raw[TStr]) {
            try {
                knownKeys(e.node, {"index", "name", "aliases", "text", "units"});
                out.strings[index].units = textOf(e.node);
                if (out.strings[index].units.size() > uiformat::kMaxCount)
                    fail("a string is at most 32767 units long");
            } catch (SourceError& err) {
                error(at(e, TStr, index), err.message);
            }
        }
    }

    void compileImages(UiFile& out)
    {
        imageWidth.assign(static_cast<size_t>(counts[TImg]), 0);
        imageHeight.assign(static_cast<size_t>(counts[TImg]), 0);
        int firstPlaceholder = -1;
        // Ascending order matters: a copy needs the size of its source, which must already be
        // known. One entry is appended per round, failed or not, so that positions keep matching
        // indices.
        for (int i = 0; i < counts[TImg]; ++i) {
            ImageEntry img;
            auto it = raw[TImg].find(i);
            if (it == raw[TImg].end()) {
                // A gap: one tiny picture, and copies of it for the later gaps.
                if (firstPlaceholder < 0) {
                    // With gaps at 2, 5 and 6, image 2 holds the tiny picture while 5 and 6 refer
                    // back to 2. The reference points to an earlier image, the same rule that
                    // recoloured copies follow.
                    firstPlaceholder = i;
                    img.bytes = placeholderPng();
                } else {
                    img.ref = static_cast<int16_t>(firstPlaceholder);
                }
                imageWidth[i] = imageHeight[i] = 1;
                out.images.push_back(img);
                continue;
            }
            const RawEntry& e = it->second;
            std::string where = at(e, TImg, i);
            try {
                knownKeys(e.node, {"index", "name", "aliases", "file", "generate", "recolour", "matrix", "ref"});
                // The double negation turns each node into 0 or 1, so the sum counts how many
                // forms are present.
                int forms = !!e.node["file"] + !!e.node["generate"] + !!e.node["recolour"];
                if (forms != 1)
                    fail("give exactly one of file, generate and recolour");
                if (YAML::Node f = e.node["file"]) {
                    img.bytes = readFile(resolvePath(scalarOf(f), e.baseDir));
                } else if (YAML::Node g = e.node["generate"]) {
                    knownKeys(g, {"width", "height", "fill", "checker", "cell", "border", "borderWidth"});
                    GeneratedImage gen;
                    gen.width = static_cast<int>(intField(g, "width", 1, 1, 4096));
                    gen.height = static_cast<int>(intField(g, "height", 1, 1, 4096));
                    gen.fill = static_cast<uint32_t>(intField(g, "fill", 0xFFFFFFFF, 0, 0xFFFFFFFF));
                    // The checker colour switches the pattern on, and cell is read just with it.
                    // The border works the same way.
                    if (g["checker"]) {
                        gen.checker = true;
                        gen.checkerColour = static_cast<uint32_t>(intField(g, "checker", 0, 0, 0xFFFFFFFF));
                        gen.cell = static_cast<int>(intField(g, "cell", 8, 1, 4096));
                    }
                    if (g["border"]) {
                        gen.border = true;
                        gen.borderColour = static_cast<uint32_t>(intField(g, "border", 0, 0, 0xFFFFFFFF));
                        gen.borderWidth = static_cast<int>(intField(g, "borderWidth", 1, 1, 4096));
                    }
                    img.bytes = encodeGenerated(gen);
                }
                // A file is tested for by its key as well, since an empty file has no bytes. It
                // must reach the inspection and be refused there, not be treated as a recoloured
                // copy.
                if (!img.bytes.empty() || e.node["file"]) {
                    if (img.bytes.size() > 0xFFFFFFFFull)
                        fail("the picture is too large");
                    // The picture must be readable, and its size is kept because checkFont
                    // compares glyphs with it.
                    ImageInfo info = inspectImage(img.bytes);
                    if (!info.ok)
                        fail(info.error);
                    imageWidth[i] = info.width;
                    imageHeight[i] = info.height;
                    // Any negative value before the length marks an embedded
                    // picture; files made elsewhere may hold another than -1.
                    if (YAML::Node rn = e.node["ref"])
                        img.ref = static_cast<int16_t>(intOf(rn, -32768, -1, "ref"));
                } else {
                    if (e.node["ref"])
                        fail("ref belongs to embedded pictures; a recoloured copy names its image with recolour");
                    int r = ref(e.node["recolour"], TImg, false);
                    // Image 5 may copy 4 but not itself or 6. This rules out circles and means the
                    // size copied below has been set.
                    if (r < 0 || r >= i)
                        fail("a recoloured copy must name an earlier image, not " + std::to_string(r));
                    if (!exists(TImg, r))
                        trap(where, "image " + std::to_string(r) + " is only a placeholder");
                    img.ref = static_cast<int16_t>(r);
                    imageWidth[i] = imageWidth[r];
                    imageHeight[i] = imageHeight[r];
                    // Without a matrix the entry keeps its identity matrix, which makes a plain
                    // copy.
                    if (YAML::Node m = e.node["matrix"]) {
                        std::vector<YAML::Node> v = listOf(m, "matrix");
                        if (v.size() != 9)
                            fail("a colour matrix has nine values");
                        for (int k = 0; k < 9; ++k)
                            img.matrix[k] = floatOf(v[k], "matrix value");
                    }
                }
            } catch (SourceError& err) {
                error(where, err.message);
            }
            out.images.push_back(std::move(img));
        }
    }

    void compileRects(UiFile& out)
    {
        for (int i = 0; i < counts[TRect]; ++i) {
            RectEntry r;
            // A gap becomes a 1x1 rect at the origin. An entry that fails keeps whatever was read
            // before the mistake, but its error already makes the compile fail.
            r.w = r.h = 1;
            auto it = raw[TRect].find(i);
            if (it != raw[TRect].end()) {
                try {
                    knownKeys(it->second.node, {"index", "name", "aliases", "rect"});
                    std::vector<YAML::Node> v = listOf(it->second.node["rect"], "rect");
                    // A missing rect arrives as an empty list and is caught here too.
                    if (v.size() != 4)
                        fail("a rect is [x, y, w, h]");
                    r.x = s16Of(v[0], "x");
                    r.y = s16Of(v[1], "y");
                    r.w = s16Of(v[2], "w");
                    r.h = s16Of(v[3], "h");
                } catch (SourceError& err) {
                    error(at(it->second, TRect, i), err.message);
                }
            }
            out.rects.push_back(r);
        }
    }

    static FontEntry placeholderFont()
    {
        // A font must have at least one block with one glyph, so a gap cannot be an empty font.
        // The single space glyph keeps page -1 and therefore needs no page image.
        FontEntry f;
        f.lineHeight = 1;
        GlyphBlock b;
        Glyph g;
        g.lo = ' ';
        b.glyphs.push_back(g);
        f.blocks.push_back(b);
        return f;
    }

    // Reads a binary font record: line height in two bytes, page count, block count, then the
    // blocks. The page count is handed back separately, because the images for the pages come from
    // the YAML entry.
    void parseFontRecord(const std::vector<uint8_t>& bytes, FontEntry& f, int& pages)
    {
        size_t pos = 0;
        // The byte reads in this function go through here, so a short record ends in an error and
        // not in a read past the end.
        auto u8 = [&]() -> int {
            if (pos >= bytes.size())
                fail("the font record ends early");
            return bytes[pos++];
        };
        int lo = u8(), hi = u8();
        // Low byte first: 0x10 0x00 is 16, and 0xFF 0xFF becomes -1 through the cast.
        f.lineHeight = static_cast<int16_t>(lo | hi << 8);
        pages = u8();
        int nblocks = u8();
        // A count of 256 does not fit in a byte and is stored as 0, so an empty list cannot be
        // expressed. The glyph count below follows the same rule.
        if (nblocks == 0)
            nblocks = 256;
        for (int b = 0; b < nblocks; ++b) {
            GlyphBlock block;
            block.hi = static_cast<uint8_t>(u8());
            int ng = u8();
            if (ng == 0)
                ng = 256;
            for (int k = 0; k < ng; ++k) {
                // Nine bytes per glyph, read in stored order. The statements cannot be rearranged,
                // as each one advances the position.
                Glyph g;
                g.lo = static_cast<uint8_t>(u8());
                g.page = static_cast<int8_t>(u8());
                g.advance = static_cast<uint8_t>(u8());
                g.xOff = static_cast<int8_t>(u8());
                g.yOff = static_cast<int8_t>(u8());
                g.srcX = static_cast<uint8_t>(u8());
                g.srcY = static_cast<uint8_t>(u8());
                g.w = static_cast<uint8_t>(u8());
                g.h = static_cast<uint8_t>(u8());
                block.glyphs.push_back(g);
            }
            f.blocks.push_back(std::move(block));
        }
        // Leftover bytes mean that the counts and the content do not agree, even though the
        // reading itself succeeded.
        if (pos != bytes.size())
            fail("the font record has " + std::to_string(bytes.size() - pos) + " bytes after its last glyph");
    }

    void compileFonts(UiFile& out)
    {
        for (int i = 0; i < counts[TFont]; ++i) {
            auto it = raw[TFont].find(i);
            if (it == raw[TFont].end()) {
                out.fonts.push_back(placeholderFont());
                continue;
            }
            const RawEntry& e = it->second;
            std::string where = at(e, TFont, i);
            FontEntry f;
            try {
                knownKeys(e.node, {"index", "name", "aliases", "record", "pages", "lineHeight", "blocks"});
                int pageCount = 0;
                if (YAML::Node r = e.node["record"]) {
                    // The record already holds the line height and the blocks, so giving them
                    // inline too would leave two sources for one value.
                    if (e.node["blocks"] || e.node["lineHeight"])
                        fail("a font is either a record file or inline blocks, not both");
                    parseFontRecord(readFile(resolvePath(scalarOf(r), e.baseDir)), f, pageCount);
                } else {
                    f.lineHeight = static_cast<int16_t>(intField(e.node, "lineHeight", 0, -32768, 32767));
                    for (const YAML::Node& bn : listOf(e.node["blocks"], "blocks")) {
                        knownKeys(bn, {"hi", "glyphs"});
                        GlyphBlock b;
                        b.hi = static_cast<uint8_t>(intField(bn, "hi", 0, 0, 255));
                        for (const YAML::Node& gn : listOf(bn["glyphs"], "glyphs")) {
                            std::vector<YAML::Node> v = listOf(gn, "glyph");
                            if (v.size() != 9)
                                fail("a glyph is [lo, page, advance, xOff, yOff, srcX, srcY, w, h]");
                            Glyph g;
                            // The order matches what the dumper writes. The ranges are those of
                            // the fields, so the casts keep the value.
                            g.lo = static_cast<uint8_t>(intOf(v[0], 0, 255, "lo"));
                            g.page = static_cast<int8_t>(intOf(v[1], -128, 127, "page"));
                            g.advance = static_cast<uint8_t>(intOf(v[2], 0, 255, "advance"));
                            g.xOff = static_cast<int8_t>(intOf(v[3], -128, 127, "xOff"));
                            g.yOff = static_cast<int8_t>(intOf(v[4], -128, 127, "yOff"));
                            g.srcX = static_cast<uint8_t>(intOf(v[5], 0, 255, "srcX"));
                            g.srcY = static_cast<uint8_t>(intOf(v[6], 0, 255, "srcY"));
                            g.w = static_cast<uint8_t>(intOf(v[7], 0, 255, "w"));
                            g.h = static_cast<uint8_t>(intOf(v[8], 0, 255, "h"));
                            b.glyphs.push_back(g);
                        }
                        f.blocks.push_back(std::move(b));
                    }
                    // Inline blocks declare no page count, so the comparison below is switched
                    // off.
                    pageCount = -1;
                }
                std::vector<YAML::Node> pages = listOf(e.node["pages"], "pages");
                if (pageCount >= 0 && static_cast<int>(pages.size()) != pageCount)
                    fail("the record has " + std::to_string(pageCount) + " pages but " + std::to_string(pages.size()) +
                         " page images are given");
                if (pages.size() > 255)
                    fail("a font has at most 255 pages");
                // A page may be none, stored as -1; checkFont then reports it as a trap.
                for (const YAML::Node& p : pages)
                    f.pageImages.push_back(static_cast<int16_t>(ref(p, TImg, true)));
                checkFont(f, where);
            } catch (SourceError& err) {
                error(where, err.message);
                // The font may be half filled when an error strikes, so it is replaced as a whole.
                // The slot itself stays, to keep later fonts at their index.
                f = placeholderFont();
            }
            out.fonts.push_back(std::move(f));
        }
    }

    // Fails on counts that cannot be stored, and reports pages and glyphs that would not draw as
    // traps. It reads the image sizes, so compileImages must have run.
    void checkFont(const FontEntry& f, const std::string& where)
    {
        if (f.blocks.empty() || f.blocks.size() > 256)
            fail("a font has 1 to 256 glyph blocks");
        std::set<int> seen;
        for (const GlyphBlock& b : f.blocks) {
            if (b.glyphs.empty() || b.glyphs.size() > 256)
                fail("block " + std::to_string(b.hi) + " must have 1 to 256 glyphs");
            if (!seen.insert(b.hi).second)
                trap(where, "block " + std::to_string(b.hi) + " is given twice; the later one replaces the earlier");
        }
        int pages = static_cast<int>(f.pageImages.size());
        for (int p = 0; p < pages; ++p) {
            int img = f.pageImages[p];
            // The existence test comes before the sizes are read, since it also proves that the
            // index is within those vectors.
            if (img < 0 || !exists(TImg, img)) {
                trap(where, "page " + std::to_string(p) + " names no image, its glyphs draw nothing");
                continue;
            }
            if (imageWidth[img] != 256 || imageHeight[img] != 256)
                warn(where, "page " + std::to_string(p) + " is " + std::to_string(imageWidth[img]) + "x" +
                                std::to_string(imageHeight[img]) + "; pages should be 256x256");
        }
        for (const GlyphBlock& b : f.blocks)
            for (const Glyph& g : b.glyphs) {
                // A negative page means the glyph has no picture, so there is nothing to compare.
                if (g.page < 0)
                    continue;
                // The character code from the block's high byte and the glyph's low byte: hi 4 and
                // lo 16 give 1040.
                std::string glyph = "glyph " + std::to_string(b.hi << 8 | g.lo);
                if (g.page >= pages) {
                    trap(where, glyph + " is on page " + std::to_string(g.page) + " of a font with " +
                                    std::to_string(pages) + " pages");
                    continue;
                }
                // The sums are made in int, so they do not wrap at 256: srcX 250 with width 10
                // reaches 260 and is reported on a page 256 wide. Pages without an image were
                // reported above and are skipped.
                int img = f.pageImages[g.page];
                if (img >= 0 && exists(TImg, img) &&
                    (g.srcX + g.w > imageWidth[img] || g.srcY + g.h > imageHeight[img]))
                    trap(where, glyph + " reaches outside its page picture");
            }
    }

    // ---- Widget trees ----

    struct TreeCtx {
        int tree;
        std::string file;
        std::string prefix; // "file: tree N 'NAME'"
    };

    uint16_t mapRef(const YAML::Node& n, int table)
    {
        // None is -1, and the cast turns it into 0xFFFF, the empty mark in the image map slots.
        int v = ref(n, table, true);
        return static_cast<uint16_t>(v);
    }

    void checkOptionalRef(int table, int v, const std::string& where, const char* what)
    {
        // Accepts both forms of none, as signed image fields and unsigned map slots are checked
        // here.
        if (v == -1 || v == 0xFFFF)
            return;
        if (!exists(table, v))
            trap(where, std::string(what) + " " + std::to_string(v) + " names no " + kTableWord[table]);
    }

    void checkText(const std::u16string& t, const std::string& where)
    {
        if (t.size() > uiformat::kMaxCount)
            fail("a text is at most 32767 units long");
        // The text is still stored as written; the check warns that what follows the tag would be
        // lost.
        if (endsEarly(t))
            trap(where, "a font tag [f], [F0] or [F] with a non-digit writes a zero unit that ends the text there");
    }

    // Compiles a widget and, by recursion, its children. path grows on the way down, as in root >
    // child 0 > child 2, so that a message shows where the widget sits. The widget enters the flat
    // list before its children, which makes that list depth first.
    Widget compileWidget(const YAML::Node& n, const TreeCtx& ctx, int depth, const std::string& path)
    {
        Widget w;
        w.file = ctx.file;
        if (depth > uiformat::kMaxTreeDepth)
            fail("widgets are nested deeper than " + std::to_string(uiformat::kMaxTreeDepth));
        // The list covers the fields of all kinds together, so it catches misspellings; which
        // fields count for a given kind is decided in compilePayload.
        knownKeys(n, {"id",         "name",      "aliases",    "kind",   "rect",   "visible",  "enabled", "nohit",
                      "modal",      "children",  "emptyCount", "image",  "colour", "text",     "units",   "font",
                      "flags",      "scale",     "wobble",     "normal", "hover",  "disabled", "pressed", "shape",
                      "shapeFlags", "lineWidth", "scaleX",     "scaleY", "string", "records",  "source"});
        w.id = static_cast<uint16_t>(intField(n, "id", 0, 0, 0xFFFF));
        if (YAML::Node nm = n["name"])
            w.name = scalarOf(nm);
        std::string where = path + (w.name.empty() ? "" : " '" + w.name + "'") + " (id " + std::to_string(w.id) + ")";
        // A widget without a kind is plain, which is kind 0.
        int kind = 0;
        if (YAML::Node k = n["kind"]) {
            std::string s = scalarOf(k);
            long long v;
            kind = -1;
            for (int i = 0; i < uiformat::kKindCount; ++i)
                if (s == kKindNames[i])
                    kind = i;
            // A kind may also be given by number, so 8 means the same as imagex. Numbers outside
            // the table are refused, as the value is later used to index the names.
            if (kind < 0 && parseInt(s, v) && v >= 0 && v < uiformat::kKindCount)
                kind = static_cast<int>(v);
            if (kind < 0)
                fail(where + ": unknown widget kind '" + s + "'");
        }
        if (YAML::Node r = n["rect"]) {
            std::vector<YAML::Node> v = listOf(r, "rect");
            if (v.size() != 4)
                fail(where + ": a rect is [x, y, w, h]");
            w.x = s16Of(v[0], "x");
            w.y = s16Of(v[1], "y");
            w.w = s16Of(v[2], "w");
            w.h = s16Of(v[3], "h");
        }
        // The kind sits in the low nibble and the flags above it. The defaults here are the ones
        // the dumper relies on when it leaves a flag out.
        w.kindFlags = static_cast<uint8_t>(kind | (boolField(n, "visible", true) ? uiformat::kFlagVisible : 0) |
                                           (boolField(n, "enabled", true) ? uiformat::kFlagEnabled : 0) |
                                           (boolField(n, "nohit", false) ? uiformat::kFlagNoHit : 0) |
                                           (boolField(n, "modal", false) ? uiformat::kFlagModal : 0));
        // Errors thrown below do not say which widget they belong to, so the path is added here.
        // Traps are recorded directly and get their location as an argument.
        try {
            compilePayload(n, w, kind, ctx.prefix + ": " + where);
        } catch (SourceError& err) {
            fail(where + ": " + err.message);
        }

        // This must follow compilePayload, which sets the wobble, and come before the children:
        // compileTrees expects a tree's first record to be its root, and lookups by id take the
        // first match.
        WidgetInfo info;
        info.id = w.id;
        info.tree = ctx.tree;
        info.kind = kind;
        info.wobble = w.wobble != 0;
        info.name = w.name;
        info.where = ctx.prefix + ": " + where;
        widgets.push_back(info);

        std::vector<YAML::Node> children = listOf(n["children"], "children");
        if (children.size() > uiformat::kMaxCount)
            fail(where + ": at most 32767 children");
        for (size_t i = 0; i < children.size(); ++i)
            w.children.push_back(compileWidget(children[i], ctx, depth + 1, path + " > child " + std::to_string(i)));
        if (YAML::Node ec = n["emptyCount"]) {
            // A negative count stored as it is, for a widget without children. Combined with real
            // children it would contradict their number, so that is refused.
            w.emptyCount = static_cast<int16_t>(intOf(ec, -32768, -1, "emptyCount"));
            if (!w.children.empty())
                fail(where + ": emptyCount is only for a widget without children");
        }

        if (kind == uiformat::KindRecords) {
            // The reader matches each record from the child the one before matched.
            size_t from = 0;
            for (const ApRecord& r : w.records) {
                // The search starts at the previous match, not after it, so several records may
                // name the same child. With children 10, 20, 30, the records 20, 20, 30 pass,
                // while 30 followed by 10 fails.
                size_t c = from;
                while (c < w.children.size() && w.children[c].id != r.child)
                    ++c;
                if (c == w.children.size())
                    fail(where + ": a record names child " + std::to_string(r.child) +
                         ", which is not a direct child at or after the previous record's");
                from = c;
            }
        }
        return w;
    }

    void wobbleOf(const YAML::Node& n, Widget& w)
    {
        // Without the key the switch stays 0 and the effect is off. An empty map turns it on with
        // switch 1, amplitude 2 and period 100.
        YAML::Node wb = n["wobble"];
        if (!wb)
            return;
        knownKeys(wb, {"amplitude", "period", "switch"});
        // Zero is not allowed, since it would mean off while the key says on.
        w.wobble = static_cast<uint8_t>(intField(wb, "switch", 1, 1, 255));
        w.wobbleAmp = static_cast<uint8_t>(intField(wb, "amplitude", 2, 0, 255));
        w.wobblePeriod = static_cast<uint16_t>(intField(wb, "period", 100, 0, 65535));
    }

    std::vector<YAML::Node> tuple(const YAML::Node& n, size_t size, const char* what)
    {
        std::vector<YAML::Node> v = listOf(n, what);
        if (v.size() != size)
            fail(std::string(what) + " needs " + std::to_string(size) + " values");
        return v;
    }

    // Reads the fields that belong to the widget's kind and leaves the rest at their defaults.
    // Problems that make the widget unusable are thrown, and doubtful references go to trap with
    // where as their location.
    void compilePayload(const YAML::Node& n, Widget& w, int kind, const std::string& where)
    {
        // Splits a colour into the stored order a, r, g, b: 0x80FF0000 gives 128, 255, 0, 0.
        // argbOf in the dumper puts it together again.
        auto colourOf = [&](const char* key, uint32_t def) {
            uint32_t c = static_cast<uint32_t>(intField(n, key, def, 0, 0xFFFFFFFF));
            w.argb[0] = c >> 24;
            w.argb[1] = (c >> 16) & 0xFF;
            w.argb[2] = (c >> 8) & 0xFF;
            w.argb[3] = c & 0xFF;
        };
        auto font = [&]() {
            if (!n["font"])
                fail("a text widget needs a font");
            int f = ref(n["font"], TFont, false);
            // A font that does not exist is still stored, so in permissive mode the number reaches
            // the file unchanged.
            if (f < 0 || !exists(TFont, f))
                trap(where, "font " + std::to_string(f) + " does not exist, the text draws nothing");
            w.font = static_cast<uint16_t>(f);
        };
        switch (kind) {
        case uiformat::KindPlain:
        case uiformat::KindScale: break;
        case uiformat::KindImage:
        case uiformat::KindImageEx: {
            // The image may be missing and is then -1, to be set later by an image command for
            // example. The source rect is required.
            w.image = static_cast<int16_t>(n["image"] ? ref(n["image"], TImg, true) : -1);
            checkOptionalRef(TImg, w.image, where, "image");
            if (!n["source"])
                fail("a picture widget needs a source rect");
            w.rect = static_cast<int16_t>(ref(n["source"], TRect, false));
            // This is a failure and not a trap, so permissive mode does not let it pass.
            if (!exists(TRect, w.rect))
                fail("source rect " + std::to_string(w.rect) + " does not exist");
            if (kind == uiformat::KindImageEx) {
                w.imageFlags = static_cast<uint16_t>(intField(n, "flags", 0, 0, 0xFFFF));
                // Giving a scale sets its flag bit, so the source need not repeat it in flags. A
                // bit set in flags without the field leaves the scale at 1.
                if (n["scaleX"]) {
                    w.imageFlags |= uiformat::kImageScaleX;
                    w.scaleX = floatOf(n["scaleX"], "scaleX");
                }
                if (n["scaleY"]) {
                    w.imageFlags |= uiformat::kImageScaleY;
                    w.scaleY = floatOf(n["scaleY"], "scaleY");
                }
            } else if (n["flags"] || n["scaleX"] || n["scaleY"]) {
                fail("flags and scales belong to the imagex kind");
            }
            break;
        }
        case uiformat::KindColour: colourOf("colour", 0xFFFFFFFF); break;
        case uiformat::KindText:
            w.text = textOf(n);
            checkText(w.text, where);
            font();
            w.textFlags = static_cast<uint16_t>(intField(n, "flags", 0, 0, 0xFFFF));
            w.scale = n["scale"] ? floatOf(n["scale"], "scale") : 1.0f;
            wobbleOf(n, w);
            break;
        case uiformat::KindImageMap3:
        case uiformat::KindImageMap4: {
            const char* states[] = {"normal", "hover", "disabled", "pressed"};
            int nstates = kind == uiformat::KindImageMap3 ? 3 : 4;
            // Two images per state for the three-state kind, and two images and a rect for the
            // four-state kind: 6 or 12 of the slots in maps. The dumper uses the same layout.
            size_t per = kind == uiformat::KindImageMap3 ? 2 : 3;
            for (int s = 0; s < nstates; ++s) {
                uint16_t* m = &w.maps[s * per];
                // A state that is left out must read as none. The slots start at zero in Widget,
                // which would mean image 0.
                m[0] = m[1] = 0xFFFF;
                if (per == 3)
                    m[2] = 0xFFFF;
                YAML::Node sn = n[states[s]];
                if (!sn)
                    continue;
                std::vector<YAML::Node> v = tuple(sn, per, states[s]);
                m[0] = mapRef(v[0], TImg);
                m[1] = mapRef(v[1], TImg);
                checkOptionalRef(TImg, m[0], where, "image");
                checkOptionalRef(TImg, m[1], where, "image");
                if (per == 3) {
                    // The third slot refers to the rect table, unlike the first two.
                    m[2] = mapRef(v[2], TRect);
                    checkOptionalRef(TRect, m[2], where, "rect");
                }
            }
            break;
        }
        case uiformat::KindShape: {
            // Three shapes have names and others are given by number. A word that is neither ends
            // in the number check's message.
            std::string s = n["shape"] ? scalarOf(n["shape"]) : "line";
            if (s == "line")
                w.shape = 0;
            else if (s == "ellipse")
                w.shape = 1;
            else if (s == "rectangle")
                w.shape = 2;
            else
                w.shape = static_cast<uint8_t>(intOf(n["shape"], 0, 255, "shape"));
            w.shapeFlags = static_cast<uint8_t>(intField(n, "shapeFlags", 0, 0, 255));
            w.lineWidth = static_cast<uint8_t>(intField(n, "lineWidth", 1, 0, 255));
            colourOf("colour", 0xFFFFFFFF);
            break;
        }
        case uiformat::KindLabel: {
            if (n["string"]) {
                if (n["text"] || n["units"])
                    fail("a label shows either a string or its own text");
                int s = ref(n["string"], TStr, false);
                // Zero in stringRef means that the label has its own text, so string 0 cannot be
                // told apart from that.
                if (s == 0)
                    fail("string 0 cannot be shown by a label (its reference would read as an empty inline text)");
                if (s < 0 || s > 32768)
                    fail("string " + std::to_string(s) + " is out of range");
                if (!exists(TStr, s))
                    trap(where, "string " + std::to_string(s) + " does not exist, the label shows nothing");
                w.stringRef = s;
            } else {
                w.text = textOf(n);
                checkText(w.text, where);
            }
            font();
            w.textFlags = static_cast<uint16_t>(intField(n, "flags", 0, 0, 0xFFFF));
            w.scale = n["scale"] ? floatOf(n["scale"], "scale") : 1.0f;
            // A colour field switches the colour bit on. If the bit comes from flags alone, the
            // colour is the default opaque white.
            if (n["colour"])
                w.textFlags |= uiformat::kLabelColour;
            if (w.textFlags & uiformat::kLabelColour)
                colourOf("colour", 0xFFFFFFFF);
            wobbleOf(n, w);
            break;
        }
        case uiformat::KindRecords:
            for (const YAML::Node& r : listOf(n["records"], "records")) {
                knownKeys(r, {"child", "values"});
                ApRecord rec;
                if (!r["child"])
                    fail("a record needs a child");
                // Usually a widget's id, by number or by name. compileWidget checks later that it
                // belongs to a direct child.
                rec.child = static_cast<uint16_t>(widgetRef(r["child"]));
                std::vector<YAML::Node> v = listOf(r["values"], "values");
                if (v.size() > 8)
                    fail("a record has eight values");
                // Fewer than eight values leave the rest at zero. The range takes signed and
                // unsigned spellings, so -1 is stored as 65535.
                for (size_t k = 0; k < v.size(); ++k)
                    rec.values[k] = static_cast<uint16_t>(intOf(v[k], -32768, 65535, "value"));
                w.records.push_back(rec);
            }
            if (w.records.size() > uiformat::kMaxCount)
                fail("at most 32767 records");
            break;
        default: break;
        }
    }

    void compileTrees(UiFile& out)
    {
        // -1 marks a tree without a usable root, either a gap or one that failed early.
        treeRootInfo.assign(static_cast<size_t>(counts[TTree]), -1);
        for (int i = 0; i < counts[TTree]; ++i) {
            TreeEntry t;
            auto it = raw[TTree].find(i);
            if (it == raw[TTree].end()) {
                t.root.kindFlags = 0; // a hidden, disabled, empty widget
                out.trees.push_back(t);
                continue;
            }
            const RawEntry& e = it->second;
            std::string where = at(e, TTree, i);
            try {
                knownKeys(e.node, {"index", "name", "aliases", "root"});
                if (!e.node["root"])
                    fail("a tree needs a root widget");
                // compileWidget adds the root before its children, so the root's record will land
                // at the current end of the list. This has to be noted before the call.
                treeRootInfo[i] = static_cast<int>(widgets.size());
                t.origin = Origin{e.file, e.name};
                t.root = compileWidget(e.node["root"], TreeCtx{i, e.file, where}, 1, "root");
            } catch (SourceError& err) {
                error(where, err.message);
                // A root that failed before it was listed leaves no widget to find.
                if (treeRootInfo[i] >= static_cast<int>(widgets.size()))
                    treeRootInfo[i] = -1;
            }
            out.trees.push_back(std::move(t));
        }
    }

    // The widget the game's findWidget finds for v, or null.
    const WidgetInfo* findWidget(int v) const
    {
        // Numbers below the tree count are tree indices and the others are widget ids. With 5
        // trees, 3 finds the root of tree 3 even if a widget has id 3, while 12 is searched for
        // among the ids.
        if (v >= 0 && v < counts[TTree]) {
            int r = treeRootInfo[v];
            return r >= 0 ? &widgets[r] : nullptr;
        }
        // The first match in depth-first order wins. Ids are unsigned 16-bit values, so the cast
        // lets -1 match id 65535.
        for (const WidgetInfo& w : widgets)
            if (w.id == static_cast<uint16_t>(v))
                return &w;
        return nullptr;
    }

    // Counts across all trees, because the lookup does not stop at the border of one tree.
    int idUses(uint16_t id) const
    {
        int n = 0;
        for (const WidgetInfo& w : widgets)
            n += w.id == id;
        return n;
    }

    // A widget reference of a sequence or an event: resolved the way the
    // reader will, with the traps reported.
    const WidgetInfo* lookedUp(const YAML::Node& n, const std::string& where, bool mustExist)
    {
        // Returns the widget or null, after reporting what is doubtful. mustExist makes a missing
        // target fail, as sequences ask for; for commands it is a trap, and null tells the caller
        // to skip its test of the kind.
        bool byName = false;
        int v = widgetRef(n, &byName);
        const WidgetInfo* w = findWidget(v);
        // The number is a tree index, but that tree is a gap or has no usable root.
        if (!w && v >= 0 && v < counts[TTree]) {
            if (mustExist)
                fail("tree " + std::to_string(v) + " is only a placeholder");
            trap(where, "tree " + std::to_string(v) + " is only a placeholder");
            return nullptr;
        }
        if (!w) {
            if (mustExist)
                fail("widget " + std::to_string(v) + " is in no tree");
            trap(where, "widget " + std::to_string(v) + " is in no tree, the command does nothing");
            return nullptr;
        }
        // With 5 trees, a widget named in the source with id 3 would be looked up as tree 3. This
        // shows up just when the reference was a widget name; a plain number below the count is
        // taken as meaning the tree.
        if (byName && v < counts[TTree])
            trap(where, "widget '" + scalarOf(n) + "' has id " + std::to_string(v) + ", below the tree count " +
                            std::to_string(counts[TTree]) + ", so the lookup finds tree " + std::to_string(v));
        else if ((v < 0 || v >= counts[TTree]) && idUses(static_cast<uint16_t>(v)) > 1)
            trap(where, "widget id " + std::to_string(v) + " is used by " +
                            std::to_string(idUses(static_cast<uint16_t>(v))) + " widgets; the lookup finds the first");
        return w;
    }

    // Covers named widgets even when nothing in the sources refers to them, since their ids go
    // into the generated header. It needs the complete widget list, so it runs after the trees.
    void checkNamedWidgets()
    {
        for (const WidgetInfo& w : widgets) {
            if (w.name.empty())
                continue;
            if (w.id < counts[TTree])
                trap(w.where, "a named widget needs an id of at least the tree count " + std::to_string(counts[TTree]) +
                                  ", or lookups by its id find tree " + std::to_string(w.id));
            else if (idUses(w.id) > 1)
                trap(w.where, "id " + std::to_string(w.id) + " is used by another widget too");
        }
    }

    void compileSequences(UiFile& out)
    {
        for (int i = 0; i < counts[TSeq]; ++i) {
            SequenceEntry s;
            auto it = raw[TSeq].find(i);
            if (it == raw[TSeq].end()) {
                out.sequences.push_back(s);
                continue;
            }
            const RawEntry& e = it->second;
            std::string where = at(e, TSeq, i);
            try {
                knownKeys(e.node, {"index", "name", "aliases", "tracks"});
                std::vector<YAML::Node> tracks = listOf(e.node["tracks"], "tracks");
                if (tracks.size() > uiformat::kMaxCount)
                    fail("at most 32767 tracks");
                for (size_t ti = 0; ti < tracks.size(); ++ti) {
                    const YAML::Node& tn = tracks[ti];
                    std::string here = where + " track " + std::to_string(ti);
                    knownKeys(tn, {"widget", "anchor", "keys", "emptyCount"});
                    Track tr;
                    if (!tn["widget"])
                        fail("track " + std::to_string(ti) + " needs a widget");
                    // Called for its checks alone. The value that gets stored is read again by
                    // widgetRef, since the file holds the reference and not the widget.
                    lookedUp(tn["widget"], here, true);
                    tr.widget = static_cast<int16_t>(widgetRef(tn["widget"]));
                    tr.anchor = static_cast<uint8_t>(intField(tn, "anchor", 0, 0, 255));
                    // Only a warning, because anchors above 8 have a defined result.
                    if (tr.anchor > 8)
                        warn(here, "anchor " + std::to_string(tr.anchor) + " places the widget without an offset");
                    std::vector<YAML::Node> keys = listOf(tn["keys"], "keys");
                    if (keys.size() > uiformat::kMaxCount)
                        fail("at most 32767 keys");
                    for (size_t ki = 0; ki < keys.size(); ++ki) {
                        const YAML::Node& kn = keys[ki];
                        knownKeys(kn, {"time", "event", "x", "y", "easing", "flags", "alpha", "scale"});
                        Key k;
                        k.time = static_cast<int16_t>(intField(kn, "time", 0, -32768, 32767));
                        // A key without an event stores -1, and the word none gives the same.
                        k.eventList = static_cast<int16_t>(kn["event"] ? ref(kn["event"], TEvl, true) : -1);
                        if (k.eventList != -1 && !exists(TEvl, k.eventList))
                            trap(here, "key " + std::to_string(ki) + " fires event list " +
                                           std::to_string(k.eventList) + ", which does not exist");
                        k.x = static_cast<int16_t>(intField(kn, "x", 0, -32768, 32767));
                        k.y = static_cast<int16_t>(intField(kn, "y", 0, -32768, 32767));
                        k.easing = static_cast<uint8_t>(intField(kn, "easing", 1, 0, 255));
                        // The six low bits can be given directly. The alpha and scale bits are
                        // left to the two fields below, so a bit cannot be set without its value.
                        k.flags = static_cast<uint8_t>(intField(kn, "flags", 1, 0, 0x3F));
                        if (kn["alpha"]) {
                            k.flags |= uiformat::kKeyAlpha;
                            k.alpha = static_cast<uint8_t>(intField(kn, "alpha", 255, 0, 255));
                        }
                        if (kn["scale"]) {
                            k.flags |= uiformat::kKeyScale;
                            k.scale = floatOf(kn["scale"], "scale");
                        }
                        // Equal times are reported as well: in 0, 10, 10 the last key is the
                        // mistake. The comparison is with the previous key of the same track, so
                        // the first key may have any time.
                        if (!tr.keys.empty() && k.time <= tr.keys.back().time)
                            trap(here, "key times must ascend, key " + std::to_string(ki) + " at " +
                                           std::to_string(k.time) + " follows one at " +
                                           std::to_string(tr.keys.back().time));
                        tr.keys.push_back(k);
                    }
                    if (YAML::Node ec = tn["emptyCount"]) {
                        tr.emptyCount = static_cast<int16_t>(intOf(ec, -32768, -1, "emptyCount"));
                        if (!tr.keys.empty())
                            fail("emptyCount is only for a track without keys");
                    }
                    s.tracks.push_back(std::move(tr));
                }
            } catch (SourceError& err) {
                error(where, err.message);
            }
            out.sequences.push_back(std::move(s));
        }
    }

    Command compileCommand(const YAML::Node& c, const std::string& where, int list)
    {
        // The single key is the operation and its value the argument: one plain value or a list of
        // two.
        if (!c.IsMap() || c.size() != 1)
            fail("a command is a map with one entry, such as {click: [WIDGET, LIST]}");
        std::string op = c.begin()->first.Scalar();
        YAML::Node a = c.begin()->second;
        Command cmd;
        // Stores the reference and then checks it. types lists the acceptable type numbers, and an
        // empty list accepts a widget of any kind. A mismatch is a trap, as the command can still
        // be stored.
        auto target = [&](const YAML::Node& n, std::initializer_list<int> types, const char* kindWord) {
            cmd.widget = static_cast<int16_t>(widgetRef(n));
            const WidgetInfo* w = lookedUp(n, where, false);
            if (w && types.size()) {
                bool ok = false;
                for (int t : types)
                    ok = ok || w->typeId() == t;
                if (!ok)
                    trap(where, "'" + op + "' acts on " + kindWord + ", widget " + std::to_string(cmd.widget) +
                                    " is of kind '" + kKindNames[w->kind] + "'; the command does nothing");
            }
        };
        auto click = [&](const YAML::Node& n) {
            cmd.value = static_cast<int16_t>(clickRef(n));
            // Ids from zero up to the listener base are event lists and must exist. Negative ids
            // and those from the base up are not event lists and pass without a check.
            if (cmd.value >= 0 && cmd.value < uiformat::kListenerIdBase && !exists(TEvl, cmd.value))
                trap(where, "click id " + std::to_string(cmd.value) + " names no event list");
        };
        if (op == "image") {
            cmd.code = uiformat::EvImage;
            std::vector<YAML::Node> v = tuple(a, 2, "image");
            // Type 10 covers the image and imagex kinds.
            target(v[0], {10}, "picture widgets");
            cmd.value = static_cast<int16_t>(ref(v[1], TImg, true));
            checkOptionalRef(TImg, cmd.value, where, "image");
        } else if (op == "rect") {
            cmd.code = uiformat::EvImageRect;
            std::vector<YAML::Node> v = tuple(a, 2, "rect");
            target(v[0], {10}, "picture widgets");
            cmd.value = static_cast<int16_t>(ref(v[1], TRect, false));
            if (!exists(TRect, cmd.value))
                fail("rect " + std::to_string(cmd.value) + " does not exist");
        } else if (op == "colour") {
            cmd.code = uiformat::EvColour;
            std::vector<YAML::Node> v = tuple(a, 2, "colour");
            target(v[0], {1}, "colour widgets");
            // Red, green and blue without alpha, so a value above 0xFFFFFF is refused.
            uint32_t rgb = static_cast<uint32_t>(intOf(v[1], 0, 0xFFFFFF, "colour"));
            cmd.bytes[0] = (rgb >> 16) & 0xFF;
            cmd.bytes[1] = (rgb >> 8) & 0xFF;
            cmd.bytes[2] = rgb & 0xFF;
        } else if (op == "text") {
            cmd.code = uiformat::EvText;
            std::vector<YAML::Node> v = tuple(a, 2, "text");
            target(v[0], {3}, "plain text widgets");
            // A list holds raw UTF-16 units, as the dumper writes them for text that does not
            // survive YAML.
            if (v[1].IsSequence()) {
                for (const YAML::Node& u : v[1])
                    cmd.text.push_back(static_cast<char16_t>(intOf(u, 0, 0xFFFF, "unit")));
            } else if (!utf8ToUtf16(scalarOf(v[1]), cmd.text)) {
                fail("the text is not valid UTF-8");
            }
            if (cmd.text.size() > uiformat::kMaxCount)
                fail("a text is at most 32767 units long");
        } else if (op == "click" || op == "clickKeep") {
            cmd.code = op == "click" ? uiformat::EvClick : uiformat::EvClickPersistent;
            std::vector<YAML::Node> v = tuple(a, 2, op.c_str());
            target(v[0], {}, "");
            click(v[1]);
        } else if (op == "enable") {
            cmd.code = uiformat::EvEnable;
            std::vector<YAML::Node> v = tuple(a, 2, "enable");
            target(v[0], {}, "");
            cmd.bytes[0] = static_cast<uint8_t>(intOf(v[1], 0, 255, "enable"));
        } else if (op == "clickClear") {
            cmd.code = uiformat::EvClickClear;
            target(a, {}, "");
        } else if (op == "user") {
            cmd.code = uiformat::EvUser;
            // No widget is involved: the field carries a free 16-bit value, so it is not looked
            // up.
            cmd.widget = static_cast<int16_t>(intOf(a, -32768, 65535, "value"));
        } else if (op == "run") {
            cmd.code = uiformat::EvSystem;
            cmd.widget = static_cast<int16_t>(ref(a, TEvl, false));
            // Just runs of existing lists are noted, so the cycle search can use the numbers as
            // indices without a further check.
            if (!exists(TEvl, cmd.widget))
                trap(where, "runs event list " + std::to_string(cmd.widget) + ", which does not exist");
            else
                runs[static_cast<size_t>(list)].push_back(cmd.widget);
        } else if (op == "sequence") {
            cmd.code = uiformat::EvSequence;
            std::vector<YAML::Node> v = tuple(a, 2, "sequence");
            // The widget field carries the sequence index here, and the first byte carries the
            // delayed value.
            cmd.widget = static_cast<int16_t>(ref(v[0], TSeq, false));
            if (!exists(TSeq, cmd.widget))
                trap(where, "starts sequence " + std::to_string(cmd.widget) + ", which does not exist");
            cmd.bytes[0] = static_cast<uint8_t>(intOf(v[1], 0, 255, "delayed"));
        } else {
            fail("unknown command '" + op + "'");
        }
        return cmd;
    }

    void compileEvents(UiFile& out)
    {
        // Must be sized before the first command is compiled, because run commands add to the
        // lists by index.
        runs.assign(static_cast<size_t>(counts[TEvl]), {});
        for (int i = 0; i < counts[TEvl]; ++i) {
            EventListEntry l;
            auto it = raw[TEvl].find(i);
            if (it == raw[TEvl].end()) {
                out.eventLists.push_back(l);
                continue;
            }
            const RawEntry& e = it->second;
            std::string where = at(e, TEvl, i);
            try {
                knownKeys(e.node, {"index", "name", "aliases", "commands", "emptyCount"});
                std::vector<YAML::Node> cmds = listOf(e.node["commands"], "commands");
                if (cmds.size() > uiformat::kMaxCount)
                    fail("at most 32767 commands");
                for (size_t c = 0; c < cmds.size(); ++c)
                    l.commands.push_back(compileCommand(cmds[c], where + " command " + std::to_string(c), i));
                if (YAML::Node ec = e.node["emptyCount"]) {
                    l.emptyCount = static_cast<int16_t>(intOf(ec, -32768, -1, "emptyCount"));
                    if (!l.commands.empty())
                        fail("emptyCount is only for a list without commands");
                }
            } catch (SourceError& err) {
                error(where, err.message);
            }
            out.eventLists.push_back(std::move(l));
        }
        // Lists that run each other in a circle never end.
        std::vector<int> state(static_cast<size_t>(counts[TEvl]), 0), stack;
        // A depth-first search over the noted runs. State 0 is unseen, 1 is on the current path
        // and 2 is finished. Meeting a list in state 1 closes a circle, while meeting one in state
        // 2 is harmless sharing.
        std::function<void(int)> visit = [&](int v) {
            state[v] = 1;
            stack.push_back(v);
            for (int next : runs[v]) {
                if (state[next] == 1) {
                    std::string path;
                    // The report starts at the repeated list and not where the search began. If 0
                    // runs 1, 1 runs 2 and 2 runs 1, the path reads 1 -> 2 -> 1.
                    auto from = std::find(stack.begin(), stack.end(), next);
                    for (auto p = from; p != stack.end(); ++p)
                        path += std::to_string(*p) + " -> ";
                    path += std::to_string(next);
                    const RawEntry& e = raw[TEvl][next];
                    trap(at(e, TEvl, next), "event lists run each other in a cycle: " + path);
                } else if (state[next] == 0) {
                    visit(next);
                }
            }
            stack.pop_back();
            // Finished lists are not entered again, so a shared list is searched once and its
            // circles are not reported twice.
            state[v] = 2;
        };
        // Starts from each list still unseen, as not every list can be reached from the first.
        for (int i = 0; i < counts[TEvl]; ++i)
            if (state[i] == 0)
                visit(i);
    }

    void fillNames(NameTable& out) const
    {
        // Aliases were registered as names of their own, so they appear beside the main name with
        // the same number.
        for (const auto& [name, info] : names)
            out.tables[info.widget ? "wid" : kHeaderNs[info.table]][name] = info.number;
    }
};

// The object owns impl_ through a plain pointer, and the destructor frees it.
SourceCompiler::SourceCompiler(CompileOptions options) : impl_(new Impl{}) { impl_->options = std::move(options); }

SourceCompiler::~SourceCompiler() { delete impl_; }

const Diagnostics& SourceCompiler::diagnostics() const { return impl_->diag; }

void SourceCompiler::addText(const std::string& text, const std::string& fileName, const fs::path& baseDir)
{
    try {
        // A text may hold several YAML documents, which are added one after another. The handler
        // also covers the reading of entries, so a YAML error there is recorded in the same way
        // and ends this text.
        std::vector<YAML::Node> docs = YAML::LoadAll(text);
        for (const YAML::Node& d : docs)
            impl_->addDocument(d, fileName, baseDir);
    } catch (YAML::Exception& e) {
        impl_->error(fileName, std::string("not valid YAML: ") + e.what());
    }
}

void SourceCompiler::addFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // An unreadable file is recorded as an error and not thrown, so the caller can go on
        // adding the others and see the messages together.
        impl_->error(path.string(), "cannot be read");
        return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // Relative paths inside the file count from its own directory, not from the working directory.
    addText(ss.str(), path.string(), path.parent_path());
}

// Builds the tables from what was added and returns whether no error was recorded, including those
// from adding. out and names are filled even when the result is false.
bool SourceCompiler::compile(UiFile& out, NameTable& names)
{
    Impl& m = *impl_;
    // Entries 0, 1 and 7 make a table of 8 with gaps at 2 to 6. The counts are needed for all
    // tables before the first is built, since the lookups compare ids with the tree count.
    for (int t = 0; t < TCount; ++t)
        m.counts[t] = m.raw[t].empty() ? 0 : m.raw[t].rbegin()->first + 1;
    out = UiFile{};
    // Images come before fonts, which need their sizes. Trees come before the name check,
    // sequences and events, which search the finished widget list.
    m.compileStrings(out);
    m.compileImages(out);
    m.compileRects(out);
    m.compileFonts(out);
    m.compileTrees(out);
    m.checkNamedWidgets();
    m.compileSequences(out);
    m.compileEvents(out);
    m.fillNames(names);
    // The rules compare finished values, so they are skipped after an error, when entries may be
    // placeholders or half filled.
    if (m.diag.ok() && !m.contract.empty()) {
        // Tells the contract check which file an entry came from. Gaps and namespaces without a
        // table, such as wid, give an empty string.
        auto fileOf = [&m](const std::string& ns, int index) -> std::string {
            for (int t = 0; t < TCount; ++t)
                if (ns == kHeaderNs[t]) {
                    auto it = m.raw[t].find(index);
                    return it == m.raw[t].end() ? std::string() : it->second.file;
                }
            return {};
        };
        // Broken rules are added to the same error list, so the return value below takes them into
        // account.
        checkContract(m.contract, ContractInput{out, names, fileOf, m.imageWidth, m.imageHeight}, m.diag.errors);
    }
    return m.diag.ok();
}

std::vector<fs::path> sourceFiles(const fs::path& where)
{
    std::vector<fs::path> out;
    // A file named directly is taken whatever its extension; the filter applies to directories. A
    // path that is neither gives an empty list.
    if (fs::is_regular_file(where)) {
        out.push_back(where);
        return out;
    }
    if (!fs::is_directory(where))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(where))
        if (e.is_regular_file() && (e.path().extension() == ".yaml" || e.path().extension() == ".yml"))
            out.push_back(e.path());
    // Directory iteration has no fixed order. Sorting makes messages repeatable, and also which of
    // two clashing entries counts as the first.
    std::sort(out.begin(), out.end());
    return out;
}

// Builds the header text, one namespace per table that has names, with lines such as constexpr int
// LOGO = 3; inside. The maps are sorted, so the same names give the same text whatever order the
// sources were read in.
std::string namesHeader(const NameTable& names)
{
    std::string s = "#pragma once\n// Symbolic numbers of the UI layout, written by uic from the layout sources.\n"
                    "// str/img/rect/font/tree/seq/evl are table indices; wid are widget ids.\n\nnamespace uires {\n";
    for (const auto& [ns, table] : names.tables) {
        s += "namespace " + ns + " {\n";
        for (const auto& [name, number] : table)
            s += "constexpr int " + name + " = " + std::to_string(number) + ";\n";
        s += "} // namespace " + ns + "\n";
    }
    s += "} // namespace uires\n";
    return s;
}

} // namespace uic
