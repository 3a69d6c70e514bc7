// The BIP39 English word list that mnemonic phrases are made of.
#ifndef ZORVANE_KEY_WORDLIST_ENGLISH_H
#define ZORVANE_KEY_WORDLIST_ENGLISH_H

inline constexpr int BIP39_WORD_COUNT = 2048;

// Index 0 "abandon" to index 2047 "zoo", lower case ASCII; entry 2048 is a null pointer.
extern const char* const BIP39_WORDLIST_ENGLISH[BIP39_WORD_COUNT + 1];

#endif // ZORVANE_KEY_WORDLIST_ENGLISH_H
