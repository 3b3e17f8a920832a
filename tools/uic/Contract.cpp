/*
 * Checks the compiled layout against rules held as YAML maps and collects a message for each rule
 * that fails. checkContract hands the rules one by one to a single Checker, whose run() finds the
 * entry a rule names, resolves the name to a number and calls the check for that kind of entry. A
 * check that finds a breach throws Broken, which ends the rule there, so a rule gives at most one
 * message. run() catches it and adds the source file, the entry and the reason. The layout itself
 * is not changed.
 */
#include "Contract.h"

#include <functional>
#include <map>
#include <set>

#include "ui/UIFormat.h"

namespace uic {

namespace {

struct Broken {
    std::string message;
};

// Throws, so code after a range test may use the index it guards. Being noreturn, it also lets
// number() end without a return value.
[[noreturn]] void broken(const std::string& m) { throw Broken{m}; }

// The widget type letters of the rules, as the game's classes see them.
std::string typeOf(const Widget& w)
{
    // These strings are compared with the type names written in the rules, so a changed spelling
    // here breaks the rules that use it. A wobbling text is HT, and a rule asking for T refuses
    // it.
    switch (w.kind()) {
    case uiformat::KindPlain: return "plain";
    case uiformat::KindImage:
    case uiformat::KindImageEx: return "I";
    case uiformat::KindColour: return "C";
    case uiformat::KindText:
    case uiformat::KindLabel: return w.wobble ? "HT" : "T";
    case uiformat::KindImageMap3:
    case uiformat::KindImageMap4: return "IM";
    case uiformat::KindScale: return "S";
    case uiformat::KindShape: return "shape";
    case uiformat::KindRecords: return "AP";
    default: return "?";
    }
}

// A power of two has one bit set, which v & (v - 1) clears: 64 & 63 is 0, but 96 & 95 is 64. Zero
// would pass the bit test, hence v > 0.
bool isPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Refers to the caller's input without copying it, so that input must outlive the checker. errors
// starts null and must be set before run().
struct Checker {
    const ContractInput& in;
    const ContractRule* rule = nullptr;

    // ---- subjects ----

    int number(const YAML::Node& n, const std::string& ns) const
    {
        if (!n.IsScalar())
            broken("names no entry");
        const std::string& s = n.Scalar();
        char* end = nullptr;
        // Base 0 takes decimal, hexadecimal and octal, so "0x10" is 16 and "010" is 8. *end is 0
        // only when the whole text was used: "12a" falls through to the name table. An empty text
        // also stops at its end, so it is tested for separately.
        long v = std::strtol(s.c_str(), &end, 0);
        if (!s.empty() && *end == 0)
            return static_cast<int>(v);
        auto t = in.names.tables.find(ns);
        if (t != in.names.tables.end()) {
            auto it = t->second.find(s);
            if (it != t->second.end())
                return it->second;
        }
        broken("no entry is named '" + s + "'");
    }

    // The widget the game finds for a tree number or a widget id, with its
    // tree, depth first the way the reader walks.
    const Widget* widget(int v, int* treeOut = nullptr) const
    {
        // A number below the tree count means a tree, a larger one a widget id. With 40 trees, 39
        // gives the root of tree 39, and 40 starts the search for id 40. A placeholder tree has no
        // source file and yields null, although treeOut is already set by then.
        const auto& trees = in.file.trees;
        if (v >= 0 && v < static_cast<int>(trees.size())) {
            if (treeOut)
                *treeOut = v;
            return trees[v].origin.file.empty() ? nullptr : &trees[v].root;
        }
        for (size_t t = 0; t < trees.size(); ++t) {
            if (trees[t].origin.file.empty())
                continue;
            // Ids are compared in 16 bits, so a number stored as negative still matches: -25536
            // finds id 40000. If two widgets share an id, the one in the lowest tree wins.
            if (const Widget* w = findIn(trees[t].root, static_cast<uint16_t>(v))) {
                if (treeOut)
                    *treeOut = static_cast<int>(t);
                return w;
            }
        }
        return nullptr;
    }

    static const Widget* findIn(const Widget& w, uint16_t id)
    {
        if (w.id == id)
            return &w;
        for (const Widget& c : w.children)
            if (const Widget* f = findIn(c, id))
                return f;
        return nullptr;
    }

    static bool contains(const Widget& outer, const Widget* inner)
    {
        // Compares addresses, not ids, so a different widget with the same id does not count as
        // inside.
        if (&outer == inner)
            return true;
        for (const Widget& c : outer.children)
            if (contains(c, inner))
                return true;
        return false;
    }

    // ---- event lists and sequences ----

    // Whether list `list` (or a list it runs) sends screen event `event`.
    bool listSends(int list, int event, std::set<int>& seen) const
    {
        const auto& lists = in.file.eventLists;
        // seen holds the lists already entered. Lists can run each other in a circle, say 3 runs 5
        // and 5 runs 3, and without the set the recursion would not end. Answering false for a
        // list met again loses nothing, since the first visit searches its commands.
        if (list < 0 || list >= static_cast<int>(lists.size()) || !seen.insert(list).second)
            return false;
        for (const Command& c : lists[list].commands) {
            // The widget field of a command has several uses: for EvUser it holds the event
            // number, for EvSystem the number of the list to run.
            if (c.code == uiformat::EvUser && c.widget == event)
                return true;
            if (c.code == uiformat::EvSystem && listSends(c.widget, event, seen))
                return true;
        }
        return false;
    }

    bool listSends(int list, int event) const
    {
        // Each question needs a fresh set; one kept from an earlier event would make the lists in
        // it answer false.
        std::set<int> seen;
        return listSends(list, event, seen);
    }

    // Every widget a list (or a list it runs) gives a click id.
    void armedBy(int list, std::set<int>& seen, std::set<int>& widgets) const
    {
        const auto& lists = in.file.eventLists;
        if (list < 0 || list >= static_cast<int>(lists.size()) || !seen.insert(list).second)
            return;
        for (const Command& c : lists[list].commands) {
            if (c.code == uiformat::EvClick || c.code == uiformat::EvClickPersistent)
                widgets.insert(c.widget);
            if (c.code == uiformat::EvSystem)
                armedBy(c.widget, seen, widgets);
        }
    }

    std::set<int> everyArmedWidget() const
    {
        std::set<int> widgets;
        for (size_t l = 0; l < in.file.eventLists.size(); ++l) {
            // Starts from every list, whether or not something runs it, so the result is what
            // could be armed at some time, not what is armed at once.
            std::set<int> seen;
            armedBy(static_cast<int>(l), seen, widgets);
        }
        return widgets;
    }

    // ---- the rules ----

    void checkString(int index, const YAML::Node& r)
    {
        // Flags such as nonEmpty and noTags count by being present: yaml-cpp tests whether the
        // node is defined, so "nonEmpty: false" demands the same as true.
        const auto& strings = in.file.strings;
        if (index < 0 || index >= static_cast<int>(strings.size()))
            broken("does not exist");
        const std::u16string& u = strings[index].units;
        if (r["nonEmpty"] && u.empty())
            broken("must not be empty");
        if (YAML::Node f = r["format"]) {
            // Exactly the conversions listed, in order; "%%" is a plain percent sign.
            std::string want = f.Scalar(), got;
            // Reduces the string to its conversions, without flags, width and precision: "%-5.2f
            // of %d, 10%%" gives "%f%d", which must equal the rule's text. An empty format in the
            // rule therefore forbids conversions altogether.
            for (size_t i = 0; i < u.size(); ++i) {
                if (u[i] != u'%')
                    continue;
                size_t j = i + 1;
                while (j < u.size() && (u[j] == u'-' || u[j] == u'+' || u[j] == u' ' || u[j] == u'0' ||
                                        (u[j] >= u'1' && u[j] <= u'9') || u[j] == u'.'))
                    ++j;
                // The two signs must be adjacent to count as plain; "%5%" is taken as a conversion
                // and adds "%%" to got.
                if (j < u.size() && u[j] == u'%' && j == i + 1) {
                    i = j;
                    continue;
                }
                got += '%';
                if (j < u.size())
                    got += static_cast<char>(u[j]);
                i = j;
            }
            if (got != want)
                broken("must hold exactly the conversions \"" + want + "\", not \"" + got + "\"");
        }
        if (r["noTags"])
            for (char16_t c : u)
                if (c == u'[')
                    broken("is shown without markup, so it must hold no [tags]");
        // Counts UTF-16 units, so a character stored as a surrogate pair takes two. A string
        // exactly at the limit passes.
        if (YAML::Node m = r["maxUnits"])
            if (u.size() > m.as<size_t>())
                broken("is shown where at most " + m.Scalar() + " units are kept, so it must not be longer, not " +
                       std::to_string(u.size()));
    }

    void checkImage(int index, const YAML::Node& r)
    {
        const auto& images = in.file.images;
        if (index < 0 || index >= static_cast<int>(images.size()))
            broken("does not exist");
        // The size vectors run parallel to the image list, so the range test above covers them
        // too, provided the caller filled in one entry per image.
        int w = in.imageWidth[index], h = in.imageHeight[index];
        std::string size = std::to_string(w) + " x " + std::to_string(h);
        if (YAML::Node s = r["size"])
            if (w != s[0].as<int>() || h != s[1].as<int>())
                broken("must be " + s[0].Scalar() + " x " + s[1].Scalar() + ", not " + size);
        if (YAML::Node s = r["minHeight"])
            if (h < s.as<int>())
                broken("must be at least " + s.Scalar() + " high, not " + std::to_string(h));
        if (r["wraps"] && !isPow2(w))
            broken("is drawn wrapping, so its width must be a power of two, not " + std::to_string(w));
        if (YAML::Node s = r["sameSizeAs"]) {
            int other = number(s, "img");
            if (other < 0 || other >= static_cast<int>(images.size()) || in.imageWidth[other] != w ||
                in.imageHeight[other] != h)
                broken("shares its rectangles with image " + std::to_string(other) + ", so both must be the same size");
        }
        // Looks in turn at recoloured images, font pages, widgets and event lists. by is filled
        // once and then keeps the later searches from replacing it, so the message names one user
        // even when there are more.
        if (r["unreferenced"]) {
            // The game deletes and replaces it: a reference would keep a dead picture.
            std::string by;
            for (size_t i = 0; i < images.size() && by.empty(); ++i)
                if (images[i].ref == index)
                    by = "recoloured image " + std::to_string(i);
            for (size_t f = 0; f < in.file.fonts.size() && by.empty(); ++f)
                for (int16_t p : in.file.fonts[f].pageImages)
                    if (p == index)
                        by = "font " + std::to_string(f);
            std::function<void(const Widget&)> walk = [&](const Widget& x) {
                bool uses =
                    ((x.kind() == uiformat::KindImage || x.kind() == uiformat::KindImageEx) && x.image == index);
                // An image map has 12 entries. For KindImageMap3 they all count; for KindImageMap4
                // entries 2, 5, 8 and 11, where k % 3 is 2, are not taken as image numbers.
                if (x.kind() == uiformat::KindImageMap3 || x.kind() == uiformat::KindImageMap4)
                    for (int k = 0; k < 12; ++k)
                        uses =
                            uses || (x.maps[k] == index && (x.kind() == uiformat::KindImageMap4 ? k % 3 != 2 : true));
                if (uses && by.empty())
                    by = "widget " + std::to_string(x.id);
                for (const Widget& c : x.children)
                    walk(c);
            };
            for (const TreeEntry& t : in.file.trees)
                walk(t.root);
            for (size_t l = 0; l < in.file.eventLists.size() && by.empty(); ++l)
                for (const Command& c : in.file.eventLists[l].commands)
                    if (c.code == uiformat::EvImage && c.value == index)
                        by = "event list " + std::to_string(l);
            if (!by.empty())
                broken("is replaced at start-up, so nothing may show it, but " + by + " does");
        }
    }

    void checkRect(int index, const YAML::Node& r)
    {
        const auto& rects = in.file.rects;
        if (index < 0 || index >= static_cast<int>(rects.size()))
            broken("does not exist");
        const RectEntry& e = rects[index];
        // The far edges may touch the border: x 64 with w 64 fits an image 128 wide, x 65 does
        // not. The image number is tested first because it indexes the size vectors.
        auto inImage = [&](int img) {
            if (img < 0 || img >= static_cast<int>(in.file.images.size()))
                broken("names image " + std::to_string(img) + ", which does not exist");
            if (e.x < 0 || e.y < 0 || e.x + e.w > in.imageWidth[img] || e.y + e.h > in.imageHeight[img])
                broken("must lie inside image " + std::to_string(img) + " (" + std::to_string(in.imageWidth[img]) +
                       " x " + std::to_string(in.imageHeight[img]) + ")");
        };
        if (YAML::Node i = r["in"]) {
            if (i.IsSequence())
                for (const YAML::Node& x : i)
                    inImage(number(x, "img"));
            else
                inImage(number(i, "img"));
        }
        if (YAML::Node i = r["spans"]) {
            int img = number(i, "img");
            // The order of the conditions matters: the image number is tested before it indexes
            // imageWidth. For an image 256 wide the rect needs x 0 and w 256; y and h are free.
            if (e.x != 0 || img < 0 || img >= static_cast<int>(in.file.images.size()) || e.w != in.imageWidth[img])
                broken("is repeated from x 0, so it must start at 0 and span the width of image " +
                       std::to_string(img));
        }
    }

    void checkWidget(const Widget& w, int tree, const YAML::Node& r)
    {
        if (YAML::Node t = r["type"])
            if (t.Scalar() != typeOf(w))
                broken("must be of type " + t.Scalar() + ", not " + typeOf(w));
        int n = static_cast<int>(w.children.size());
        if (YAML::Node c = r["minChildren"])
            if (n < c.as<int>())
                broken("needs at least " + c.Scalar() + " children, has " + std::to_string(n));
        if (YAML::Node c = r["maxChildren"])
            if (n > c.as<int>())
                broken("may have at most " + c.Scalar() + " children, has " + std::to_string(n));
        if (YAML::Node c = r["childTypes"])
            for (const auto& kv : c) {
                // Rules count children from 1, so child 1 is children[0]. The range test must come
                // first, as k - 1 is used as an index below.
                int k = kv.first.as<int>();
                if (k < 1 || k > n)
                    broken("needs a child " + std::to_string(k) + " of type " + kv.second.Scalar());
                if (typeOf(w.children[k - 1]) != kv.second.Scalar())
                    broken("child " + std::to_string(k) + " must be of type " + kv.second.Scalar() + ", not " +
                           typeOf(w.children[k - 1]));
            }
        if (YAML::Node c = r["chain"]) {
            // A chain of first children this deep below the widget.
            const Widget* x = &w;
            // A chain of 2 needs children[0].children[0] to exist; siblings of the first child do
            // not matter. The message gives the whole depth asked for, not the level where the
            // walk stopped.
            for (int d = 0; d < c.as<int>(); ++d) {
                if (x->children.empty())
                    broken("needs a first child " + std::to_string(c.as<int>()) + " levels down");
                x = &x->children[0];
            }
        }
        if (YAML::Node c = r["childChains"]) {
            // Every direct child has a first-child chain this deep.
            for (int k = 0; k < n; ++k) {
                // A widget without children passes, as there is no child to test; a rule that
                // needs some must also give minChildren.
                const Widget* x = &w.children[k];
                for (int d = 0; d < c.as<int>(); ++d) {
                    if (x->children.empty())
                        broken("child " + std::to_string(k + 1) + " needs a first child " + std::to_string(d + 1) +
                               " levels down");
                    x = &x->children[0];
                }
            }
        }
        if (YAML::Node c = r["childrenOfType"])
            for (int k = 0; k < n; ++k)
                if (typeOf(w.children[k]) != c.Scalar() || !w.children[k].children.empty())
                    broken("child " + std::to_string(k + 1) + " must be a childless " + c.Scalar());
        bool visible = (w.kindFlags & uiformat::kFlagVisible) != 0;
        if (r["hidden"] && visible)
            broken("must be hidden in the file");
        if (r["visible"] && !visible)
            broken("must be visible in the file");
        if (YAML::Node t = r["tile"])
            checkTile(w, t[0].as<int>(), t[1].as<int>(), number(t[2], "img"));
        if (r["neverAttached"]) {
            for (size_t s = 0; s < in.file.sequences.size(); ++s)
                for (const Track& tr : in.file.sequences[s].tracks) {
                    // A track may name a tree or a widget id, so widget() resolves it first. A
                    // target that is w or lies below it breaks the rule; a number that finds
                    // nothing is passed over.
                    int t2 = -1;
                    const Widget* target = widget(tr.widget, &t2);
                    if (target && contains(w, target))
                        broken("is drawn by hand and must never be attached, but sequence " + std::to_string(s) +
                               " shows it");
                }
        }
        if (r["soleClickable"] || r["notArmed"]) {
            std::set<int> armed = everyArmedWidget();
            // self exempts the starting widget. soleClickable starts with true, so w itself may be
            // armed; notArmed starts with false and tests w as well, and it decides when both
            // flags are given. Ids below the tree count are skipped, since widget() reads such
            // numbers as trees.
            std::function<void(const Widget&, bool)> walk = [&](const Widget& x, bool self) {
                if (!self && armed.count(x.id) && x.id >= in.file.trees.size())
                    broken("must be the only clickable widget of its subtree, but its descendant " +
                           std::to_string(x.id) + " is armed");
                for (const Widget& c : x.children)
                    walk(c, false);
            };
            walk(w, !r["notArmed"]);
        }
        if (YAML::Node s = r["minSize"])
            if (w.w < s[0].as<int>() || w.h < s[1].as<int>())
                broken("must be at least " + s[0].Scalar() + " x " + s[1].Scalar());
        (void)tree;
    }

    void checkTile(const Widget& root, int cols, int rows, int image)
    {
        auto at = [](int c, int r) { return "column " + std::to_string(c) + " row " + std::to_string(r); };
        if (static_cast<int>(root.children.size()) != cols)
            broken("tile shape: the root needs one child per column (" + std::to_string(cols) + "), has " +
                   std::to_string(root.children.size()));
        const Widget* firstBox = nullptr;
        for (int k = 0; k < cols; ++k) {
            int c = cols - 1 - k; // the first column child is the last column
            const Widget& col = root.children[k];
            if (static_cast<int>(col.children.size()) != rows)
                broken("tile shape: column " + std::to_string(c) + " needs one cell box per row (" +
                       std::to_string(rows) + "), has " + std::to_string(col.children.size()));
            for (int j = 0; j < rows; ++j) {
                // Rows lie in reverse like the columns: with 3 rows, j 0 is row 2. c and r serve
                // only the messages; the tests go by child index.
                int r = rows - 1 - j;
                const Widget& box = col.children[j];
                if (!firstBox)
                    firstBox = &box;
                if (box.children.empty() || typeOf(box.children[0]) != "I")
                    broken("tile shape: the cell box of " + at(c, r) + " needs a picture widget as its first child");
                const Widget& pic = box.children[0];
                if (pic.image != image)
                    broken("tile shape: the picture of " + at(c, r) + " shows image " + std::to_string(pic.image) +
                           ", not the sheet " + std::to_string(image));
                // Must come before the lookup below, because a picture may carry a rect number
                // that is not in the list.
                if (pic.rect < 0 || pic.rect >= static_cast<int>(in.file.rects.size()))
                    broken("tile shape: the picture of " + at(c, r) + " has no source rect");
                const RectEntry& s = in.file.rects[pic.rect];
                if (s.x < 0 || s.y < 0 || s.x + s.w > in.imageWidth[image] || s.y + s.h > in.imageHeight[image])
                    broken("tile shape: the cell of " + at(c, r) + " lies outside the sheet");
            }
        }
        // firstBox is the box of the last column and last row, the first one the loops meet. It
        // stays null when the rule asks for 0 columns or 0 rows, and then there is no size to
        // test.
        if (firstBox && (firstBox->w != 72 || firstBox->h != 36))
            broken("tile shape: the cell boxes are the tile size, 72 x 36, not " + std::to_string(firstBox->w) + " x " +
                   std::to_string(firstBox->h));
    }

    void checkEvent(int index, const YAML::Node& r)
    {
        const auto& lists = in.file.eventLists;
        if (index < 0 || index >= static_cast<int>(lists.size()))
            broken("does not exist");
        if (YAML::Node s = r["sends"])
            if (!listSends(index, s.as<int>()))
                broken("must send screen event " + s.Scalar());
        if (r["startsNoSequence"]) {
            std::set<int> seen;
            // Follows the lists that this one runs, because a sequence started in one of those
            // starts just as well. seen ends the walk when lists run each other.
            std::function<void(int)> walk = [&](int l) {
                if (l < 0 || l >= static_cast<int>(lists.size()) || !seen.insert(l).second)
                    return;
                for (const Command& c : lists[l].commands) {
                    if (c.code == uiformat::EvSequence)
                        broken("runs every step, so it must start no sequence");
                    if (c.code == uiformat::EvSystem)
                        walk(c.widget);
                }
            };
            walk(index);
        }
    }

    void checkSequence(int index, const YAML::Node& r)
    {
        const auto& seqs = in.file.sequences;
        if (index < 0 || index >= static_cast<int>(seqs.size()))
            broken("does not exist");
        const SequenceEntry& s = seqs[index];
        if (YAML::Node e = r["sends"]) {
            bool found = false;
            for (const Track& t : s.tracks)
                for (const Key& k : t.keys)
                    found = found || (k.eventList >= 0 && listSends(k.eventList, e.as<int>()));
            if (!found)
                broken("must send screen event " + e.Scalar());
        }
        if (YAML::Node e = r["endsSending"]) {
            // Finds the latest key time over all tracks and whether a key at that time sends the
            // event. A later key clears sends, one at the same time can only add to it: keys at 10
            // (sends), 20 (silent) and 20 (sends) give true, and a silent key at 30 turns that to
            // false. The keys need not be sorted.
            int last = -1;
            bool sends = false;
            for (const Track& t : s.tracks)
                for (const Key& k : t.keys)
                    if (k.time >= last) {
                        if (k.time > last)
                            sends = false;
                        last = k.time;
                        sends = sends || (k.eventList >= 0 && listSends(k.eventList, e.as<int>()));
                    }
            if (!sends)
                broken("must send screen event " + e.Scalar() + " at its last key");
        }
        if (YAML::Node t = r["tracks"]) {
            // Compares the track's number directly, so a track that moves a widget inside the tree
            // by its own id does not count.
            int want = number(t, "tree");
            bool found = false;
            for (const Track& tr : s.tracks)
                found = found || tr.widget == want;
            if (!found)
                broken("must move " + t.Scalar());
        }
    }

    void run(const ContractRule& rule)
    {
        this->rule = &rule;
        const YAML::Node& r = rule.node;
        // Both are filled in as more becomes known, so the handlers can name what was found before
        // the failure. While where is empty, the message starts with the rule's own file instead.
        std::string subject, where;
        try {
            if (!r.IsMap())
                broken("a rule is a map");
            if (YAML::Node n = r["layout"]) {
                subject = "the layout";
                int trees = static_cast<int>(in.file.trees.size());
                if (YAML::Node t = r["trees"])
                    if (trees < t[0].as<int>() || trees > t[1].as<int>())
                        broken("needs between " + t[0].Scalar() + " and " + t[1].Scalar() + " trees, has " +
                               std::to_string(trees));
                return;
            }
            struct Subject {
                const char* key;
                const char* ns;
                const char* word;
            };
            // Tried in this order, and the first key present decides, so a rule naming two entries
            // is checked for the earlier one. ns picks the name table, word is the text for
            // messages.
            static const Subject subjects[] = {{"string", "str", "string"},    {"image", "img", "image"},
                                               {"rect", "rect", "rect"},       {"tree", "tree", "tree"},
                                               {"widget", "wid", "widget"},    {"event", "evl", "event list"},
                                               {"sequence", "seq", "sequence"}};
            for (const Subject& s : subjects) {
                YAML::Node n = r[s.key];
                if (!n)
                    continue;
                // Set before number() runs, so that a name missing from the table still shows in
                // the message; replaced once the number is known.
                subject = std::string(s.word) + " " + (n.IsScalar() ? n.Scalar() : "?");
                int v = number(n, s.ns);
                std::string table = s.ns;
                if (table == "wid") {
                    int tree = -1;
                    const Widget* w = widget(v, &tree);
                    subject = "widget " + std::to_string(v) +
                              (n.Scalar() != std::to_string(v) ? " '" + n.Scalar() + "'" : "");
                    if (!w)
                        broken("is in no tree");
                    where = in.fileOf("tree", tree);
                    checkWidget(*w, tree, r);
                } else {
                    // fileOf is asked before the check below has tested the range, so it must cope
                    // with a number beyond the end of its table.
                    subject = std::string(s.word) + " " + std::to_string(v) +
                              (n.Scalar() != std::to_string(v) ? " '" + n.Scalar() + "'" : "");
                    where = in.fileOf(table, v);
                    if (table == "str")
                        checkString(v, r);
                    else if (table == "img")
                        checkImage(v, r);
                    else if (table == "rect")
                        checkRect(v, r);
                    else if (table == "tree") {
                        const Widget* w = widget(v);
                        if (!w)
                            broken("is only a placeholder");
                        checkWidget(*w, v, r);
                    } else if (table == "evl")
                        checkEvent(v, r);
                    else
                        checkSequence(v, r);
                }
                return;
            }
            broken("names no entry (string, image, rect, tree, widget, event, sequence or layout)");
        } catch (Broken& b) {
            // The result reads like "menu.yaml: string 12 'title': must not be empty (reason)
            // [rule of rules.yaml]". The part in round brackets is left out when the rule gives no
            // why.
            std::string rl = r["why"] ? " (" + r["why"].Scalar() + ")" : "";
            errors->push_back((where.empty() ? rule.file : where) + ": " + (subject.empty() ? "rule" : subject) + ": " +
                              b.message + rl + " [rule of " + rule.file + "]");
        } catch (YAML::Exception& e) {
            // A value of the wrong shape, such as a word where as<int>() wants a number, costs
            // only this rule; the next ones still run.
            errors->push_back(rule.file + ": " + subject + ": the rule is not well formed: " + e.what());
        }
    }

    std::vector<std::string>* errors = nullptr;
};

} // namespace

void checkContract(const std::vector<ContractRule>& rules, const ContractInput& in, std::vector<std::string>& errors)
{
    // The braces fill members by position, so in has to stay the first member of Checker.
    Checker c{in};
    c.errors = &errors;
    for (const ContractRule& r : rules)
        c.run(r);
}

} // namespace uic
