/*
 * Loads the UI resource file into seven tables of owned entries and frees them again. The tables
 * are read in file order because later ones point into earlier ones: fonts into images, widgets
 * into images, rectangles, fonts and strings, while sequences and event lists get the whole set.
 * An entry is stored once it is complete, so a failed load leaves a partly filled set for the
 * destructor to free. The reading helpers throw on bad input, and readTable turns that into a
 * plain false.
 */
#include "ui/UIResourceSet.h"
#include "ui/UIReset.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "engine/Exception.h"
#include "engine/QMBuffer.h"
#include "engine/QMByteBuffer.h"
#include "engine/StringImporter.h"
#include "render/ImageDecode.h"
#include "render/QMFont.h"
#include "render/QMSprite.h"
#include "ui/UIFormat.h"
#include "ui/UISequence.h"
#include "ui/UIevent.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetAP.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetShape.h"
#include "ui/UIwidgetT.h"

UIResourceSet* uiResources = nullptr;

// ---- Tables ----

template <>
void UIResourceTable<UIstring>::clear()
{
    // Each text is an array made with new[], so it needs delete[], unlike the entries of the other
    // tables.
    for (int i = 0; i < count; ++i)
        delete[] entries[i];
    delete[] entries;
    entries = nullptr;
    count = 0;
}

template <>
void UIResourceTable<UIwidget>::clear()
{
    // Trees the game attached under its roots (or under each other) are
    // detached first, so that no tree is deleted twice.
    for (int i = 0; i < count; ++i)
        if (entries[i] && entries[i]->parent)
            entries[i]->parent->removeChild(entries[i]);
    for (int i = 0; i < count; ++i)
        delete entries[i];
    delete[] entries;
    entries = nullptr;
    count = 0;
}

template <class T>
void UIResourceTable<T>::clear()
{
    for (int i = 0; i < count; ++i)
        delete entries[i];
    delete[] entries;
    entries = nullptr;
    count = 0;
}

// The general body is defined in this source file, so the entry types without a version of their
// own are instantiated here for other sources to link against.
template void UIResourceTable<QMSprite>::clear();
template void UIResourceTable<UIrect>::clear();
template void UIResourceTable<UIfont>::clear();
template void UIResourceTable<UISequence>::clear();
template void UIResourceTable<UIeventList>::clear();

// A value within the table's range is a tree index and is answered as such, even when that entry
// is null. Other values are taken as widget ids and searched tree by tree, the first match
// winning.
template <>
UIwidget* UIResourceTable<UIwidget>::findWidget(int v) const
{
    if (v >= 0 && v < count)
        return entries[v];
    for (int i = 0; i < count; ++i)
        if (entries[i])
            if (UIwidget* w = entries[i]->findById(v))
                return w;
    return nullptr;
}

// ---- The set ----

UIResourceSet::UIResourceSet() = default;

// Strays are found through the sequences' tracks and told apart by the tree roots, so they must be
// dealt with while both tables are still filled.
UIResourceSet::~UIResourceSet()
{
    eventLists.clear();
    deleteStrayWidgets();
    sequences.clear();
    widgetTrees.clear();
    fonts.clear();
    rects.clear();
    images.clear();
    strings.clear();
}

void UIResourceSet::deleteStrayWidgets()
{
    // A key whose flags are 0 takes its widget out of its parent, and a
    // sequence puts a parentless widget under the player's root. A widget of
    // the set moved that way is in none of its trees any more, yet it is
    // still the set's: it goes with the set instead of being lost. The tree
    // roots are detached first so that no stray holds one.
    for (int i = 0; i < widgetTrees.count; ++i)
        if (UIwidget* t = widgetTrees.entries[i]; t && t->parent)
            t->parent->removeChild(t);
    auto isTreeRoot = [&](const UIwidget* w) {
        for (int i = 0; i < widgetTrees.count; ++i)
            if (widgetTrees.entries[i] == w)
                return true;
        return false;
    };
    std::vector<UIwidget*> strays;
    for (int i = 0; i < sequences.count; ++i) {
        if (!sequences.entries[i])
            continue;
        for (const UISequenceTrack& track : sequences.entries[i]->tracks) {
            UIwidget* w = track.widget;
            // A widget that still hangs below a tree root goes with that tree. Several tracks may
            // drive the same widget, so the search through the strays keeps it from being
            // collected, and later deleted, twice.
            if (!w || isTreeRoot(w->root()) || std::find(strays.begin(), strays.end(), w) != strays.end())
                continue;
            // Detached even when the parent is itself a stray, so that deleting one does not take
            // the other with it. The deletes wait until every track has been looked at, since a
            // later track may name a widget already collected.
            if (w->parent)
                w->parent->removeChild(w);
            strays.push_back(w);
        }
    }
    for (UIwidget* w : strays)
        delete w;
}

// The tree argument goes through the table's search, so it may be a tree index or the id of a
// widget, whose own subtree is then searched.
UIwidget* UIResourceSet::findWidget(int tree, int id) const
{
    UIwidget* w = widgetTrees.findWidget(tree);
    return w ? w->findById(id) : nullptr;
}

// The second id is looked up from the widget that the first one found, so the same id elsewhere in
// the tree is not picked up.
UIwidget* UIResourceSet::findWidgetPath(int tree, int id, int childId) const
{
    UIwidget* w = findWidget(tree, id);
    return w ? w->findById(childId) : nullptr;
}

// Values in the tree range mean a tree index here too, and while there is no index the trees are
// searched. The id is narrowed to 16 bits, the width ids have in the file, so -1 looks up 0xFFFF.
UIwidget* UIResourceSet::resolveWidget(int v) const
{
    if (!indexed_ || (v >= 0 && v < widgetTrees.count))
        return widgetTrees.findWidget(v);
    auto it = widgetIndex_.find(static_cast<uint16_t>(v));
    return it == widgetIndex_.end() ? nullptr : it->second;
}

// Walks each tree with a stack of its own instead of recursion, a parent before its children.
// emplace keeps the entry already there, so of several widgets with one id the earliest in this
// order is the one found.
void UIResourceSet::indexWidgets()
{
    widgetIndex_.clear();
    std::vector<UIwidget*> stack;
    for (int i = 0; i < widgetTrees.count; ++i) {
        if (widgetTrees.entries[i])
            stack.push_back(widgetTrees.entries[i]);
        while (!stack.empty()) {
            UIwidget* w = stack.back();
            stack.pop_back();
            widgetIndex_.emplace(w->resourceId, w);
            // Children go on in reverse, so the first child is visited next.
            size_t mark = stack.size();
            for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
                stack.push_back(c);
            // Children A, B, C end up as C, B, A above the mark, so A is popped next; what lies
            // below the mark waits until this whole subtree is done.
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        }
    }
    indexed_ = true;
}

namespace {

// A load failure that is not a short read (a bad value in the file).
struct BadData {};

int16_t s16(QMBuffer& in) { return static_cast<int16_t>(in.readU16()); }

// Read as signed, a count with its top bit set turns negative: 0x7FFF is the largest that passes
// and 0x8000 fails the load.
int count16(QMBuffer& in)
{
    int16_t n = s16(in);
    if (n < 0)
        throw BadData{};
    return n;
}

std::vector<char16_t> units(QMBuffer& in, int n)
{
    // Checked before the vector is made, so a count the stream cannot cover fails without
    // allocating for it. The vector's extra last unit stays zero and terminates the text.
    if (in.remaining() < static_cast<int64_t>(n) * 2)
        throwIOException();
    std::vector<char16_t> out(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char16_t>(in.readU16());
    return out;
}

// A scale of the file, refused when it is not a number or beyond kMaxScale.
float scaleValue(QMBuffer& in)
{
    float v = in.readFloat();
    // Written as a negated range test because every comparison with a NaN is false; the plain
    // form, v below or v above, would let it through.
    if (!(v >= -uiformat::kMaxScale && v <= uiformat::kMaxScale))
        throw BadData{};
    return v;
}

uint32_t argb(QMBuffer& in)
{
    // Each declarator is finished before the next begins, which keeps the four reads in file
    // order. The bytes 80 FF 00 10 give 0x80FF0010.
    uint32_t a = in.readU8(), r = in.readU8(), g = in.readU8(), b = in.readU8();
    return a << 24 | r << 16 | g << 8 | b;
}

// Reads one table: the count, then each entry as soon as it exists. Any
// failure ends the table (entries read so far stay for the destructor).
template <class T, class ReadEntry>
bool readTable(QMBuffer& in, UIResourceTable<T>& table, ReadEntry&& readEntry)
{
    try {
        int n = count16(in);
        table.allocate(n);
        for (int i = 0; i < n; ++i) {
            // An entry reader reports failure either with null or by throwing; both leave the slot
            // unfilled and end the table.
            T* entry = readEntry(i);
            if (!entry)
                return false;
            table.entries[i] = entry;
        }
        return true;
    } catch (IOException* e) {
        // This exception travels as a pointer and has to be freed by whoever catches it; BadData
        // is thrown by value and needs no such care.
        deleteException(e);
        return false;
    } catch (BadData&) {
        return false;
    }
}

// Rebuilds a widget tree from nested records: a fixed head, a payload that depends on the kind, a
// child count and then the children. It holds only references, so stream and set must outlive it,
// and the set's strings, images, rectangles and fonts must be loaded already.
class WidgetReader {
public:
    WidgetReader(QMBuffer& in, UIResourceSet& set) : in_(in), set_(set) {}

    // Throws on a short read or bad data; the partly built widget is freed.
    UIwidget* read(int depth)
    {
        // A tree's root is read at depth 1, so 64 nested levels load and the 65th fails.
        if (depth > uiformat::kMaxTreeDepth)
            throw BadData{};
        uint16_t id = in_.readU16();
        UIrect r;
        r.x = s16(in_);
        r.y = s16(in_);
        r.w = s16(in_);
        r.h = s16(in_);
        uint8_t kf = in_.readU8();
        int kind = kf & uiformat::kKindMask;
        // A kind 10 payload comes before the children it refers to, so its ids and values are kept
        // here until those children have been read.
        std::vector<uint16_t> apIds;
        std::vector<std::array<uint16_t, 8>> apValues;
        std::unique_ptr<UIwidget> w(payload(kind, r, apIds, apValues));

        // These two flags are only ever cleared here, so they rest on what the constructor set.
        // The enabled bit without the visible bit leaves the widget with neither.
        if (!(kf & uiformat::kFlagVisible))
            w->flags &= ~(UIwidget::FlagVisible | UIwidget::FlagEnabled);
        if (!(kf & uiformat::kFlagEnabled))
            w->flags &= ~UIwidget::FlagEnabled;
        if (kf & uiformat::kFlagNoHit)
            w->flags |= UIwidget::FlagNoHit;
        if (kf & uiformat::kFlagModal)
            w->flags |= UIwidget::FlagModal;
        w->resourceId = id;

        // Children are linked behind the last one read (as addChild would
        // put them), so a widget with many children loads in linear time.
        int16_t nchild = s16(in_);
        UIwidget* last = nullptr;
        // This count does not go through count16: a negative one means no children rather than a
        // failed load.
        for (int i = 0; i < nchild; ++i) {
            UIwidget* child = read(depth + 1);
            // Linked straight after it is read, with nothing in between that can throw, so a
            // failure in a later sibling frees this child along with its parent.
            child->parent = w.get();
            (last ? last->nextSibling : w->firstChild) = child;
            last = child;
        }

        if (kind == uiformat::KindRecords) {
            // The records name direct children in child order; each search
            // starts at the child the record before it matched.
            UIwidgetAP* ap = static_cast<UIwidgetAP*>(w.get());
            UIwidget* from = w->firstChild;
            for (size_t i = 0; i < apIds.size(); ++i) {
                UIwidget* c = from;
                // The search begins at the last match itself, so several records in a row may name
                // the same child. A record that names only an earlier sibling finds nothing and
                // fails the load.
                while (c && c->resourceId != apIds[i])
                    c = c->nextSibling;
                if (!c)
                    throw BadData{};
                UIwidgetAP::Record rec;
                rec.child = c;
                for (int k = 0; k < 8; ++k)
                    rec.values[k] = apValues[i][k];
                ap->records.push_back(rec);
                from = c;
            }
        }
        return w.release();
    }

private:
    // Makes the widget for one kind and must consume exactly that kind's bytes, or everything
    // after it in the file is read out of step. The order in which a call's arguments are
    // evaluated is not fixed, so no call here takes more than one stream read among its arguments.
    UIwidget* payload(int kind, const UIrect& r, std::vector<uint16_t>& apIds,
                      std::vector<std::array<uint16_t, 8>>& apValues)
    {
        switch (kind) {
        case uiformat::KindPlain: return new UIwidget(r);
        case uiformat::KindImage: {
            QMSprite* sprite = set_.images.get(s16(in_));
            const UIrect* source = set_.rects.get(s16(in_));
            // A missing image is passed on as a null sprite, but the rectangle is dereferenced
            // below, so a missing one has to fail the load.
            if (!source)
                throw BadData{};
            return new UIwidgetI(r, sprite, *source);
        }
        case uiformat::KindColour: return new UIwidgetC(r, argb(in_));
        case uiformat::KindText: {
            std::vector<char16_t> text = units(in_, count16(in_));
            UIfont* font = set_.fonts.get(in_.readU16());
            uint16_t flags = in_.readU16();
            float scale = scaleValue(in_);
            uint8_t wobble = in_.readU8();
            std::unique_ptr<UIwidgetT> t;
            // The amplitude byte and the 16-bit period are in the file only when this byte is not
            // zero.
            if (wobble) {
                auto ht = std::make_unique<UIwidgetHT>(r, font, nullptr);
                ht->wobbleAmplitude = in_.readU8();
                ht->wobblePeriod = in_.readU16();
                t = std::move(ht);
            } else {
                t = std::make_unique<UIwidgetT>(r, font, nullptr);
            }
            t->setText(text.data(), false);
            t->textFlags = flags | (scale != 1.0f ? UITEXT_SCALED : 0u);
            t->scale = scale;
            return t.release();
        }
        case uiformat::KindImageMap3: {
            auto im = std::make_unique<UIwidgetIM>(r);
            for (int s = 0; s < 3; ++s) {
                im->states[s].replace = set_.images.get(in_.readU16());
                im->states[s].replacement = set_.images.get(in_.readU16());
            }
            // This kind stores three pairs, and the pressed state takes over the normal one's.
            im->states[UIwidgetIM::Pressed] = im->states[UIwidgetIM::Normal];
            return im.release();
        }
        case uiformat::KindScale: return new UIwidgetS(r);
        case uiformat::KindShape: {
            uint8_t shape = in_.readU8();
            uint8_t shapeFlags = in_.readU8();
            uint8_t lineWidth = in_.readU8();
            return new UIwidgetShape(r, shape, lineWidth, shapeFlags, argb(in_));
        }
        case uiformat::KindImageMap4: {
            auto im = std::make_unique<UIwidgetIM>(r);
            for (auto& st : im->states) {
                st.replace = set_.images.get(in_.readU16());
                st.replacement = set_.images.get(in_.readU16());
                st.rect = set_.rects.get(in_.readU16());
            }
            UIwidgetIM::Triple& pressed = im->states[UIwidgetIM::Pressed];
            // Without a picture of its own to replace, the pressed state borrows the normal pair
            // but keeps the rectangle just read for it.
            if (!pressed.replace) {
                pressed.replace = im->states[UIwidgetIM::Normal].replace;
                pressed.replacement = im->states[UIwidgetIM::Normal].replacement;
            }
            return im.release();
        }
        case uiformat::KindImageEx: {
            QMSprite* sprite = set_.images.get(s16(in_));
            const UIrect* source = set_.rects.get(s16(in_));
            if (!source)
                throw BadData{};
            auto img = std::make_unique<UIwidgetI>(r, sprite, *source);
            img->imageFlags = in_.readU16();
            // Each float is present only when its flag is set, the horizontal one first: flags
            // 0x18 bring two floats, 0x10 brings one, which is then the vertical scale.
            if (img->imageFlags & uiformat::kImageScaleX)
                img->scaleX = scaleValue(in_);
            if (img->imageFlags & uiformat::kImageScaleY)
                img->scaleY = scaleValue(in_);
            return img.release();
        }
        case uiformat::KindLabel: {
            int16_t t = s16(in_);
            // Declared outside the branch because text points into it until setText is called at
            // the end of the case.
            std::vector<char16_t> inline_;
            const char16_t* text;
            // The sign tells the two forms apart: -5 refers to string 5, while 5 is followed by
            // five units of inline text. String 0 cannot be referred to, since 0 means an inline
            // text of no length.
            if (t < 0) {
                // A reference that names no string shows an empty text.
                text = set_.strings.get(-static_cast<int>(t));
                if (!text)
                    text = u"";
            } else {
                inline_ = units(in_, t);
                text = inline_.data();
            }
            UIfont* font = set_.fonts.get(in_.readU16());
            uint16_t flags = in_.readU16();
            float scale = scaleValue(in_);
            // Opaque white stands when the file brings no colour.
            uint32_t colour = 0xFFFFFFFFu;
            if (flags & uiformat::kLabelColour)
                colour = argb(in_);
            uint8_t wobble = in_.readU8();
            std::unique_ptr<UIwidgetT> label;
            if (wobble) {
                auto ht = std::make_unique<UIwidgetHT>(r, font, nullptr);
                ht->wobbleAmplitude = in_.readU8();
                ht->wobblePeriod = in_.readU16();
                ht->textFlags = flags;
                ht->scale = scale;
                ht->maxScale = scale;
                label = std::move(ht);
            } else {
                label = std::make_unique<UIwidgetT>(r, font, nullptr);
                // A plain label is marked as scaled even at scale 1, unlike the kind 3 text, which
                // gets the mark only when its scale differs from 1.
                label->textFlags = flags | UITEXT_SCALED;
                label->scale = scale;
                label->maxScale = scale;
            }
            label->colour = colour;
            label->setText(text, false);
            return label.release();
        }
        case uiformat::KindRecords: {
            int n = count16(in_);
            // A record takes 18 bytes, a 16-bit id and eight 16-bit values, so 100 records need
            // 1800 bytes left. The check comes before the vectors grow.
            if (in_.remaining() < static_cast<int64_t>(n) * 18)
                throwIOException();
            for (int i = 0; i < n; ++i) {
                apIds.push_back(in_.readU16());
                std::array<uint16_t, 8> v{};
                for (uint16_t& x : v)
                    x = in_.readU16();
                apValues.push_back(v);
            }
            return new UIwidgetAP(r);
        }
        default: throw BadData{};
        }
    }

    QMBuffer& in_;
    UIResourceSet& set_;
};

// Decodes an embedded picture of `length` bytes at the stream's position and
// leaves the stream exactly after it, whatever the decoder consumed.
QMSprite* readEmbeddedImage(QMBuffer& in, uint32_t length)
{
    // Compared in 64 bits, so that a length of 0x80000000 or more counts as too long instead of
    // turning negative.
    if (static_cast<int64_t>(length) > in.remaining())
        return nullptr;
    int32_t start = in.position;
    std::unique_ptr<QMSprite> sprite(newSprite());
    if (!sprite)
        return nullptr;
    bool ok;
    // A stream that already lies in memory is decoded in place, which saves copying the picture.
    if (QMByteBuffer* mem = dynamic_cast<QMByteBuffer*>(&in)) {
        ok = sprite->loadFromMemory(mem->memory() + start, length);
    } else {
        // Read into memory first: the decoder then cannot run past the entry.
        std::vector<uint8_t> bytes(length);
        in.readBytes(bytes.data(), static_cast<int32_t>(length));
        ok = sprite->loadFromMemory(bytes.data(), length);
    }
    // Done whether or not the decoding worked. The seek offset is relative to the origin: with
    // start 250, length 50 and origin 100 it is 200, which is position 300.
    in.seek(start + static_cast<int32_t>(length) - in.origin);
    return ok ? sprite.release() : nullptr;
}

} // namespace

void UIResourceSet::importTranslation()
{
    // Nothing in the game sets the switch; the first language file found
    // replaces the texts it names.
    StringImporter importer;
    // Language 0 has no file looked for. The first file that opens ends the search, whatever the
    // import makes of its contents.
    for (int language = 1; language < kLanguageCount; ++language) {
        std::string path = std::string(name.c_str()) + languageName(language) + ".txt";
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            importer.importFile(f, *this);
            std::fclose(f);
            return;
        }
        importer.clear();
    }
}

bool UIResourceSet::load(QMBuffer& in)
{
    PixelBudget pixels(uiformat::kPixelBudget);
    // Keeps the budget in force until load returns, so embedded and recoloured pictures draw on
    // the same allowance.
    PixelBudget::Scope usePixels(pixels);
    bool ok = readTable(in, strings, [&](int) -> UIstring* {
        int n = count16(in);
        std::vector<char16_t> u = units(in, n);
        UIstring* s = new UIstring[n + 1];
        // Runs up to and including n, because units put the terminating zero there.
        for (int i = 0; i <= n; ++i)
            s[i] = u[i];
        return s;
    });
    // This has to come before the widgets are read, since a label that refers to a string takes
    // its text at that moment.
    if (ok && importStrings)
        importTranslation();
    // From here on each table is read only if all before it succeeded; after a failure the stream
    // position no longer marks the start of a table.
    ok = ok && readTable(in, images, [&](int index) -> QMSprite* {
             // Asked before each picture. The null ends the table, so a load stopped this way
             // returns false just like a damaged file.
             if (stopAsked && stopAsked())
                 return nullptr;
             int16_t ref = s16(in);
             // A negative reference means that a 32-bit length and the picture itself follow;
             // otherwise it is the index of the picture to recolour, followed by the matrix.
             // Picture 5 may thus name 0 to 4.
             if (ref < 0)
                 return readEmbeddedImage(in, in.readU32());
             ColourMatrix m;
             for (float& v : m.m)
                 v = in.readFloat();
             // A recoloured copy may only name an image read before it, and
             // holds as many pixels as its source.
             QMSprite* source = ref < index ? images.get(ref) : nullptr;
             if (!source || !PixelBudget::take(static_cast<uint64_t>(source->texWidth) * source->texHeight))
                 return nullptr;
             return source->cloneRecoloured(m);
         });
    ok = ok && readTable(in, rects, [&](int) -> UIrect* {
             UIrect r;
             r.x = s16(in);
             r.y = s16(in);
             r.w = s16(in);
             r.h = s16(in);
             return new UIrect(r);
         });
    ok = ok && readTable(in, fonts, [&](int) -> UIfont* {
             auto font = std::make_unique<UIfont>();
             font->read(in);
             // The font's own data is followed by one image index for each of its pages, which is
             // why the images must be loaded first.
             for (int p = 0; p < font->pageCount(); ++p)
                 font->setPage(p, images.get(s16(in)));
             return font.release();
         });
    ok = ok && readTable(in, widgetTrees, [&](int) -> UIwidget* { return WidgetReader(in, *this).read(1); });
    // Built only once all trees are complete, and in force just for the two reads that follow,
    // where resolveWidget can then look ids up without searching the trees.
    if (ok)
        indexWidgets();
    ok = ok && readTable(in, sequences, [&](int) -> UISequence* {
             auto s = std::make_unique<UISequence>();
             return s->read(in, *this) ? s.release() : nullptr;
         });
    ok = ok && readTable(in, eventLists, [&](int) -> UIeventList* {
             auto l = std::make_unique<UIeventList>();
             return l->read(in, *this) ? l.release() : nullptr;
         });
    // The game changes the trees from here on; the index would go stale.
    widgetIndex_.clear();
    indexed_ = false;
    return ok;
}
