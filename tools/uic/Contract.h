#pragma once
// The layout's contract with the game code: rules the code relies on without
// checking, written next to the layout (the `contract:` table) and checked on
// the compiled file. Each rule names its entry by its symbolic name, so a
// rule about an entry that is gone fails too. Every broken rule is an error
// naming the layout file of the entry, the entry and the rule.
#include <functional>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "UiModel.h"

namespace uic {

struct ContractRule {
    YAML::Node node;
    std::string file; // the source file that states the rule
};

struct ContractInput {
    const UiFile& file;
    // name -> (table key as in the names header, number); "wid" numbers are widget ids.
    const NameTable& names;
    // The source file of an entry: table key ("str", "img", "tree" ...) and index.
    std::function<std::string(const std::string& table, int index)> fileOf;
    // Picture sizes per image, as the compiler measured them.
    const std::vector<int>& imageWidth;
    const std::vector<int>& imageHeight;
};

// Appends one message per broken rule.
void checkContract(const std::vector<ContractRule>& rules, const ContractInput& in, std::vector<std::string>& errors);

} // namespace uic
