/*
 * Runs a game of totems that rise from two base lines, stay up for a while and sink again, to be
 * clicked on their marked pieces. Each step, updatePlay() moves the stage on, finds the piece
 * under the pointer, settles a click, moves both rows and starts a new wave in a row that has run
 * out of rises. A wave fills the columns first and then gives them a timing pattern, in that
 * order, since filling writes provisional times. The timing lives in each column's BashData, the
 * counters in the run record, and the pressed piece in the program-wide PressState.
 */
#include "games/bash/BashGame.h"

#include <algorithm>
#include <cmath>

#include "audio/QMSound.h"
#include "audio/QMOggStream.h"
#include "engine/QMInput.h"
#include "engine/Random.h"
#include "fx/CoinEffect.h"
#include "fx/Effect.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "games/GameHooks.h"
#include "games/MeterCaption.h"
#include "games/firework/FireworkPop.h"
#include "platform/CrtRand.h"
#include "puzzle/BoardArt.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/TextFormat.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIwidgetT.h"
#include "widgets/PopupOverlay.h"

namespace {

// The totems a refill draws from, each as likely, and how often the draw is
// tried before the first fitting kind is taken instead.
constexpr int kTotemKinds[] = {
    TileKind::kMonkeyTiki, TileKind::kGreenTiki, TileKind::kParrotTiki, TileKind::kEIslandTiki, TileKind::kOrangeTiki,
    TileKind::kBombTiki,   TileKind::kBlueTiki,  TileKind::kVioletTiki, TileKind::kVolcanoTiki, TileKind::kCyanTiki};
constexpr int kTotemKindCount = static_cast<int>(sizeof kTotemKinds / sizeof kTotemKinds[0]);
constexpr int kTotemDrawTries = 64;
constexpr int kMaxTotemRows = 4;
constexpr int kPatternDrawTries = 32;
// Where collected coins fly: the coin counter of the HUD.
constexpr float kTargetCoinX = 114, kTargetCoinY = 128;
constexpr float kCoinBoxScale = 0.75f;

float randomPitch() { return 0.8f + 0.4f * frand01(); }

int pieceKind(const Tile* t) { return t && t->cell ? t->cell->pictureId : -1; }

bool hasCoinBox(const Tile* t) { return t && t->coin && t->coin->kind == 2; }

bool allColumnsMask(int n, int& mask)
{
    // One bit per column, so 6 columns give 0x3F. From 31 columns on the mask stays at 31 bits to
    // keep clear of the int's sign bit, and columns past those can't be waited for.
    mask = n >= 31 ? 0x7FFFFFFF : (1 << n) - 1;
    return n > 0;
}

// One column's schedule in a pattern of the six-column table.
struct Schedule {
    // Seconds before the rise, then seconds until the column starts to sink; the second count
    // includes the rise itself.
    float delay, up;
    int pops;
    // The pause between two rises of the same column; it has no effect when pops is 1.
    float nextDelay;
    // While bit j is set and column j still holds its turn, this column stands still and its own
    // delay does not run.
    int waitMask;
    // When set, hitting a target sends the column down at once instead of letting its remaining
    // time run out.
    uint8_t dropOnHit;
};

constexpr float kPairDelays[6] = {0, 0.15f, 0.3f, 0.3f, 0.15f, 0};
// Read by time, the columns rise in the order 0, 4, 1, 5, 2, 3, a quarter of a second apart.
constexpr float kCrossDelays[6] = {0, 0.5f, 1.0f, 1.25f, 0.25f, 0.75f};
constexpr float kRightwardDelays[6] = {0, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f};
constexpr float kLeftwardDelays[6] = {1.25f, 1.0f, 0.75f, 0.5f, 0.25f, 0};
constexpr float kInwardDelays[6] = {0, 0.25f, 0.5f, 0.5f, 0.25f, 0};
constexpr int kCrossPops[6] = {2, 1, 1, 1, 2, 1};
// Pattern 9: the outer columns first, then the next pair in, then the middle.
constexpr int kInwardMasks[6] = {0, 0x21, 0x12, 0x12, 0x21, 0};

// The schedule of table column i (0..5) in patterns other than the chain.
Schedule tableSchedule(int pattern, int i)
{
    // Pattern 8 is built by applyPattern() and does not come here, which leaves the default for
    // pattern 9. That is the only one in this table with waits.
    switch (pattern) {
    case 0: return {kPairDelays[i], 2, 3, 0, 0, 0};
    case 1: return {kCrossDelays[i], 2, kCrossPops[i], 1, 0, 0};
    case 2: return {kCrossDelays[i], 2, 3, 1, 0, 0};
    case 3: return {kCrossDelays[i], 5, 1, 1, 0, 0};
    case 4: return {kRightwardDelays[i], 5, 1, 1, 0, 0};
    case 5: return {kLeftwardDelays[i], 5, 1, 1, 0, 0};
    case 6: return {kInwardDelays[i], 5, 1, 1, 0, 0};
    case 7: return {0, 3, 1, 1, 0, 0};
    default: return {0, 3, 1, 1, kInwardMasks[i], 1};
    }
}

void setSchedule(BashData* d, const Schedule& s)
{
    // Only the timing is replaced: whether the column is active, its speed and its offset stay as
    // refill() left them.
    d->delay = s.delay;
    d->upTime = d->nextUpTime = s.up;
    d->pops = s.pops;
    d->nextDelay = s.nextDelay;
    d->waitMask = s.waitMask;
    d->dropOnHit = s.dropOnHit;
}

// Deletes every piece of the column.
void emptyColumn(Stack* c)
{
    // The loop ends because deleting the bottom piece makes the next one up the bottom.
    while (c && c->bottom)
        c->deleteTile(c->bottom);
}

// A tiki picture for a fresh totem: drawn among the totem kinds until it has
// at most four rows and copies in this level, a bounded number of times; then
// the first kind that fits, then any registered totem kind short enough.
TilePicture* drawTotemPicture()
{
    // At least one column is required because refill() builds the totem from the picture's column
    // 0.
    auto fits = [](const TilePicture* p, bool needCopies) {
        return p && p->rows >= 1 && p->rows <= kMaxTotemRows && p->cols >= 1 && (!needCopies || p->copies > 0);
    };
    // The bound matters when no kind fits: without it the draw would go on for ever.
    for (int tries = 0; tries < kTotemDrawTries; ++tries) {
        TilePicture* p = findTilePicture(kTotemKinds[irand(kTotemKindCount)]);
        if (fits(p, true))
            return p;
    }
    for (bool needCopies : {true, false})
        for (int kind : kTotemKinds)
            if (TilePicture* p = findTilePicture(kind); fits(p, needCopies))
                return p;
    return nullptr;
}

Tile* newPiece(int kind)
{
    // Gives null when the kind has no registered picture or the picture has no first cell, and the
    // column then goes without its target.
    TilePicture* p = findTilePicture(kind);
    SubImage* cell = p ? p->cell(0) : nullptr;
    return cell ? new BashTile(cell, false) : nullptr;
}

void playWaveSound()
{
    QMWave* w = GameAssets::sample("sfx\\chest.wav");
    if (w && !QMSound::isMuted())
        QMSound::play3d(w, SoundVec3{100, 400, 0}, 800, 1600, false, 0.15f, 2.0f, -1, true);
}

} // namespace

// ---- Program-wide state ----

void BashGame::resetState() { resetIdleRun<BashRun>(); }

// ---- Columns ----

BashData* bashData(const Stack* c) { return c ? dynamic_cast<BashData*>(c->data) : nullptr; }

// A nonzero overlayId marks a piece worth hitting: a target, coin or clock on top, or a totem
// piece with a coin box. hitPressed() sets it back to 0, so a column that was hit no longer counts
// as marked.
bool columnMarked(const Stack* c)
{
    for (const Tile* t = c ? c->bottom : nullptr; t; t = t->up)
        if (t->overlayId != 0)
            return true;
    return false;
}

// Drawing, the pointer test and the shattering share this rectangle, so they agree on where the
// box is. With tiles 48 high its centre lies 24 above the piece's foot. On false, out is left
// untouched.
bool coinBoxRect(const Tile* t, float out[4])
{
    const UIrect* r = boardart::rect(uires::rect::RECT_BASH_COIN_BOX);
    if (!t || !r)
        return false;
    // The box keeps its size on the smaller back row too, centred half a
    // tile height above its piece's foot.
    const float w = r->w * kCoinBoxScale, h = r->h * kCoinBoxScale;
    const float cy = t->y - LevelState::tileHeight / 2;
    out[0] = t->x - w / 2;
    out[1] = cy - h / 2;
    out[2] = w;
    out[3] = h;
    return true;
}

// How far below the base line a column must be to hide its pieces and extraRows more. Four pieces
// 48 high at scale 0.9 with half a row extra give 4.5 * 0.9 * 48 = 194.4 pixels.
float BashFrame::sunkDepth(const Stack* c, float extraRows)
{
    return (static_cast<float>(c->count) + extraRows) * c->scale * LevelState::tileHeight;
}

void BashFrame::createColumns(int n, int flags)
{
    StackFrame::createColumns(n, flags);
    completionEnabled = 0; // the totems are whole pictures that must stay
    for (Stack* c = firstColumn; c; c = c->rightColumn) {
        // Without gravity the column's height comes from yOffset alone, which update() moves by
        // its own speed.
        c->gravity = 0;
        delete c->data;
        c->data = new BashData;
    }
}

void BashFrame::press(float px, float py)
{
    // Pieces below the base line are out of sight: clicking there hits nothing.
    if (py > y)
        return;
    StackFrame::press(px, py);
}

// Tells whether the row's wave is still running. A column that was hit has pops 0, so it no longer
// holds back the next wave, even while it is still up or sinking.
bool BashFrame::hasPopsLeft() const
{
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        if (const BashData* d = bashData(c); d && d->active && d->pops > 0)
            return true;
    return false;
}

bool BashFrame::hasMarkedPiece() const
{
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        if (columnMarked(c))
            return true;
    return false;
}

// Takes each active column through its turn: wait for others, delay, rise and stay up, sink, then
// either repeat or end. A positive yOffset is below the base line and a positive speed is upwards.
// The speed changes by 100 per call, not per second, so the motion depends on the step rate.
bool BashFrame::update(float dt)
{
    int i = 0;
    for (Stack* c = firstColumn; c; c = c->rightColumn, ++i) {
        BashData* d = bashData(c);
        if (!d)
            continue;
        // A totem that has burst leaves an empty column, which must stop counting or the wave
        // would never end.
        if (!c->bottom)
            d->active = 0;
        if (!d->active)
            continue;
        bool waiting = false;
        int j = 0;
        // The other column holds its turn until its delay or up time falls below 0, or it goes
        // inactive. With a delay of exactly 0 that means until its up time has run out. After a
        // hit that sets the up time to 0, it means until the column has sunk.
        for (Stack* o = firstColumn; o && !waiting; o = o->rightColumn, ++j)
            if (j < 31 && (d->waitMask & (1 << j)))
                if (const BashData* od = bashData(o); od && od->active && od->delay >= 0 && od->upTime >= 0)
                    waiting = true;
        if (waiting)
            continue;
        // The up time does not run during the delay.
        if (d->delay > 0) {
            d->delay -= dt;
            continue;
        }
        if (d->upTime > 0) {
            c->yOffset -= d->speed * dt;
            d->speed += 100;
            // Set by startWave(), so the thud sounds at a column's first rise in a wave and not at
            // its later ones.
            if (d->thudPending) {
                d->thudPending = 0;
                playSample("sfx\\thud.wav", 0.2f, randomPitch());
            }
            // At the base line the column bounces back with a quarter of its speed: arriving at
            // 800 it goes down again at 200. Below 65 it is stopped, which also holds a resting
            // column still, since the 100 gained per step rebounds as only 25.
            if (c->yOffset < 0) {
                c->yOffset = 0;
                d->speed = -0.25f * d->speed;
                if (std::fabs(d->speed) < 65)
                    d->speed = 0;
            }
            d->upTime -= dt;
            if (!columnMarked(c)) {
                // A column without a target hurries off while the column that
                // waits for it has nothing left to wait for.
                int k = 0;
                for (Stack* w = firstColumn; w; w = w->rightColumn, ++k) {
                    const BashData* wd = bashData(w);
                    if (!wd || i >= 31 || !(wd->waitMask & (1 << i)))
                        continue;
                    bool marked = false;
                    int m = 0;
                    for (Stack* o = firstColumn; o && !marked; o = o->rightColumn, ++m)
                        marked = m < 31 && (wd->waitMask & (1 << m)) && columnMarked(o);
                    // Together with the dt taken above, time runs three times as fast: 3 seconds
                    // up are over in 1. One marked column in the group is enough to keep the
                    // normal pace for all of it.
                    if (!marked)
                        d->upTime -= 2 * dt;
                    // Only the leftmost column that waits for this one decides.
                    break;
                }
            }
            continue;
        }
        // A bursting totem stays in place instead of sinking.
        if (c->bottom->flags & Tile::Popping)
            continue;
        c->yOffset -= d->speed * dt;
        d->speed -= 100;
        // Half a row past hidden is enough to end a turn. A fresh totem starts deeper, at one and
        // a half rows.
        const float limit = sunkDepth(c, 0.5f);
        if (c->yOffset > limit) {
            c->yOffset = limit;
            // After a hit pops is already 0 and drops to -1 here, which ends the turn just the
            // same.
            --d->pops;
            if (d->pops > 0) {
                d->delay = d->nextDelay;
                d->upTime = d->nextUpTime;
                d->speed = 0;
            } else {
                d->active = 0;
                // This must be found out before the column is emptied. A coin that gets away is
                // not counted, and neither is anything that sinks after the level is decided.
                bool missed = false;
                for (const Tile* t = c->bottom; t; t = t->up)
                    missed |= t->overlayId != 0 && pieceKind(t) != TileKind::kBashCoin;
                emptyColumn(c);
                if (missed && !levelDecided())
                    ++BashGame::run().missedTargets;
            }
        }
    }
    // Each column stands 2.5 pixels higher than its right neighbour, so in a row of six the
    // leftmost is raised by 12.5.
    float lift = 0;
    for (Stack* c = lastColumn; c; c = c->leftColumn, lift -= 2.5f)
        c->yShift = lift;
    StackFrame::update(dt);
    return true; // the columns never overflow
}

void BashFrame::draw(QMGraphics* g)
{
    if (!g)
        return;
    int cx, cy, cw, ch;
    g->getClipRect(cx, cy, cw, ch);
    const int base = static_cast<int>(y);
    // Cutting the picture off at the base line is what makes the totems seem to come out of the
    // ground. The caller's clip is put back on both ways out.
    if (!g->setClipRect(cx, cy, cw, std::max(0, std::min(ch, base - cy)))) {
        g->setClipRect(cx, cy, cw, ch);
        return;
    }
    StackFrame::draw(g);
    QMSprite* sheet = boardart::image(uires::img::IMG_POPPING);
    const UIrect* src = boardart::rect(uires::rect::RECT_BASH_COIN_BOX);
    if (sheet && src)
        for (Stack* c = firstColumn; c; c = c->rightColumn)
            for (Tile* t = c->bottom; t; t = t->up) {
                float box[4];
                if (!hasCoinBox(t) || !coinBoxRect(t, box))
                    continue;
                g->drawSpriteCoords(sheet, box[0], box[1], box[0] + box[2], box[1] + box[3], src->x, src->y,
                                    src->x + src->w, src->y + src->h);
                if (t == PressState::tile) {
                    // The sheet is shared, so its blend mode is changed for this one draw and then
                    // restored.
                    const int blend = sheet->blendMode;
                    sheet->blendMode = BlendAdditive;
                    g->drawSpriteCoordsColour(sheet, 0x80FFFFFFu, box[0], box[1], box[0] + box[2], box[1] + box[3],
                                              src->x, src->y, src->x + src->w, src->y + src->h);
                    sheet->blendMode = blend;
                }
            }
    g->setClipRect(cx, cy, cw, ch);
}

// ---- Pieces ----

Tile* BashTile::clone(bool noRef) { return new BashTile(*this, noRef); }

// The second remainder keeps a negative phase in range: -0.125 gives -25, then -1, then frame 7. A
// phase of 0.125 gives frame 1.
int BashTile::coinFrame(float phase) { return ((static_cast<int>(phase * 200) % 8) + 8) % 8; }

namespace {

// The coin target's frame, 64 x 64 with its bottom on the piece, grown by
// `grow` pixels on each side.
void drawCoinFrame(QMGraphics* g, const Tile& t, float dx, float dy, float scale, uint32_t colour, float grow)
{
    QMSprite* sheet = boardart::image(boardart::Coin);
    if (!sheet || !g)
        return;
    const int f = BashTile::coinFrame(t.phase);
    // The sheet holds four frames to a row, so frame 6 starts at u 128, v 64.
    const float u = static_cast<float>(f % 4) * 64, v = static_cast<float>(f / 4) * 64;
    const float half = 32 * scale + grow;
    const float x = t.x + dx, bottom = t.y + dy + grow;
    g->drawSpriteCoordsColour(sheet, colour, x - half, bottom - 64 * scale - 2 * grow, x + half, bottom, u, v, u + 64,
                              v + 64);
}

} // namespace

void BashTile::drawBack(QMGraphics* g, float dx, float dy, float scale)
{
    if (pieceKind(this) != TileKind::kBashCoin) {
        Tile::drawBack(g, dx, dy, scale);
        return;
    }
    // The same frame in black, 2.5 pixels larger on each side, so that it shows as an outline
    // around the coin drawn over it.
    if (!(flags & Hidden))
        drawCoinFrame(g, *this, dx, dy, scale, 0xFF000000u, 2.5f);
}

void BashTile::draw(QMGraphics* g, float dx, float dy, float scale)
{
    const int kind = pieceKind(this);
    const bool pressed = PressState::tile == this;
    // Only the target under the pointer lights up, not the whole totem.
    if (!(pressed && (kind == TileKind::kBashTarget || kind == TileKind::kBashClock)))
        flags &= static_cast<uint16_t>(~(Marked | Pressed));
    if (kind != TileKind::kBashCoin) {
        Tile::draw(g, dx, dy, scale);
        return;
    }
    if (flags & Hidden)
        return;
    drawCoinFrame(g, *this, dx, dy, scale, 0xFFFFFFFFu, 0);
    if (pressed)
        if (QMSprite* sheet = boardart::image(boardart::Coin)) {
            const int blend = sheet->blendMode;
            sheet->blendMode = BlendAdditive;
            drawCoinFrame(g, *this, dx, dy, scale, 0x80FFFFFFu, 0);
            sheet->blendMode = blend;
        }
}

// ---- Controller ----

BashGame::~BashGame() { BashGame::clearLevel(); }

void BashGame::clearLevel()
{
    // PressState may point into these frames, so it must be cleared before they are deleted.
    if (PressState::frame == front || PressState::frame == back)
        clearPressState();
    delete front;
    delete back;
    front = back = nullptr;
    // The waves only borrow the frames, so their pointers are dropped here and not deleted.
    for (BashWave& w : waves)
        w.frame = nullptr;
}

void BashGame::setup(LevelDef* level)
{
    // A level under the level screen starts on a fresh record already; one
    // driven by itself starts the idle record afresh (progress, clock and
    // counters at 0, the clock's interval 20 s).
    BashRun& r = run();
    r = BashRun{};
    r.progressRate = level ? level->speed : 0.0f;
    waves[0].state = 0;
    // A state below 0 keeps startWave() from filling the row. The front row plays alone at first.
    waves[1].state = -1;
    waves[0].lastPattern = waves[1].lastPattern = -1;
    LevelState::maxColumnHeight = 50;

    // The minigames' loop plays at a quarter of its recording's level.
    QMOggStream* loop = GameAssets::music("ogg\\Minigame.ogg");
    if (loop)
        loop->wave.volume = 0.25f;
    playMusic(loop, true, true, true, false);
    BashGame::clearLevel();
    GameManager::setup(level);
    LevelState::showLinks = 0;
    games::clearUI();
    games::startScreenSequence(uires::seq::SEQ_POPPING_START);

    const int columns = level ? level->columns : 6;
    const int flags = level ? level->frameFlags : 0;
    auto makeFrame = [&](float frameY, float width, float scale) {
        auto* f = new BashFrame(580, 560);
        f->controller = this;
        f->createColumns(columns, flags);
        f->x = 440;
        f->y = frameY;
        f->update(0);
        f->x = 476;
        f->width = width;
        // The scale can only be set once createColumns() has made the columns. It enters
        // sunkDepth(), so the smaller back row also has a shorter way to travel.
        for (Stack* c = f->firstColumn; c; c = c->rightColumn)
            c->scale = scale;
        return f;
    };
    front = makeFrame(560, 584, 1.0f);
    back = makeFrame(256, 568, 0.9f);
    waves[0].frame = front;
    waves[1].frame = back;

    registerPopMgr(fireworkPopMgr);
    resetTilePictureStats();
    stockLevelKinds(level ? level->params() : nullptr, 300);

    LevelSetProgress* set = currentLevelSet;
    if (set && set->current > 0) {
        showPopup(-1);
        showPopup(uires::tree::TREE_POPPING_INTRO);
        games::startScreenSequence(uires::seq::SEQ_CHALLENGE_INTRO);
    }
}

// ---- Waves ----

void BashGame::applyPattern(BashFrame* frame, int pattern)
{
    if (!frame)
        return;
    int all = 0;
    const int n = static_cast<int>(frame->count);
    allColumnsMask(std::min(n, 31), all);
    if (pattern == 8) {
        // A chain in random order: columns are drawn until all are used, each
        // waiting for the one drawn before it. The generator gives every
        // column in time, so the draws end.
        const int m = std::min(n, 31);
        // If the draws give 4, 1, 5, column 4 starts at once, column 1 waits on 0x10 and column 5
        // on 0x02. The used mask gives each column one turn, so no ring of waits can form.
        int used = 0, previous = -1;
        for (int k = 0; k < m; ++k) {
            int pick = irand(m);
            while (used & (1 << pick))
                pick = irand(m);
            used |= 1 << pick;
            if (BashData* d = bashData(frame->column(pick)))
                setSchedule(d, {0, 3, 1, 0.75f, previous >= 0 ? 1 << previous : 0, 1});
            previous = pick;
        }
        return;
    }
    int i = 0;
    for (Stack* c = frame->firstColumn; c; c = c->rightColumn, ++i) {
        BashData* d = bashData(c);
        if (!d)
            continue;
        // The table is made for six columns; further columns repeat it and
        // waits on columns the frame does not have are dropped.
        Schedule s = tableSchedule(pattern, i % 6);
        // Waits move along with their group of six. Column 7 uses entry 1, so 0x21 becomes 0x840,
        // columns 6 and 11. In a row of eight, column 11 does not exist and 0x40 remains.
        const int shift = (i / 6) * 6;
        s.waitMask = shift < 31 ? (s.waitMask << shift) & all : 0;
        setSchedule(d, s);
    }
}

void BashGame::refill(BashFrame* frame)
{
    if (!frame)
        return;
    // The timer is looked at only when a row is refilled, so a clock appears with the first wave
    // after the interval has passed. Both rows share the timer, and whichever is filled first gets
    // the clock.
    int clockColumn = -1;
    if (BashRun& r = run(); r.clockTimer >= r.clockInterval) {
        r.clockTimer = 0;
        clockColumn = irand(static_cast<int>(frame->count));
    }
    int i = 0;
    for (Stack* c = frame->firstColumn; c; c = c->rightColumn, ++i) {
        BashData* d = bashData(c);
        emptyColumn(c);
        if (!d)
            continue;
        TilePicture* picture = drawTotemPicture();
        Tile* chainBottom = nullptr;
        Tile* chainTop = nullptr;
        int pieces = 0;
        // Links the piece on top of the chain in both directions; a null piece is ignored.
        auto append = [&](Tile* t) {
            if (!t)
                return;
            if (chainTop) {
                chainTop->up = t;
                t->down = chainTop;
            } else {
                chainBottom = t;
            }
            chainTop = t;
            ++pieces;
        };
        // The picture's last row is its lowest, so going backwards builds the totem from the
        // bottom up.
        for (int r = picture ? picture->rows - 1 : -1; r >= 0; --r)
            if (SubImage* cell = picture->cellAt(0, r))
                append(new BashTile(cell, false));
        const int totem = pieces;
        Tile* target = nullptr;
        // The clock's column skips the draws. Of the others about half stay plain; the rest get a
        // coin box in 25% of cases, a coin in 18.75% and a target in 56.25%. dropOnHit still holds
        // the last wave's value here, as the new pattern is applied after the refill, and a column
        // that has it set does not stay plain by the first draw.
        if (i == clockColumn) {
            target = newPiece(TileKind::kBashClock);
        } else if (d->dropOnHit || frand01() >= 0.5f) {
            if (frand01() < 0.25f) {
                if (totem > 0) {
                    // irand(totem) gives 0 to totem - 1 steps up, so the box can sit on any piece
                    // of the totem.
                    Tile* t = chainBottom;
                    for (int k = irand(totem); k > 0 && t->up; --k)
                        t = t->up;
                    t->overlayId = -1;
                    // Coin boxes are not live tile coins: they never enter the count.
                    t->coin = new TileCoin;
                    t->coin->randomize(2);
                }
            } else if (frand01() < 0.25f) {
                target = newPiece(TileKind::kBashCoin);
            } else {
                target = newPiece(TileKind::kBashTarget);
            }
        }
        if (target) {
            target->overlayId = -1;
            append(target);
        }
        for (Tile* t = chainBottom; t; t = t->up) {
            if (t->up)
                t->flags |= Tile::JoinUp;
            if (t->down)
                t->flags |= Tile::JoinDown;
        }
        if (chainBottom)
            c->insertTiles(chainBottom, 0, 0, false);
        d->active = 0;
        d->speed = 0;
        // The depth depends on the number of pieces, so it is set after they are inserted. The
        // base and a zero step then place them there before the row is next drawn.
        c->yOffset = BashFrame::sunkDepth(c, 1.5f);
        c->baseX = frame->x + c->localX;
        c->baseY = frame->y + c->yOffset + c->yShift;
        c->update(0, 0);
        // An empty column stays inactive and takes no part in the wave. The delay and up time are
        // placeholders that applyPattern() replaces; the starting speed of 3 remains.
        if (c->bottom) {
            d->active = 1;
            d->delay = 0.5f + 0.5f * frand01();
            d->speed = 3;
            d->upTime = 2;
        }
    }
}

// Does nothing for a row whose stage has it switched off. The pattern must follow the refill, and
// overrideEarly() comes last because it looks at the waits the pattern has set and may replace its
// times.
void BashGame::startWave(BashWave& wave)
{
    BashFrame* frame = wave.frame;
    if (wave.state < 0 || !frame)
        return;
    // The results are thrown away; the calls only step the generator on.
    for (unsigned k = 0; k < frame->count; ++k)
        (void)qmRand();
    refill(frame);
    playWaveSound();
    int pattern = irand(kPatterns);
    for (int tries = 0; pattern == wave.lastPattern && tries < kPatternDrawTries; ++tries)
        pattern = irand(kPatterns);
    // If all the tries gave the last pattern again, the next one is taken, so a row does not
    // repeat a pattern twice running. Each row remembers its own.
    if (pattern == wave.lastPattern)
        pattern = (pattern + 1) % kPatterns;
    wave.lastPattern = pattern;
    for (Stack* c = frame->firstColumn; c; c = c->rightColumn)
        if (BashData* d = bashData(c))
            d->thudPending = 1;
    applyPattern(frame, pattern);
    overrideEarly(frame, run().progress);
}

// Makes a wave easier early on: one long rise for each column, with the pattern's delays kept. Up
// to a progress of 0.25 it applies to every wave without waits; at 0.6 to about 40% of them. One
// waiting column exempts the whole row.
void BashGame::overrideEarly(BashFrame* frame, float progress)
{
    if (!frame)
        return;
    bool waits = false;
    for (Stack* c = frame->firstColumn; c; c = c->rightColumn)
        if (const BashData* d = bashData(c))
            waits |= d->waitMask != 0;
    // The progress is asked first, with its draw, then the waits.
    if ((progress <= 0.25f || frand01() >= progress) && !waits)
        for (Stack* c = frame->firstColumn; c; c = c->rightColumn)
            if (BashData* d = bashData(c)) {
                // The time up shrinks from 5 seconds at progress 0 to 3.5 at 0.5 and 2 at 1.
                d->upTime = d->nextUpTime = 5 - 3 * progress;
                d->pops = 1;
                d->waitMask = 0;
                d->dropOnHit = 0;
                d->nextDelay = 0.75f;
            }
}

// ---- Update ----

void BashGame::updateStages(float dt)
{
    // Plays the front row alone, then the back row alone, then both. At a rate of 1/120 the
    // changes fall due after 12 and 24 seconds.
    BashRun& r = run();
    r.clockTimer += dt;
    r.progress = std::min(r.progress + dt * r.progressRate, 1.0f);
    BashWave& f = waves[0];
    BashWave& b = waves[1];
    if (r.progress < 0.1f) {
        f.state = 0;
        b.state = -1;
    } else if (r.progress < 0.2f) {
        f.state = -1;
        // The back row waits until the front has finished its current wave, so the two do not
        // overlap yet.
        if (front && !front->hasPopsLeft())
            b.state = 0;
    } else if (f.state < 0) {
        // The back row gets no new wave until its current one is over; then both start together.
        // From there on neither state changes again, since progress does not fall.
        b.state = -1;
        if (back && !back->hasPopsLeft())
            f.state = b.state = 0;
    }
}

void BashGame::press(float x, float y)
{
    if (LevelState::paused)
        return;
    // The front row is drawn over the back one, so it is asked first, and the back only when
    // nothing was found there.
    if (!PressState::tile && front)
        front->press(x, y);
    if (!PressState::tile && back)
        back->press(x, y);
    Stack* c = PressState::column;
    if (!PressState::tile || !c)
        return;
    bool boxes = false;
    for (Tile* t = c->bottom; t && !boxes; t = t->up)
        boxes = hasCoinBox(t);
    if (!boxes)
        return;
    // A column with a coin box: the box itself, or else its lowest plain piece.
    Tile* aim = nullptr;
    for (Tile* t = c->bottom; t && !aim; t = t->up) {
        float box[4];
        if (hasCoinBox(t) && coinBoxRect(t, box) && x >= box[0] && x <= box[0] + box[2] && y >= box[1] &&
            y <= box[1] + box[3])
            aim = t;
    }
    // Outside the box the click has to count as a miss even on the piece that carries it, so a
    // plain piece stands in. If the totem has none, the piece the frame found stays pressed.
    for (Tile* t = c->bottom; t && !aim; t = t->up)
        if (!hasCoinBox(t))
            aim = t;
    if (aim)
        PressState::tile = PressState::baseTile = aim;
}

// Settles one click on the pressed column. A marked piece gives its reward and ends the column's
// rises; any other piece bursts the whole totem, costs time and counts as a miss.
void BashGame::hitPressed()
{
    Stack* c = PressState::column;
    Tile* piece = PressState::tile;
    BashData* d = bashData(c);
    if (!c || !piece || !d)
        return;
    const float H = LevelState::tileHeight;
    if (piece->overlayId != 0) {
        const int kind = pieceKind(piece);
        // Targets, coins and clocks are appended last by refill(), so the top piece is the one
        // that was hit. It is read before anything is deleted.
        Tile* top = c->top;
        auto removeTop = [&](bool shatter) {
            if (!top)
                return;
            if (shatter)
                top->shatter(0);
            c->deleteTile(top);
        };
        if (kind == TileKind::kBashCoin) {
            playSample("sfx\\spend.wav", 0.3f, 1);
            if (top) {
                auto* coin = new EFFECT_Coin(top->x, top->y - H / 2 - 8, kTargetCoinX, kTargetCoinY, 32, 32);
                coin->scale = 2;
                coin->popIn = 1;
                coin->spin = top->phase;
                coin->delay = 0;
                addEffect(coin, 6, true);
            }
            removeTop(false);
        } else if (kind == TileKind::kBashTarget) {
            playSample("sfx\\smashglass.wav", 0.5f, randomPitch());
            removeTop(true);
            ++run().targetsHit;
        } else if (kind == TileKind::kBashClock) {
            playSample("sfx\\powerup1.ogg", 0.5f, 1);
            removeTop(true);
            ++run().clocksHit;
            const float limit = LevelState::level ? LevelState::level->timeLimit : LevelState::timeLeft + 15;
            // Adds 15 seconds up to the level's limit, but never takes time away. With a limit of
            // 120, 110 becomes 120, while 130 stays 130.
            LevelState::timeLeft = std::min(LevelState::timeLeft + 15, std::max(limit, LevelState::timeLeft));
        } else if (hasCoinBox(piece)) {
            playSample("sfx\\smashglass.wav", 0.5f, randomPitch());
            float box[4];
            QMSprite* sheet = boardart::image(uires::img::IMG_POPPING);
            const UIrect* src = boardart::rect(uires::rect::RECT_BASH_COIN_BOX);
            if (sheet && src && coinBoxRect(piece, box))
                shatterImage(sheet, 0, 0, UIrect{box[0], box[1], box[2], box[3]}, *src, 0, 1, nullptr);
            // The box goes but the piece stays, so the totem keeps its height.
            freeTileCoin(piece);
            ++run().targetsHit;
        }
        // Without dropOnHit the totem stays up for the rest of its time, now plain, and clicking
        // it again is a miss.
        if (d->dropOnHit && d->upTime > 0)
            d->upTime = 0;
        d->pops = 0;
        // Clearing the marks keeps update() from counting this column as missed when it has sunk.
        for (Tile* t = c->bottom; t; t = t->up)
            t->overlayId = 0;
        return;
    }
    // The penalty stops below 10 seconds, so it can't end the level: 10 becomes 5, and 9 stays 9.
    if (LevelState::timeLeft >= 10)
        LevelState::timeLeft -= 5;
    playSample("sfx\\distant_pop.wav", 0.5f, 1);
    for (Tile* t = c->bottom; t; t = t->up) {
        addExplosion(t->x, t->y, 1);
        t->burstTimer = 0.01f;
        t->overlayId = 0;
    }
    if (d->upTime > 0)
        d->upTime = 0;
    d->pops = 0;
    ++run().misses;
}

void BashGame::update(float dt)
{
    updatePlay(dt);
    writeHud();
}

void BashGame::updatePlay(float dt)
{
    if (LevelState::countdown > 0 || LevelState::paused)
        return;
    if (levelDecided()) {
        // Once the level is decided the standing totems are sent down for good. The rows still
        // move so that this can be seen, but clicks are not read and no wave starts.
        for (BashFrame* f : {front, back})
            for (Stack* c = f ? f->firstColumn : nullptr; c; c = c->rightColumn)
                if (BashData* d = bashData(c); d && d->upTime > 0) {
                    d->upTime = 0;
                    d->pops = 1;
                }
        if (front)
            front->update(dt);
        if (back)
            back->update(dt);
        return;
    }
    updateStages(dt);

    // The pressed piece is found afresh each step, because the totems move under a pointer that
    // stands still.
    clearPressState();
    for (BashFrame* f : {front, back})
        if (f)
            f->clearHighlights();
    // Without input the pointer is put far off the screen, where it hits nothing.
    const float mx = uiInput ? static_cast<float>(uiInput->cursorX) : -1000.0f;
    const float my = uiInput ? static_cast<float>(uiInput->cursorY) : -1000.0f;
    press(mx, my);
    // One click is one hit: only the button's pressed edge counts, never a
    // button held down over a column.
    if (uiInput && (uiInput->pressed & MouseLeft) && PressState::column) {
        hitPressed();
        // Taking the edge out keeps the same click from being used a second time.
        uiInput->pressed &= ~MouseLeft;
    }

    if (front)
        front->update(dt);
    if (back)
        back->update(dt);

    for (BashWave& w : waves)
        if (w.frame && !w.frame->hasPopsLeft())
            startWave(w);
    // A row with nothing left to hit is sent down, so the next wave comes sooner. This also
    // catches a wave just filled without any target: with no up time it goes from its delay
    // straight to sinking, is already below the limit, and ends without having been seen.
    for (BashWave& w : waves) {
        if (!w.frame || w.frame->hasMarkedPiece())
            continue;
        for (Stack* c = w.frame->firstColumn; c; c = c->rightColumn)
            if (BashData* d = bashData(c); d && d->upTime > 0) {
                d->upTime = 0;
                d->pops = 1;
            }
    }
}

// Running out of time wins the level; this game has no way to lose it. A level already decided is
// only finished here.
bool BashGame::checkLevelEnd()
{
    if (LevelState::countdown > 0)
        return false;
    if (levelDecided()) {
        finishLevel();
        return true;
    }
    if (LevelState::timeLeft == 0) {
        onLevelWon();
        return true;
    }
    return false;
}

// ---- Drawing ----

void BashGame::writeHud()
{
    auto write = [](int id, int value) { boardart::setNumber(uires::tree::TREE_POPPING_HUD, id, value); };
    const BashRun& r = run();
    // The multiplier is applied to the shown number only; the run record keeps the plain count.
    write(uires::wid::W_POPPING_COINS, r.coinsCollected * LevelState::difficultyMultiplier);
    write(uires::wid::W_POPPING_TARGETS, r.targetsHit);
}

namespace {

// The glows leave the renderer locked in additive blending: back to normal.
void unlockBlend(QMGraphics* g)
{
    g->setBlendMode(BlendLocked);
    g->setBlendMode(BlendUnlock);
}

} // namespace

void BashGame::draw(QMGraphics* g)
{
    if (!g)
        return;
    games::drawTimeMeterCaption(g, 0xC0000000u, 330, 200);
    const int W = fxScreenWidth(), Hs = fxScreenHeight();
    // The glows are drawn in two parts, split at the back row's base line. Those above it come
    // before the front row, so front totems cover them; those below come after it and shine over
    // the totems.
    const int backLine = back ? static_cast<int>(back->y) : 0;
    if (back)
        back->draw(g);
    if (g->setClipRect(0, 0, W, backLine))
        drawQueuedGlows(g);
    // The full screen is set again even when the clip above was refused, as the front row cuts its
    // own clip out of the current one.
    g->setClipRect(0, 0, W, Hs);
    unlockBlend(g);
    if (front)
        front->draw(g);
    if (g->setClipRect(0, backLine, W, std::max(0, Hs - backLine)))
        drawQueuedGlows(g);
    g->setClipRect(0, 0, W, Hs);
    unlockBlend(g);
    if (UIwidget* w = boardart::widget(uires::tree::TREE_POPPING_BACKDROP, uires::wid::W_POPPING_FRONT)) {
        // The strip in front of the totems is shown just for this draw, on top of both rows, and
        // gets its own flags back afterwards.
        const int saved = w->flags;
        w->flags |= UIwidget::FlagVisible;
        w->draw(g);
        w->flags = saved;
    }
}
