#pragma once
// The game's text formats (money, large counts, minutes and seconds) and a
// few small drawing and widget helpers. Colours are packed by packColour of
// the effects (fx/FxUi.h).
//
// Every text helper writes at most `capacity` units including the
// terminator, cutting what does not fit, and answers the units written
// without the terminator. Formats are always constants of the program: a
// name typed by a player is an argument, never a format.
#include <cstdint>

class QMGraphics;
class QMSprite;
class UIwidget;

// printf-style formatting into UTF-16; each byte of the result becomes one
// unit (8-bit text, as names are narrowed).
int formatText(char16_t* buffer, int capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Dollars and cents from an amount in dollars: "$12.50", "$3", "05c", "$0".
// The cents are truncated; callers holding cents pass (cents + 0.5f) / 100.
int formatMoney(char16_t* buffer, int capacity, float amount);
// The number with the thousands separator (the first character of UI text
// 279) before every group of three digits.
int formatThousands(char16_t* buffer, int capacity, int n);
// "m:ss".
int formatMinSec(char16_t* buffer, int capacity, int seconds);

// The whole sprite drawn into the rectangle.
void drawSpriteStretched(QMGraphics* renderer, QMSprite* sprite, uint32_t colour, float x, float y, float w, float h);
// Takes the widget out of its parent, if it has one.
void detachWidget(UIwidget* widget);
int countBits(unsigned v);
