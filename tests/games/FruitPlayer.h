#pragma once
// A scripted player of the Smoothie Stall that plays as a careful person: it
// serves a customer whose order the blender holds, else fills the blender
// for the first customer it can make an order for with whole pictures that
// lie free on top of their columns, else finishes a picture by laying a loose
// upper half on its lower half, else empties a blender nobody can be served
// from, else feeds a tube. It only touches tiles that stand still.
//
// The choice is a plain function of what is on the screen, so a seeded run
// makes the same moves every time. The caller performs each move with real
// mouse input (a push is a click on the part of the tube's button that no
// customer stands in front of).

class FruitGame;

struct FruitMove {
    enum Kind { None, Click, Drag, Push, Eject } kind = None;
    int x = 0, y = 0;   // the click, the push, or where the drag starts
    int x2 = 0, y2 = 0; // where the drag ends
    int column = -1;    // the tube to push
};

class FruitPlayer {
public:
    FruitMove next(const FruitGame& game);

    // A point on column c's tube button that no customer stands in front of,
    // looked for from the tube's top down; false while customers hide it all.
    static bool tubePoint(const FruitGame& game, int c, int& x, int& y);

    int serves = 0, fills = 0, joins = 0, digs = 0, pushes = 0, ejects = 0;
    // Steps to wait before the next push, so the tubes are not hammered.
    int pushWait = 0;
    // Calls since the last move that served, filled, joined or dug.
    int idle = 0;
};
