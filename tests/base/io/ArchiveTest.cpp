/*
 * Exercises two archive readers. ZIPFileArchive reads archives made by the zip tool and is checked
 * for names matched without case, refused encrypted entries and a logged error on damage.
 * CryptoFileArchive reads archives packed by the tool at TVAPACK_PATH: the entry count in the
 * header is plain, while the directory and entries are AES-128-CBC enciphered. The tests confirm
 * this with the openssl tool and then damage the directory field by field through patchDirectory.
 * ArchiveKey's hex parsing and process-wide setting close the file.
 */
#include "IoTestUtil.h"

#include "base/io/AesCbcCipher.h"
#include "base/io/ArchiveKey.h"
#include "base/io/CryptoFileArchive.h"
#include "base/io/File.h"
#include "base/io/TvaFormat.h"
#include "base/io/ZIPFileArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using iotest::LogCapture;
using iotest::ScratchFolder;
using iotest::readHostFile;
using iotest::writeFile;

namespace {

// Takes ownership of the opened entry. A null entry reads as "<null>" so that a comparison fails
// with a readable value, and an empty entry is not read at all.
std::string readAll(File* opened) {
    std::unique_ptr<File> file(opened);
    if (!file) return "<null>";
    std::string text(static_cast<size_t>(file->getSize()), '\0');
    if (!text.empty()) file->read(&text[0], static_cast<int64_t>(text.size()));
    return text;
}

std::string patternText(size_t size) {
    std::string text(size, '\0');
    // A fixed seed and a linear congruential step, with each byte taken from bits 16 to 23 of the
    // state, so the same size always gives the same bytes.
    uint32_t state = 12345;
    for (char& c : text) {
        state = state * 214013 + 2531011;
        c = static_cast<char>(state >> 16);
    }
    return text;
}

// Runs the packer and fails on a nonzero exit; an ASSERT in a void helper returns only from pack,
// so the caller's later checks still run.
void pack(const std::string& folder, const std::string& archive) {
    ASSERT_EQ(0, ScratchFolder::run(std::string(TVAPACK_PATH) + " '" + folder + "' '" + archive + "' > /dev/null"));
}

TEST(ZipArchiveTest, NamesMatchWithoutCaseAndEncryptedEntriesAreRefused) {
    ScratchFolder scratch;
    // 50000 repeated bytes followed by a patterned tail give the entry both easily compressed and
    // varied data.
    const std::string big = std::string(50000, 'z') + patternText(3000);
    writeFile(scratch / "stage/textures/a.png", "png bytes");
    writeFile(scratch / "stage/big.txt", big);
    writeFile(scratch / "stage/secret.txt", "secret");
    const std::string archive = scratch / "data.zip";
    // secret.txt is added in a second run with a password, so it is the only encrypted entry.
    ASSERT_EQ(0, ScratchFolder::run("cd '" + scratch.path() + "/stage' && zip -q -r '" + archive +
                                    "' textures big.txt && zip -q -P password '" + archive + "' secret.txt"));
    LogCapture log;
    ZIPFileArchive zip(archive);
    ASSERT_TRUE(zip.isOpen());
    // Lookups ignore case, so Textures/A.PNG finds textures/a.png.
    EXPECT_EQ("png bytes", readAll(zip.openEntry("Textures/A.PNG")));
    EXPECT_EQ(big, readAll(zip.openEntry("big.txt")));
    EXPECT_EQ(nullptr, zip.openEntry("textures/b.png"));
    // A missing name returns null without a log line; only the encrypted entry logs.
    EXPECT_TRUE(log.text().empty()) << log.text();
    EXPECT_EQ(nullptr, zip.openEntry("secret.txt"));
    EXPECT_TRUE(log.contains("'secret.txt' is encrypted")) << log.text();
}

TEST(ZipArchiveTest, DamagedArchivesAreRefusedWithALogLine) {
    ScratchFolder scratch;
    writeFile(scratch / "stage/stored.txt", "0123456789abcdefghij-stored-entry-data");
    const std::string good = scratch / "good.zip";
    // -0 stores the entry uncompressed, so its bytes appear in the file and can be found and
    // changed below.
    ASSERT_EQ(0, ScratchFolder::run("cd '" + scratch.path() + "/stage' && zip -q -0 '" + good + "' stored.txt"));
    const std::string bytes = readHostFile(good);

    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        // Whether the archive still opens; in every case the entry is refused and an error naming
        // the archive is logged.
        bool opens;
    };
    const Case cases[] = {
        {"truncated", [](std::string& b) { b.resize(b.size() / 2); }, false},
        {"size larger than the file",
         [](std::string& b) {
             // Uncompressed size field of the central directory record.
             const size_t central = b.find(std::string("PK\x01\x02", 4));
             ASSERT_NE(std::string::npos, central);
             // Writes 0xf0000000, little-endian, into the 4-byte field 24 bytes after the record
             // signature.
             std::memcpy(&b[central + 24], "\x00\x00\x00\xf0", 4);
         },
         true},
        {"corrupted data",
         [](std::string& b) {
             const size_t data = b.find("abcdefghij");
             ASSERT_NE(std::string::npos, data);
             // One changed byte in the entry data: the archive opens, but the entry is refused.
             b[data] = 'X';
         },
         true},
    };
    for (const Case& c : cases) {
        std::string damaged = bytes;
        c.damage(damaged);
        const std::string path = scratch / (std::string(c.name) + ".zip");
        writeFile(path, damaged);
        LogCapture log;
        ZIPFileArchive zip(path);
        EXPECT_EQ(c.opens, zip.isOpen()) << c.name;
        EXPECT_EQ(nullptr, zip.openEntry("stored.txt")) << c.name;
        EXPECT_TRUE(log.contains("Error: Archive '" + path + "'")) << c.name << ": " << log.text();
    }
}

// TVA names are compared exactly, and an entry of zero bytes still opens, at end of file.
TEST(TvaArchiveTest, NamesMatchExactlyAndEmptyEntriesOpen) {
    ScratchFolder scratch;
    // 100003 bytes is not a multiple of the 16-byte block, so the padding must be cut off on
    // reading.
    const std::string big = patternText(100003);
    writeFile(scratch / "stage/Textures/A.png", "png bytes");
    writeFile(scratch / "stage/empty.txt", "");
    writeFile(scratch / "stage/big.bin", big);
    pack(scratch / "stage", scratch / "x.tva");
    LogCapture log;
    CryptoFileArchive archive(scratch / "x.tva", ArchiveKey::defaultKey());
    ASSERT_TRUE(archive.isOpen());
    EXPECT_EQ(3u, archive.getEntryCount());
    EXPECT_EQ("png bytes", readAll(archive.openEntry("Textures/A.png")));
    EXPECT_EQ(nullptr, archive.openEntry("textures/a.png"));
    std::unique_ptr<File> empty(archive.openEntry("empty.txt"));
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, empty->getSize());
    EXPECT_TRUE(empty->isEof());
    EXPECT_EQ(big, readAll(archive.openEntry("big.bin")));
    EXPECT_TRUE(log.text().empty()) << log.text();
}

TEST(TvaArchiveTest, EntriesDecipherWithTheOpensslTool) {
    ScratchFolder scratch;
    const std::string content = "cross-checked with another AES implementation: " + patternText(77);
    writeFile(scratch / "stage/a.txt", "first");
    writeFile(scratch / "stage/maps/b.bin", content);
    pack(scratch / "stage", scratch / "x.tva");
    const std::string archive = readHostFile(scratch / "x.tva");
    // The entry count sits in the header unenciphered and is read as it is.
    const uint32_t count = tva::readU32(reinterpret_cast<const uint8_t*>(archive.data()) + tva::kEntryCountOffset);
    ASSERT_EQ(2u, count);

    // The directory and each entry are deciphered separately with the default key, a zero IV and
    // no padding removal, so each is its own CBC run from a zero IV.
    const std::string openssl = "openssl enc -d -aes-128-cbc -nopad -K " + std::string(ArchiveKey::kDefaultHex) +
                                " -iv 00000000000000000000000000000000";
    // The directory is count times the record size, right after the header.
    writeFile(scratch / "directory.bin", archive.substr(tva::kHeaderSize, count * tva::kRecordSize));
    ASSERT_EQ(0, ScratchFolder::run(openssl + " -in '" + (scratch / "directory.bin") + "' -out '" +
                                    (scratch / "directory.plain") + "'"));
    const std::string directory = readHostFile(scratch / "directory.plain");
    ASSERT_EQ(count * tva::kRecordSize, directory.size());
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* record = reinterpret_cast<const uint8_t*>(directory.data()) + i * tva::kRecordSize;
        // Names are stored zero-terminated in a fixed field of the record.
        if (std::string(reinterpret_cast<const char*>(record + tva::kNameOffset)) != "maps/b.bin") continue;
        found = true;
        const uint32_t stored = tva::readU32(record + tva::kStoredSizeOffset);
        const uint32_t plain = tva::readU32(record + tva::kPlainSizeOffset);
        const uint32_t offset = tva::readU32(record + tva::kDataOffsetOffset);
        EXPECT_EQ(content.size(), plain);
        // Stored sizes are whole 16-byte blocks; the plain size says how much of that is data, so
        // the deciphered text is cut to it.
        EXPECT_EQ(0u, stored % 16);
        writeFile(scratch / "entry.bin", archive.substr(offset, stored));
        ASSERT_EQ(0, ScratchFolder::run(openssl + " -in '" + (scratch / "entry.bin") + "' -out '" +
                                        (scratch / "entry.plain") + "'"));
        EXPECT_EQ(content, readHostFile(scratch / "entry.plain").substr(0, plain));
    }
    EXPECT_TRUE(found);
}

// Deciphers the directory of a packed archive, lets `patch` change it and
// enciphers it again, as a damaged writer would have left it.
void patchDirectory(std::string& archive, const std::function<void(uint8_t* firstRecord)>& patch) {
    const uint32_t count = tva::readU32(reinterpret_cast<const uint8_t*>(archive.data()) + tva::kEntryCountOffset);
    auto* directory = reinterpret_cast<uint8_t*>(&archive[tva::kHeaderSize]);
    AesCbcCipher cipher(ArchiveKey::defaultKey());
    ASSERT_TRUE(cipher.decrypt(directory, count * tva::kRecordSize, directory));
    patch(directory);
    ASSERT_TRUE(cipher.encrypt(directory, count * tva::kRecordSize, directory));
}

// The first cases break the header or the directory, and the archive does not open; the rest patch
// the first record, a.txt, or shorten the data, and only that entry is refused.
TEST(TvaArchiveTest, DamagedArchivesAreRefusedWithALogLine) {
    ScratchFolder scratch;
    writeFile(scratch / "stage/a.txt", "entry a, long enough for two blocks");
    writeFile(scratch / "stage/b.txt", "entry b");
    pack(scratch / "stage", scratch / "good.tva");
    const std::string good = readHostFile(scratch / "good.tva");
    // The count is written straight into the header, which is not enciphered.
    auto setCount = [](std::string& b, uint32_t n) {
        tva::writeU32(reinterpret_cast<uint8_t*>(&b[tva::kEntryCountOffset]), n);
    };
    // Builds a damage step that sets one 32-bit field of the first record to value.
    auto setField = [](size_t field, uint32_t value) {
        return [field, value](std::string& b) {
            patchDirectory(b, [field, value](uint8_t* record) { tva::writeU32(record + field, value); });
        };
    };

    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        bool opens;  // the archive opens, but `broken` does not
        const char* broken;
    };
    // With two entries packed, a count of 3 asks for one record more than the directory holds;
    // cutting 20 bytes from the end breaks b.txt, whose data is last in the file.
    const Case cases[] = {
        {"shorter than the header", [](std::string& b) { b.resize(300); }, false, ""},
        {"directory cut off", [](std::string& b) { b.resize(tva::kHeaderSize + 700); }, false, ""},
        {"count far too large", [&](std::string& b) { setCount(b, 0x7fffffff); }, false, ""},
        {"count of all ones", [&](std::string& b) { setCount(b, 0xffffffff); }, false, ""},
        {"count one too large", [&](std::string& b) { setCount(b, 3); }, false, ""},
        {"name without terminator",
         [](std::string& b) {
             // Fills the name field to its capacity, leaving no zero byte.
             patchDirectory(b, [](uint8_t* record) { std::memset(record + tva::kNameOffset, 'a', tva::kNameCapacity); });
         },
         false, ""},
        {"stored size larger than the file", setField(tva::kStoredSizeOffset, 0x7ffffff0), true, "a.txt"},
        {"stored size not a multiple of 16", setField(tva::kStoredSizeOffset, 17), true, "a.txt"},
        {"stored size zero", setField(tva::kStoredSizeOffset, 0), true, "a.txt"},
        {"plain size above stored size", setField(tva::kPlainSizeOffset, 4096), true, "a.txt"},
        {"data offset beyond the end", setField(tva::kDataOffsetOffset, 0xfffffff0), true, "a.txt"},
        {"entry data cut off", [](std::string& b) { b.resize(b.size() - 20); }, true, "b.txt"},
    };
    for (const Case& c : cases) {
        std::string damaged = good;
        c.damage(damaged);
        const std::string path = scratch / "damaged.tva";
        writeFile(path, damaged);
        // A capture is made per case, so each case's log holds only its own lines.
        LogCapture log;
        CryptoFileArchive archive(path, ArchiveKey::defaultKey());
        EXPECT_EQ(c.opens, archive.isOpen()) << c.name;
        // Archives that open are asked for the damaged entry, the others for a.txt, which must
        // still yield null.
        std::unique_ptr<File> entry(archive.openEntry(c.opens ? c.broken : "a.txt"));
        EXPECT_EQ(nullptr, entry) << c.name;
        EXPECT_TRUE(log.contains("Error: Archive '" + path + "'")) << c.name << ": " << log.text();
    }
}

// The packer takes -key with 32 hex digits; an archive made with another key opens with that key
// and is refused with the default one.
TEST(TvaArchiveTest, AnotherKeyIsRefusedAndThePackerTakesAKey) {
    ScratchFolder scratch;
    writeFile(scratch / "stage/a.txt", "a");
    pack(scratch / "stage", scratch / "default.tva");
    const std::string otherHex = "00112233445566778899aabbccddeeff";
    ASSERT_EQ(0, ScratchFolder::run(std::string(TVAPACK_PATH) + " -key " + otherHex + " '" + (scratch / "stage") +
                                    "' '" + (scratch / "other.tva") + "' > /dev/null"));
    ArchiveKey::Bytes other{};
    ASSERT_TRUE(ArchiveKey::fromHex(otherHex, other));
    {
        CryptoFileArchive archive(scratch / "other.tva", other);
        EXPECT_EQ("a", readAll(archive.openEntry("a.txt")));
    }
    LogCapture log;
    CryptoFileArchive archive(scratch / "other.tva", ArchiveKey::defaultKey());
    EXPECT_FALSE(archive.isOpen());
    EXPECT_TRUE(log.contains("enciphered with another key")) << log.text();
    // fromHex needs exactly 32 hexadecimal digits: four digits are too few, and 'g' is not a hex
    // digit.
    EXPECT_FALSE(ArchiveKey::fromHex("0011", other));
    EXPECT_FALSE(ArchiveKey::fromHex(std::string(31, '0') + "g", other));

    // The setting: a valid value becomes the process key, a malformed one
    // is reported (without echoing it) and the default stays.
    ArchiveKey::configure(otherHex.c_str());
    EXPECT_EQ(other, ArchiveKey::current());
    log.clear();
    ArchiveKey::configure("not a key");
    EXPECT_EQ(ArchiveKey::defaultKey(), ArchiveKey::current());
    EXPECT_EQ("Warning: game.fileSystem.archiveKey is not 32 hexadecimal digits, the default key is used\n", log.text());
    // A null setting also gives the default key.
    ArchiveKey::configure(nullptr);
    EXPECT_EQ(ArchiveKey::defaultKey(), ArchiveKey::current());
}

}  // namespace
