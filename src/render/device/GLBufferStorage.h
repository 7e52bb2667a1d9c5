#pragma once
// The buffer object behind vertex and index buffers. Edits go through the
// copy-write binding point so the device's array and element bindings stay
// as the device cached them.

#include "render/device/GLFunctions.h"

class GLBufferStorage {
public:
    GLBufferStorage(const void* data, unsigned size, unsigned usage);
    ~GLBufferStorage();

    void* lock(unsigned offset, unsigned size, int mode);
    // False when the driver reports the contents lost.
    bool unlock();
    bool isLocked() const { return m_locked; }
    bool read(unsigned offset, unsigned size, void* out);
    bool write(unsigned offset, unsigned size, const void* data, bool discard);
    unsigned getSize() const { return m_size; }
    GLuint getId() const { return m_id; }

    static GLenum glUsageFor(unsigned usage);

private:
    GLuint m_id = 0;
    unsigned m_size = 0;
    unsigned m_usage = 0;
    bool m_locked = false;
};
