#pragma once
// Internals of the sprite family shared between its source files: the
// program-wide sprite list and the per-renderer factories.
#include <functional>
#include <mutex>

class QMSprite;

// Guards the list and the fields a walk reads while the loader thread may be
// filling a sprite.
std::recursive_mutex& spriteListLock();
void linkSprite(QMSprite* sprite);
// Safe to call twice; the classes' destructors unlink before they take their
// own fields apart, and the base destructor again.
void unlinkSprite(QMSprite* sprite);
// Visits sprites in list order (newest first) until the callback answers false; answers
// whether every visit answered true.
bool forEachSpriteUntil(const std::function<bool(QMSprite*)>& visit);

// The Direct3D class, made without linking it into the list.
QMSprite* makeSpriteDX();
// Called for a render target made over pixels: makes its texture at once when
// a device exists.
void madeRenderTargetDX(QMSprite* sprite);
