/*
 * Supplies the engine's default preprocessor syntax and the entry point that runs it. The syntax
 * has C-like user calls NAME(a, b), directive lines starting with optional blanks and #, and the
 * comment and string rules. preprocess runs one PreprocessorContext over the settings.
 */
#include "render/shader/Preprocessor.h"

#include "base/util/Log.h"
#include "render/shader/PreprocessorContext.h"

SyntaxMode SyntaxMode::engineUser() {
    SyntaxMode m;
    m.argsStart = "(";
    m.argSeparator = ",";
    m.argsEnd = ")";
    m.argReference = "#";
    m.quoteChar = '\\';
    m.nestOpen = "(";
    m.nestClose = ")";
    return m;
}

SyntaxMode SyntaxMode::engineMeta() {
    SyntaxMode m;
    // callStart begins with a newline, and the matcher also accepts that newline at the very start
    // of the input, so a directive on the first line is still found.
    m.callStart = std::string("\n") + ppseq::kOptBlanks + "#" + ppseq::kOptBlanks;
    m.callEnd = "\n";
    m.argsStart = std::string(1, ppseq::kBlanks);
    m.argSeparator = std::string(1, ppseq::kBlanks);
    m.argsEnd = "\n";
    m.argReference = "#";
    m.quoteChar = 0;
    m.nestOpen = "(";
    m.nestClose = ")";
    return m;
}

int commentKindFromLetter(char letter) {
    switch (letter) {
    case 'c': return CommentSpec::Comment;
    case 'q': return CommentSpec::Quote;
    case 's': return CommentSpec::String;
    case 'C': return CommentSpec::ExpandComment;
    case 'Q': return CommentSpec::ExpandQuote;
    case 'S': return CommentSpec::ExpandString;
    case 'i':
    case 'I': return CommentSpec::Ignored;
    default:
        logger() << "error: " << "invalid comment/string specification" << "\n";
        return CommentSpec::Comment;
    }
}

namespace {

CommentSpec rule(const std::string& start, const std::string& end, const char* letters, char quote, char warn) {
    CommentSpec s;
    s.start = start;
    s.end = end;
    // letters[0..2] give the rule's behaviour in the macro-body, meta-argument and ordinary-input
    // contexts.
    for (int i = 0; i < 3; ++i) s.kinds[i] = commentKindFromLetter(letters[i]);
    s.quoteChar = quote;
    s.warnChar = warn;
    return s;
}

}  // namespace

std::vector<CommentSpec> engineCommentSpecs() {
    return {
        rule("/*", "*/", "ccc", 0, 0),
        rule("\\\n", "", "ccc", 0, 0),
        rule("\"", "\"", "sss", 0, 0),
        rule("'", "'", "sss", '\\', '\n'),
        rule("//", "\n", "ccc", 0, 0),
    };
}

bool preprocess(const PreprocessorSettings& settings) {
    PreprocessorContext context(settings);
    return context.run();
}
