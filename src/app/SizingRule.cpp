/*
 * Takes frame and caption off the proposed rectangle, corrects the client size to 4:3 from the
 * leading dimension, then adds them back and moves edges to fit.
 */
#include "app/SizingRule.h"

#include <cstdlib>

SizingRect applySizingRule(SizingEdge edge, const SizingRect& r, const FrameMetrics& f, int& rememberedW,
                           int& rememberedH)
{
    int w = r.right - r.left - 2 * f.frameX;
    int h = r.bottom - r.top - f.caption - 2 * f.frameY;
    // Truncation makes this test matter: 133x100 passes as 4 * 100 / 3 is 133, while recomputing
    // the height from 133 would give 99 and shrink the window.
    const bool square = 4 * h / 3 == w;

    bool widthLeads = false;
    switch (edge) {
    case SizingEdge::Left:
    case SizingEdge::Right: widthLeads = true; break;
    case SizingEdge::Top:
    case SizingEdge::Bottom: widthLeads = false; break;
    default:
        // A corner follows whichever dimension moved more; a tie follows the height.
        widthLeads = std::abs(rememberedW - w) > std::abs(rememberedH - h);
        break;
    }
    if (!square) {
        if (widthLeads)
            h = 3 * w / 4;
        else
            w = 4 * h / 3;
    }
    // Stored after the correction, so the next corner drag is measured against the adjusted size,
    // not the proposed one.
    rememberedW = w;
    rememberedH = h;

    const int width = w + 2 * f.frameX;
    const int height = h + 2 * f.frameY + f.caption;
    SizingRect out = r;
    switch (edge) {
    case SizingEdge::Left:
    case SizingEdge::Right: out.bottom = out.top + height; break;
    case SizingEdge::Top:
    case SizingEdge::Bottom: out.right = out.left + width; break;
    case SizingEdge::TopLeft:
        // A corner drag moves both of its own edges, so the opposite corner stays put.
        out.top = out.bottom - height;
        out.left = out.right - width;
        break;
    case SizingEdge::TopRight:
        out.top = out.bottom - height;
        out.right = out.left + width;
        break;
    case SizingEdge::BottomLeft:
        out.left = out.right - width;
        out.bottom = out.top + height;
        break;
    case SizingEdge::BottomRight:
        out.bottom = out.top + height;
        out.right = out.left + width;
        break;
    }
    return out;
}
