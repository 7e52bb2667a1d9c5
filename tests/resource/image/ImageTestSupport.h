/*
 * Gives each image test a fresh temporary folder that the global FileSystem reads from during the
 * test and forgets afterwards. convert() writes fixtures into that folder with ImageMagick, and
 * reference() has the tool decode a file to raw 8-bit pixels as the expected result. bytes() and
 * writeBytes() read and write raw files there, and the log is captured for checking messages.
 * decodeDxt and maxDifference turn compressed reader output into pixels and compare it with the
 * tool's decode within a tolerance.
 */
#pragma once
// Shared helpers of the image tests: a temporary folder served by the file
// loaders, ImageMagick runs, the log captured, and a DXT decoder to compare
// compressed data with what ImageMagick decodes.
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class ImageFolderTest : public ::testing::Test {
protected:
    // The loader is rooted at the test's temporary folder, so plain file names in the tests
    // resolve there.
    void SetUp() override { FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(dir.path() + "/", 10)); }
    // FileSystem is a shared instance, so the loaders are removed so that the next test does not
    // see this folder.
    void TearDown() override { FileSystem::instance().clearFileLoaders(); }

    // Runs ImageMagick's convert in the folder; the test fails when it does.
    void convert(const std::string& arguments) {
        // Stderr is merged into stdout so the tool's complaints appear in the test output.
        // Arguments are pasted unquoted, so callers quote names themselves.
        const std::string command = "cd '" + dir.path() + "' && convert " + arguments + " 2>&1";
        // A fatal assertion here leaves only this helper; the calling test carries on with
        // whatever files exist.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The pixels ImageMagick decodes from a file, 8 bits per channel, top
    // row first; `layout` is "rgb", "rgba" or "gray".
    std::vector<uint8_t> reference(const std::string& file, const std::string& layout) {
        const std::string raw = file + "." + layout + ".raw";
        // "[0]" selects the first image in the file, which is the top level of a DDS mip chain.
        // The raw file is overwritten on each call.
        convert("'" + file + "[0]' -depth 8 " + layout + ":'" + raw + "'");
        return bytes(raw);
    }
    std::vector<uint8_t> bytes(const std::string& file) {
        std::ifstream in(dir.file(file), std::ios::binary);
        // A missing file yields an empty vector rather than an error; tests rely on this to check
        // that nothing was written.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void writeBytes(const std::string& file, const std::vector<uint8_t>& data) {
        std::ofstream out(dir.file(file), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    // Created per test, so every test starts with an empty folder.
    TempDir dir;
    LogCapture log;
};

// Decodes one DXT level (imageFormat 6, 7 or 8) into RGBA bytes, top row
// first as stored.
inline std::vector<uint8_t> decodeDxt(const uint8_t* data, int width, int height, int imageFormat) {
    // Output is width * height * 4 bytes, with the last row of blocks cropped to the image.
    // imageFormat 6 uses 8-byte blocks with colour only; 7 and 8 use 16-byte blocks with the alpha
    // part first.
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    const int blockBytes = imageFormat == 6 ? 8 : 16;
    // Rounded up to whole blocks: 8 x 3 gives 2 x 1 blocks.
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    for (int by = 0; by < blocksY; ++by) {
        for (int bx = 0; bx < blocksX; ++bx) {
            const uint8_t* block = data + (static_cast<size_t>(by) * blocksX + bx) * blockBytes;
            const uint8_t* colour = imageFormat == 6 ? block : block + 8;
            uint8_t alpha[16];
            // Alpha defaults to opaque, which holds for format 6 unless its transparent colour
            // index is used.
            for (int i = 0; i < 16; ++i) alpha[i] = 255;
            if (imageFormat == 7) {
                // Explicit 4-bit alpha, two pixels per byte, low nibble first; times 17 maps 15 to
                // 255.
                for (int i = 0; i < 16; ++i) alpha[i] = static_cast<uint8_t>(((block[i / 2] >> (4 * (i % 2))) & 15) * 17);
            } else if (imageFormat == 8) {
                int a[8] = {block[0], block[1]};
                // With the first endpoint larger there are six interpolated values; otherwise
                // four, plus 0 and 255 in slots 6 and 7. For endpoints 210 and 0, slot 2 is
                // 6*210/7 = 180.
                if (a[0] > a[1])
                    for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
                else {
                    for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
                    a[6] = 0, a[7] = 255;
                }
                uint64_t bits = 0;
                // Six bytes give 48 bits of 3-bit indices, one per pixel in row order.
                for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i) alpha[i] = static_cast<uint8_t>(a[(bits >> (3 * i)) & 7]);
            }
            const int c0 = colour[0] | (colour[1] << 8), c1 = colour[2] | (colour[3] << 8);
            int rgb[4][4];
            auto expand = [](int c, int* out3) {
                // 5-6-5 colour widened to 8 bits, so 31 and 63 both become 255.
                out3[0] = ((c >> 11) & 31) * 255 / 31;
                out3[1] = ((c >> 5) & 63) * 255 / 63;
                out3[2] = (c & 31) * 255 / 31;
            };
            expand(c0, rgb[0]);
            expand(c1, rgb[1]);
            bool transparent3 = false;
            for (int k = 0; k < 3; ++k) {
                // Formats 7 and 8 always use four colours. Format 6 uses four only when the first
                // colour is greater; otherwise index 2 is the midpoint and index 3 is transparent
                // black.
                if (c0 > c1 || imageFormat != 6) {
                    rgb[2][k] = (2 * rgb[0][k] + rgb[1][k]) / 3;
                    rgb[3][k] = (rgb[0][k] + 2 * rgb[1][k]) / 3;
                } else {
                    rgb[2][k] = (rgb[0][k] + rgb[1][k]) / 2;
                    rgb[3][k] = 0;
                    transparent3 = true;
                }
            }
            for (int py = 0; py < 4; ++py) {
                for (int px = 0; px < 4; ++px) {
                    const int x = bx * 4 + px, y = by * 4 + py;
                    // Pixels of a block beyond the image edge are skipped, so images smaller than
                    // a block decode without writing past the buffer.
                    if (x >= width || y >= height) continue;
                    // Each block row is one byte of four 2-bit indices, the leftmost pixel in the
                    // low bits.
                    const int index = (colour[4 + py] >> (2 * px)) & 3;
                    uint8_t* p = &out[(static_cast<size_t>(y) * width + x) * 4];
                    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(rgb[index][k]);
                    p[3] = (transparent3 && index == 3) ? 0 : alpha[py * 4 + px];
                }
            }
        }
    }
    return out;
}

// The largest difference between two byte arrays of equal size (256 when
// the sizes differ).
inline int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // 256 is larger than any byte difference, so a size mismatch fails every tolerance check.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}
