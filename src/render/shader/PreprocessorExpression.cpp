/*
 * Evaluates preprocessor expression text to a 32-bit integer by recursive splitting. evaluate
 * tries each binary operator from weakest to strongest, uses findOperator to locate its rightmost
 * occurrence outside parentheses, and evaluates the two halves. When no operator splits the text,
 * it handles prefix operators, length(), parentheses and plain numbers. Arithmetic wraps at 32
 * bits through unsigned math, and comparisons fall back to text ordering when a side is not a
 * number. The public entry point resets the value to 0 whenever evaluation fails.
 */
#include "render/shader/PreprocessorExpression.h"

#include "base/util/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Caps the recursion. Each split, prefix and parenthesis level adds one, and text nested deeper
// than this fails instead of exhausting the stack.
const int kMaxDepth = 256;

// Strips spaces, tabs, CR and LF from both ends; an all-blank string gives an empty one.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Characters that count as an operator before a '+' or '-', which makes that sign unary. The c !=
// 0 test is needed because strchr also matches the terminating null.
bool isOperatorChar(char c) { return c != 0 && std::strchr("+-*/\\^<>=`~:.?@#&!%|", c) != nullptr; }

// A whole integer as strtol reads it with base 0.
bool parseNumber(const std::string& text, int32_t& value) {
    const std::string t = trim(text);
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 0);
    // Trailing characters reject the whole text, so "12abc" fails.
    if (end != t.c_str() + t.size()) return false;
    // Keeps only the low 32 bits: "0xffffffff" gives -1 and "0x100000001" gives 1.
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    return true;
}

// The rightmost occurrence of `op` outside parentheses, skipping places
// where it is part of a longer operator. npos when none.
size_t findOperator(const std::string& s, const char* op) {
    const size_t n = std::strlen(op);
    int depth = 0;
    // Scans right to left so the last match wins, which makes operators of equal strength
    // left-associative. Parentheses are met in reverse, so ')' raises the depth and '(' lowers it.
    for (size_t i = s.size(); i-- > 0;) {
        const char c = s[i];
        if (c == ')') { ++depth; continue; }
        if (c == '(') { --depth; continue; }
        if (depth != 0 || i + n > s.size() || s.compare(i, n, op) != 0) continue;
        const char before = i > 0 ? s[i - 1] : 0;
        const char after = i + n < s.size() ? s[i + n] : 0;
        if (n == 1) {
            const char o = op[0];
            // Parts of two-character operators belong to those.
            if ((o == '|' || o == '&') && (before == o || after == o)) continue;
            if ((o == '>' || o == '<') && after == '=') continue;
            if (o == '-' || o == '+') {
                // Binary only: something that is not an operator precedes.
                size_t k = i;
                while (k > 0 && (s[k - 1] == ' ' || s[k - 1] == '\t')) --k;
                // In "3 * -2" the '-' follows '*', so it is skipped. The split then happens at '*'
                // and leaves "-2" for the unary branch. A preceding '.' still counts as an
                // operand.
                if (k == 0 || (isOperatorChar(s[k - 1]) && s[k - 1] != '.')) continue;
            }
        } else if (op[1] == '=' && (op[0] == '>' || op[0] == '<' || op[0] == '!' || op[0] == '=')) {
            // "==" must not be the tail of "!=", ">=", "<=".
            if (op[0] == '=' && (before == '!' || before == '>' || before == '<' || before == '=')) continue;
        }
        return i;
    }
    return std::string::npos;
}

// Orders like strncmp over the common length, then puts the shorter text first: "ab" < "abc" and
// "abd" > "abc".
int compareTexts(const std::string& a, const std::string& b) {
    if (a.size() == b.size() && a == b) return 0;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = std::strncmp(a.c_str(), b.c_str(), n);
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : 1;
}

// Wraps 32-bit arithmetic by doing it in unsigned, where overflow is defined; wrapAdd(INT32_MAX,
// 1) gives INT32_MIN.
int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

bool evaluate(const std::string& text, int32_t& value, int depth) {
    if (depth > kMaxDepth) return false;
    // Weakest binding comes first, and the first operator found splits the text. "1 + 2 * 3"
    // splits at '+' into 1 and 6, giving 7; "8 - 2 - 1" splits at the last '-' into (8 - 2) and 1,
    // giving 5. Each two-character operator is tried before its one-character part.
    static const char* const kOperators[] = {"||", "&&", "|", "^", "&", "!=", "==", ">=", ">", "<=", "<",
                                             "+", "-", "*", "/", "%"};
    for (const char* op : kOperators) {
        const size_t at = findOperator(text, op);
        if (at == std::string::npos) continue;
        const std::string left = text.substr(0, at);
        const std::string right = text.substr(at + std::strlen(op));
        const bool comparison = std::strcmp(op, "==") == 0 || std::strcmp(op, "!=") == 0 || op[0] == '<' ||
                                op[0] == '>';
        int32_t a = 0, b = 0;
        const bool okA = evaluate(left, a, depth + 1);
        const bool okB = evaluate(right, b, depth + 1);
        // Text comparison is used only when a side is not a number: "abc == abc" gives 1 and "abc
        // < abd" gives 1.
        if (comparison && (!okA || !okB)) {
            const int c = compareTexts(trim(left), trim(right));
            if (!std::strcmp(op, "==")) value = c == 0;
            else if (!std::strcmp(op, "!=")) value = c != 0;
            else if (!std::strcmp(op, ">=")) value = c >= 0;
            else if (!std::strcmp(op, ">")) value = c > 0;
            else if (!std::strcmp(op, "<=")) value = c <= 0;
            else value = c < 0;
            return true;
        }
        // Every other operator needs two numbers. One failing side fails the whole text; in "1 +"
        // the empty right side fails.
        if (!okA || !okB) return false;
        switch (op[0]) {
        case '|': value = op[1] ? (a || b) : (a | b); return true;
        case '&': value = op[1] ? (a && b) : (a & b); return true;
        case '^': value = a ^ b; return true;
        case '!': value = a != b; return true;
        case '=': value = a == b; return true;
        case '>': value = op[1] ? a >= b : a > b; return true;
        case '<': value = op[1] ? a <= b : a < b; return true;
        case '+': value = wrapAdd(a, b); return true;
        case '-': value = wrapSub(a, b); return true;
        case '*': value = wrapMul(a, b); return true;
        case '/':
            if (b == 0) {
                logger() << "Warning: dividing by zero in string arithmetic evaluation\n";
                value = 0;
            } else {
                // INT32_MIN / -1 has no 32-bit result, so it yields INT32_MIN, which matches the
                // wrapping of the other operators.
                value = (a == INT32_MIN && b == -1) ? a : a / b;
            }
            return true;
        case '%':
            if (b == 0) {
                logger() << "Warning: modulo with zero in string arithmetic evaluation\n";
                value = 0;
            } else {
                // A remainder by -1 is always 0, and handling it apart avoids computing INT32_MIN
                // % -1.
                value = (b == -1) ? 0 : a % b;
            }
            return true;
        default: return false;
        }
    }
    // No top-level binary operator was found, so the text is tried as a prefix operator, then
    // length(), then parentheses, then a plain number.
    const std::string t = trim(text);
    if (t.empty()) return false;
    int32_t inner = 0;
    if (t[0] == '~') {
        if (!evaluate(t.substr(1), inner, depth + 1)) return false;
        value = ~inner;
        return true;
    }
    if (t[0] == '!') {
        if (!evaluate(t.substr(1), inner, depth + 1)) return false;
        value = !inner;
        return true;
    }
    if (t[0] == '-') {
        if (!evaluate(t.substr(1), inner, depth + 1)) return false;
        value = wrapSub(0, inner);
        return true;
    }
    if (t.compare(0, 7, "length(") == 0 && t.back() == ')') {
        // Counts the characters between "length(" and the final ')' without evaluating them:
        // "length(abc)" has size 11 and gives 3.
        value = static_cast<int32_t>(t.size() - 8);
        return true;
    }
    // Strips a leading '(' and a trailing ')' as a pair. In "(1) + (2)" the '+' splits first, so
    // only the halves get here.
    if (t[0] == '(' && t.back() == ')') return evaluate(t.substr(1, t.size() - 2), value, depth + 1);
    return parseNumber(t, value);
}

}  // namespace

// value is 0 whenever evaluation fails, so callers can read it in either case.
bool evaluatePreprocessorExpression(const std::string& text, int32_t& value) {
    value = 0;
    if (!evaluate(text, value, 0)) {
        value = 0;
        return false;
    }
    return true;
}
