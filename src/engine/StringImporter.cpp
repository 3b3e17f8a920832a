/*
 * Imports a UTF-16LE translation file into a StringTable. importFile loads the whole file, calls
 * parseEntry until it answers null, checks that the ids run on without gaps, and then replaces the
 * table's strings language by language. parseEntry works line by line: readTextLine advances a
 * shared position and leaves the current line in line_, which the small header parsers then
 * examine. The line-break table, loaded once by the constructor, decides where break marks go into
 * Japanese, Chinese and Korean texts.
 */
#include "engine/StringImporter.h"

#include <cstring>

#include "engine/ByteString.h"
#include "platform/MessageBox.h"

namespace {

const char* const kLanguageNames[kLanguageCount] = {"English", "French", "German", "Spanish", "Japanese",
                                                    "Chinese", "Korean", "Dutch",  "Italian", "Swedish"};

// Later languages overwrite earlier ones when a file holds several.
const int kApplyOrder[] = {1, 2, 3, 4, 5, 6, 8, 7, 9};

// A translation file is a few hundred kilobytes; anything near this is not one.
constexpr long kMaxFileBytes = 256L << 20;

// Stands between two characters where a line may break. The same unit is the byte order mark that
// importFile demands at the start of a file.
constexpr char16_t kBreakMark = 0xFEFF;

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

char16_t foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

bool equalsNoCase(const std::u16string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (foldAscii(a[i]) != foldAscii(static_cast<char16_t>(static_cast<unsigned char>(b[i]))))
            return false;
    return true;
}

int languageIndex(const std::u16string& word)
{
    for (int i = 0; i < kLanguageCount; ++i)
        if (equalsNoCase(word, kLanguageNames[i]))
            return i;
    return -1;
}

std::string narrow(const std::u16string& text) { return ByteString(text.c_str()).c_str(); }

void errorBox(const std::u16string& caption, const char* text) { showErrorBox(narrow(caption), text); }

// The small part of scanf that the file's patterns need: literals, blank
// runs, whitespace-delimited words and width-limited decimal numbers. Every
// field is bounded by the line it comes from.
class Scanner {
public:
    explicit Scanner(const std::u16string& s) : s_(s) {}

    bool literal(char16_t c)
    {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // A mismatch part way leaves the matched characters consumed, so a caller has to give up on
    // the line after a false.
    bool literal(const char* text)
    {
        for (; *text; ++text)
            if (!literal(static_cast<char16_t>(*text)))
                return false;
        return true;
    }
    void blanks()
    {
        while (i_ < s_.size() && isSpace(s_[i_]))
            ++i_;
    }
    bool word(std::u16string* out)
    {
        blanks();
        size_t start = i_;
        while (i_ < s_.size() && !isSpace(s_[i_]))
            ++i_;
        if (i_ == start)
            return false;
        *out = s_.substr(start, i_ - start);
        return true;
    }
    // At most six characters, sign included, as "%06d" reads them; so
    // "-00001" is -1.
    bool number6(int32_t* out)
    {
        blanks();
        size_t start = i_;
        bool negative = false;
        if (i_ < s_.size() && (s_[i_] == u'-' || s_[i_] == u'+'))
            negative = s_[i_++] == u'-';
        int32_t v = 0;
        size_t digits = 0;
        // The sign counts towards the six. "1234567" gives 123456 and leaves the 7 unread, so an
        // entry header with such an id fails at its colon.
        while (i_ < s_.size() && i_ - start < 6 && s_[i_] >= u'0' && s_[i_] <= u'9') {
            v = v * 10 + (s_[i_++] - u'0');
            ++digits;
        }
        if (digits == 0) {
            // Gives back a sign that no digit followed.
            i_ = start;
            return false;
        }
        *out = negative ? -v : v;
        return true;
    }

private:
    // Only a reference: the line must outlive the scanner and stay unchanged while it is scanned.
    const std::u16string& s_;
    size_t i_ = 0;
};

// Accepts "* 000012: IDT_OK" as id 12 and name "IDT_OK". The colon must follow the digits
// directly. The id may be written even when the line is refused, the name only on success.
bool parseEntryHeader(const std::u16string& line, int32_t* id, std::u16string* name)
{
    Scanner s(line);
    if (!s.literal(u'*'))
        return false;
    s.blanks();
    return s.number6(id) && s.literal(u':') && (s.blanks(), s.word(name));
}

// Matches "* Description/Context:"; the first part is case-sensitive, the second is not.
bool isDescriptionHeader(const std::u16string& line)
{
    Scanner s(line);
    std::u16string word;
    if (!s.literal(u'*'))
        return false;
    s.blanks();
    return s.literal("Description/") && s.word(&word) && equalsNoCase(word, "Context:");
}

// "- <language> <word> <id>"; answers how many of the three fields were read.
int parseBlockHeader(const std::u16string& line, std::u16string* language, int32_t* id)
{
    Scanner s(line);
    std::u16string any;
    if (!s.literal(u'-'))
        return 0;
    s.blanks();
    if (!s.word(language))
        return 0;
    if (!s.word(&any))
        return 1;
    return s.number6(id) ? 3 : 2;
}

// A line that starts the next block: a dash and a language's name. Only the
// dash and the name decide, as in the header pattern "- %s -", whose closing
// dash a scanf-style match cannot confirm.
bool isBlockStart(const std::u16string& line)
{
    Scanner s(line);
    std::u16string word;
    if (!s.literal(u'-'))
        return false;
    s.blanks();
    return s.word(&word) && languageIndex(word) >= 0;
}

// Only the first eight units are compared, so a longer dash line or one with words after it also
// counts; a shorter one does not.
bool isSeparator(const std::u16string& line) { return line.compare(0, 8, u"--------") == 0; }

std::vector<std::u16string> words(const std::u16string& line)
{
    std::vector<std::u16string> out;
    Scanner s(line);
    std::u16string w;
    while (s.word(&w))
        out.push_back(w);
    return out;
}

} // namespace

const char* languageName(int index) { return index >= 0 && index < kLanguageCount ? kLanguageNames[index] : nullptr; }

// The caller owns the copy and frees it with delete[]. Null gives an empty text, not null.
char16_t* duplicateWideText(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    char16_t* copy = new char16_t[n + 1];
    if (n)
        std::memcpy(copy, text, n * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

// --- line-break table ------------------------------------------------------

LineBreakTable::LineBreakTable() : values_(65536, 0) { line_[0] = '\0'; }

// False only when the file ends before a character is read; an empty line is true with an empty
// line_. The excess of an overlong line is read and dropped, so the next call starts at the next
// line.
bool LineBreakTable::readLine(std::FILE* file)
{
    size_t n = 0;
    int c = std::fgetc(file);
    if (c == EOF) {
        line_[0] = '\0';
        return false;
    }
    while (c != EOF && c != '\n' && c != '\r') {
        if (n < sizeof line_ - 1)
            line_[n++] = static_cast<char>(c);
        c = std::fgetc(file);
    }
    line_[n] = '\0';
    return true;
}

// Turns a two-letter class into its table value, or -1 for "store nothing". lineBreakAllowed looks
// only at the low byte: 0x01 permits a break before the character, 0x02 after it, and 0x04 and
// 0x08 make that permission hold whatever the neighbour is.
int LineBreakTable::classValue(const char* name)
{
    struct Named {
        char a, b;
        uint16_t value;
    };
    static const Named named[] = {
        {'A', 'L', 0x0102}, {'B', 'A', 0x020A}, {'B', 'B', 0x0305}, {'B', '2', 0x040F}, {'B', 'K', 0x052A},
        {'C', 'B', 0x0603}, {'C', 'L', 0x0702}, {'C', 'M', 0x0800}, {'C', 'R', 0x092A}, {'E', 'X', 0x0A02},
        {'G', 'L', 0x0B00}, {'H', 'Y', 0x0C00}, {'I', 'D', 0x0D03}, {'I', 'N', 0x0E00}, {'I', 'S', 0x0F00},
        {'L', 'F', 0x1002}, {'N', 'L', 0x112A}, {'N', 'S', 0x1202}, {'N', 'U', 0x1300}, {'O', 'P', 0x1401},
        {'P', 'O', 0x1502}, {'P', 'R', 0x1601}, {'Q', 'U', 0x1700}, {'S', 'A', 0x1802}, {'S', 'G', 0x1900},
        {'S', 'P', 0x1A1A}, {'S', 'Y', 0x1B0A}, {'W', 'J', 0x1C00}, {'Z', 'W', 0x1E1A},
    };
    if (!name || !name[0])
        return -1;
    for (const Named& n : named)
        if (name[0] == n.a && name[1] == n.b)
            return n.value;
    // Any other class that begins with one of these stores nothing; one
    // that begins with anything else (AI, EB, H2, JL, RI, XX, a lower-case
    // letter or a digit) stores the class kept for all the unlisted ones.
    const char first = name[0];
    // The name is not empty here; a zero character would match the terminator in strchr. "CJ" is
    // unlisted and ends here with -1, while "AI" goes on to 0x1D02.
    if (std::strchr("BCINPS", first))
        return -1;
    return 0x1D02;
}

void LineBreakTable::parse(std::FILE* file)
{
    while (readLine(file)) {
        const char* p = line_;
        while (*p == ' ' || *p == '\t')
            ++p;
        unsigned unit = 0;
        int digits = 0;
        // At most four hex digits, so the unit stays within the table. The line's terminator is no
        // digit and ends the loop as well. "4E00;ID" gives unit 0x4E00 and the value 0x0D03.
        for (; digits < 4; ++digits, ++p) {
            char c = *p;
            int v = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                             : -1;
            if (v < 0)
                break;
            unit = unit * 16 + static_cast<unsigned>(v);
        }
        // Ranges ("0000..001F") and five-digit code points do not reach the
        // semicolon here and are left out.
        if (digits == 0 || *p != ';')
            continue;
        ++p;
        while (*p == ' ' || *p == '\t')
            ++p;
        char cls[3] = {0, 0, 0};
        if (!*p || *p == '#')
            continue;
        cls[0] = p[0];
        // A one-letter class followed by a blank must not take the blank as its second letter.
        cls[1] = (p[1] == ' ' || p[1] == '\t') ? '\0' : p[1];
        int value = classValue(cls);
        if (value >= 0)
            values_[unit & 0xFFFF] = static_cast<uint16_t>(value);
    }
}

// --- importer ---------------------------------------------------------------

StringImporter::StringImporter(const char* lineBreakPath)
{
    // Without the file lineBreaks_ stays null: importing still works, but lineBreakAllowed refuses
    // every break and no marks are inserted.
    std::FILE* f = lineBreakPath ? std::fopen(lineBreakPath, "r") : nullptr;
    if (!f) {
        showErrorBox("eek!", "Can't load line break file (LineBreak.txt)!  Cannot justify chinese/japanese strings!");
        return;
    }
    lineBreaks_ = std::make_unique<LineBreakTable>();
    lineBreaks_->parse(f);
    std::fclose(f);
}

StringImporter::~StringImporter() { clear(); }

void StringImporter::clear()
{
    entries_.clear();
    hasDescription_ = false;
    for (bool& b : hasLanguage_)
        b = false;
}

// A break needs the consent of both sides unless one side forces it. Two ID characters (low byte
// 03) may be parted, as 0x02 is set in the first and 0x01 in the second. ID before CL (low byte
// 02) may not, since CL lacks 0x01. After BA (low byte 0A) a break is allowed whatever follows.
bool StringImporter::lineBreakAllowed(char16_t previous, char16_t next) const
{
    if (!lineBreaks_)
        return false;
    unsigned a = lineBreaks_->value(previous) & 0xFF;
    unsigned b = lineBreaks_->value(next) & 0xFF;
    if ((a & 0x02) && (a & 0x08))
        return true;
    if ((b & 0x01) && (b & 0x04))
        return true;
    return (a & 0x02) && (b & 0x01);
}

WideString StringImporter::insertBreakMarks(const WideString& text) const
{
    const char16_t* s = text.c_str();
    int32_t n = text.length();
    std::u16string out;
    // At most one mark goes in before each unit, so twice the length is enough.
    out.reserve(static_cast<size_t>(n) * 2);
    for (int32_t i = 0; i < n; ++i) {
        // A space on either side gets no mark next to it.
        if (i > 0 && s[i] != u' ' && s[i - 1] != u' ' && lineBreakAllowed(s[i - 1], s[i]))
            out.push_back(kBreakMark);
        out.push_back(s[i]);
    }
    return WideString(out.c_str());
}

// Moves position past the line and its ending. False means that nothing was left, while an empty
// line answers true; a carriage return at the very end does not yield one more empty line.
bool StringImporter::readTextLine(const char16_t* text, int32_t& position, int32_t length)
{
    line_.clear();
    if (position >= length)
        return false;
    // A line ends at a carriage return; a line feed right after it is
    // skipped, any other stays in the line.
    while (position < length && text[position] != u'\r') {
        // Units beyond the limit are dropped, but position still moves on, so the rest does not
        // turn up as another line.
        if (static_cast<int32_t>(line_.size()) < kMaxLine)
            line_.push_back(text[position]);
        ++position;
    }
    if (position < length) {
        ++position;
        if (position < length && text[position] == u'\n')
            ++position;
    }
    return true;
}

// Takes the text up to the next asterisk, across line ends, and leaves position on that asterisk.
// Line ends are trimmed from the back and blanks from the front before the length is cut, so "#
// Hello" and a line end before the asterisk give "Hello". The caller makes sure that units remain
// to be skipped.
void StringImporter::readDescription(const char16_t* text, int32_t& position, int32_t length)
{
    // The description line's marker, then one optional space.
    ++position;
    if (position < length && text[position] == u' ')
        ++position;
    int32_t start = position;
    while (position < length && text[position] != u'*')
        ++position;
    int32_t stop = position;
    while (stop > start && (text[stop - 1] == u'\r' || text[stop - 1] == u'\n'))
        --stop;
    while (start < stop && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    if (stop - start > kMaxDescription)
        stop = start + kMaxDescription;
    descriptionText_.assign(text + start, text + stop);
}

// Reads one entry: header line, description, then language blocks up to an END separator. The
// caller owns the result. Null stands both for the end of the file and for an error already shown
// in a box, so either one ends importFile's loop.
StringEntry* StringImporter::parseEntry(const char16_t* text, int32_t& position, int32_t length)
{
    auto entry = std::make_unique<StringEntry>();
    int32_t id = -1;
    std::u16string name;
    for (;;) {
        // Lines before an entry header are skipped, whatever they hold.
        if (!readTextLine(text, position, length))
            return nullptr;
        if (parseEntryHeader(line_, &id, &name))
            break;
    }
    entry->id = id;
    entry->name.assign(name.c_str());
    if (name.compare(0, 4, u"IDT_") != 0) {
        errorBox(name, "Invalid id for string");
        return nullptr;
    }

    // An entry cut off by the end of the file is kept as far as it was read.
    for (;;) {
        if (!readTextLine(text, position, length))
            return entry.release();
        if (isDescriptionHeader(line_))
            break;
    }
    if (length - position < 3) {
        errorBox(name, "Failed to read description");
        return nullptr;
    }
    readDescription(text, position, length);
    entry->description.assign(descriptionText_.c_str());

    for (;;) {
        if (!readTextLine(text, position, length))
            return entry.release();
        if (!line_.empty() && line_[0] == u'-')
            break;
    }

    for (;;) {
        // line_ holds a block header.
        std::u16string language;
        int32_t blockId = -1;
        int fields = parseBlockHeader(line_, &language, &blockId);
        // The field count is tested as well because blockId starts at -1, which an entry's own id
        // can also be.
        if (fields < 3 || blockId != entry->id) {
            errorBox(line_, "Numeric string id mismatch!");
            return nullptr;
        }
        int lang = languageIndex(language);
        if (lang < 0) {
            errorBox(line_, "Found unknown region identifier");
            return nullptr;
        }

        std::u16string body;
        bool first = true;
        bool closedByHeader = false;
        for (;;) {
            if (!readTextLine(text, position, length)) {
                errorBox(name, "Unterminated string!");
                return nullptr;
            }
            // A header directly after the text ends the block without a separator. A text line
            // that begins with a dash and a language name is therefore taken as a header too.
            if (isBlockStart(line_)) {
                closedByHeader = true;
                break;
            }
            if (isSeparator(line_))
                break;
            // The flag, not an empty body, decides this, so leading empty lines survive: an empty
            // line and then "A" give a line feed followed by "A".
            if (!first)
                body.push_back(u'\n');
            body += line_;
            first = false;
        }

        WideString stored(body.c_str());
        // Japanese, Chinese and Korean by their index in kLanguageNames.
        if (lang == 4 || lang == 5 || lang == 6)
            stored = insertBreakMarks(stored);
        // Texts are drawn with the apostrophe in place of a quotation mark.
        char16_t* units = stored.buffer(stored.capacity());
        for (char16_t* p = units; *p; ++p)
            if (*p == u'"')
                *p = u'\'';
        // A second block for the same language replaces the first.
        entry->texts[lang] = stored;

        // line_ already holds the next header; reading on would lose it.
        if (closedByHeader)
            continue;
        std::vector<std::u16string> w = words(line_);
        // A second word on the separator must be END, which completes the entry. Dashes alone
        // announce another block, whose header has to be the very next line.
        if (w.size() >= 2) {
            if (equalsNoCase(w[1], "END"))
                return entry.release();
            errorBox(line_, "Found unknown language seperator!");
            return nullptr;
        }
        if (!readTextLine(text, position, length) || line_.empty() || line_[0] != u'-') {
            errorBox(name, "Unterminated string!");
            return nullptr;
        }
    }
}

bool StringImporter::importFile(std::FILE* file, StringTable& table)
{
    // Entries and flags of an earlier import would otherwise mix with this one.
    clear();
    std::vector<uint8_t> bytes;
    bool readOk = file != nullptr;
    if (readOk) {
        uint8_t chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
            // Checked after each chunk, so an oversized file is given up early. The limit also
            // keeps the unit count at 134217728 or less, which fits the int32_t positions.
            if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) {
                readOk = false;
                break;
            }
        }
        // fread answers 0 at the end of the file and on an error alike; only this tells them
        // apart.
        if (std::ferror(file))
            readOk = false;
    }
    if (!readOk) {
        showErrorBox("Import Strings", "Failed to read file!");
        return false;
    }

    // UTF-16LE; a last odd byte belongs to no unit.
    std::vector<char16_t> units(bytes.size() / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (units.empty() || units[0] != 0xFEFF) {
        showErrorBox("Import Strings", "Not a unicode file!!");
        return false;
    }

    int32_t length = static_cast<int32_t>(units.size());
    // Starts after the byte order mark.
    int32_t position = 1;
    // When an entry fails, reading stops there, but the entries before it are still checked and
    // applied, and the answer is still true.
    while (StringEntry* e = parseEntry(units.data(), position, length))
        entries_.emplace_back(e);

    int32_t expected = 0;
    for (const auto& e : entries_) {
        if (e->description.length() > 0)
            hasDescription_ = true;
        for (int lang = 0; lang < kLanguageCount; ++lang)
            if (e->texts[lang].length() > 0)
                hasLanguage_[lang] = true;
        // Only reports; the entry is kept. Counting resumes from the id found, so one gap gives
        // one message: ids 0, 1, 5, 6 complain at 5 (expected 2) and accept 6.
        if (e->id != expected) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "String ids are out of sync - got %06d, expected %06d", e->id, expected);
            showErrorBox(ByteString(e->name.c_str()).c_str(), msg);
            expected = e->id;
        }
        ++expected;
    }

    // A second pass, because hasLanguage_ is complete only once all entries have been seen. A
    // language found in one entry is applied to all of them, with an empty text where an entry
    // lacks it.
    for (const auto& e : entries_) {
        if (e->id < 0)
            continue;
        // Index 0 is not in the order, so English texts are parsed and flagged but not put into
        // the table. With both French and German in the file, German is applied later.
        for (int lang : kApplyOrder)
            if (hasLanguage_[lang])
                table.replaceString(e->id, e->texts[lang].c_str());
    }
    return true;
}
