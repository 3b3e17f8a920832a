#pragma once
// Byte-level constants of the UI resource file, shared by the game's reader
// and the layout compiler so that the two can never drift apart.
//
// The file is seven tables back to back (strings, images, rects, fonts,
// widget trees, sequences, event lists); every value is little-endian and
// every table starts with a 16-bit count whose top bit must be clear.
#include <cstdint>

namespace uiformat {

constexpr int kTableCount = 7;
enum Table : int { Strings = 0, Images, Rects, Fonts, Trees, Sequences, EventLists };

// Largest count or length a 16-bit field may carry; the top bit fails the load.
constexpr int kMaxCount = 0x7FFF;

// Nested widget records deeper than this fail the load instead of
// exhausting the loader thread's stack on a damaged file.
constexpr int kMaxTreeDepth = 64;

// Nested runs of event lists deeper than this stop, so that a cycle of
// run-list commands cannot overflow the main thread's stack.
constexpr int kMaxEventDepth = 32;

// Widget record kind byte.
constexpr uint8_t kKindMask = 0x0F;
constexpr uint8_t kFlagVisible = 0x80;
constexpr uint8_t kFlagEnabled = 0x40; // only counts together with visible
constexpr uint8_t kFlagNoHit = 0x20;
// A box that takes every click while it shows (a question, a popup, a page).
constexpr uint8_t kFlagModal = 0x10;
constexpr int kKindCount = 11; // kinds 11..15 fail the load

enum RecordKind : uint8_t {
    KindPlain = 0,     // UIwidget
    KindImage = 1,     // UIwidgetI: image, rect
    KindColour = 2,    // UIwidgetC: a, r, g, b
    KindText = 3,      // UIwidgetT / UIwidgetHT: inline text
    KindImageMap3 = 4, // UIwidgetIM: three (replace, replacement) pairs
    KindScale = 5,     // UIwidgetS
    KindShape = 6,     // UIwidgetShape: shape, shapeFlags, lineWidth, a, r, g, b
    KindImageMap4 = 7, // UIwidgetIM: four (replace, replacement, rect) triples
    KindImageEx = 8,   // UIwidgetI: image, rect, flags [sx] [sy]
    KindLabel = 9,     // UIwidgetT / UIwidgetHT: string reference or inline text
    KindRecords = 10,  // UIwidgetAP: child records
};

// Scales the file gives (text and label scales, picture tile scales, key
// scales of scaling groups) must be finite and within this size either way:
// they multiply rectangles, and a wild one sends geometry past any integer.
constexpr float kMaxScale = 64.0f;

// Pixels that the pictures of one UI file (embedded and recoloured copies
// alike, sides rounded up to powers of two) may hold together.
constexpr uint64_t kPixelBudget = uint64_t{32} << 20;

// Image flags carried by kind 8 that bring an extra float along.
constexpr uint16_t kImageScaleX = 0x08;
constexpr uint16_t kImageScaleY = 0x10;
// Kind 9 text flag that brings four colour bytes along.
constexpr uint16_t kLabelColour = 0x20;

// Sequence key flags.
constexpr uint8_t kKeyAlpha = 0x80;    // an alpha byte follows
constexpr uint8_t kKeyScale = 0x40;    // a scale float follows
constexpr uint8_t kKeyKeepMask = 0x03; // 0: remove the widget while in force

// Event command codes.
enum EventCode : uint16_t {
    EvImage = 1,
    EvImageRect = 2,
    EvColour = 3,
    EvText = 4,
    EvClick = 5,
    EvEnable = 6,
    EvClickPersistent = 7,
    EvClickClear = 8,
    EvUser = 0x1000,
    EvSystem = 0x1001,
    EvSequence = 0x2000,
};

// Embedded picture limits the PNG decoder enforces.
constexpr uint32_t kPngMinBytes = 8;
constexpr uint32_t kPngMaxBytes = 10000000;

// Optional 4-byte picture tag: 'I','M','G',type (or reversed); type 1 is JPEG.
constexpr uint32_t kImageTag = 0x494D4700;

// Click ids from here on go to the listener instead of naming an event list.
constexpr int kListenerIdBase = 0x7000;

} // namespace uiformat
