/*
 * Checks the 64-bit checksum against a known value, then checks that verifyBaseArchive accepts the
 * shipped base archive and rejects damaged copies. Each rejection is expected to leave a reason in
 * the log. Damaged copies are written into a scratch folder: one bit flipped at several offsets, a
 * missing file, and a file one byte short.
 */
#include "IoTestUtil.h"

#include "base/io/BaseArchive.h"
#include "base/io/Crc64.h"

#include <gtest/gtest.h>

using iotest::LogCapture;
using iotest::ScratchFolder;

namespace {

TEST(Crc64Test, MatchesTheReferenceValueWithoutFinalInversion) {
    // The ECMA-182 reflected check value of "123456789" is 0x995DC9BBDF1939FA
    // with a final inversion; this checksum leaves it out.
    EXPECT_EQ(~0x995DC9BBDF1939FAULL, crc64::compute("123456789", 9));
    // With no input bytes the result is exactly crc64::kInitial, so nothing is applied on top of
    // the starting value.
    EXPECT_EQ(crc64::kInitial, crc64::compute("", 0));
    // Feeding in pieces gives the same result.
    EXPECT_EQ(crc64::compute("123456789", 9), crc64::update(crc64::compute("1234", 4), "56789", 5));
}

TEST(BaseArchiveTest, ShippedArchivePassesAndOneAlteredByteFails) {
    EXPECT_TRUE(verifyBaseArchive(BASE_ARCHIVE_PATH));

    ScratchFolder scratch;
    std::string bytes = iotest::readHostFile(BASE_ARCHIVE_PATH);
    // The size floor keeps every probed offset inside the file and distinct from the others: half
    // of at least 601 bytes is past 104, and the last byte is further still.
    ASSERT_GT(bytes.size(), 600u);
    const size_t positions[] = {0, 104, bytes.size() / 2, bytes.size() - 1};
    for (size_t position : positions) {
        std::string altered = bytes;
        // XOR with 0x01 flips only the lowest bit, so each copy differs from the shipped file in
        // exactly one bit.
        altered[position] = static_cast<char>(altered[position] ^ 0x01);
        iotest::writeFile(scratch / "dataS.tva", altered);
        // A fresh capture each round means the "is altered" check sees only this round's messages.
        LogCapture log;
        EXPECT_FALSE(verifyBaseArchive(scratch / "dataS.tva")) << "byte " << position;
        EXPECT_TRUE(log.contains("is altered")) << log.text();
    }
    LogCapture log;
    EXPECT_FALSE(verifyBaseArchive(scratch / "missing.tva"));
    EXPECT_TRUE(log.contains("cannot be read")) << log.text();
    // A copy one byte short must fail as well; no log text is checked for it.
    iotest::writeFile(scratch / "dataS.tva", bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(verifyBaseArchive(scratch / "dataS.tva"));
}

}  // namespace
