// The UI file: read, then played for a few steps.
#include "FuzzSupport.h"
#include "UiPlay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::loadAndPlayUi(data, size);
    return 0;
}
