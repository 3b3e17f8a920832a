#pragma once
// Class-owned free lists of fixed-size blocks. A pool grows by a fixed step of
// blocks when empty and gives memory back only at exit, so a steady stream of
// tiles, pops and frames allocates nothing once it has grown. A request larger
// than the block (a derived class bigger than the pooled one) goes to the heap
// instead of overrunning the block; sized delete sends it back the same way.
// Under AddressSanitizer free blocks are poisoned, so a write through a stale
// pointer into a pooled block is reported like a heap use-after-free.
#include <cstddef>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PELNORA_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define PELNORA_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define PELNORA_POOL_POISON(p, n) ((void)(p), (void)(n))
#define PELNORA_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

template <std::size_t BlockSize, std::size_t Step>
class BlockPool {
public:
    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool()
    {
        for (void* chunk : chunks_) {
            PELNORA_POOL_UNPOISON(chunk, kBlock * Step);
            ::operator delete(chunk);
        }
    }

    void* take(std::size_t size)
    {
        if (size > BlockSize)
            return ::operator new(size);
        if (!free_)
            grow();
        Free* block = free_;
        PELNORA_POOL_UNPOISON(block, kBlock);
        free_ = block->next;
        ++live_;
        return block;
    }

    void give(void* p, std::size_t size)
    {
        if (!p)
            return;
        if (size > BlockSize) {
            ::operator delete(p);
            return;
        }
        Free* block = static_cast<Free*>(p);
        block->next = free_;
        free_ = block;
        --live_;
        PELNORA_POOL_POISON(block, kBlock);
    }

    int live() const { return live_; }

private:
    struct Free {
        Free* next;
    };
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kBlock =
        ((BlockSize > sizeof(Free) ? BlockSize : sizeof(Free)) + kAlign - 1) / kAlign * kAlign;

    void grow()
    {
        char* chunk = static_cast<char*>(::operator new(kBlock* Step));
        chunks_.push_back(chunk);
        for (std::size_t i = Step; i-- > 0;) {
            Free* block = reinterpret_cast<Free*>(chunk + i * kBlock);
            block->next = free_;
            free_ = block;
            PELNORA_POOL_POISON(block, kBlock);
        }
    }

    Free* free_ = nullptr;
    int live_ = 0;
    std::vector<void*> chunks_;
};
