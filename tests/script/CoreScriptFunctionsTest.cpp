/*
 * Runs Lua snippets against the core script functions and inspects the results through globals and
 * the captured log. Set-up registers the core functions and the script resource loader, then
 * replaces every file loader with a native loader rooted at a fresh temporary directory, so
 * relative names such as 'lib.lua' resolve inside it. Tear-down undoes this before the base
 * fixture's tear-down. It shuts down the resource manager, drops the loaders, and destroys script
 * objects and action listeners, so no test sees another's state.
 */
#include "ScriptTestSupport.h"
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "resource/ResourceManager.h"
#include "script/CoreScriptFunctions.h"
#include "script/Script.h"
#include "support/TempDir.h"

#include <sys/stat.h>

namespace {

class CoreScriptFunctionsTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        registerCoreScriptFunctions(*system);
        registerScriptResourceLoader(*system);
        FileSystem::instance().clearFileLoaders();
        // The trailing slash lets a relative name be appended directly to the directory path.
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(dir.path() + "/", 10));
    }
    void TearDown() override {
        ResourceManager::instance().shutdown();
        FileSystem::instance().clearFileLoaders();
        destroyScriptObjects();
        ScriptingActionListener::destroyAll();
        ScriptTest::TearDown();
    }
    TempDir dir;
};

TEST_F(CoreScriptFunctionsTest, PrintFormatsLikeAStream) {
    run("print('a', 1, true, nil, 'b', 7, 8)\nprint(1/3, 100, 0.5, 1e6, 1e-6, false)\nprint()");
    // Arguments are joined with no separator and nil prints nothing. Numbers take the stream's
    // default six significant digits, so 1/3 becomes 0.333333 and 1e6 becomes 1e+06. An empty
    // print still ends its line.
    EXPECT_EQ(log, "a1trueb7\n0.3333331000.51e+061e-06false\n\n");
}

TEST_F(CoreScriptFunctionsTest, Utilities) {
    // The digest is turned into hex one byte at a time with string.format.
    run("h = getMD5('abc')\nhex = ''\nfor i = 1, #h do hex = hex .. string.format('%02x', h:byte(i)) end\n"
        "b = bitAND(12, 10)\nn = bitAND(-1, 255)");
    EXPECT_EQ(text("hex"), "900150983cd24fb0d6963f7d28e17f72");
    // 12 & 10 is binary 1100 & 1010, which is 1000, or 8. With -1 every low bit is set, so ANDing
    // with 255 gives 255.
    EXPECT_EQ(number("b"), 8);
    EXPECT_EQ(number("n"), 255);
    // A digest with a zero byte is cut there: MD5("38") has one at byte 7.
    run("short = #getMD5('38')");
    EXPECT_EQ(number("short"), 6);
}

TEST_F(CoreScriptFunctionsTest, XMLFilesAndEntityMethods) {
    const std::string path = dir.file("settings.xml");
    run("x = createXMLFile('settings', '" + path + "', 'root')\n"
        "setXMLInt(x, 'root.a.b(2)#x', 5)\nsetXMLFloat(x, 'root.f', 0.1)\nsetXMLBool(x, 'root.t', true)\n"
        "setXMLString(x, 'root.s', 'hi')\nsaveXMLFile(x)\n"
        "cls = getClassName(x)\n"
        "y = loadXMLFile('again', '" + path + "')\n"
        "i, f, t, s = getXMLInt(y, 'root.a.b(2)#x'), getXMLString(y, 'root.f'), tostring(getXMLBool(y, 'root.t')), getXMLString(y, 'root.s')\n"
        "missing = getXMLInt(y, 'root.nothing')\nhas = tostring(hasXMLProperty(y, 'root.a#none'))\n"
        "m = loadXMLFile('missing', 'nothing-here.xml')\nmv = getXMLInt(m, 'root.a')");
    EXPECT_EQ(text("cls"), "XMLConfigFile");
    EXPECT_EQ(number("i"), 5);
    // A float read back as a string shows six decimals.
    EXPECT_EQ(text("f"), "0.100000");
    EXPECT_EQ(text("t"), "true");
    EXPECT_EQ(text("s"), "hi");
    // A value missing from the file comes back as nil, which text() shows as "<nil>".
    EXPECT_EQ(text("missing"), "<nil>");
    EXPECT_EQ(text("has"), "true");
    // Loading a missing file still hands out an id. Reading from it gives nil, and an error is
    // written to the log.
    EXPECT_NE(number("m"), 0);  // an id even though nothing loaded
    EXPECT_EQ(text("mv"), "<nil>");
    EXPECT_NE(log.find("Error: Failed to open xml file nothing-here.xml'\n"), std::string::npos);
}

TEST_F(CoreScriptFunctionsTest, DeleteListenersRunNewestFirstAndDeletedIdsAreGone) {
    // Three delete listeners are added and the one returned for 'second' is removed. Removing the
    // unknown id 12345 has no effect on the others.
    run("order = ''\nctx = { name = 'ctx' }\nfunction ctx.onDelete(self) order = order .. self.name end\n"
        "function first() order = order .. 'A' end\nfunction second() order = order .. 'B' end\n"
        "x = createXMLFile('x', 'x.xml', 'root')\n"
        "addDeleteListener(x, 'first')\nl = addDeleteListener(x, 'second')\naddDeleteListener(x, 'onDelete', ctx)\n"
        "removeDeleteListener(x, l)\nremoveDeleteListener(x, 12345)\n"
        "delete(x)\nafter = getClassName(x)");
    // Newest first means the ctx method runs with ctx as self before 'first', which gives "ctx"
    // then "A".
    EXPECT_EQ(text("order"), "ctxA");
    // Once deleted, the id no longer resolves, and using it logs an unknown entity id.
    EXPECT_EQ(text("after"), "<nil>");
    EXPECT_NE(log.find("Lua: Unknown entity id: "), std::string::npos);
}

TEST_F(CoreScriptFunctionsTest, SourceRunsAFileOnce) {
    writeTextFile(dir.file("lib.lua"), "count = (count or 0) + 1");
    // Sourcing again under another name does not rerun the file, so count stays 1. The missing
    // file only logs an error.
    run("source('lib.lua')\nsource('lib.lua', 'Other')\nsource('missing.lua')");
    EXPECT_EQ(number("count"), 1);
    EXPECT_NE(log.find("Error: Can't load resource: missing.lua\n"), std::string::npos);
}

TEST_F(CoreScriptFunctionsTest, CompiledFileWinsOverTheSource) {
    writeTextFile(dir.file("mod.lua"), "which = 'source'");
    // A compiled chunk beside it.
    LuaScriptSystem compiler(false);
    lua_State* L = compiler.getLuaState();
    luaL_loadstring(L, "which = 'compiled'");
    std::string compiled;
    // The writer appends each block of bytecode to the string and returns 0 to let the dump
    // continue.
    lua_dump(L, [](lua_State*, const void* p, size_t n, void* out) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
        return 0;
    }, &compiled);
    // The compiled file sits next to the source with the .luc extension, and source('mod.lua')
    // runs it instead.
    writeTextFile(dir.file("mod.luc"), compiled);
    run("source('mod.lua')");
    EXPECT_EQ(text("which"), "compiled");
}

TEST_F(CoreScriptFunctionsTest, GetFilesCallsBackForEveryEntry) {
    // 'list' holds one file and one directory, 'empty' holds nothing, and 'nothing' is never
    // created.
    mkdir(dir.file("list").c_str(), 0755);
    writeTextFile(dir.file("list/a"), "");
    mkdir(dir.file("list/b").c_str(), 0755);
    mkdir(dir.file("empty").c_str(), 0755);
    run("seen = {}\nfunction onFile(name, isDir) seen[name] = isDir end\n"
        "n = getFiles('" + dir.file("list") + "', 'onFile')\n"
        "e = getFiles('" + dir.file("empty") + "', 'onFile')\n"
        "bad = getFiles('" + dir.file("nothing") + "', 'onFile')\n"
        "a, b = tostring(seen.a), tostring(seen.b)");
    // The return value counts the callbacks made, so a missing directory gives 0 like an empty
    // one. The callback's second argument tells directories from files.
    EXPECT_EQ(number("n"), 2);
    EXPECT_EQ(number("e"), 0);
    EXPECT_EQ(number("bad"), 0);
    EXPECT_EQ(text("a"), "false");
    EXPECT_EQ(text("b"), "true");
}

}  // namespace
