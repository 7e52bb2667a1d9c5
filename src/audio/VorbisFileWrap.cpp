/*
 * Adapts an engine File to libvorbisfile's four stdio-style callbacks. The wrapper is passed as
 * the data source and tracks the position itself, so tell needs no call to the file.
 */
#include "audio/VorbisFileWrap.h"

#include "base/io/File.h"

#include <cstdio>

VorbisFileWrap::VorbisFileWrap(std::unique_ptr<File> file) : m_file(std::move(file)) {}

VorbisFileWrap::~VorbisFileWrap() = default;

ov_callbacks VorbisFileWrap::callbacks() {
    ov_callbacks c;
    c.read_func = &VorbisFileWrap::readCallback;
    c.seek_func = &VorbisFileWrap::seekCallback;
    c.close_func = &VorbisFileWrap::closeCallback;
    c.tell_func = &VorbisFileWrap::tellCallback;
    return c;
}

size_t VorbisFileWrap::readCallback(void* destination, size_t size, size_t count, void* source) {
    auto* self = static_cast<VorbisFileWrap*>(source);
    if (!self->m_file || size == 0 || count == 0) return 0;
    const int64_t read = self->m_file->read(destination, static_cast<int64_t>(size * count));
    if (read <= 0) return 0;
    self->m_position += read;
    // Returns whole items, as fread does: with size 4 and 10 bytes read, 2 is returned, though the
    // position advanced by 10.
    return static_cast<size_t>(read) / size;
}

int VorbisFileWrap::seekCallback(void* source, ogg_int64_t offset, int whence) {
    auto* self = static_cast<VorbisFileWrap*>(source);
    if (!self->m_file) return -1;
    int64_t target;
    switch (whence) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = self->m_position + offset; break;
        // From the end the offset counts back with a negative sign.
        case SEEK_END: target = self->m_file->getSize() + offset; break;
        default: return -1;
    }
    // Seeking before the start or past the end fails with -1 and leaves the position unchanged.
    if (target < 0 || target > self->m_file->getSize()) return -1;
    if (self->m_file->seek(target) < 0) return -1;
    self->m_position = target;
    return 0;
}

int VorbisFileWrap::closeCallback(void*) {
    // The file closes with the adapter.
    return 0;
}

// The stored position is whatever the read and seek callbacks left.
long VorbisFileWrap::tellCallback(void* source) { return static_cast<long>(static_cast<VorbisFileWrap*>(source)->m_position); }
