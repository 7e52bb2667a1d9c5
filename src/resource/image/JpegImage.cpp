// JPEG reading and writing through libjpeg(-turbo).
#include "resource/image/ImageIO.h"

#include "base/util/Log.h"
#include "resource/image/ImageFlip.h"
#include "resource/image/ImageLimits.h"

#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace imageio {

namespace {

// base must stay the first member, because onError receives only a pointer to it and casts that
// back to the whole ErrorManager to reach jump.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// A library error: logged, also written to the console output, then the
// read or write is abandoned.
void onError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    logger() << "libjpeg: " << message << "\n";
    std::cout << message << std::endl;
    // Returns into the setjmp of readJpeg or writeJpeg, which then destroy the library struct.
    // libjpeg's error_exit must not return to the library.
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings (a truncated file decodes with grey rows) stay quiet.
void onMessage(j_common_ptr) {}

}  // namespace

bool readJpeg(const std::string& name, const unsigned char* bytes, size_t size, ImageData& out) {
    // out is cleared first and receives the decoded image only on success, so every failure leaves
    // it empty.
    out.clear();
    if (!bytes || size == 0) return false;
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = onMessage;
    ImageData image;
    // setjmp returns zero now, and nonzero when onError jumps back during any later library call.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // The header's size is checked before the library allocates anything
    // for it (a progressive image buffers the whole frame).
    if (!imagelimits::dimensionsOk(info.image_width, info.image_height) ||
        static_cast<uint64_t>(info.image_width) * info.image_height * 4 > imagelimits::kMaxDecodedBytes) {
        logger() << "Error: Can't read JPEG file '" << name << "': image too large\n";
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The output size and component count are known only after starting, because they follow the
    // output colour space. They are therefore checked again before the buffer is sized.
    jpeg_start_decompress(&info);
    const uint64_t rowBytes = static_cast<uint64_t>(info.output_width) * info.output_components;
    if (!imagelimits::dimensionsOk(info.output_width, info.output_height) || info.output_components < 1 ||
        info.output_components > 4 || rowBytes * info.output_height > imagelimits::kMaxDecodedBytes) {
        logger() << "Error: Can't read JPEG file '" << name << "': image too large\n";
        jpeg_destroy_decompress(&info);
        return false;
    }
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.channels = info.output_components;
    image.bitsPerChannel = 8;
    image.componentType = ImageData::ComponentByte;
    // One component is luminance, four is RGBA, and the remaining case (three) is RGB.
    image.imageFormat = image.channels == 1 ? ImageData::FormatLuminance
                                            : image.channels == 4 ? ImageData::FormatRGBA : ImageData::FormatRGB;
    image.data.resize(static_cast<size_t>(rowBytes * info.output_height));
    // Each call reads one scanline. output_scanline advances by the rows read, so the row pointer
    // follows it.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.data.data() + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out = std::move(image);
    return true;
}

bool writeJpeg(ImageData& image, std::string& out) {
    out.clear();
    // Only 8-bit luminance and RGB are written, because the encoder is given either one or three
    // components.
    if (image.imageFormat != ImageData::FormatLuminance && image.imageFormat != ImageData::FormatRGB) return false;
    // Read again after the library's error jump: kept out of registers.
    const volatile int components = image.imageFormat == ImageData::FormatLuminance ? 1 : 3;
    if (!imagelimits::dimensionsOk(image.width, image.height) || image.componentType != ImageData::ComponentByte)
        return false;
    const size_t rowBytes = static_cast<size_t>(image.width) * components;
    if (image.data.size() < rowBytes * image.height) return false;
    // Unlike writePng, which only reorders row pointers, this flips the caller's buffer itself.
    // That is why image is not const here.
    if (image.flipRequested) {
        imageflip::flipRows(image.data.data(), rowBytes, image.height);
        // The buffer now holds the top row first: a second save must not
        // flip it back.
        image.flipRequested = false;
    }

    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = onMessage;
    // jpeg_mem_dest allocates buffer with malloc and may replace it as output grows. It is freed
    // on both the success path and the error path.
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &bufferSize);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // The library clamps the quality to 100.
    jpeg_set_quality(&info, 255, FALSE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = image.data.data() + rowBytes * info.next_scanline;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The encoded bytes are copied into out before the buffer is freed.
    out.assign(reinterpret_cast<const char*>(buffer), bufferSize);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
}

}  // namespace imageio
