#pragma once
// The 4:3 rule for a window whose frame is dragged: the client area keeps
// four to three, following the dimension the user changed. Our windows keep
// their client size (a window with a maximise box is sizable for the window
// manager only so that it offers maximising, and takes its size back after
// a drag), so this only matters where a system resizes them anyway.

enum class SizingEdge { Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

struct SizingRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const SizingRect&) const = default;
};

// Frame thickness around the client area: side frame, top/bottom frame and
// the caption.
struct FrameMetrics {
    int frameX = 0;
    int frameY = 0;
    int caption = 0;
};

// Adjusts the proposed window rectangle so its client area is 4:3, keeping
// the edge opposite the one dragged. rememberedW/H is the client size of the
// last adjustment; it is updated. Divisions truncate toward zero.
SizingRect applySizingRule(SizingEdge edge, const SizingRect& proposed, const FrameMetrics& frame, int& rememberedW,
                           int& rememberedH);
