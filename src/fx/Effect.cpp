/*
 * Keeps a global table of layers, each owning a singly linked list of effects and pointing to a
 * chain of particle managers it does not own. initEffectLayers builds the table, addEffect hands
 * an effect over to one layer, and updating and drawing walk a list from head to tail. An effect
 * lives until its update returns false or its layer is cleared, so a caller must not delete one it
 * has added.
 */
#include "fx/Effect.h"

#include <cassert>

#include "fx/FxGlobals.h"
#include "fx/Particles.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"

EffectLayer* effectLayers = nullptr;
int effectLayerCount = 0;
QMSprite* snapshotSprite = nullptr;

EffectLayer::~EffectLayer()
{
    // clear() returns at once on a layer that is not clearable, which would leak its effects here.
    clearable = true;
    clear();
}

void EffectLayer::append(EFFECT* e)
{
    e->next = nullptr;
    if (!tail) {
        head = tail = e;
    } else {
        tail->next = e;
        tail = e;
    }
}

void EffectLayer::prepend(EFFECT* e)
{
    e->next = head;
    head = e;
    if (!tail)
        tail = e;
}

void EffectLayer::clear()
{
    if (!clearable)
        return;
    EFFECT* e = head;
    // Emptied first, so the list never points at an effect already deleted.
    head = tail = nullptr;
    while (e) {
        EFFECT* n = e->next;
        delete e;
        e = n;
    }
    // The managers stay attached; only their live counts drop to zero. They must therefore still
    // exist when a layer is cleared or destroyed.
    for (ParticleMgr* m = particleMgrs; m; m = m->next)
        m->count = 0;
}

void EffectLayer::update(float dt)
{
    EFFECT* prev = nullptr;
    EFFECT* e = head;
    while (e) {
        EFFECT* before = e->next;
        if (e->update(dt)) {
            // Read after the update, so an effect appended meanwhile is reached.
            prev = e;
            e = e->next;
            continue;
        }
        // The list is relinked round the effect as it stands now, but the
        // walk goes on with the successor it had before its update: what a
        // finishing tail appended waits for the next pass.
        if (prev)
            prev->next = e->next;
        else
            head = e->next;
        // Removing the only effect leaves prev null, so head and tail both become null and append
        // starts afresh.
        if (tail == e)
            tail = prev;
        delete e;
        e = before;
    }
}

void EffectLayer::draw(QMGraphics* g)
{
    if (!drawMgrsAfter)
        for (ParticleMgr* m = particleMgrs; m; m = m->next)
            m->draw(g);
    if (blendMode >= 0)
        g->setBlendMode(blendMode | BlendLocked);
    for (EFFECT* e = head; e; e = e->next)
        e->draw(g);
    // Whatever the effects set, the renderer leaves opaque and unlocked.
    g->setBlendMode(BlendLocked);
    g->setBlendMode(BlendUnlock);
    if (drawMgrsAfter)
        for (ParticleMgr* m = particleMgrs; m; m = m->next)
            m->draw(g);
}

void EffectLayer::addParticleMgr(ParticleMgr* mgr)
{
    // The link sits in the manager itself, so a manager can belong to one layer at a time.
    mgr->next = nullptr;
    ParticleMgr** at = &particleMgrs;
    while (*at)
        at = &(*at)->next;
    *at = mgr;
}

bool EffectLayer::hasType(int kind) const
{
    for (EFFECT* e = head; e; e = e->next)
        if (e->kind() == kind)
            return true;
    return false;
}

void initEffectLayers(int n)
{
    // A repeated call frees the old table and snapshot first instead of leaking them. With n at 0
    // or below the snapshot is still made, but the table stays null.
    shutdownEffectLayers();
    effectLayerCount = n > 0 ? n : 0;
    snapshotSprite = newSpriteFromPixels(512, 512, nullptr);
    effectLayers = effectLayerCount ? new EffectLayer[effectLayerCount] : nullptr;
}

void shutdownEffectLayers()
{
    delete snapshotSprite;
    snapshotSprite = nullptr;
    if (effectLayers) {
        for (int i = 0; i < effectLayerCount; ++i) {
            effectLayers[i].clearable = true;
            effectLayers[i].clear();
        }
        delete[] effectLayers;
    }
    effectLayers = nullptr;
    effectLayerCount = 0;
}

namespace {

EffectLayer* clampedLayer(int i)
{
    if (!effectLayers || effectLayerCount <= 0)
        return nullptr;
    // As unsigned, -1 becomes 4294967295, so with eight layers both -1 and 9 land on layer 7.
    unsigned u = static_cast<unsigned>(i);
    unsigned last = static_cast<unsigned>(effectLayerCount - 1);
    return &effectLayers[u > last ? last : u];
}

} // namespace

void addEffect(EFFECT* effect, int layer, bool atTail)
{
    EffectLayer* l = clampedLayer(layer);
    assert(l && "addEffect before the layers exist");
    if (!l) {
        // No layer can own it; it must not leak either.
        delete effect;
        return;
    }
    if (atTail)
        l->append(effect);
    else
        l->prepend(effect);
}

void attachParticleMgr(int layer, ParticleMgr* mgr)
{
    if (EffectLayer* l = clampedLayer(layer))
        l->addParticleMgr(mgr);
}

EffectLayer* getEffectLayer(int i)
{
    // Unlike clampedLayer, an index past the end gives null here: with eight layers
    // updateEffectLayer(dt, 8) does nothing, while drawEffectLayer(g, 8) draws layer 7.
    if (!effectLayers || static_cast<unsigned>(i) >= static_cast<unsigned>(effectLayerCount))
        return nullptr;
    return &effectLayers[i];
}

void updateEffectLayers(float dt)
{
    for (int i = 0; i < effectLayerCount; ++i)
        effectLayers[i].update(dt);
}

void updateEffectLayer(float dt, int i)
{
    if (EffectLayer* l = getEffectLayer(i))
        l->update(dt);
}

void drawEffectLayer(QMGraphics* g, int i)
{
    if (EffectLayer* l = clampedLayer(i))
        l->draw(g);
}

void clearEffectLayers()
{
    for (int i = 0; i < effectLayerCount; ++i)
        effectLayers[i].clear();
}

bool anyEffects()
{
    for (int i = 0; i < effectLayerCount; ++i)
        if (effectLayers[i].hasEffects())
            return true;
    return false;
}

bool anyEffectOfType(int kind)
{
    for (int i = 0; i < effectLayerCount; ++i)
        if (effectLayers[i].hasType(kind))
            return true;
    return false;
}
