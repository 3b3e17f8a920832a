#pragma once
// A drawing test on the software device with the project's own layout in
// force: the device started at 800x600, the sample UI loaded for it and made
// uiResources, and the set in force before it back when the test ends.
#include <memory>

#include "render/DXFixture.h"
#include "support/ProjectLayout.h"
#include "ui/UIResourceSet.h"

class LayoutOnDevice : public dxtest::DXTest {
protected:
    std::unique_ptr<UIResourceSet> set;

    // Starts the device and loads the layout for it; false when the layout
    // is not built or does not load.
    bool startWithLayout()
    {
        start(800, 600);
        set = loadProjectUi();
        if (!set)
            return false;
        uiResources = set.get();
        return true;
    }

    void SetUp() override
    {
        DXTest::SetUp();
        previous_ = uiResources;
    }
    void TearDown() override
    {
        uiResources = previous_;
        set.reset();
        DXTest::TearDown();
    }

private:
    UIResourceSet* previous_ = nullptr;
};
