#pragma once
// A widget carrying a table of records about its direct children, for the
// game's own use; it draws nothing itself.
#include <cstdint>
#include <vector>

#include "ui/UIwidget.h"

class UIwidgetAP : public UIwidget {
public:
    struct Record {
        UIwidget* child = nullptr; // one of this widget's direct children
        uint16_t values[8] = {};
    };

    explicit UIwidgetAP(const UIrect& rect);

    int getType() const override { return 11; }
    // The copy's records still name the children of the original.
    UIwidget* clone() const override;

    int recordCount() const { return static_cast<int>(records.size()); }
    std::vector<Record> records;
};
