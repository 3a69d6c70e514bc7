// Byte-order helpers: load and store fixed-width integers in a given byte order from
// unaligned memory. (The host conversions htole32 and the like are the C library's <endian.h>.) Every serialized integer and every hash message word goes through these.
#ifndef ZORVANE_COMPAT_ENDIAN_H
#define ZORVANE_COMPAT_ENDIAN_H

#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__,
              "mixed-endian targets are not supported");

namespace endian_detail {
constexpr bool kLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline uint16_t ToLE(uint16_t v) { return kLittle ? v : __builtin_bswap16(v); }
inline uint32_t ToLE(uint32_t v) { return kLittle ? v : __builtin_bswap32(v); }
inline uint64_t ToLE(uint64_t v) { return kLittle ? v : __builtin_bswap64(v); }
inline uint16_t ToBE(uint16_t v) { return kLittle ? __builtin_bswap16(v) : v; }
inline uint32_t ToBE(uint32_t v) { return kLittle ? __builtin_bswap32(v) : v; }
inline uint64_t ToBE(uint64_t v) { return kLittle ? __builtin_bswap64(v) : v; }

template <typename T>
inline T Load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
template <typename T>
inline void Store(unsigned char* p, T v) { std::memcpy(p, &v, sizeof(v)); }
} // namespace endian_detail

// Loads from and stores to possibly unaligned bytes.
inline uint16_t ReadLE16(const unsigned char* p) { return endian_detail::ToLE(endian_detail::Load<uint16_t>(p)); }
inline uint32_t ReadLE32(const unsigned char* p) { return endian_detail::ToLE(endian_detail::Load<uint32_t>(p)); }
inline uint64_t ReadLE64(const unsigned char* p) { return endian_detail::ToLE(endian_detail::Load<uint64_t>(p)); }
inline uint16_t ReadBE16(const unsigned char* p) { return endian_detail::ToBE(endian_detail::Load<uint16_t>(p)); }
inline uint32_t ReadBE32(const unsigned char* p) { return endian_detail::ToBE(endian_detail::Load<uint32_t>(p)); }
inline uint64_t ReadBE64(const unsigned char* p) { return endian_detail::ToBE(endian_detail::Load<uint64_t>(p)); }
inline void WriteLE16(unsigned char* p, uint16_t v) { endian_detail::Store(p, endian_detail::ToLE(v)); }
inline void WriteLE32(unsigned char* p, uint32_t v) { endian_detail::Store(p, endian_detail::ToLE(v)); }
inline void WriteLE64(unsigned char* p, uint64_t v) { endian_detail::Store(p, endian_detail::ToLE(v)); }
inline void WriteBE16(unsigned char* p, uint16_t v) { endian_detail::Store(p, endian_detail::ToBE(v)); }
inline void WriteBE32(unsigned char* p, uint32_t v) { endian_detail::Store(p, endian_detail::ToBE(v)); }
inline void WriteBE64(unsigned char* p, uint64_t v) { endian_detail::Store(p, endian_detail::ToBE(v)); }

#endif // ZORVANE_COMPAT_ENDIAN_H
