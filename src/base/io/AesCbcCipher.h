#pragma once
#include "base/io/ArchiveKey.h"

#include <cstddef>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

// AES-128 in CBC mode without padding, each stream starting from an all-zero
// initialisation vector: the cipher of the engine's archives. The key
// schedule is built once, at construction.
class AesCbcCipher {
public:
    explicit AesCbcCipher(const ArchiveKey::Bytes& key);
    ~AesCbcCipher();
    AesCbcCipher(const AesCbcCipher&) = delete;
    AesCbcCipher& operator=(const AesCbcCipher&) = delete;

    // `size` must be a positive multiple of 16; `out` may equal `in`.
    // False (nothing written) for other sizes or a library failure.
    bool decrypt(const uint8_t* in, size_t size, uint8_t* out);
    bool encrypt(const uint8_t* in, size_t size, uint8_t* out);

private:
    bool run(EVP_CIPHER_CTX* context, const uint8_t* in, size_t size, uint8_t* out);

    EVP_CIPHER_CTX* m_decrypt = nullptr;
    EVP_CIPHER_CTX* m_encrypt = nullptr;
};
