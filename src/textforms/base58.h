// Base58 and base58check: the text form of addresses and keys.
//
// Base58 writes a byte string as a big-endian number in the 58-character alphabet
// "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz" (no 0, O, I or l), each leading
// zero byte as one '1'. Base58check appends the first 4 bytes of the double SHA-256 of the data
// before encoding, so that a mistyped text is refused. Nothing here throws, logs or takes a lock;
// the conversions are quadratic in the length, which is a few dozen characters in practice.
#ifndef ZORVANE_TEXTFORMS_BASE58_H
#define ZORVANE_TEXTFORMS_BASE58_H

#include <string>
#include <vector>

// The base58 text of [pbegin, pend). The empty range gives the empty text.
std::string EncodeBase58(const unsigned char* pbegin, const unsigned char* pend);
std::string EncodeBase58(const std::vector<unsigned char>& vch);

// Reads a base58 text up to its first zero character. Leading white space is skipped, and white
// space may trail the digits, but nothing may follow it. False, vchRet untouched, on a character
// outside the alphabet or anything after trailing white space. The empty text (or white space
// only) decodes to no bytes.
bool DecodeBase58(const char* psz, std::vector<unsigned char>& vchRet);
bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet);

// The base58 text of vchIn followed by its 4-byte checksum.
std::string EncodeBase58Check(const std::vector<unsigned char>& vchIn);

// DecodeBase58, then checks and drops the 4-byte checksum. False, vchRet emptied, when the text
// does not decode, decodes to fewer than 4 bytes or the checksum does not match (the decoded
// bytes are wiped first: they may be most of a mistyped private key).
bool DecodeBase58Check(const char* psz, std::vector<unsigned char>& vchRet);
bool DecodeBase58Check(const std::string& str, std::vector<unsigned char>& vchRet);

#endif // ZORVANE_TEXTFORMS_BASE58_H
