#pragma once
// Intrusive reference count for objects that several owners hold at once.
// The count is plain arithmetic: an object is touched by one thread at a time
// (the loader hands its objects over only after it has finished with them).
#include <cstdint>

class ULRefCounted {
public:
    ULRefCounted() = default;
    ULRefCounted(const ULRefCounted&) = delete;
    ULRefCounted& operator=(const ULRefCounted&) = delete;
    virtual ~ULRefCounted() = default;

    // Adds one reference; answers the new count.
    int32_t retain() { return ++refCount_; }

    // Drops one reference and deletes the object when that was the last one.
    // Answers the new count: 0 when the object is gone, -1 for a release
    // without a matching retain (the object is then left alone).
    int32_t release()
    {
        int32_t n = --refCount_;
        if (n == 0)
            delete this;
        return n;
    }

    int32_t refCount() const { return refCount_; }

private:
    int32_t refCount_ = 0;
};
