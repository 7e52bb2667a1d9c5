#pragma once
#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, int>> ShaderParameterList;

// Values for one program's local parameters (registers), kept per index as
// (set flag, 4 floats). Matrices take four registers and are stored
// transposed: register i holds row i of the column-major input.
class IShaderParameters {
public:
    virtual ~IShaderParameters() = default;
    virtual int setVector(const std::string& name, const float* v) = 0;
    virtual void setVectorByIndex(int index, const float* v) = 0;
    virtual int setVectorArray(const std::string& name, const float* v, int count) = 0;
    virtual void setVectorArrayByIndex(int index, const float* v, int count) = 0;
    virtual int setMatrix(const std::string& name, const float* m) = 0;
    virtual void setMatrixByIndex(int index, const float* m) = 0;
    virtual int setMatrixArray(const std::string& name, const float* m, int count) = 0;
    virtual void setMatrixArrayByIndex(int index, const float* m, int count) = 0;
    // The second value block (kept, never uploaded by applyParameters).
    virtual int setSecondaryVector(const std::string& name, const float* v) = 0;
    virtual void setSecondaryVectorByIndex(int index, const float* v) = 0;
    virtual int setSecondaryVectorArray(const std::string& name, const float* v, int count) = 0;
    virtual void setSecondaryVectorArrayByIndex(int index, const float* v, int count) = 0;
    virtual int getParameterIndex(const std::string& name) const = 0;
    virtual void getParameterMap(ShaderParameterList& out) const = 0;
    virtual void getSamplerNames(std::vector<std::string>& out) const = 0;
};
