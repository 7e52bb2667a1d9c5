/*
 * Declares the parameter object of a shader program. Its named and indexed setters fill a primary
 * or a secondary Block of 4-float registers, and const accessors expose both blocks.
 */
#pragma once
#include "render/device/IShaderParameters.h"
#include "render/device/ShaderParameterTable.h"

#include <cstdint>
#include <vector>

class ShaderParameters : public IShaderParameters {
public:
    explicit ShaderParameters(ShaderParameterTablePtr table);

    int setVector(const std::string& name, const float* v) override;
    void setVectorByIndex(int index, const float* v) override;
    int setVectorArray(const std::string& name, const float* v, int count) override;
    void setVectorArrayByIndex(int index, const float* v, int count) override;
    int setMatrix(const std::string& name, const float* m) override;
    void setMatrixByIndex(int index, const float* m) override;
    int setMatrixArray(const std::string& name, const float* m, int count) override;
    void setMatrixArrayByIndex(int index, const float* m, int count) override;
    int setSecondaryVector(const std::string& name, const float* v) override;
    void setSecondaryVectorByIndex(int index, const float* v) override;
    int setSecondaryVectorArray(const std::string& name, const float* v, int count) override;
    void setSecondaryVectorArrayByIndex(int index, const float* v, int count) override;
    int getParameterIndex(const std::string& name) const override;
    void getParameterMap(ShaderParameterList& out) const override;
    void getSamplerNames(std::vector<std::string>& out) const override;

    // The first block: 4 floats per register, a set flag per register, and
    // the range of registers ever set (lowest > highest when none).
    struct Block {
        // Four floats for each entry of set, so values.size() is always 4 * set.size().
        std::vector<float> values;
        std::vector<uint8_t> set;
        // Starts at the largest int so the first write's min takes that write's index.
        int lowest = 0x7fffffff;
        int highest = -1;
        void write(int index, const float* v, int count);
    };
    const Block& getPrimary() const { return m_primary; }
    const Block& getSecondary() const { return m_secondary; }

private:
    ShaderParameterTablePtr m_table;
    // Fed by setVector, setMatrix and their array and index forms.
    Block m_primary;
    // Fed only by the setSecondary calls.
    Block m_secondary;
};
