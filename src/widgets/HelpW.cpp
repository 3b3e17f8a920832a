/*
 * Keeps the help pages in topics, each with its own current page, and shows one page at a time by
 * hanging its widget tree in the window and starting its sequence. Screen events enter through
 * helpScreenEvent, which picks a topic or a step; those calls move the topic's current index and
 * end in showCurrentPage. Events from the sequences arrive in onEvent. Each update then rebuilds
 * the arrows and the counter from the current topic, so no other method has to keep them in step.
 * Pages and frame widgets belong to the layout and are only borrowed.
 */
#include "widgets/HelpW.h"

#include "state/TextFormat.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetT.h"
#include "widgets/Installer.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

namespace {

using namespace uires;

// The clip of the pages, and the wider one the window keeps while it runs so
// that pages may reach a little past the frame.
constexpr UIrect kPageClip{0, 0, 582, 483};
// Ten units more than kPageClip on every side: it runs from -10 to 592 across and from -10 to 493
// down.
constexpr UIrect kRunningClip{-10, -10, 602, 503};

// The ids the screens send for the window.
enum HelpEvent : int {
    // helpScreenEvent tests these ids before the registered topics, so a game's topic needs an
    // event id outside this list to be reachable.
    ShowDefault = 246,
    Prev = 248,
    Next = 249,
    ShowFirst = 250,
};

// The window's own topic.
constexpr HelpPageId kBasics[] = {{tree::TREE_HELP_BASICS}};

// The games' topics' pages, by the event that shows them.
KeyedTable<std::span<const HelpPageId>, HelpW::kTopics> topics;

void show(UIwidget* w, bool on)
{
    if (w)
        w->setVisible(on);
}

// The page's title: its root's first child when that is a text widget.
const char16_t* pageTitle(const HelpPage& p)
{
    // A null title also keeps the arrow to this page hidden, because nameOnArrow then reports
    // false.
    if (!p.root)
        return nullptr;
    UIwidgetT* t = asText(p.root->firstChild);
    return t ? t->text : nullptr;
}

} // namespace

// Its treeIndex of -1 is what callers test for. Being static, it can be returned by reference like
// a real page.
const HelpPage HelpTopic::kNoPage{};

bool HelpTopic::addPage(int treeIndex, int sequenceIndex)
{
    if (pageCount >= kMaxPages)
        return false;
    if (current == -1)
        current = 0;
    HelpPage& p = pages[pageCount++];
    p.treeIndex = treeIndex;
    p.sequenceIndex = sequenceIndex;
    // The pointers are looked up once, here, so a page added while uiResources is null stays
    // without a tree and a sequence.
    p.root = uiResources ? uiResources->widgetTrees.get(treeIndex) : nullptr;
    p.sequence = uiResources ? uiResources->sequences.get(sequenceIndex) : nullptr;
    return true;
}

bool HelpTopic::selectPage(int treeIndex)
{
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].treeIndex == treeIndex) {
            current = i;
            return true;
        }
    // A failed search leaves current as it was, so showTopic can try one topic after another
    // without disturbing their positions.
    return false;
}

const HelpPage& HelpTopic::currentPage() const
{
    return current >= 0 && current < pageCount ? pages[current] : kNoPage;
}

const HelpPage& HelpTopic::prevPage(bool move)
{
    // This covers an empty topic (current is -1) as well as the first page.
    if (current <= 0 || current >= pageCount)
        return kNoPage;
    if (move)
        --current;
    // With current at 2, both forms return pages[1]; only the moving one leaves current at 1.
    return pages[move ? current : current - 1];
}

const HelpPage& HelpTopic::nextPage(bool move)
{
    // The last page has no successor: with 3 pages and current at 2, 2 + 1 reaches pageCount.
    if (current < 0 || current + 1 >= pageCount)
        return kNoPage;
    if (move)
        ++current;
    return pages[move ? current : current + 1];
}

HelpW::HelpW(UIwidget* placeholder)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0}), player_(&context_)
{
    // The context must name this window as its listener for the sequences' events to reach
    // onEvent.
    context_.listener = this;
    context_.sequencePlayer = &player_;
    context_.resources = uiResources;
    player_.root = this;
    clipRect = new UIrect(kPageClip);
    appendTo(placeholder, this);

    // The basics go in first, and since addTopic inserts at the front, they end up last in the
    // list.
    addTopic(kBasics);
    for (int i = 0; i < topics.size(); ++i)
        addTopic(topics.at(i));

    if (uiResources) {
        UIResourceSet& ui = *uiResources;
        title_ = asText(ui.findWidgetPath(tree::TREE_HELP_WINDOW, wid::W_HELP_TITLE_AREA, wid::W_HELP_TITLE));
        navigation_ = ui.findWidget(tree::TREE_HELP_WINDOW, wid::W_HELP_NAVIGATION);
        prevArrow_ = ui.findWidget(tree::TREE_HELP_WINDOW, wid::W_HELP_PREV);
        nextArrow_ = ui.findWidget(tree::TREE_HELP_WINDOW, wid::W_HELP_NEXT);
        more_ = ui.findWidget(tree::TREE_HELP_WINDOW, wid::W_HELP_MORE);
        counter_ = asText(ui.findWidget(tree::TREE_HELP_WINDOW, wid::W_HELP_PAGE_COUNT));
        closeButton_ = ui.findWidget(tree::TREE_HELP_CLOSE, wid::W_HELP_CLOSE);
    }
}

HelpW::~HelpW()
{
    // The children are the layout's page trees, and widgets the page
    // sequences moved here: the resource set owns them all, so they leave
    // before the base would delete them.
    while (firstChild)
        removeChild(firstChild);
    player_.stopAll();
    while (first_) {
        HelpTopic* next = first_->next;
        delete first_;
        first_ = next;
    }
}

// The window copies the table into its own topics only when it is built, so a later registration
// or a call to forgetTopics does not change the pages of a window that already exists.
bool HelpW::registerTopic(int event, std::span<const HelpPageId> pages) { return topics.set(event, pages); }

void HelpW::forgetTopics() { topics.clear(); }

void HelpW::addTopic(std::span<const HelpPageId> pages)
{
    auto* t = new HelpTopic();
    for (const HelpPageId& p : pages)
        t->addPage(p.tree, p.sequence);
    // New topics go in front, so the list runs from the last topic back.
    t->next = first_;
    first_ = t;
}

void HelpW::showTopic(int treeIndex)
{
    // The walk starts at the topic added last, so a tree listed in two topics opens in the later
    // one.
    for (HelpTopic* t = first_; t; t = t->next)
        if (t->selectPage(treeIndex)) {
            current_ = t;
            showCurrentPage();
            return;
        }
}

// Goes by the basics' tree rather than by first_, which points to the topic added last.
void HelpW::showFirstTopic() { showTopic(tree::TREE_HELP_BASICS); }

void HelpW::showDefaultTopic() { showTopic(tree::TREE_HELP_BASICS); }

void HelpW::prevPage()
{
    // Asks without moving first, so at the first page nothing is shown anew and the running
    // sequence is not started over.
    if (current_ && current_->prevPage(false).treeIndex != -1) {
        current_->prevPage(true);
        showCurrentPage();
    }
}

void HelpW::nextPage()
{
    if (current_ && current_->nextPage(false).treeIndex != -1) {
        current_->nextPage(true);
        showCurrentPage();
    }
}

void HelpW::closeTopic()
{
    if (!gameWidgetsInstalled())
        return;
    // With no current topic, showCurrentPage stops the player, detaches the page and returns
    // early; the next update leaves the arrows and the counter hidden.
    current_ = nullptr;
    showCurrentPage();
}

void HelpW::showCloseButton(bool on) { show(closeButton_, on); }

int HelpW::onEvent(int id)
{
    switch (id) {
    // Only noted here and carried out by the next update, since the request comes from a sequence
    // of the very player that has to be stopped.
    case kRestartSequence: restartSequence_ = true; break;
    case kShowClose: showCloseButton(true); break;
    case kHideClose: showCloseButton(false); break;
    default: break;
    }
    return 0;
}

void HelpW::showCurrentPage()
{
    // Drops a restart that the previous page asked for, which would otherwise start the new page's
    // sequence twice.
    restartSequence_ = false;
    showCloseButton(false);
    player_.stopAll();
    player_.advance(0);
    while (firstChild)
        removeChild(firstChild);
    if (!current_)
        return;
    // A page whose tree the layout lacks leaves the window empty, but it stays current, so the
    // arrows and the counter still work from it.
    const HelpPage& p = current_->currentPage();
    if (!p.root)
        return;
    if (title_) {
        const char16_t* t = pageTitle(p);
        title_->setTextRaw(t ? t : u"", true);
    }
    // A page that hangs elsewhere stays there: only its title and its
    // sequence come to the window.
    addChild(p.root);
    p.root->update(0);
    if (p.sequence)
        player_.startNow(p.sequence);
}

bool HelpW::nameOnArrow(UIwidget* arrow, const HelpPage& page)
{
    const char16_t* title = pageTitle(page);
    if (!title)
        return false;
    // The caption is the arrow's second child. The result depends on the page's title alone: an
    // arrow without a caption still counts as named.
    if (arrow && arrow->firstChild)
        if (UIwidgetT* t = asText(arrow->firstChild->nextSibling))
            t->setTextRaw(title, true);
    return true;
}

void HelpW::update(int ms)
{
    // The clip is the window's own: written in place, never made anew.
    *clipRect = kRunningClip;
    // Everything is hidden first and shown again below when it applies, so nothing stays visible
    // from a former page or topic.
    for (UIwidget* w : {navigation_, prevArrow_, nextArrow_, more_, static_cast<UIwidget*>(counter_)})
        show(w, false);
    if (current_) {
        if (current_->pageCount > 1 && counter_) {
            char16_t text[32];
            // The index counts from 0 and the text from 1: the first of three pages reads "1 / 3".
            formatText(text, 32, "%d / %d", current_->current + 1, current_->pageCount);
            counter_->setTextRaw(text, true);
            counter_->setVisible(true);
        }
        // Either neighbour is enough to show the shared navigation_ and more_ widgets; each arrow
        // itself depends on its own neighbour.
        const auto arrow = [this](UIwidget* w, const HelpPage& neighbour) {
            if (neighbour.treeIndex == -1 || !nameOnArrow(w, neighbour))
                return;
            show(navigation_, true);
            show(more_, true);
            show(w, true);
        };
        arrow(prevArrow_, current_->prevPage(false));
        arrow(nextArrow_, current_->nextPage(false));
    }
    // Runs before the advance below, so the restarted sequence already receives this frame's time.
    if (restartSequence_) {
        restartSequence_ = false;
        player_.stopAll();
        player_.advance(0);
        if (current_)
            if (UISequence* s = current_->currentPage().sequence)
                player_.startNow(s);
    }
    player_.advance(ms);
    UIwidget::update(ms);
}

bool helpScreenEvent(int id)
{
    int topicPage = -1;
    // The id is judged before the window is looked at, so the answer is the same whether or not a
    // window exists.
    switch (id) {
    case ShowDefault:
    case ShowFirst:
    case Prev:
    case Next: break;
    default: {
        // A game's topic, at its first page.
        const std::span<const HelpPageId>* pages = topics.find(id);
        if (!pages)
            return false;
        // A topic registered without pages keeps topicPage at -1; its event still counts as
        // handled.
        if (!pages->empty())
            topicPage = pages->front().tree;
        break;
    }
    }
    if (!helpWindow)
        return true;
    switch (id) {
    case ShowDefault: helpWindow->showDefaultTopic(); break;
    case ShowFirst: helpWindow->showFirstTopic(); break;
    case Prev: helpWindow->prevPage(); break;
    case Next: helpWindow->nextPage(); break;
    default: helpWindow->showTopic(topicPage); break;
    }
    return true;
}
