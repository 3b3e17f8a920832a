#pragma once
// Returns the render layer's program-wide values to their start: the global
// text alpha, the remembered blend mode, the GL normal rescaling switch and
// the Direct3D renderer's sleep seam (the text layout's line table is the
// last layout's scratch, made anew by each). What lives
// with a renderer object (the device, the sprite list, textures, the vertex
// buffer pool, the 3D scene's cameras and lights) is released with it and
// is not touched here. New program-wide values of src/render are added to
// resetRenderState (RenderState.cpp), and their file includes this header.
#include "platform/StateReset.h"

void resetRenderState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Render, resetRenderState);
