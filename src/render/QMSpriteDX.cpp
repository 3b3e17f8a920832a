#include "render/QMSprite.h"
#include "render/SpriteList.h"

QMSprite* makeSpriteDX() { return nullptr; }

void madeRenderTargetDX(QMSprite*) {}
