/*
 * Rewrites a SPIR-V module so that uniform blocks holding integer members are declared with float
 * in their place. Each value loaded from such a block is converted back to its original type right
 * after the load. Promotion indexes the instructions and global definitions, and finds Uniform
 * variables whose Block-decorated type needs a float twin. It builds twin types carrying the
 * copied decorations and names, retypes access chains and loads inside functions, then writes a
 * new module with the new globals before the first function. Uses it cannot rewrite, booleans
 * among them, throw Unsupported, which promoteIntegerLeaves turns into an error message.
 */
#include "render/device/SpirvUniformPromotion.h"

#include <spirv_cross/spirv.hpp>

#include <map>
#include <set>
#include <stdexcept>

namespace {

// The header holds magic, version, generator, id bound and schema; the bound is word 3.
const size_t kHeaderWords = 5;
// Marks an instruction position that was never found.
const size_t kNone = static_cast<size_t>(-1);

struct Instruction {
    size_t at;  // offset of its first word
    uint32_t op;
    uint32_t count;  // words, the first one included
};

// Its message is appended to "unsupported: " in the error string.
struct Unsupported {
    std::string message;
};

void emit(std::vector<uint32_t>& out, spv::Op op, const std::vector<uint32_t>& operands) {
    // The first word packs the word count (operands + 1) into its high 16 bits and the opcode into
    // the low 16. An OpConstant with 3 operands gives count 4.
    out.push_back((static_cast<uint32_t>(operands.size() + 1) << 16) | static_cast<uint32_t>(op));
    out.insert(out.end(), operands.begin(), operands.end());
}

bool isAnnotation(uint32_t op) {
    return op == spv::OpDecorate || op == spv::OpMemberDecorate || op == spv::OpDecorateString ||
           op == spv::OpMemberDecorateString || op == spv::OpDecorateId;
}

bool isName(uint32_t op) { return op == spv::OpName || op == spv::OpMemberName; }

// A type declares its id in the first word after the opcode; constants and
// variables declare theirs after their type, in the second.
bool isType(uint32_t op) { return op >= spv::OpTypeVoid && op <= spv::OpTypeForwardPointer; }

class Promotion {
public:
    // Works on the caller's vector in place; write swaps the new module into it.
    explicit Promotion(std::vector<uint32_t>& words) : m_words(words) {}

    // False when the module is not one this pass understands; throws
    // Unsupported for a use it cannot rewrite.
    bool run();

private:
    // Word 0 is the count and opcode word, so operands start at k = 1.
    uint32_t word(const Instruction& i, size_t k) const { return m_words[i.at + k]; }
    // map::at throws out_of_range for an id with no global definition; promoteIntegerLeaves
    // reports that as an undefined type.
    const Instruction& definition(uint32_t id) const { return m_insts[m_definitions.at(id)]; }
    // New ids are taken from the bound, which write stores back into the header.
    uint32_t newId() { return m_bound++; }

    bool parse();
    bool needsFloatTwin(uint32_t type);
    uint32_t floatTwin(uint32_t type);
    uint32_t findOrAddType(spv::Op op, const std::vector<uint32_t>& operands);
    uint32_t scalarConstant(uint32_t type, uint32_t bits);
    uint32_t vectorConstant(uint32_t vectorType, uint32_t componentType, uint32_t size, uint32_t bits);
    void copyAnnotations(uint32_t from, uint32_t to);
    void rewriteFunctions();
    void convertFromFloat(uint32_t value, uint32_t type, uint32_t result, std::vector<uint32_t>& out);
    void unsignedFromFloat(uint32_t value, uint32_t type, uint32_t result, std::vector<uint32_t>& out);
    void write();

    std::vector<uint32_t>& m_words;
    std::vector<Instruction> m_insts;
    std::map<uint32_t, size_t> m_definitions;  // type, constant or global variable id -> instruction
    uint32_t m_bound = 0;
    size_t m_firstFunction = kNone;
    size_t m_lastAnnotation = kNone;
    size_t m_lastName = kNone;

    // Caches needsFloatTwin per type id.
    std::map<uint32_t, bool> m_needsTwin;
    std::map<uint32_t, uint32_t> m_twins;
    std::map<std::vector<uint32_t>, uint32_t> m_types;  // opcode + operands -> id, found or added
    // Keyed by type id and raw 32-bit value, so scalar and vector constants share the map without
    // clashing.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_constants;

    std::vector<uint32_t> m_newGlobals;  // before the first function, in dependency order
    std::vector<uint32_t> m_newAnnotations;
    std::vector<uint32_t> m_newNames;
    // Instruction indices of the variables whose pointer type was changed.
    std::set<size_t> m_movedVariables;  // re-declared after the new types
    // Result ids of those variables: the roots of pointer tracking in rewriteFunctions.
    std::set<uint32_t> m_blockVariables;
    // Keyed by instruction index; write places the words right after that instruction.
    std::map<size_t, std::vector<uint32_t>> m_after;  // instructions inserted after an instruction
};

bool Promotion::parse() {
    // Rejects a module that is shorter than a header or has the wrong magic number.
    if (m_words.size() < kHeaderWords || m_words[0] != spv::MagicNumber) return false;
    m_bound = m_words[3];
    size_t at = kHeaderWords;
    while (at < m_words.size()) {
        const uint32_t count = m_words[at] >> 16;
        // A zero count would never advance, and a count past the end would read out of bounds, so
        // both end parsing.
        if (count == 0 || at + count > m_words.size()) return false;
        const Instruction inst{at, m_words[at] & 0xffffu, count};
        const size_t index = m_insts.size();
        m_insts.push_back(inst);
        at += count;
        if (inst.op == spv::OpFunction && m_firstFunction == kNone) m_firstFunction = index;
        // Only instructions before the first function feed annotations, names and definitions, so
        // ids local to a function are never in m_definitions.
        if (m_firstFunction != kNone) continue;
        if (isAnnotation(inst.op)) m_lastAnnotation = index;
        if (isName(inst.op)) m_lastName = index;
        if (isType(inst.op) && count > 1) m_definitions[word(inst, 1)] = index;
        const bool constant = inst.op >= spv::OpConstantTrue && inst.op <= spv::OpConstantNull;
        if ((constant || inst.op == spv::OpVariable) && count > 2) m_definitions[word(inst, 2)] = index;
    }
    // A module without a function is refused.
    return m_firstFunction != kNone;
}

// Integer and boolean leaves need a twin. Vectors and arrays follow their element type in word 2,
// and structs follow their members. Ids not defined globally, pointers and floats do not.
bool Promotion::needsFloatTwin(uint32_t type) {
    auto known = m_needsTwin.find(type);
    if (known != m_needsTwin.end()) return known->second;
    bool needs = false;
    if (m_definitions.count(type)) {
        const Instruction& d = definition(type);
        switch (d.op) {
        case spv::OpTypeInt:
        case spv::OpTypeBool: needs = true; break;
        case spv::OpTypeVector:
        case spv::OpTypeArray: needs = needsFloatTwin(word(d, 2)); break;
        case spv::OpTypeStruct:
            // The recursive call comes first so that every member is visited and cached, not just
            // those up to the first match.
            for (uint32_t k = 2; k < d.count; ++k) needs = needsFloatTwin(word(d, k)) || needs;
            break;
        default: break;
        }
    }
    m_needsTwin[type] = needs;
    return needs;
}

// Checks the cache, then any global with the same opcode and operands; its word count is the
// operand count plus 2, for the opcode word and the result id. For example, {32} for OpTypeFloat
// matches an existing OpTypeFloat of width 32. Only when neither matches is a new type emitted.
uint32_t Promotion::findOrAddType(spv::Op op, const std::vector<uint32_t>& operands) {
    std::vector<uint32_t> key{static_cast<uint32_t>(op)};
    key.insert(key.end(), operands.begin(), operands.end());
    auto known = m_types.find(key);
    if (known != m_types.end()) return known->second;
    for (const auto& def : m_definitions) {
        const Instruction& d = m_insts[def.second];
        if (d.op != static_cast<uint32_t>(op) || d.count != operands.size() + 2) continue;
        bool same = true;
        for (size_t k = 0; k < operands.size() && same; ++k) same = word(d, k + 2) == operands[k];
        if (same) return m_types[key] = def.first;
    }
    const uint32_t id = newId();
    std::vector<uint32_t> withId{id};
    withId.insert(withId.end(), operands.begin(), operands.end());
    emit(m_newGlobals, op, withId);
    m_types[key] = id;
    return id;
}

// Bits is the raw word, so 0 means zero for both float and unsigned types.
uint32_t Promotion::scalarConstant(uint32_t type, uint32_t bits) {
    auto known = m_constants.find({type, bits});
    if (known != m_constants.end()) return known->second;
    const uint32_t id = newId();
    emit(m_newGlobals, spv::OpConstant, {type, id, bits});
    m_constants[{type, bits}] = id;
    return id;
}

uint32_t Promotion::vectorConstant(uint32_t vectorType, uint32_t componentType, uint32_t size, uint32_t bits) {
    auto known = m_constants.find({vectorType, bits});
    if (known != m_constants.end()) return known->second;
    // The component is emitted first, so it precedes the composite in m_newGlobals.
    const uint32_t component = scalarConstant(componentType, bits);
    std::vector<uint32_t> operands{vectorType, 0};
    for (uint32_t k = 0; k < size; ++k) operands.push_back(component);
    const uint32_t id = newId();
    operands[1] = id;
    emit(m_newGlobals, spv::OpConstantComposite, operands);
    m_constants[{vectorType, bits}] = id;
    return id;
}

void Promotion::copyAnnotations(uint32_t from, uint32_t to) {
    // Copies every pre-function name or decoration whose target is from, retargeted to to. For
    // example, a member Offset on the old struct becomes the same Offset on its twin.
    for (size_t i = 0; i < m_firstFunction; ++i) {
        const Instruction& inst = m_insts[i];
        const bool annotation = isAnnotation(inst.op);
        if ((!annotation && !isName(inst.op)) || inst.count < 2 || word(inst, 1) != from) continue;
        std::vector<uint32_t>& out = annotation ? m_newAnnotations : m_newNames;
        const size_t first = out.size();
        out.insert(out.end(), m_words.begin() + static_cast<long>(inst.at),
                   m_words.begin() + static_cast<long>(inst.at + inst.count));
        out[first + 1] = to;
    }
}

// The same type with float in place of every integer or boolean leaf; the
// layout decorations and names follow, so offsets and member names stay.
uint32_t Promotion::floatTwin(uint32_t type) {
    // A type without integer or boolean leaves is its own twin.
    if (!needsFloatTwin(type)) return type;
    auto known = m_twins.find(type);
    if (known != m_twins.end()) return known->second;
    const Instruction& d = definition(type);
    uint32_t twin = 0;
    switch (d.op) {
    // An integer of any width becomes a 32-bit float. A boolean falls through to the default case
    // and throws.
    case spv::OpTypeInt: twin = findOrAddType(spv::OpTypeFloat, {32}); break;
    // The vector keeps its component count from word 3.
    case spv::OpTypeVector: twin = findOrAddType(spv::OpTypeVector, {floatTwin(word(d, 2)), word(d, 3)}); break;
    case spv::OpTypeArray: {
        const uint32_t element = floatTwin(word(d, 2));
        // Arrays always get a fresh id, so the copied decorations such as a stride belong to the
        // twin alone.
        twin = newId();
        emit(m_newGlobals, spv::OpTypeArray, {twin, element, word(d, 3)});
        copyAnnotations(type, twin);
        break;
    }
    case spv::OpTypeStruct: {
        // Members' twins are emitted before the struct, which keeps dependency order; the
        // placeholder 0 becomes the twin's id afterwards.
        std::vector<uint32_t> operands{0};
        for (uint32_t k = 2; k < d.count; ++k) operands.push_back(floatTwin(word(d, k)));
        twin = newId();
        operands[0] = twin;
        emit(m_newGlobals, spv::OpTypeStruct, operands);
        copyAnnotations(type, twin);
        break;
    }
    default: throw Unsupported{"a boolean inside a uniform block"};
    }
    m_twins[type] = twin;
    return twin;
}

void Promotion::unsignedFromFloat(uint32_t value, uint32_t type, uint32_t result, std::vector<uint32_t>& out) {
    const Instruction& d = definition(type);
    const bool vector = d.op == spv::OpTypeVector;
    const uint32_t size = vector ? word(d, 3) : 1;
    const uint32_t uintType = vector ? word(d, 2) : type;
    const uint32_t floatType = findOrAddType(spv::OpTypeFloat, {32});
    const uint32_t boolType = findOrAddType(spv::OpTypeBool, {});
    const uint32_t condition = vector ? findOrAddType(spv::OpTypeVector, {boolType, size}) : boolType;
    const uint32_t zeroFloat =
        vector ? vectorConstant(floatTwin(type), floatType, size, 0) : scalarConstant(floatType, 0);
    const uint32_t zero = vector ? vectorConstant(type, uintType, size, 0) : scalarConstant(type, 0);
    const uint32_t one = vector ? vectorConstant(type, uintType, size, 1) : scalarConstant(type, 1);
    // Truncated like an int, but a non-zero value never reads 0.
    const uint32_t nonZero = newId(), truncated = newId(), isZero = newId(), raise = newId();
    // Traced values: 0.5 gives truncated 0 with nonZero true, so raise selects 1. 2.7 gives 2. 0.0
    // stays 0.
    emit(out, spv::OpFOrdNotEqual, {condition, nonZero, value, zeroFloat});
    emit(out, spv::OpConvertFToU, {type, truncated, value});
    emit(out, spv::OpIEqual, {condition, isZero, truncated, zero});
    emit(out, spv::OpLogicalAnd, {condition, raise, nonZero, isZero});
    emit(out, spv::OpSelect, {type, result, raise, one, truncated});
}

// Emits into `out` the instructions turning `value`, of the float twin of
// `type`, into `result` of `type`.
void Promotion::convertFromFloat(uint32_t value, uint32_t type, uint32_t result, std::vector<uint32_t>& out) {
    const Instruction d = definition(type);
    const bool vector = d.op == spv::OpTypeVector;
    if (d.op == spv::OpTypeInt || (vector && definition(word(d, 2)).op == spv::OpTypeInt)) {
        // Word 3 of OpTypeInt is its signedness.
        const bool isSigned = word(vector ? definition(word(d, 2)) : d, 3) != 0;
        if (isSigned)
            emit(out, spv::OpConvertFToS, {type, result, value});
        else
            unsignedFromFloat(value, type, result, out);
        return;
    }
    std::vector<uint32_t> parts;
    if (d.op == spv::OpTypeArray) {
        const Instruction& length = definition(word(d, 3));
        if (length.op != spv::OpConstant) throw Unsupported{"a uniform array sized by a specialisation constant"};
        // Only the low word of the length is read. An int[3] gives three parts, each of the
        // element type.
        for (uint32_t k = 0; k < word(length, 3); ++k) parts.push_back(word(d, 2));
    } else if (d.op == spv::OpTypeStruct) {
        for (uint32_t k = 2; k < d.count; ++k) parts.push_back(word(d, k));
    } else {
        throw Unsupported{"an integer uniform of an unexpected type"};
    }
    std::vector<uint32_t> construct{type, result};
    for (uint32_t k = 0; k < parts.size(); ++k) {
        const uint32_t partType = parts[k];
        uint32_t part = newId();
        // Each part is extracted with its twin type and converted when needed, and the parts are
        // rebuilt under the original type.
        emit(out, spv::OpCompositeExtract, {floatTwin(partType), part, value, k});
        if (needsFloatTwin(partType)) {
            const uint32_t converted = newId();
            convertFromFloat(part, partType, converted, out);
            part = converted;
        }
        construct.push_back(part);
    }
    emit(out, spv::OpCompositeConstruct, construct);
}

void Promotion::rewriteFunctions() {
    // Pointers into a promoted block, and those whose pointee changed type.
    std::set<uint32_t> derived(m_blockVariables.begin(), m_blockVariables.end());
    std::set<uint32_t> retyped(m_blockVariables.begin(), m_blockVariables.end());
    for (size_t i = m_firstFunction; i < m_insts.size(); ++i) {
        const Instruction& inst = m_insts[i];
        switch (inst.op) {
        case spv::OpAccessChain:
        case spv::OpInBoundsAccessChain:
        case spv::OpCopyObject: {
            if (!derived.count(word(inst, 3))) break;
            derived.insert(word(inst, 2));
            // The result type must be a globally defined pointer: word 2 is the storage class,
            // word 3 the pointee.
            const Instruction& pointer = definition(word(inst, 1));
            const uint32_t pointee = word(pointer, 3);
            // A chain to a member with no integer leaf keeps its type but stays derived, so loads
            // through later chains are still found.
            if (!needsFloatTwin(pointee)) break;
            m_words[inst.at + 1] = findOrAddType(spv::OpTypePointer, {word(pointer, 2), floatTwin(pointee)});
            retyped.insert(word(inst, 2));
            break;
        }
        case spv::OpLoad: {
            const uint32_t type = word(inst, 1);
            if (!derived.count(word(inst, 3)) || !needsFloatTwin(type)) break;
            const uint32_t result = word(inst, 2);
            const uint32_t loaded = newId();
            // The load now yields a fresh id of the twin type. The conversion after it defines the
            // original result id, so the later uses keep working.
            m_words[inst.at + 1] = floatTwin(type);
            m_words[inst.at + 2] = loaded;
            convertFromFloat(loaded, type, result, m_after[i]);
            break;
        }
        case spv::OpStore:
        case spv::OpCopyMemory:
        case spv::OpCopyMemorySized:
        case spv::OpFunctionCall:
        case spv::OpPtrAccessChain:
        case spv::OpInBoundsPtrAccessChain:
        case spv::OpPhi:
        case spv::OpSelect:
            // Any other use of a retyped pointer operand is refused.
            for (uint32_t k = 1; k < inst.count; ++k)
                if (retyped.count(word(inst, k)))
                    throw Unsupported{"an integer or boolean uniform used through a pointer"};
            break;
        default: break;
        }
    }
}

void Promotion::write() {
    // The header is copied as is; only its bound is patched at the end.
    std::vector<uint32_t> out(m_words.begin(), m_words.begin() + kHeaderWords);
    out.reserve(m_words.size() + m_newGlobals.size() + m_newAnnotations.size() + m_newNames.size() + 64);
    for (size_t i = 0; i < m_insts.size(); ++i) {
        const Instruction& inst = m_insts[i];
        // New globals go first, then the moved variables, so each variable follows the pointer
        // type it now uses.
        if (i == m_firstFunction) {
            out.insert(out.end(), m_newGlobals.begin(), m_newGlobals.end());
            for (size_t moved : m_movedVariables)
                out.insert(out.end(), m_words.begin() + static_cast<long>(m_insts[moved].at),
                           m_words.begin() + static_cast<long>(m_insts[moved].at + m_insts[moved].count));
        }
        if (m_movedVariables.count(i)) continue;
        out.insert(out.end(), m_words.begin() + static_cast<long>(inst.at),
                   m_words.begin() + static_cast<long>(inst.at + inst.count));
        // New names go after the last existing name, and new decorations after the last
        // annotation.
        if (i == m_lastName) out.insert(out.end(), m_newNames.begin(), m_newNames.end());
        if (i == m_lastAnnotation) out.insert(out.end(), m_newAnnotations.begin(), m_newAnnotations.end());
        auto after = m_after.find(i);
        if (after != m_after.end()) out.insert(out.end(), after->second.begin(), after->second.end());
    }
    out[3] = m_bound;
    m_words.swap(out);
}

bool Promotion::run() {
    if (!parse()) return false;
    std::set<uint32_t> blocks;
    for (size_t i = 0; i < m_insts.size(); ++i) {
        const Instruction& inst = m_insts[i];
        // Collects every id decorated as Block.
        if (inst.op == spv::OpDecorate && inst.count >= 3 &&
            word(inst, 2) == spv::DecorationBlock)
            blocks.insert(word(inst, 1));
    }
    for (size_t i = 0; i < m_firstFunction; ++i) {
        const Instruction& inst = m_insts[i];
        // Word 3 of OpVariable is the storage class; only Uniform variables are promoted.
        if (inst.op != spv::OpVariable || inst.count < 4 || word(inst, 3) != spv::StorageClassUniform) continue;
        const Instruction& pointer = definition(word(inst, 1));
        const uint32_t block = word(pointer, 3);
        if (!blocks.count(block) || !needsFloatTwin(block)) continue;
        // The variable moves behind the new types it now points to.
        m_words[inst.at + 1] = findOrAddType(spv::OpTypePointer, {spv::StorageClassUniform, floatTwin(block)});
        m_movedVariables.insert(i);
        m_blockVariables.insert(word(inst, 2));
    }
    // With nothing to promote, the module is left as read and no new ids are used.
    if (m_blockVariables.empty()) return true;
    rewriteFunctions();
    write();
    return true;
}

}  // namespace

bool SpirvUniformPromotion::promoteIntegerLeaves(std::vector<uint32_t>& words, std::string& error) {
    // The result is true exactly when no message was set: on a read failure, on Unsupported, or on
    // an undefined id.
    error.clear();
    try {
        Promotion promotion(words);
        if (!promotion.run()) error = "the SPIR-V module could not be read";
    } catch (const Unsupported& u) {
        error = "unsupported: " + u.message;
    } catch (const std::out_of_range&) {
        error = "the SPIR-V module refers to an undefined type";
    }
    return error.empty();
}
