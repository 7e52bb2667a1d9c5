// The shader preprocessor: expressions, the texture-unit and texture
// coordinate prelude, directives, comments and strings, errors and line
// markers, includes.

#include "ShaderTestSupport.h"
#include "render/shader/Preprocessor.h"
#include "render/shader/ShaderBuilderText.h"

#include <gtest/gtest.h>

namespace {

struct PpResult {
    bool ok = false;
    std::string out;
    std::string log;
};

PpResult runText(const std::string& text, bool crlf = false, const std::string& name = "test.cg") {
    ScopedLogCapture capture;
    PpResult r;
    PreprocessorSettings s;
    s.inputText = text.data();
    s.inputLength = text.size();
    s.inputName = name;
    s.output = &r.out;
    s.crlfOutput = crlf;
    r.ok = preprocess(s);
    r.log = capture.text();
    return r;
}

// Drops blanks and newlines so expected texts stay readable.
std::string squeeze(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
    return out;
}

struct Case {
    const char* what;
    const char* input;
    const char* expected;  // compared without blanks and newlines
};

const Case kCases[] = {
    {"-1 skips", "#if -1\nA\n#endif\nB", "B"},
    {"2 emits", "#if 2\nA\n#endif\nB", "AB"},
    {"hex equals decimal", "#if 0x10 == 16\nA\n#endif", "A"},
    {"octal", "#eval 010", "8"},
    {"string equality", "#if abc == abc\nA\n#endif", "A"},
    {"string length differs", "#if abc == abcd\nA\n#else\nB\n#endif", "B"},
    {"string order", "#if abc < abd\nA\n#endif", "A"},
    {"shorter text first", "#if ab < abc\nA\n#endif", "A"},
    {"precedence", "#eval 1+2*3", "7"},
    {"parentheses", "#eval (1+2)*3", "9"},
    {"left to right", "#eval 8-2-1", "5"},
    {"unary minus", "#eval 2*-3", "-6"},
    {"not and complement", "#eval !0+~0", "0"},
    {"logic", "#eval 3&&0||2", "1"},
    {"bits", "#eval 6&3|8^1", "11"},
    {"modulo", "#eval 17%5", "2"},
    {"length", "#eval length(hello)", "5"},
    {"defined", "#define X\n#if defined(X) && !defined(Y)\nA\n#endif", "A"},
    {"macro in expression", "#define N 4\n#eval N*N", "16"},
    {"division by zero gives 0", "#eval 7/0\nA", "0A"},
    {"ifdef/else", "#define X\n#ifdef X\nA\n#else\nB\n#endif\n#ifndef X\nC\n#else\nD\n#endif", "AD"},
    {"elif chain", "#if 0\nA\n#elif 1\nB\n#elif 1\nC\n#else\nD\n#endif", "B"},
    {"elif after taken", "#if 1\nA\n#elif 1\nB\n#else\nC\n#endif", "A"},
    {"nested skip", "#if 0\n#if 1\nA\n#endif\nB\n#endif\nC", "C"},
    {"undef", "#define X 1\n#undef X\n#ifdef X\nA\n#endif\nX", "X"},
    {"object macro", "#define PI 3.14\nfloat a = PI;", "floata=3.14;"},
    {"function macro", "#define MUL(a, b) ((a)*(b))\nMUL(x+1, y)", "((x+1)*(y))"},
    {"numbered arguments", "#define PASTE(a) TEX#1\nPASTE(4) PASTE(y)", "TEX4TEXy"},
    {"missing numbered argument", "#define P(a) <#2>\nP(1)", "<>"},
    {"arguments are expanded first", "#define A 5\n#define F(x) [x]\nF(A)", "[5]"},
    {"nested calls", "#define F(x) (x)\n#define G(x) F(x)F(x)\nG(F(1))", "((1))((1))"},
    {"no list keeps the name", "#define F(x) x\nF + F(2)", "F+2"},
    {"object macro with a list", "#define T tex2D\nT(s, uv)", "tex2D(s,uv)"},
    {"empty list", "#define E() e\nE()", "e"},
    {"empty body", "#define Z\naZb Z c", "aZbc"},
    {"whole identifiers only", "#define AB x\nABC AB AB_", "ABCxAB_"},
    {"defeval freezes the value", "#define A 1\n#defeval B A\n#undef A\n#define A 2\nB A", "12"},
    {"define keeps it late", "#define A 1\n#define B A\n#undef A\n#define A 2\nB", "2"},
    {"continued define", "#define LONG a \\\n b\nLONG", "ab"},
    {"comment after a define", "#define V 3 // three\nV /* x */ V", "33"},
    {"pragma and line pass", "#pragma something\n#line 5\nx", "#pragmasomething#line5x"},
    {"directive inside a string", "\"#define no\" '/*'", "\"#defineno\"'/*'"},
    {"comment inside a string", "s = \"a /* b */ c\";", "s=\"a/*b*/c\";"},
    {"indented directives", "  #  define I 7\nI", "7"},
    {"macro body runs directives", "#define SET(v) #defeval VAL v\nSET(3)VAL", "3"},
    {"skipped text expands nothing", "#define X y\n#if 0\nX #define Q 1\n#endif\nX", "y"},
};

TEST(Preprocessor, CasesTable) {
    for (const Case& c : kCases) {
        const PpResult r = runText(c.input);
        EXPECT_TRUE(r.ok) << c.what << "\n" << r.log << r.out;
        EXPECT_EQ(squeeze(r.out), squeeze(c.expected)) << c.what << "\n" << r.out;
    }
}

TEST(Preprocessor, DivisionByZeroWarnsAndContinues) {
    const PpResult r = runText("#eval 7/0\n#eval 7%0\nok");
    EXPECT_TRUE(r.ok);
    EXPECT_NE(r.log.find("Warning: dividing by zero in string arithmetic evaluation\n"), std::string::npos);
    EXPECT_NE(r.log.find("Warning: modulo with zero in string arithmetic evaluation\n"), std::string::npos);
    EXPECT_EQ(squeeze(r.out), "00ok");
}

TEST(Preprocessor, TexUnitAndTexCoordPrelude) {
    const std::string prelude = shadertext::defaultDefineBlock() + shadertext::prelude();
    PpResult r = runText(prelude + "TEXUNITN TEXUNITN TEXUNITN\n");
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(squeeze(r.out), "TEXUNIT0TEXUNIT1TEXUNIT2");

    // NUM_TEXCOORDS starts at 1 in the default block.
    r = runText(prelude + "a NEXT_TEXCOORD\nb NEXT_TEXCOORD\nc NEXT_TEXCOORD\nd NUM_TEXCOORDS\n");
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(squeeze(r.out), "a1b2c3d4");

    r = runText(prelude + "NEXT_I_TEXCOORD(2) NEXT_I_TEXCOORD(2) NUM_TEXCOORDS\n");
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(squeeze(r.out), "135");
}

TEST(Preprocessor, LinesArePreserved) {
    // Directives, dropped comments and skipped lines keep their newlines.
    const PpResult r = runText("a\n#define X 1\n/* one\ntwo\nthree */\n#if 0\nskip\n#endif\nX // tail\n");
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(r.out, "a\n\n\n\n\n\n\n\n1 \n");
}

TEST(Preprocessor, CrlfOutput) {
    const PpResult r = runText("a\r\nb\n", true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "a\r\nb\r\n");
}

struct ErrorCase {
    const char* input;
    const char* message;
};

TEST(Preprocessor, ErrorsFailTheRun) {
    std::string fiftyIfdefs;
    for (int i = 0; i < 50; ++i) fiftyIfdefs += "#ifdef X\n";
    // Each macro uses the one before it twice: 2^40 expansions, or (with
    // kilobyte bodies) 2^17 kilobytes of text.
    std::string doubling = "#define A0 x\n", doublingText = "#define B0 " + std::string(1024, 'y') + "\n";
    for (int i = 1; i <= 40; ++i)
        doubling += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    for (int i = 1; i <= 17; ++i)
        doublingText +=
            "#define B" + std::to_string(i) + " B" + std::to_string(i - 1) + " B" + std::to_string(i - 1) + "\n";
    doubling += "A40\n";
    doublingText += "B17\n";
    const ErrorCase cases[] = {
        {"x\n#endif\n", "test.cg(2) : error: #endif without #if\n"},
        {"#elif 1\n", "#elif without #if"},
        {fiftyIfdefs.c_str(), "test.cg(50) : error: too many nested #ifs\n"},
        {"#define 1x y\n", "#define requires an identifier"},
        {"#defeval (a) y\n", "#defeval requires an identifier"},
        {"#define F(a)b y\n", "#define/#defeval requires an identifier or a single macro call"},
        {"#define F(a, 2) y\n", "#define with named args needs identifiers as arg names"},
        {"#defeval F(a, 2) y\n", "#defeval with named args needs identifiers as arg names"},
        {"#undef 3\n", "#undef requires an identififier"},
        {"#ifdef 3\n#endif\n", "#ifdef requires an identififier"},
        {"#ifndef +\n#endif\n", "#ifndef requires an identififier"},
        {"#ifdef\n", "missing argument in meta macro"},
        {"#include \"\"\n", "missing filename in #include"},
        {"#include nothere.cg\n", "Could find include file: nothere.cg"},
        {"#if 1 + x\n#endif\n", "failed to compute arithmetic evalulation"},
        {"a /* open", "input ended while scanning a comment/string"},
        {"#define F(a) a\nF(1, 2", "unfinished macro argument"},
        {"#define F(a) a\nF(", "unfinished macro"},
        {"#define X X\nX\n", "nested too deeply"},
        {"#define A B\n#define B A\nA\n", "nested too deeply"},
        {doubling.c_str(), "too many macro expansions"},
        {doublingText.c_str(), "preprocessed text larger than"},
    };
    for (const ErrorCase& c : cases) {
        const PpResult r = runText(c.input);
        EXPECT_FALSE(r.ok) << c.input;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << c.input << "\nlog: " << r.log;
        EXPECT_NE(r.out.find("Preprocession failed, check log"), std::string::npos) << c.input;
    }
    std::string many = "#define F(a) a\nF(";
    for (int i = 0; i < 120; ++i) many += "1,";
    many += "1)";
    const PpResult r = runText(many);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("too many macro parameters"), std::string::npos);
}

TEST(Preprocessor, NoInputIsAnError) {
    ScopedLogCapture capture;
    std::string out;
    PreprocessorSettings s;
    s.output = &out;
    EXPECT_FALSE(preprocess(s));
    EXPECT_NE(capture.text().find("defaultFilename(1) : error: no input data set\n"), std::string::npos);
    EXPECT_EQ(out, "Preprocession failed, check log");
}

TEST(Preprocessor, IncludesWithMarkersAndRelativePaths) {
    ScratchDataFolder data;
    data.put("shared/shader/x.cg", "#define FROM_X 42\nx line\n");
    data.put("shared/shader/self.cg", "#include \"self.cg\"\n");
    std::string out;
    const PpResult r = runText("top\n#include \"x.cg\"\nFROM_X\n", false, "shared/shader/a.cg");
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(r.out,
              "top\n//include shared/shader/x.cg(1):1\n\nx line\n//include shared/shader/a.cg(2):2\n\n42\n");

    const PpResult angle = runText("#include <x.cg>\nFROM_X", false, "shared/shader/b.cg");
    EXPECT_TRUE(angle.ok) << angle.log;
    EXPECT_NE(angle.out.find("42"), std::string::npos);

    const PpResult self = runText("#include \"self.cg\"\n", false, "shared/shader/t.cg");
    EXPECT_FALSE(self.ok);
    EXPECT_NE(self.log.find("nested too deeply"), std::string::npos) << self.log;
}

}  // namespace

namespace {

PpResult runWith(const std::string& text, PreprocessorSettings s) {
    ScopedLogCapture capture;
    PpResult r;
    s.inputText = text.data();
    s.inputLength = text.size();
    s.inputName = "test.cg";
    s.output = &r.out;
    s.crlfOutput = false;
    r.ok = preprocess(s);
    r.log = capture.text();
    return r;
}

}  // namespace

TEST(Preprocessor, SyntaxIsConfigurable) {
    // Directives written "@name", macro calls "NAME[a; b]", arguments "$1".
    PreprocessorSettings s;
    s.metaSyntax.callStart = std::string("\n") + ppseq::kOptBlanks + "@";
    s.userSyntax.argsStart = "[";
    s.userSyntax.argSeparator = ";";
    s.userSyntax.argsEnd = "]";
    s.userSyntax.argReference = "$";
    s.userSyntax.nestOpen = "[";
    s.userSyntax.nestClose = "]";
    PpResult r = runWith("@define PAIR[a;b] <$2,$1>\nPAIR[x; y] #define stays\n", s);
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(r.out, "\n<y,x> #define stays\n");

    // A comment rule of our own: "%" to the end of the line.
    PreprocessorSettings c;
    c.commentSpecs = engineCommentSpecs();
    CommentSpec percent;
    percent.start = "%";
    percent.end = "\n";
    c.commentSpecs.push_back(percent);
    r = runWith("a % gone\nb\n", c);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "a \nb\n");
    // The same start with another end is refused.
    percent.end = "%";
    c.commentSpecs.push_back(percent);
    r = runWith("a\n", c);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("Comment/string already exists with a differen end"), std::string::npos);

    // Character classes take plain characters and a few group codes.
    PreprocessorSettings bad;
    bad.operatorChars = std::string("+") + ppseq::kOperator;
    r = runWith("a\n", bad);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("Preprocessor:: Special sequence not allowed in charset specifications\n"), std::string::npos);
    bad.operatorChars = std::string("+") + static_cast<char>(ppseq::kDigit | ppseq::kNegate);
    r = runWith("a\n", bad);
    EXPECT_NE(r.log.find("Preprocessor:: Negated special sequences not allowed in charset specifications\n"),
              std::string::npos);
    ScopedLogCapture capture;
    EXPECT_EQ(commentKindFromLetter('x'), CommentSpec::Comment);
    EXPECT_EQ(capture.text(), "error: invalid comment/string specification\n");
}

TEST(Preprocessor, ArbitraryInputEndsCleanly) {
    // Fragments of directives, macros, comments and strings in random
    // order: every run must end (with or without an error), never crash or
    // hang.
    const char* const pieces[] = {"#define A ", "#define B(x) ", "#defeval C ", "#if ", "#elif ", "#else\n",
                                  "#endif\n",   "#ifdef A\n",    "#undef A\n",  "#eval ", "A", "B(", "C", "x",
                                  "(",          ")",             ",",           "\n",     " ", "/*", "*/", "//",
                                  "\"",         "'",             "\\\n",        "#1",     "1", "+", "/0", "==",
                                  "defined(A)", "length(",       "#include nothing\n", "TEXUNITN", "NEXT_TEXCOORD"};
    const int count = sizeof(pieces) / sizeof(pieces[0]);
    const std::string prelude = shadertext::defaultDefineBlock() + shadertext::prelude();
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7fff;
    };
    for (int run = 0; run < 1500; ++run) {
        std::string text = prelude;
        const int n = 5 + static_cast<int>(next() % 40);
        for (int i = 0; i < n; ++i) text += pieces[next() % count];
        const PpResult r = runText(text);
        EXPECT_EQ(r.ok, r.out.find("Preprocession failed, check log") == std::string::npos) << text;
    }
}
