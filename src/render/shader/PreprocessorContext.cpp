/*
 * Runs the text macro preprocessor. The constructor builds the character tables, merges the
 * comment rules, and registers the directive handlers and predefined macros; run then feeds the
 * input to process. process scans one PreprocessorInput, trying at each position a comment or
 * string, a directive, a numbered argument reference and then an identifier; otherwise it copies
 * the character. Macro bodies, arguments, expressions and includes are handled by recursive
 * process calls on child inputs, whose parent pointer leads back to a file for messages. expand
 * captures such a call's output into a string, and enter bounds nesting depth and total
 * expansions. Any error sets m_failed, which stops every loop.
 */
#include "render/shader/PreprocessorContext.h"

#include "base/io/FileSystem.h"
#include "base/io/PathUtil.h"
#include "base/util/Log.h"
#include "render/shader/PreprocessorExpression.h"
#include "render/shader/PreprocessorMetaMacro.h"

#include <cstring>

namespace {

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(unsigned char c) { return isLetter(c) || isDigit(c) || c == '_'; }
bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool isWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Codes 1/2 and 3/4 share one class, and matchPattern makes the required-or-optional distinction.
// Codes 11 and 12 read the tables built from the settings.
bool inClass(int code, unsigned char c, const PreprocessorCharsets& sets) {
    switch (code) {
    case 1: case 2: return isBlank(c);
    case 3: case 4: return isWhite(c);
    case 5: return isLetter(c);
    case 6: return isLetter(c) || isWhite(c);
    case 7: return isDigit(c);
    case 8: return isIdentChar(c);
    case 9: return c == '\t';
    case 10: return c == '\n';
    case 11: return sets.isOperator[c];
    case 12: return sets.isOperator[c] || sets.isBracket[c];
    default: return false;
    }
}

// Matches a syntax or comment pattern at `pos`; `end` receives the first
// position after the match. A newline at the start of a pattern also
// matches at the start of the input.
bool matchPattern(const std::string& pattern, const std::string& text, size_t pos, size_t& end,
                  const PreprocessorCharsets& sets) {
    size_t i = 0, p = pos;
    // Skipping a leading newline at offset 0 lets a directive pattern, such as the meta callStart,
    // match on the input's first line.
    if (!pattern.empty() && pattern[0] == '\n' && pos == 0) i = 1;
    for (; i < pattern.size(); ++i) {
        const unsigned char raw = static_cast<unsigned char>(pattern[i]);
        const bool negate = (raw & ppseq::kNegate) != 0;
        const int code = raw & 0x7f;
        // A byte acts as a class only for codes 1 to 12 in an allowed form: negated, 1 to 8, or 11
        // and 12. Plain 9 and 10 stay literal tab and newline bytes, so "\n" in a pattern matches
        // a real newline.
        if (code >= 1 && code <= 12 && (negate || code <= 8 || code >= 11)) {
            auto member = [&](unsigned char c) { return inClass(code, c, sets) != negate; };
            // Codes 1 to 4 repeat greedily with no backtracking, so a later pattern part cannot
            // take those characters back. The one-or-more forms 1 and 3 fail on zero characters.
            if (code <= 4) {
                const size_t from = p;
                while (p < text.size() && member(static_cast<unsigned char>(text[p]))) ++p;
                if ((code == 1 || code == 3) && p == from) return false;
            } else {
                // Every other class consumes exactly one character.
                if (p >= text.size() || !member(static_cast<unsigned char>(text[p]))) return false;
                ++p;
            }
            continue;
        }
        // Any other byte must match the text exactly.
        if (p >= text.size() || static_cast<unsigned char>(text[p]) != raw) return false;
        ++p;
    }
    end = p;
    return true;
}

// Whitespace here means only space, tab and newline.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isWhite(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isWhite(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Every carriage return is dropped, not only those before a newline, so line counts and patterns
// see bare \n.
std::string withoutCarriageReturns(const char* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
        if (text[i] != '\r') out += text[i];
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------

bool PreprocessorCharsets::build(const std::string& charset, bool* table) {
    // Only adds to the table and never clears it. Codes 1, 3, 5, 6, 7, 9 and 10 expand to their
    // groups. Codes 2, 4, 8, 11 and 12 and negated bytes fail. Byte 0 and bytes 13 to 127 are
    // taken as plain characters.
    for (unsigned char c : charset) {
        if (c & ppseq::kNegate) {
            logger() << "Preprocessor:: Negated special sequences not allowed in charset specifications\n";
            return false;
        }
        switch (c) {
        case 1: table[' '] = table['\t'] = true; break;
        case 3: table[' '] = table['\t'] = table['\n'] = true; break;
        case 5:
        case 6:
            for (int l = 0; l < 256; ++l)
                if (isLetter(static_cast<unsigned char>(l))) table[l] = true;
            if (c == 6) table[' '] = table['\t'] = table['\n'] = true;
            break;
        case 7:
            for (int d = '0'; d <= '9'; ++d) table[d] = true;
            break;
        case 9: table['\t'] = true; break;
        case 10: table['\n'] = true; break;
        default:
            if (c < 13 && c != 0) {
                logger() << "Preprocessor:: Special sequence not allowed in charset specifications\n";
                return false;
            }
            table[c] = true;
        }
    }
    return true;
}

bool PreprocessorContext::match(const std::string& pattern, const std::string& text, size_t pos, size_t& end) const {
    return matchPattern(pattern, text, pos, end, m_charsets);
}

PreprocessorContext::PreprocessorContext(const PreprocessorSettings& settings) : m_settings(settings) {
    // A bad charset only marks the run failed; run then skips processing and appends the failure
    // text.
    if (!PreprocessorCharsets::build(settings.operatorChars, m_charsets.isOperator) ||
        !PreprocessorCharsets::build(settings.bracketChars, m_charsets.isBracket))
        m_failed = true;
    auto specs = std::make_shared<PreprocessorSpecs>();
    specs->user = settings.userSyntax;
    specs->meta = settings.metaSyntax;
    const std::vector<CommentSpec> rules =
        settings.commentSpecs.empty() ? engineCommentSpecs() : settings.commentSpecs;
    PreprocessorInput nowhere;
    nowhere.name = settings.inputName;
    nowhere.isFile = true;
    // When a rule's start was already seen, the rule is dropped and the first one is kept. A
    // different end is reported as an error, which fails the run.
    for (const CommentSpec& rule : rules) {
        bool duplicate = false;
        for (const CommentSpec& known : specs->comments) {
            if (known.start != rule.start) continue;
            duplicate = true;
            if (known.end != rule.end) error(nowhere, "Comment/string already exists with a differen end");
        }
        if (!duplicate) specs->comments.push_back(rule);
    }
    m_specs = specs;

    // Ownership of each handler passes to m_metaMacros through reset, keyed by the name the
    // handler reports.
    PreprocessorMetaMacro* metas[] = {
        new PreprocessorMetaMacroDefine, new PreprocessorMetaMacroUndef,   new PreprocessorMetaMacroIfdef,
        new PreprocessorMetaMacroIfndef, new PreprocessorMetaMacroEndif,   new PreprocessorMetaMacroElse,
        new PreprocessorMetaMacroInclude, new PreprocessorMetaMacroDefeval, new PreprocessorMetaMacroEval,
        new PreprocessorMetaMacroIf,     new PreprocessorMetaMacroElif};
    for (PreprocessorMetaMacro* m : metas) m_metaMacros[m->name()].reset(m);

    // Predefined bodies are stored unexpanded and are expanded only where used. defineMacro with
    // the same name overwrites them.
    for (const auto& p : settings.predefined) {
        PreprocessorMacro macro;
        macro.name = p.first;
        macro.body = p.second;
        macro.specs = m_specs;
        m_macros[macro.name] = macro;
    }
}

PreprocessorContext::~PreprocessorContext() = default;

// Text input takes precedence over inputFile, and with neither the run fails. The output, with the
// failure text appended on failure, goes to both the string and the callback when they are set.
bool PreprocessorContext::run() {
    PreprocessorInput in;
    in.name = m_settings.inputName;
    in.isFile = true;
    in.specs = m_specs;
    if (m_settings.inputText) {
        in.text = withoutCarriageReturns(m_settings.inputText, m_settings.inputLength);
    } else if (!m_settings.inputFile.empty()) {
        std::vector<char> data;
        if (!FileSystem::instance().readFile(m_settings.inputFile, data)) {
            error(in, "Could find include file: " + m_settings.inputFile);
        } else {
            in.text = withoutCarriageReturns(data.data(), data.size());
            // Naming the input after the file lets include resolve relative paths against that
            // file's directory.
            in.name = m_settings.inputFile;
        }
    } else {
        error(in, "no input data set");
    }
    if (!m_failed) process(in);

    if (m_failed) m_output += "Preprocession failed, check log";
    if (m_settings.output) *m_settings.output = m_output;
    if (m_settings.outputCallback) m_settings.outputCallback(m_output.data(), m_output.size());
    return !m_failed;
}

// ---- messages ---------------------------------------------------------------

const PreprocessorInput& PreprocessorContext::fileOf(const PreprocessorInput& in) {
    // Walks parent links from a macro body or argument up to the nearest file input. An input
    // without a parent ends the walk even if it is not a file.
    const PreprocessorInput* p = &in;
    while (!p->isFile && p->parent) p = p->parent;
    return *p;
}

int PreprocessorContext::lineOf(const PreprocessorInput& in) {
    const PreprocessorInput& file = fileOf(in);
    // The position is clamped to the text length so the count stays in bounds.
    const size_t end = file.pos < file.text.size() ? file.pos : file.text.size();
    int line = 1;
    for (size_t i = 0; i < end; ++i)
        if (file.text[i] == '\n') ++line;
    return line;
}

void PreprocessorContext::error(const PreprocessorInput& at, const std::string& message) {
    const PreprocessorInput& file = fileOf(at);
    logger() << file.name << "(" << lineOf(at) << ") : error: " << message << "\n";
    m_failed = true;
}

void PreprocessorContext::warning(const PreprocessorInput& at, const std::string& message) {
    if (!m_settings.warningsEnabled) return;
    const PreprocessorInput& file = fileOf(at);
    logger() << file.name << "(" << lineOf(at) << ") : warning: " << message << "\n";
}

// ---- conditionals and macros -----------------------------------------------------

bool PreprocessorContext::pushConditional(const PreprocessorInput& at, int state) {
    // One slot stays unused, so at most kMaxConditionalLevels - 1 conditionals can nest.
    if (m_condDepth >= kMaxConditionalLevels - 1) {
        error(at, "too many nested #ifs");
        return false;
    }
    m_cond[m_condDepth++] = state;
    return true;
}

bool PreprocessorContext::popConditional(const PreprocessorInput& at) {
    // An unmatched #endif fails the run instead of underflowing the stack.
    if (m_condDepth == 0) {
        error(at, "#endif without #if");
        return false;
    }
    --m_condDepth;
    return true;
}

PreprocessorMacro* PreprocessorContext::findMacro(const std::string& name) {
    auto it = m_macros.find(name);
    return it == m_macros.end() ? nullptr : &it->second;
}

void PreprocessorContext::defineMacro(const PreprocessorMacro& macro) {
    // Every defined macro gets the context's specs, so its body is later scanned with the syntax
    // held by the context, whatever specs the caller passed.
    PreprocessorMacro copy = macro;
    copy.specs = m_specs;
    m_macros[copy.name] = std::move(copy);
}

void PreprocessorContext::undefineMacro(const std::string& name) { m_macros.erase(name); }

// ---- output ---------------------------------------------------------------------

void PreprocessorContext::write(const char* text, size_t length) {
    // The limit counts every byte written, captured ones included, so runaway expansion fails even
    // before it reaches the output. The message is logged only once, but every later write is
    // refused.
    m_written += length;
    if (m_written > m_settings.maxOutputBytes) {
        if (!m_failed) logger() << "error: preprocessed text larger than " << m_settings.maxOutputBytes << " bytes\n";
        m_failed = true;
        return;
    }
    // While expand runs, text goes to its result string instead of the output. Nested expands
    // chain by saving and restoring m_capture.
    if (m_capture) {
        m_capture->append(text, length);
        return;
    }
    if (!m_settings.crlfOutput) {
        m_output.append(text, length);
        return;
    }
    // Drops \r and writes each \n as \r\n; for example "a\nb" becomes "a\r\nb".
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') m_output += '\r';
        m_output += c;
    }
}

// Writes only the line breaks of a span that is not output, so output lines stay aligned with the
// input.
void PreprocessorContext::writeNewlines(const std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (text[i] == '\n') write("\n", 1);
}

// ---- nesting ----------------------------------------------------------------------

bool PreprocessorContext::enter(const PreprocessorInput& at) {
    // Both limits are checked before the depth grows. The expansion count only grows, so it bounds
    // the whole run, not just one chain.
    if (m_nesting >= m_settings.maxNesting) {
        error(at, "macro expansion or #include nested too deeply (recursive macro or include?)");
        return false;
    }
    if (++m_expansions > m_settings.maxExpansions) {
        error(at, "too many macro expansions or #includes (a macro doubling itself?)");
        return false;
    }
    ++m_nesting;
    return true;
}

// Processes text as a child of `from` and returns what it wrote instead of writing it. It inherits
// the argument values and names, so #1 and parameter names still resolve. When enter fails, the
// result is empty and leave is not called.
std::string PreprocessorContext::expand(const std::string& text, const PreprocessorInput& from, int context) {
    std::string result;
    if (!enter(from)) return result;
    PreprocessorInput in;
    in.text = text;
    in.argValues = from.argValues;
    in.argNames = from.argNames;
    in.hasArguments = from.hasArguments;
    in.context = context;
    in.specs = from.specs;
    // parent points at the caller's input, which must outlive this call because messages and
    // includes inside walk up through it.
    in.parent = &from;
    std::string* saved = m_capture;
    m_capture = &result;
    process(in);
    m_capture = saved;
    leave();
    return result;
}

int PreprocessorContext::evaluate(const std::string& text, const PreprocessorInput& from) {
    // `defined(NAME)` exists only while an expression is expanded.
    const bool userDefined = findMacro("defined") != nullptr;
    // A user macro named defined is kept, with a warning. Otherwise the built-in is added for this
    // one evaluation and removed afterwards.
    if (userDefined) {
        warning(from, "macro defined() already defined");
    } else {
        PreprocessorMacro d;
        d.name = "defined";
        // argCount -2 marks the built-in, for which callUserMacro answers 1 or 0 from the macro
        // table without expanding the argument.
        d.argCount = -2;
        defineMacro(d);
    }
    const bool wasEvaluating = m_evaluating;
    // Saving and restoring the flag means a nested evaluation leaves the outer one's flag set.
    m_evaluating = true;
    const std::string expanded = expand(text, from, 0);
    m_evaluating = wasEvaluating;
    if (!userDefined) undefineMacro("defined");
    // After a failed expansion the value is 0, and no second error is logged.
    if (m_failed) return 0;
    int32_t value = 0;
    // For example, "defined(A) && B", with A defined and B defined with body 2, reaches here as "1
    // && 2".
    if (!evaluatePreprocessorExpression(expanded, value)) {
        error(from, "failed to compute arithmetic evalulation");
        return 0;
    }
    return value;
}

void PreprocessorContext::include(const std::string& name, const PreprocessorInput& from) {
    // A relative name resolves against the directory of the including file found through fileOf.
    const PreprocessorInput& includer = fileOf(from);
    const std::string path =
        pathutil::isAbsolutePath(name) ? name : pathutil::getDirectory(pathutil::normalizePath(includer.name)) + name;
    std::vector<char> data;
    // The file is read before enter, so a missing file does not count toward the nesting or
    // expansion limits.
    if (!FileSystem::instance().readFile(path, data)) {
        error(from, "Could find include file: " + name);
        return;
    }
    if (!enter(from)) return;
    PreprocessorInput in;
    in.name = path;
    in.isFile = true;
    in.text = withoutCarriageReturns(data.data(), data.size());
    in.specs = from.specs;
    in.parent = &from;
    // Line markers use the last comment rule's delimiters so the consumer reads them as comments.
    // With the engine rules the marker is "//include path(1):1" followed by a newline.
    const CommentSpec* marker = m_specs->comments.empty() ? nullptr : &m_specs->comments.back();
    if (m_settings.lineMarkers && marker) write(marker->start + "include " + path + "(1):1" + marker->end);
    process(in);
    // The return marker gives the includer and the line of the #include with flag 2, so numbering
    // resumes there. It is not written after a failure.
    if (!m_failed && m_settings.lineMarkers && marker)
        write(marker->start + "include " + includer.name + "(" + std::to_string(lineOf(from)) + "):2" + marker->end);
    leave();
}

// ---- the main loop ----------------------------------------------------------------

bool PreprocessorContext::process(PreprocessorInput& in) {
    // The order of attempts decides meaning. Comments come first so nothing inside them is taken
    // as a directive or macro, then directives, #N references and identifiers. A character none of
    // them claims is copied, or only its newlines while skipping.
    const std::string& t = in.text;
    while (in.pos < t.size() && !m_failed) {
        if (!in.inString && tryComment(in)) continue;
        // Each attempt may fail the run, and stopping here keeps the next attempt from acting on a
        // half-processed position.
        if (m_failed) break;
        if (tryMeta(in)) continue;
        if (m_failed) break;
        if (tryArgumentReference(in)) continue;
        if (tryIdentifier(in)) continue;
        if (m_failed) break;
        const char c = t[in.pos++];
        if (!isSkipping() || c == '\n') write(&c, 1);
    }
    return !m_failed;
}

bool PreprocessorContext::matchComment(const PreprocessorInput& in, size_t pos, int& rule, size_t& contentBegin,
                                       size_t& contentEnd, size_t& end) {
    const std::vector<CommentSpec>& rules = in.specs->comments;
    const std::string& t = in.text;
    for (int r = static_cast<int>(rules.size()) - 1; r >= 0; --r) {
        const CommentSpec& commentRule = rules[r];
        // A rule that is Ignored in this context, or has no start, never matches.
        if (commentRule.kinds[in.context] == CommentSpec::Ignored || commentRule.start.empty()) continue;
        size_t afterStart = 0;
        if (!match(commentRule.start, t, pos, afterStart)) continue;
        rule = r;
        contentBegin = afterStart;
        size_t p = afterStart;
        const bool endsAtNewline = !commentRule.end.empty() && commentRule.end.back() == '\n';
        while (true) {
            size_t afterEnd = 0;
            // An empty end makes the match just the start, as in the backslash-newline rule.
            if (commentRule.end.empty()) {
                contentEnd = end = p;
                return true;
            }
            if (p >= t.size()) {
                // A line comment on the last line ends with the input.
                if (endsAtNewline) {
                    // The existing comment holds; any other rule still open at the end of the
                    // input fails the run.
                    contentEnd = end = t.size();
                    return true;
                }
                error(in, "input ended while scanning a comment/string");
                return false;
            }
            // The quote character skips itself and the next character, so \' does not end a
            // character literal. The clamp stops at the end of the text.
            if (commentRule.quoteChar && t[p] == commentRule.quoteChar) {
                p += 2;
                if (p > t.size()) p = t.size();
                continue;
            }
            if (match(commentRule.end, t, p, afterEnd)) {
                // For example, with "//" and "\n", "// x\ny" gives contentEnd and end both at the
                // newline, so the line break is still copied afterwards.
                contentEnd = p;
                // A rule ending in a newline leaves it in the input.
                end = endsAtNewline ? afterEnd - 1 : afterEnd;
                return true;
            }
            // With the engine rules this warns on a newline inside a character literal.
            if (commentRule.warnChar && t[p] == commentRule.warnChar) warning(in, "possible comment/string termination problem");
            ++p;
        }
    }
    return false;
}

bool PreprocessorContext::tryComment(PreprocessorInput& in) {
    int rule = 0;
    size_t contentBegin = 0, contentEnd = 0, end = 0;
    if (!matchComment(in, in.pos, rule, contentBegin, contentEnd, end)) return false;
    const CommentSpec& commentRule = in.specs->comments[rule];
    const std::string& t = in.text;
    int kind = commentRule.kinds[in.context];
    // Kind bits: a non-zero low pair means the text is written, value 2 adds the delimiters, and
    // value 4 expands the content. keepComments turns a dropped comment into a written one with
    // delimiters.
    if (m_settings.keepComments && (kind & 3) == 0) kind |= CommentSpec::String;
    const size_t start = in.pos;
    in.pos = end;
    // Dropped or skipped text keeps its line breaks when preserveLineEnds is on, and always while
    // skipping. A dropped expanding comment is still expanded with its result discarded, so
    // directives inside it run.
    if (isSkipping() || (kind & 3) == 0) {
        if (kind & 4 && !isSkipping()) expand(t.substr(contentBegin, contentEnd - contentBegin), in, in.context);
        if (m_settings.preserveLineEnds || isSkipping()) writeNewlines(t, start, end);
        return true;
    }
    // The opening delimiter is written only for kinds with value 2.
    if (kind & 2) write(t.data() + start, contentBegin - start);
    if (kind & 4) write(expand(t.substr(contentBegin, contentEnd - contentBegin), in, in.context));
    else write(t.data() + contentBegin, contentEnd - contentBegin);
    if (kind & 2) write(t.data() + contentEnd, end - contentEnd);
    return true;
}

bool PreprocessorContext::tryMeta(PreprocessorInput& in) {
    const SyntaxMode& meta = in.specs->meta;
    const std::string& t = in.text;
    size_t p = 0;
    // Directives are recognised only through the meta callStart, so an empty callStart disables
    // them.
    if (meta.callStart.empty() || !match(meta.callStart, t, in.pos, p)) return false;
    const size_t nameBegin = p;
    while (p < t.size() && isIdentChar(static_cast<unsigned char>(t[p]))) ++p;
    if (p == nameBegin) return false;
    auto it = m_metaMacros.find(t.substr(nameBegin, p - nameBegin));
    // An unknown directive name is not consumed, so the text falls through to the other attempts
    // and is copied.
    if (it == m_metaMacros.end()) return false;
    PreprocessorMetaMacro& macro = *it->second;

    // The newline that began the call belongs to the previous line.
    const bool consumedNewline = t[in.pos] == '\n' && !meta.callStart.empty() && meta.callStart[0] == '\n';
    // At input position 0 the pattern matched without a newline, so nothing is restored.
    if (consumedNewline) write("\n", 1);

    // Arguments: separated by argSeparator at nesting level 0, ended by
    // argsEnd; the trailing ones of define/defeval/if/eval run to the end
    // of the line. Comments are dropped, strings kept.
    std::vector<std::string> args;
    // pendingNewlines counts line breaks consumed inside the arguments, so they can be restored
    // after the directive.
    std::string current;
    size_t pendingNewlines = 0;
    size_t afterArgsStart = 0;
    bool haveArgs = false;
    // With the engine syntax argsStart needs at least one blank, so "#endif" followed directly by
    // a newline gets no arguments.
    if (p < t.size() && match(meta.argsStart, t, p, afterArgsStart)) {
        p = afterArgsStart;
        haveArgs = true;
    }
    if (haveArgs) {
        // restAfter is how many arguments are split off before the rest of the line becomes one
        // argument; a negative value splits on every separator. If #define reports 1, "#define
        // F(a) a + 1" gives "F(a)" and "a + 1".
        const int restAfter = macro.argumentsBeforeRestOfLine();
        int depth = 0;
        bool inArg = false;
        while (p < t.size()) {
            size_t next = 0;
            // argsEnd counts only at depth 0, so with the engine syntax a newline inside open
            // parentheses continues the directive.
            if (depth == 0 && match(meta.argsEnd, t, p, next)) break;
            int rule = 0;
            size_t cb = 0, ce = 0, end = 0;
            if (matchComment(in, p, rule, cb, ce, end)) {
                const CommentSpec& commentRule = in.specs->comments[rule];
                const int kind = commentRule.kinds[1];
                if ((kind & 3) == 0) {
                    // Newlines inside dropped comments are counted and written after the
                    // directive.
                    for (size_t i = p; i < end; ++i)
                        if (t[i] == '\n') ++pendingNewlines;
                    // A dropped comment separates like a blank.
                    if (!current.empty() && (restAfter < 0 || static_cast<int>(args.size()) < restAfter)) {
                        // A comment splits off the argument before it only while separators still
                        // split; otherwise it becomes one blank.
                        args.push_back(current);
                        current.clear();
                        inArg = false;
                    } else if (!current.empty()) {
                        current += ' ';
                    }
                } else {
                    if (kind & 2) current.append(t, p, cb - p);
                    current.append(t, cb, ce - cb);
                    if (kind & 2) current.append(t, ce, end - ce);
                    inArg = true;
                }
                p = end;
                continue;
            }
            // An unterminated comment fails the run inside matchComment. Returning true ends this
            // attempt, and process's loop then sees m_failed.
            if (m_failed) return true;
            const bool separating = restAfter < 0 || static_cast<int>(args.size()) < restAfter;
            if (depth == 0 && separating && match(meta.argSeparator, t, p, next)) {
                if (inArg) {
                    args.push_back(current);
                    current.clear();
                    inArg = false;
                }
                p = next;
                continue;
            }
            // nestOpen and nestClose track parentheses, so blanks inside "F(a b)" do not split.
            if (!meta.nestOpen.empty() && t.compare(p, meta.nestOpen.size(), meta.nestOpen) == 0) ++depth;
            else if (!meta.nestClose.empty() && depth > 0 && t.compare(p, meta.nestClose.size(), meta.nestClose) == 0)
                --depth;
            if (t[p] == '\n') ++pendingNewlines;
            current += t[p++];
            inArg = true;
        }
        // Arguments are trimmed and trailing empty ones removed, so trailing blanks add no
        // argument.
        if (inArg || !current.empty()) args.push_back(current);
        for (std::string& a : args) a = trim(a);
        while (!args.empty() && args.back().empty()) args.pop_back();
    }
    in.pos = p;

    const bool skipping = isSkipping();
    // While skipping, only handlers that report runsWhileSkipping execute, so conditionals are
    // still tracked. Other directives are parsed and discarded.
    if (!skipping || macro.runsWhileSkipping()) {
        // Missing arguments are padded with empty strings only when at least one was given; none
        // at all is an error.
        if (macro.requiredArgs() > 0 && args.empty()) {
            error(in, "missing argument in meta macro");
            return true;
        }
        while (static_cast<int>(args.size()) < macro.requiredArgs()) args.emplace_back();
        macro.execute(*this, in, args);
    }
    if (m_failed) return true;

    size_t afterEnd = 0;
    // Without preserved line ends but with line markers, the directive's own newline is consumed
    // here and written once.
    if (!m_settings.preserveLineEnds && m_settings.lineMarkers && meta.callEnd == "\n" && in.pos < t.size() &&
        match(meta.callEnd, t, in.pos, afterEnd)) {
        in.pos = afterEnd;
        write("\n", 1);
    }
    // Restores the consumed newlines, so later lines keep their numbers.
    for (size_t i = 0; i < pendingNewlines && m_settings.preserveLineEnds; ++i) write("\n", 1);
    return true;
}

bool PreprocessorContext::tryArgumentReference(PreprocessorInput& in) {
    // Only macro bodies, and text expanded within them, resolve #1 to #9; elsewhere # is ordinary
    // text.
    if (!in.hasArguments || isSkipping()) return false;
    const std::string& ref = in.specs->user.argReference;
    const std::string& t = in.text;
    if (ref.empty() || t.compare(in.pos, ref.size(), ref) != 0) return false;
    const size_t d = in.pos + ref.size();
    // Only one digit is read, so #12 is argument 1 followed by a literal 2. A reference past the
    // given arguments writes nothing.
    if (d >= t.size() || t[d] < '1' || t[d] > '9') return false;
    const size_t index = static_cast<size_t>(t[d] - '1');
    if (index < in.argValues.size()) write(in.argValues[index]);
    in.pos = d + 1;
    return true;
}

bool PreprocessorContext::tryIdentifier(PreprocessorInput& in) {
    const std::string& t = in.text;
    const SyntaxMode& user = in.specs->user;
    size_t p = in.pos;
    // With a user callStart only marked names are calls. The engine syntax sets none, so every
    // identifier is looked up.
    if (!user.callStart.empty()) {
        size_t after = 0;
        if (!match(user.callStart, t, p, after)) return false;
        p = after;
    }
    if (p >= t.size() || !isIdentChar(static_cast<unsigned char>(t[p]))) return false;
    size_t e = p;
    while (e < t.size() && isIdentChar(static_cast<unsigned char>(t[e]))) ++e;
    // While skipping, the whole word is consumed, so no reference or directive is found inside it.
    if (isSkipping()) {
        in.pos = e;
        return true;
    }
    const std::string word = t.substr(p, e - p);
    // Named parameters are substituted before macro lookup, so a parameter shadows a macro of the
    // same name.
    if (in.hasArguments && user.callStart.empty()) {
        for (size_t i = 0; i < in.argNames.size(); ++i) {
            if (in.argNames[i] != word) continue;
            if (i < in.argValues.size()) write(in.argValues[i]);
            in.pos = e;
            return true;
        }
    }
    // A word starting with a digit, such as 1e5, is never a macro.
    PreprocessorMacro* macro = isDigit(static_cast<unsigned char>(word[0])) ? nullptr : findMacro(word);
    if (!macro) {
        // With a callStart, an unknown name is not consumed, so its marker falls through to plain
        // copying.
        if (!user.callStart.empty()) return false;
        write(word);
        in.pos = e;
        return true;
    }
    in.pos = e;
    callUserMacro(in, *macro, e);
    return true;
}

bool PreprocessorContext::callUserMacro(PreprocessorInput& in, const PreprocessorMacro& macroRef, size_t afterName) {
    // The table may change while the body runs: work on a copy.
    const PreprocessorMacro macro = macroRef;
    const SyntaxMode& user = in.specs->user;
    const std::string& t = in.text;
    size_t p = afterName;
    const bool hasList = !user.argsStart.empty() && t.compare(p, user.argsStart.size(), user.argsStart) == 0;
    // argCount -1 means object-like, and every other count, -2 included, needs a list; a bare
    // "defined" is written as text.
    if (macro.argCount != -1 && !hasList) {
        // A macro with arguments named without a list is plain text.
        write(macro.name);
        return true;
    }

    std::vector<std::string> args;
    if (hasList) {
        p += user.argsStart.size();
        int depth = 0;
        std::string current;
        bool closed = false;
        while (p < t.size()) {
            const char c = t[p];
            // The quote character keeps itself and the next character, so an escaped delimiter
            // neither splits nor closes.
            if (user.quoteChar && c == user.quoteChar && p + 1 < t.size()) {
                current.append(t, p, 2);
                p += 2;
                continue;
            }
            // Quotes are recognised here whatever the comment rules say, and backslash always
            // skips the next character.
            if (c == '"' || c == '\'') {
                // Strings in arguments are taken whole.
                size_t q = p + 1;
                while (q < t.size() && t[q] != c) q += (t[q] == '\\') ? 2 : 1;
                q = q < t.size() ? q + 1 : t.size();
                current.append(t, p, q - p);
                p = q;
                continue;
            }
            // Separators and the closing delimiter count only at depth 0: "F(G(a, b), c)" gives F
            // the arguments "G(a, b)" and " c".
            if (depth == 0 && t.compare(p, user.argsEnd.size(), user.argsEnd) == 0) {
                p += user.argsEnd.size();
                closed = true;
                break;
            }
            if (depth == 0 && t.compare(p, user.argSeparator.size(), user.argSeparator) == 0) {
                args.push_back(current);
                current.clear();
                p += user.argSeparator.size();
                // At most kMaxMacroArguments arguments are allowed, and the separator that would
                // start one more fails the run.
                if (args.size() >= static_cast<size_t>(kMaxMacroArguments)) {
                    error(in, "too many macro parameters");
                    return true;
                }
                continue;
            }
            if (t.compare(p, user.nestOpen.size(), user.nestOpen) == 0) ++depth;
            else if (depth > 0 && t.compare(p, user.nestClose.size(), user.nestClose) == 0) --depth;
            current += c;
            ++p;
        }
        if (!closed) {
            error(in, args.empty() && trim(current).empty() ? "unfinished macro" : "unfinished macro argument");
            return true;
        }
        args.push_back(current);
        // "F()" has no arguments, unless the macro takes exactly one, in which case it has one
        // empty argument.
        if (args.size() == 1 && trim(args[0]).empty() && macro.argCount != 1) args.clear();
        in.pos = p;
    }

    if (macro.argCount == -2) {
        // The built-in `defined`: its argument is a name, not expanded.
        if (args.size() != 1) {
            write(macro.name);
            return true;
        }
        // The answer comes from the macro table alone, so "defined(X)" writes 1 or 0 without
        // expanding X.
        write(findMacro(trim(args[0])) ? "1" : "0");
        return true;
    }

    std::vector<std::string> values;
    values.reserve(args.size());
    for (const std::string& a : args) {
        // Each argument is fully expanded in the caller's argument context and then trimmed before
        // substitution.
        values.push_back(trim(expand(trim(a), in, 0)));
        if (m_failed) return true;
    }

    // An empty body writes nothing and uses no nesting step.
    if (!macro.body.empty()) {
        if (!enter(in)) return true;
        PreprocessorInput body;
        body.text = macro.body;
        body.argValues = values;
        body.argNames = macro.argNames;
        body.hasArguments = true;
        body.context = 0;
        body.inString = false;
        // The body is scanned with the specs stored at definition, or with the caller's specs when
        // none were stored.
        body.specs = macro.specs ? macro.specs : in.specs;
        body.parent = &in;
        process(body);
        leave();
        if (m_failed) return true;
    }
    // An object-like macro followed by a list keeps that list: its body is written, then the
    // expanded arguments are rejoined. For example, "A(x , y)" gives A's body followed by "(x,y)".
    if (macro.argCount == -1 && hasList) {
        std::string list = user.argsStart;
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) list += user.argSeparator;
            list += values[i];
        }
        write(list + user.argsEnd);
    }
    return true;
}
