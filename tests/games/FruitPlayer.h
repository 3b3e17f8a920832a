#pragma once
// A scripted player of the Smoothie Stall that plays as a competent person.
// Each call it looks at the counter, the blender and the board, and:
// - serves a customer whose order the blender holds;
// - empties a blender that no customer at the counter can be served from;
// - picks the customer it can fill soonest (the most pressing first among
//   equals, passing over one whose patience will not last), and brings the
//   fruit that order lacks: a whole picture of it into the blender, or the
//   next step of building one on the board (the cheapest place for it, where
//   pieces already stand right, clearing what lies on them, laying the next
//   piece, digging a buried piece free), for pictures of every shape;
// - while that waits (the blender pours, a piece has not come yet) it
//   prepares the other customers' fruit, and else finishes any picture one
//   move completes;
// - first of all takes the top off a full column, and a wide picture off a
//   fed and an unfed column (a push under one of them would part it);
// - empties the blender when nothing has helped for long, and feeds a tube
//   only when nothing else helps and the board has room.
// Everything it sets aside goes where it buries nothing wanted, never onto a
// nearly full column. It only touches tiles that stand still, waits while
// the screen's sequences play (the stall takes no input then), and puts
// down with a click a piece the stall kept in the hand.
//
// The choice is a plain function of what is on the screen, so a seeded run
// makes the same moves every time. The caller performs each move with real
// mouse input (a push is a click on the part of the tube's button that no
// customer stands in front of).

#include <cstdint>
#include <vector>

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

    // Moves made, by what they were for: serves, pictures carried into the
    // blender, pieces laid to build a picture, pieces cleared or set aside,
    // tube pushes and ejects.
    int serves = 0, fills = 0, joins = 0, digs = 0, pushes = 0, ejects = 0;
    // Steps to wait before the next push, so the tubes are not hammered.
    int pushWait = 0;
    // Calls since the last move that served, filled, built or dug.
    int idle = 0;
    // Where the last drag let go: a piece still carried there (the stall
    // paused under the drag, so the release did not drop it) is put down
    // with a click on the same place.
    int dropX = -1, dropY = -1;
    // The last pieces moved on the board (the tile pressed) and the columns
    // they came from: a piece is not put straight back where it was just
    // taken from, which two plans taking turns would do for ever.
    struct Moved {
        const void* tile;
        int from;
    };
    std::vector<Moved> recent;

private:
    // What the last call that found nothing to do saw (FruitPlayer.cpp,
    // look): a call that sees the same skips the search.
    std::vector<std::uintptr_t> quiet_;
};
