/*
 * Wraps two OpenSSL contexts, one for decryption and one for encryption. Each gets the key
 * schedule once, at construction, with padding turned off. Every decrypt or encrypt call goes
 * through run, which restarts its context from kZeroIv, ciphers the whole buffer in int-sized
 * slices and checks that the final step writes nothing.
 */
#include "base/io/AesCbcCipher.h"

#include <algorithm>
#include <climits>
#include <openssl/evp.h>

namespace {
const unsigned char kZeroIv[16] = {};
}

AesCbcCipher::AesCbcCipher(const ArchiveKey::Bytes& key) {
    m_decrypt = EVP_CIPHER_CTX_new();
    m_encrypt = EVP_CIPHER_CTX_new();
    // When creation or initialisation fails, the context is freed and left null, so every later
    // call on that direction returns false.
    if (m_decrypt && EVP_DecryptInit_ex(m_decrypt, EVP_aes_128_cbc(), nullptr, key.data(), kZeroIv) == 1)
        EVP_CIPHER_CTX_set_padding(m_decrypt, 0);
    else {
        EVP_CIPHER_CTX_free(m_decrypt);
        m_decrypt = nullptr;
    }
    if (m_encrypt && EVP_EncryptInit_ex(m_encrypt, EVP_aes_128_cbc(), nullptr, key.data(), kZeroIv) == 1)
        EVP_CIPHER_CTX_set_padding(m_encrypt, 0);
    else {
        EVP_CIPHER_CTX_free(m_encrypt);
        m_encrypt = nullptr;
    }
}

AesCbcCipher::~AesCbcCipher() {
    EVP_CIPHER_CTX_free(m_decrypt);
    EVP_CIPHER_CTX_free(m_encrypt);
}

bool AesCbcCipher::run(EVP_CIPHER_CTX* context, const uint8_t* in, size_t size, uint8_t* out) {
    if (!context || size == 0 || size % 16 != 0) return false;
    // Restart the stream: same key schedule, zero vector.
    if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, kZeroIv, -1) != 1) return false;
    size_t done = 0;
    while (done < size) {
        // The library counts in int: feed large streams in slices.
        const size_t slice = std::min<size_t>(size - done, (INT_MAX / 16) * 16);
        int written = 0;
        if (EVP_CipherUpdate(context, out + done, &written, in + done, static_cast<int>(slice)) != 1 ||
            static_cast<size_t>(written) != slice)
            return false;
        done += slice;
    }
    int tail = 0;
    // Without padding the final step must add no bytes.
    return EVP_CipherFinal_ex(context, out + done, &tail) == 1 && tail == 0;
}

bool AesCbcCipher::decrypt(const uint8_t* in, size_t size, uint8_t* out) { return run(m_decrypt, in, size, out); }

bool AesCbcCipher::encrypt(const uint8_t* in, size_t size, uint8_t* out) { return run(m_encrypt, in, size, out); }
