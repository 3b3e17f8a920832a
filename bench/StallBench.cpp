// The Smoothie Stall at its busiest, on the sample pack's own art and layout,
// run as the level screen runs it (see LevelBench.h): the beach's last level
// with eight fruits, all five counter spots taken (a customer comes as soon
// as one leaves), fruit pushed up the tubes and falling on the board, the
// blender turning and pouring, and serving, so that coins and money texts
// fly to the counter and the stall's effects run.
//
// The stall player plays the board (it joins halves, digs and feeds the
// tubes) and serves with real clicks; a grocer hands the blender, as a
// drop of the carried fruit does, the pictures of the first order it holds
// nothing for whenever the blender stands empty, so that the serves come as
// fast as the blender pours: the player alone finds a whole picture for an
// order on a crowded board about once in six seconds.
//
// BM_SmoothieStallBusiestSecond reports the counters of LevelBench.h,
// moving_* being customers at the counter, fruit on its way into the blender
// and live effects, per step, and scored_per_s_* customers served a second.
// It fails when the measured run served nobody, never poured, never had
// money on its way to the counter or never had the counter full.
#include "LevelBench.h"
#include "games/FruitPlayer.h"
#include "games/stall/FruitGame.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "ui/UINames.h"

namespace {

class SmoothieStall : public levelbench::Scene {
public:
    SmoothieStall() : Scene(1)
    {
        FruitGame::resetState();
        LevelDef* def = campaignLevel(19);
        if (def) {
            def->goal = 100000; // customers enough never to run out
            def->trophy = 0;    // no introduction card waiting for a click
        }
        begin(def);
        FruitGame::run().maxCustomers = 5;
    }
    ~SmoothieStall() override { end(); }
    void step() override
    {
        // The counter is kept full: the next customer comes at once.
        if (stall.blender && stall.blender->customerCount() < 5)
            stall.arrivalTimer = 0;
        if (phase == 0) {
            stock();
            move = player.next(stall);
            start();
        } else {
            carryOn();
        }
        advance();
        input.released = 0;
        tally();
    }

    int moving() override
    {
        if (!stall.blender)
            return 0;
        return stall.blender->customerCount() + static_cast<int>(stall.blender->arriving.size()) +
               levelbench::liveEffects();
    }
    int scored() const override { return served(); }
    std::string shortOf() const override
    {
        std::string lacking;
        auto need = [&lacking](bool had, const char* what) {
            if (!had)
                lacking += lacking.empty() ? what : std::string(", ") + what;
        };
        need(served() > servedAtStart, "a customer served");
        need(pourSteps > 0, "the blender pouring");
        need(moneySteps > 0, "money flying to the counter");
        need(fullSteps > 0, "a full counter");
        return lacking;
    }
    void startMeasuring() override
    {
        servedAtStart = served();
        pourSteps = moneySteps = fullSteps = 0;
    }

private:
    GameManager& game() override { return stall; }
    int served() const
    {
        int n = 0;
        for (const StallCustomerStat& k : FruitGame::run().customerStats)
            n += k.kind >= 0 ? k.served : 0;
        return n;
    }
    // What the measured steps held of the stall's busy state.
    void tally()
    {
        if (!stall.blender)
            return;
        pourSteps += stall.blender->pouring != 0;
        moneySteps += FruitGame::run().unpaid > 0;
        fullSteps += stall.blender->customerCount() == 5;
    }
    // The grocer: while the blender stands empty, lid shut and nothing on
    // its way in, the first customer at the counter gets the pictures of its
    // order, dropped into the blender as a carried hand of them would be.
    void stock()
    {
        BlenderFrame* b = stall.blender;
        if (!b || stall.hand || b->holdsFruit() || b->pourBusy() || !b->arriving.empty() || b->lid > 0 ||
            stall.serveQueue || b->serving)
            return;
        for (Customer* c : b->counter) {
            if (!c || c->leaving || !c->recipe || c->arrival < 1)
                continue;
            StackHand hand(72, 36);
            auto* col = new Stack;
            hand.appendColumn(col);
            float y = 300;
            for (unsigned k = 0; k < c->kindCount; ++k)
                for (int n = 0; n < c->needed[k]; ++n)
                    if (TilePicture* p = findTilePicture(c->kinds[k]))
                        for (int cell = p->cellCount - 1; cell >= 0; --cell) {
                            auto* t = new Tile(p->cell(cell), false);
                            t->flags |= Tile::Popping;
                            t->x = 400;
                            t->y = y;
                            y -= LevelState::tileHeight;
                            col->insertTiles(t, 0, 0, false);
                        }
            stall.handAllFruit = 1;
            b->drop(400, 300, &hand);
            // As after the player's drop: the lid shuts behind the fruit.
            b->lidOpen = 0;
            stall.handAllFruit = 0;
            return;
        }
    }
    // A move takes the steps the player's hand takes: a click is a press and
    // a release, a drag a press, eight steps of moving and a release.
    static constexpr int kDragSteps = 8;
    void start()
    {
        switch (move.kind) {
        case FruitMove::Click:
        case FruitMove::Drag:
            input.cursorX = move.x;
            input.cursorY = move.y;
            input.pressed |= MouseLeft;
            phase = 1;
            break;
        case FruitMove::Push: stall.onCommand(uires::evl::EVL_PUSH_A_0 + move.column); break;
        case FruitMove::Eject: stall.onCommand(uires::evl::EVL_STALL_EJECT); break;
        default: break;
        }
    }
    void carryOn()
    {
        if (move.kind == FruitMove::Drag && phase <= kDragSteps) {
            input.cursorX = move.x + (move.x2 - move.x) * phase / kDragSteps;
            input.cursorY = move.y + (move.y2 - move.y) * phase / kDragSteps;
            ++phase;
            return;
        }
        input.released |= MouseLeft;
        phase = 0;
    }

    FruitGame stall;
    FruitPlayer player;
    FruitMove move;
    int phase = 0; // 0: the next move is chosen; else the steps of a click or drag so far
    int servedAtStart = 0;
    int pourSteps = 0, moneySteps = 0, fullSteps = 0;
};

void BM_SmoothieStallBusiestSecond(benchmark::State& state)
{
    levelbench::measure<SmoothieStall>(state, "smoothie stall");
}
BENCHMARK(BM_SmoothieStallBusiestSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
