#pragma once
// What the Smoothie Stall and the tiki game do once a level's results page is
// left: a won campaign level opens the between-levels page over the greyed
// level (its Next level and Map buttons, the badge card coming in again), a
// lost one goes back to the map, a volcano challenge on to the next one. Next
// level opens the game's shop before the next level once the set's second
// level is done; before that a tip says when the shop opens.
class GameManager;

namespace betweenlevels {

// What differs between the two games.
struct GamePage {
    // The command the page's Map button sends, and the one a lost level sends itself.
    int mapCommand;
    // The page's Map button of this game, and the other game's one (hidden).
    int mapButton;
    int otherMapButton;
    // The tip popup shown by Next level while the shop is not open yet.
    int shopTipTree;
};

// The results' continue: see the header comment. A second continue while
// the page is coming in does nothing.
void continueFromResults(GameManager& game, const GamePage& page);
// The page's Next level: the profile is saved; once the set's second level is
// done the game's own command for the next level with its shop (the level
// button's id) runs, else the shop tip shows.
void nextLevel(GameManager& game, const GamePage& page);
// Leaves the page for the set's next level after the won one (the level it
// was, when the won one was the last); false (nothing done) without a set.
// The caller asks for its shop first when it wants one.
bool playNextLevel();

} // namespace betweenlevels
