/*
 * Checks how the effect layers keep their linked lists while effects finish, append others or are
 * cleared. A probe effect writes its id into a shared journal on update, draw and deletion, and
 * lives for a chosen number of updates. The tests hand probes to a layer with addEffect, run an
 * update or draw pass, then compare the journal, the list from head to tail and the probes' block
 * pool. The last two cases need no layer: pool growth is measured on loose probes, and shutdown
 * runs without the fixture.
 */
#include "FxTestKit.h"

#include <algorithm>
#include <functional>

namespace {

// An effect that finishes on a chosen update and records what happened to it.
struct Journal {
    std::vector<int> updated;
    std::vector<int> drawn;
    std::vector<int> deleted;
};

// The 4 is the pool's growth step, which the pool test below relies on.
class Probe : public FxPooled<Probe, 4, EFFECT> {
public:
    Probe(Journal& j, int id, int lifeUpdates, int kindValue = 0)
        : journal(j), ident(id), left(lifeUpdates), kindValue_(kindValue)
    {
    }
    // The tests never delete a probe they gave to a layer, so an entry here shows that the layer
    // released it.
    ~Probe() override { journal.deleted.push_back(ident); }
    bool update(float) override
    {
        // The id goes in before the callback runs, so a callback finds its own effect's update
        // already counted.
        journal.updated.push_back(ident);
        if (onUpdate)
            onUpdate();
        // True keeps the effect: a life of 1 counts down to 0 and ends on the first update, a life
        // of 2 stays once and ends on the second.
        return --left > 0;
    }
    void draw(QMGraphics*) override { journal.drawn.push_back(ident); }
    int kind() const override { return kindValue_; }

    Journal& journal;
    int ident;
    int left;
    int kindValue_;
    std::function<void()> onUpdate;
};

std::vector<int> ids(const EffectLayer& l)
{
    std::vector<int> out;
    // The cast is unchecked, so this suits only layers that hold nothing but probes.
    for (EFFECT* e = l.head; e; e = e->next)
        out.push_back(static_cast<Probe*>(e)->ident);
    return out;
}

struct WalkCase {
    const char* name;
    std::vector<int> lives; // updates each effect lives, in list order
    std::vector<int> left;  // ids left after one update
};

// The journal outlives the effects: the layers delete theirs at tear-down.
class ProbeTest : public FxTest {
protected:
    Journal j;
};

class LayerWalk : public ProbeTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(LayerWalk, FinishedEffectsLeaveAndTheListStaysLinked)
{
    const WalkCase& c = GetParam();
    for (size_t i = 0; i < c.lives.size(); ++i)
        addEffect(new Probe(j, static_cast<int>(i), c.lives[i]), 3, true);
    // Read after the probes are made, so the later difference counts only the blocks that the walk
    // gave back.
    int freeBefore = Probe::pool().blocksFree();
    updateEffectLayer(0.016f, 3);
    EffectLayer& l = *getEffectLayer(3);
    EXPECT_EQ(ids(l), c.left);
    // One entry for each effect: removing one must not make the walk skip its successor or visit
    // it twice.
    EXPECT_EQ(j.updated.size(), c.lives.size());
    if (c.left.empty()) {
        EXPECT_EQ(l.head, nullptr);
        // A tail still pointing at a deleted effect would break the append at the end of this
        // test.
        EXPECT_EQ(l.tail, nullptr);
    } else {
        EXPECT_EQ(static_cast<Probe*>(l.tail)->ident, c.left.back());
        EXPECT_EQ(l.tail->next, nullptr);
    }
    int finished = static_cast<int>(c.lives.size() - c.left.size());
    // In the middle case lives of 3, 1, 3 leave ids 0 and 2, so one block returns to the pool.
    EXPECT_EQ(Probe::pool().blocksFree(), freeBefore + finished);
    // A new effect after the walk joins the tail that the walk kept.
    addEffect(new Probe(j, 99, 5), 3, true);
    EXPECT_EQ(static_cast<Probe*>(l.tail)->ident, 99);
    EXPECT_EQ(ids(l).size(), c.left.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerWalk,
                         ::testing::Values(WalkCase{"head", {1, 3, 3}, {1, 2}}, WalkCase{"middle", {3, 1, 3}, {0, 2}},
                                           WalkCase{"tail", {3, 3, 1}, {0, 1}}, WalkCase{"alone", {1}, {}},
                                           WalkCase{"all", {1, 1, 1}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProbeTest, AnEffectAppendedByAStayingEffectIsUpdatedInTheSamePass)
{
    auto* first = new Probe(j, 1, 2);
    // The journal holds one entry during the first probe's first update, so the condition lets it
    // append just once.
    first->onUpdate = [&] {
        if (j.updated.size() == 1)
            addEffect(new Probe(j, 2, 1), 5, true);
    };
    addEffect(first, 5, true);
    updateEffectLayer(0.016f, 5);
    EXPECT_EQ(j.updated, (std::vector<int>{1, 2}));
    // The appended probe has a life of 1, so the pass that reaches it also deletes it, and the
    // tail must fall back to the first probe.
    EXPECT_EQ(j.deleted, (std::vector<int>{2}));
    EXPECT_EQ(ids(*getEffectLayer(5)), (std::vector<int>{1}));
    EXPECT_EQ(getEffectLayer(5)->tail, first);
}

// A finishing effect hands the walk on to the successor it had before its
// update: what it appended as the tail is first updated in the next pass,
// and the list stays linked round the effect that left.
TEST_F(ProbeTest, AnEffectAppendedByAFinishingTailWaitsForTheNextPass)
{
    addEffect(new Probe(j, 0, 3), 5, true);
    auto* last = new Probe(j, 1, 1);
    last->onUpdate = [&] { addEffect(new Probe(j, 2, 1), 5, true); };
    addEffect(last, 5, true);
    updateEffectLayer(0.016f, 5);
    EXPECT_EQ(j.updated, (std::vector<int>{0, 1}));
    EXPECT_EQ(j.deleted, (std::vector<int>{1}));
    EffectLayer& l = *getEffectLayer(5);
    EXPECT_EQ(ids(l), (std::vector<int>{0, 2}));
    ASSERT_NE(l.tail, nullptr);
    EXPECT_EQ(static_cast<Probe*>(l.tail)->ident, 2);
    updateEffectLayer(0.016f, 5);
    // Probe 0 goes from 3 to 2 to 1 over the two passes and stays; probe 2 is reached in the
    // second pass and ends there.
    EXPECT_EQ(j.updated, (std::vector<int>{0, 1, 0, 2}));
    EXPECT_EQ(ids(l), (std::vector<int>{0}));
}

TEST_F(ProbeTest, IndicesAreClampedOrRefused)
{
    // Adding clamps any index to the last layer, so 12 and -1 both land on layer 7. The last
    // argument picks the end: true appends, false puts the effect in front, which gives the order
    // 2, 1.
    addEffect(new Probe(j, 1, 2), 12, true);
    addEffect(new Probe(j, 2, 2), -1, false);
    EXPECT_EQ(ids(*getEffectLayer(7)), (std::vector<int>{2, 1}));
    EXPECT_EQ(getEffectLayer(8), nullptr);
    EXPECT_EQ(getEffectLayer(-1), nullptr);
    // Updating refuses a bad index where drawing clamps it: these two calls touch nothing, while
    // drawing layer 40 draws layer 7.
    updateEffectLayer(0.016f, 8);
    updateEffectLayer(0.016f, -1);
    EXPECT_TRUE(j.updated.empty());
    drawEffectLayer(&g, 40);
    EXPECT_EQ(j.drawn, (std::vector<int>{2, 1}));
}

TEST_F(ProbeTest, ClearFxKeepsTheTransitionLayerAndItsManagers)
{
    addEffect(new Probe(j, 6, 9), 6, true);
    addEffect(new Probe(j, 7, 9), 7, true);
    for (ParticleMgr* m : std::initializer_list<ParticleMgr*>{puffParticles, lavaParticles, gameParticles, mapParticles,
                                                              sparkleParticles, ringParticles, textParticles,
                                                              imageShards, screenShards, wipeParticles})
        ASSERT_NE(m->take(1), nullptr);
    // Each manager holds one particle by now, so a count of 0 or 1 afterwards tells whether it was
    // cleared or kept.
    clearFx();
    EXPECT_EQ(j.deleted, (std::vector<int>{6}));
    EXPECT_TRUE(getEffectLayer(7)->hasEffects());
    for (ParticleMgr* m :
         std::initializer_list<ParticleMgr*>{puffParticles, lavaParticles, gameParticles, mapParticles,
                                             sparkleParticles, ringParticles, textParticles, imageShards})
        EXPECT_EQ(m->count, 0u);
    EXPECT_EQ(screenShards->count, 1u);
    EXPECT_EQ(wipeParticles->count, 1u);
}

TEST_F(ProbeTest, AnyEffectOfTypeFollowsTheLivesOfKindOneEffects)
{
    addEffect(new Probe(j, 1, 5, 0), 6, true);
    EXPECT_TRUE(anyEffects());
    EXPECT_FALSE(anyEffectOfType(1));
    // The kind-one probe sits on another layer than the first and lives two updates, so the answer
    // must turn false after the second one while the other probe still flies.
    addEffect(new Probe(j, 2, 2, 1), 4, true);
    EXPECT_TRUE(anyEffectOfType(1));
    updateFx(0.016f);
    EXPECT_TRUE(anyEffectOfType(1));
    updateFx(0.016f);
    EXPECT_FALSE(anyEffectOfType(1));
    EXPECT_TRUE(anyEffects());
}

TEST_F(ProbeTest, ALayerDrawsItsEffectsHeadFirstThenLeavesTheRendererOpaqueAndUnlocked)
{
    addEffect(new Probe(j, 1, 5), 6, true);
    addEffect(new Probe(j, 2, 5), 6, false);
    // The draw starts from a locked additive mode, so the layer has to undo it; the log is then
    // emptied to keep this request out of the search.
    g.setBlendMode(BlendLocked | BlendAdditive);
    g.blendRequests.clear();
    drawEffectLayer(&g, 6);
    EXPECT_EQ(j.drawn, (std::vector<int>{2, 1}));
    ASSERT_GE(g.blendRequests.size(), 2u);
    // The effects' own part ends with lock-to-opaque, then the release.
    const int release[] = {0x10, 8};
    // The two requests must be adjacent and in this order, but may stand anywhere in the log.
    auto it = std::search(g.blendRequests.begin(), g.blendRequests.end(), std::begin(release), std::end(release));
    EXPECT_NE(it, g.blendRequests.end());
    EXPECT_EQ(QMGraphics::rememberedBlendMode & ~0x10, 0);
}

TEST_F(ProbeTest, PoolsGrowByTheirStepAndNeverShrink)
{
    // Counts are compared with these starting values because earlier tests may already have made
    // the pool grow.
    int made = Probe::pool().blocksMade();
    int free = Probe::pool().blocksFree();
    std::vector<Probe*> live;
    // One probe more than the free blocks forces exactly one growth. With 2 free, the third probe
    // adds 4 blocks and leaves 3 free; deleting all three gives 6, which is 2 + 4.
    for (int i = 0; i < free + 1; ++i)
        live.push_back(new Probe(j, i, 1));
    EXPECT_EQ(Probe::pool().blocksMade(), made + 4);
    for (Probe* p : live)
        delete p;
    EXPECT_EQ(Probe::pool().blocksMade(), made + 4);
    EXPECT_EQ(Probe::pool().blocksFree(), free + 4);
}

TEST(FxShutdown, IsHarmlessWhenTheEffectsWereNeverMade)
{
    // The second call checks that shutting down twice is allowed, and the calls further down must
    // cope with null layers and managers.
    shutdownFx();
    shutdownFx();
    EXPECT_EQ(effectLayers, nullptr);
    EXPECT_EQ(snapshotSprite, nullptr);
    EXPECT_EQ(gameParticles, nullptr);
    clearFx();
    updateFx(0.016f);
    EXPECT_FALSE(anyEffects());
}

} // namespace
