#pragma once
// A clean UI runtime per test: a recording renderer as the current one, a
// scripted input state, a fresh 800 x 600 main root and the program-wide UI
// values at their start values.
#include <gtest/gtest.h>

#include "render/QMFont.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetEdit.h"
#include "ui/UIwidgetI.h"

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uiMainRoot = new UIwidget(UIrect{0, 0, 800, 600});
        uiGlobalAlpha = 256;
        uiPointerOverClickable = false;
        uiCapturedWidget = nullptr;
        uiFocusedEdit = nullptr;
        uiImageSubstitution = UIimageSubstitution{};
        uiSetPointerBoxes(false, nullptr, 0);
    }
    void TearDown() override
    {
        delete uiMainRoot;
        uiMainRoot = nullptr;
        uiCapturedWidget = nullptr;
        uiFocusedEdit = nullptr;
        uiSetPointerBoxes(false, nullptr, 0);
    }

    static UIwidget* box(float x, float y, float w, float h, int clickId = -1)
    {
        UIwidget* b = new UIwidget(UIrect{x, y, w, h});
        b->clickId = static_cast<int16_t>(clickId);
        return b;
    }

    RecordingRenderer gfx;
    FakeInput input;
};
