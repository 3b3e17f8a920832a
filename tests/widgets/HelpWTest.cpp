// The help window on the project's own layout: which topic and page each page
// index shows, the ends of a topic, the page counter and the arrows, the
// events from the pages and the screens, and what the window does with the
// layout's page trees when it is emptied or deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "UiBinary.h"
#include "engine/QMByteBuffer.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/HelpW.h"
#include "widgets/Installer.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace {

// Null and widgets of another class both end in the marker, because dynamic_cast gives null for
// either. A comparison with the expected text then fails with a readable value instead of
// crashing.
std::u16string textOf(const UIwidget* w)
{
    auto* t = dynamic_cast<const UIwidgetT*>(w);
    return t ? std::u16string(t->text) : std::u16string(u"<not a text>");
}

// Six topics of the layout's help pages, registered as the games register
// theirs, each with the event that shows it.
constexpr HelpPageId kFirstTopic[] = {{tree::TREE_HELP_FIREWORK_1, seq::SEQ_HELP_FIREWORK_1},
                                      {tree::TREE_HELP_FIREWORK_2, seq::SEQ_HELP_FIREWORK_2}};
// Only the trees are given here. The second member of each entry keeps the default of HelpPageId,
// unlike the first topic, whose pages name their sequences.
constexpr HelpPageId kSixPages[] = {{tree::TREE_HELP_SMOOTHIE_1}, {tree::TREE_HELP_SMOOTHIE_2},
                                    {tree::TREE_HELP_SMOOTHIE_3}, {tree::TREE_HELP_SMOOTHIE_4},
                                    {tree::TREE_HELP_SMOOTHIE_5}, {tree::TREE_HELP_SMOOTHIE_6}};
constexpr HelpPageId kTwoPages[] = {{tree::TREE_HELP_PAIRS_1}, {tree::TREE_HELP_PAIRS_2}};
constexpr HelpPageId kFivePages[] = {{tree::TREE_HELP_TIKI_1},
                                     {tree::TREE_HELP_TIKI_2},
                                     {tree::TREE_HELP_TIKI_3},
                                     {tree::TREE_HELP_TIKI_4},
                                     {tree::TREE_HELP_TIKI_5}};
constexpr HelpPageId kThreePages[] = {
    {tree::TREE_HELP_POPPING_1}, {tree::TREE_HELP_POPPING_2}, {tree::TREE_HELP_POPPING_3}};
// Registered last, so the window's list begins with this topic: its first page, 387, heads the
// order that TopicsAreListedFromTheLastBackToTheFirst expects.
constexpr HelpPageId kLastTopic[] = {{tree::TREE_HELP_FUSE_1}, {tree::TREE_HELP_FUSE_2}};

// Each test starts with the six topics registered and the unedited layout installed. A test that
// needs another layout calls load() again, which first drops the one from SetUp().
class HelpWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The topics are registered before load() because load() builds the window. load() also
        // begins with TearDown(), so the registrations have to outlive removeGameWidgets(). The
        // order is not numeric, 256 before 255 and 258 before 257, and the list test depends on
        // it.
        HelpW::registerTopic(253, kFirstTopic);
        HelpW::registerTopic(254, kSixPages);
        HelpW::registerTopic(256, kTwoPages);
        HelpW::registerTopic(255, kFivePages);
        HelpW::registerTopic(258, kThreePages);
        HelpW::registerTopic(257, kLastTopic);
        load();
    }
    void TearDown() override
    {
        // The widgets go first, while the trees they hang on still exist. The pointer is cleared
        // afterwards because this runs more than once per test, from load() and again at the end,
        // and deleting null is harmless.
        removeGameWidgets();
        delete uiResources;
        uiResources = nullptr;
    }
    // Loads the layout, edited first when asked, and installs the widgets
    // unless told not to.
    void load(const std::function<void(uic::UiFile&)>& edit = nullptr, bool install = true)
    {
        TearDown();
        std::ifstream in(std::string(PELNORA_BINARY_DIR) + "/ui/ui.uie", std::ios::binary);
        // A file that cannot be opened yields no bytes here rather than an exception. The extra
        // parentheses around the first iterator keep the line from being read as a function
        // declaration.
        const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uic::UiFile ui = uic::parseUiFile(raw);
        ASSERT_FALSE(ui.trees.empty()) << "the sample layout is not built";
        if (edit)
            edit(ui);
        // The edited layout is written back to bytes and loaded through the ordinary stream
        // reader, so an edit reaches the resource set the same way as the layout on disk.
        std::vector<uint8_t> bytes = uic::writeUiFile(ui);
        QMByteBuffer stream(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
        // The global is set before the load is checked, so TearDown() still deletes the set when
        // the assertion below leaves early.
        uiResources = new UIResourceSet();
        ASSERT_TRUE(uiResources->load(stream));
        // Stops with the trees loaded and no game widget built: helpWindow is still null from the
        // TearDown() above.
        if (!install)
            return;
        std::string error;
        ASSERT_TRUE(installGameWidgets(&error)) << error;
        ASSERT_NE(helpWindow, nullptr);
    }
    static UIwidget* pageRoot(int t) { return uiResources->widgetTrees.get(t); }
    static UIwidget* frame(int id) { return uiResources->findWidget(tree::TREE_HELP_WINDOW, id); }
    // The id has to exist in the help window's tree, since the result of the lookup is used
    // without a null check.
    static bool shown(int id) { return frame(id)->isVisible(); }
    // An arrow's label is its second child, so the arrow must have at least one child for this to
    // be read.
    static std::u16string arrowText(int id) { return textOf(frame(id)->firstChild->nextSibling); }
    static std::u16string title()
    {
        return textOf(uiResources->findWidgetPath(tree::TREE_HELP_WINDOW, wid::W_HELP_TITLE_AREA, wid::W_HELP_TITLE));
    }
    // The tree the window shows, or -1.
    static int shownPage()
    {
        // An empty window is a valid answer, not a failure: it is what closing leaves, and also
        // what a page hanging elsewhere leaves.
        if (!helpWindow->firstChild)
            return -1;
        EXPECT_EQ(helpWindow->firstChild->nextSibling, nullptr) << "one page at a time";
        // The page is recognised by address, not by id: the window must hold the layout's own tree
        // root. A child that is no tree root falls through to -2, which differs from the -1 of an
        // empty window.
        for (int t = 0; t < uiResources->widgetTrees.count; ++t)
            if (uiResources->widgetTrees.get(t) == helpWindow->firstChild)
                return t;
        return -2;
    }
    // Tests read the title and the page straight after showTopic(), but let one step pass before
    // they read the counter and the arrows.
    static void step() { helpWindow->update(16); }

    // As a member it is built before SetUp() loads the layout and destroyed after TearDown() has
    // deleted it.
    RecordingRenderer renderer;
};

// The seven topics, by their pages in order.
const std::vector<std::vector<int>> kTopics = {
    {391},           {357, 362}, {371, 372, 373, 374, 375, 376}, {377, 378}, {379, 380, 381, 382, 383},
    {384, 385, 386}, {387, 388},
};

} // namespace

TEST_F(HelpWindow, EveryPageIndexShowsItsTopicAtThatPage)
{
    for (const std::vector<int>& topic : kTopics)
        for (size_t i = 0; i < topic.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(topic[i]));
            // showTopic() takes the tree index of a page, not the event id the topic was
            // registered under. Page 373, for example, selects the topic that starts at 371 and
            // sets current to 2.
            helpWindow->showTopic(topic[i]);
            HelpTopic* t = helpWindow->currentTopic();
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->pageCount, static_cast<int>(topic.size()));
            EXPECT_EQ(t->pages[0].treeIndex, topic[0]);
            EXPECT_EQ(t->current, static_cast<int>(i));
            EXPECT_EQ(shownPage(), topic[i]);
            // The window's title repeats the text of the page's first child, so a page names
            // itself by what stands first in its tree.
            EXPECT_EQ(title(), textOf(pageRoot(topic[i])->firstChild));
            EXPECT_FALSE(title().empty());
        }
}

TEST_F(HelpWindow, TopicsAreListedFromTheLastBackToTheFirst)
{
    std::vector<int> firstPages;
    // The list runs against the order of registration: 387 was registered last and comes first,
    // 357 was registered first and comes sixth. The one-page topic 391, which SetUp() does not
    // register, closes the list.
    for (HelpTopic* t = helpWindow->firstTopic(); t; t = t->next)
        firstPages.push_back(t->pages[0].treeIndex);
    EXPECT_EQ(firstPages, (std::vector<int>{387, 384, 379, 377, 371, 357, 391}));
}

TEST_F(HelpWindow, AnIndexNoTopicHoldsChangesNothing)
{
    helpWindow->showTopic(372);
    step();
    // 390 and 392 lie on either side of the one-page topic 391, so a loose range check would show
    // up here. The others are zero, a negative index and one far too high. Page 372 is the second
    // of its topic, so current has to stay 1.
    for (int index : {390, 392, 0, -1, 999}) {
        helpWindow->showTopic(index);
        EXPECT_EQ(shownPage(), 372) << index;
        EXPECT_EQ(helpWindow->currentTopic()->current, 1) << index;
    }
}

TEST_F(HelpWindow, PagingStopsAtBothEndsOfATopic)
{
    helpWindow->showTopic(371);
    // Going back from the first page must neither wrap to 376 nor empty the window.
    helpWindow->prevPage();
    EXPECT_EQ(shownPage(), 371) << "nothing before the first page";
    // Five steps lead from 371 to 376, and each must move exactly one page.
    for (int page = 372; page <= 376; ++page) {
        helpWindow->nextPage();
        EXPECT_EQ(shownPage(), page);
    }
    helpWindow->nextPage();
    EXPECT_EQ(shownPage(), 376) << "nothing after the last page";
    helpWindow->prevPage();
    EXPECT_EQ(shownPage(), 375);
}

TEST_F(HelpWindow, CounterAndArrowsFollowThePage)
{
    // The expected name is read from the page itself, so the test does not depend on the wording
    // in the layout.
    const std::u16string smoothie = textOf(pageRoot(tree::TREE_HELP_SMOOTHIE_2)->firstChild);
    struct Case {
        int page;
        const char16_t* counter; // null: hidden
        bool prev, next;
    } cases[] = {
        {391, nullptr, false, false}, // a topic of one page
        {371, u"1 / 6", false, true}, {373, u"3 / 6", true, true},
        {376, u"6 / 6", true, false}, {388, u"2 / 2", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        helpWindow->showTopic(c.page);
        // The counter and arrows are compared only after this step.
        step();
        EXPECT_EQ(shown(wid::W_HELP_PAGE_COUNT), c.counter != nullptr);
        // A hidden counter has no expected text, so only its visibility is checked. Otherwise the
        // text is current + 1 and the page count: page 373 has current 2 in a topic of six and
        // reads "3 / 6".
        if (c.counter) {
            EXPECT_EQ(textOf(frame(wid::W_HELP_PAGE_COUNT)), c.counter);
        }
        EXPECT_EQ(shown(wid::W_HELP_PREV), c.prev);
        EXPECT_EQ(shown(wid::W_HELP_NEXT), c.next);
        // The surrounding navigation shows as soon as one arrow does. Page 371 has only the next
        // arrow and still shows it, while page 391 has neither and hides it.
        EXPECT_EQ(shown(wid::W_HELP_NAVIGATION), c.prev || c.next);
        EXPECT_EQ(shown(wid::W_HELP_MORE), c.prev || c.next);
    }
    helpWindow->showTopic(373);
    step();
    EXPECT_EQ(arrowText(wid::W_HELP_PREV), smoothie) << "named after the page it leads to";
    EXPECT_EQ(arrowText(wid::W_HELP_NEXT), textOf(pageRoot(tree::TREE_HELP_SMOOTHIE_4)->firstChild));
}

TEST_F(HelpWindow, APageWithoutATitleTextIsNotNamed)
{
    // Page 372 with its title moved to the end: its first child is a picture.
    load([](uic::UiFile& ui) {
        auto& c = ui.trees[tree::TREE_HELP_SMOOTHIE_2].root.children;
        // The first child moves behind the others: title, a, b becomes a, b, title. Nothing is
        // removed, so the page differs only in what its first child is.
        std::rotate(c.begin(), c.begin() + 1, c.end());
    });
    helpWindow->showTopic(372);
    EXPECT_EQ(title(), u"");
    helpWindow->showTopic(371);
    step();
    EXPECT_FALSE(shown(wid::W_HELP_NEXT)) << "no arrow to a page without a name";
    // Page 371 is the first of its topic and has no previous arrow either, so hiding the next
    // arrow leaves nothing to navigate with. The counter depends on the number of pages and stays.
    EXPECT_FALSE(shown(wid::W_HELP_NAVIGATION));
    EXPECT_TRUE(shown(wid::W_HELP_PAGE_COUNT));
    helpWindow->nextPage();
    EXPECT_EQ(shownPage(), 372) << "the page is still there to go to";
}

TEST_F(HelpWindow, ItsClipIsOwnedAndKeptAcrossSteps)
{
    UIrect* clip = helpWindow->clipRect;
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->w, 582);
    EXPECT_EQ(clip->h, 483);
    helpWindow->showTopic(357);
    // Several steps show that the margin is applied once and does not add up. Ten units on each
    // side give x = -10 and w = 582 + 20 = 602; adding it in each of the five steps would give
    // 682. The pointer must stay the same too, so the rectangle is changed in place.
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_EQ(helpWindow->clipRect, clip);
    EXPECT_EQ(clip->x, -10);
    EXPECT_EQ(clip->y, -10);
    EXPECT_EQ(clip->w, 602);
    EXPECT_EQ(clip->h, 503);
}

TEST_F(HelpWindow, ThePagesOwnContextReachesTheWindow)
{
    UIwidget* close = uiResources->findWidget(tree::TREE_HELP_CLOSE, wid::W_HELP_CLOSE);
    helpWindow->showTopic(357);
    // The same context is used again after later showTopic() calls, so it belongs to the window's
    // player and has to survive a change of page.
    UIcontext* context = helpWindow->player().context;
    ASSERT_NE(context, nullptr);
    context->runEventList(evl::EVL_HELP_SHOW_CLOSE);
    EXPECT_TRUE(close->isVisible());
    context->runEventList(evl::EVL_HELP_HIDE_CLOSE);
    EXPECT_FALSE(close->isVisible());
    // Shows the button once more, so that the change of page below has something to hide.
    context->runEventList(evl::EVL_HELP_SHOW_CLOSE);
    helpWindow->showTopic(362);
    EXPECT_FALSE(close->isVisible()) << "a new page hides the close button";

    // A page's sequence runs on the window's player and starts again on 243.
    UISequence* sequence = uiResources->sequences.get(seq::SEQ_HELP_FIREWORK_2);
    EXPECT_TRUE(helpWindow->player().isRunning(sequence));
    helpWindow->showTopic(391);
    EXPECT_FALSE(helpWindow->player().isRunning(sequence)) << "stopped when its page goes";
    helpWindow->showTopic(362);
    // Stopped by hand while its page stays up, so that only the restart event can account for it
    // running again.
    helpWindow->player().stop(sequence);
    context->runEventList(evl::EVL_HELP_RESTART_SEQUENCE);
    step();
    EXPECT_TRUE(helpWindow->player().isRunning(sequence));
}

// A page's tree that already hangs elsewhere is not taken from there; the
// window still names it and runs its sequence.
TEST_F(HelpWindow, APageHangingElsewhereStaysWhereItIsAndItsSequenceStillRuns)
{
    UIwidget elsewhere(UIrect{0, 0, 800, 600});
    UIwidget* page = pageRoot(362);
    ASSERT_TRUE(elsewhere.addChild(page));
    helpWindow->showTopic(362);
    EXPECT_EQ(page->parent, &elsewhere);
    // Page 362 is the current one, yet the window holds no child, because the tree kept its other
    // parent.
    EXPECT_EQ(helpWindow->firstChild, nullptr);
    EXPECT_EQ(title(), textOf(page->firstChild));
    EXPECT_TRUE(helpWindow->player().isRunning(uiResources->sequences.get(seq::SEQ_HELP_FIREWORK_2)));
    helpWindow->showTopic(391);
    // The page belongs to the layout and outlives this local widget, so it has to be taken off
    // before the local is destroyed.
    elsewhere.removeChild(page);
}

TEST_F(HelpWindow, ClosingEmptiesTheWindowAndLeavesThePagesToTheLayout)
{
    helpWindow->showTopic(379);
    // Moves on to 380, so the close has to release the page on show and not merely the first one
    // of the topic.
    helpWindow->nextPage();
    helpWindow->closeTopic();
    EXPECT_EQ(helpWindow->currentTopic(), nullptr);
    EXPECT_EQ(helpWindow->firstChild, nullptr);
    EXPECT_EQ(pageRoot(380)->parent, nullptr);
    step();
    for (int id : {wid::W_HELP_NAVIGATION, wid::W_HELP_PREV, wid::W_HELP_NEXT, wid::W_HELP_PAGE_COUNT})
        EXPECT_FALSE(shown(id)) << id;
    helpWindow->showTopic(379);
    // The window was closed on 380, but asking for 379 starts there: the earlier position is not
    // kept.
    EXPECT_EQ(shownPage(), 379) << "shown again from the page asked for";
}

TEST_F(HelpWindow, DeletingTheWindowWithAPageShownFreesNothingOfTheLayout)
{
    helpWindow->showTopic(384);
    UIwidget* page = pageRoot(384);
    // Counted before the window is deleted, to compare with the same tree afterwards.
    const int pageWidgets = page->countDescendants();
    removeGameWidgets(); // deletes the window, the page still on it
    EXPECT_EQ(helpWindow, nullptr);
    EXPECT_EQ(page->parent, nullptr);
    EXPECT_EQ(page->countDescendants(), pageWidgets);
    // The resource set then deletes the page with the rest of its trees; under
    // the address sanitiser a second free or a use after free fails here.
    delete uiResources;
    uiResources = nullptr;
}

TEST_F(HelpWindow, ClosingBeforeTheInstallDoesNothing)
{
    load(nullptr, false);
    EXPECT_FALSE(gameWidgetsInstalled());
    UIwidget* placeholder = uiResources->findWidget(tree::TREE_HELP_WINDOW, wid::W_HELP_CONTENT);
    // This window is the test's own and is not the installed one. closeTopic() therefore leaves it
    // alone, and the topic is still current afterwards.
    auto* window = new HelpW(placeholder);
    window->showTopic(357);
    window->closeTopic();
    EXPECT_EQ(window->currentTopic()->pages[0].treeIndex, 357) << "nothing was installed to close";
    // The window is taken off its placeholder before it is deleted, since the placeholder lives on
    // with the layout. Deleting the window must also release page 357, which the last check
    // confirms.
    placeholder->removeChild(window);
    delete window;
    EXPECT_EQ(pageRoot(357)->parent, nullptr);
}

TEST_F(HelpWindow, ScreenEventsDriveTheInstalledWindow)
{
    struct Case {
        int id;
        int page;
    } cases[] = {{253, 357}, {254, 371}, {255, 379}, {256, 377}, {257, 387}, {258, 384},
                 {246, 391}, {250, 391}, {254, 371}, {249, 372}, {249, 373}, {248, 372}};
    // The cases run on one window, so their order matters: 254 opens page 371, the two 249 events
    // go on to 372 and 373, and 248 goes back to 372.
    for (const Case& c : cases) {
        EXPECT_TRUE(helpScreenEvent(c.id)) << c.id;
        EXPECT_EQ(shownPage(), c.page) << "after " << c.id;
    }
    // Event 243 restarts a sequence through the page's own context, but as a screen event it is
    // refused like the others here. None of them may move the window away from 372.
    for (int id : {243, 245, 247, 251, 252, 259, 5})
        EXPECT_FALSE(helpScreenEvent(id)) << id;
    EXPECT_EQ(shownPage(), 372);

    removeGameWidgets();
    EXPECT_TRUE(helpScreenEvent(253)) << "still the window's event, with no window to show";
}

// The memory-pairs pages show the cards as the board does, square (its tiles
// are 90 x 90), however flat the card's picture is in its sheet.
TEST_F(HelpWindow, TheMemoryPairsPagesShowSquareCards)
{
    const UIrect* card = uiResources->rects.get(rect::RECT_WHOLE_SNAP);
    ASSERT_NE(card, nullptr);
    int cards = 0;
    for (int page : {tree::TREE_HELP_PAIRS_1, tree::TREE_HELP_PAIRS_2})
        for (UIwidget* w = pageRoot(page)->firstChild; w; w = w->nextSibling) {
            // A picture counts as a card only when all four values of its source rectangle equal
            // the card's. Text, plain widgets and other pictures are passed over.
            auto* image = dynamic_cast<UIwidgetI*>(w);
            if (!image || image->sourceRect.x != card->x || image->sourceRect.y != card->y ||
                image->sourceRect.w != card->w || image->sourceRect.h != card->h)
                continue;
            ++cards;
            EXPECT_FLOAT_EQ(image->w, image->h) << "a card on page " << page;
        }
    // Without this the test would pass with no card found at all.
    EXPECT_GT(cards, 0);
}
