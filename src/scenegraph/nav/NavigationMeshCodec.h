#pragma once
#include "base/io/ArchiveKey.h"
#include "base/util/RefPtr.h"
#include "scenegraph/nav/NavigationMesh.h"

#include <cstdint>
#include <string>
#include <vector>

// The enciphered form of a navigation mesh in scene files: lowercase
// hexadecimal text of AES-128-CBC data (zero initialisation vector, the
// archive key) whose plaintext is 32-bit little-endian words: the magic
// "TNAV", version 1, normal, u axis, v axis, cube size, vertex count, node
// count, index capacity, the vertices, then per node its height, index
// count k, k vertex indices and k connections; zero bytes pad the end to
// a whole block.
namespace navmeshcodec {

constexpr uint32_t kMagic = 0x56414E54;  // the bytes "TNAV"
constexpr uint32_t kVersion = 1;
constexpr int kMaxIndicesPerNode = 256;

// Two lowercase digits per byte; false for odd lengths or other
// characters.
bool fromHex(const std::string& text, std::vector<uint8_t>& bytes);
std::string toHex(const std::vector<uint8_t>& bytes);

// Plaintext, unpadded.
std::vector<uint8_t> serialize(const NavigationMesh& mesh);
// Null with `error` set when the data is short, a count overruns it, a node
// has more than 256 indices, or magic or version differ. Index checks are
// the caller's (NavigationMesh::checkIndices).
RefPtr<NavigationMesh> deserialize(const std::string& name, const uint8_t* data, size_t size, std::string& error);

// The whole `embedded` text.
std::string encipher(const NavigationMesh& mesh, const ArchiveKey::Bytes& key);
RefPtr<NavigationMesh> decipher(const std::string& name, const std::string& hexText, const ArchiveKey::Bytes& key,
                                std::string& error);

}  // namespace navmeshcodec
