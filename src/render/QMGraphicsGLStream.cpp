#include "render/QMGraphicsGLStream.h"

#include <GL/gl.h>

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

void GLCallStream::replay() const
{
    Reader r{words_.data()};
    const std::uint32_t* endOfCalls = words_.data() + words_.size();
    bool arrays = false;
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
        case Op::BindTexture: glBindTexture(GL_TEXTURE_2D, r.word()); break;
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
                setArrays(vertices_.data());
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
