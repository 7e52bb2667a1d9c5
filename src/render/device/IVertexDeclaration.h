#pragma once

class IVertexBuffer;

class IVertexDeclaration {
public:
    virtual ~IVertexDeclaration() = default;
    // Enables and points the arrays of the bound streams.
    virtual void enableArrays(IVertexBuffer* const* streams, int numStreams) = 0;
    virtual void disableArrays() = 0;
};
