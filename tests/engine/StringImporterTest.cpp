/*
 * Feeds small generated string files to StringImporter and checks the return value, the error
 * boxes and the texts that end up in a StringTable. The fixture makes a fresh directory with a
 * small line break file and collects the boxes through a message box sink. A test usually builds
 * its input with entry(), stores it with write() as UTF-16LE and passes the path to import(),
 * which runs one new importer against a FakeTable. Tests that look at parsed entries build the
 * importer themselves. The last two tests check line break class values and language names without
 * a string file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/StringImporter.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

namespace {

using Box = std::pair<std::string, std::string>; // caption, text

// Slot i starts as "orig" plus the digit i, so a slot that still reads "orig2" was not replaced by
// the import.
struct FakeTable : StringTable {
    explicit FakeTable(int n)
    {
        // One character is counted up from '0', so the suffix is a digit for tables of up to ten
        // slots.
        for (int i = 0; i < n; ++i)
            texts.push_back(u"orig" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    }
    void replaceString(int id, const char16_t* text) override
    {
        // Ids outside the table are dropped, so an entry numbered -1 or 999999 cannot index
        // outside the vector if it is handed over.
        if (id >= 0 && id < static_cast<int>(texts.size()))
            texts[static_cast<size_t>(id)] = text;
    }
    std::vector<std::u16string> texts;
};

// Routes error boxes into a list for the length of a test.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::freshDir("import");
        // The sink captures this, so TearDown has to replace it; a box raised later would
        // otherwise be added to the list of a destroyed fixture.
        setMessageBoxSink(
            [this](const std::string& caption, const std::string& text) { boxes.emplace_back(caption, text); });
        std::FILE* f = std::fopen((dir / "LineBreak.txt").c_str(), "w");
        // Gives class ID to the two ideographs, SP to the space and AL to 'A', the characters that
        // the break mark tests combine. One line ends in CR LF and the others in LF alone, so the
        // loader meets both endings.
        std::fputs("# classes for the tests\n"
                   "0020;SP # SPACE\r\n"
                   "4E00;ID # first ideograph\n"
                   "4E8C;ID # second ideograph\n"
                   "3000..303F;BA # a range is not taken\n"
                   "20000;AL # nor a unit beyond U+FFFF\n"
                   "0041;AL # LATIN CAPITAL LETTER A\n",
                   f);
        std::fclose(f);
    }
    void TearDown() override { setMessageBoxSink({}); }

    // The units as a UTF-16LE file, with a byte-order mark unless told not to.
    std::filesystem::path write(const std::u16string& text, bool bom = true, bool oddByte = false)
    {
        // The counter gives each file of a test its own name, so a test can write several without
        // overwriting an earlier one.
        std::filesystem::path p = dir / ("t" + std::to_string(files++) + ".txt");
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::u16string all = bom ? u"\uFEFF" + text : text;
        // The low byte goes first whatever the byte order of the machine: the mark U+FEFF is
        // written as FF FE and 'A' as 41 00.
        for (char16_t u : all) {
            std::fputc(u & 0xFF, f);
            std::fputc(u >> 8, f);
        }
        // Leaves half a unit at the end of the file, so its length is no longer a multiple of two.
        if (oddByte)
            std::fputc(0x41, f);
        std::fclose(f);
        return p;
    }

    bool import(const std::filesystem::path& file, FakeTable& table, const char* lineBreaks = "LineBreak.txt")
    {
        // The joined path is a temporary that lives until the importer has been constructed.
        StringImporter importer(lineBreaks ? (dir / lineBreaks).c_str() : nullptr);
        std::FILE* f = std::fopen(file.c_str(), "rb");
        // The stream stays with the caller: it is opened here, read by importFile and closed after
        // the call, whether the import succeeded or not.
        bool ok = importer.importFile(f, table);
        std::fclose(f);
        return ok;
    }

    std::filesystem::path dir;
    std::vector<Box> boxes;
    int files = 0;
};

// One entry with the given blocks ("- Lang - id" headers are added).
std::u16string entry(int id, const std::u16string& name,
                     const std::vector<std::pair<std::u16string, std::u16string>>& blocks,
                     const std::u16string& closing = u"-------- END")
{
    char16_t num[16];
    std::u16string idText;
    char buf[16];
    // The width of six includes a minus sign: 1 gives 000001 and -1 gives -00001. The buffer holds
    // any int, since the longest takes eleven characters and the terminator.
    std::snprintf(buf, sizeof buf, "%06d", id);
    for (char* p = buf; *p; ++p)
        idText.push_back(static_cast<char16_t>(*p));
    (void)num;
    // A lone star closes the description, and the language blocks follow it. The id text is the
    // same in the entry header and in each block header, so tests of differing ids write their
    // entries by hand.
    std::u16string s = u"* " + idText + u": " + name + u"\r\n* Description/Context:\r\n* what it is for\r\n*\r\n";
    for (const auto& [lang, text] : blocks)
        s += u"- " + lang + u" - " + idText + u"\r\n" + text + u"\r\n";
    // A test can pass another closing to end the entry with a wrong separator, or to place further
    // lines after the last block.
    return s + closing + u"\r\n";
}

TEST_F(ImportTest, FileWithoutByteOrderMarkIsRejectedAndChangesNothing)
{
    FakeTable table(2);
    // In this fixture the missing mark is the one failure where importFile returns false; the
    // faulty entries tested further down raise a box and still return true.
    EXPECT_FALSE(import(write(entry(0, u"IDT_A", {{u"French", u"Bonjour"}}), false), table));
    EXPECT_EQ(boxes, (std::vector<Box>{{"Import Strings", "Not a unicode file!!"}}));
    EXPECT_EQ(table.texts[0], u"orig0");
}

TEST_F(ImportTest, OutOfSyncIdsAreReportedOnceAndStillImported)
{
    FakeTable table(4);
    // The ids run 0, 1, 3, so the third entry arrives where 2 is expected. Its text goes to the
    // slot of the id it carries, 3, and slot 2 keeps its old text.
    std::u16string text = entry(0, u"IDT_A", {{u"French", u"a"}}) + entry(1, u"IDT_B", {{u"French", u"b"}}) +
                          entry(3, u"IDT_D", {{u"French", u"d"}});
    ASSERT_TRUE(import(write(text), table));
    EXPECT_EQ(boxes, (std::vector<Box>{{"IDT_D", "String ids are out of sync - got 000003, expected 000002"}}));
    EXPECT_EQ(table.texts, (std::vector<std::u16string>{u"a", u"b", u"orig2", u"d"}));
}

TEST_F(ImportTest, BlockLinesJoinWithLineFeedsAndQuotesBecomeApostrophes)
{
    FakeTable table(1);
    ASSERT_TRUE(import(write(entry(0, u"IDT_A", {{u"French", u"Il dit \"oui\"\r\nsur deux lignes"}})), table));
    EXPECT_TRUE(boxes.empty());
    // The CR LF between the two lines becomes one line feed, while the CR LF after the last line
    // adds nothing to the text.
    EXPECT_EQ(table.texts[0], u"Il dit 'oui'\nsur deux lignes");
}

TEST_F(ImportTest, OnlyACarriageReturnEndsALine)
{
    // A line feed without a carriage return before it stays inside its line:
    // the text after the header's bare line feed is part of the header line.
    FakeTable table(2);
    std::u16string text = u"* 000000: IDT_A\r\n* Description/Context:\r\n* x\r\n*\r\n"
                          u"- French - 000000\nSalut\r\n-------- END\r\n" +
                          entry(1, u"IDT_B", {{u"French", u"b"}});
    ASSERT_TRUE(import(write(text), table));
    EXPECT_TRUE(boxes.empty());
    // "Salut" was swallowed by the header line, so the French block has no text and slot 0 becomes
    // empty instead of keeping "orig0". The next entry is read as usual.
    EXPECT_EQ(table.texts, (std::vector<std::u16string>{u"", u"b"}));

    // A file with line feeds alone is one long line: its entry ends before
    // its description, and nothing is imported.
    FakeTable unchanged(1);
    std::u16string lineFeeds = entry(0, u"IDT_A", {{u"French", u"Bonjour"}});
    // Removes the carriage returns and leaves the line feeds, which turns the normal entry into
    // the single long line.
    std::erase(lineFeeds, u'\r');
    ASSERT_TRUE(import(write(lineFeeds), unchanged));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(unchanged.texts[0], u"orig0");
}

TEST_F(ImportTest, IdeographsGetBreakMarksExceptAroundSpaces)
{
    FakeTable table(3);
    std::u16string text = entry(0, u"IDT_A", {{u"Japanese", u"\u4E00\u4E8C"}}) +
                          entry(1, u"IDT_B", {{u"Japanese", u"\u4E00 \u4E8C"}}) +
                          entry(2, u"IDT_C", {{u"Japanese", u"AA\u4E00"}});
    ASSERT_TRUE(import(write(text), table));
    // The mark U+FEFF goes between two units where a line may break: two neighbouring ideographs
    // get one between them, but a space between them leaves the text as it was.
    EXPECT_EQ(table.texts[0], u"\u4E00\uFEFF\u4E8C");
    EXPECT_EQ(table.texts[1], u"\u4E00 \u4E8C");
    // AL has no "may break before", ID does: a break after the letters.
    EXPECT_EQ(table.texts[2], u"AA\uFEFF\u4E00");
}

TEST_F(ImportTest, WithoutLineBreakFileItSaysSoAndMarksNothing)
{
    FakeTable table(1);
    // The missing class file is not fatal: the import still returns true and stores the text, just
    // without marks. The box names LineBreak.txt although the path given was missing.txt.
    ASSERT_TRUE(import(write(entry(0, u"IDT_A", {{u"Chinese", u"\u4E00\u4E8C"}})), table, "missing.txt"));
    // Has to be an ASSERT, because the next lines read boxes[0] and must not run on an empty list.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "eek!");
    EXPECT_EQ(boxes[0].second, "Can't load line break file (LineBreak.txt)!  Cannot justify chinese/japanese strings!");
    EXPECT_EQ(table.texts[0], u"\u4E00\u4E8C");
}

TEST_F(ImportTest, LanguageLineInsideABlockStartsTheNextBlock)
{
    FakeTable table(1);
    // No separator stands between the German text and the French header, so the header line itself
    // has to close the German block.
    std::u16string text = u"* 000000: IDT_A\r\n* Description/Context:\r\n* x\r\n*\r\n"
                          u"- German - 000000\r\nHallo\r\n- French - 000000\r\nSalut\r\n-------- END\r\n";
    // Built here instead of through import(), because entries() is read after the run.
    StringImporter importer((dir / "LineBreak.txt").c_str());
    std::FILE* f = std::fopen(write(text).c_str(), "rb");
    ASSERT_TRUE(importer.importFile(f, table));
    std::fclose(f);
    ASSERT_EQ(importer.entries().size(), 1u);
    const StringEntry& e = *importer.entries()[0];
    // The entry keeps each language's text under its index, here 2 for German and 1 for French,
    // whatever their order in the file.
    EXPECT_EQ(std::u16string(e.texts[2].c_str()), u"Hallo");
    EXPECT_EQ(std::u16string(e.texts[1].c_str()), u"Salut");
    EXPECT_EQ(std::u16string(e.description.c_str()), u"x");
    // German comes after French in the order of application.
    EXPECT_EQ(table.texts[0], u"Hallo");
}

TEST_F(ImportTest, LaterLanguagesInApplicationOrderWinAndEmptyTextsStillReplace)
{
    FakeTable table(2);
    // Dutch (7) is applied after Italian (8).
    std::u16string text = entry(0, u"IDT_A", {{u"Italian", u"ciao"}, {u"Dutch", u"hallo"}},
                                u"--------\r\n- English - 000000\r\nhello\r\n-------- END") +
                          entry(1, u"IDT_B", {{u"Swedish", u"hej"}});
    ASSERT_TRUE(import(write(text), table));
    // The message reads boxes[0], which is evaluated only when the check fails, that is when there
    // is a box to show.
    EXPECT_TRUE(boxes.empty()) << boxes[0].second;
    // Entry 0 has no Swedish text, but Swedish occurs in entry 1. Its empty Swedish text therefore
    // replaces "hallo" in slot 0, just as "hej" lands in slot 1.
    EXPECT_EQ(table.texts[0], u"");
    EXPECT_EQ(table.texts[1], u"hej");

    FakeTable english(1);
    ASSERT_TRUE(import(write(entry(0, u"IDT_A", {{u"English", u"hello"}})), english));
    EXPECT_EQ(english.texts[0], u"orig0") << "English is read but never stored";
}

TEST_F(ImportTest, ErrorsStopTheImportButKeepEarlierEntries)
{
    const std::u16string good = entry(0, u"IDT_GOOD", {{u"French", u"bon"}});
    // Each faulty entry is followed by a good one, except where the fault is
    // the end of the file itself.
    struct Case {
        const char* what;
        std::u16string second;
        Box box;
        // Set where the fault is the end of the file; an entry appended after it would supply the
        // missing lines and hide the fault.
        bool last = false;
    };
    // The caption is the entry's name for some faults and the offending line for others, so each
    // case spells out the whole box.
    const Case cases[] = {
        {"name without prefix", entry(1, u"XDT_BAD", {{u"French", u"x"}}), {"XDT_BAD", "Invalid id for string"}},
        {"block id differs",
         u"* 000001: IDT_B\r\n* Description/Context:\r\n* x\r\n*\r\n- French - 000002\r\ny\r\n-------- END\r\n",
         {"- French - 000002", "Numeric string id mismatch!"}},
        {"unknown language",
         u"* 000001: IDT_B\r\n* Description/Context:\r\n* x\r\n*\r\n- Klingon - 000001\r\ny\r\n-------- END\r\n",
         {"- Klingon - 000001", "Found unknown region identifier"}},
        {"unknown separator",
         entry(1, u"IDT_B", {{u"French", u"x"}}, u"-------- STOP"),
         {"-------- STOP", "Found unknown language seperator!"}},
        {"file ends in a block",
         u"* 000001: IDT_B\r\n* Description/Context:\r\n* x\r\n*\r\n- French - 000001\r\ny\r\n",
         {"IDT_B", "Unterminated string!"},
         true},
        {"bare separator then text",
         entry(1, u"IDT_B", {{u"French", u"x"}}, u"--------\r\nnot a header"),
         {"IDT_B", "Unterminated string!"}},
        {"description cut off",
         u"* 000001: IDT_B\r\n* Description/Context:\r\n*",
         {"IDT_B", "Failed to read description"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list belongs to the fixture and would otherwise carry the box of one case into the
        // next.
        boxes.clear();
        FakeTable table(3);
        // If reading went on after the fault, slot 2 would become "c" instead of keeping "orig2".
        std::u16string after = c.last ? u"" : entry(2, u"IDT_C", {{u"French", u"c"}});
        ASSERT_TRUE(import(write(good + c.second + after), table));
        EXPECT_EQ(boxes, (std::vector<Box>{c.box}));
        EXPECT_EQ(table.texts, (std::vector<std::u16string>{u"bon", u"orig1", u"orig2"}));
    }
}

TEST_F(ImportTest, HostileInputIsBoundedAndIgnored)
{
    FakeTable table(2);
    std::u16string longLine(5000, u'x');
    std::u16string longDescription(5000, u'd');
    std::u16string text = u"* 000000: IDT_" + longLine + u"\r\n* Description/Context:\r\n* " + longDescription +
                          u"\r\n*\r\n- French - 000000\r\n" + longLine + u"\r\n-------- END\r\n" +
                          entry(-1, u"IDT_NEG", {{u"French", u"negative"}}) +
                          entry(999999, u"IDT_FAR", {{u"French", u"far"}});
    StringImporter importer((dir / "LineBreak.txt").c_str());
    // The last argument adds the odd byte, so the file also ends in the middle of a unit.
    std::FILE* f = std::fopen(write(text, true, true).c_str(), "rb");
    ASSERT_TRUE(importer.importFile(f, table));
    std::fclose(f);
    // Entries with unusable ids are still parsed and kept; they just have no slot in a table of
    // two, which is why slot 1 is unchanged below.
    ASSERT_EQ(importer.entries().size(), 3u);
    EXPECT_EQ(importer.entries()[1]->id, -1);
    EXPECT_EQ(importer.entries()[0]->description.length(), StringImporter::kMaxDescription);
    // The overlong line is cut at kMaxLine units, and its remainder does not turn up as a second
    // line of the text.
    EXPECT_EQ(table.texts[0], std::u16string(StringImporter::kMaxLine, u'x'));
    EXPECT_EQ(table.texts[1], u"orig1");
    EXPECT_TRUE(importer.hasDescriptions());
    EXPECT_TRUE(importer.hasLanguage(1));
}

TEST(LineBreakClasses, UnnamedClassesFollowTheirFirstLetter)
{
    struct Case {
        const char* cls;
        int value;
    };
    // Names are matched by case: ID gives 0x0D03, but id gives 0x1D02, the value that AI, H2, JL
    // and XX share. CJ and PX give -1 instead, so a caller has to expect a negative result.
    const Case cases[] = {{"ID", 0x0D03},
                          {"SP", 0x1A1A},
                          {"ZW", 0x1E1A},
                          {"AI", 0x1D02},
                          {"H2", 0x1D02},
                          {"JL", 0x1D02},
                          {"XX", 0x1D02},
                          {"CJ", -1},
                          {"SA", 0x1802},
                          {"PX", -1},
                          // Not a capital: any other first letter stores the value.
                          {"xx", 0x1D02},
                          {"bk", 0x1D02},
                          {"id", 0x1D02},
                          {"1X", 0x1D02}};
    for (const Case& c : cases)
        EXPECT_EQ(LineBreakTable::classValue(c.cls), c.value) << c.cls;
}

TEST(Languages, NamesByIndex)
{
    EXPECT_STREQ(languageName(0), "English");
    EXPECT_STREQ(languageName(1), "French");
    EXPECT_STREQ(languageName(9), "Swedish");
    // Index 9 is the last language; the index after it and a negative one both give null, so
    // callers can test the pointer.
    EXPECT_EQ(languageName(10), nullptr);
    EXPECT_EQ(languageName(-1), nullptr);
}

} // namespace
