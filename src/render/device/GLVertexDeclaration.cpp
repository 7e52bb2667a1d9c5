/*
 * Turns a vertex declaration description into a packed element list and points the OpenGL vertex
 * arrays at the bound buffers. The constructor walks the description in a fixed order, and add
 * gives each usable element the current stride of its stream as its offset, so that order fixes
 * the layout. enableArrays binds each element's stream buffer and sets the fixed-function or
 * generic attribute pointer from describeFormat. disableArrays turns the same arrays off and must
 * follow enableArrays, since the generic attributes it disables are the ones enableArrays
 * collected.
 */
#include "render/device/GLVertexDeclaration.h"

#include "render/device/GLVertexBuffer.h"

using namespace gldevice;

// Gives what the GL pointer calls need for a format. Only the _NORM formats are normalised, so
// UBYTE4 and UBYTE4_B stay unnormalised integers. Any value the switch does not list yields 0
// bytes, which add treats as no element.
void GLVertexDeclaration::describeFormat(int format, int& components, GLenum& type, int& bytes, bool& normalised) {
    normalised = false;
    switch (format) {
    case VEF_FLOAT1: components = 1; type = GL_FLOAT; bytes = 4; break;
    case VEF_FLOAT2: components = 2; type = GL_FLOAT; bytes = 8; break;
    case VEF_FLOAT3: components = 3; type = GL_FLOAT; bytes = 12; break;
    case VEF_FLOAT4: components = 4; type = GL_FLOAT; bytes = 16; break;
    case VEF_SHORT2: components = 2; type = GL_SHORT; bytes = 4; break;
    case VEF_SHORT4: components = 4; type = GL_SHORT; bytes = 8; break;
    case VEF_UBYTE4: components = 4; type = GL_UNSIGNED_BYTE; bytes = 4; break;
    case VEF_SHORT2_NORM: components = 2; type = GL_SHORT; bytes = 4; normalised = true; break;
    case VEF_SHORT4_NORM: components = 4; type = GL_SHORT; bytes = 8; normalised = true; break;
    case VEF_UBYTE4_NORM: components = 4; type = GL_UNSIGNED_BYTE; bytes = 4; normalised = true; break;
    case VEF_UBYTE4_B: components = 4; type = GL_UNSIGNED_BYTE; bytes = 4; break;
    case VEF_BYTE4_NORM: components = 4; type = GL_BYTE; bytes = 4; normalised = true; break;
    case VEF_HALF2: components = 2; type = GL_HALF_FLOAT; bytes = 4; break;
    default: components = 0; type = GL_FLOAT; bytes = 0; break;
    }
}

void GLVertexDeclaration::add(Role role, int unitOrAttribute, int format, int stream) {
    int components, bytes;
    GLenum type;
    bool normalised;
    describeFormat(format, components, type, bytes, normalised);
    // Formats describeFormat does not know add no element and no stride.
    if (bytes == 0) return;
    // Out-of-range streams are clamped to the nearest valid one: with two streams, stream 5
    // becomes 1 and -1 becomes 0.
    if (stream >= m_numStreams) stream = m_numStreams - 1;
    if (stream < 0) stream = 0;
    // The offset is the stream's stride so far, then the stride grows: position FLOAT3, normal
    // FLOAT3 and colour UBYTE4_NORM on stream 0 get offsets 0, 12 and 24 and a stride of 28.
    m_elements.push_back({role, unitOrAttribute, format, stream, m_strides[stream]});
    m_strides[stream] += bytes;
}

GLVertexDeclaration::~GLVertexDeclaration() { m_owner.resourceDestroyed(this); }

GLVertexDeclaration::GLVertexDeclaration(IGLResourceOwner& owner, const VertexDeclarationDesc& desc)
    : m_owner(owner) {
    // Clamped to 1..4 because m_strides has four slots: 0 gives 1, and 6 gives 4.
    m_numStreams = desc.numStreams < 1 ? 1 : (desc.numStreams > 4 ? 4 : desc.numStreams);
    add(ROLE_POSITION, 0, desc.position.format, desc.position.stream);
    // Blend weights, blend indices, tangent and binormal go to generic attributes 1, 7, 14 and 15.
    add(ROLE_GENERIC, 1, desc.blendWeights.format, desc.blendWeights.stream);
    add(ROLE_NORMAL, 0, desc.normal.format, desc.normal.stream);
    add(ROLE_COLOR, 0, desc.color.format, desc.color.stream);
    add(ROLE_SECONDARY_COLOR, 0, desc.secondaryColor.format, desc.secondaryColor.stream);
    add(ROLE_GENERIC, 7, desc.blendIndices.format, desc.blendIndices.stream);
    // Texture coordinate sets stop at the first VEF_NONE, so a set after a gap is never added; the
    // extra attributes below stop the same way.
    for (int i = 0; i < 4 && desc.texCoords[i].format != VEF_NONE; ++i)
        add(ROLE_TEXCOORD, i, desc.texCoords[i].format, desc.texCoords[i].stream);
    add(ROLE_GENERIC, 14, desc.tangent.format, desc.tangent.stream);
    add(ROLE_GENERIC, 15, desc.binormal.format, desc.binormal.stream);
    for (int i = 0; i < 4 && desc.attributes[i].format != VEF_NONE; ++i)
        add(ROLE_GENERIC, desc.attributes[i].attribute, desc.attributes[i].format, desc.attributes[i].stream);
}

void GLVertexDeclaration::enableArrays(IVertexBuffer* const* streams, int numStreams) {
    // GL_ARRAY_BUFFER is rebound only when an element's buffer differs from the previous one's;
    // anyBound forces the first bind even when that id is 0. A stream that is null or at or beyond
    // numStreams binds 0.
    GLuint bound = 0;
    bool anyBound = false;
    for (const Element& e : m_elements) {
        GLuint id = 0;
        if (e.stream < numStreams && streams[e.stream])
            id = static_cast<GLVertexBuffer*>(streams[e.stream])->getGLId();
        if (!anyBound || id != bound) {
            gl.BindBuffer(GL_ARRAY_BUFFER, id);
            bound = id;
            anyBound = true;
        }
        int components, bytes;
        GLenum type;
        bool normalised;
        describeFormat(e.format, components, type, bytes, normalised);
        const GLsizei stride = m_strides[e.stream];
        // With a buffer bound, the pointer argument is read as a byte offset into it, so the
        // element offset is passed as a pointer value.
        const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(e.offset));
        switch (e.role) {
        case ROLE_POSITION:
            gl.EnableClientState(GL_VERTEX_ARRAY);
            gl.VertexPointer(components, type, stride, offset);
            break;
        case ROLE_NORMAL:
            gl.EnableClientState(GL_NORMAL_ARRAY);
            // No component count is passed: normals are always three.
            gl.NormalPointer(type, stride, offset);
            break;
        case ROLE_COLOR:
            gl.EnableClientState(GL_COLOR_ARRAY);
            // Colours with fewer than 3 components are widened to 3, the smallest count the colour
            // array takes.
            gl.ColorPointer(components < 3 ? 3 : components, type, stride, offset);
            break;
        case ROLE_SECONDARY_COLOR:
            gl.EnableClientState(GL_SECONDARY_COLOR_ARRAY);
            gl.SecondaryColorPointer(3, type, stride, offset);
            break;
        case ROLE_TEXCOORD:
            // Texture coordinates go through the client active unit, which is set back to unit 0
            // afterwards so later client calls land on unit 0.
            gl.ClientActiveTexture(GL_TEXTURE0 + e.unitOrAttribute);
            gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.TexCoordPointer(components, type, stride, offset);
            gl.ClientActiveTexture(GL_TEXTURE0);
            break;
        case ROLE_GENERIC:
            gl.EnableVertexAttribArray(e.unitOrAttribute);
            gl.VertexAttribPointer(e.unitOrAttribute, components, type, normalised ? GL_TRUE : GL_FALSE, stride, offset);
            // Kept so disableArrays turns off exactly the attributes enabled here.
            m_enabledAttributes.push_back(e.unitOrAttribute);
            break;
        }
    }
}

void GLVertexDeclaration::disableArrays() {
    for (const Element& e : m_elements) {
        switch (e.role) {
        case ROLE_POSITION: gl.DisableClientState(GL_VERTEX_ARRAY); break;
        case ROLE_NORMAL: gl.DisableClientState(GL_NORMAL_ARRAY); break;
        case ROLE_COLOR: gl.DisableClientState(GL_COLOR_ARRAY); break;
        case ROLE_SECONDARY_COLOR: gl.DisableClientState(GL_SECONDARY_COLOR_ARRAY); break;
        default: break;
        }
    }
    // Only the coordinate arrays this declaration enabled: nothing else in
    // the device leaves one enabled.
    bool anyTexCoord = false;
    for (const Element& e : m_elements) {
        if (e.role != ROLE_TEXCOORD) continue;
        gl.ClientActiveTexture(GL_TEXTURE0 + e.unitOrAttribute);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        anyTexCoord = true;
    }
    if (anyTexCoord) gl.ClientActiveTexture(GL_TEXTURE0);
    for (int a : m_enabledAttributes) gl.DisableVertexAttribArray(a);
    m_enabledAttributes.clear();
    // GL leaves the current colour undefined after drawing with a colour array, so it is reset to
    // opaque white for draws that follow without one.
    gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
}
