#pragma once
// The engine's text macro preprocessor. Its syntax is data: delimiter
// patterns for user macro calls and for meta macros (directives), comment
// and string rules, and character classes. The engine configures it to
// look like the C preprocessor plus `#defeval`, `#eval` and numbered
// argument references `#1`..`#9`, which shader generation relies on.

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Special sequences inside syntax and comment patterns: single control
// characters; the high bit (0x80) negates a sequence.
namespace ppseq {
const char kBlanks = 1;            // one or more blanks (space, tab)
const char kOptBlanks = 2;         // zero or more blanks
const char kWhite = 3;             // one or more whitespace characters
const char kOptWhite = 4;          // zero or more whitespace characters
const char kLetter = 5;            // one letter
const char kLetterOrWhite = 6;     // one letter or whitespace
const char kDigit = 7;             // one digit
const char kIdentChar = 8;         // one identifier-class character
const char kTab = 9;               // a tab
const char kNewline = 10;          // a newline
const char kOperator = 11;         // one operator-class character
const char kOperatorOrBracket = 12;
const unsigned char kNegate = 0x80;
}  // namespace ppseq

struct SyntaxMode {
    std::string callStart, callEnd, argsStart, argSeparator, argsEnd, argReference;
    char quoteChar = 0;  // 0: none
    std::string nestOpen, nestClose;

    // The engine's user macro syntax: NAME(a, b).
    static SyntaxMode engineUser();
    // The engine's meta macro syntax: a line "#name arg arg".
    static SyntaxMode engineMeta();
};

struct CommentSpec {
    // Behaviour letters (one per context) as values.
    enum Kind { Comment = 0, Quote = 1, String = 3, ExpandComment = 4, ExpandQuote = 5, ExpandString = 7,
                Ignored = 64 };
    std::string start;
    std::string end;
    int kinds[3] = {0, 0, 0};  // context 0 macro body, 1 meta arguments, 2 ordinary input
    char quoteChar = 0;
    char warnChar = 0;
};

// Letters "c", "q", "s", "C", "Q", "S", "i"/"I" to a kind; any other letter
// logs the rule error and counts as "c".
int commentKindFromLetter(char letter);

struct PreprocessorSettings {
    const char* inputText = nullptr;
    size_t inputLength = 0;
    std::string inputName = "defaultFilename";
    // When no input text is set, this file is read through the file loaders.
    std::string inputFile;

    std::string* output = nullptr;
    std::function<void(const char* text, size_t length)> outputCallback;

    SyntaxMode userSyntax = SyntaxMode::engineUser();
    SyntaxMode metaSyntax = SyntaxMode::engineMeta();
    std::vector<CommentSpec> commentSpecs;  // empty: the engine's rules

    // Character classes of the special sequences 11 and 12: plain
    // characters, or the codes 1, 3, 5, 6, 7, 9 and 10 for whole groups.
    std::string operatorChars = "+-*/\\^<>=`~:.?@#&!%|";
    std::string bracketChars = "()[]{}";

    bool preserveLineEnds = true;
    bool lineMarkers = true;
    bool crlfOutput = true;
    bool warningsEnabled = false;
    bool keepComments = false;

    // (name, body) pairs defined before the run.
    std::vector<std::pair<std::string, std::string>> predefined;

    // Guard against runaway recursion (`#define X X`, a file including
    // itself): deeper macro expansions or includes fail the run.
    int maxNesting = 200;
    // Guard against runaway width (a macro that uses the one before it
    // twice, a hundred deep, doubles a hundred times): more expansions or
    // includes in one run, or more text made, fail the run.
    long maxExpansions = 1000000;
    size_t maxOutputBytes = 64u << 20;
};

// The engine's comment and string rules, in the order they are added.
std::vector<CommentSpec> engineCommentSpecs();

// Runs the preprocessor. On failure "Preprocession failed, check log" is
// appended to the output and the messages are in the log.
bool preprocess(const PreprocessorSettings& settings);
