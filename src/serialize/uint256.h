// Fixed-width opaque byte strings: uint256 (block, transaction and outpoint hashes, merkle
// roots) and uint160 (key and script hashes). They are compared, hashed, printed and
// serialized, never computed with; arith_uint256.h holds the number type.
//
// The bytes are held in digest order. Read as a number, byte 0 is the least significant, so
// the hex text runs from the last byte to the first. Ordering and equality compare the raw
// bytes from byte 0 upwards, which is not the numeric order.
#ifndef ZORVANE_SERIALIZE_UINT256_H
#define ZORVANE_SERIALIZE_UINT256_H

#include "compat/endian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

template <unsigned int BITS>
class FixedBlob
{
    static_assert(BITS % 8 == 0 && BITS > 0, "a blob holds whole bytes");

protected:
    static constexpr std::size_t WIDTH = BITS / 8;
    uint8_t m_data[WIDTH];

public:
    // All bytes zero.
    FixedBlob() : m_data{} {}

    // Copies the bytes of vch in order. vch must hold exactly WIDTH bytes; anything else is a
    // programming error and stops the process (also in builds without assertions).
    explicit FixedBlob(const std::vector<unsigned char>& vch);

    bool IsNull() const
    {
        for (std::size_t i = 0; i < WIDTH; i++)
            if (m_data[i] != 0) return false;
        return true;
    }

    void SetNull() { std::memset(m_data, 0, sizeof(m_data)); }

    // Byte-wise unsigned comparison from byte 0 upwards: <0, 0 or >0.
    int Compare(const FixedBlob& other) const { return std::memcmp(m_data, other.m_data, sizeof(m_data)); }

    friend bool operator==(const FixedBlob& a, const FixedBlob& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const FixedBlob& a, const FixedBlob& b) { return a.Compare(b) != 0; }
    friend bool operator<(const FixedBlob& a, const FixedBlob& b) { return a.Compare(b) < 0; }

    // 2 * WIDTH lower-case hex digits, last byte first.
    std::string GetHex() const;
    std::string ToString() const { return GetHex(); }

    // Lenient parse that never fails: clears the value, skips leading white space and an
    // optional "0x"/"0X", then fills the bytes from byte 0 upwards with the hex digits taken
    // from the right end of the leading run of hex digits. Digits beyond WIDTH bytes (on the
    // left) and everything after the run are ignored; text without digits gives zero.
    void SetHex(const char* psz);
    void SetHex(const std::string& str) { SetHex(str.c_str()); }

    unsigned char* begin() { return m_data; }
    unsigned char* end() { return m_data + WIDTH; }
    const unsigned char* begin() const { return m_data; }
    const unsigned char* end() const { return m_data + WIDTH; }
    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    static constexpr std::size_t size() { return WIDTH; }

    // The 64-bit little-endian word at bytes 8*pos .. 8*pos+7; requires 8*(pos+1) <= WIDTH.
    uint64_t GetUint64(std::size_t pos) const { return ReadLE64(m_data + 8 * pos); }

    // Serialized as the raw bytes, no length prefix. Stream needs write(const char*, size_t)
    // and read(char*, size_t); a short read is the stream's failure to report.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(reinterpret_cast<const char*>(m_data), sizeof(m_data));
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        s.read(reinterpret_cast<char*>(m_data), sizeof(m_data));
    }

    std::size_t GetSerializeSize(int /*nType*/, int /*nVersion*/) const { return sizeof(m_data); }
};

// The same template under its older name.
template <unsigned int BITS>
using base_blob = FixedBlob<BITS>;

// 160-bit opaque value: the Hash160 digest, base of key and script ids.
class uint160 : public FixedBlob<160>
{
public:
    uint160() = default;
    explicit uint160(const FixedBlob<160>& b) : FixedBlob<160>(b) {}
    explicit uint160(const std::vector<unsigned char>& vch) : FixedBlob<160>(vch) {}
};

// 256-bit opaque value: block and transaction hashes, merkle roots.
class uint256 : public FixedBlob<256>
{
public:
    uint256() = default;
    explicit uint256(const FixedBlob<256>& b) : FixedBlob<256>(b) {}
    explicit uint256(const std::vector<unsigned char>& vch) : FixedBlob<256>(vch) {}
};

// A uint256 from hex text by SetHex (lenient, never fails).
uint256 uint256S(const char* str);
uint256 uint256S(const std::string& str);

#endif  // ZORVANE_SERIALIZE_UINT256_H
