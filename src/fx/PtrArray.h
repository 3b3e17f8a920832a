#pragma once
// A {count, pointer} pair: the empty state of tables that own an array of
// pointers (shape sets, tile lists). clear only forgets; owners free first.
template <class T>
struct PtrArray {
    int count = 0;
    T** items = nullptr;

    void clear()
    {
        count = 0;
        items = nullptr;
    }
};
