#pragma once
// Per-class free-list pools for short-lived effect objects. Each class keeps
// its own list of fixed-size blocks; an empty list grows by the class's step,
// blocks go back on the list when an object is deleted and are handed back
// to the heap only at exit, so effects that come in bursts cost no heap
// traffic once the pool has grown to the burst's size.
#include <cassert>
#include <cstddef>
#include <new>

class FxBlockPool {
public:
    FxBlockPool(std::size_t blockSize, int growStep);
    ~FxBlockPool();
    FxBlockPool(const FxBlockPool&) = delete;
    FxBlockPool& operator=(const FxBlockPool&) = delete;

    void* take(std::size_t size);
    void give(void* block);
    // Allocates n more blocks onto the free list.
    void grow(int n);
    // Frees every block on the free list (blocks still in use stay theirs).
    void freeAll();

    int blocksMade() const { return made_; }
    int blocksFree() const { return free_; }
    std::size_t blockSize() const { return size_; }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    std::size_t size_;
    int step_;
    FreeBlock* head_ = nullptr;
    int made_ = 0;
    int free_ = 0;
};

// Derive an effect class T from FxPooled<T, Step, Base> to give it its pool.
template <class T, int Step, class Base>
class FxPooled : public Base {
public:
    using Base::Base;

    static void* operator new(std::size_t size) { return pool().take(size); }
    static void operator delete(void* block) { pool().give(block); }

    static FxBlockPool& pool()
    {
        static FxBlockPool p(sizeof(T), Step);
        return p;
    }
};
