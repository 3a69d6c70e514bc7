// BIP39 mnemonic phrases over the English word list: entropy to words, the check of a phrase's
// words and checksum, and the stretching of a phrase and passphrase into a 64-byte seed.
//
// Phrases are lower-case words from the list separated by single spaces, compared byte for byte (no
// case folding, no Unicode normalisation). Every text and buffer that holds words, entropy or the
// seed lives in pinned memory that is wiped on release. No shared state; nothing is logged.
#ifndef ZORVANE_KEY_MNEMONIC_H
#define ZORVANE_KEY_MNEMONIC_H

#include "support/allocators.h"

#include <vector>

// A byte vector whose storage is pinned and wiped on release.
using SecureVector = std::vector<unsigned char, SecureAllocator<unsigned char>>;

class CMnemonic
{
public:
    CMnemonic() = delete;

    // A fresh phrase of strength bits of random entropy: 128, 160, 192, 224 or 256 give 12 to 24
    // words; any other strength gives an empty phrase.
    static SecureString Generate(int strength);

    // The phrase of the first len bytes of data: len 16, 20, 24, 28 or 32 gives 12 to 24 words;
    // any other length, or one beyond data's size, gives an empty phrase.
    static SecureString FromData(const SecureVector& data, int len);

    // True when the phrase has 12, 18 or 24 words, each in the list, and its checksum matches.
    // Says nothing about which check failed.
    static bool Check(const SecureString& mnemonic);

    // PBKDF2-HMAC-SHA512 of the phrase, salted with "mnemonic" + passphrase, 2048 rounds, 64 bytes.
    static void ToSeed(const SecureString& mnemonic, const SecureString& passphrase, SecureVector& seedRet);
};

#endif // ZORVANE_KEY_MNEMONIC_H
