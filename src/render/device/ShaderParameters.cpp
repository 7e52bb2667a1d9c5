/*
 * Stores shader constants as registers of 4 floats in two blocks, primary and secondary, and finds
 * names through the shared parameter table. Named setters return the index they found, or -1 and
 * write nothing for an unknown name; index setters write directly. Matrices are transposed and
 * take four consecutive registers. The map and sampler queries copy out of the table, or return
 * empty results when there is no table.
 */
#include "render/device/ShaderParameters.h"

#include <algorithm>

namespace {
// Registers hold the rows of the column-major input.
void transpose(const float* m, float* out) {
    // Output row r is input column r; for example, out[1] = m[4].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = m[c * 4 + r];
}
// A register index at or beyond this limit is never written.
const int kMaxRegisters = 65536;
}  // namespace

void ShaderParameters::Block::write(int index, const float* v, int count) {
    // The subtraction form avoids overflowing index + count. For example, index 65535 with count 1
    // is accepted, but count 2 is rejected.
    if (index < 0 || count <= 0 || !v || index > kMaxRegisters - count) return;
    const size_t end = static_cast<size_t>(index + count);
    // Both arrays grow zero-filled, keeping values at four times set.size().
    if (set.size() < end) {
        set.resize(end, 0);
        values.resize(end * 4, 0.0f);
    }
    // Reads count * 4 floats from v.
    std::copy(v, v + count * 4, values.begin() + index * 4);
    std::fill(set.begin() + index, set.begin() + end, 1);
    // The set range only ever widens; rewriting registers never shrinks it.
    lowest = std::min(lowest, index);
    highest = std::max(highest, index + count - 1);
}

ShaderParameters::ShaderParameters(ShaderParameterTablePtr table) : m_table(std::move(table)) {}

// Without a table, every name gives -1, so the named setters do nothing.
int ShaderParameters::getParameterIndex(const std::string& name) const { return m_table ? m_table->find(name) : -1; }

int ShaderParameters::setVector(const std::string& name, const float* v) {
    int index = getParameterIndex(name);
    if (index >= 0) m_primary.write(index, v, 1);
    return index;
}

void ShaderParameters::setVectorByIndex(int index, const float* v) { m_primary.write(index, v, 1); }

int ShaderParameters::setVectorArray(const std::string& name, const float* v, int count) {
    int index = getParameterIndex(name);
    if (index >= 0) m_primary.write(index, v, count);
    return index;
}

void ShaderParameters::setVectorArrayByIndex(int index, const float* v, int count) { m_primary.write(index, v, count); }

int ShaderParameters::setMatrix(const std::string& name, const float* m) {
    int index = getParameterIndex(name);
    if (index >= 0) setMatrixByIndex(index, m);
    return index;
}

void ShaderParameters::setMatrixByIndex(int index, const float* m) {
    float rows[16];
    transpose(m, rows);
    // One matrix occupies registers index through index + 3.
    m_primary.write(index, rows, 4);
}

int ShaderParameters::setMatrixArray(const std::string& name, const float* m, int count) {
    int index = getParameterIndex(name);
    if (index >= 0) setMatrixArrayByIndex(index, m, count);
    return index;
}

void ShaderParameters::setMatrixArrayByIndex(int index, const float* m, int count) {
    // Matrix i starts at index + 4i; count 2 at index 10 writes 10 to 13 and 14 to 17. Each matrix
    // is bounds-checked on its own, so an array running past the limit keeps its leading matrices.
    for (int i = 0; i < count; ++i) setMatrixByIndex(index + i * 4, m + i * 16);
}

int ShaderParameters::setSecondaryVector(const std::string& name, const float* v) {
    int index = getParameterIndex(name);
    if (index >= 0) m_secondary.write(index, v, 1);
    return index;
}

void ShaderParameters::setSecondaryVectorByIndex(int index, const float* v) { m_secondary.write(index, v, 1); }

int ShaderParameters::setSecondaryVectorArray(const std::string& name, const float* v, int count) {
    int index = getParameterIndex(name);
    if (index >= 0) m_secondary.write(index, v, count);
    return index;
}

void ShaderParameters::setSecondaryVectorArrayByIndex(int index, const float* v, int count) {
    m_secondary.write(index, v, count);
}

void ShaderParameters::getParameterMap(ShaderParameterList& out) const {
    // Both queries copy from the table rather than refer to it.
    out = m_table ? m_table->parameters : ShaderParameterList();
}

void ShaderParameters::getSamplerNames(std::vector<std::string>& out) const {
    out = m_table ? m_table->samplers : std::vector<std::string>();
}
