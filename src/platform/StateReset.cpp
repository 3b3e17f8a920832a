/*
 * Keeps one reset function per layer in a table filled by registration, and calls the registered
 * ones from the highest layer down to a chosen one.
 */
#include "platform/StateReset.h"

#include "platform/Clipboard.h"
#include "platform/CrtRand.h"
#include "platform/MessageBox.h"
#include "platform/d3d/SoftDevice.h"

namespace {
// Constant-initialised, so registrations from other files' static
// initialisers find it ready whatever the order.
StateResetFn g_resets[static_cast<int>(StateLayer::Count)] = {};
} // namespace

bool registerStateReset(StateLayer layer, StateResetFn reset)
{
    const int i = static_cast<int>(layer);
    // An index outside the table, Count included, is dropped silently; registering again
    // overwrites the slot.
    if (i >= 0 && i < static_cast<int>(StateLayer::Count))
        g_resets[i] = reset;
    return true;
}

bool stateResetRegistered(StateLayer layer)
{
    const int i = static_cast<int>(layer);
    return i >= 0 && i < static_cast<int>(StateLayer::Count) && g_resets[i];
}

void runStateResets(StateLayer lowest)
{
    // Starting from Games, for example, runs App, Shell, then Games; Count as the lowest runs
    // nothing.
    for (int i = static_cast<int>(StateLayer::Count) - 1; i >= static_cast<int>(lowest); --i)
        if (g_resets[i])
            g_resets[i]();
}

void resetPlatformState()
{
    qmSrand(1);
    softSeams().clear();
    setCurrentClipboard(nullptr);
    setMessageBoxSink(nullptr);
}
