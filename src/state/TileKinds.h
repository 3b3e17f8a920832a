#pragma once
// Ids shared by the level records, the campaign tables and the picture
// registry: tile kinds (the ids pictures are registered under), the games a
// level is played with, board modes and frame flags.

namespace TileKind {

// "No kind": what a level's kind table answers past its end (its unfilled
// slots hold the table's count). Consumers skip any id without a registered
// picture.
inline constexpr int kNone = -1;

// Firework rockets, three cells stacked in one column.
inline constexpr int kFireworkRed = 0x2001;
inline constexpr int kFireworkBlue = 0x2002;
inline constexpr int kFireworkGreen = 0x2003;
inline constexpr int kFireworkYellow = 0x2004;
inline constexpr int kFireworkPurple = 0x2005;
inline constexpr int kFireworkMetal = 0x2006;
inline constexpr int kFireworkRainbow = 0x2007;
inline constexpr int kFireworkSky = 0x2008;
inline constexpr int kFireworkSpotty = 0x2009;

// Tikis.
inline constexpr int kMonkeyTiki = 0x3000;
inline constexpr int kGreenTiki = 0x3001;
inline constexpr int kParrotTiki = 0x3002;
inline constexpr int kEIslandTiki = 0x3003;
inline constexpr int kOrangeTiki = 0x3004;
inline constexpr int kBombTiki = 0x3005;
inline constexpr int kBlueTiki = 0x3006;
inline constexpr int kVioletTiki = 0x3007;
inline constexpr int kBigRedTiki = 0x3008;
inline constexpr int kVolcanoTiki = 0x3009;
inline constexpr int kCyanTiki = 0x300A;

// Smoothie Stall fruit: the low byte is the fruit's bit number in a level's
// fruit set (LevelDef::gameOption).
inline constexpr int kApple = 0x100;
inline constexpr int kLemon = 0x101;
inline constexpr int kGrapes = 0x102;
inline constexpr int kOrange = 0x103;
inline constexpr int kStrawberry = 0x104;
inline constexpr int kCoconut = 0x105;
inline constexpr int kPlum = 0x106;
inline constexpr int kPineapple = 0x207;
inline constexpr int kBanana = 0x308;
inline constexpr int kMelon = 0x409;

// The memory-pairs card.
inline constexpr int kSnap = 0x4000;

// The bonus items and specials the board knows by number.
inline constexpr int kBlueprint = 0x502;
inline constexpr int kBomb = 0x503;
inline constexpr int kScaffold1 = 0x6000;
inline constexpr int kScaffold2 = 0x6001;

// The popping-stacks targets (the blue target is registered but never placed).
inline constexpr int kBashCoin = 0x5000;
inline constexpr int kBashTarget = 0x5001;
inline constexpr int kBashClock = 0x5002;
inline constexpr int kBashTargetBlue = 0x5003;

} // namespace TileKind

// LevelDef::kind: the game that plays a level.
namespace GameKind {
inline constexpr int kRocket = 0; // firework rockets
inline constexpr int kFruit = 1;  // Smoothie Stall
inline constexpr int kTiki = 2;
inline constexpr int kFruitAlternate = 0x1000000; // also taken for the Smoothie Stall
inline constexpr int kSnap = 0x8000000;           // memory pairs
inline constexpr int kBash = 0x9000000;           // popping stacks
inline constexpr int kFuse = 0xA000000;           // firework fuses
} // namespace GameKind

// LevelDef::boardMode: the board and how the tile letters read.
namespace BoardMode {
inline constexpr int kFruit = 0;             // letters are fruit flags
inline constexpr int kTiki = 2;              // letters are tiki kinds
inline constexpr int kFirework = 0x10000000; // letters are firework kinds
inline constexpr int kFuse = 0x10000001;     // firework letters
inline constexpr int kSnap = 0x40000000;     // no letters
inline constexpr int kBash = 0x40000001;     // tiki letters
// Every mode with this bit reads firework letters.
inline constexpr int kFireworkBit = 0x10000000;
constexpr bool isFirework(int mode) { return (mode & kFireworkBit) != 0; }
} // namespace BoardMode

// LevelDef::frameFlags.
namespace FrameFlag {
inline constexpr int kRain = 0x1; // tiles rain in from the top
inline constexpr int kFeederPerColumn = 0x2;
inline constexpr int kBashOptionA = 0x10000; // options of the popping-stacks game
inline constexpr int kBashOptionB = 0x20000;
inline constexpr int kSpotlight = 0x800000; // the level screen's spotlight level
} // namespace FrameFlag
