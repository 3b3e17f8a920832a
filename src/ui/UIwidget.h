#pragma once
// The widget tree: every screen, panel, button, text and picture outside the
// 3D scene is a UIwidget node. A widget owns its children (a singly linked
// list); clicks become event-list runs or listener calls through UIcontext.
// Main thread only, except that the resource loader builds trees on its
// thread before the main thread ever sees them.
#include <cstdint>

#include "render/UIrect.h"

class QMGraphics;
class UIResourceSet;
class UISequence;
class UISequencePlayer;
class UIwidget;

// A point in the coordinate space of the parent of the widget asked.
struct UIpoint {
    int x = 0;
    int y = 0;
};

// Receives click ids from 0x7000 up and the values of user events.
class UIeventListener {
public:
    virtual ~UIeventListener() = default;
    virtual int onEvent(int id) = 0;
};

constexpr int UI_LISTENER_ID_BASE = 0x7000;

// What clicks and events dispatch to. Any of the three may be null, and the
// matching dispatch then does nothing.
struct UIcontext {
    UIeventListener* listener = nullptr;
    UISequencePlayer* sequencePlayer = nullptr;
    UIResourceSet* resources = nullptr;

    // The listener's answer; 0 without a listener.
    int sendEvent(int id);
    // Fires event list #index of the resource set.
    void runEventList(int index);
    // On the context's player: 100 ms later when delayed, else at once.
    void startSequence(UISequence* sequence, bool delayed);
};

class UIwidget {
public:
    enum Flag : int {
        FlagVisible = 1,
        FlagEnabled = 2,
        FlagNotifyDetach = 4,
        FlagNoHit = 8,
        // A box that takes every click while it shows (the layout's `modal`).
        FlagModal = 16,
    };
    static constexpr int kFlashMs = 250;

    explicit UIwidget(const UIrect& rect);
    UIwidget(const UIwidget&) = delete;
    UIwidget& operator=(const UIwidget&) = delete;

    // ---- Virtual operations, in slot order. ----
    virtual int getType() const { return 0; }
    // Deletes the children too; a widget with a parent must be removed from it first.
    virtual ~UIwidget();
    // A copy of this widget and its subtree, of the widget's own class.
    virtual UIwidget* clone() const;
    virtual void onDetach();
    virtual void update(int ms);
    virtual void drawSelf(QMGraphics* g);
    virtual void draw(QMGraphics* g);
    virtual bool isClickable() const { return true; }

    // Sets the absolute place of this widget and of everything below it from
    // the relative places, and nothing else: what a draw of a tree that
    // stands under no root needs, where an update would also run the widgets'
    // timers, hover and input.
    void place();

    // ---- Tree operations. ----
    bool addChild(UIwidget* child);
    bool addChildFront(UIwidget* child);
    bool removeChild(UIwidget* child);
    UIwidget* findById(int id);
    void setEnabled(bool on);
    void setVisible(bool on);
    int countDescendants() const;
    bool isDescendantOf(const UIwidget* other) const;

    bool isVisible() const { return flags & FlagVisible; }
    bool isEnabled() const { return flags & FlagEnabled; }
    // The root of the tree this widget belongs to (itself without a parent).
    UIwidget* root();

    // ---- Hit tests and clicks; points in the parent's coordinates. ----
    UIwidget* hitTestClickable(UIpoint p);
    UIwidget* hitTestTopmost(UIpoint p);
    // Asked of a root: the widget a click at p would fire, or null.
    UIwidget* clickTarget(UIpoint p);
    // Asked of a root: the id dispatched, or -1.
    int click(UIpoint p, UIcontext& context);
    bool contains(UIpoint p) const;

    // Makes this widget the one that alone sees button edges; answers the previous one.
    UIwidget* captureMouse();
    void releaseMouse();

    // ---- Members (read and written directly by game code). ----
    float hitWidth, hitHeight;
    float x, y, w, h;
    float absX = 0.0f, absY = 0.0f;
    UIrect* clipRect = nullptr; // owned; relative to the absolute position
    UIwidget* parent = nullptr;
    UIwidget* firstChild = nullptr;
    UIwidget* nextSibling = nullptr;
    int16_t clickId = -1;    // -1 none; below 0x7000 an event list; else a listener id
    int16_t keepClickId = 0; // 0: the first click clears the click id
    int flags = FlagVisible | FlagEnabled;
    uint16_t resourceId = 0;
    int16_t flashTimer = 0;
    int alpha = 256;

protected:
    // Clones of the children appended to copy, in order.
    void cloneChildrenInto(UIwidget* copy) const;
    // The base clone's copies (rectangle, clip, click id, flags) onto another widget.
    void copyBaseInto(UIwidget* copy) const;
    // Applies this widget's clip to the renderer, remembering the old one in saved.
    // limitToSurface intersects the result with the renderer's surface.
    void pushClip(QMGraphics* g, int saved[4], bool limitToSurface) const;
    static void popClip(QMGraphics* g, const int saved[4]);
    // The base drawing pass minus the visibility test and the alpha handling.
    void drawContent(QMGraphics* g);
};

// ---- The UI runtime ----

// The full-screen root of the live UI, and the main sequence player's root.
extern UIwidget* uiMainRoot;
// Set during a frame when the pointer is over an enabled clickable widget.
extern bool uiPointerOverClickable;
// The widget that alone receives mouse button edges while set.
extern UIwidget* uiCapturedWidget;

// The boxes that alone answer the pointer while they show (a question, the
// pause page, a popup): the game names them every step from the current
// screen, and while they are named the pointer lights only what lies inside
// one of them, as only they take its clicks. held is false when the screen
// holds nothing; held with no box lights nothing at all.
void uiSetPointerBoxes(bool held, UIwidget* const* boxes, int count);
// Whether the pointer may light w: nothing is held, or w lies in a held box.
bool uiPointerReaches(const UIwidget* w);

namespace UIroot {

// Called by the applet's start with its size: game clock, random warm-up,
// hover-exclusion list, input state, and the main root of width x height.
void startup(int width, int height);
// Deletes the input state and the main root (its children are not deleted:
// they belong to the resource set and the game).
void shutdown();

// Draws (t & 255) + 1 values from the program's generator and drops them.
void seedRandom(unsigned milliseconds);
void seedRandom();

// Up to 8 click ids whose widgets never set uiPointerOverClickable.
void createHoverExclusionList();
bool isHoverExcluded(int id);
// Adds an id; false when the list is full (no code of the game adds any).
bool addHoverExclusion(int id);

} // namespace UIroot
