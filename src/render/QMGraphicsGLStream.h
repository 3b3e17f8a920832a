#pragma once
// The GL calls of the GL renderer, sent straight to GL or kept in order to be
// sent later. A frame kept whole can be compared with the frame on screen:
// when every call and every vertex is the same, the picture is the same and
// the frame need not be drawn or shown again.
//
// Only calls that change GL state or draw are kept; anything that reads GL
// back, uploads or makes objects must first stop the recording and replay
// what was kept, so GL sees every call in the order it was made.
#include <cstdint>
#include <vector>

class GLCallStream {
public:
    // One vertex of the vertex arrays: position, texel and colour, the floats
    // immediate mode holds, so the arrays draw the same picture.
    struct Vertex {
        float x, y, z, u, v, r, g, b, a;
    };

    bool recording() const { return recording_; }
    // Empties the stream and keeps every later call.
    void record();
    // Later calls go straight to GL again; what was kept stays until record.
    void stop() { recording_ = false; }
    // Sends every kept call to GL in order (the context must be current).
    // With grouping on, the draws between changes of any state but the bound
    // texture go in an order of their own: each quad or triangle moves up to
    // the last earlier draw with its texture when it overlaps nothing drawn
    // in between, so fewer textures are bound. Quads that do not overlap
    // touch no pixel in common, and those that do keep their order, so the
    // picture is the same either way.
    void replay();
    void setGrouping(bool on) { grouping_ = on; }
    bool grouping() const { return grouping_; }
    // Textures bound by the last replay (for tests and measurements).
    std::size_t texturesBound() const { return texturesBound_; }
    // Whether both hold the same calls with the same arguments and vertices.
    bool sameAs(const GLCallStream& other) const;
    void swap(GLCallStream& other) noexcept;
    void clear();
    std::size_t vertexCount() const { return vertices_.size(); }

    void enable(unsigned cap);
    void disable(unsigned cap);
    void blendFunc(unsigned source, unsigned dest);
    void alphaFunc(unsigned function, float reference);
    void depthFunc(unsigned function);
    void depthMask(bool on);
    void clearColor(float r, float g, float b, float a);
    void clearDepth(double d);
    void clear(unsigned bits);
    void viewport(int x, int y, int w, int h);
    void scissor(int x, int y, int w, int h);
    void matrixMode(unsigned mode);
    void loadIdentity();
    void ortho(double left, double right, double bottom, double top, double zNear, double zFar);
    void translate(float x, float y, float z);
    void pushMatrix();
    void popMatrix();
    void loadMatrix(const float m[16]);
    void clipPlane(unsigned plane, const double equation[4]);
    // glColor4ub of an ARGB colour.
    void colour(std::uint32_t argb);
    // Binds the texture and sets its filter: nearest, or linear. A picture
    // drawn 1:1 on whole pixels samples the same texels either way, and
    // nearest costs the rasteriser less; the filter is part of the bind, so a
    // texture drawn both ways groups as two.
    void bindTexture(unsigned name, bool nearest);
    void cullFace(unsigned mode);
    void frontFace(unsigned mode);
    void lineWidth(float width);
    void begin(unsigned mode);
    void end();
    void vertex(float x, float y, float z);
    void texCoord(float u, float v);
    void light(unsigned light, unsigned name, const float value[4]);
    void lightModel(unsigned name, int value);
    void lightModel(unsigned name, const float value[4]);
    // Draws count vertices from vertex, coloured and textured, as mode.
    void drawArrays(unsigned mode, const Vertex* vertices, int count);

    // The operations as they are kept, each followed by its arguments.
    enum class Op : std::uint32_t;

private:
    void put(Op op);
    void put(std::uint32_t word) { words_.push_back(word); }
    void putFloat(float f);
    void putDouble(double d);

    // The kept calls with their texture runs regrouped, into grouped_.
    void group();
    void send(const std::vector<std::uint32_t>& words, const std::vector<Vertex>& vertices);

    bool recording_ = false;
    bool grouping_ = true;
    std::size_t texturesBound_ = 0;
    std::vector<std::uint32_t> words_;
    std::vector<Vertex> vertices_;
    // Scratch of the grouping, kept to spare allocations frame after frame.
    std::vector<std::uint32_t> groupedWords_;
    std::vector<Vertex> groupedVertices_;
};
