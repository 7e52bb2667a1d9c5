#pragma once

// Intrusive, non-atomic reference count. Releasing the last reference
// destroys the object through its virtual destructor. Main thread only.
class RefCounted {
public:
    virtual ~RefCounted() = default;

    void addRef() { ++m_refCount; }
    // Returns true when this call destroyed the object.
    bool release();
    int getRefCount() const { return m_refCount; }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

private:
    int m_refCount = 0;
};
