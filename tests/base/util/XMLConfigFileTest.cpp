/*
 * Exercises XMLConfigFile on files in a temporary folder: reading values by dotted key paths with
 * sibling indices and attributes, typed getters, setters that create missing elements, saving and
 * reloading, and the messages logged for missing files, failed saves and malformed keys. The
 * fixture routes relative file names to the temporary folder, and CaptureSink collects logger
 * output for the message checks.
 */
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/ILogSink.h"
#include "base/util/Log.h"
#include "base/util/XMLConfigFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Registers with the logger for its lifetime, so it must exist before the call whose messages a
// test checks; text accumulates in captured until cleared.
class CaptureSink : public ILogSink {
public:
    CaptureSink() { logger().addSink(this); }
    ~CaptureSink() override { logger().removeSink(this); }
    void write(const std::string& text) override { captured += text; }
    std::string captured;
};

class XMLConfigFileTest : public ::testing::Test {
protected:
    // Clearing first leaves the temporary folder as the only place relative names such as test.xml
    // are looked up.
    void SetUp() override {
        FileSystem::instance().clearFileLoaders();
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(dir.path() + "/", 10));
    }
    void TearDown() override { FileSystem::instance().clearFileLoaders(); }

    // Overwrites test.xml on each call and reopens it by its relative name through the loader from
    // SetUp.
    std::unique_ptr<XMLConfigFile> load(const std::string& xml) {
        writeTextFile(dir.file("test.xml"), xml);
        return std::unique_ptr<XMLConfigFile>(new XMLConfigFile("test.xml", "test", false));
    }
    TempDir dir;
};

// One document serves the path and typed-value tests: three b siblings for indices, an element
// whose first child precedes its text, and numeric and boolean texts in forms the readers treat
// differently.
const char* const kDocument =
    "<root>"
    "<a x=\"1\"><b>first</b><b>second</b><b y=\"3\">third</b></a>"
    "<mixed><child/>text after</mixed>"
    "<num>1.5e2</num><upper>1.5E2</upper><plus>+3</plus>"
    "<yes>TRUE</yes><one>1</one><neg> -42abc</neg>"
    "</root>";

struct KeyCase {
    const char* key;
    const char* expected;  // null: the key does not resolve
};

TEST_F(XMLConfigFileTest, KeyPathsResolveAsDocumented) {
    auto file = load(kDocument);
    ASSERT_TRUE(file->isLoaded());
    const KeyCase cases[] = {
        {"root.a#x", "1"},
        {"ROOT.a#x", "1"},        // the root name ignores case
        {"root.A#x", nullptr},    // later names do not
        {"other.a#x", nullptr},
        {"root.a.b", "first"},
        {"root.a.b(0)", "first"},
        {"root.a.b(1)", "second"},
        {"root.a.b(2)#y", "3"},
        {"root.a.b(3)", nullptr},
        {"root.a#missing", nullptr},
        {"root.mixed", nullptr},  // first child is an element, not text
        {"root.a", nullptr},      // a has element children only
        {"root", nullptr},
    };
    // A null expectation uses EXPECT_EQ because unresolved keys return a null pointer, which STREQ
    // would not distinguish from a failure message.
    for (const KeyCase& c : cases) {
        const char* value = file->getString(c.key);
        if (c.expected) {
            ASSERT_NE(value, nullptr) << c.key;
            EXPECT_STREQ(value, c.expected) << c.key;
        } else {
            EXPECT_EQ(value, nullptr) << c.key;
        }
    }
    EXPECT_TRUE(file->hasProperty("root.a#missing"));  // the attribute is not examined
    EXPECT_FALSE(file->hasProperty("root.nothing#x"));
}

// getFloat follows the decimal reader, so 1.5E2 gives 1.5 and +3 gives 0; getBool is true for TRUE
// but false for 1, and getInt reads -42 past the space and trailing letters.
TEST_F(XMLConfigFileTest, TypedValues) {
    auto file = load(kDocument);
    EXPECT_FLOAT_EQ(file->getFloat("root.num"), 150.0f);
    EXPECT_FLOAT_EQ(file->getFloat("root.upper"), 1.5f);
    EXPECT_FLOAT_EQ(file->getFloat("root.plus"), 0.0f);
    EXPECT_TRUE(file->getBool("root.yes"));
    EXPECT_FALSE(file->getBool("root.one"));
    EXPECT_FALSE(file->getBool("root.missing"));
    EXPECT_EQ(file->getInt("root.neg"), -42);

    // A float is stored as text with six decimal places, so 0.1 reads back as 0.100000.
    file->setFloat("root.f", 0.1f);
    EXPECT_STREQ(file->getString("root.f"), "0.100000");
}

TEST_F(XMLConfigFileTest, SetCreatesMissingElementsAndSavesAtomically) {
    std::unique_ptr<XMLConfigFile> file(new XMLConfigFile("test", dir.file("new.xml"), "root", false));
    file->setInt("root.a.b(2)#x", 5);
    // Only the element at index 2 received the attribute, so b(0)#x does not resolve.
    EXPECT_EQ(file->getString("root.a.b(0)#x"), nullptr);
    EXPECT_STREQ(file->getString("root.a.b(2)#x"), "5");
    file->setString("root.a.b(2)", "text");
    // Text is not set on an element whose first child is an element, matching the getter's refusal
    // for such elements.
    file->setString("root.a", "ignored: first child is an element");
    EXPECT_EQ(file->getString("root.a"), nullptr);
    // A key whose first name is not the document root changes nothing.
    file->setString("other.c", "ignored: wrong root");
    EXPECT_FALSE(file->hasProperty("root.c"));
    ASSERT_TRUE(file->save());

    std::unique_ptr<XMLConfigFile> again(new XMLConfigFile(dir.file("new.xml"), "again", false));
    ASSERT_TRUE(again->isLoaded());
    EXPECT_STREQ(again->getString("root.a.b(2)#x"), "5");
    EXPECT_STREQ(again->getString("root.a.b(2)"), "text");
    EXPECT_NE(readTextFile(dir.file("new.xml")).find("    <a>"), std::string::npos);  // four-space indent
}

TEST_F(XMLConfigFileTest, FailedSaveSaysSo) {
    // The parent folder does not exist, so saving fails and logs a line containing Error.
    std::unique_ptr<XMLConfigFile> lost(new XMLConfigFile("lost", dir.file("no/such/folder.xml"), "root", false));
    CaptureSink sink;
    EXPECT_FALSE(lost->save());
    EXPECT_NE(sink.captured.find("Error: "), std::string::npos);
}

TEST_F(XMLConfigFileTest, MissingAndMalformedFilesStayUnloadedWithTheirMessages) {
    CaptureSink sink;
    XMLConfigFile missing("missing.xml", "m", false);
    EXPECT_FALSE(missing.isLoaded());
    // The message is compared exactly, so any change to its wording breaks this check.
    EXPECT_EQ(sink.captured, "Error: Failed to open xml file missing.xml'\n");
    EXPECT_EQ(missing.getString("root.a"), nullptr);
    missing.setString("root.a", "x");  // does nothing
    EXPECT_FALSE(missing.hasProperty("root"));

    sink.captured.clear();
    // The a element is never closed; rfind at 0 checks that the message begins with the file name
    // and an opening parenthesis.
    auto broken = load("<root>\n<a>\n</root>");
    EXPECT_FALSE(broken->isLoaded());
    EXPECT_EQ(sink.captured.rfind("Error: test.xml(", 0), 0u) << sink.captured;
}

}  // namespace

namespace {

// Key paths that cannot name an element or attribute are refused before
// they reach the XML library; indices create at most a sane number of
// siblings at once and never resolve past 32 bits.
TEST_F(XMLConfigFileTest, MalformedKeyPathsAreRefused) {
    writeTextFile(dir.file("keys.xml"), "<r><a v=\"1\"/></r>");
    auto file = std::make_unique<XMLConfigFile>(dir.file("keys.xml"), "keys", false);
    ASSERT_TRUE(file->isLoaded());
    CaptureSink log;
    struct Case {
        const char* key;
        bool refused;  // logged and left out
    };
    // Refused are empty names around a dot or hash, the indices tried from 70000 up, a negative
    // index and names with spaces; r.a(5) and a new element c are accepted.
    const Case cases[] = {
        {"r.a#", true},          {"r..b#x", true},        {"r.a.#x", true},         {"r.#x", true},
        {"r.a(70000)#v", true},  {"r.a(3000000)#v", true}, {"r.a(2147483648)#v", true},
        {"r.a(99999999999)#v", true}, {"r.a(-1)#v", true},  {"r.a#bad name", true},  {"r.a b#x", true},
        {"r.a(5)#v", false},     {"r.c#w", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        log.captured.clear();
        file->setString(c.key, "x");
        file->setString("r.a#other", "y");  // another attribute on the same element still works
        // A key counts as refused exactly when setting it logged something, and a refused key must
        // then not resolve.
        EXPECT_EQ(!log.captured.empty(), c.refused) << log.captured;
        if (c.refused) EXPECT_EQ(file->getString(c.key), nullptr);
        else EXPECT_STREQ(file->getString(c.key), "x");
    }
    // After all cases index 5 still holds x and index 6 does not resolve, and the reload shows
    // both accepted values were saved.
    EXPECT_STREQ(file->getString("r.a(5)#v"), "x");
    EXPECT_EQ(file->getString("r.a(6)#v"), nullptr);
    ASSERT_TRUE(file->save());
    XMLConfigFile again(dir.file("keys.xml"), "again", false);
    ASSERT_TRUE(again.isLoaded());
    EXPECT_STREQ(again.getString("r.a(5)#v"), "x");
    EXPECT_STREQ(again.getString("r.a#other"), "y");
}

}  // namespace
