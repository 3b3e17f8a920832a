#include "platform/RegistryTree.h"

#include <algorithm>
#include <iterator>
#include <cstdio>

// ---------------------------------------------------------------------------
// Names and the tree

std::string regFoldName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

bool regNamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

int regCompareFolded(std::string_view folded, std::string_view name)
{
    const std::size_t n = std::min(folded.size(), name.size());
    for (std::size_t i = 0; i < n; ++i) {
        char y = name[i];
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        const auto x = static_cast<unsigned char>(folded[i]), z = static_cast<unsigned char>(y);
        if (x != z)
            return x < z ? -1 : 1;
    }
    return folded.size() < name.size() ? -1 : folded.size() > name.size() ? 1 : 0;
}

RegNode* RegNode::child(std::string_view childName) const
{
    auto it = children.find(RegUnfolded{childName});
    return it == children.end() ? nullptr : const_cast<RegNode*>(&it->second);
}

RegNode& RegNode::makeChild(std::string_view childName)
{
    // A file written in order adds each key after the last: the hint makes that one step.
    auto it = children.end();
    if (!children.empty() && regCompareFolded(std::prev(it)->first, childName) >= 0)
        it = children.lower_bound(RegUnfolded{childName});
    if (it != children.end() && regCompareFolded(it->first, childName) == 0)
        return it->second;
    auto made = children.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(regFoldName(childName)),
                                      std::tuple<>());
    made->second.name = std::string(childName);
    return made->second;
}

bool RegNode::removeChild(std::string_view childName)
{
    auto it = children.find(RegUnfolded{childName});
    if (it == children.end())
        return false;
    children.erase(it);
    return true;
}

std::size_t RegNode::valueAt(std::string_view valueName) const
{
    if (values.size() <= kUnindexed) {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (regNamesEqual(values[i].name, valueName))
                return i;
        return values.size();
    }
    if (!indexed_) {
        valueIndex_.clear();
        valueIndex_.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            valueIndex_.emplace(regFoldName(values[i].name), static_cast<std::uint32_t>(i));
        indexed_ = true;
    }
    auto it = valueIndex_.find(regFoldName(valueName));
    return it == valueIndex_.end() ? values.size() : it->second;
}

RegValueEntry* RegNode::value(std::string_view valueName)
{
    const std::size_t at = valueAt(valueName);
    return at < values.size() ? &values[at] : nullptr;
}

const RegValueEntry* RegNode::value(std::string_view valueName) const
{
    const std::size_t at = valueAt(valueName);
    return at < values.size() ? &values[at] : nullptr;
}

void RegNode::setValue(std::string_view valueName, std::uint32_t type, RegBytes data)
{
    const std::size_t at = valueAt(valueName);
    if (at < values.size()) {
        values[at].type = type;
        values[at].data = std::move(data);
        return;
    }
    values.push_back(RegValueEntry{std::string(valueName), type, std::move(data)});
    if (indexed_)
        valueIndex_.emplace(regFoldName(valueName), static_cast<std::uint32_t>(values.size() - 1));
}

bool RegNode::removeValue(std::string_view valueName)
{
    const std::size_t at = valueAt(valueName);
    if (at >= values.size())
        return false;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(at));
    // The positions after it moved: the index is made again when next needed.
    indexed_ = false;
    valueIndex_.clear();
    return true;
}

void RegNode::removeLastValue()
{
    if (values.empty())
        return;
    if (indexed_)
        valueIndex_.erase(regFoldName(values.back().name));
    values.pop_back();
}

void RegNode::insertValue(std::size_t at, RegValueEntry value)
{
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(std::min(at, values.size())), std::move(value));
    // The positions after it moved: the index is made again when next needed.
    indexed_ = false;
    valueIndex_.clear();
}

RegNode* RegNode::find(const std::vector<std::string>& path) const
{
    const RegNode* node = this;
    for (const std::string& level : path) {
        node = node->child(level);
        if (!node)
            return nullptr;
    }
    return const_cast<RegNode*>(node);
}

RegNode& RegNode::make(const std::vector<std::string>& path)
{
    RegNode* node = this;
    for (const std::string& level : path)
        node = &node->makeChild(level);
    return *node;
}

bool RegNode::remove(const std::vector<std::string>& path)
{
    if (path.empty())
        return false;
    RegNode* parent = find(std::vector<std::string>(path.begin(), path.end() - 1));
    return parent && parent->removeChild(path.back());
}

// ---------------------------------------------------------------------------
// Reading

namespace {

constexpr char kHeader4[] = "REGEDIT4";
constexpr char kHeader5[] = "Windows Registry Editor Version 5.00";

// Code points 0x80..0x9F of the Windows western code page, which is what an
// 8-bit program reading a wide export would have seen for those characters.
constexpr std::uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A character as an 8-bit byte: Latin-1 where it fits, the code page's own
// byte for its extra characters, '?' for everything else.
char narrowCodePoint(std::uint32_t cp)
{
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp)
            return static_cast<char>(0x80 + i);
    if (cp < 0x100)
        return static_cast<char>(cp);
    return '?';
}

// UTF-16LE units to 8-bit text; a surrogate pair is one character.
std::string narrowUtf16(const std::uint8_t* p, std::size_t bytes)
{
    std::string out;
    out.reserve(bytes / 2);
    std::size_t units = bytes / 2;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = p[2 * i] | (p[2 * i + 1] << 8);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            std::uint32_t lo = p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                ++i;
                out += '?';
                continue;
            }
        }
        out += narrowCodePoint(u);
    }
    return out;
}

// UTF-8 to 8-bit text; a byte that does not start a valid sequence stands for
// itself, so a file saved in a single-byte code page still reads.
std::string narrowUtf8(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        auto b = static_cast<std::uint8_t>(in[i]);
        std::size_t extra = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
        std::uint32_t cp = b & (0x3Fu >> extra);
        bool ok = extra != 0 && i + extra < in.size();
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            auto c = static_cast<std::uint8_t>(in[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (!ok) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        out += narrowCodePoint(cp);
        i += extra + 1;
    }
    return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && regNamesEqual(s.substr(0, prefix.size()), prefix);
}

class ExportParser {
public:
    ExportParser(RegNode& root, bool wide, std::vector<std::string>* leftOut,
                 const volatile std::sig_atomic_t* stop = nullptr, const std::vector<std::string>* only = nullptr)
        : root_(root), wide_(wide), leftOut_(leftOut), stop_(stop), only_(only)
    {
    }

    bool stopped() const { return stopped_; }

    bool parse(std::string_view text, std::string* error);

private:
    bool fail(const char* what)
    {
        error_ = "line " + std::to_string(line_) + ": " + what;
        return false;
    }
    bool section(std::string_view line);
    // The key at `levels` below the root, made where missing. The levels of
    // the key before it are kept, so that a file listing each key after its
    // parent walks one level for each key.
    RegNode& keyAt(const std::vector<std::string_view>& levels);
    bool valueLine(std::string_view line);
    bool quoted(std::string_view line, std::size_t& pos, std::string* out);
    bool hexList(std::string_view list, std::string* out, bool* tooLarge);
    // How many value lines follow `pos` before the next key line: the room a
    // key's values take, made once.
    static std::size_t valueLinesAhead(std::string_view text, std::size_t pos);
    // A value past the size limit: left out and noted when the caller takes
    // notes, so one huge value does not cost every other one; else a failure.
    bool leaveOut(const std::string& name, std::size_t size);

    RegNode& root_;
    bool wide_;
    std::vector<std::string>* leftOut_;
    const volatile std::sig_atomic_t* stop_;
    bool stopped_ = false;
    // When set, only the key at this path is kept: every other key's values
    // are read as they would be (the same checks, the same failures), with
    // `discard_` as their key, which holds none of them.
    const std::vector<std::string>* only_;
    RegNode discard_;
    RegNode* current_ = nullptr;
    bool inDeleted_ = false;
    int line_ = 0;
    std::string error_;
    std::string joined_;                   // a value line continued over several
    std::vector<std::string_view> levels_; // of the key line being read
    // The levels of the last key line read, as written, and their keys.
    std::vector<std::pair<std::string, RegNode*>> trail_;
};

std::size_t ExportParser::valueLinesAhead(std::string_view text, std::size_t pos)
{
    std::size_t count = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        if (!line.empty() && line[0] == '[')
            break;
        if (!line.empty() && (line[0] == '"' || line[0] == '@'))
            ++count;
        pos = end + 1;
    }
    return count;
}

RegNode& ExportParser::keyAt(const std::vector<std::string_view>& levels)
{
    std::size_t same = 0;
    while (same < levels.size() && same < trail_.size() && regNamesEqual(trail_[same].first, levels[same]))
        ++same;
    trail_.resize(same);
    RegNode* node = same > 0 ? trail_.back().second : &root_;
    for (std::size_t i = same; i < levels.size(); ++i) {
        node = &node->makeChild(levels[i]);
        trail_.emplace_back(std::string(levels[i]), node);
    }
    return *node;
}

bool ExportParser::parse(std::string_view text, std::string* error)
{
    bool headerSeen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (stop_ && *stop_ != 0) {
            stopped_ = true;
            if (error)
                *error = "the read was stopped at line " + std::to_string(line_ + 1);
            return false;
        }
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        ++line_;
        int firstLine = line_;
        std::string_view logical = trim(text.substr(pos, end - pos));
        pos = end + 1;
        // Long hex values continue on following lines after a trailing backslash.
        if (!logical.empty() && logical[0] != '[' && logical[0] != ';' && logical.back() == '\\' && pos < text.size()) {
            joined_.assign(logical);
            while (!joined_.empty() && joined_.back() == '\\' && pos < text.size()) {
                joined_.pop_back();
                end = text.find('\n', pos);
                if (end == std::string_view::npos)
                    end = text.size();
                ++line_;
                joined_ += trim(text.substr(pos, end - pos));
                pos = end + 1;
            }
            logical = joined_;
        }
        int lastLine = line_;
        line_ = firstLine;
        bool ok = true;
        if (logical.empty() || logical[0] == ';') {
            // blank line or comment
        } else if (!headerSeen) {
            if (logical != (wide_ ? kHeader5 : kHeader4))
                ok = fail("not a registry export header");
            headerSeen = true;
        } else if (logical[0] == '[') {
            ok = section(logical);
            if (ok && current_ && current_ != &discard_)
                current_->reserveValues(valueLinesAhead(text, pos));
        } else if (logical[0] == '"' || logical[0] == '@') {
            ok = valueLine(logical);
        } else {
            ok = fail("not a key or a value");
        }
        if (!ok) {
            if (error)
                *error = error_;
            return false;
        }
        line_ = lastLine;
    }
    if (!headerSeen && error)
        *error = "empty file";
    return headerSeen;
}

bool ExportParser::section(std::string_view line)
{
    std::size_t close = line.rfind(']');
    if (close == std::string_view::npos || close + 1 != line.size())
        return fail("key line without its closing bracket");
    std::string_view inner = line.substr(1, close - 1);
    bool remove = false;
    std::string path; // an escaped name's bytes
    std::string_view whole = inner;
    if (!inner.empty() && inner[0] == '-') {
        remove = true;
        whole = inner.substr(1);
    } else if (!inner.empty() && inner[0] == '%') {
        // Our own form for names holding line breaks or other control bytes.
        for (std::size_t i = 1; i < inner.size(); ++i) {
            if (inner[i] != '%') {
                path += inner[i];
                continue;
            }
            int hi = i + 2 < inner.size() ? hexDigit(inner[i + 1]) : -1;
            int lo = hi >= 0 ? hexDigit(inner[i + 2]) : -1;
            if (lo < 0)
                return fail("bad escape in a key name");
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        whole = path;
    }
    levels_.clear();
    std::vector<std::string_view>& levels = levels_;
    std::size_t start = 0;
    while (true) {
        std::size_t sep = whole.find('\\', start);
        std::string_view level =
            whole.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        if (level.empty())
            return fail("empty key name");
        if (level.size() > kRegMaxKeyName)
            return fail("key name too long");
        if (level.find('\0') != std::string_view::npos)
            return fail("zero byte in a key name");
        levels.push_back(level);
        if (levels.size() > kRegMaxDepth)
            return fail("keys nested too deep");
        if (sep == std::string_view::npos)
            break;
        start = sep + 1;
    }
    if (remove) {
        root_.remove(std::vector<std::string>(levels.begin(), levels.end()));
        // The removed keys may be among those of the last key line.
        trail_.clear();
        current_ = nullptr;
        inDeleted_ = true;
    } else if (only_ && !(levels.size() == only_->size() &&
                          std::equal(levels.begin(), levels.end(), only_->begin(), regNamesEqual))) {
        current_ = &discard_;
        inDeleted_ = false;
    } else {
        current_ = &keyAt(levels);
        inDeleted_ = false;
    }
    return true;
}

bool ExportParser::quoted(std::string_view line, std::size_t& pos, std::string* out)
{
    ++pos; // opening quote
    while (pos < line.size()) {
        // Plain characters up to the next quote or backslash go in at once.
        const std::size_t special = line.find_first_of("\"\\", pos);
        const std::size_t plainEnd = special == std::string_view::npos ? line.size() : special;
        out->append(line.substr(pos, plainEnd - pos));
        pos = plainEnd;
        if (pos >= line.size())
            break;
        char c = line[pos++];
        if (c == '"')
            return true;
        if (c != '\\' || pos >= line.size()) {
            *out += c;
            continue;
        }
        char e = line[pos];
        if (e == '\\' || e == '"') {
            *out += e;
            ++pos;
        } else if (e == 'x' && pos + 2 < line.size() && hexDigit(line[pos + 1]) >= 0 && hexDigit(line[pos + 2]) >= 0) {
            *out += static_cast<char>(hexDigit(line[pos + 1]) * 16 + hexDigit(line[pos + 2]));
            pos += 3;
        } else {
            *out += '\\'; // a lone backslash stands for itself
        }
    }
    return fail("text without its closing quote");
}

bool ExportParser::leaveOut(const std::string& name, std::size_t size)
{
    if (!leftOut_)
        return fail("value too large");
    std::string what = "line " + std::to_string(line_) + ": value \"" + name.substr(0, 64) + "\" of ";
    what += size > kRegMaxValueSize ? "more than " + std::to_string(kRegMaxValueSize) : std::to_string(size);
    what += " bytes";
    leftOut_->push_back(std::move(what));
    return true;
}

bool ExportParser::hexList(std::string_view list, std::string* out, bool* tooLarge)
{
    *tooLarge = false;
    list = trim(list);
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t comma = list.find(',', pos);
        std::string_view item =
            trim(list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        bool last = comma == std::string_view::npos;
        if (item.empty() && last && !out->empty())
            break; // a trailing comma
        if (item.empty() || item.size() > 2)
            return fail("bad byte in a hex value");
        int v = 0;
        for (char c : item) {
            int d = hexDigit(c);
            if (d < 0)
                return fail("bad byte in a hex value");
            v = v * 16 + d;
        }
        // Past the limit the list is still checked to its end, but no longer kept.
        if (out->size() < kRegMaxValueSize)
            out->push_back(static_cast<char>(v));
        else
            *tooLarge = true;
        if (last)
            break;
        pos = comma + 1;
    }
    return true;
}

bool ExportParser::valueLine(std::string_view line)
{
    std::string name;
    std::size_t pos = 0;
    if (line[0] == '@') {
        pos = 1;
    } else if (!quoted(line, pos, &name)) {
        return false;
    }
    if (name.size() > kRegMaxValueName)
        return fail("value name too long");
    if (name.find('\0') != std::string::npos)
        return fail("zero byte in a value name");
    while (pos < line.size() && isSpace(line[pos]))
        ++pos;
    if (pos >= line.size() || line[pos] != '=')
        return fail("value without '='");
    std::string_view data = trim(line.substr(pos + 1));

    if (!current_) {
        if (inDeleted_)
            return true; // values of a deleted key are ignored
        return fail("value before the first key");
    }
    if (data == "-") {
        if (current_ != &discard_)
            current_->removeValue(name);
        return true;
    }
    if (!data.empty() && data[0] == '"') {
        std::size_t p = 0;
        std::string text;
        if (!quoted(data, p, &text))
            return false;
        if (!trim(data.substr(p)).empty())
            return fail("text after a string value");
        if (text.size() + 1 > kRegMaxValueSize)
            return leaveOut(name, text.size() + 1);
        text.push_back('\0');
        if (current_ != &discard_)
            current_->setValue(name, 1, RegBytes(std::move(text)));
        return true;
    }
    if (startsWithNoCase(data, "dword:")) {
        std::string_view digits = data.substr(6);
        if (digits.empty() || digits.size() > 8)
            return fail("bad dword value");
        std::uint32_t v = 0;
        for (char c : digits) {
            int d = hexDigit(c);
            if (d < 0)
                return fail("bad dword value");
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        if (current_ != &discard_)
            current_->setValue(name, 4,
                               {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
        return true;
    }
    if (startsWithNoCase(data, "hex")) {
        std::uint32_t type = 3;
        std::size_t p = 3;
        if (p < data.size() && data[p] == '(') {
            std::size_t close = data.find(')', p);
            if (close == std::string_view::npos || close == p + 1 || close - p - 1 > 8)
                return fail("bad value type");
            type = 0;
            for (std::size_t i = p + 1; i < close; ++i) {
                int d = hexDigit(data[i]);
                if (d < 0)
                    return fail("bad value type");
                type = type * 16 + static_cast<std::uint32_t>(d);
            }
            p = close + 1;
        }
        if (p >= data.size() || data[p] != ':')
            return fail("bad hex value");
        std::string bytes;
        bool tooLarge = false;
        if (!hexList(data.substr(p + 1), &bytes, &tooLarge))
            return false;
        if (tooLarge)
            return leaveOut(name, kRegMaxValueSize + 1);
        if (wide_ && type == 1) {
            // A wide export's string bytes are UTF-16; the store keeps 8-bit text.
            bytes = narrowUtf16(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        }
        if (current_ != &discard_)
            current_->setValue(name, type, RegBytes(std::move(bytes)));
        return true;
    }
    return fail("unknown value kind");
}

} // namespace

namespace {

// Whether the text is one the writer marked at the top: the header's line,
// then the top mark (or, at the very end of the text, the start of it).
bool markedAtTheTop(std::string_view text)
{
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos || trim(text.substr(0, end)) != kHeader4)
        return false;
    std::size_t start = end + 1;
    end = text.find('\n', start);
    std::string_view line = trim(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (line == kRegTopMark)
        return true;
    return end == std::string_view::npos && !line.empty() && std::string_view(kRegTopMark).starts_with(line);
}

bool markedAtTheEnd(std::string_view text)
{
    text = trim(text);
    while (!text.empty() && text.back() == '\n')
        text = trim(text.substr(0, text.size() - 1));
    const std::size_t start = text.rfind('\n');
    return trim(text.substr(start == std::string_view::npos ? 0 : start + 1)) == kRegEndMark;
}

void countTree(const RegNode& node, RegReadReport* report)
{
    for (const auto& [folded, child] : node.children) {
        ++report->keys;
        report->values += child.values.size();
        countTree(child, report);
    }
}

// Reads into `root`; answers whether the text parsed to its end. `cut` is
// set for a marked file without its closing mark, whose unended last line is
// then not read.
bool parseText(const std::vector<std::uint8_t>& bytes, RegNode& root, std::string* error,
               std::vector<std::string>* leftOut, bool* cut, const volatile std::sig_atomic_t* stop = nullptr,
               bool* stopped = nullptr, const std::vector<std::string>* only = nullptr)
{
    *cut = false;
    // A file past the limit (an older writer's, or one made by hand) is read
    // as if cut at the limit, so that what comes before it is kept as it is
    // of any damaged file; the store keeps the whole file in a copy.
    const bool tooLarge = bytes.size() > kRegMaxFileSize;
    std::size_t size = tooLarge ? kRegMaxFileSize : bytes.size();
    // The game's own files are read where they lie; only a wide export is
    // turned into 8-bit text first.
    std::string text;
    std::string_view view;
    bool wide = false;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        if (tooLarge)
            size &= ~std::size_t(1);
        if (size % 2 != 0) {
            if (error)
                *error = "UTF-16 file of odd length";
            return false;
        }
        text = narrowUtf16(bytes.data() + 2, size - 2);
        view = text;
        wide = true;
    } else {
        std::size_t skip = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        view = std::string_view(reinterpret_cast<const char*>(bytes.data()) + skip, size - skip);
        // A wide export someone saved as 8-bit text: its characters are UTF-8.
        std::string_view head = view.substr(0, view.find('\n'));
        if (trim(head) == kHeader5) {
            text = narrowUtf8(view);
            view = text;
            wide = true;
        }
    }
    if (tooLarge || (!wide && markedAtTheTop(view) && !markedAtTheEnd(view))) {
        // The last line may be cut inside a number: it is not read.
        *cut = !tooLarge;
        const std::size_t lastEnd = view.rfind('\n');
        view = view.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
    }
    ExportParser parser(root, wide, leftOut, stop, only);
    const bool parsed = parser.parse(view, error);
    if (stopped)
        *stopped = parser.stopped();
    if (parsed && tooLarge) {
        if (error)
            *error = "it is larger than " + std::to_string(kRegMaxFileSize >> 20) +
                     " MiB, the largest file read; what comes before that is read";
        return false;
    }
    return parsed;
}

} // namespace

bool readRegistryExport(const std::vector<std::uint8_t>& bytes, RegNode& root, RegReadReport* report,
                        const volatile std::sig_atomic_t* stop, const std::vector<std::string>* only)
{
    *report = RegReadReport{};
    const bool parsed =
        parseText(bytes, root, &report->error, &report->leftOut, &report->cut, stop, &report->stopped, only);
    if (parsed && report->cut)
        report->error = "it ends before its closing line";
    countTree(root, report);
    return parsed && !report->cut;
}

bool parseRegistryExport(const std::vector<std::uint8_t>& bytes, RegNode& root, std::string* error,
                         std::vector<std::string>* leftOut)
{
    bool cut = false;
    const bool parsed = parseText(bytes, root, error, leftOut, &cut);
    if (parsed && cut && error)
        *error = "it ends before its closing line";
    return parsed && !cut;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Where the writer puts its text: the text itself, or only its length, so
// that the store can know what a change adds to its file without writing it.
class TextCount {
public:
    std::size_t size() const { return size_; }
    TextCount& operator+=(char) { return ++size_, *this; }
    TextCount& operator+=(std::string_view s) { return size_ += s.size(), *this; }

private:
    std::size_t size_ = 0;
};

bool isControl(std::uint8_t c) { return c < 0x20 || c == 0x7F; }

template <class Out>
void appendHexByte(Out& out, std::uint8_t b)
{
    static const char digits[] = "0123456789abcdef";
    out += digits[b >> 4];
    out += digits[b & 15];
}

template <class Out>
void appendName(Out& out, const std::string& name)
{
    if (name.empty()) {
        out += '@';
        return;
    }
    out += '"';
    for (char c : name) {
        auto b = static_cast<std::uint8_t>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (isControl(b)) {
            out += "\\x";
            appendHexByte(out, b);
        } else {
            out += c;
        }
    }
    out += '"';
}

// Long values wrap before column 80 with a trailing backslash, as exports do.
template <class Out>
void appendHexList(Out& out, std::size_t lineStart, const RegBytes& data)
{
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out += ',';
            if (out.size() - lineStart > 76) {
                out += "\\\n  ";
                lineStart = out.size() - 2;
            }
        }
        appendHexByte(out, data[i]);
    }
}

// A string value writes as quoted text when it is one zero-terminated text
// without control bytes; anything else keeps its exact bytes as hex(1).
bool plainString(const RegBytes& data)
{
    if (data.empty() || data.back() != 0)
        return false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        if (isControl(data[i]))
            return false;
    return true;
}

template <class Out>
void appendValue(Out& out, const RegValueEntry& v)
{
    std::size_t lineStart = out.size();
    appendName(out, v.name);
    out += '=';
    if (v.type == 1 && plainString(v.data)) {
        out += '"';
        for (std::size_t i = 0; i + 1 < v.data.size(); ++i) {
            char c = static_cast<char>(v.data[i]);
            if (c == '\\' || c == '"')
                out += '\\';
            out += c;
        }
        out += '"';
    } else if (v.type == 4 && v.data.size() == 4) {
        // Eight hex digits, the highest byte first.
        out += "dword:";
        for (std::size_t i = 4; i-- > 0;)
            appendHexByte(out, v.data[i]);
    } else {
        if (v.type == 3) {
            out += "hex:";
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
            out += std::string_view(buf);
        }
        appendHexList(out, lineStart, v.data);
    }
    out += '\n';
}

// The key's line, and the blank line after its values.
template <class Out>
void appendKeyHeader(Out& out, const std::vector<const std::string*>& path)
{
    bool escape = false;
    for (const std::string* level : path)
        for (char c : *level)
            if (isControl(static_cast<std::uint8_t>(c)))
                escape = true;
    const std::string& first = *path.front();
    if (first[0] == '-' || first[0] == '%')
        escape = true;
    out += escape ? "[%" : "[";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0)
            out += '\\';
        for (char c : *path[i]) {
            auto b = static_cast<std::uint8_t>(c);
            if (escape && (isControl(b) || c == '%')) {
                out += '%';
                appendHexByte(out, b);
            } else {
                out += c;
            }
        }
    }
    out += "]\n";
}

template <class Out>
void appendKey(Out& out, const RegNode& node, std::vector<const std::string*>& path)
{
    path.push_back(&node.name);
    appendKeyHeader(out, path);
    for (const RegValueEntry& v : node.values)
        appendValue(out, v);
    out += '\n';
    for (const auto& [folded, childNode] : node.children)
        appendKey(out, childNode, path);
    path.pop_back();
}

template <class Out>
void appendExport(Out& out, const RegNode& root)
{
    out += "REGEDIT4\n";
    out += std::string_view(kRegTopMark);
    out += "\n\n";
    std::vector<const std::string*> path;
    for (const auto& [folded, top] : root.children)
        appendKey(out, top, path);
    out += std::string_view(kRegEndMark);
    out += '\n';
}

} // namespace

std::string writeRegistryExport(const RegNode& root)
{
    std::string out;
    appendExport(out, root);
    return out;
}

std::size_t regExportSize(const RegNode& root)
{
    TextCount count;
    appendExport(count, root);
    return count.size();
}

std::size_t regValueTextSize(const RegValueEntry& value)
{
    TextCount count;
    appendValue(count, value);
    return count.size();
}

std::size_t regKeyTextSize(const std::vector<const std::string*>& path)
{
    if (path.empty())
        return 0;
    TextCount count;
    appendKeyHeader(count, path);
    return count.size() + 1;
}

std::size_t regTreeTextSize(const RegNode& node, std::vector<const std::string*>& parentPath)
{
    TextCount count;
    appendKey(count, node, parentPath);
    return count.size();
}

std::size_t regTrimToFit(RegNode& root, std::size_t limit)
{
    std::size_t size = regExportSize(root);
    std::size_t taken = 0;
    std::vector<const std::string*> path;
    while (size > limit && !root.children.empty()) {
        // The key written last: the last child, down to one without children.
        path.clear();
        RegNode* parent = &root;
        RegNode* node = &std::prev(root.children.end())->second;
        path.push_back(&node->name);
        while (!node->children.empty()) {
            parent = node;
            node = &std::prev(node->children.end())->second;
            path.push_back(&node->name);
        }
        if (!node->values.empty()) {
            size -= regValueTextSize(node->values.back());
            node->removeLastValue();
        } else {
            size -= regKeyTextSize(path);
            parent->children.erase(std::prev(parent->children.end()));
        }
        ++taken;
    }
    return taken;
}
