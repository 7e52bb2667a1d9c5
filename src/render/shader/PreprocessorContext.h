#pragma once
// One run of the preprocessor: macro tables, the input stack, the
// conditional stack and the output. Internal to the preprocessor.

#include "render/shader/Preprocessor.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class PreprocessorMetaMacro;

// The syntax in force; a copy is taken for every include and expansion.
struct PreprocessorSpecs {
    SyntaxMode user;
    SyntaxMode meta;
    std::vector<CommentSpec> comments;  // tried from the back
};
typedef std::shared_ptr<const PreprocessorSpecs> PreprocessorSpecsPtr;

// The operator and bracket character classes of one run.
struct PreprocessorCharsets {
    bool isOperator[256] = {};
    bool isBracket[256] = {};
    // Fills a class from its description; false (logged) when it holds a
    // special sequence that cannot name characters.
    static bool build(const std::string& charset, bool* table);
};

struct PreprocessorMacro {
    std::string name;
    std::string body;
    std::vector<std::string> argNames;
    int argCount = -1;  // -1 no list, 0 empty list, n arguments, -2 the built-in `defined`
    PreprocessorSpecsPtr specs;
    bool definedInString = false;
};

struct PreprocessorInput {
    std::string name;      // file inputs: the file name; else empty
    bool isFile = false;
    std::string text;
    size_t pos = 0;
    std::vector<std::string> argValues;
    std::vector<std::string> argNames;
    bool hasArguments = false;  // a macro body (or text expanded inside one)
    int context = 2;            // 0 macro body, 1 meta arguments, 2 ordinary input
    bool inString = false;
    PreprocessorSpecsPtr specs;
    const PreprocessorInput* parent = nullptr;
};

class PreprocessorContext {
public:
    static const int kMaxConditionalLevels = 50;
    static const int kMaxMacroArguments = 100;

    explicit PreprocessorContext(const PreprocessorSettings& settings);
    ~PreprocessorContext();

    bool run();

    // ---- used by the meta macros ----
    const PreprocessorSettings& settings() const { return m_settings; }
    void error(const PreprocessorInput& at, const std::string& message);
    void warning(const PreprocessorInput& at, const std::string& message);
    bool failed() const { return m_failed; }

    bool isSkipping() const { return !m_evaluating && m_condDepth > 0 && m_cond[m_condDepth - 1] != 0; }
    bool isEnclosingSkipping() const { return m_condDepth > 1 && m_cond[m_condDepth - 2] != 0; }
    int conditionalDepth() const { return m_condDepth; }
    int& currentConditional() { return m_cond[m_condDepth - 1]; }
    // Opens a level; false (after the error) when the stack is full.
    bool pushConditional(const PreprocessorInput& at, int state);
    bool popConditional(const PreprocessorInput& at);

    PreprocessorMacro* findMacro(const std::string& name);
    void defineMacro(const PreprocessorMacro& macro);
    void undefineMacro(const std::string& name);

    // Expands `text` as input inheriting the arguments of `from`.
    std::string expand(const std::string& text, const PreprocessorInput& from, int context);
    // Evaluates an #if / #elif / #eval expression; an error counts as 0.
    int evaluate(const std::string& text, const PreprocessorInput& from);
    void include(const std::string& name, const PreprocessorInput& from);
    void write(const std::string& text) { write(text.data(), text.size()); }
    void write(const char* text, size_t length);

private:
    bool process(PreprocessorInput& in);
    bool tryComment(PreprocessorInput& in);
    bool tryMeta(PreprocessorInput& in);
    bool tryIdentifier(PreprocessorInput& in);
    bool tryArgumentReference(PreprocessorInput& in);
    bool callUserMacro(PreprocessorInput& in, const PreprocessorMacro& macro, size_t afterName);
    // Scans a comment/string at `pos` of `in`: false when none starts there.
    // `rule` is set, and contentBegin/contentEnd/end describe the match.
    bool matchComment(const PreprocessorInput& in, size_t pos, int& rule, size_t& contentBegin,
                      size_t& contentEnd, size_t& end);
    bool enter(const PreprocessorInput& at);
    void leave() { --m_nesting; }
    static const PreprocessorInput& fileOf(const PreprocessorInput& in);
    static int lineOf(const PreprocessorInput& in);
    void writeNewlines(const std::string& text, size_t from, size_t to);

    bool match(const std::string& pattern, const std::string& text, size_t pos, size_t& end) const;

    const PreprocessorSettings& m_settings;
    PreprocessorCharsets m_charsets;
    PreprocessorSpecsPtr m_specs;
    std::unordered_map<std::string, PreprocessorMacro> m_macros;
    std::unordered_map<std::string, std::unique_ptr<PreprocessorMetaMacro>> m_metaMacros;
    int m_cond[kMaxConditionalLevels] = {};
    int m_condDepth = 0;
    bool m_failed = false;
    bool m_evaluating = false;  // an #elif expression is expanded in a skipped branch
    int m_nesting = 0;
    long m_expansions = 0;  // in this run
    size_t m_written = 0;   // bytes of text made in this run, captures included
    std::string m_output;
    std::string* m_capture = nullptr;  // non-null while expanding into a string
};
