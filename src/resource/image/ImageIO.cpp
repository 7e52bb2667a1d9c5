/*
 * Moves image files between the engine's file system and the format readers and writers. loadImage
 * picks a reader from the file name, reads the whole file into memory and passes the bytes on. DDS
 * files get the flip and mip-skip requests themselves, while PNG and JPEG results are flipped here
 * afterwards. saveImage encodes into a string first and opens the target file only after that
 * succeeds, so an encoding failure never creates or truncates a file.
 */
#include "resource/image/ImageIO.h"

#include "base/io/File.h"
#include "base/io/FileSystem.h"
#include "base/util/Log.h"
#include "resource/image/ImageFlip.h"

#include <memory>
#include <vector>

namespace imageio {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool readWholeFile(const std::string& fileName, std::vector<char>& bytes) {
    return FileSystem::instance().readFile(fileName, bytes);
}

// Fails with one log line in two cases: the file cannot be opened, or fewer bytes than asked are
// written or the file reports an error.
bool writeWholeFile(const std::string& fileName, const std::string& bytes) {
    std::unique_ptr<File> file(FileSystem::instance().openFile(fileName, File::Write));
    if (!file || !file->isOpen()) {
        logger() << "Error: Can't write image file '" << fileName << "'\n";
        return false;
    }
    const int64_t written = file->write(bytes.data(), static_cast<int64_t>(bytes.size()));
    if (written != static_cast<int64_t>(bytes.size()) || file->hasError()) {
        logger() << "Error: Can't write image file '" << fileName << "'\n";
        return false;
    }
    return true;
}

}  // namespace

bool loadImage(const std::string& fileName, bool flipRequested, int skipMipLevels, ImageData& out,
               bool keepSixteenBits) {
    enum { Png, Jpeg, Dds } kind;
    if (contains(fileName, ".png"))
        kind = Png;
    else if (contains(fileName, ".jpg"))
        kind = Jpeg;
    else if (contains(fileName, ".dds"))
        kind = Dds;
    else
        return false;

    std::vector<char> bytes;
    if (!readWholeFile(fileName, bytes)) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // DDS gets the flip and skip requests inside its reader. PNG and JPEG hold a single level and
    // are flipped below as a whole.
    if (kind == Dds) return readDds(fileName, data, bytes.size(), flipRequested, skipMipLevels, out);

    const bool ok = kind == Png ? readPng(fileName, data, bytes.size(), out, keepSixteenBits)
                                : readJpeg(fileName, data, bytes.size(), out);
    if (!ok) return false;
    // rowBytes counts componentType as bytes per sample, so a 100-pixel RGB row of 16-bit PNG
    // samples is 100 x 3 x 2 = 600 bytes. Setting out.flipRequested afterwards tells the writers
    // that the rows are stored lowest first.
    if (flipRequested) {
        imageflip::flipRows(out.data.data(), static_cast<size_t>(out.width) * out.channels * out.componentType,
                            out.height);
        out.flipRequested = true;
    }
    return true;
}

bool saveImage(ImageData& image, const std::string& fileName) {
    std::string bytes;
    if (contains(fileName, ".png")) {
        if (!writePng(image, bytes)) return false;
    } else if (contains(fileName, ".jpg")) {
        if (!writeJpeg(image, bytes)) return false;
    } else if (contains(fileName, ".dds")) {
        return false;
    } else {
        logger() << "Error: Can't save image file '" << fileName << "'. Format is not supported\n";
        return false;
    }
    return writeWholeFile(fileName, bytes);
}

}  // namespace imageio
