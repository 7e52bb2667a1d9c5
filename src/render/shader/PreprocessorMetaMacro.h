/*
 * Declares one class per directive, each derived from PreprocessorMetaMacro. Besides execute, each
 * reports the data needed before it runs: its name, how many arguments it needs, how the line is
 * split into arguments, and whether it runs inside skipped text. Only the conditional directives
 * return true from runsWhileSkipping. define, defeval, if, elif and eval keep part or all of their
 * line unsplit.
 */
#pragma once
// The preprocessor's directives. Each answers its name and required
// argument count and executes on already separated, trimmed arguments.

#include <string>
#include <vector>

class PreprocessorContext;
struct PreprocessorInput;

// Subclasses hold no state; everything a directive changes lives in the PreprocessorContext it
// receives.
class PreprocessorMetaMacro {
public:
    virtual ~PreprocessorMetaMacro() = default;
    // Reports problems through the context rather than through a return value.
    virtual void execute(PreprocessorContext& context, const PreprocessorInput& input,
                         const std::vector<std::string>& args) = 0;
    virtual const char* name() const = 0;
    // The number of arguments the directive needs: for example 2 for #define (head and body) and 0
    // for #else and #endif.
    virtual int requiredArgs() const = 0;
    // How many leading arguments are separated by blanks before the rest
    // of the line becomes the last one (-1: every argument is separated).
    virtual int argumentsBeforeRestOfLine() const { return -1; }
    // Conditionals keep the nesting balanced even in skipped text.
    virtual bool runsWhileSkipping() const { return false; }
};

class PreprocessorMetaMacroDefine : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "define"; }
    int requiredArgs() const override { return 2; }
    // The macro head is split off, and everything after it becomes the body, which define reads as
    // args[1].
    int argumentsBeforeRestOfLine() const override { return 1; }
};

class PreprocessorMetaMacroDefeval : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "defeval"; }
    int requiredArgs() const override { return 2; }
    // Split like #define; the body is expanded only when the directive executes.
    int argumentsBeforeRestOfLine() const override { return 1; }
};

class PreprocessorMetaMacroUndef : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "undef"; }
    int requiredArgs() const override { return 1; }
};

class PreprocessorMetaMacroIfdef : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "ifdef"; }
    int requiredArgs() const override { return 1; }
    // Runs in skipped text so that the matching #endif has a level to pop.
    bool runsWhileSkipping() const override { return true; }
};

class PreprocessorMetaMacroIfndef : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "ifndef"; }
    int requiredArgs() const override { return 1; }
    bool runsWhileSkipping() const override { return true; }
};

class PreprocessorMetaMacroIf : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "if"; }
    int requiredArgs() const override { return 1; }
    // 0 makes the entire line args[0], so the expression may contain blanks.
    int argumentsBeforeRestOfLine() const override { return 0; }
    bool runsWhileSkipping() const override { return true; }
};

class PreprocessorMetaMacroElif : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "elif"; }
    int requiredArgs() const override { return 1; }
    // Split like #if, with the whole line as the expression.
    int argumentsBeforeRestOfLine() const override { return 0; }
    bool runsWhileSkipping() const override { return true; }
};

class PreprocessorMetaMacroElse : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "else"; }
    // Takes no arguments; any that are given are reported as extra and ignored.
    int requiredArgs() const override { return 0; }
    bool runsWhileSkipping() const override { return true; }
};

class PreprocessorMetaMacroEndif : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "endif"; }
    int requiredArgs() const override { return 0; }
    bool runsWhileSkipping() const override { return true; }
};

class PreprocessorMetaMacroInclude : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "include"; }
    int requiredArgs() const override { return 1; }
};

class PreprocessorMetaMacroEval : public PreprocessorMetaMacro {
public:
    void execute(PreprocessorContext& c, const PreprocessorInput& in, const std::vector<std::string>& a) override;
    const char* name() const override { return "eval"; }
    int requiredArgs() const override { return 1; }
    // The whole line is the expression, as for #if.
    int argumentsBeforeRestOfLine() const override { return 0; }
};
