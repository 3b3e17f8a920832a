#pragma once
// The UI resource set: the seven tables read from the UI file (strings,
// images, rects, fonts, widget trees, sequences, event lists), addressed by
// index from all game code. Loaded once on the loader thread, then read by
// the main thread.
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "engine/ByteString.h"
#include "render/UIrect.h"

class QMBuffer;
class QMSprite;
class UIfont;
class UIwidget;
class UISequence;
class UIeventList;

// One table: a count and an array of owned entries. After a failed load the
// array may end in null entries; every operation skips them.
template <class T>
class UIResourceTable {
public:
    UIResourceTable() = default;
    UIResourceTable(const UIResourceTable&) = delete;
    UIResourceTable& operator=(const UIResourceTable&) = delete;
    ~UIResourceTable() { clear(); }

    int32_t count = 0;
    T** entries = nullptr;

    // Entry #i, or null when i is out of range.
    T* get(int i) const { return (i < 0 || i >= count) ? nullptr : entries[i]; }
    // Stores a new entry #i and hands the previous one to the caller; null
    // and nothing stored when i is out of range.
    T* replace(int i, T* entry)
    {
        if (i < 0 || i >= count)
            return nullptr;
        T* old = entries[i];
        entries[i] = entry;
        return old;
    }
    // An array of n null entries (the previous content freed).
    void allocate(int n)
    {
        clear();
        count = n;
        entries = n > 0 ? new T*[n]() : nullptr;
    }
    // Frees every entry in its table's own way (see UIResourceSet.cpp).
    void clear();

    // Widget-tree table only: 0 <= v < count names tree #v; any other value
    // is a resource id (16 bits), the first match over the trees in order,
    // each depth first.
    UIwidget* findWidget(int v) const;
};

// Strings are stored zero-terminated.
using UIstring = char16_t;

// Strings are arrays and widget trees may hang under each other; every
// other table deletes its entries one by one (defined with the reader, where
// the entry types are complete).
template <>
void UIResourceTable<UIstring>::clear();
template <>
void UIResourceTable<UIwidget>::clear();
extern template void UIResourceTable<QMSprite>::clear();
extern template void UIResourceTable<UIrect>::clear();
extern template void UIResourceTable<UIfont>::clear();
extern template void UIResourceTable<UISequence>::clear();
extern template void UIResourceTable<UIeventList>::clear();
template <>
UIwidget* UIResourceTable<UIwidget>::findWidget(int v) const;

class UIResourceSet {
public:
    UIResourceSet();
    ~UIResourceSet();
    UIResourceSet(const UIResourceSet&) = delete;
    UIResourceSet& operator=(const UIResourceSet&) = delete;

    // Reads the whole file; true when every table was read. Never throws;
    // tables after the first failing one stay empty. The stream must be
    // little-endian (a memory stream's default; clear a file stream's flag).
    bool load(QMBuffer& in);
    // Asked before each picture of the file is read; when it answers true
    // the load ends there and fails (the program is ending). Empty: never.
    std::function<bool()> stopAsked;

    // The widget with resource id `id` inside what the tree table's
    // findWidget gives for `tree` (itself included); null when either is missing.
    UIwidget* findWidget(int tree, int id) const;
    // The widget with resource id childId inside findWidget(tree, id).
    UIwidget* findWidgetPath(int tree, int id, int childId) const;
    // A widget reference of the file, answered as widgetTrees.findWidget(v)
    // would; while the file's sequences and event lists are read, through
    // an index of the trees built once, so that loading stays linear in the
    // size of the file.
    UIwidget* resolveWidget(int v) const;

    // Prefix of the translation files' names.
    ByteString name;
    // Translation-import switch; off, and nothing in the game turns it on.
    uint8_t importStrings = 0;
    UIResourceTable<UIstring> strings;
    UIResourceTable<QMSprite> images;
    UIResourceTable<UIrect> rects;
    UIResourceTable<UIfont> fonts;
    UIResourceTable<UIwidget> widgetTrees;
    UIResourceTable<UISequence> sequences;
    UIResourceTable<UIeventList> eventLists;

private:
    void importTranslation();
    // The first widget of each resource id over the trees in order, each
    // depth first; filled only while a load reads sequences and event lists.
    void indexWidgets();
    std::unordered_map<uint16_t, UIwidget*> widgetIndex_;
    bool indexed_ = false;
    // Widgets that sequences took out of the trees, freed with the set.
    void deleteStrayWidgets();
};

// The program's one resource set; made by the loader, freed at exit.
extern UIResourceSet* uiResources;
