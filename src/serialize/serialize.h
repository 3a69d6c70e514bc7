// The serialization framework: byte layouts of the built-in types, compact sizes, VARINTs and
// containers, and the SerializationOp machinery through which each record names its fields once.
//
// Stream requirements. A sink offers write(const char* p, size_t n), which takes exactly n bytes or
// throws; a source offers read(char* p, size_t n), which delivers exactly n bytes or throws
// std::ios_base::failure. Both offer int GetType() and int GetVersion(), fixed at creation. The
// framework reads and writes strictly in sequence: it never seeks, peeks or rewinds.
//
// Integers are little-endian and fixed-width; nothing is aligned, padded or tagged. Containers and
// strings are preceded by their element count as a compact size. Every failure while reading is a
// std::ios_base::failure; reading has no rollback (a container keeps the elements read so far).
//
// A serializable class declares its fields once:
//
//     ADD_SERIALIZE_METHODS;
//     template <typename Stream, typename Operation>
//     void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
//     {
//         READWRITE(nVersion_, vData);
//         READWRITE(VARINT(nHeight));
//         if (ser_action.ForRead()) { ... }
//     }
//
// (leave nType and nVersion unnamed when the record does not consult them). The macro derives
// Serialize(s), Unserialize(s) and GetSerializeSize(nType, nVersion) from it.
#ifndef ZORVANE_SERIALIZE_SERIALIZE_H
#define ZORVANE_SERIALIZE_SERIALIZE_H

#include "compat/endian.h"
#include "serialize/inline_vector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Serialization types: flags telling which form a stream carries.
enum {
    SER_NETWORK = (1 << 0), // the form exchanged with peers and shown in hex
    SER_DISK = (1 << 1),    // the form stored in files and databases
    SER_GETHASH = (1 << 2), // the form fed into a hash
};

// The largest compact size accepted on reading; also the message layer's payload limit.
inline constexpr uint64_t MAX_SIZE = 0x02000000;

// Containers and strings read from untrusted data grow by at most this many bytes' worth of
// elements at a time, so a forged count costs at most one step of memory beyond the data present.
inline constexpr size_t MAX_VECTOR_ALLOCATE = 5000000;

// Casts away const, so that one SerializationOp serves the write path of a const object too.
template <typename T>
inline T& REF(const T& val)
{
    return const_cast<T&>(val);
}

// The direction SerializationOp runs in.
struct CSerActionSerialize {
    constexpr bool ForRead() const { return false; }
};
struct CSerActionUnserialize {
    constexpr bool ForRead() const { return true; }
};

/*
 * Fixed-width little-endian integers.
 */
template <typename Stream>
inline void ser_writedata8(Stream& s, uint8_t v)
{
    s.write(reinterpret_cast<const char*>(&v), 1);
}
template <typename Stream>
inline void ser_writedata16(Stream& s, uint16_t v)
{
    unsigned char buf[2];
    WriteLE16(buf, v);
    s.write(reinterpret_cast<const char*>(buf), sizeof(buf));
}
template <typename Stream>
inline void ser_writedata32(Stream& s, uint32_t v)
{
    unsigned char buf[4];
    WriteLE32(buf, v);
    s.write(reinterpret_cast<const char*>(buf), sizeof(buf));
}
template <typename Stream>
inline void ser_writedata64(Stream& s, uint64_t v)
{
    unsigned char buf[8];
    WriteLE64(buf, v);
    s.write(reinterpret_cast<const char*>(buf), sizeof(buf));
}
template <typename Stream>
inline uint8_t ser_readdata8(Stream& s)
{
    uint8_t v;
    s.read(reinterpret_cast<char*>(&v), 1);
    return v;
}
template <typename Stream>
inline uint16_t ser_readdata16(Stream& s)
{
    unsigned char buf[2];
    s.read(reinterpret_cast<char*>(buf), sizeof(buf));
    return ReadLE16(buf);
}
template <typename Stream>
inline uint32_t ser_readdata32(Stream& s)
{
    unsigned char buf[4];
    s.read(reinterpret_cast<char*>(buf), sizeof(buf));
    return ReadLE32(buf);
}
template <typename Stream>
inline uint64_t ser_readdata64(Stream& s)
{
    unsigned char buf[8];
    s.read(reinterpret_cast<char*>(buf), sizeof(buf));
    return ReadLE64(buf);
}

inline uint64_t ser_double_to_uint64(double x)
{
    uint64_t v;
    std::memcpy(&v, &x, sizeof(v));
    return v;
}
inline double ser_uint64_to_double(uint64_t v)
{
    double x;
    std::memcpy(&x, &v, sizeof(x));
    return x;
}
inline uint32_t ser_float_to_uint32(float x)
{
    uint32_t v;
    std::memcpy(&v, &x, sizeof(v));
    return v;
}
inline float ser_uint32_to_float(uint32_t v)
{
    float x;
    std::memcpy(&x, &v, sizeof(x));
    return x;
}

/*
 * Built-in types.
 */
// clang-format off
template <typename Stream> inline void Serialize(Stream& s, char a) { ser_writedata8(s, static_cast<uint8_t>(a)); }
template <typename Stream> inline void Serialize(Stream& s, signed char a) { ser_writedata8(s, static_cast<uint8_t>(a)); }
template <typename Stream> inline void Serialize(Stream& s, unsigned char a) { ser_writedata8(s, a); }
template <typename Stream> inline void Serialize(Stream& s, int16_t a) { ser_writedata16(s, static_cast<uint16_t>(a)); }
template <typename Stream> inline void Serialize(Stream& s, uint16_t a) { ser_writedata16(s, a); }
template <typename Stream> inline void Serialize(Stream& s, int32_t a) { ser_writedata32(s, static_cast<uint32_t>(a)); }
template <typename Stream> inline void Serialize(Stream& s, uint32_t a) { ser_writedata32(s, a); }
template <typename Stream> inline void Serialize(Stream& s, int64_t a) { ser_writedata64(s, static_cast<uint64_t>(a)); }
template <typename Stream> inline void Serialize(Stream& s, uint64_t a) { ser_writedata64(s, a); }
template <typename Stream> inline void Serialize(Stream& s, float a) { ser_writedata32(s, ser_float_to_uint32(a)); }
template <typename Stream> inline void Serialize(Stream& s, double a) { ser_writedata64(s, ser_double_to_uint64(a)); }
template <typename Stream> inline void Serialize(Stream& s, bool a) { ser_writedata8(s, a ? 1 : 0); }

template <typename Stream> inline void Unserialize(Stream& s, char& a) { a = static_cast<char>(ser_readdata8(s)); }
template <typename Stream> inline void Unserialize(Stream& s, signed char& a) { a = static_cast<signed char>(ser_readdata8(s)); }
template <typename Stream> inline void Unserialize(Stream& s, unsigned char& a) { a = ser_readdata8(s); }
template <typename Stream> inline void Unserialize(Stream& s, int16_t& a) { a = static_cast<int16_t>(ser_readdata16(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint16_t& a) { a = ser_readdata16(s); }
template <typename Stream> inline void Unserialize(Stream& s, int32_t& a) { a = static_cast<int32_t>(ser_readdata32(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint32_t& a) { a = ser_readdata32(s); }
template <typename Stream> inline void Unserialize(Stream& s, int64_t& a) { a = static_cast<int64_t>(ser_readdata64(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint64_t& a) { a = ser_readdata64(s); }
template <typename Stream> inline void Unserialize(Stream& s, float& a) { a = ser_uint32_to_float(ser_readdata32(s)); }
template <typename Stream> inline void Unserialize(Stream& s, double& a) { a = ser_uint64_to_double(ser_readdata64(s)); }
template <typename Stream> inline void Unserialize(Stream& s, bool& a) { a = ser_readdata8(s) != 0; }
// clang-format on

// Fixed-size byte arrays: raw bytes, no length.
template <typename Stream, size_t N>
inline void Serialize(Stream& s, const char (&a)[N])
{
    s.write(a, N);
}
template <typename Stream, size_t N>
inline void Serialize(Stream& s, const unsigned char (&a)[N])
{
    s.write(reinterpret_cast<const char*>(a), N);
}
template <typename Stream, size_t N>
inline void Unserialize(Stream& s, char (&a)[N])
{
    s.read(a, N);
}
template <typename Stream, size_t N>
inline void Unserialize(Stream& s, unsigned char (&a)[N])
{
    s.read(reinterpret_cast<char*>(a), N);
}

/*
 * Compact size: n < 253 as one byte; up to 0xffff as 253 and 16 bits; up to 0xffffffff as 254 and
 * 32 bits; otherwise 255 and 64 bits. Reading accepts only the shortest form and at most MAX_SIZE.
 */
inline constexpr unsigned int GetSizeOfCompactSize(uint64_t n)
{
    return n < 253 ? 1 : n <= 0xFFFF ? 3 : n <= 0xFFFFFFFF ? 5 : 9;
}

template <typename Stream>
void WriteCompactSize(Stream& os, uint64_t n)
{
    unsigned char buf[9];
    size_t len;
    if (n < 253) {
        buf[0] = static_cast<unsigned char>(n);
        len = 1;
    } else if (n <= 0xFFFF) {
        buf[0] = 253;
        WriteLE16(buf + 1, static_cast<uint16_t>(n));
        len = 3;
    } else if (n <= 0xFFFFFFFF) {
        buf[0] = 254;
        WriteLE32(buf + 1, static_cast<uint32_t>(n));
        len = 5;
    } else {
        buf[0] = 255;
        WriteLE64(buf + 1, n);
        len = 9;
    }
    os.write(reinterpret_cast<const char*>(buf), len);
}

// Throws std::ios_base::failure "non-canonical ReadCompactSize()" for a longer form than needed
// (tested first) and "ReadCompactSize(): size too large" above MAX_SIZE.
template <typename Stream>
uint64_t ReadCompactSize(Stream& is)
{
    const uint8_t first = ser_readdata8(is);
    uint64_t n;
    if (first < 253) {
        return first;
    } else if (first == 253) {
        n = ser_readdata16(is);
        if (n < 253) throw std::ios_base::failure("non-canonical ReadCompactSize()");
        return n; // below MAX_SIZE by construction
    } else if (first == 254) {
        n = ser_readdata32(is);
        if (n < 0x10000) throw std::ios_base::failure("non-canonical ReadCompactSize()");
    } else {
        n = ser_readdata64(is);
        if (n < 0x100000000ULL) throw std::ios_base::failure("non-canonical ReadCompactSize()");
    }
    if (n > MAX_SIZE) throw std::ios_base::failure("ReadCompactSize(): size too large");
    return n;
}

/*
 * VARINT: base-128 digits, most significant first, every byte but the last with its high bit set;
 * each continuation adds one, so every value has exactly one encoding (a 32-bit value takes at most
 * 5 bytes, a 64-bit one at most 10). A signed value is encoded by its two's complement bit pattern
 * in its own width, so it reads back into the same type unchanged. Reading never fails except at
 * the end of data; digits beyond the target's width wrap.
 */
template <typename I>
inline unsigned int GetSizeOfVarInt(I value)
{
    static_assert(std::is_integral<I>::value, "VARINT is for integers");
    auto n = static_cast<std::make_unsigned_t<I>>(value);
    unsigned int len = 1;
    while (n > 0x7F) {
        n = static_cast<decltype(n)>((n >> 7) - 1);
        ++len;
    }
    return len;
}

template <typename Stream, typename I>
void WriteVarInt(Stream& os, I value)
{
    static_assert(std::is_integral<I>::value, "VARINT is for integers");
    using U = std::make_unsigned_t<I>;
    constexpr size_t kMaxLen = (sizeof(U) * 8 + 6) / 7;
    unsigned char buf[kMaxLen];
    // Filled from the end, so that the most significant digit ends up first.
    size_t pos = kMaxLen - 1;
    U n = static_cast<U>(value);
    buf[pos] = static_cast<unsigned char>(n & 0x7F);
    while (n > 0x7F) {
        n = static_cast<U>((n >> 7) - 1);
        buf[--pos] = static_cast<unsigned char>((n & 0x7F) | 0x80);
    }
    os.write(reinterpret_cast<const char*>(buf + pos), kMaxLen - pos);
}

template <typename Stream, typename I>
I ReadVarInt(Stream& is)
{
    static_assert(std::is_integral<I>::value, "VARINT is for integers");
    using U = std::make_unsigned_t<I>;
    U n = 0;
    while (true) {
        const uint8_t b = ser_readdata8(is);
        n = static_cast<U>((n << 7) | (b & 0x7F));
        if ((b & 0x80) == 0) return static_cast<I>(n);
        n = static_cast<U>(n + 1);
    }
}

/*
 * Field wrappers for SerializationOp.
 */
// Raw bytes of a fixed-size byte array or byte-layout object, with no length.
class CFlatData
{
public:
    CFlatData(void* begin, void* end) : pbegin(static_cast<char*>(begin)), pend(static_cast<char*>(end)) {}
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(pbegin, static_cast<size_t>(pend - pbegin));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        s.read(pbegin, static_cast<size_t>(pend - pbegin));
    }

private:
    char* pbegin;
    char* pend;
};
#define FLATDATA(obj) CFlatData(reinterpret_cast<void*>(&REF(obj)), reinterpret_cast<void*>(&REF(obj) + 1))

// An integer field in the VARINT encoding.
template <typename I>
class CVarInt
{
public:
    explicit CVarInt(I& n_in) : n(n_in) {}
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteVarInt<Stream, I>(s, n);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        n = ReadVarInt<Stream, I>(s);
    }

private:
    I& n;
};
template <typename I>
CVarInt<I> WrapVarInt(I& n)
{
    return CVarInt<I>(n);
}
#define VARINT(obj) WrapVarInt(REF(obj))

// An unsigned 64-bit field in the compact-size encoding (at most MAX_SIZE on reading).
class CCompactSize
{
public:
    explicit CCompactSize(uint64_t& n_in) : n(n_in) {}
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteCompactSize(s, n);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        n = ReadCompactSize(s);
    }

private:
    uint64_t& n;
};
#define COMPACTSIZE(obj) CCompactSize(REF(obj))

/*
 * Byte containers: std::string, byte vectors and InlineVector of bytes, and any class that keeps its
 * bytes in one of them (a script serializes through these from its own Serialize/Unserialize).
 * The count, then all bytes in one write; reading grows the target in steps of
 * MAX_VECTOR_ALLOCATE bytes, each read with one call, so a forged count fails at the end of the
 * data without allocating the full claimed length.
 */
template <typename Stream, typename ByteContainer>
void SerializeByteContainer(Stream& os, const ByteContainer& v)
{
    static_assert(sizeof(v[0]) == 1, "a byte container holds one-byte elements");
    WriteCompactSize(os, v.size());
    if (!v.empty()) os.write(reinterpret_cast<const char*>(&v[0]), v.size());
}

// Reads n bytes into v (cleared first), growing it by at most MAX_VECTOR_ALLOCATE at a time.
template <typename Stream, typename ByteContainer>
void UnserializeBytes(Stream& is, ByteContainer& v, uint64_t n)
{
    static_assert(sizeof(v[0]) == 1, "a byte container holds one-byte elements");
    v.clear();
    size_t have = 0;
    while (have < n) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n - have, MAX_VECTOR_ALLOCATE));
        v.resize(have + chunk);
        is.read(reinterpret_cast<char*>(&v[have]), chunk);
        have += chunk;
    }
}

template <typename Stream, typename ByteContainer>
void UnserializeByteContainer(Stream& is, ByteContainer& v)
{
    UnserializeBytes(is, v, ReadCompactSize(is));
}

// A string that may be at most Limit bytes long on reading ("String length limit exceeded",
// thrown before any of the text is read). Writing is unchecked.
template <size_t Limit>
class LimitedString
{
public:
    explicit LimitedString(std::string& item_in) : item(item_in) {}
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerializeByteContainer(s, item);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        const uint64_t n = ReadCompactSize(s);
        if (n > Limit) throw std::ios_base::failure("String length limit exceeded");
        UnserializeBytes(s, item, n);
    }

private:
    std::string& item;
};
#define LIMITED_STRING(obj, n) LimitedString<n>(REF(obj))

/*
 * Containers. Declared before they are defined so that they nest (a vector of maps of strings).
 */
namespace serialize_detail {
// Elements of one byte serialize as raw bytes, so their containers move as whole blocks.
template <typename T>
inline constexpr bool kIsByte =
    std::is_same<T, char>::value || std::is_same<T, signed char>::value || std::is_same<T, unsigned char>::value;
} // namespace serialize_detail

template <typename Stream, typename C, typename Tr, typename A>
void Serialize(Stream& os, const std::basic_string<C, Tr, A>& str);
template <typename Stream, typename C, typename Tr, typename A>
void Unserialize(Stream& is, std::basic_string<C, Tr, A>& str);

template <typename Stream, typename T, typename A>
void Serialize(Stream& os, const std::vector<T, A>& v);
template <typename Stream, typename T, typename A>
void Unserialize(Stream& is, std::vector<T, A>& v);

template <typename Stream, unsigned int N, typename T, typename S, typename D>
void Serialize(Stream& os, const InlineVector<N, T, S, D>& v);
template <typename Stream, unsigned int N, typename T, typename S, typename D>
void Unserialize(Stream& is, InlineVector<N, T, S, D>& v);

template <typename Stream, typename K, typename V>
void Serialize(Stream& os, const std::pair<K, V>& item);
template <typename Stream, typename K, typename V>
void Unserialize(Stream& is, std::pair<K, V>& item);

template <typename Stream, typename K, typename V, typename Pred, typename A>
void Serialize(Stream& os, const std::map<K, V, Pred, A>& m);
template <typename Stream, typename K, typename V, typename Pred, typename A>
void Unserialize(Stream& is, std::map<K, V, Pred, A>& m);

template <typename Stream, typename K, typename Pred, typename A>
void Serialize(Stream& os, const std::set<K, Pred, A>& m);
template <typename Stream, typename K, typename Pred, typename A>
void Unserialize(Stream& is, std::set<K, Pred, A>& m);

// Any class with Serialize/Unserialize members (from ADD_SERIALIZE_METHODS or its own).
template <typename Stream, typename T>
inline void Serialize(Stream& os, const T& a)
{
    a.Serialize(os);
}
template <typename Stream, typename T>
inline void Unserialize(Stream& is, T& a)
{
    a.Unserialize(is);
}

namespace serialize_detail {
template <typename Stream, typename Container>
void SerializeElements(Stream& os, const Container& v)
{
    WriteCompactSize(os, v.size());
    for (const auto& item : v) Serialize(os, item);
}

// Reads the count, then grows v in steps of MAX_VECTOR_ALLOCATE bytes' worth of elements,
// reading each new element in turn.
template <typename Stream, typename Container>
void UnserializeElements(Stream& is, Container& v)
{
    using T = std::remove_reference_t<decltype(v[0])>;
    constexpr size_t kStep = std::max<size_t>(1, MAX_VECTOR_ALLOCATE / sizeof(T));
    v.clear();
    const uint64_t n = ReadCompactSize(is);
    size_t have = 0;
    while (have < n) {
        const size_t next = static_cast<size_t>(std::min<uint64_t>(n, have + kStep));
        v.resize(next);
        for (; have < next; ++have) Unserialize(is, v[have]);
    }
}
} // namespace serialize_detail

template <typename Stream, typename C, typename Tr, typename A>
void Serialize(Stream& os, const std::basic_string<C, Tr, A>& str)
{
    SerializeByteContainer(os, str);
}
template <typename Stream, typename C, typename Tr, typename A>
void Unserialize(Stream& is, std::basic_string<C, Tr, A>& str)
{
    UnserializeByteContainer(is, str);
}

template <typename Stream, typename T, typename A>
void Serialize(Stream& os, const std::vector<T, A>& v)
{
    if constexpr (serialize_detail::kIsByte<T>) {
        SerializeByteContainer(os, v);
    } else {
        serialize_detail::SerializeElements(os, v);
    }
}
template <typename Stream, typename T, typename A>
void Unserialize(Stream& is, std::vector<T, A>& v)
{
    if constexpr (serialize_detail::kIsByte<T>) {
        UnserializeByteContainer(is, v);
    } else {
        serialize_detail::UnserializeElements(is, v);
    }
}

template <typename Stream, unsigned int N, typename T, typename S, typename D>
void Serialize(Stream& os, const InlineVector<N, T, S, D>& v)
{
    static_assert(serialize_detail::kIsByte<T>, "an InlineVector serializes as a byte vector");
    SerializeByteContainer(os, v);
}
template <typename Stream, unsigned int N, typename T, typename S, typename D>
void Unserialize(Stream& is, InlineVector<N, T, S, D>& v)
{
    static_assert(serialize_detail::kIsByte<T>, "an InlineVector serializes as a byte vector");
    UnserializeByteContainer(is, v);
}

template <typename Stream, typename K, typename V>
void Serialize(Stream& os, const std::pair<K, V>& item)
{
    Serialize(os, item.first);
    Serialize(os, item.second);
}
template <typename Stream, typename K, typename V>
void Unserialize(Stream& is, std::pair<K, V>& item)
{
    Unserialize(is, item.first);
    Unserialize(is, item.second);
}

// Entries in key order. Reading keeps the first of repeated keys and reports no error.
template <typename Stream, typename K, typename V, typename Pred, typename A>
void Serialize(Stream& os, const std::map<K, V, Pred, A>& m)
{
    serialize_detail::SerializeElements(os, m);
}
template <typename Stream, typename K, typename V, typename Pred, typename A>
void Unserialize(Stream& is, std::map<K, V, Pred, A>& m)
{
    m.clear();
    const uint64_t n = ReadCompactSize(is);
    auto hint = m.begin();
    for (uint64_t i = 0; i < n; ++i) {
        std::pair<K, V> item;
        Unserialize(is, item);
        hint = m.insert(hint, std::move(item));
    }
}

template <typename Stream, typename K, typename Pred, typename A>
void Serialize(Stream& os, const std::set<K, Pred, A>& m)
{
    serialize_detail::SerializeElements(os, m);
}
template <typename Stream, typename K, typename Pred, typename A>
void Unserialize(Stream& is, std::set<K, Pred, A>& m)
{
    m.clear();
    const uint64_t n = ReadCompactSize(is);
    auto hint = m.begin();
    for (uint64_t i = 0; i < n; ++i) {
        K key;
        Unserialize(is, key);
        hint = m.insert(hint, std::move(key));
    }
}

/*
 * Size computation.
 */
// A sink that only counts the bytes written to it.
class CSizeComputer
{
public:
    CSizeComputer(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn) {}

    void write(const char*, size_t n) { nSize += n; }
    void AddCompactSize(uint64_t n) { nSize += GetSizeOfCompactSize(n); }

    template <typename T>
    CSizeComputer& operator<<(const T& obj)
    {
        Serialize(*this, obj);
        return *this;
    }

    uint64_t size() const { return nSize; }
    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }

private:
    uint64_t nSize = 0;
    const int nType;
    const int nVersion;
};

// The number of bytes Serialize would produce for t with this type and version.
template <typename T>
uint64_t GetSerializeSize(const T& t, int nType, int nVersion)
{
    CSizeComputer sc(nType, nVersion);
    Serialize(sc, t);
    return sc.size();
}

/*
 * The SerializationOp machinery.
 */
template <typename Stream, typename... Args>
inline void SerReadWriteMany(Stream& s, CSerActionSerialize, const Args&... args)
{
    (Serialize(s, args), ...);
}
template <typename Stream, typename... Args>
inline void SerReadWriteMany(Stream& s, CSerActionUnserialize, Args&&... args)
{
    (Unserialize(s, args), ...);
}

// Inside SerializationOp: reads or writes each field in turn, in the direction of ser_action.
#define READWRITE(...) (::SerReadWriteMany(s, ser_action, __VA_ARGS__))

// Derives Serialize, Unserialize and GetSerializeSize from the class's SerializationOp.
#define ADD_SERIALIZE_METHODS                                                                       \
    template <typename Stream>                                                                      \
    void Serialize(Stream& s) const                                                                 \
    {                                                                                               \
        using Self = std::remove_const_t<std::remove_pointer_t<decltype(this)>>;                    \
        const_cast<Self*>(this)->SerializationOp(s, CSerActionSerialize(), s.GetType(), s.GetVersion()); \
    }                                                                                               \
    template <typename Stream>                                                                      \
    void Unserialize(Stream& s)                                                                     \
    {                                                                                               \
        SerializationOp(s, CSerActionUnserialize(), s.GetType(), s.GetVersion());                   \
    }                                                                                               \
    uint64_t GetSerializeSize(int nType, int nVersion) const                                        \
    {                                                                                               \
        CSizeComputer sc(nType, nVersion);                                                          \
        Serialize(sc);                                                                              \
        return sc.size();                                                                           \
    }

#endif // ZORVANE_SERIALIZE_SERIALIZE_H
