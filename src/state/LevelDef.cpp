#include "state/LevelDef.h"
#include "state/GameState.h"

#include <cstddef>

#include "engine/Random.h"

GameParams* LevelDef::fireworkParams = nullptr;
GameParams* LevelDef::fruitParams = nullptr;

// An unfilled slot holds the count itself, which names no tile kind (every
// kind id lies far above any count a level table gives).
void GameParams::setKindCount(int n) { kinds_.assign(n > 0 ? static_cast<std::size_t>(n) : 0, n); }

bool GameParams::setKind(int i, int id)
{
    if (i < 0 || i >= kindCount())
        return false;
    kinds_[static_cast<std::size_t>(i)] = id;
    return true;
}

int GameParams::kind(int i) const
{
    if (i < 0 || i >= kindCount())
        return TileKind::kNone;
    return kinds_[static_cast<std::size_t>(i)];
}

void GameParams::setLetters(int count, const char* tiles, const char* extras)
{
    tileLetters = tiles;
    extraLetters = extras;
    setKindCount(count);
}

namespace {

// A letter's kind and the award whose firework level unlocks it (0: none).
struct KindLetter {
    unsigned char letter;
    int kind;
    int lock;
};

constexpr KindLetter kFireworkFirst[] = {
    {'R', TileKind::kFireworkRed, 0},      {'B', TileKind::kFireworkBlue, 0},    {'G', TileKind::kFireworkGreen, 10},
    {'Y', TileKind::kFireworkYellow, 15},  {'P', TileKind::kFireworkPurple, 12}, {'M', TileKind::kFireworkMetal, 19},
    {'!', TileKind::kFireworkRainbow, 20}, {'"', TileKind::kFireworkSky, 21},    {0xA3, TileKind::kFireworkSpotty, 22},
};

// Any character not listed gives Red.
constexpr KindLetter kFireworkSecond[] = {
    {'b', TileKind::kFireworkBlue, 0},    {'g', TileKind::kFireworkGreen, 10},  {'y', TileKind::kFireworkYellow, 15},
    {'p', TileKind::kFireworkPurple, 12}, {'m', TileKind::kFireworkMetal, 19},  {'1', TileKind::kFireworkRainbow, 20},
    {'2', TileKind::kFireworkSky, 21},    {'3', TileKind::kFireworkSpotty, 22},
};

// Upper case in the first pass; the lower-case form in the second, where any
// character not listed gives the Monkey Tiki.
constexpr KindLetter kTiki[] = {
    {'M', TileKind::kMonkeyTiki, 0},  {'G', TileKind::kGreenTiki, 0},  {'P', TileKind::kParrotTiki, 0},
    {'S', TileKind::kEIslandTiki, 0}, {'O', TileKind::kOrangeTiki, 0}, {'E', TileKind::kBombTiki, 0},
    {'B', TileKind::kBlueTiki, 0},    {'V', TileKind::kVioletTiki, 0}, {'R', TileKind::kBigRedTiki, 0},
    {'F', TileKind::kVolcanoTiki, 0}, {'C', TileKind::kCyanTiki, 0},
};

// Upper case in the first pass, lower case in the second; the value is the
// fruit's bit in the level's fruit set.
constexpr KindLetter kFruit[] = {
    {'A', 1, 0},  {'L', 2, 0},  {'G', 4, 0},   {'O', 8, 0},   {'S', 16, 0},
    {'C', 32, 0}, {'D', 64, 0}, {'P', 128, 0}, {'B', 256, 0}, {'M', 512, 0},
};

template <std::size_t N>
const KindLetter* lookUp(const KindLetter (&table)[N], unsigned char c)
{
    for (const KindLetter& e : table)
        if (e.letter == c)
            return &e;
    return nullptr;
}

unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }

bool unlocked(int lock) { return lock == 0 || levelAwardDone(lock); }

bool isTikiMode(int mode) { return mode == BoardMode::kTiki || mode == BoardMode::kBash; }

// What one letter of a level's table gives on a board of the mode: read in
// its place (drawn false: upper case and punctuation) or drawn from the pool
// (drawn true: lower case, and a default where the game has one). A kind goes
// into the next slot of the table, a fruit into the level's fruit set, which
// takes a slot's count without filling it. Answers whether the letter is used
// up, which takes it out of the pool; a drawn letter has left it already.
bool readKindLetter(GameParams& params, unsigned char c, bool drawn, int boardMode, LevelDef* level, int& slot)
{
    if (BoardMode::isFirework(boardMode)) {
        const KindLetter* e = drawn ? lookUp(kFireworkSecond, c) : lookUp(kFireworkFirst, c);
        if (drawn && !e) {
            params.setKind(slot++, TileKind::kFireworkRed);
            return true;
        }
        if (!e || !unlocked(e->lock))
            return false;
        params.setKind(slot++, e->kind);
        return true;
    }
    if (boardMode == BoardMode::kFruit) {
        // Read in place, it is counted but left in the pool: drawing it
        // again only uses up a draw.
        const bool cased = drawn ? isLower(c) : isUpper(c);
        const KindLetter* e = cased ? lookUp(kFruit, drawn ? static_cast<unsigned char>(c - 32) : c) : nullptr;
        if (e) {
            if (level)
                level->gameOption |= e->kind;
            ++slot;
        }
        return false;
    }
    // Every other board reads tiki letters from the pool; only the tiki
    // boards read them in place.
    if (!drawn) {
        const KindLetter* e = isTikiMode(boardMode) && isUpper(c) ? lookUp(kTiki, c) : nullptr;
        if (!e)
            return false;
        params.setKind(slot++, e->kind);
        return true;
    }
    const KindLetter* e = isLower(c) ? lookUp(kTiki, static_cast<unsigned char>(c - 32)) : nullptr;
    params.setKind(slot++, e ? e->kind : TileKind::kMonkeyTiki);
    return true;
}

} // namespace

void GameParams::applyToLevel(LevelDef* level, int boardMode)
{
    coinChance = 0.0f;
    verticalBondChance = 0.0f;
    horizontalBondChance = 0.0f;
    removeTilePowerup = rainbowPowerup = rainbowTiles = 0;
    volcanoTikis = bombTiles = iceTiles = 0;
    if (!tileLetters)
        return;
    if (boardMode == BoardMode::kFruit && level)
        level->gameOption = 0;

    const auto* letters = reinterpret_cast<const unsigned char*>(tileLetters);
    std::size_t length = 0;
    while (letters[length])
        ++length;
    // Letters still in the pool, one flag per position.
    std::vector<unsigned char> inPool(length, 1);
    std::size_t left = length;
    int j = 0;
    const int count = kindCount();

    // Upper-case (and punctuation) letters are in the level whenever they are
    // unlocked; locked ones stay in the pool for the draws below.
    for (std::size_t i = 0; i < length && left > 0; ++i)
        if (readKindLetter(*this, letters[i], false, boardMode, level, j)) {
            inPool[i] = 0;
            --left;
        }

    // The remaining slots are filled from the pool in random order.
    while (left > 0 && j < count) {
        std::size_t n = static_cast<std::size_t>(irand(static_cast<int>(left)));
        std::size_t pick = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (!inPool[i])
                continue;
            if (n == 0) {
                pick = i;
                break;
            }
            --n;
        }
        inPool[pick] = 0;
        --left;
        readKindLetter(*this, letters[pick], true, boardMode, level, j);
    }

    applyExtraLetters(boardMode);
}

namespace {

// An extra letter of a level's table: on boards of its family, the letter
// (in either case where caseless), unlocked by the firework award `lock`
// (0: always), sets its field.
struct ExtraLetter {
    bool (*family)(int boardMode);
    unsigned char letter;
    bool caseless;
    int lock;
    void (*set)(GameParams& p);
};

bool fireworkFamily(int mode) { return BoardMode::isFirework(mode); }
bool tikiBoard(int mode) { return mode == BoardMode::kTiki; }
bool fruitBoard(int mode) { return mode == BoardMode::kFruit; }

constexpr ExtraLetter kExtraLetters[] = {
    {fireworkFamily, 'C', false, 11, [](GameParams& p) { p.coinChance = 0.1f; }},
    {fireworkFamily, 'v', false, 14, [](GameParams& p) { p.verticalBondChance = 0.1f; }},
    {fireworkFamily, 'h', false, 18, [](GameParams& p) { p.horizontalBondChance = 0.1f; }},
    {fireworkFamily, 'H', false, 13, [](GameParams& p) { p.removeTilePowerup = 1; }},
    {fireworkFamily, 'B', false, 16, [](GameParams& p) { p.bombTiles = 1; }},
    {fireworkFamily, 'P', false, 17, [](GameParams& p) { p.rainbowPowerup = 1; }},
    {fireworkFamily, 'R', false, 20, [](GameParams& p) { p.rainbowTiles = 1; }},
    {tikiBoard, 'e', true, 0, [](GameParams& p) { p.bombTiles = 1; }},
    {tikiBoard, 'f', true, 0, [](GameParams& p) { p.volcanoTikis = 1; }},
    {fruitBoard, 'i', true, 0, [](GameParams& p) { p.iceTiles = 1; }},
};

} // namespace

void GameParams::applyExtraLetters(int boardMode)
{
    const auto* extras = reinterpret_cast<const unsigned char*>(extraLetters ? extraLetters : "");
    for (; *extras; ++extras) {
        const unsigned char c = *extras;
        for (const ExtraLetter& e : kExtraLetters) {
            if (!e.family(boardMode) || (e.caseless ? lower(c) : c) != e.letter)
                continue;
            if (e.lock == 0 || unlocked(e.lock))
                e.set(*this);
            break;
        }
    }
}

void LevelDef::makeDefaults()
{
    if (!fireworkParams) {
        fireworkParams = new GameParams;
        fireworkParams->retain(); // the program's own, never given back
        fireworkParams->setKindCount(6);
        for (int i = 0; i < 6; ++i)
            fireworkParams->setKind(i, TileKind::kFireworkRed + i);
    }
    if (!fruitParams) {
        fruitParams = new GameParams;
        fruitParams->retain();
        static constexpr int kinds[] = {TileKind::kApple,  TileKind::kLemon,      TileKind::kGrapes,
                                        TileKind::kOrange, TileKind::kStrawberry, TileKind::kPineapple,
                                        TileKind::kBanana, TileKind::kMelon};
        fruitParams->setKindCount(8);
        for (int i = 0; i < 8; ++i)
            fruitParams->setKind(i, kinds[i]);
    }
}

LevelDef::LevelDef(const char16_t* title, int kindArg, int boardModeArg, int frameFlagsArg, int goalArg, int columnsArg,
                   float tileWidthArg, float tileHeightArg)
    : kind(kindArg), boardMode(boardModeArg), frameFlags(frameFlagsArg), columns(columnsArg), goal(goalArg),
      tileWidth(tileWidthArg), tileHeight(tileHeightArg), name(title)
{
    makeDefaults();
    fireworkParams->retain();
    fruitParams->retain();
    setParams(boardMode == BoardMode::kFirework ? fireworkParams : fruitParams);
}

LevelDef::~LevelDef()
{
    setParams(nullptr);
    fireworkParams->release();
    fruitParams->release();
}

void LevelDef::setParams(GameParams* params)
{
    if (params)
        params->retain();
    if (gameParams)
        gameParams->release();
    gameParams = params;
}

void LevelDef::prepare(bool replayingCompleted, int mode)
{
    if (replayingCompleted && !tutorial && mode != BoardMode::kFirework)
        bonusLeft = 0;
    else
        bonusLeft = bonusAllowance;
    noBonus = bonusLeft == 0 ? 1 : 0;
    if (gameParams)
        gameParams->applyToLevel(this, mode);
}
