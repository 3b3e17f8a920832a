/*
 * Recycles fixed-size blocks through a linked list kept inside the free blocks themselves: take
 * pops the head, growing an empty list first, and give pushes a block back.
 */
#include "fx/FxPool.h"

#include <algorithm>
#include <cstdlib>

// A block must be able to hold the list link while it is free, and a step below 1 would leave take
// with an empty list after growing.
FxBlockPool::FxBlockPool(std::size_t blockSize, int growStep)
    : size_(std::max(blockSize, sizeof(FreeBlock))), step_(growStep > 0 ? growStep : 1)
{
}

FxBlockPool::~FxBlockPool() { freeAll(); }

void* FxBlockPool::take(std::size_t size)
{
    // A class derived further than its pool's own would not fit the blocks.
    if (size > size_)
        throw std::bad_alloc();
    if (!head_)
        grow(step_);
    FreeBlock* b = head_;
    head_ = b->next;
    --free_;
    return b;
}

void FxBlockPool::give(void* block)
{
    if (!block)
        return;
    FreeBlock* b = static_cast<FreeBlock*>(block);
    b->next = head_;
    head_ = b;
    ++free_;
}

void FxBlockPool::grow(int n)
{
    for (int i = 0; i < n; ++i) {
        void* raw = ::operator new(size_);
        ++made_;
        give(raw);
    }
}

void FxBlockPool::freeAll()
{
    while (head_) {
        FreeBlock* b = head_;
        head_ = b->next;
        ::operator delete(b);
        --free_;
        --made_;
    }
}
