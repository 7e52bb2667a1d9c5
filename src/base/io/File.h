#pragma once
#include <cstdint>

// An open file; closed by destroying it.
class File {
public:
    enum Mode { Read = 2, Write = 4 };

    virtual ~File() = default;
    virtual int64_t read(void* buffer, int64_t count) = 0;         // bytes read, -1 when not open
    virtual int64_t write(const void* buffer, int64_t count) = 0;  // bytes written, -1 when not open
    virtual int64_t seek(int64_t position) = 0;
    virtual int64_t getSize() = 0;
    virtual bool isEof() = 0;
    virtual uint64_t getModificationTime() = 0;
    virtual bool hasError() = 0;

    bool isOpen() const { return m_open; }
    int getMode() const { return m_mode; }

protected:
    bool m_open = false;
    int m_mode = Read;
};
