#pragma once
// The help window: illustrated pages, each a widget tree of the layout with
// an optional sequence that animates it, grouped into topics. The window
// shows one page of one topic at a time, names the neighbouring pages on its
// arrows and counts the pages of topics that have more than one. The front
// screen and the level screen drive it through their events; the page
// sequences talk to it through the window's own UI context. The first topic,
// the basics, is the window's own; each game registers its topic with its
// parts (registerTopic).
#include <span>

#include "ui/UISequence.h"
#include "ui/UIwidget.h"

class UIwidgetT;

// One page: a widget tree of the layout and the sequence that animates it,
// looked up when the page is added (null when the layout lacks them).
struct HelpPage {
    int treeIndex = -1;
    int sequenceIndex = -1;
    UIwidget* root = nullptr;
    UISequence* sequence = nullptr;
};

// A topic: up to ten pages, one of them current, linked to the next topic.
class HelpTopic {
public:
    static constexpr int kMaxPages = 10;
    // Stands for a page that is not there.
    static const HelpPage kNoPage;

    // False when the topic is full. The first page added becomes current.
    bool addPage(int treeIndex, int sequenceIndex);
    // Makes the page of that tree current; false when the topic has none.
    bool selectPage(int treeIndex);
    const HelpPage& currentPage() const;
    // The page before (after) the current one, or kNoPage; with move set it
    // becomes the current page.
    const HelpPage& prevPage(bool move);
    const HelpPage& nextPage(bool move);

    HelpPage pages[kMaxPages];
    int pageCount = 0;
    int current = -1;
    HelpTopic* next = nullptr;
};

// A page as a game names it: the layout's tree and the sequence that
// animates it (-1: none).
struct HelpPageId {
    int tree;
    int sequence = -1;
};

class HelpW : public UIwidget, public UIeventListener {
public:
    // A game's topic: the event the screens send to show it (at its first
    // page) and its pages, kept by reference. The window made after the
    // registration lists it after the basics, in registration order; a
    // topic registered again replaces its pages. False past kTopics topics.
    static constexpr int kTopics = 8;
    static bool registerTopic(int event, std::span<const HelpPageId> pages);
    // Forgets every registered topic (the layer's reset).
    static void forgetTopics();

    // Ids sent by the page sequences through the window's context.
    static constexpr int kRestartSequence = 243;
    static constexpr int kShowClose = 244;
    static constexpr int kHideClose = 245;

    // Covers the placeholder and is appended to it.
    explicit HelpW(UIwidget* placeholder);
    // The pages are the layout's trees: they are detached, never deleted.
    ~HelpW() override;
    void update(int ms) override;
    void drawSelf(QMGraphics*) override {}
    bool isClickable() const override { return true; }
    int onEvent(int id) override;

    // Shows the first topic holding the page of that tree, at that page;
    // changes nothing when no topic holds it.
    void showTopic(int treeIndex);
    // Both show the first topic's page.
    void showFirstTopic();
    void showDefaultTopic();
    void prevPage();
    void nextPage();
    // Empties the window. Does nothing unless the game widgets were
    // installed, so the shut-down after a failed load is safe.
    void closeTopic();
    void showCloseButton(bool show);

    HelpTopic* firstTopic() const { return first_; }
    HelpTopic* currentTopic() const { return current_; }
    UISequencePlayer& player() { return player_; }

private:
    void addTopic(std::span<const HelpPageId> pages);
    void showCurrentPage();
    // Names the neighbouring page on an arrow; false when the page has no title.
    static bool nameOnArrow(UIwidget* arrow, const HelpPage& page);

    HelpTopic* first_ = nullptr;
    HelpTopic* current_ = nullptr;
    UIcontext context_;
    UISequencePlayer player_;
    bool restartSequence_ = false;

    // The frame's widgets in the layout (null when missing).
    UIwidgetT* title_ = nullptr;
    UIwidget* navigation_ = nullptr;
    UIwidget* prevArrow_ = nullptr;
    UIwidget* nextArrow_ = nullptr;
    UIwidget* more_ = nullptr;
    UIwidgetT* counter_ = nullptr;
    UIwidget* closeButton_ = nullptr;
};

// The help events of the screens that carry the window: true when the id is
// one of them (it is then handled, by the installed window if there is one).
bool helpScreenEvent(int id);
