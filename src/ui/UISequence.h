#pragma once
// Timed UI animations: a sequence has one track per animated widget, each a
// list of keys (time in tenths of a second, position, alpha, optional scale,
// easing, event list). A player advances the running sequences by the game's
// fixed steps. Main thread only.
#include <cstdint>
#include <vector>

class QMBuffer;
class UIResourceSet;
class UIwidget;
class UISequencePlayer;
struct UIcontext;

struct UISequenceKey {
    int eventList = -1;
    int alpha = 255;
    int16_t time = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint8_t easing = 0;
    uint8_t flags = 0; // 0: the widget is removed while this key is in force
    float scale = 1.0f;
};

struct UISequenceTrack {
    bool hasScale = false;
    UIwidget* widget = nullptr;
    int16_t lastFired = -1;
    int anchor = 0;
    std::vector<UISequenceKey> keys;
};

class UISequence {
public:
    UISequencePlayer* player = nullptr;
    bool paused = false;
    int length = 0; // largest key time + 1, tenths
    std::vector<UISequenceTrack> tracks;

    // A track naming a missing widget, or a short read, fails.
    bool read(QMBuffer& in, UIResourceSet& set);
    // Applies the sequence at local time tenths + fraction; true while that
    // time is before the end.
    bool evaluate(int tenths, float fraction, UIcontext& context);

    static float ease(int easing, float u);
};

class UISequencePlayer {
public:
    // The context is shared with the game, which may change it later.
    explicit UISequencePlayer(UIcontext* context);
    ~UISequencePlayer();
    UISequencePlayer(const UISequencePlayer&) = delete;
    UISequencePlayer& operator=(const UISequencePlayer&) = delete;

    void start(UISequence* sequence, int delayMs);
    void startNow(UISequence* sequence) { start(sequence, 0); }
    void stop(UISequence* sequence);
    void stopAll();
    bool isRunning(const UISequence* sequence) const;
    // Whether any sequence runs or waits to start.
    bool busy() const;
    // Whether a sequence started here and not yet over takes w away: its
    // track for w ends with a key that removes the widget.
    bool takesAway(const UIwidget* w) const;
    void advance(int ms);

    UIwidget* root; // receives animated widgets that have no parent
    UIcontext* context;
    int64_t elapsed = 0; // ms, counted only while not paused
    bool paused = false;

private:
    struct Node {
        int64_t start = 0;
        UISequence* sequence = nullptr;
        Node* next = nullptr;
        bool dead = false;
    };

    Node* takeNode();
    static void append(Node*& head, Node* node);
    void freeList(Node*& head);
    void reap(Node*& head);
    Node* findLive(Node* head, const UISequence* sequence) const;

    Node* active_ = nullptr;
    Node* pending_ = nullptr;
    Node* free_ = nullptr;
    // Event lists fired by keys run inside advance and may stop, start or
    // advance sequences again. While a walk is under way nodes are only
    // marked dead and are freed when the outermost advance ends.
    int advancing_ = 0;
};
