/*
 * Builds the twenty levels of a campaign set from constant tables. The set's kind picks a shape,
 * which holds what its levels share and points to one row per level; shape and row together become
 * a level definition that is stored in the set's slot. For the game option and starting rows the
 * shared value is written first and a nonzero row value over it. Challenge rounds take their game
 * and board mode from the row and their frame flags and tile size from the shape's challenge
 * fields.
 */
#include "state/Campaign.h"
#include "ui/UILookup.h"

#include "state/UiIds.h"
#include "ui/UIResourceSet.h"

namespace {

enum : uint8_t { kTutorial = 1, kChallenge = 2, kIceRound = 4, kSpotlight = 8 };

// One level's tuning. The tables fill it by position, so a field inserted in the middle would
// shift the values of every row.
struct Row {
    float time;
    int goal;
    float speed;
    const char* letters; // null: no letters
    // Passed to setLetters beside the string and often smaller than its length: oaslgp comes with
    // 3. In these tables it never exceeds the length.
    int count;
    const char* extras;
    // Becomes the level's bonusAllowance. No nonzero value occurs twice across the three tables.
    int award;
    uint8_t flags;
    // Values 1, 2 and 3 sit on levels 5, 13 and 20 of each set; the other levels hold 0.
    uint8_t trophy;
    int initialRows; // 0: the set's default
    int gameOption;  // 0: the set's default
    // The game that plays the level (its LevelDef::kind, state/TileKinds.h)
    // and its board mode; -1: the set's game, or for a challenge round the
    // set's minigame.
    int game = -1;
    // Read only when game is 0 or more; otherwise the set's boardMode applies.
    int gameMode = 0;
};

// Levels 4, 8, 12 and 16 are the set's challenge rounds, each naming the
// minigame that plays it.
constexpr Row kFirework[LevelSetProgress::kCount] = {
    {120, 10, 0.1f, "RB", 2, "", 10, kTutorial, 0, 2, 0},
    {150, 12, 0.2f, "rbG", 3, "", 18, 0, 0, 2, 0},
    {180, 14, 0.2f, "rbg", 3, "h", 12, 0, 0, 3, 0},
    {180, 5, 0.25f, "rbgP", 3, "h", 0, kChallenge, 0, 0, 0, GameKind::kFuse, BoardMode::kFuse},
    {240, 18, 0.4f, "rbgP", 4, "h", 0, 0, 1, 0, 0},
    {200, 20, 0.3f, "rbgP", 4, "h", 15, 0, 0, 0, 0},
    {220, 22, 0.3f, "rbgpY", 4, "h", 11, 0, 0, 0, 0},
    {210, 5, 0.5f, "rbgpy", 4, "Ch", 0, kChallenge, 0, 0, 0, GameKind::kFuse, BoardMode::kFuse},
    {220, 24, 0.4f, "rbgpy", 4, "Ch", 13, 0, 0, 0, 0},
    {240, 24, 0.4f, "rbgpy", 5, "ChH", 20, 0, 0, 0, 0},
    {240, 24, 0.4f, "rbgpy", 5, "ChHR", 14, 0, 0, 0, 0},
    {240, 5, 1.0f, "rbgpy", 5, "Chv", 0, kChallenge, 0, 0, 0, GameKind::kFuse, BoardMode::kFuse},
    {280, 24, 0.6f, "rbgpy", 5, "ChHRv", 0, 0, 2, 0, 0},
    {240, 24, 0.3f, "rbgpy", 5, "ChHRv", 19, 0, 0, 0, 0},
    {260, 24, 0.4f, "rbgpyM", 5, "ChHRv", 16, 0, 0, 0, 0},
    {300, 5, 2.0f, "rbgpym", 5, "Chv", 0, kChallenge, 0, 0, 0, GameKind::kFuse, BoardMode::kFuse},
    {280, 24, 0.6f, "rbgpym", 5, "ChHRvB", 22, 0, 0, 0, 0},
    // The pound sign is the byte 0xA3, the double quote a letter like any other.
    {280, 24, 0.7f, "rbgpym\xA3", 6, "ChHRvB", 17, 0, 0, 0, 0},
    {280, 24, 0.8f, "rbgpym3", 7, "ChHRvBP", 21, 0, 0, 0, 0},
    {330, 24, 1.0f, "rbgpym3\"", 8, "ChHRvBP", 0, 0, 3, 0, 0},
};

// The challenge rounds have no letters here; makeLevel gives them the single tile kind named in
// the set's shape. Their goals rise through 20, 25, 30 and 35 while the game option goes 5, 7, 9,
// 11. Levels 7, 11, 15 and 19 are the ice rounds.
constexpr Row kFruit[LevelSetProgress::kCount] = {
    {120, 10, 0, "oa", 2, "", 0, kTutorial, 0, 0, 0},
    {180, 10, 0, "oaS", 3, "", 4, 0, 0, 0, 0},
    {180, 10, 0, "oasL", 3, "", 1, 0, 0, 0, 0},
    {120, 20, 0, nullptr, 0, nullptr, 0, kChallenge, 0, 5, 5, GameKind::kSnap, BoardMode::kSnap},
    {180, 10, 0, "oasl", 4, "", 0, 0, 1, 0, 0},
    {180, 10, 0, "oaslG", 4, "", 2, 0, 0, 0, 0},
    {180, 10, 0, "oaslg", 3, "i", 0, kIceRound, 0, 0, 0},
    {150, 25, 0, nullptr, 0, nullptr, 0, kChallenge, 0, 5, 7, GameKind::kSnap, BoardMode::kSnap},
    {180, 10, 0, "oaslgP", 4, "", 7, 0, 0, 0, 0},
    {180, 10, 0, "oaslgpB", 5, "", 8, 0, 0, 0, 0},
    {180, 10, 0, "oaslgp", 3, "i", 0, kIceRound, 0, 0, 0},
    {180, 30, 0, nullptr, 0, nullptr, 0, kChallenge, 0, 5, 9, GameKind::kSnap, BoardMode::kSnap},
    {180, 10, 0, "oaslgpb", 6, "", 0, 0, 2, 0, 0},
    {180, 10, 0, "oaslgpbC", 6, "", 5, 0, 0, 0, 0},
    {180, 10, 0, "oaslgpc", 3, "i", 0, kIceRound, 0, 0, 0},
    {210, 35, 0, nullptr, 0, nullptr, 0, kChallenge, 0, 5, 11, GameKind::kSnap, BoardMode::kSnap},
    {180, 10, 0, "oaslgpbcM", 7, "", 9, 0, 0, 0, 0},
    {180, 10, 0, "oaslgpbcmD", 7, "", 6, 0, 0, 0, 0},
    {180, 10, 0, "oaslgpc", 3, "i", 0, kIceRound, 0, 0, 0},
    {180, 10, 0, "oaslgpbcmd", 8, "", 0, 0, 3, 0, 0},
};

// Speed is 0 except in the challenge rounds, where it rises from 1/120 to 1/60. The numerator has
// to be a float, as 1 / 120 in integers is 0. Levels 7, 11, 15 and 19 are the spotlight rounds.
constexpr Row kTiki[LevelSetProgress::kCount] = {
    {120, 75, 0, "MGP", 3, "", 0, kTutorial, 0, 0, 0},
    {180, 120, 0, "mgpS", 3, "", 204, 0, 0, 0, 0},
    {180, 130, 0, "mgpsO", 4, "", 201, 0, 0, 0, 0},
    {60, 10, 1.0f / 120, "mgpso", 5, "", 0, kChallenge, 0, 5, 0, GameKind::kBash, BoardMode::kBash},
    {180, 150, 0, "mgpso", 4, "", 0, 0, 1, 0, 0},
    {180, 140, 0, "mgpso", 4, "E", 207, 0, 0, 0, 0},
    {180, 125, 0, "mgpso", 5, "e", 0, kSpotlight, 0, 0, 0},
    {60, 10, 1.0f / 100, "mgpsoe", 6, "", 0, kChallenge, 0, 5, 0, GameKind::kBash, BoardMode::kBash},
    {210, 150, 0, "mgpsoB", 5, "e", 200, 0, 0, 0, 0},
    {210, 150, 0, "mgpsobV", 5, "e", 202, 0, 0, 0, 0},
    {210, 125, 0, "mgpsobv", 6, "e", 0, kSpotlight, 0, 0, 0},
    {60, 10, 1.0f / 80, "mgpsobv", 7, "", 0, kChallenge, 0, 5, 0, GameKind::kBash, BoardMode::kBash},
    {210, 175, 0, "mgpsobv", 6, "e", 0, 0, 2, 0, 0},
    {210, 150, 0, "mgpsobvR", 8, "e", 205, 0, 0, 0, 0},
    {210, 150, 0, "mgpsobvr", 8, "e", 0, kSpotlight, 0, 0, 0},
    {60, 10, 1.0f / 60, "mgpsobvre", 9, "", 0, kChallenge, 0, 5, 0, GameKind::kBash, BoardMode::kBash},
    {240, 150, 0, "mgpsobvr", 8, "eF", 206, 0, 0, 0, 0},
    {240, 150, 0, "mgpsobvrC", 9, "ef", 203, 0, 0, 0, 0},
    {240, 150, 0, "mgpsobvrc", 9, "ef", 0, kSpotlight, 0, 0, 0},
    {240, 200, 0, "mgpsobvrc", 9, "ef", 0, 0, 3, 0, 0},
};

struct SetShape {
    const Row* rows;
    const char16_t* defaultTitle;
    int kind;
    int boardMode;
    int goal;
    float tileWidth;
    float tileHeight;
    // A won level is completed only once its award is paid in play (by a
    // game that pays awards): every level of the set waits for its award.
    bool awaitsAward = false;
    // The challenge rounds' frame flags, their tile size (0: the set's) and
    // the one kind their table holds (kNone: the table the letters make).
    int challengeFrameFlags;
    float challengeTileWidth = 0;
    float challengeTileHeight = 0;
    int challengeTileKind = TileKind::kNone;
    // The star targets of every level (level 0), or of one level alone;
    // none when all are 0.
    int starTargets[3] = {0, 0, 0};
    // Counted from 1, like makeLevel's n, so the fruit set's 1 limits its targets to the first
    // level.
    int starTargetsLevel = 0;
    // The set's default game option and starting rows (0: the level's own).
    int gameOption = 0;
    int initialRows = 0;
};

// Indexed by LevelSetProgress::kind, so the order of the entries matters. The named initialisers
// must also follow the order in which SetShape declares its members, or the code does not compile.
const SetShape kSets[3] = {
    {.rows = kFirework,
     .defaultTitle = u"Vodidizo Ruvazezedava",
     .kind = GameKind::kRocket,
     .boardMode = BoardMode::kFirework,
     .goal = 10,
     .tileWidth = 72,
     .tileHeight = 36,
     .awaitsAward = true,
     .challengeFrameFlags = 0,
     .starTargets = {75, 150, 250}},
    // The fruit set's game option is rebuilt from the letters at every start.
    {.rows = kFruit,
     .defaultTitle = u"Smoothie Stall",
     .kind = GameKind::kFruit,
     .boardMode = BoardMode::kFruit,
     .goal = 0,
     .tileWidth = 72,
     .tileHeight = 36,
     .challengeFrameFlags = 0,
     .challengeTileWidth = 90,
     .challengeTileHeight = 90,
     .challengeTileKind = TileKind::kSnap,
     .starTargets = {100, 200, 300},
     .starTargetsLevel = 1,
     .gameOption = 0x409,
     .initialRows = 2},
    {.rows = kTiki,
     .defaultTitle = u"Vaderavede",
     .kind = GameKind::kTiki,
     .boardMode = BoardMode::kTiki,
     .goal = 50,
     .tileWidth = 72,
     .tileHeight = 48,
     .challengeFrameFlags = FrameFlag::kBashOptionA},
};

// Builds level n, counted from 1, and hands its ownership to the caller. The constructor gets the
// ordinary or the challenge measurements; the assignments after it fill in the row's tuning.
std::unique_ptr<LevelDef> makeLevel(const SetShape& shape, const Row& row, int n)
{
    const bool challenge = (row.flags & kChallenge) != 0;
    // A row with its own game replaces the kind and the board mode together, so the two stay
    // matched: firework level 4 runs kFuse although its set is kRocket.
    const int kind = row.game >= 0 ? row.game : shape.kind;
    const int mode = row.game >= 0 ? row.gameMode : shape.boardMode;
    std::unique_ptr<LevelDef> def;
    if (!challenge)
        def = std::make_unique<LevelDef>(shape.defaultTitle, kind, mode, 0, shape.goal, 6, shape.tileWidth,
                                         shape.tileHeight);
    else
        def = std::make_unique<LevelDef>(shape.defaultTitle, kind, mode, shape.challengeFrameFlags, row.goal, 6,
                                         shape.challengeTileWidth > 0 ? shape.challengeTileWidth : shape.tileWidth,
                                         shape.challengeTileHeight > 0 ? shape.challengeTileHeight : shape.tileHeight);
    def->awaitsAward = shape.awaitsAward ? 1 : 0;

    // The lookup uses the set's kind even when a challenge round is played by another game, so a
    // set's titles form one run: level 4 is the base + 4. Without a text the default title stays.
    if (const char16_t* title = uiText(StateUi::kStrLevelTitleBase[shape.kind] + n))
        def->name = title;
    def->timeLimit = row.time;
    // Replaces the goal given to the constructor: tiki level 1 is built with the set's 50 and ends
    // up with 75.
    def->goal = row.goal;
    def->speed = row.speed;
    def->bonusAllowance = row.award;
    def->trophy = row.trophy;
    def->tutorial = (row.flags & kTutorial) ? 1 : 0;
    def->challengeRound = challenge ? 1 : 0;
    def->iceRound = (row.flags & kIceRound) ? 1 : 0;
    if (row.flags & kSpotlight)
        def->frameFlags |= FrameFlag::kSpotlight;

    auto* params = new GameParams;
    def->setParams(params);
    if (row.letters)
        params->setLetters(row.count, row.letters, row.extras);
    // The set's values come before the row's: fruit level 4 gets 0x409 and 2 rows here, then 5 and
    // 5 from its row below, while level 1 keeps the set's values.
    if (shape.gameOption)
        def->gameOption = shape.gameOption;
    if (shape.initialRows)
        params->initialRows = shape.initialRows;
    // Every firework level gets 75, 150 and 250; the tiki set has three zeros, so its params are
    // left as they are.
    const bool targets = shape.starTargets[0] || shape.starTargets[1] || shape.starTargets[2];
    if (targets && (shape.starTargetsLevel == 0 || shape.starTargetsLevel == n))
        for (int i = 0; i < 3; ++i)
            params->starTargets[i] = shape.starTargets[i];
    // Comes after the letters, so that the single kind is what remains. Only the fruit set names
    // one; firework and tiki challenge rounds keep the table their letters make.
    if (challenge && shape.challengeTileKind != TileKind::kNone) {
        params->setKindCount(1);
        params->setKind(0, shape.challengeTileKind);
    }
    if (row.initialRows)
        params->initialRows = row.initialRows;
    if (row.gameOption)
        def->gameOption = row.gameOption;
    return def;
}

} // namespace

void buildCampaignSet(LevelSetProgress& set)
{
    // kSets has three entries, so another kind would index past its end; such a set is left
    // untouched.
    if (set.kind < 0 || set.kind > 2)
        return;
    const SetShape& shape = kSets[set.kind];
    // Slots count from 0, but titles and star levels count from 1.
    for (int i = 0; i < LevelSetProgress::kCount; ++i)
        set.setLevel(i, makeLevel(shape, shape.rows[i], i + 1));
}
