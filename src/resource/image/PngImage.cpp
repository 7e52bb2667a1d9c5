// PNG reading and writing through libpng.
#include "resource/image/ImageIO.h"

#include "base/util/Log.h"
#include "resource/image/ImageLimits.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace imageio {

namespace {

struct MemoryReader {
    const unsigned char* bytes;
    size_t size;
    size_t position;
};

// position never exceeds size, so size - position cannot wrap. A request past the end raises a
// libpng error instead of reading beyond the data.
void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->position) png_error(png, "Read past the end of the data");
    std::memcpy(out, reader->bytes + reader->position, count);
    reader->position += count;
}

// libpng's messages: errors are kept for the log, warnings dropped.
struct ErrorState {
    std::string message;
};

// Stores the message for readPng's log line, then jumps back to the setjmp of the read or write in
// progress. libpng requires that this handler does not return.
void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    if (state) state->message = message ? message : "";
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Appends each output chunk to the std::string passed to png_set_write_fn. flushNothing exists
// because there is no file to flush.
void writeToString(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), count);
}

void flushNothing(png_structp) {}

}  // namespace

bool readPng(const std::string& name, const unsigned char* bytes, size_t size, ImageData& out, bool keepSixteenBits) {
    out.clear();
    // The signature check needs eight bytes, so anything shorter is refused before libpng is set
    // up.
    if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        logger() << "Error: '" << name << "' is not a PNG file\n";
        return false;
    }
    ErrorState errors;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    MemoryReader reader{bytes, size, 0};
    // Everything the jump may skip lives outside this frame's locals that
    // change after setjmp.
    ImageData image;
    std::vector<png_bytep> rows;
    // After any later png_error, the read struct is freed and the stored message logged. image and
    // rows are destroyed when the function returns.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        logger() << "Error: Can't read PNG file '" << name << "': " << errors.message << "\n";
        return false;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    // Bounds width and height before png_read_info, so libpng rejects oversized headers itself.
    png_set_user_limits(png, imagelimits::kMaxDimension, imagelimits::kMaxDimension);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // These transforms bring every input to 8-bit or 16-bit samples in 1 to 4 channels. Palettes
    // become RGB, low-depth grey becomes 8 bits, tRNS becomes an alpha channel and packed pixels
    // take one byte each.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth < 8) png_set_packing(png);
    const bool sixteen = bitDepth == 16 && keepSixteenBits;
    // Without keepSixteenBits, each 16-bit sample is reduced to its high byte.
    if (bitDepth == 16 && !sixteen) png_set_strip_16(png);
    // Sixteen-bit samples little-endian, the order of the hosts we build for.
    if (sixteen) png_set_swap(png);
    // After this call, channels and rowbytes describe the transformed output rather than the file.
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // The product is taken in 64 bits. A 1000 x 1000 RGBA 8-bit image is 4,000,000 bytes, so the
    // file must be at least 4,000,000 / 1100, about 3637 bytes, to pass the expansion check.
    const uint64_t total = static_cast<uint64_t>(rowBytes) * height;
    // The header's size against the data: deflate cannot expand beyond its
    // ratio, and nothing beyond the decoded-size limit is allocated.
    if (!imagelimits::dimensionsOk(width, height) || channels < 1 || channels > 4 ||
        rowBytes != static_cast<size_t>(width) * channels * (sixteen ? 2 : 1) ||
        total > imagelimits::kMaxDecodedBytes ||
        total > static_cast<uint64_t>(size) * imagelimits::kMaxPngExpansion) {
        // Set before png_error, which stores the same text again through onError.
        errors.message = "image size does not match the file";
        png_error(png, "image size does not match the file");
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.channels = channels;
    image.bitsPerChannel = sixteen ? 16 : 8;
    image.componentType = sixteen ? ImageData::ComponentShort : ImageData::ComponentByte;
    image.imageFormat = channels == 1 ? ImageData::FormatLuminance
                                      : channels == 4 ? ImageData::FormatRGBA : ImageData::FormatRGB;
    image.data.resize(static_cast<size_t>(total));
    // Each entry of rows points into image.data at one image row, so libpng decodes straight into
    // the final buffer.
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.data.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out = std::move(image);
    return true;
}

bool writePng(const ImageData& image, std::string& out) {
    out.clear();
    // Read again after the library's error jump: kept out of registers.
    volatile int colorType;
    int components;
    switch (image.imageFormat) {
        case ImageData::FormatLuminance: colorType = PNG_COLOR_TYPE_GRAY, components = 1; break;
        case ImageData::FormatRGB: colorType = PNG_COLOR_TYPE_RGB, components = 3; break;
        case ImageData::FormatRGBA: colorType = PNG_COLOR_TYPE_RGBA, components = 4; break;
        default: return false;
    }
    if (image.componentType != ImageData::ComponentByte && image.componentType != ImageData::ComponentShort)
        return false;
    if (!imagelimits::dimensionsOk(image.width, image.height)) return false;
    // componentType doubles as the byte count per sample: 1 for 8-bit and 2 for 16-bit. This
    // matches the bit depth of 8 * componentType given to the header below.
    const size_t rowBytes = static_cast<size_t>(image.width) * components * image.componentType;
    if (image.data.size() < rowBytes * image.height) return false;

    ErrorState errors;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    // On an error jump out is cleared, so a partly written stream is never returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, writeToString, flushNothing);
    png_set_IHDR(png, info, image.width, image.height, 8 * image.componentType, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // png_text takes non-const char pointers, so the keys and texts live in static char arrays.
    // The two author fields are written empty.
    static char keyGenerated[] = "Generated by";
    static char textGenerated[] = "Generated by the TOLVEX game engine";
    static char keyAuthor[] = "Author's name";
    static char keyComments[] = "Author's comments";
    static char empty[] = "";
    png_text text[3];
    std::memset(text, 0, sizeof(text));
    text[0].compression = PNG_TEXT_COMPRESSION_NONE;
    text[0].key = keyGenerated;
    text[0].text = textGenerated;
    text[1].compression = PNG_TEXT_COMPRESSION_NONE;
    text[1].key = keyAuthor;
    text[1].text = empty;
    text[2].compression = PNG_TEXT_COMPRESSION_NONE;
    text[2].key = keyComments;
    text[2].text = empty;
    png_set_text(png, info, text, 3);
    png_write_info(png, info);
    // Set after the header is written. It swaps the little-endian 16-bit samples held in memory
    // into the big-endian order PNG stores.
    if (image.componentType == ImageData::ComponentShort) png_set_swap(png);
    auto* base = const_cast<png_bytep>(image.data.data());
    for (int y = 0; y < image.height; ++y) {
        // An image stored lowest row first is written top row first by reversing the row pointers.
        // The buffer itself is not changed, so image can stay const.
        const int source = image.flipRequested ? image.height - 1 - y : y;
        rows[static_cast<size_t>(y)] = base + rowBytes * static_cast<size_t>(source);
    }
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace imageio
