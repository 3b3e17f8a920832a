#pragma once
// A listener that records every id it receives and may run a hook on each,
// so that tests can act from inside a dispatch the way a screen does.
#include <functional>
#include <vector>

#include "ui/UIwidget.h"

class FakeListener : public UIeventListener {
public:
    std::vector<int> ids;
    std::function<void(int)> hook;
    int answer = 1;

    int onEvent(int id) override
    {
        ids.push_back(id);
        if (hook)
            hook(id);
        return answer;
    }
};
