#pragma once
#include "scenegraph/Shape.h"

// The node showing one foliage cell with its layer's material; hidden while
// the cell holds no plant.
class FoliageCellShape : public Shape {
public:
    explicit FoliageCellShape(const std::string& name) : Shape(name, false) {}
    const char* getClassName() const override { return "FoliageCellShape"; }
};
