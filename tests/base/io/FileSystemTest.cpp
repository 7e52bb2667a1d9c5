/*
 * Tests how files are found through loaders. ArchiveFileLoader maps a path prefix to .tva or .zip
 * archives. NativeFileLoader reads and writes host files, matching names without letter case.
 * FileSystem asks its registered loaders in priority order. Archives are built at test time by
 * running the engine's packer or the zip tool on staged folders inside a per-test scratch folder.
 * FileSystem is a process-wide instance, so the fixture clears its loaders after each test, and
 * tests that add loaders rely on starting empty. MemoryBufferedFile seeking and host folder
 * listing through getFiles are covered too.
 */
#include "IoTestUtil.h"

#include "base/io/ArchiveFileLoader.h"
#include "base/io/File.h"
#include "base/io/FileSystem.h"
#include "base/io/MemoryBufferedFile.h"
#include "base/io/NativeFileLoader.h"
#include "base/io/PathUtil.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using iotest::ScratchFolder;
using iotest::writeFile;

namespace {

// Takes ownership so the File is deleted on every path; a null result becomes "<null>" so a
// missing file can be compared as a string in EXPECT_EQ.
std::string readAll(File* opened) {
    std::unique_ptr<File> file(opened);
    if (!file) return "<null>";
    std::string text(static_cast<size_t>(file->getSize()), '\0');
    // The whole file is read in one call sized by getSize; an empty file skips the read entirely.
    if (!text.empty()) file->read(&text[0], static_cast<int64_t>(text.size()));
    return text;
}

// Packs `folder` into `archive` with the engine's packer.
void pack(const std::string& folder, const std::string& archive) {
    // Paths are single-quoted for the shell and the packer's output is discarded. ASSERT_EQ in a
    // void helper only returns from the helper, so the calling test goes on after a failed pack.
    ASSERT_EQ(0, ScratchFolder::run(std::string(TVAPACK_PATH) + " '" + folder + "' '" + archive + "' > /dev/null"));
}

// Zips the contents of `folder` into `archive` with the zip tool.
void zipFolder(const std::string& folder, const std::string& archive) {
    // Changing into the folder first stores entries relative to it, e.g. maps/x.png rather than
    // the whole staging path.
    ASSERT_EQ(0, ScratchFolder::run("cd '" + folder + "' && zip -q -r '" + archive + "' ."));
}

class FileSystemTest : public ::testing::Test {
protected:
    // The FileSystem instance is shared by all tests; without clearing, loaders added by one test
    // would still answer in the next.
    void TearDown() override { FileSystem::instance().clearFileLoaders(); }
    // Each test gets its own scratch folder, removed when the fixture is destroyed.
    ScratchFolder scratch;
};

TEST_F(FileSystemTest, ArchivesAreSearchedByPrefixTvaBeforeZip) {
    // Each archive that can hold data/maps/x.png holds a text naming it.
    struct Archive {
        const char* file;     // relative to the program folder
        const char* entry;    // where x.png lies inside
        bool tva;
    };
    // The same path data/maps/x.png can be served by two kinds of archive. With the prefix "data",
    // the entry inside is maps/x.png; with the prefix "data/maps", the entry is x.png.
    const Archive archives[] = {
        {"data.tva", "maps/x.png", true},
        {"data.zip", "maps/x.png", false},
        {"data/maps.tva", "x.png", true},
        {"data/maps.zip", "x.png", false},
    };
    struct Case {
        std::vector<int> present;  // indices into archives
        const char* expected;
    };
    // Each case drops the archive that won the case before, so the expected winners trace the
    // search order. That order is shorter prefix first, and .tva before .zip at the same prefix.
    // With no archive present, the lookup yields null.
    const Case cases[] = {
        {{0, 1, 2, 3}, "data.tva"},
        {{1, 2, 3}, "data.zip"},
        {{2, 3}, "data/maps.tva"},
        {{3}, "data/maps.zip"},
        {{}, "<null>"},
    };
    int row = 0;
    for (const Case& c : cases) {
        // row is incremented here, so each case gets its own program folder. The staging names
        // below see the already incremented value, and the failure message uses row - 1 as the
        // case index.
        const std::string program = scratch / ("program" + std::to_string(row++));
        iotest::makeFolders(program + "/data");
        for (int index : c.present) {
            const Archive& a = archives[index];
            // Staging folders are separate per case and per archive, so one archive never picks up
            // another's entry.
            const std::string stage = scratch / ("stage-" + std::to_string(row) + "-" + std::to_string(index));
            // The file's content is the archive's own relative name, so the text read back names
            // the archive that served it.
            writeFile(stage + "/" + a.entry, a.file);
            if (a.tva)
                pack(stage, program + "/" + a.file);
            else
                zipFolder(stage, program + "/" + a.file);
        }
        ArchiveFileLoader loader(program + "/");
        // The last argument is false for paths relative to the loader's base folder; later tests
        // pass true for absolute host paths.
        EXPECT_EQ(c.expected, readAll(loader.openFile("data/maps/x.png", File::Read, false)))
            << "case " << row - 1;
    }
}

TEST_F(FileSystemTest, ArchiveWithoutTheEntryFallsThroughToTheNextPrefix) {
    writeFile(scratch / "stage1/maps/other.png", "other");
    writeFile(scratch / "stage2/x.png", "inner");
    iotest::makeFolders(scratch / "program/Data");
    // data.tva lacks maps/x.png, so the lookup has to continue to the data/maps prefix to find it.
    pack(scratch / "stage1", scratch / "program/data.tva");
    zipFolder(scratch / "stage2", scratch / "program/Data/Maps.ZIP");  // names match without case
    ArchiveFileLoader loader(scratch / "program/");
    EXPECT_EQ("inner", readAll(loader.openFile("data/maps/x.png", File::Read, false)));
    // Backslash separators are accepted and resolve to the same entry in data.tva.
    EXPECT_EQ("other", readAll(loader.openFile("data\\maps\\other.png", File::Read, false)));
}

TEST_F(FileSystemTest, LooseFilesOverrideRelocationFolderAndArchives) {
    const std::string program = scratch / "program/";
    const std::string relocation = scratch / "relocation/";
    writeFile(scratch / "stage/maps/x.png", "archive");
    writeFile(scratch / "stage/maps/y.png", "archive");
    writeFile(scratch / "stage/maps/z.png", "archive");
    iotest::makeFolders(program);
    pack(scratch / "stage", program + "data.tva");
    writeFile(program + "data/maps/x.png", "program");
    writeFile(relocation + "data/maps/x.png", "relocation");
    writeFile(relocation + "data/maps/y.png", "relocation");

    FileSystem& fs = FileSystem::instance();
    // Clearing here as well keeps the test independent of whatever loaders were left by code run
    // earlier in the process.
    fs.clearFileLoaders();
    // Added out of order: the list sorts itself by priority.
    fs.addFileLoader(std::make_unique<ArchiveFileLoader>(program));
    fs.addFileLoader(std::make_unique<NativeFileLoader>(relocation, 20));
    fs.addFileLoader(std::make_unique<NativeFileLoader>(program, 10));
    // The expectations show that the lower number is asked first: the program folder at 10 beats
    // the relocation folder at 20, and both beat the archive loader.
    EXPECT_EQ("program", readAll(fs.openFile("data/maps/x.png", File::Read)));
    EXPECT_EQ("relocation", readAll(fs.openFile("data/maps/y.png", File::Read)));
    EXPECT_EQ("archive", readAll(fs.openFile("data/maps/z.png", File::Read)));
    // A name that no loader holds gives null, not an empty file.
    EXPECT_EQ(nullptr, fs.openFile("data/maps/missing.png", File::Read));
}

TEST_F(FileSystemTest, HostPathsMatchWithoutLetterCase) {
    const std::string program = scratch / "program/";
    writeFile(program + "Data/Maps/Grass.PNG", "grass");
    NativeFileLoader loader(program, 10);
    EXPECT_EQ("grass", readAll(loader.openFile("data/maps/grass.png", File::Read, false)));
    // Upper-case components and backslash separators both resolve to Data/Maps/Grass.PNG.
    EXPECT_EQ("grass", readAll(loader.openFile("DATA\\MAPS\\GRASS.png", File::Read, false)));
    // With true the host path is taken as given; the components after the program folder still
    // match the host names without case.
    EXPECT_EQ("grass", readAll(loader.openFile(program + "data/MAPS/grass.png", File::Read, true)));
    // Only the extension differs here: matching ignores case but still requires the same name.
    EXPECT_EQ(nullptr, loader.openFile("data/maps/grass.dds", File::Read, false));

    // A new file is written into the existing folder of another case, and
    // found afterwards by any case although the folder was listed before.
    {
        // DATA/maps resolves to the existing Data/Maps, so the file lands in that folder rather
        // than in a newly made one.
        std::unique_ptr<File> file(loader.openFile("DATA/maps/new.txt", File::Write, false));
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(3, file->write("new", 3));
    }
    EXPECT_EQ("new", iotest::readHostFile(program + "Data/Maps/new.txt"));
    // The folder was already looked up by earlier calls, yet new.txt is found, so lookups see
    // files created after that.
    EXPECT_EQ("new", readAll(loader.openFile("data/MAPS/NEW.TXT", File::Read, false)));
    // Overwriting reuses the existing name instead of adding a second file.
    {
        std::unique_ptr<File> file(loader.openFile("data/maps/grass.png", File::Write, false));
        ASSERT_NE(nullptr, file);
        // The host read below expects "cut" alone, so opening for write replaces the old five
        // bytes instead of overwriting only the first three.
        file->write("cut", 3);
    }
    EXPECT_EQ("cut", iotest::readHostFile(program + "Data/Maps/Grass.PNG"));
    // The test expects getFileType to give 2 for a folder, 1 for a file and 0 for nothing, with
    // names matched without case.
    EXPECT_EQ(pathutil::getFileType(program + "data/maps"), 2);
    EXPECT_EQ(pathutil::getFileType(program + "data/maps/GRASS.png"), 1);
    EXPECT_EQ(pathutil::getFileType(program + "data/maps/none.png"), 0);
}

TEST_F(FileSystemTest, WritesNeverLandInArchives) {
    const std::string program = scratch / "program/";
    writeFile(scratch / "stage/maps/x.png", "archive");
    iotest::makeFolders(program);
    pack(scratch / "stage", program + "data.tva");
    FileSystem& fs = FileSystem::instance();
    fs.addFileLoader(std::make_unique<NativeFileLoader>(program, 10));
    fs.addFileLoader(std::make_unique<ArchiveFileLoader>(program));
    // No host folder data/maps exists: the write fails instead of yielding
    // the archived copy.
    EXPECT_EQ(nullptr, fs.openFile("data/maps/x.png", File::Write));
    // Read | Write counts as a write request and also fails instead of falling back to the
    // archive.
    EXPECT_EQ(nullptr, fs.openFile("data/maps/x.png", File::Read | File::Write));
    EXPECT_EQ("archive", readAll(fs.openFile("data/maps/x.png", File::Read)));
    // An archived file refuses writes.
    std::unique_ptr<File> archived(fs.openFile("data/maps/x.png", File::Read));
    ASSERT_NE(nullptr, archived);
    // A write to an archived file returns -1 rather than a byte count.
    EXPECT_EQ(-1, archived->write("x", 1));
}

TEST_F(FileSystemTest, ArchiveLookupSkipsSingleSegmentsAndDropsTheBaseForAbsolutePaths) {
    const std::string program = scratch / "program/";
    writeFile(scratch / "stage/x.png", "inside");
    iotest::makeFolders(program);
    pack(scratch / "stage", program + "data.tva");
    ArchiveFileLoader local(program);
    EXPECT_EQ("inside", readAll(local.openFile("data/x.png", File::Read, false)));
    // A path of one segment has no folder prefix to map to an archive, so it is not found although
    // data.tva holds x.png.
    EXPECT_EQ(nullptr, local.openFile("x.png", File::Read, false));
    // An absolute path is looked up as given, without the base folder.
    ArchiveFileLoader elsewhere(scratch / "elsewhere/");
    // No archive exists under the base of elsewhere, so the relative path finds nothing.
    EXPECT_EQ(nullptr, elsewhere.openFile("data/x.png", File::Read, false));
    EXPECT_EQ("inside", readAll(elsewhere.openFile(program + "data/x.png", File::Read, true)));
}

TEST_F(FileSystemTest, RootArchiveServesWholePathsAfterLooseFiles) {
    const std::string program = scratch / "program/";
    writeFile(scratch / "stage/shared/shader/lib.cg", "archived");
    writeFile(scratch / "stage/shared/shader/other.cg", "archived");
    iotest::makeFolders(program);
    // dataS.tva keeps whole paths such as shared/shader/lib.cg, which no prefix lookup reaches
    // until the archive is mounted as a root archive.
    pack(scratch / "stage", program + "dataS.tva");
    writeFile(program + "shared/shader/lib.cg", "loose");
    FileSystem& fs = FileSystem::instance();
    fs.addFileLoader(std::make_unique<NativeFileLoader>(program, 10));
    auto owned = std::make_unique<ArchiveFileLoader>(program);
    ArchiveFileLoader* archives = owned.get();
    fs.addFileLoader(std::move(owned));
    EXPECT_EQ(nullptr, fs.openFile("shared/shader/other.cg", File::Read));
    // The archive is named without its extension; a name with no file behind it returns false.
    ASSERT_TRUE(archives->mountRootArchive("dataS"));
    EXPECT_FALSE(archives->mountRootArchive("missing"));
    // The loose file from the native loader at priority 10 still wins over the mounted root
    // archive.
    EXPECT_EQ("loose", readAll(fs.openFile("shared/shader/lib.cg", File::Read)));
    EXPECT_EQ("archived", readAll(fs.openFile("shared/shader/other.cg", File::Read)));
}

TEST(MemoryBufferedFileTest, SeekBeyondTheEndStopsThereAndReadsNothing) {
    MemoryBufferedFile file(std::vector<uint8_t>{'a', 'b', 'c'});
    char buffer[4] = {};
    // seek returns the position it reached, clamped to the size: 10 becomes 3.
    EXPECT_EQ(3, file.seek(10));
    EXPECT_TRUE(file.isEof());
    EXPECT_EQ(0, file.read(buffer, 4));
    // Seeking back to 1 leaves two bytes to read, so a short buffer request of 4 returns 2.
    EXPECT_EQ(1, file.seek(1));
    EXPECT_EQ(2, file.read(buffer, 4));
    EXPECT_EQ(std::string("bc"), std::string(buffer, 2));
    // A memory file has no timestamp and reports 0.
    EXPECT_EQ(0u, file.getModificationTime());
}

TEST_F(FileSystemTest, GetFilesListsHostFoldersInHostOrder) {
    const std::string program = scratch / "program/";
    iotest::makeFolders(program + "Saves/empty");
    writeFile(program + "Saves/full/a", "");
    iotest::makeFolders(program + "Saves/full/b");
    FileSystem& fs = FileSystem::instance();
    fs.addFileLoader(std::make_unique<NativeFileLoader>(program, 10));

    std::vector<std::pair<std::string, bool>> calls;
    auto record = [&calls](const std::string& name, bool isDirectory) { calls.emplace_back(name, isDirectory); };
    // An empty folder and a missing folder both return 0, so the count alone cannot tell them
    // apart.
    EXPECT_EQ(0, fs.getFiles("saves/empty", record));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(0, fs.getFiles("saves/missing", record));

    EXPECT_EQ(2, fs.getFiles("saves/full", record));
    std::vector<platform::DirectoryEntry> host;
    ASSERT_TRUE(platform::listDirectory(program + "Saves/full", host));
    ASSERT_EQ(2u, calls.size());
    // The calls are compared entry by entry with platform::listDirectory, so getFiles keeps host
    // order without sorting; the flag is true only for the folder b.
    for (size_t i = 0; i < host.size(); ++i) {
        EXPECT_EQ(host[i].name, calls[i].first);
        EXPECT_EQ(calls[i].first == "b", calls[i].second);
    }
    calls.clear();
    // An absolute path with lower-case saves and a trailing slash still reaches the host folder
    // Saves/full.
    EXPECT_EQ(2, fs.getFiles(program + "saves/full/", record));  // absolute
}

}  // namespace
