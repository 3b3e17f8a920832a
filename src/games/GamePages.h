#pragma once
// What the board games share of their own pages on the level screen: the
// full-column help a player meets once, and a lesson's text put on the
// level screen's own root and taken off again.
class StackFrame;
class UIwidget;

namespace games {
// The first time in the player's profile that a column of the board stands
// in danger (help bit `helpBit` of the profile unseen): the bit is marked
// seen, the level pauses under its greyed snapshot and the help page's
// sequence starts with the cuckoo. True when it did.
bool offerDangerHelp(const StackFrame* board, int helpBit, int sequence);
// Puts the widget on the level screen's own root (once) and updates it.
void showOnGameRoot(UIwidget* w);
// Takes the widget off whatever holds it.
void takeOff(UIwidget* w);
} // namespace games
