// The streams that carry serialized values: CDataStream (a byte buffer in memory with a read
// position), CAutoFile (an owned FILE) and CBufferedFile (a read-only FILE reader with a ring
// buffer that keeps a rewind window). Each has a serialization type and version fixed at creation
// and offers operator<< / operator>> for any serializable value.
//
// Every failure is a std::ios_base::failure with the standard stream error code, so its what() is
// the message below followed by ": iostream error". Streams take no locks: one owner at a time.
#ifndef ZORVANE_SERIALIZE_STREAMS_H
#define ZORVANE_SERIALIZE_STREAMS_H

#include "serialize/serialize.h"
#include "support/allocators.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ios>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

// A growable byte buffer with a read position. Writing appends; reading consumes from the front,
// and a stream read to its very end is emptied (storage kept) so it can be reused for writing.
// Every block the buffer gives back is wiped before it is freed. "size" is the unread byte count.
class CDataStream
{
public:
    using vector_type = std::vector<char, ZeroAfterFreeAllocator<char>>;
    using size_type = vector_type::size_type;
    using value_type = vector_type::value_type;
    using reference = vector_type::reference;
    using const_reference = vector_type::const_reference;
    using iterator = vector_type::iterator;
    using const_iterator = vector_type::const_iterator;

    CDataStream(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn) {}
    // A copy of [first, last), read position 0.
    CDataStream(const char* first, const char* last, int nTypeIn, int nVersionIn)
        : vch(first, last), nType(nTypeIn), nVersion(nVersionIn)
    {
    }
    CDataStream(const unsigned char* first, const unsigned char* last, int nTypeIn, int nVersionIn)
        : CDataStream(reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(last), nTypeIn, nVersionIn)
    {
    }
    template <typename Byte, typename A>
    CDataStream(const std::vector<Byte, A>& v, int nTypeIn, int nVersionIn)
        : CDataStream(reinterpret_cast<const char*>(v.data()), reinterpret_cast<const char*>(v.data() + v.size()),
                      nTypeIn, nVersionIn)
    {
        static_assert(sizeof(Byte) == 1, "a stream is built from bytes");
    }

    // The unread bytes.
    std::string str() const { return std::string(begin(), end()); }
    size_type size() const { return vch.size() - nReadPos; }
    bool empty() const { return vch.size() == nReadPos; }
    iterator begin() { return vch.begin() + nReadPos; }
    const_iterator begin() const { return vch.begin() + nReadPos; }
    iterator end() { return vch.end(); }
    const_iterator end() const { return vch.end(); }
    const char* data() const { return vch.data() + nReadPos; }
    char* data() { return vch.data() + nReadPos; }
    reference operator[](size_type pos) { return vch[pos + nReadPos]; }
    const_reference operator[](size_type pos) const { return vch[pos + nReadPos]; }

    // Sets the unread size to n, padding with c.
    void resize(size_type n, value_type c = 0) { vch.resize(n + nReadPos, c); }
    // Reserves room for n bytes beyond the read position.
    void reserve(size_type n) { vch.reserve(n + nReadPos); }
    // The bytes the stream's buffer holds room for, those already read included: its heap block.
    size_type capacity() const { return vch.capacity(); }
    void clear()
    {
        vch.clear();
        nReadPos = 0;
    }
    // Drops the bytes already read.
    void Compact()
    {
        vch.erase(vch.begin(), vch.begin() + nReadPos);
        nReadPos = 0;
    }
    // Steps the read position back over n already-read bytes; false (and no change) when fewer
    // than n bytes lie before it.
    bool Rewind(size_type n)
    {
        if (n > nReadPos) return false;
        nReadPos -= n;
        return true;
    }

    // Inserts [first, last) at it. At the read position, a range no longer than the bytes already
    // read goes into that area and the read position moves back: the buffer does not move.
    // A range that ends before it starts is a programming error.
    template <typename InputIt>
    void insert(iterator it, InputIt first, InputIt last)
    {
        const auto count = std::distance(first, last);
        assert(count >= 0);
        if (count <= 0) return;
        const size_type n = static_cast<size_type>(count);
        if (it == begin() && n <= nReadPos) {
            nReadPos -= n;
            std::copy(first, last, vch.begin() + nReadPos);
            return;
        }
        vch.insert(it, first, last);
    }

    // Appends another stream's unread bytes.
    CDataStream& operator+=(const CDataStream& other)
    {
        vch.insert(vch.end(), other.begin(), other.end());
        return *this;
    }

    // Copies the next n unread bytes into pch. Throws "CDataStream::read(): end of data" when
    // fewer remain, copying nothing and leaving the stream unchanged. n = 0 never throws.
    void read(char* pch, size_t n)
    {
        if (n == 0) return;
        if (n > vch.size() - nReadPos) throw std::ios_base::failure("CDataStream::read(): end of data");
        std::memcpy(pch, &vch[nReadPos], n);
        Advance(n);
    }

    // Skips n unread bytes: "CDataStream::ignore(): nSize negative" for n < 0,
    // "CDataStream::ignore(): end of data" when fewer than n remain.
    void ignore(int n)
    {
        if (n < 0) throw std::ios_base::failure("CDataStream::ignore(): nSize negative");
        const size_t count = static_cast<size_t>(n);
        if (count > vch.size() - nReadPos) throw std::ios_base::failure("CDataStream::ignore(): end of data");
        if (count > 0) Advance(count);
    }

    // Appends n bytes.
    void write(const char* pch, size_t n)
    {
        // Most fields are a few bytes long; for those, appending byte by byte is several times
        // cheaper than the standard vector's out-of-line range insert.
        if (n <= 16 && vch.capacity() - vch.size() >= n) {
            for (size_t i = 0; i < n; ++i) vch.push_back(pch[i]);
        } else {
            vch.insert(vch.end(), pch, pch + n);
        }
    }

    // XORs the unread bytes with key repeated from its first byte (the database's value
    // obfuscation). An empty key leaves the data unchanged.
    void Xor(const std::vector<unsigned char>& key)
    {
        if (key.empty()) return;
        for (size_type i = 0, j = 0; i < size(); ++i) {
            vch[nReadPos + i] ^= static_cast<char>(key[j]);
            if (++j == key.size()) j = 0;
        }
    }

    int GetType() const { return nType; }
    void SetType(int n) { nType = n; }
    int GetVersion() const { return nVersion; }
    void SetVersion(int n) { nVersion = n; }

    template <typename T>
    CDataStream& operator<<(const T& obj)
    {
        Serialize(*this, obj);
        return *this;
    }
    template <typename T>
    CDataStream& operator>>(T&& obj)
    {
        Unserialize(*this, obj);
        return *this;
    }

private:
    // Moves the read position over n bytes that are known to be there; reaching the end empties
    // the buffer but keeps its storage.
    void Advance(size_t n)
    {
        const size_t next = nReadPos + n;
        if (next == vch.size()) {
            nReadPos = 0;
            vch.clear();
        } else {
            nReadPos = next;
        }
    }

    vector_type vch;
    size_type nReadPos = 0;
    int nType;
    int nVersion;
};

// A stream over a FILE that it owns and closes. A null file is the normal result of a failed
// open: callers test IsNull right after construction. Errors:
//   read:  "CAutoFile::read: file handle is NULL", "CAutoFile::read: end of file",
//          "CAutoFile::read: fread failed" (the bytes that did arrive are consumed);
//   write: "CAutoFile::write: file handle is NULL", "CAutoFile::write: write failed" (WriteErrnoOf);
//   "CAutoFile::operator<<: file handle is NULL" / "CAutoFile::operator>>: file handle is NULL".
class CAutoFile
{
public:
    CAutoFile(FILE* filenew, int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn), file(filenew) {}
    ~CAutoFile() { fclose(); }
    CAutoFile(const CAutoFile&) = delete;
    CAutoFile& operator=(const CAutoFile&) = delete;

    // Closes the file (if any); the stream is null afterwards.
    void fclose();
    // Gives up ownership: the caller closes the returned file; the stream is null afterwards.
    FILE* release()
    {
        FILE* ret = file;
        file = nullptr;
        return ret;
    }
    // The file, still owned by the stream (for its position, for example).
    FILE* Get() const { return file; }
    bool IsNull() const { return file == nullptr; }

    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }

    void read(char* pch, size_t n);
    void write(const char* pch, size_t n);

    template <typename T>
    CAutoFile& operator<<(const T& obj)
    {
        CheckOpen("CAutoFile::operator<<: file handle is NULL");
        Serialize(*this, obj);
        return *this;
    }
    // Writes the other stream's unread bytes with one write call.
    CAutoFile& operator<<(const CDataStream& ds)
    {
        CheckOpen("CAutoFile::operator<<: file handle is NULL");
        if (!ds.empty()) write(ds.data(), ds.size());
        return *this;
    }
    template <typename T>
    CAutoFile& operator>>(T&& obj)
    {
        CheckOpen("CAutoFile::operator>>: file handle is NULL");
        Unserialize(*this, obj);
        return *this;
    }

private:
    void CheckOpen(const char* message) const
    {
        if (file == nullptr) throw std::ios_base::failure(message);
    }

    const int nType;
    const int nVersion;
    FILE* file;
};

// A read-only stream over a FILE that it owns, through a ring buffer of fixed size that keeps the
// last nRewind bytes before the read position, so the reader can step back (SetPos) and search
// forward (FindByte). Errors: "Read attempted past buffer limit", "Read larger than buffer size",
// "CBufferedFile::Fill: end of file", "CBufferedFile::Fill: fread failed".
class CBufferedFile
{
public:
    // Takes ownership of the file. Requires nRewind < nBufSize; otherwise the file is closed and
    // "Rewind limit must be less than buffer size" thrown. A null file fails on the first fill.
    CBufferedFile(FILE* fileIn, uint64_t nBufSize, uint64_t nRewindIn, int nTypeIn, int nVersionIn);
    ~CBufferedFile() { fclose(); }
    CBufferedFile(const CBufferedFile&) = delete;
    CBufferedFile& operator=(const CBufferedFile&) = delete;

    void fclose();

    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }

    // True when every byte taken from the file has been read and the file is at its end.
    bool eof() const;

    // Reads n bytes. Refused when it would end beyond the read limit, or when n plus the rewind
    // window exceeds the buffer.
    void read(char* pch, size_t n);

    // The logical read position (bytes consumed so far).
    uint64_t GetPos() const { return nReadPos; }

    // Moves the read position to nPos when it lies in the window; otherwise to the nearest end of
    // the window (the oldest kept byte, or the last byte taken from the file) and returns false.
    bool SetPos(uint64_t nPos);

    // Refuses reads that would end beyond nPos (no limit by default).
    void SetLimit(uint64_t nPos = std::numeric_limits<uint64_t>::max()) { nReadLimit = nPos; }

    // Advances the read position to the next occurrence of ch (left on it). Reaching the end of
    // the file throws "CBufferedFile::Fill: end of file".
    void FindByte(char ch);

    template <typename T>
    CBufferedFile& operator>>(T&& obj)
    {
        Unserialize(*this, obj);
        return *this;
    }

private:
    // Tops the ring up from the file without entering the rewind window; false when it is full.
    bool Fill();

    const int nType;
    const int nVersion;
    FILE* src;
    uint64_t nSrcPos = 0;
    uint64_t nReadPos = 0;
    uint64_t nReadLimit = std::numeric_limits<uint64_t>::max();
    const uint64_t nRewind;
    std::vector<char> vchBuf;
};

#endif // ZORVANE_SERIALIZE_STREAMS_H
