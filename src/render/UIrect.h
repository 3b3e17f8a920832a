#pragma once
// A rectangle {x, y, w, h} in floats: widget and clip rectangles, and the UI
// file's sprite source rectangles in texels. It sits with the renderer because
// the font measures text against it and the UI layer sits above the renderer.

struct UIrect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};
