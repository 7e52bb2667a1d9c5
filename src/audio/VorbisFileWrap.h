#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include <vorbis/vorbisfile.h>

class File;

// Lets libvorbisfile read an engine file (loose or from an archive): the
// file and a position counter behind the four decoder callbacks.
class VorbisFileWrap {
public:
    explicit VorbisFileWrap(std::unique_ptr<File> file);
    ~VorbisFileWrap();

    // The callbacks to hand to ov_open_callbacks with this object as the
    // data source.
    static ov_callbacks callbacks();

    int64_t getPosition() const { return m_position; }

private:
    static size_t readCallback(void* destination, size_t size, size_t count, void* source);
    static int seekCallback(void* source, ogg_int64_t offset, int whence);
    static int closeCallback(void* source);
    static long tellCallback(void* source);

    std::unique_ptr<File> m_file;
    int64_t m_position = 0;
};
