/*
 * Implements the preprocessor directives against PreprocessorContext. define and defeval parse a
 * macro head and store the macro, undef removes one, and include and eval hand their work to the
 * context. The conditionals keep a stack of levels: 0 means the current branch is taken, 1 means
 * it is not taken but a later #elif or #else still may be, and 2 means an earlier branch was
 * taken. #if, #ifdef and #ifndef push a level, #elif and #else change the top one, and #endif pops
 * it. Errors go through the context and end the directive without effect.
 */
#include "render/shader/PreprocessorMetaMacro.h"

#include "render/shader/PreprocessorContext.h"

namespace {

bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// True for text that is non-empty, starts with a letter or underscore, and contains only letters,
// digits and underscores.
bool isIdentifier(const std::string& s) {
    if (s.empty() || !isIdentStart(s[0])) return false;
    for (char c : s)
        if (!isIdentChar(c)) return false;
    return true;
}

// Strips spaces, tabs and newlines, but unlike the expression evaluator's trim it keeps carriage
// returns.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

// NAME, NAME() or NAME(a, b) into the macro record. False after the
// error message.
bool parseDefinitionHead(PreprocessorContext& c, const PreprocessorInput& in, const std::string& head, bool eval,
                         PreprocessorMacro& macro) {
    // n becomes the length of the leading identifier, which stays 0 when the head starts with
    // anything else, such as a digit.
    size_t n = 0;
    if (!head.empty() && isIdentStart(head[0]))
        while (n < head.size() && isIdentChar(head[n])) ++n;
    if (n == 0) {
        c.error(in, eval ? "#defeval requires an identifier" : "#define requires an identifier");
        return false;
    }
    macro.name = head.substr(0, n);
    // A bare name gets argCount -1, marking a macro with no argument list, as distinct from 0 for
    // NAME().
    if (n == head.size()) {
        macro.argCount = -1;
        return true;
    }
    const SyntaxMode& user = c.settings().userSyntax;
    // The rest of the head must be exactly argsStart ... argsEnd from the user syntax. The size
    // test keeps the two delimiters from overlapping, and an empty argsStart is rejected.
    if (head.compare(n, user.argsStart.size(), user.argsStart) != 0 || user.argsStart.empty() ||
        head.size() < n + user.argsStart.size() + user.argsEnd.size() ||
        head.compare(head.size() - user.argsEnd.size(), user.argsEnd.size(), user.argsEnd) != 0) {
        c.error(in, "#define/#defeval requires an identifier or a single macro call");
        return false;
    }
    const size_t first = n + user.argsStart.size();
    const std::string inner = head.substr(first, head.size() - user.argsEnd.size() - first);
    macro.argNames.clear();
    // With argsStart "(", argsEnd ")" and separator ",", "MAX(a, b)" gives name MAX, argument
    // names a and b, and argCount 2; "F( )" gives argCount 0.
    if (trim(inner).empty()) {
        macro.argCount = 0;
        return true;
    }
    size_t start = 0;
    while (true) {
        // An empty separator takes the whole inner text as one name. A blank name, as in
        // "F(a,,b)", fails the identifier test.
        const size_t sep = user.argSeparator.empty() ? std::string::npos : inner.find(user.argSeparator, start);
        const std::string name = trim(inner.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (!isIdentifier(name)) {
            c.error(in, eval ? "#defeval with named args needs identifiers as arg names"
                             : "#define with named args needs identifiers as arg names");
            return false;
        }
        macro.argNames.push_back(name);
        if (sep == std::string::npos) break;
        start = sep + user.argSeparator.size();
    }
    macro.argCount = static_cast<int>(macro.argNames.size());
    return true;
}

void define(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a, bool eval) {
    PreprocessorMacro macro;
    if (!parseDefinitionHead(c, in, a[0], eval, macro)) return;
    // A missing body defines the macro as empty.
    const std::string body = a.size() > 1 ? a[1] : std::string();
    // #defeval expands and trims the body now, at definition time, while #define keeps it
    // unexpanded. A failed expansion leaves the macro undefined.
    macro.body = eval ? trim(c.expand(body, in, 0)) : body;
    if (c.failed()) return;
    c.defineMacro(macro);
}

void warnExtra(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a, size_t allowed,
               const char* name) {
    // Only warns; the directive still runs and uses just its leading arguments.
    if (a.size() > allowed) c.warning(in, std::string("extra argument to #") + name + " ignored");
}

}  // namespace

void PreprocessorMetaMacroDefine::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                          const std::vector<std::string>& a) {
    define(c, in, a, false);
}

void PreprocessorMetaMacroDefeval::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                           const std::vector<std::string>& a) {
    define(c, in, a, true);
}

void PreprocessorMetaMacroUndef::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                         const std::vector<std::string>& a) {
    if (!isIdentifier(a[0])) {
        c.error(in, "#undef requires an identififier");
        return;
    }
    warnExtra(c, in, a, 1, "undef");
    c.undefineMacro(a[0]);
}

void PreprocessorMetaMacroIfdef::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                         const std::vector<std::string>& a) {
    // While already skipping, the new level copies the enclosing one (0 at top level), and the
    // name is neither checked nor looked up. Otherwise the level is 0 when the macro exists and 1
    // when it does not.
    const bool inherited = c.isSkipping();
    if (!inherited && !isIdentifier(a[0])) {
        c.error(in, "#ifdef requires an identififier");
        return;
    }
    if (!inherited) warnExtra(c, in, a, 1, "ifdef");
    const int parent = c.conditionalDepth() > 0 ? c.currentConditional() : 0;
    c.pushConditional(in, inherited ? parent : (c.findMacro(a[0]) ? 0 : 1));
}

void PreprocessorMetaMacroIfndef::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                          const std::vector<std::string>& a) {
    // Works like #ifdef with the outcome reversed: the level is 0 when the macro is missing.
    const bool inherited = c.isSkipping();
    if (!inherited && !isIdentifier(a[0])) {
        c.error(in, "#ifndef requires an identififier");
        return;
    }
    if (!inherited) warnExtra(c, in, a, 1, "ifndef");
    const int parent = c.conditionalDepth() > 0 ? c.currentConditional() : 0;
    c.pushConditional(in, inherited ? parent : (c.findMacro(a[0]) ? 1 : 0));
}

void PreprocessorMetaMacroIf::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                      const std::vector<std::string>& a) {
    // Inside skipped text the expression is not evaluated; the copied level only keeps the
    // matching #endif paired.
    if (c.isSkipping()) {
        c.pushConditional(in, c.currentConditional());
        return;
    }
    const int value = c.evaluate(a[0], in);
    if (c.failed()) return;
    // A value of 1 or more takes the branch; 0 and negative values do not.
    c.pushConditional(in, value >= 1 ? 0 : 1);
}

void PreprocessorMetaMacroElif::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                        const std::vector<std::string>& a) {
    if (c.conditionalDepth() == 0) {
        c.error(in, "#elif without #if");
        return;
    }
    // While the enclosing conditional is skipping, the level stays as it was pushed.
    if (c.isEnclosingSkipping()) return;
    int& level = c.currentConditional();
    // The expression is evaluated only while no branch has been taken. After a taken branch (level
    // 0 or 2) the level becomes 2, so every later #elif and #else is skipped too.
    if (level == 1) {
        const int value = c.evaluate(a[0], in);
        if (c.failed()) return;
        level = value >= 1 ? 0 : 1;
    } else {
        level = 2;
    }
}

void PreprocessorMetaMacroElse::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                        const std::vector<std::string>& a) {
    if (c.conditionalDepth() == 0) {
        // Nothing to toggle at the top level; the run goes on.
        return;
    }
    if (c.isEnclosingSkipping()) return;
    warnExtra(c, in, a, 0, "else");
    int& level = c.currentConditional();
    // Toggles between 0 and 1. A level of 2 stays, so #else is skipped after any earlier taken
    // branch.
    if (level == 0) level = 1;
    else if (level == 1) level = 0;
}

void PreprocessorMetaMacroEndif::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                         const std::vector<std::string>& a) {
    // Extra arguments are reported only outside skipped text, but the pop always happens so the
    // nesting stays balanced.
    if (!c.isSkipping()) warnExtra(c, in, a, 0, "endif");
    c.popConditional(in);
}

void PreprocessorMetaMacroInclude::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                           const std::vector<std::string>& a) {
    std::string name = a[0];
    // Strips one pair of matching quotes or angle brackets, then blanks: "<a.cg>" gives a.cg, and
    // an empty pair gives an empty name and an error.
    if (name.size() >= 2 && ((name.front() == '"' && name.back() == '"') ||
                             (name.front() == '<' && name.back() == '>')))
        name = name.substr(1, name.size() - 2);
    name = trim(name);
    if (name.empty()) {
        c.error(in, "missing filename in #include");
        return;
    }
    warnExtra(c, in, a, 1, "include");
    c.include(name, in);
}

void PreprocessorMetaMacroEval::execute(PreprocessorContext& c, const PreprocessorInput& in,
                                        const std::vector<std::string>& a) {
    const int value = c.evaluate(a[0], in);
    if (c.failed()) return;
    // Writes the result as signed decimal text.
    c.write(std::to_string(value));
}
