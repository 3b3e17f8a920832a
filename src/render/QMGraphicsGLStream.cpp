#include "render/QMGraphicsGLStream.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

enum class GLCallStream::Op : std::uint32_t {
    Enable,
    Disable,
    BlendFunc,
    AlphaFunc,
    DepthFunc,
    DepthMask,
    ClearColor,
    ClearDepth,
    Clear,
    Viewport,
    Scissor,
    MatrixMode,
    LoadIdentity,
    Ortho,
    Translate,
    PushMatrix,
    PopMatrix,
    LoadMatrix,
    ClipPlane,
    Colour,
    BindTexture,
    CullFace,
    FrontFace,
    LineWidth,
    Begin,
    End,
    Vertex,
    TexCoord,
    Light,
    LightModelInt,
    LightModelFloats,
    DrawArrays,
};

namespace {

void setArrays(const GLCallStream::Vertex* v)
{
    const GLsizei stride = sizeof(GLCallStream::Vertex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, &v->x);
    glTexCoordPointer(2, GL_FLOAT, stride, &v->u);
    glColorPointer(4, GL_FLOAT, stride, &v->r);
}

void clearArrays()
{
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Reads the kept words back in the order they were put.
struct Reader {
    const std::uint32_t* at;
    std::uint32_t word() { return *at++; }
    GLenum en() { return static_cast<GLenum>(*at++); }
    GLint integer() { return static_cast<GLint>(*at++); }
    float f()
    {
        float v;
        std::memcpy(&v, at++, sizeof v);
        return v;
    }
    double d()
    {
        double v;
        std::memcpy(&v, at, sizeof v);
        at += 2;
        return v;
    }
};

} // namespace

void GLCallStream::record()
{
    clear();
    recording_ = true;
}

void GLCallStream::clear()
{
    words_.clear();
    vertices_.clear();
}

bool GLCallStream::sameAs(const GLCallStream& other) const
{
    return words_ == other.words_ && vertices_.size() == other.vertices_.size() &&
           (vertices_.empty() ||
            std::memcmp(vertices_.data(), other.vertices_.data(), vertices_.size() * sizeof(Vertex)) == 0);
}

void GLCallStream::swap(GLCallStream& other) noexcept
{
    std::swap(recording_, other.recording_);
    words_.swap(other.words_);
    vertices_.swap(other.vertices_);
}

void GLCallStream::put(Op op) { words_.push_back(static_cast<std::uint32_t>(op)); }

void GLCallStream::putFloat(float f)
{
    std::uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    words_.push_back(w);
}

void GLCallStream::putDouble(double d)
{
    std::uint32_t w[2];
    std::memcpy(w, &d, sizeof w);
    words_.push_back(w[0]);
    words_.push_back(w[1]);
}

// Words of arguments that follow each operation.
int argumentWords(GLCallStream::Op op)
{
    using O = GLCallStream::Op;
    switch (op) {
    case O::LoadIdentity:
    case O::PushMatrix:
    case O::PopMatrix:
    case O::End: return 0;
    case O::BlendFunc:
    case O::AlphaFunc:
    case O::ClearDepth:
    case O::TexCoord:
    case O::LightModelInt: return 2;
    case O::Translate:
    case O::Vertex:
    case O::DrawArrays: return 3;
    case O::ClearColor:
    case O::Viewport:
    case O::Scissor: return 4;
    case O::LightModelFloats: return 5;
    case O::Light: return 6;
    case O::ClipPlane: return 9;
    case O::Ortho: return 12;
    case O::LoadMatrix: return 16;
    default: return 1;
    }
}

void GLCallStream::group()
{
    groupedWords_.clear();
    groupedVertices_.clear();
    const std::uint32_t* w = words_.data();
    const std::size_t n = words_.size();
    const auto op = [&](std::size_t i) { return static_cast<Op>(w[i]); };
    const auto putDraw = [&](std::uint32_t mode, std::uint32_t first, std::uint32_t count) {
        groupedWords_.insert(groupedWords_.end(), {static_cast<std::uint32_t>(Op::DrawArrays), mode,
                                                   static_cast<std::uint32_t>(groupedVertices_.size()), count});
        groupedVertices_.insert(groupedVertices_.end(), vertices_.begin() + first, vertices_.begin() + first + count);
    };
    // A quad or triangle of a run, with its texture and its bounding box.
    struct Piece {
        std::uint32_t first, count, mode;
        std::int64_t texture; // -1: the one bound before the run
        float x0, y0, x1, y1;
        int next; // the next piece of its group
    };
    struct Group {
        std::int64_t texture;
        std::uint32_t mode;
        int head, tail;
        float x0, y0, x1, y1;
    };
    std::vector<Piece> pieces;
    std::vector<Group> groups;
    const auto overlap = [](const auto& a, const auto& b) {
        return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
    };
    // How many groups a piece looks back over for its texture.
    constexpr std::size_t kLookBack = 64;

    std::size_t i = 0;
    while (i < n) {
        const bool runStarts = op(i) == Op::Enable && w[i + 1] == GL_TEXTURE_2D;
        if (!runStarts) {
            if (op(i) == Op::DrawArrays)
                putDraw(w[i + 1], w[i + 2], w[i + 3]);
            else
                groupedWords_.insert(groupedWords_.end(), w + i, w + i + 1 + argumentWords(op(i)));
            i += 1 + static_cast<std::size_t>(argumentWords(op(i)));
            continue;
        }
        // A run: texturing on, then only textures bound and quads or
        // triangles drawn, every other state as it stands.
        pieces.clear();
        groups.clear();
        std::int64_t bound = -1;
        while (i < n) {
            if (op(i) == Op::Enable && w[i + 1] == GL_TEXTURE_2D) {
                i += 2;
            } else if (op(i) == Op::BindTexture) {
                bound = w[i + 1];
                i += 2;
            } else if (op(i) == Op::DrawArrays && (w[i + 1] == GL_QUADS || w[i + 1] == GL_TRIANGLES) &&
                       w[i + 3] % (w[i + 1] == GL_QUADS ? 4u : 3u) == 0) {
                const std::uint32_t size = w[i + 1] == GL_QUADS ? 4u : 3u;
                for (std::uint32_t f = w[i + 2]; f < w[i + 2] + w[i + 3]; f += size) {
                    Piece p{f, size, w[i + 1], bound, 0, 0, 0, 0, -1};
                    p.x0 = p.x1 = vertices_[f].x;
                    p.y0 = p.y1 = vertices_[f].y;
                    for (std::uint32_t k = f + 1; k < f + size; ++k) {
                        p.x0 = std::min(p.x0, vertices_[k].x);
                        p.x1 = std::max(p.x1, vertices_[k].x);
                        p.y0 = std::min(p.y0, vertices_[k].y);
                        p.y1 = std::max(p.y1, vertices_[k].y);
                    }
                    const int index = static_cast<int>(pieces.size());
                    pieces.push_back(p);
                    // Into the latest group of its texture, when nothing
                    // drawn after that group overlaps it.
                    Group* into = nullptr;
                    for (std::size_t g = groups.size(); g-- > 0 && groups.size() - g <= kLookBack;) {
                        Group& gr = groups[g];
                        if (gr.texture == p.texture && gr.mode == p.mode) {
                            into = &gr;
                            break;
                        }
                        bool blocked = false;
                        if (overlap(gr, p))
                            for (int q = gr.head; q >= 0 && !blocked; q = pieces[static_cast<std::size_t>(q)].next)
                                blocked = overlap(pieces[static_cast<std::size_t>(q)], p);
                        if (blocked)
                            break;
                    }
                    if (!into) {
                        groups.push_back({p.texture, p.mode, index, index, p.x0, p.y0, p.x1, p.y1});
                        continue;
                    }
                    pieces[static_cast<std::size_t>(into->tail)].next = index;
                    into->tail = index;
                    into->x0 = std::min(into->x0, p.x0);
                    into->y0 = std::min(into->y0, p.y0);
                    into->x1 = std::max(into->x1, p.x1);
                    into->y1 = std::max(into->y1, p.y1);
                }
                i += 4;
            } else {
                break;
            }
        }
        groupedWords_.insert(groupedWords_.end(), {static_cast<std::uint32_t>(Op::Enable), GL_TEXTURE_2D});
        std::int64_t sent = -1;
        for (const Group& g : groups) {
            if (g.texture >= 0 && g.texture != sent) {
                groupedWords_.insert(groupedWords_.end(), {static_cast<std::uint32_t>(Op::BindTexture),
                                                           static_cast<std::uint32_t>(g.texture)});
                sent = g.texture;
            }
            const auto first = static_cast<std::uint32_t>(groupedVertices_.size());
            for (int q = g.head; q >= 0; q = pieces[static_cast<std::size_t>(q)].next) {
                const Piece& p = pieces[static_cast<std::size_t>(q)];
                groupedVertices_.insert(groupedVertices_.end(), vertices_.begin() + p.first,
                                        vertices_.begin() + p.first + p.count);
            }
            groupedWords_.insert(groupedWords_.end(), {static_cast<std::uint32_t>(Op::DrawArrays), g.mode, first,
                                                       static_cast<std::uint32_t>(groupedVertices_.size()) - first});
        }
        // What follows the run draws with the texture the run left bound.
        if (bound >= 0 && bound != sent)
            groupedWords_.insert(groupedWords_.end(),
                                 {static_cast<std::uint32_t>(Op::BindTexture), static_cast<std::uint32_t>(bound)});
    }
}

void GLCallStream::replay()
{
    if (grouping_) {
        group();
        send(groupedWords_, groupedVertices_);
    } else {
        send(words_, vertices_);
    }
}

void GLCallStream::send(const std::vector<std::uint32_t>& words, const std::vector<Vertex>& vertices)
{
    Reader r{words.data()};
    const std::uint32_t* endOfCalls = words.data() + words.size();
    bool arrays = false;
    texturesBound_ = 0;
    while (r.at < endOfCalls) {
        switch (static_cast<Op>(r.word())) {
        case Op::Enable: glEnable(r.en()); break;
        case Op::Disable: glDisable(r.en()); break;
        case Op::BlendFunc: {
            GLenum s = r.en();
            glBlendFunc(s, r.en());
            break;
        }
        case Op::AlphaFunc: {
            GLenum f = r.en();
            glAlphaFunc(f, r.f());
            break;
        }
        case Op::DepthFunc: glDepthFunc(r.en()); break;
        case Op::DepthMask: glDepthMask(r.word() ? GL_TRUE : GL_FALSE); break;
        case Op::ClearColor: {
            float c[4] = {r.f(), r.f(), r.f(), r.f()};
            glClearColor(c[0], c[1], c[2], c[3]);
            break;
        }
        case Op::ClearDepth: glClearDepth(r.d()); break;
        case Op::Clear: glClear(static_cast<GLbitfield>(r.word())); break;
        case Op::Viewport:
        case Op::Scissor: {
            const bool viewport = r.at[-1] == static_cast<std::uint32_t>(Op::Viewport);
            GLint v[4] = {r.integer(), r.integer(), r.integer(), r.integer()};
            if (viewport)
                glViewport(v[0], v[1], v[2], v[3]);
            else
                glScissor(v[0], v[1], v[2], v[3]);
            break;
        }
        case Op::MatrixMode: glMatrixMode(r.en()); break;
        case Op::LoadIdentity: glLoadIdentity(); break;
        case Op::Ortho: {
            double v[6] = {r.d(), r.d(), r.d(), r.d(), r.d(), r.d()};
            glOrtho(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        }
        case Op::Translate: {
            float v[3] = {r.f(), r.f(), r.f()};
            glTranslatef(v[0], v[1], v[2]);
            break;
        }
        case Op::PushMatrix: glPushMatrix(); break;
        case Op::PopMatrix: glPopMatrix(); break;
        case Op::LoadMatrix: {
            float m[16];
            for (float& v : m)
                v = r.f();
            glLoadMatrixf(m);
            break;
        }
        case Op::ClipPlane: {
            GLenum plane = r.en();
            double e[4] = {r.d(), r.d(), r.d(), r.d()};
            glClipPlane(plane, e);
            break;
        }
        case Op::Colour: {
            std::uint32_t c = r.word();
            glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
                       static_cast<GLubyte>(c >> 24));
            break;
        }
        case Op::BindTexture:
            glBindTexture(GL_TEXTURE_2D, r.word());
            ++texturesBound_;
            break;
        case Op::CullFace: glCullFace(r.en()); break;
        case Op::FrontFace: glFrontFace(r.en()); break;
        case Op::LineWidth: glLineWidth(r.f()); break;
        case Op::Begin: glBegin(r.en()); break;
        case Op::End: glEnd(); break;
        case Op::Vertex: {
            float v[3] = {r.f(), r.f(), r.f()};
            glVertex3f(v[0], v[1], v[2]);
            break;
        }
        case Op::TexCoord: {
            float v[2] = {r.f(), r.f()};
            glTexCoord2f(v[0], v[1]);
            break;
        }
        case Op::Light: {
            GLenum id = r.en(), name = r.en();
            float v[4] = {r.f(), r.f(), r.f(), r.f()};
            glLightfv(id, name, v);
            break;
        }
        case Op::LightModelInt: {
            GLenum name = r.en();
            glLightModeli(name, r.integer());
            break;
        }
        case Op::LightModelFloats: {
            GLenum name = r.en();
            float v[4] = {r.f(), r.f(), r.f(), r.f()};
            glLightModelfv(name, v);
            break;
        }
        case Op::DrawArrays: {
            // Every batch of the frame sits in one array, pointed at once.
            GLenum mode = r.en();
            GLint first = r.integer();
            GLsizei count = r.integer();
            if (!arrays) {
                setArrays(vertices.data());
                arrays = true;
            }
            glDrawArrays(mode, first, count);
            break;
        }
        }
    }
    if (arrays)
        clearArrays();
}

// Each call: straight to GL, or kept as its operation and arguments.

void GLCallStream::enable(unsigned cap)
{
    if (!recording_)
        return glEnable(cap);
    put(Op::Enable);
    put(cap);
}

void GLCallStream::disable(unsigned cap)
{
    if (!recording_)
        return glDisable(cap);
    put(Op::Disable);
    put(cap);
}

void GLCallStream::blendFunc(unsigned source, unsigned dest)
{
    if (!recording_)
        return glBlendFunc(source, dest);
    put(Op::BlendFunc);
    put(source);
    put(dest);
}

void GLCallStream::alphaFunc(unsigned function, float reference)
{
    if (!recording_)
        return glAlphaFunc(function, reference);
    put(Op::AlphaFunc);
    put(function);
    putFloat(reference);
}

void GLCallStream::depthFunc(unsigned function)
{
    if (!recording_)
        return glDepthFunc(function);
    put(Op::DepthFunc);
    put(function);
}

void GLCallStream::depthMask(bool on)
{
    if (!recording_)
        return glDepthMask(on ? GL_TRUE : GL_FALSE);
    put(Op::DepthMask);
    put(on ? 1u : 0u);
}

void GLCallStream::clearColor(float r, float g, float b, float a)
{
    if (!recording_)
        return glClearColor(r, g, b, a);
    put(Op::ClearColor);
    putFloat(r);
    putFloat(g);
    putFloat(b);
    putFloat(a);
}

void GLCallStream::clearDepth(double d)
{
    if (!recording_)
        return glClearDepth(d);
    put(Op::ClearDepth);
    putDouble(d);
}

void GLCallStream::clear(unsigned bits)
{
    if (!recording_)
        return glClear(bits);
    put(Op::Clear);
    put(bits);
}

void GLCallStream::viewport(int x, int y, int w, int h)
{
    if (!recording_)
        return glViewport(x, y, w, h);
    put(Op::Viewport);
    for (int v : {x, y, w, h})
        put(static_cast<std::uint32_t>(v));
}

void GLCallStream::scissor(int x, int y, int w, int h)
{
    if (!recording_)
        return glScissor(x, y, w, h);
    put(Op::Scissor);
    for (int v : {x, y, w, h})
        put(static_cast<std::uint32_t>(v));
}

void GLCallStream::matrixMode(unsigned mode)
{
    if (!recording_)
        return glMatrixMode(mode);
    put(Op::MatrixMode);
    put(mode);
}

void GLCallStream::loadIdentity()
{
    if (!recording_)
        return glLoadIdentity();
    put(Op::LoadIdentity);
}

void GLCallStream::ortho(double left, double right, double bottom, double top, double zNear, double zFar)
{
    if (!recording_)
        return glOrtho(left, right, bottom, top, zNear, zFar);
    put(Op::Ortho);
    for (double v : {left, right, bottom, top, zNear, zFar})
        putDouble(v);
}

void GLCallStream::translate(float x, float y, float z)
{
    if (!recording_)
        return glTranslatef(x, y, z);
    put(Op::Translate);
    putFloat(x);
    putFloat(y);
    putFloat(z);
}

void GLCallStream::pushMatrix()
{
    if (!recording_)
        return glPushMatrix();
    put(Op::PushMatrix);
}

void GLCallStream::popMatrix()
{
    if (!recording_)
        return glPopMatrix();
    put(Op::PopMatrix);
}

void GLCallStream::loadMatrix(const float m[16])
{
    if (!recording_)
        return glLoadMatrixf(m);
    put(Op::LoadMatrix);
    for (int i = 0; i < 16; ++i)
        putFloat(m[i]);
}

void GLCallStream::clipPlane(unsigned plane, const double equation[4])
{
    if (!recording_)
        return glClipPlane(plane, equation);
    put(Op::ClipPlane);
    put(plane);
    for (int i = 0; i < 4; ++i)
        putDouble(equation[i]);
}

void GLCallStream::colour(std::uint32_t c)
{
    if (!recording_)
        return glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
                          static_cast<GLubyte>(c >> 24));
    put(Op::Colour);
    put(c);
}

void GLCallStream::bindTexture(unsigned name)
{
    if (!recording_)
        return glBindTexture(GL_TEXTURE_2D, name);
    put(Op::BindTexture);
    put(name);
}

void GLCallStream::cullFace(unsigned mode)
{
    if (!recording_)
        return glCullFace(mode);
    put(Op::CullFace);
    put(mode);
}

void GLCallStream::frontFace(unsigned mode)
{
    if (!recording_)
        return glFrontFace(mode);
    put(Op::FrontFace);
    put(mode);
}

void GLCallStream::lineWidth(float width)
{
    if (!recording_)
        return glLineWidth(width);
    put(Op::LineWidth);
    putFloat(width);
}

void GLCallStream::begin(unsigned mode)
{
    if (!recording_)
        return glBegin(mode);
    put(Op::Begin);
    put(mode);
}

void GLCallStream::end()
{
    if (!recording_)
        return glEnd();
    put(Op::End);
}

void GLCallStream::vertex(float x, float y, float z)
{
    if (!recording_)
        return glVertex3f(x, y, z);
    put(Op::Vertex);
    putFloat(x);
    putFloat(y);
    putFloat(z);
}

void GLCallStream::texCoord(float u, float v)
{
    if (!recording_)
        return glTexCoord2f(u, v);
    put(Op::TexCoord);
    putFloat(u);
    putFloat(v);
}

void GLCallStream::light(unsigned id, unsigned name, const float value[4])
{
    if (!recording_)
        return glLightfv(id, name, value);
    put(Op::Light);
    put(id);
    put(name);
    for (int i = 0; i < 4; ++i)
        putFloat(value[i]);
}

void GLCallStream::lightModel(unsigned name, int value)
{
    if (!recording_)
        return glLightModeli(name, value);
    put(Op::LightModelInt);
    put(name);
    put(static_cast<std::uint32_t>(value));
}

void GLCallStream::lightModel(unsigned name, const float value[4])
{
    if (!recording_)
        return glLightModelfv(name, value);
    put(Op::LightModelFloats);
    put(name);
    for (int i = 0; i < 4; ++i)
        putFloat(value[i]);
}

void GLCallStream::drawArrays(unsigned mode, const Vertex* vertices, int count)
{
    if (count <= 0)
        return;
    if (!recording_) {
        setArrays(vertices);
        glDrawArrays(mode, 0, count);
        clearArrays();
        return;
    }
    put(Op::DrawArrays);
    put(mode);
    put(static_cast<std::uint32_t>(vertices_.size()));
    put(static_cast<std::uint32_t>(count));
    vertices_.insert(vertices_.end(), vertices, vertices + count);
}
