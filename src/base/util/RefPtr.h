#pragma once
#include <cstddef>
#include <utility>

// Holds one counted reference to a RefCounted object (or any type with
// addRef and release): taken on construction or reset, given back on
// destruction. The one way the engine holds counted objects.
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // Takes a new reference to `p`.
    explicit RefPtr(T* p) : m_p(p) {
        if (m_p) m_p->addRef();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.m_p) {}
    RefPtr(RefPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <typename U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& o) {
        reset(o.m_p);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept {
        if (this != &o) {
            T* old = m_p;
            m_p = o.m_p;
            o.m_p = nullptr;
            if (old) old->release();
        }
        return *this;
    }

    // Holds `p` instead (a new reference), giving the old one back.
    void reset(T* p = nullptr) {
        if (p) p->addRef();
        T* old = m_p;
        m_p = p;
        if (old) old->release();
    }
    // Takes over a reference the caller already owns (no addRef).
    static RefPtr adopt(T* p) {
        RefPtr r;
        r.m_p = p;
        return r;
    }
    // Gives up the reference without releasing it; the caller owns it.
    T* detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const RefPtr& o) const { return m_p == o.m_p; }
    bool operator!=(const RefPtr& o) const { return m_p != o.m_p; }

private:
    T* m_p = nullptr;
};
