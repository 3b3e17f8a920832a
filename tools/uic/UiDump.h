#pragma once
// Any UI file back to the readable source: one YAML file with every entry at
// its index, and the embedded pictures as files beside it. Compiling the
// dump gives the same bytes again.
#include <filesystem>

#include "UiModel.h"

namespace uic {

// Writes outDir/ui.yaml and outDir/images/<index>.<png|jpg|bin>.
void dumpUiFile(const UiFile& file, const std::filesystem::path& outDir);

} // namespace uic
