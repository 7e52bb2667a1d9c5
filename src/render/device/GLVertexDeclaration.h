#pragma once
#include "render/device/GLFunctions.h"
#include "render/device/IGLResourceOwner.h"
#include "render/device/IVertexDeclaration.h"
#include "render/device/RenderTypes.h"

#include <vector>

// Where each vertex element lives (stream, offset) and which GL array it
// feeds. Elements of one stream are packed in role order.
class GLVertexDeclaration : public IVertexDeclaration {
public:
    enum Role { ROLE_POSITION, ROLE_NORMAL, ROLE_COLOR, ROLE_SECONDARY_COLOR, ROLE_TEXCOORD, ROLE_GENERIC };

    struct Element {
        Role role;
        int unitOrAttribute;  // texture unit or generic attribute number
        int format;
        int stream;
        int offset;
    };

    GLVertexDeclaration(IGLResourceOwner& owner, const VertexDeclarationDesc& desc);
    ~GLVertexDeclaration() override;

    void enableArrays(IVertexBuffer* const* streams, int numStreams) override;
    void disableArrays() override;

    const std::vector<Element>& getElements() const { return m_elements; }
    int getStride(int stream) const { return stream >= 0 && stream < 4 ? m_strides[stream] : 0; }

    // Components, GL type, bytes and normalisation of a VertexElementFormat.
    static void describeFormat(int format, int& components, GLenum& type, int& bytes, bool& normalised);

private:
    void add(Role role, int unitOrAttribute, int format, int stream);

    int m_numStreams;
    int m_strides[4] = {0, 0, 0, 0};
    std::vector<Element> m_elements;
    std::vector<int> m_enabledAttributes;
    IGLResourceOwner& m_owner;
};
