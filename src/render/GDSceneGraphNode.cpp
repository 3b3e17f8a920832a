/*
 * Keeps a tree of nodes as singly linked sibling lists, holding one reference on each linked
 * child. Adding a child takes that reference and detaches the child from its old parent; removal
 * or the parent's destruction drops it.
 */
#include "render/GDSceneGraphNode.h"

#include <cstdlib>

GDSceneGraphNode::~GDSceneGraphNode()
{
    GDSceneGraphNode* child = firstChild_;
    firstChild_ = nullptr;
    while (child) {
        // Read before the release, which may delete the child.
        GDSceneGraphNode* next = child->nextSibling_;
        child->parent_ = nullptr;
        child->nextSibling_ = nullptr;
        child->release();
        child = next;
    }
    std::free(ownedBuffer);
}

void GDSceneGraphNode::visit(void (*visitor)(GDSceneGraphNode*, void*), void* context)
{
    if (visitor)
        visitor(this, context);
    // Tested after the visitor has run, so a visitor can set SkipChildren on a node to prune its
    // subtree.
    if (flags & SkipChildren)
        return;
    for (GDSceneGraphNode* c = firstChild_; c; c = c->nextSibling_)
        c->visit(visitor, context);
}

GDSceneGraphNode* GDSceneGraphNode::createInstance() const { return new GDSceneGraphNode(); }

GDSceneGraphNode* GDSceneGraphNode::clone() const
{
    GDSceneGraphNode* n = createInstance();
    n->flags = flags;
    return n;
}

void GDSceneGraphNode::addChildFront(GDSceneGraphNode* child)
{
    // A node already in a tree is moved rather than linked twice.
    if (!child || child == this)
        return;
    // Retained before the old parent lets go, whose release could otherwise drop the last
    // reference and delete the child.
    child->retain();
    if (child->parent_)
        child->parent_->removeChild(child);
    child->parent_ = this;
    child->nextSibling_ = firstChild_;
    firstChild_ = child;
}

void GDSceneGraphNode::addChild(GDSceneGraphNode* child)
{
    if (!child || child == this)
        return;
    child->retain();
    if (child->parent_)
        child->parent_->removeChild(child);
    child->parent_ = this;
    child->nextSibling_ = nullptr;
    // Following the address of each link lets an empty list and an append at the tail share one
    // path.
    GDSceneGraphNode** link = &firstChild_;
    while (*link)
        link = &(*link)->nextSibling_;
    *link = child;
}

bool GDSceneGraphNode::removeChild(GDSceneGraphNode* child)
{
    if (!child || child->parent_ != this)
        return false;
    for (GDSceneGraphNode** link = &firstChild_; *link; link = &(*link)->nextSibling_) {
        if (*link == child) {
            *link = child->nextSibling_;
            child->nextSibling_ = nullptr;
            child->parent_ = nullptr;
            // Comes after the unlinking because the child may no longer exist afterwards.
            child->release();
            return true;
        }
    }
    return false;
}
