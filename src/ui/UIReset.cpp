/*
 * Puts the UI's globals back to their initial values, shutting the root runtime down before the
 * pointers are cleared.
 */
#include "ui/UIReset.h"

#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetEdit.h"
#include "ui/UIwidgetI.h"

void resetUiState()
{
    UIroot::shutdown();
    uiCapturedWidget = nullptr;
    uiFocusedEdit = nullptr;
    uiPointerOverClickable = false;
    uiSetPointerBoxes(false, nullptr, 0);
    uiImageSubstitution = UIimageSubstitution{};
    uiResources = nullptr;
}
