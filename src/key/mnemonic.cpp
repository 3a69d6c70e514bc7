#include "key/mnemonic.h"

#include "crypto/sha256.h"
#include "key/wordlist_english.h"
#include "support/pagelocker.h"
#include "util/random.h"

#include <openssl/evp.h>

#include <cassert>
#include <cstring>

namespace {
// No word of the list is longer; a longer run of letters stops the search at once.
constexpr size_t kMaxWordLength = 9;

// The index of the word[0..len) in the list, or -1. The word comes from the user and may hold
// NUL bytes, so it is compared by length and bytes, never read as a C string.
int FindWord(const char* word, size_t len)
{
    for (int i = 0; BIP39_WORDLIST_ENGLISH[i] != nullptr; ++i) {
        const char* entry = BIP39_WORDLIST_ENGLISH[i];
        if (std::strlen(entry) == len && std::memcmp(entry, word, len) == 0) return i;
    }
    return -1;
}

void Sha256(const unsigned char* data, size_t len, unsigned char out[CSHA256::OUTPUT_SIZE])
{
    CSHA256().Write(data, len).Finalize(out);
}
} // namespace

SecureString CMnemonic::Generate(int strength)
{
    if (strength % 32 || strength < 128 || strength > 256) return SecureString();
    SecureVector data(32);
    GetRandBytes(data.data(), 32);
    return FromData(data, strength / 8);
}

SecureString CMnemonic::FromData(const SecureVector& data, int len)
{
    if (len % 4 || len < 16 || len > 32 || static_cast<size_t>(len) > data.size()) return SecureString();

    // The entropy followed by the first byte of its hash, whose top len / 4 bits are the checksum.
    SecureVector bits(len + 1);
    std::memcpy(bits.data(), data.data(), len);
    {
        unsigned char hash[CSHA256::OUTPUT_SIZE];
        LockObject(hash);
        Sha256(data.data(), len, hash);
        bits[len] = hash[0];
        UnlockObject(hash);
    }

    SecureString mnemonic;
    const int nWords = len * 3 / 4;
    for (int i = 0; i < nWords; i++) {
        int idx = 0;
        for (int j = 0; j < 11; j++) {
            const int k = i * 11 + j;
            idx <<= 1;
            idx += (bits[k / 8] & (1 << (7 - (k % 8)))) > 0;
        }
        mnemonic.append(BIP39_WORDLIST_ENGLISH[idx]);
        if (i < nWords - 1) mnemonic += ' ';
    }
    return mnemonic;
}

bool CMnemonic::Check(const SecureString& mnemonic)
{
    if (mnemonic.empty()) return false;

    size_t nWordCount = 1;
    for (char c : mnemonic)
        if (c == ' ') nWordCount++;
    if (nWordCount != 12 && nWordCount != 18 && nWordCount != 24) return false;

    SecureVector bits(33, 0);
    size_t nBitsCount = 0;
    size_t pos = 0;
    while (true) {
        size_t wordEnd = pos;
        while (wordEnd < mnemonic.size() && mnemonic[wordEnd] != ' ') {
            if (wordEnd - pos >= kMaxWordLength) return false;
            ++wordEnd;
        }
        const int idx = FindWord(mnemonic.data() + pos, wordEnd - pos);
        if (idx < 0) return false;
        for (int j = 0; j < 11; j++) {
            if (idx & (1 << (10 - j))) bits[nBitsCount / 8] |= 1 << (7 - (nBitsCount % 8));
            nBitsCount++;
        }
        if (wordEnd == mnemonic.size()) break;
        pos = wordEnd + 1;
    }
    if (nBitsCount != nWordCount * 11) return false;

    // Byte 32 keeps the phrase's checksum bits; bytes 0..31 receive the hash they must match.
    const size_t nEntropyBytes = nWordCount * 4 / 3;
    bits[32] = bits[nEntropyBytes];
    Sha256(bits.data(), nEntropyBytes, bits.data());

    const unsigned char mask = nWordCount == 12 ? 0xF0 : nWordCount == 18 ? 0xFC : 0xFF;
    return (bits[0] & mask) == (bits[32] & mask);
}

void CMnemonic::ToSeed(const SecureString& mnemonic, const SecureString& passphrase, SecureVector& seedRet)
{
    SecureString salt("mnemonic");
    salt += passphrase;
    seedRet.resize(64);
    const int ret = PKCS5_PBKDF2_HMAC(mnemonic.data(), static_cast<int>(mnemonic.size()),
                                      reinterpret_cast<const unsigned char*>(salt.data()),
                                      static_cast<int>(salt.size()), 2048, EVP_sha512(), 64, seedRet.data());
    // Only an allocation failure inside OpenSSL can make this fail; a seed of zeros must never be used.
    assert(ret == 1);
}
