// The stall's customers: their kinds, patience, orders, matching against the
// blender, and what they pay when served.
#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "games/GameHooks.h"
#include "games/stall/FruitGame.h"
#include "games/stall/StallEffects.h"
#include "puzzle/BoardArt.h"
#include "puzzle/PuzzleGlobals.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"
#include "widgets/PopupOverlay.h"

namespace {

// Per-kind multipliers: drain scales how fast mood falls in update, tip scales the tip worked out
// in serve.
struct KindRates {
    float drain, tip;
};
// The row index is the customer kind. Kind 0, for example, loses patience at twice the plain rate
// and tips double.
constexpr KindRates kKinds[stall::kCustomerKinds] = {{2.0f, 2.0f}, {1.5f, 1.5f}, {1.0f, 1.0f}, {0.5f, 0.5f},
                                                     {1.5f, 1.0f}, {0.5f, 1.5f}, {1.0f, 0.5f}};
// The score counter, where paid money flies.
constexpr float kMoneyX = 313, kMoneyY = 40;
constexpr uint32_t kRed = 0xFFFF4040u;
// Draws of a kind before the first allowed kind is taken instead.
constexpr int kKindTries = 64;

// Shows a tip popup once per profile (help bit), with its sound and sequence.
bool showTip(int helpBit, int tree)
{
    PelnoraProfile* p = currentProfile();
    // The checks short-circuit, so the popup is tried only for an unseen tip. The help bit is set
    // only once it has shown; otherwise a later call can try again.
    if (!p || !p->isHelpUnseen(helpBit) || !stallfx::showStallPopup(tree, true, uires::seq::SEQ_TIP_POPUP))
        return false;
    p->setHelpSeen(helpBit);
    return true;
}

// A heart gained: one soft white puff that grows and fades to grey, drifting
// slowly off in a random direction.
void heartPuff(float x, float y)
{
    // With no particle system or no particle to be had, the puff is skipped; nothing else depends
    // on it.
    auto* p = gameParticles ? static_cast<PARTICLE_I*>(gameParticles->take(1)) : nullptr;
    if (!p)
        return;
    const float a = 2 * 3.14159265f * frand01();
    p->x = p->trailX = x;
    p->y = p->trailY = y;
    p->vx = 10 * std::cos(a);
    p->vy = 10 * std::sin(a);
    p->startDelay = 0.1f * frand01();
    p->life = 1;
    p->lifetime = 1 + 0.25f * frand01();
    p->decayRate = 1 / p->lifetime;
    p->gravity = 1;
    p->drag = 30;
    p->birthSize = 16;
    p->deathSize = 64;
    p->angle = 0;
    p->spin = 0;
    p->birthColour = 0x80FFFFFFu;
    p->deathColour = 0x00808080u;
    p->srcRect = UIrect{0, 0, 32, 32};
}

} // namespace

// Out-of-range kinds are clamped to the first or last row, so the table is not read outside its
// bounds.
float stall::drainRate(int kind) { return kKinds[std::clamp(kind, 0, kCustomerKinds - 1)].drain; }
float stall::tipRate(int kind) { return kKinds[std::clamp(kind, 0, kCustomerKinds - 1)].tip; }

int stall::patienceGauge(int kind)
{
    const float d = drainRate(kind);
    return d <= 1.0f ? 2 : d <= 1.5f ? 1 : 0;
}

int stall::tipGauge(int kind)
{
    const float t = tipRate(kind);
    return t > 1.5f ? 2 : t > 0.5f ? 1 : 0;
}

Customer::Customer(const SmoothieRecipe* order, int kindMask)
{
    // Bits above the last kind are dropped first, so a mask holding only such bits also falls back
    // to kinds 2 and 3. The mask must be nonzero from here on, or the search below would not end.
    kindMask &= (1 << stall::kCustomerKinds) - 1;
    if (kindMask == 0)
        kindMask = 0b1100;
    int k = irand(stall::kCustomerKinds);
    for (int tries = 0; !(kindMask >> k & 1) && tries < kKindTries; ++tries)
        k = irand(stall::kCustomerKinds);
    // If every random draw missed, walk upwards from the last draw, wrapping round, until an
    // allowed kind turns up.
    while (!(kindMask >> k & 1))
        k = (k + 1) % stall::kCustomerKinds;
    kind = k;
    setOrder(order);
}

// Copies the order's kinds and amounts, zeroes the unused slots and clears the blender counts. A
// null order leaves kindCount at 0. The match flags are not touched here; resetMatch sets those.
void Customer::setOrder(const SmoothieRecipe* order)
{
    recipe = order;
    kindCount = order ? order->kindCount : 0;
    for (unsigned i = 0; i < 10; ++i) {
        kinds[i] = i < kindCount ? order->kinds[i] : 0;
        needed[i] = i < kindCount ? order->counts[i] : 0;
        blenderCounts[i] = 0;
    }
    fitDirty = true;
}

void Customer::boost(float amount)
{
    mood = std::clamp(mood + amount, 0.0f, 1.0f);
    // The shown mood jumps along with the real one instead of easing towards it as it does in
    // update.
    moodShown = mood;
}

void Customer::giveUp()
{
    // Starting at 1 skips the first second of leaving, so the bubble begins to sink at once. A
    // served customer starts at 0 and stays put for that second.
    leaveTimer = 1.0f;
    leaving = 1;
    reactionText = uires::str::STR_STALL_GAVE_UP;
    reactionColour = kRed;
}

// Rates how well the blender suits the order and caches the result until fitDirty is set. Only
// setOrder and resetMatch set it in this code, not wants or count, so a rating taken midway
// through a recount would stick.
float Customer::orderFit()
{
    if (!fitDirty)
        return fit;
    fitDirty = false;
    // Without an order the rating is -1, which keeps goodFit falling in update.
    if (kindCount == 0)
        return fit = -1;
    float missing = 0;
    int extra = 0;
    for (unsigned i = 0; i < kindCount; ++i) {
        const int have = blenderCounts[i];
        // An absent kind costs a full share and a short one half. Needing 2 and 1 while holding 1
        // and 2 gives 1 - 0.5 / 2 = 0.75, plus 0.1 for the surplus, so 0.85; one unwanted kind
        // would lower that to 0.6.
        missing += have <= 0 ? 1.0f : have < needed[i] ? 0.5f : 0.0f;
        if (have > needed[i])
            ++extra;
    }
    fit = (1 - missing / static_cast<float>(kindCount)) - 0.25f * static_cast<float>(mismatch) +
          0.1f * static_cast<float>(extra);
    return fit;
}

// Starts a recount: the customer matches until wants or count meets a kind outside the order.
void Customer::resetMatch()
{
    matches = 1;
    mismatch = 0;
    complete = 0;
    for (auto& c : blenderCounts)
        c = 0;
    fitDirty = true;
}

// Not a pure query: each miss raises mismatch, which lowers orderFit, and clears matches. Asking
// twice about the same unwanted kind counts it twice.
bool Customer::wants(int k)
{
    for (unsigned i = 0; i < kindCount; ++i)
        if (kinds[i] == k)
            return true;
    ++mismatch;
    matches = 0;
    return false;
}

void Customer::count(int k)
{
    for (unsigned i = 0; i < kindCount; ++i)
        if (kinds[i] == k) {
            // The cap at 100 keeps the count within int8_t.
            blenderCounts[i] = static_cast<int8_t>(std::min(blenderCounts[i] + 1, 100));
            return;
        }
    matches = 0;
}

// Run this after the counting. Every ordered kind must reach its amount; a surplus does no harm,
// and an empty order is never complete.
void Customer::checkComplete()
{
    complete = kindCount > 0;
    for (unsigned i = 0; i < kindCount; ++i)
        if (blenderCounts[i] < needed[i])
            complete = 0;
}

void Customer::bubblePos(float& bx, float& by) const
{
    // Arrival eases out: with an order, y goes from 620 at arrival 0 through 515 at 0.5 to 480 at
    // 1.
    const float a = 1 - arrival;
    float base = 620;
    // Past one second of leaving the bubble drops with the square of the time, 256 pixels lower at
    // 2, when update ends the customer.
    if (leaveTimer > 1)
        base += 256 * (leaveTimer - 1) * (leaveTimer - 1);
    bx = x - 8;
    by = base - 140 * (1 - a * a) + (recipe ? 0.0f : 24.0f);
}

bool Customer::hitTest(float px, float py) const
{
    // A leaving customer can no longer be pointed at or picked.
    if (leaving)
        return false;
    float bx = 0, by = 0;
    bubblePos(bx, by);
    if (UIwidget* bubble = boardart::tree(uires::tree::TREE_STALL_ORDER_BUBBLE)) {
        if (px >= bx && px < bx + bubble->w && py >= by && py < by + bubble->h)
            return true;
    } else if (px >= bx && px < bx + 100 && py >= by && py < by + 104) {
        return true;
    }
    float cx = 0, cy = 0, cw = 0, ch = 0;
    return figureBox(cx, cy, cw, ch) && px >= cx && px < cx + cw && py >= cy && py < cy + ch;
}

// Finds the figure's rectangle, centred on the bubble and lifted above it. It returns false and
// leaves the outputs alone when the kind has no widget tree, so callers must check the result.
bool Customer::figureBox(float& left, float& top, float& w, float& h) const
{
    UIwidget* tree = boardart::tree(uires::tree::TREE_CUSTOMER_0 + kind);
    if (!tree)
        return false;
    float bx = 0, by = 0;
    bubblePos(bx, by);
    const UIwidget* bubble = boardart::tree(uires::tree::TREE_STALL_ORDER_BUBBLE);
    const float bw = bubble ? bubble->w : 100.0f;
    left = bx + bw / 2 - tree->w / 2;
    top = by - stall::kFigureLift;
    w = tree->w;
    h = tree->h;
    // The picture itself, where the tree has one (its second child).
    if (const UIwidget* pic = tree->firstChild ? tree->firstChild->nextSibling : nullptr) {
        left += pic->x;
        top += pic->y;
        w = pic->w;
        h = pic->h;
    }
    return true;
}

UIrect Customer::hoverTextBox() const
{
    float left = 0, top = 0, w = 0, h = 0;
    if (!figureBox(left, top, w, h)) {
        bubblePos(left, top);
        // The offset of 7 centres the 86 wide text on a bubble of the fallback width, 100.
        return UIrect{left + 7, top - 32 - stall::kFigureLift, 86, 32};
    }
    return UIrect{left + w / 2 - 43, top - 32, 86, 32};
}

void Customer::heartCentre(int i, float& hx, float& hy) const
{
    float bx = 0, by = 0;
    bubblePos(bx, by);
    // The row starts where the card's layout marks its first heart.
    const UIwidget* first = boardart::widget(uires::tree::TREE_STALL_ORDER_BUBBLE, uires::wid::W_STALL_ORDER_HEARTS);
    const float left = first ? first->x : 0, top = first ? first->y : 0;
    // Hearts are 21 pixels wide, so 10.5 reaches the centre; the step of 14 makes neighbours
    // overlap.
    hx = bx + left + 10.5f + 14 * static_cast<float>(i);
    hy = by + top + 10.5f;
}

int Customer::heartsDue() const
{
    // A started heart counts as a whole one: moodShown 0.5 gives 2 + 1 = 3. Full mood would give
    // 6, hence the clamp. The extra heart depends on the real mood, so it goes when patience runs
    // out.
    int due = static_cast<int>(5 * moodShown) + (mood > 0 ? 1 : 0);
    return std::clamp(due, 0, 5);
}

// Advances one frame and returns false once the customer has finished leaving. Arrival and the
// idle timers run even while paused; patience, leaving and the heart effects wait.
bool Customer::update(float dt, FruitGame& game)
{
    const FruitRun& levelRun = FruitGame::run();
    const bool served = game.blender && (game.blender->serving == this || game.serveQueue == this);
    hoverGlow = std::clamp(hoverGlow + (served ? 4 : -4) * dt, 0.0f, 1.0f);
    if (arrival < 1) {
        arrival += dt;
        if (arrival >= 1) {
            // The arrival holds while a customer card is on its way in. A
            // new kind's card opens unless a popup shows; then it is left for
            // a later arrival of that kind, which is still unmet.
            if (games::screenSequenceRunning(uires::seq::SEQ_STALL_CUSTOMER_CARD)) {
                // Held just short of 1 so that the next frame crosses the threshold again and
                // repeats the check.
                arrival = 0.99f;
            } else {
                arrival = 1;
                PelnoraProfile* p = currentProfile();
                // Having no profile or being in the open shop counts as met, so no card is tried
                // and p is not null when the kind is marked.
                const bool met = !p || LevelState::shopOpen || (p->tipsShown >> kind & 1);
                if (!met && stallfx::showCustomerCard(kind))
                    p->markTipShown(kind);
            }
        }
    }
    stepEase = std::min(1.0f, stepEase + dt * stepSpeed);
    phase += dt;
    if (phase > 1000)
        phase -= 1000;
    if (LevelState::paused)
        return true;
    if (leaving) {
        leaveTimer = std::min(2.0f, leaveTimer + dt);
        return leaveTimer < 2;
    }
    if (recipe && !levelDecided()) {
        // The last stretch of patience lasts longer. With drain and patienceRate at 1 and no
        // radio, mood 1 to 0.4 takes 54 seconds, 0.4 to 0.2 another 36, and the rest 72. Any radio
        // level halves the loss.
        float g = levelRun.radioLevel > 0 ? 0.5f : 1.0f;
        if (mood < 0.2f)
            g *= 0.25f;
        else if (mood < 0.4f)
            g *= 0.5f;
        mood -= dt * stall::drainRate(kind) / 90 * g * levelRun.patienceRate;
        // In the tutorial mood cannot fall below 0.2, so the customer never gives up there.
        if (game.tutorial())
            mood = std::max(mood, 0.2f);
        if (mood < 0) {
            mood = 0;
            giveUp();
            // Leaves the serve queue if it was waiting there.
            for (Customer** link = &game.serveQueue; *link; link = &(*link)->serveNext)
                if (*link == this) {
                    *link = serveNext;
                    serveNext = nullptr;
                    break;
                }
        }
    }
    // Closes 5% of the gap on each call, whatever dt is.
    moodShown = 0.05f * mood + 0.95f * moodShown;
    // A heart gained puffs, a heart lost breaks.
    if (const int due = heartsDue(); due != heartsShown) {
        // A gain puffs from the newest heart, a loss breaks the heart at
        // place `due`, the first no longer shown.
        const int place = due > heartsShown ? due - 1 : due;
        float hx = 0, hy = 0;
        heartCentre(place, hx, hy);
        if (due > heartsShown) {
            heartPuff(hx, hy);
        } else if (QMSprite* atlas = boardart::image(uires::img::IMG_STALL_PARTS)) {
            if (const UIrect* r = boardart::rect(uires::rect::RECT_STALL_HEART)) {
                shatterImage(atlas, hx, hy, UIrect{0, 0, 21, 21}, *r, 0, 60, nullptr);
                playSample("sfx\\smashglass.wav", 0.25f);
            }
        }
        heartBlink = 0.5f;
        heartsShown = due;
    }
    // How full the newest heart is. Its blink timer runs only below a quarter: moodShown 0.62
    // gives 3.1 hearts, so 0.1 and blinking.
    const float frac = moodShown * 5 - static_cast<float>(static_cast<int>(moodShown * 5));
    if (frac < 0.25f)
        heartBlink += dt;
    bubbleAlpha = std::clamp(bubbleAlpha + ((matches || leaving) ? 4 : -4) * dt, 0.0f, 1.0f);
    const float f = orderFit();
    hoverEase = std::clamp(hoverEase + (hovered ? 4 : -4) * dt, 0.0f, 1.0f);
    bob += dt;
    goodFit = std::clamp(goodFit + (f >= 0.75f ? 4 : -4) * dt, 0.0f, 1.0f);
    return true;
}

// Uses the kind's existing entry or claims the first free one, marked by a negative kind. With
// neither, the serve goes unrecorded.
void FruitGame::recordServe(const Customer& c, float mood)
{
    FruitRun& r = run();
    CustomerStat* entry = nullptr;
    for (auto& s : r.customerStats)
        if (s.kind == c.kind) {
            entry = &s;
            break;
        }
    if (!entry)
        for (auto& s : r.customerStats)
            if (s.kind < 0) {
                entry = &s;
                s.kind = c.kind;
                break;
            }
    if (!entry)
        return;
    ++entry->served;
    entry->moodSum += mood;
    entry->moodMean = entry->moodSum / static_cast<float>(entry->served);
}

// Starts the customer leaving, picks the reaction and books the money. Returns true only for the
// right drink; a wrong one earns nothing and never reaches comboServe.
bool Customer::serve(bool iced, const SmoothieRecipe* poured, FruitGame& game)
{
    FruitRun& r = FruitGame::run();
    leaveTimer = 0;
    leaving = 1;
    // Ice lifts the mood before anything reads it, so it also improves the reaction, the tip and
    // the recorded mood.
    if (iced)
        mood = std::min(1.0f, mood + 0.4f + (r.rushHour ? 0.2f : 0.0f));
    PelnoraProfile* profile = currentProfile();
    if (mood < 0.4f) {
        // The old count of 1 means this is the second slow serve in a row. Any serve at mood 0.4
        // or above resets the run.
        const int before = r.slowServeCount++;
        if (before == 1 && !levelDecided() && LevelState::timeLeft > 0 && profile) {
            if (profile->specialStock > 0 && profile->isHelpUnseen(4096))
                showTip(4096, uires::tree::TREE_STALL_BOOSTER_TIP);
            else if (profile->iceStock >= 1 && !iced && profile->isHelpUnseen(2048))
                showTip(2048, uires::tree::TREE_STALL_ICE_TIP);
        }
    } else {
        r.slowServeCount = 0;
    }
    playSample("sfx\\spend.wav", 0.5f);
    const float price = 3 * (recipe ? recipe->value : 0.0f);
    float factor = 0;
    // Recipes are compared by address, so the poured drink must point at the same recipe object as
    // the order. A null pour is wrong.
    const bool right = poured && poured == recipe;
    if (!right) {
        reactionText = uires::str::STR_STALL_WRONG;
        reactionColour = kRed;
    } else if (mood <= 0.2f) {
        reactionText = uires::str::STR_STALL_MOOD_0;
        reactionColour = kRed;
    } else {
        reactionColour = 0xFFFFFFFFu;
        if (mood <= 0.4f) {
            reactionText = uires::str::STR_STALL_MOOD_1;
            factor = 0.25f;
        } else if (mood < 0.6f) {
            reactionText = uires::str::STR_STALL_MOOD_2;
            factor = 0.5f;
        } else if (mood < 0.8f) {
            reactionText = uires::str::STR_STALL_MOOD_3;
            factor = 0.75f;
        } else {
            reactionText = uires::str::STR_STALL_MOOD_4;
            factor = 1.0f;
        }
    }
    FruitGame::recordServe(*this, mood);
    // The fraction is cut off: a price of 12, a tip rate of 1.5 and mood 0.7 give 12 * 0.5 * 1.5 *
    // 0.75 = 6.75, so a tip of 6.
    const int tip = right ? static_cast<int>(price * 0.5f * stall::tipRate(kind) * factor) : 0;
    r.tips += static_cast<float>(tip);
    if (!right)
        return false;
    const int combo = game.comboServe(poured);
    r.income += price;
    stallfx::moneyText(uires::str::STR_STALL_PRICE, static_cast<int>(price), x + 20, y + 20, kMoneyX, kMoneyY, 0.25f);
    if (tip > 0)
        stallfx::moneyText(uires::str::STR_STALL_TIP, tip, x + 20, y + 50, kMoneyX, kMoneyY, 0.5f);
    else
        stallfx::moneyText(uires::str::STR_STALL_NO_TIP, 0, x + 20, y + 50, kMoneyX, kMoneyY, 0.5f);
    if (combo > 1) {
        // A combo of 2 pays 5, 3 pays 10, and so on.
        const int bonus = 5 * combo - 5;
        r.tips += static_cast<float>(bonus);
        stallfx::moneyText(uires::str::STR_STALL_COMBO_BONUS, bonus, x + 20, y - 20, kMoneyX, kMoneyY, 0);
    }
    // In endless levels each right serve extends the remaining time.
    if (LevelState::level && LevelState::level->endless)
        LevelState::timeLeft += 10;
    return true;
}
