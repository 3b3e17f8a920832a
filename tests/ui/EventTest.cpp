/*
 * Builds UI event commands as raw bytes, reads them into lists and fires them against a small
 * widget tree to see what each one changes. SetUp fills a resource set with the widgets, images,
 * rects and the sequence that the commands name, because reading a list looks those references up.
 * read() turns bytes into a list, and installList() stores one in the set's table, where
 * ctx.runEventList() and clicks find it by index. The tree belongs to the set, so a test hangs it
 * on uiMainRoot and takes it off again. Sequence time is moved by player->advance().
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiBytes.h"
#include "UiTestEnv.h"
#include "engine/QMByteBuffer.h"
#include "render/QMSprite.h"
#include "support/FakeListener.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIevent.h"
#include "ui/UIwidgetShape.h"
#include "ui/UIwidgetT.h"

namespace {

// One tree (index 0) of widgets with ids from 1000, two images, two rects
// and one sequence.
class Events : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The player takes the address of ctx and ctx holds the player, so the player is made
        // first and ctx is then filled in place, which leaves its address unchanged.
        player = std::make_unique<UISequencePlayer>(&ctx);
        ctx = UIcontext{&listener, player.get(), &set};

        auto* root = box(0, 0, 800, 600);
        root->resourceId = 999;
        image = new UIwidgetI(UIrect{0, 0, 10, 10}, nullptr, UIrect{0, 0, 1, 1});
        fill = new UIwidgetC(UIrect{0, 0, 10, 10}, 0xFF000000u);
        label = new UIwidgetT(UIrect{0, 0, 10, 10}, nullptr, u"old");
        wobbly = new UIwidgetHT(UIrect{0, 0, 10, 10}, nullptr, u"old");
        panel = box(0, 0, 100, 100);
        button = box(0, 0, 10, 10, 7);
        // Starts at 1 so that the one-shot case, which expects 0, can see the command clear it.
        button->keepClickId = 1;
        panel->addChild(button);
        UIwidget* kids[] = {image, fill, label, wobbly, panel};
        // Numbers the widgets in array order: image 1001, fill 1002, label 1003, wobbly 1004,
        // panel 1005. The test bytes use these ids.
        int id = 1001;
        for (UIwidget* k : kids) {
            k->resourceId = static_cast<uint16_t>(id++);
            root->addChild(k);
        }
        button->resourceId = 1006;
        set.widgetTrees.allocate(1);
        set.widgetTrees.entries[0] = root;
        set.images.allocate(2);
        set.images.entries[0] = newSpriteFromPixels(4, 4, nullptr);
        set.images.entries[1] = newSpriteFromPixels(4, 4, nullptr);
        set.rects.allocate(2);
        set.rects.entries[0] = new UIrect{1, 2, 3, 4};
        set.rects.entries[1] = new UIrect{5, 6, 7, 8};
        set.sequences.allocate(1);
        set.sequences.entries[0] = new UISequence();
        UISequenceTrack t;
        t.widget = fill;
        set.eventLists.allocate(8);
        UISequenceKey k;
        // An index into eventLists: reaching this key runs list 0, which the delay test fills with
        // a user command to see when that happens.
        k.eventList = 0;
        // A key with flags 0 takes its widget out of its parent; 1 leaves the fill in the tree.
        k.flags = 1;
        t.keys.push_back(k);
        set.sequences.entries[0]->tracks.push_back(t);
        set.sequences.entries[0]->length = 1;
    }

    // Reads one list from the bytes; the stream position after it is kept.
    std::unique_ptr<UIeventList> read(const UiBytes& bytes, bool expectOk = true)
    {
        // The stream reads from this member's memory, so the bytes have to outlive the call: tests
        // ask stream->remaining() after read() has returned.
        data = bytes.b;
        stream = std::make_unique<QMByteBuffer>(data.data(), 0, static_cast<int32_t>(data.size()));
        auto list = std::make_unique<UIeventList>();
        bool ok = list->read(*stream, set);
        EXPECT_EQ(ok, expectOk);
        return list;
    }
    // release() hands the new list to the table, and replace() hands back the entry it displaced,
    // which is deleted here.
    void installList(int index, const UiBytes& bytes) { delete set.eventLists.replace(index, read(bytes).release()); }

    // Members are destroyed in reverse order, so the player goes before ctx, whose address it was
    // given, and before the set that owns the sequences.
    FakeListener listener;
    UIResourceSet set;
    UIcontext ctx;
    std::unique_ptr<UISequencePlayer> player;
    std::vector<uint8_t> data;
    std::unique_ptr<QMByteBuffer> stream;
    UIwidgetI* image = nullptr;
    UIwidgetC* fill = nullptr;
    UIwidgetT* label = nullptr;
    UIwidgetHT* wobbly = nullptr;
    UIwidget* panel = nullptr;
    UIwidget* button = nullptr;
};

} // namespace

TEST_F(Events, EveryCommandReadsAndFires)
{
    struct Case {
        const char* name;
        UiBytes body; // one command: code and body
        std::function<void()> check;
    };
    // The cases share one fixture and run in order, so each starts from what the earlier ones
    // left. The fill must still be 0xFF000000 when the image command misses it, so that case comes
    // before the colour command, and the persistent click id case turns keepClickId back on after
    // the one-shot case cleared it.
    const std::vector<Case> cases = {
        {"image", UiBytes().u16(1).s16(1001).s16(1), [&] { EXPECT_EQ(image->sprite, set.images.get(1)); }},
        {"image into a fill", UiBytes().u16(1).s16(1002).s16(1), [&] { EXPECT_EQ(fill->colour, 0xFF000000u); }},
        {"image to nothing", UiBytes().u16(1).s16(1001).s16(9), [&] { EXPECT_EQ(image->sprite, nullptr); }},
        {"image, missing widget", UiBytes().u16(1).s16(4242).s16(1), [] {}},
        {"rect", UiBytes().u16(2).s16(1001).s16(1), [&] { EXPECT_EQ(image->sourceRect.w, 7); }},
        {"colour", UiBytes().u16(3).s16(1002).u8(0x11).u8(0x22).u8(0x33),
         [&] { EXPECT_EQ(fill->colour, 0xFF112233u); }},
        {"colour into an image", UiBytes().u16(3).s16(1001).u8(1).u8(2).u8(3),
         [&] { EXPECT_EQ(image->colour, 0xFFFFFFFFu); }},
        {"text", UiBytes().u16(4).s16(1003).s16(2).units(u"hi"),
         [&] {
             EXPECT_EQ(std::u16string(label->text), u"hi");
             EXPECT_FALSE(label->ownsText) << "the label borrows the command's text";
         }},
        {"text, wobbling label", UiBytes().u16(4).s16(1004).s16(2).units(u"hi"),
         [&] { EXPECT_EQ(std::u16string(wobbly->text), u"old"); }},
        {"one-shot click id", UiBytes().u16(5).s16(1006).s16(42),
         [&] {
             EXPECT_EQ(button->clickId, 42);
             EXPECT_EQ(button->keepClickId, 0);
         }},
        {"persistent click id", UiBytes().u16(7).s16(1006).s16(43),
         [&] {
             EXPECT_EQ(button->clickId, 43);
             EXPECT_EQ(button->keepClickId, 1);
         }},
        {"disable", UiBytes().u16(6).s16(1005).u8(0),
         [&] {
             EXPECT_FALSE(panel->isEnabled());
             EXPECT_FALSE(button->isEnabled());
             // The point lies inside the button, which still carries click id 43, so -1 can only
             // come from the disabled state.
             EXPECT_EQ(uiMainRoot->click(UIpoint{5, 5}, ctx), -1);
         }},
        {"clear click ids", UiBytes().u16(8).s16(1005),
         [&] {
             EXPECT_EQ(button->clickId, -1);
             EXPECT_EQ(button->keepClickId, 0);
         }},
        {"user", UiBytes().u16(0x1000).s16(5), [&] { EXPECT_EQ(listener.ids, (std::vector<int>{5})); }},
        {"sequence", UiBytes().u16(0x2000).s16(0).u8(0), [&] { EXPECT_TRUE(player->isRunning(set.sequences.get(0))); }},
        {"missing sequence", UiBytes().u16(0x2000).s16(3).u8(0), [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two trailing bytes stand for a following record: a command that read too much would
        // eat into them. The list lives until the end of the iteration, so the text the label
        // borrows is still there when check runs.
        auto list = read(UiBytes().s16(1).raw(c.body).u16(0xBEEF));
        ASSERT_EQ(list->count, 1);
        EXPECT_EQ(stream->remaining(), 2) << "the body is consumed exactly";
        uiMainRoot->addChild(set.widgetTrees.get(0));
        list->fire(ctx);
        c.check();
        uiMainRoot->removeChild(set.widgetTrees.get(0));
        listener.ids.clear();
        // Keeps the sequence started by one case from running on into the next.
        player->stopAll();
    }
}

TEST_F(Events, ReadFailures)
{
    read(UiBytes().s16(1).u16(9).s16(0), false); // unknown code
    read(UiBytes().s16(1).u16(0x1002).s16(0), false);
    // A missing rect fails the read, unlike the missing image 9 and the missing widget 4242, which
    // read and fire in the test above.
    read(UiBytes().s16(1).u16(2).s16(1001).s16(5), false);              // no such rect
    read(UiBytes().s16(1).u16(4).s16(1003).s16(-1), false);             // negative length
    read(UiBytes().s16(1).u16(4).s16(1003).s16(3).units(u"ab"), false); // short text
    // The first command is complete and the second has one colour byte of three; one bad command
    // fails the whole list.
    read(UiBytes().s16(2).u16(0x1000).s16(1).u16(3).s16(1002).u8(1), false);
    read(UiBytes().s16(1), false);
    read(UiBytes(), false);

    // A negative count is an empty list and no error, and only its own two bytes are consumed.
    auto empty = read(UiBytes().s16(-3).u16(0x1234));
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(stream->remaining(), 2) << "the next record follows at once";
    EXPECT_EQ(createUIevent(0x3000), nullptr);
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 0x1000, 0x1001, 0x2000}) {
        std::unique_ptr<UIevent> e(createUIevent(code));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getType(), code);
    }
}

TEST_F(Events, OrderNestingAndDelays)
{
    installList(2, UiBytes().s16(1).u16(0x1000).s16(2));
    installList(1, UiBytes().s16(3).u16(0x1000).s16(1).u16(0x1001).s16(2).u16(0x1000).s16(3));
    ctx.runEventList(1);
    EXPECT_EQ(listener.ids, (std::vector<int>{1, 2, 3})) << "a nested list runs before the next command";

    // A cycle in a damaged file stops at a fixed depth instead of overflowing the stack.
    listener.ids.clear();
    // List 3 reports 9 and then runs itself, so the number of reports equals the number of levels
    // entered.
    installList(3, UiBytes().s16(2).u16(0x1000).s16(9).u16(0x1001).s16(3));
    ctx.runEventList(3);
    EXPECT_EQ(listener.ids.size(), 32u);

    // The last byte, 1, asks for the delayed start; the sequence counts as running from the moment
    // it is requested.
    installList(4, UiBytes().s16(1).u16(0x2000).s16(0).u8(1));
    installList(0, UiBytes().s16(1).u16(0x1000).s16(77));
    listener.ids.clear();
    ctx.runEventList(4);
    EXPECT_TRUE(player->isRunning(set.sequences.get(0)));
    uiMainRoot->addChild(set.widgetTrees.get(0));
    player->advance(99);
    EXPECT_TRUE(listener.ids.empty()) << "delayed: 100 ms later";
    player->advance(1);
    EXPECT_EQ(listener.ids, (std::vector<int>{77}));
    uiMainRoot->removeChild(set.widgetTrees.get(0));
}

TEST_F(Events, AOneShotButtonCanBeReArmedByItsOwnList)
{
    // Widget 40's click runs list 1, which gives it id 5 and tells the listener 0x7123.
    UIwidget* w40 = box(0, 0, 20, 20, 1);
    w40->resourceId = 40;
    // Joins the tree before the list is read, because reading turns id 40 into a widget pointer.
    set.widgetTrees.entries[0]->addChild(w40);
    installList(1, UiBytes().s16(2).u16(5).s16(40).s16(5).u16(0x1000).s16(0x7123));
    uiMainRoot->addChild(set.widgetTrees.get(0));
    EXPECT_EQ(uiMainRoot->click(UIpoint{10, 10}, ctx), 1);
    // The click returns the old id, 1, and the new one survives, so the old id has to be spent
    // before the list runs; clearing it afterwards would wipe the 5.
    EXPECT_EQ(w40->clickId, 5);
    EXPECT_EQ(listener.ids, (std::vector<int>{0x7123}));
    uiMainRoot->removeChild(set.widgetTrees.get(0));
}
