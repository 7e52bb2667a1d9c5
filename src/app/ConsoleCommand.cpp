/*
 * Builds console commands of six kinds through static factories and runs them on a line split into
 * words, the first word being the command name. Variable kinds keep a typed pointer in m_target
 * that execute reads or writes: a second word sets the value, and a missing one either toggles it,
 * where that is allowed, or only reports it. Every variable kind answers with any error text
 * followed by "name = value", built by valueText. Function commands return whatever their callback
 * returns.
 */
#include "app/ConsoleCommand.h"

#include "base/util/Log.h"
#include "base/util/StringUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Case-insensitive: "TRUE" and "1" give true, and every other word, such as "yes" or "on", gives
// false.
bool wordIsTrue(const std::string& word) {
    const std::string lower = stringutil::toLower(word);
    return lower == "true" || lower == "1";
}
}  // namespace

ConsoleCommand::ConsoleCommand(Kind kind, const std::string& name, const std::string& help)
    : m_kind(kind), m_name(name), m_help(help) {}

ConsoleCommand* ConsoleCommand::boolean(const std::string& name, const std::string& help, bool* target,
                                        bool toggle) {
    auto* c = new ConsoleCommand(Kind::Boolean, name, help);
    c->m_target = target;
    c->m_toggle = toggle;
    return c;
}

ConsoleCommand* ConsoleCommand::bit(const std::string& name, const std::string& help, int* target, int mask,
                                    bool toggle) {
    auto* c = new ConsoleCommand(Kind::Bit, name, help);
    c->m_target = target;
    c->m_mask = mask;
    c->m_toggle = toggle;
    return c;
}

ConsoleCommand* ConsoleCommand::integer(const std::string& name, const std::string& help, int* target, int min,
                                        int max) {
    auto* c = new ConsoleCommand(Kind::Integer, name, help);
    c->m_target = target;
    c->m_intMin = min;
    c->m_intMax = max;
    return c;
}

ConsoleCommand* ConsoleCommand::real(const std::string& name, const std::string& help, float* target, float min,
                                     float max) {
    auto* c = new ConsoleCommand(Kind::Float, name, help);
    c->m_target = target;
    c->m_floatMin = min;
    c->m_floatMax = max;
    return c;
}

ConsoleCommand* ConsoleCommand::vector(const std::string& name, const std::string& help, float* target) {
    auto* c = new ConsoleCommand(Kind::Vector, name, help);
    c->m_target = target;
    return c;
}

ConsoleCommand* ConsoleCommand::function(const std::string& name, const std::string& help, Function function) {
    auto* c = new ConsoleCommand(Kind::Function, name, help);
    c->m_function = std::move(function);
    return c;
}

// Formats the current target value. Bit reports only whether any masked bit is set, and Vector
// reads three consecutive floats. Functions have no value and give an empty string.
std::string ConsoleCommand::valueText() const {
    switch (m_kind) {
        case Kind::Boolean: return *static_cast<bool*>(m_target) ? "true" : "false";
        case Kind::Bit: return (*static_cast<int*>(m_target) & m_mask) ? "true" : "false";
        case Kind::Integer: return std::to_string(*static_cast<int*>(m_target));
        case Kind::Float: return formatNumber(*static_cast<float*>(m_target));
        case Kind::Vector: {
            const float* v = static_cast<float*>(m_target);
            return formatNumber(v[0]) + " " + formatNumber(v[1]) + " " + formatNumber(v[2]);
        }
        case Kind::Function: break;
    }
    return "";
}

std::string ConsoleCommand::execute(const std::vector<std::string>& words) {
    // Functions skip the "name = value" reply entirely, and an empty callback answers with an
    // empty string.
    if (m_kind == Kind::Function) return m_function ? m_function(words) : std::string();

    const bool hasArgument = words.size() > 1;
    std::string reply;
    switch (m_kind) {
        case Kind::Boolean: {
            bool& value = *static_cast<bool*>(m_target);
            // A word sets the value. A bare name toggles only commands built with toggle;
            // otherwise the value is just reported.
            if (hasArgument) value = wordIsTrue(words[1]);
            else if (m_toggle) value = !value;
            break;
        }
        case Kind::Bit: {
            int& value = *static_cast<int*>(m_target);
            bool set = (value & m_mask) != 0;
            if (hasArgument) set = wordIsTrue(words[1]);
            else if (m_toggle) set = !set;
            // Only the masked bits change: value 5 with mask 4 and the word "0" becomes 1, while
            // bit 0 stays set.
            value = set ? (value | m_mask) : (value & ~m_mask);
            break;
        }
        case Kind::Integer:
            if (hasArgument) {
                int v = stringutil::parseInt(words[1]);
                // Both bounds are accepted: with min 0 and max 10 the words "0" and "10" are
                // stored, while "11" leaves the target unchanged and adds the error line.
                if (v < m_intMin || v > m_intMax)
                    reply += "Out of range. ]" + std::to_string(m_intMin) + "," + std::to_string(m_intMax) + "[\n";
                else
                    *static_cast<int*>(m_target) = v;
            }
            break;
        case Kind::Float:
            if (hasArgument) {
                float v = static_cast<float>(std::atof(words[1].c_str()));
                // The range test is written negated so that NaN, which fails every comparison, is
                // rejected too. std::atof gives 0 for a word that is no number, so "abc" stores 0
                // whenever 0 lies in the range.
                if (!(v >= m_floatMin && v <= m_floatMax))
                    reply += "Out of range. ]" + formatNumber(m_floatMin) + "," + formatNumber(m_floatMax) + "[\n";
                else
                    *static_cast<float*>(m_target) = v;
            }
            break;
        case Kind::Vector:
            // All three components are needed: with fewer words the value is only reported, and
            // one non-finite component leaves all three unchanged.
            if (words.size() >= 4) {
                float parsed[3];
                bool finite = true;
                for (int i = 0; i < 3; ++i) {
                    parsed[i] = static_cast<float>(std::atof(words[i + 1].c_str()));
                    finite = finite && std::isfinite(parsed[i]);
                }
                // NaN or infinity would reach whatever reads the value.
                if (!finite) reply += "Out of range. Not a finite number\n";
                else std::copy(parsed, parsed + 3, static_cast<float*>(m_target));
            }
            break;
        case Kind::Function: break;
    }
    // The reply always ends with the value after the attempt, so a rejected word shows the error
    // line followed by the value that was kept.
    return reply + m_name + " = " + valueText();
}
