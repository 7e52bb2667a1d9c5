/*
 * Tests the process-wide logger. Each streamed fragment is passed separately to every registered
 * sink. Numbers are formatted through formatNumber. FileLogSink leaves its file holding only this
 * run's text. reportError writes a fixed two-line form. Sinks are registered as raw pointers, so
 * each test removes them before they go out of scope.
 */
#include "base/util/FileLogSink.h"
#include "base/util/ILogSink.h"
#include "base/util/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PieceSink : ILogSink {
    void write(const std::string& text) override { pieces.push_back(text); }
    std::vector<std::string> pieces;
};

TEST(Log, EveryFragmentReachesEverySinkInOrder) {
    PieceSink first, second;
    logger().addSink(&first);
    logger().addSink(&second);
    logger().addSink(&second);  // added twice: receives everything twice
    // Three fragments go out: "A", 1.5f formatted as "1.5", and "\n"; second receives each twice,
    // giving 6.
    logger() << "A" << 1.5f << "\n";
    logger().removeSink(&first);
    logger().removeSink(&second);
    // After the removals neither sink receives "after", as the final counts show.
    logger().removeSink(&second);
    logger() << "after";
    EXPECT_EQ(first.pieces, (std::vector<std::string>{"A", "1.5", "\n"}));
    EXPECT_EQ(second.pieces.size(), 6u);
}

TEST(Log, NumbersUseTheDefaultStreamFormat) {
    EXPECT_EQ(formatNumber(1.0f), "1");
    EXPECT_EQ(formatNumber(0.75f), "0.75");
    // Default stream precision keeps six significant digits, so 1234567 becomes 1.23457e+06.
    EXPECT_EQ(formatNumber(1234567.0), "1.23457e+06");
    EXPECT_EQ(formatNumber(0.00001), "1e-05");
}

TEST(Log, FileSinkTruncatesOnceThenAppends) {
    TempDir dir;
    const std::string path = dir.file("log.txt");
    writeTextFile(path, "previous run\n");
    {
        FileLogSink sink(path);
        logger().addSink(&sink);
        logger() << "Value " << 3 << "\n";
        // The file is read back before the sink is destroyed, so each fragment must already be on
        // disk; the previous run's text is gone by then.
        EXPECT_EQ(readTextFile(path), "Value 3\n");  // complete after every fragment
        logger() << "next\n";
        logger().removeSink(&sink);
        logger() << "not in the file\n";
    }
    EXPECT_EQ(readTextFile(path), "Value 3\nnext\n");

    // The parent folders do not exist, so the file cannot be opened; write drops the text without
    // throwing.
    FileLogSink unwritable(dir.file("missing/dir/log.txt"));
    unwritable.write("dropped");  // silently skipped
}

TEST(Log, ReportError) {
    PieceSink sink;
    logger().addSink(&sink);
    // The source name and line follow the message on their own line; with a null source that
    // second line is left out.
    reportError("image.cpp", "bad header", 12);
    reportError(nullptr, "no source", 0);
    logger().removeSink(&sink);
    std::string all;
    for (const auto& p : sink.pieces) all += p;
    EXPECT_EQ(all, "Error: bad header\nimage.cpp(12) : Error\nError: no source\n");
}

}  // namespace
