#pragma once
// Base of the 3D scene objects: a reference-counted node with an owned
// buffer and a child list. Children are retained when added and released
// when removed or when the node goes away.

#include <cstdint>

#include "engine/ULRefCounted.h"

class GDSceneGraphNode : public ULRefCounted {
public:
    enum : std::uint8_t { SkipChildren = 0x01 };

    GDSceneGraphNode() = default;
    ~GDSceneGraphNode() override;

    // Calls the visitor on this node and, unless SkipChildren is set, on
    // every descendant, parents before children.
    virtual void visit(void (*visitor)(GDSceneGraphNode* node, void* context), void* context);
    // A new node of the same kind with default contents.
    virtual GDSceneGraphNode* createInstance() const;
    virtual int getType() const { return 0; }
    // A node of the same kind with this node's flags; children are not copied.
    virtual GDSceneGraphNode* clone() const;
    virtual void addChildFront(GDSceneGraphNode* child);
    virtual void addChild(GDSceneGraphNode* child);
    // Unlinks and releases a child of this node (which may delete it);
    // false when it was not a child.
    virtual bool removeChild(GDSceneGraphNode* child);
    // A slot kinds of node may answer through; no kind of this program
    // does, so every node answers 0.
    virtual int extensionHook() { return 0; }
    GDSceneGraphNode* parent() const { return parent_; }
    GDSceneGraphNode* firstChild() const { return firstChild_; }
    GDSceneGraphNode* nextSibling() const { return nextSibling_; }

    std::uint8_t flags = 0;

protected:
    // Memory that belongs to the node and is freed with it (malloc'ed).
    void* ownedBuffer = nullptr;

private:
    GDSceneGraphNode* parent_ = nullptr;
    GDSceneGraphNode* nextSibling_ = nullptr;
    GDSceneGraphNode* firstChild_ = nullptr;
};
