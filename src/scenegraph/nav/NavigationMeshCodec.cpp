/*
 * Converts a navigation mesh to and from a little-endian stream of 32-bit words: magic, version,
 * normal, u and v axes, cube size, the three counts, all vertex coordinates, then per node its
 * height, index count, vertex indices and connections. encipher zero-pads the stream to 16-byte
 * blocks, encrypts it with AES-CBC and hex-encodes it; decipher undoes these steps, and
 * deserialize rebuilds the mesh, checking every count against the words left before using it.
 */
#include "scenegraph/nav/NavigationMeshCodec.h"

#include "base/io/AesCbcCipher.h"

#include <cstring>

namespace navmeshcodec {

namespace {

int hexDigit(char c) {
    // Lowercase only: an uppercase digit returns -1 and makes fromHex fail.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void putWord(std::vector<uint8_t>& out, uint32_t w) {
    // Lowest byte first: 0x11223344 is written as 44 33 22 11.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

void putFloat(std::vector<uint8_t>& out, float f) {
    uint32_t w;
    // Copies the float's bit pattern, which real() copies back unchanged.
    std::memcpy(&w, &f, 4);
    putWord(out, w);
}

// Reads words from the plaintext; every read checks what is left.
class WordReader {
public:
    // Trailing bytes short of a whole word are never read: 10 bytes give 2 words.
    WordReader(const uint8_t* data, size_t size) : m_data(data), m_words(size / 4) {}

    size_t left() const { return m_words - m_next; }
    bool word(uint32_t& w) {
        if (m_next >= m_words) return false;
        const uint8_t* p = m_data + 4 * m_next++;
        // The top byte is widened to uint32_t first so the shift by 24 stays unsigned.
        w = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        return true;
    }
    bool integer(int32_t& i) {
        uint32_t w;
        if (!word(w)) return false;
        // Same bits read as signed, so a -1 border written by serialize reads back as -1.
        i = static_cast<int32_t>(w);
        return true;
    }
    bool real(float& f) {
        uint32_t w;
        if (!word(w)) return false;
        std::memcpy(&f, &w, 4);
        return true;
    }
    bool vector(Vector3& v) { return real(v.x) && real(v.y) && real(v.z); }

private:
    const uint8_t* m_data;
    size_t m_words;
    size_t m_next = 0;
};

}  // namespace

bool fromHex(const std::string& text, std::vector<uint8_t>& bytes) {
    // Odd length fails at once; on a bad digit, bytes keeps what was converted before it.
    if (text.size() % 2 != 0) return false;
    bytes.resize(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

std::string toHex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return text;
}

std::vector<uint8_t> serialize(const NavigationMesh& mesh) {
    std::vector<uint8_t> out;
    putWord(out, kMagic);
    putWord(out, kVersion);
    for (const Vector3& v : {mesh.getNormal(), mesh.getUAxis(), mesh.getVAxis()}) {
        putFloat(out, v.x);
        putFloat(out, v.y);
        putFloat(out, v.z);
    }
    putFloat(out, mesh.getCubeSize());
    // Counts go out as their bits; the index count is the total pool size across nodes.
    putWord(out, static_cast<uint32_t>(mesh.getNumVertices()));
    putWord(out, static_cast<uint32_t>(mesh.getNumNodes()));
    putWord(out, static_cast<uint32_t>(mesh.getNumIndicesUsed()));
    for (int i = 0; i < 3 * mesh.getNumVertices(); ++i) putFloat(out, mesh.getVertices()[i]);
    for (int n = 0; n < mesh.getNumNodes(); ++n) {
        const INavigationMeshNode& node = mesh.getNode(n);
        putFloat(out, node.getHeight());
        putWord(out, static_cast<uint32_t>(node.getNumIndices()));
        for (int j = 0; j < node.getNumIndices(); ++j) putWord(out, static_cast<uint32_t>(node.getVertexIndices()[j]));
        for (int j = 0; j < node.getNumIndices(); ++j) putWord(out, static_cast<uint32_t>(node.getConnections()[j]));
    }
    return out;
}

RefPtr<NavigationMesh> deserialize(const std::string& name, const uint8_t* data, size_t size, std::string& error) {
    WordReader in(data, size);
    uint32_t magic = 0, version = 0;
    if (!in.word(magic) || magic != kMagic) {
        error = "not a navigation mesh (wrong key or damaged data)";
        return nullptr;
    }
    if (!in.word(version) || version != kVersion) {
        error = "unknown version " + std::to_string(version);
        return nullptr;
    }
    NavigationMesh::Axes axes;
    int32_t vertices = 0, nodes = 0, indices = 0;
    if (!in.vector(axes.normal) || !in.vector(axes.uAxis) || !in.vector(axes.vAxis) || !in.real(axes.cubeSize) ||
        !in.integer(vertices) || !in.integer(nodes) || !in.integer(indices)) {
        error = "the data ends in the header";
        return nullptr;
    }
    // Each vertex takes three words and each node at least two: counts the
    // data cannot hold are refused before anything is made from them.
    if (vertices < 0 || nodes < 0 || indices < 0 || static_cast<uint64_t>(vertices) * 3 > in.left() ||
        static_cast<uint64_t>(nodes) * 2 > in.left() - static_cast<uint64_t>(vertices) * 3) {
        error = "counts beyond the data (" + std::to_string(vertices) + " vertices, " + std::to_string(nodes) +
                " nodes)";
        return nullptr;
    }
    // Header counts become the capacities, so addNode drops a node whose indices pass the declared
    // index total.
    RefPtr<NavigationMesh> mesh(new NavigationMesh(name, axes, vertices, nodes, indices));
    for (int32_t i = 0; i < vertices; ++i) {
        Vector3 p;
        // Cannot run out: the vertex words were checked above.
        in.vector(p);
        mesh->addVertex(p.x, p.y, p.z);
    }
    // Fixed buffers; k is checked against kMaxIndicesPerNode before anything is read into them.
    int32_t vi[kMaxIndicesPerNode], ci[kMaxIndicesPerNode];
    for (int32_t n = 0; n < nodes; ++n) {
        float height = 0.0f;
        int32_t k = 0;
        if (!in.real(height) || !in.integer(k)) {
            error = "the data ends in node " + std::to_string(n);
            return nullptr;
        }
        if (k < 0 || k > kMaxIndicesPerNode) {
            error = "node " + std::to_string(n) + " has " + std::to_string(k) + " indices";
            return nullptr;
        }
        // Both the k vertex indices and the k connections must still be present, so the unchecked
        // reads below succeed.
        if (static_cast<size_t>(k) * 2 > in.left()) {
            error = "the data ends in node " + std::to_string(n);
            return nullptr;
        }
        for (int32_t j = 0; j < k; ++j) in.integer(vi[j]);
        for (int32_t j = 0; j < k; ++j) in.integer(ci[j]);
        mesh->addNode(k, vi, ci, height);
    }
    return mesh;
}

std::string encipher(const NavigationMesh& mesh, const ArchiveKey::Bytes& key) {
    std::vector<uint8_t> data = serialize(mesh);
    // Zero-pads to whole 16-byte blocks: an empty mesh serializes to 15 words, 60 bytes, padded to
    // 64.
    data.resize((data.size() + 15) / 16 * 16, 0);
    AesCbcCipher cipher(key);
    // Encrypts in place; failure yields an empty string.
    if (!cipher.encrypt(data.data(), data.size(), data.data())) return std::string();
    return toHex(data);
}

RefPtr<NavigationMesh> decipher(const std::string& name, const std::string& hexText, const ArchiveKey::Bytes& key,
                                std::string& error) {
    std::vector<uint8_t> data;
    if (!fromHex(hexText, data)) {
        error = "the embedded data is not lowercase hexadecimal text";
        return nullptr;
    }
    if (data.empty() || data.size() % 16 != 0) {
        error = "the embedded data is not whole cipher blocks (" + std::to_string(data.size()) + " bytes)";
        return nullptr;
    }
    AesCbcCipher cipher(key);
    if (!cipher.decrypt(data.data(), data.size(), data.data())) {
        error = "the embedded data cannot be deciphered";
        return nullptr;
    }
    // The zero padding stays after the mesh words; deserialize reads only what the counts name and
    // ignores it.
    return deserialize(name, data.data(), data.size(), error);
}

}  // namespace navmeshcodec
