/*
 * Moves raw bytes between C FILE handles and callers, turning short transfers into stream
 * exceptions. In the buffered reader, nSrcPos counts bytes taken from the file and nReadPos marks
 * the next one to consume; both are file-relative, and their remainder by the buffer size gives
 * the ring slot. read and FindByte call Fill once nReadPos has caught up with nSrcPos, while
 * SetPos moves nReadPos among bytes still held.
 */
#include "serialize/streams.h"

#include "util/write_errno.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A write the system refused: the stream's failure, with its answer.
class FileWriteFailure : public std::ios_base::failure, public CarriesWriteErrno
{
public:
    FileWriteFailure(const char* message, int nErr) : std::ios_base::failure(message), CarriesWriteErrno(nErr) {}
};

} // namespace

void CAutoFile::fclose()
{
    if (file != nullptr) {
        ::fclose(file);
        file = nullptr;
    }
}

void CAutoFile::read(char* pch, size_t n)
{
    CheckOpen("CAutoFile::read: file handle is NULL");
    if (fread(pch, 1, n, file) != n) {
        throw std::ios_base::failure(feof(file) ? "CAutoFile::read: end of file" : "CAutoFile::read: fread failed");
    }
}

void CAutoFile::write(const char* pch, size_t n)
{
    CheckOpen("CAutoFile::write: file handle is NULL");
    // The exception carries errno, so a handler can learn the cause even after later calls have
    // changed it.
    if (fwrite(pch, 1, n, file) != n) throw FileWriteFailure("CAutoFile::write: write failed", errno);
}

CBufferedFile::CBufferedFile(FILE* fileIn, uint64_t nBufSize, uint64_t nRewindIn, int nTypeIn, int nVersionIn)
    : nType(nTypeIn), nVersion(nVersionIn), src(fileIn), nRewind(nRewindIn)
{
    // This also rejects a zero buffer size, which the modulo operations rely on. The destructor
    // does not run when a constructor throws, so the file is closed here.
    if (nRewindIn >= nBufSize) {
        fclose();
        throw std::ios_base::failure("Rewind limit must be less than buffer size");
    }
    vchBuf.assign(nBufSize, 0);
}

void CBufferedFile::fclose()
{
    if (src != nullptr) {
        ::fclose(src);
        src = nullptr;
    }
}

bool CBufferedFile::eof() const
{
    // feof turns true only after a read has hit the end, so consuming exactly the last byte need
    // not be enough.
    return nReadPos == nSrcPos && (src == nullptr || feof(src));
}

bool CBufferedFile::Fill()
{
    const uint64_t size = vchBuf.size();
    const uint64_t pos = nSrcPos % size;
    // Bytes that may be overwritten: everything but the unread bytes and the rewind window.
    const uint64_t in_use = (nSrcPos - nReadPos) + nRewind;
    // With size 10, nRewind 4 and both positions at 10, 6 bytes may be replaced and offsets 6 to 9
    // survive. After a step back in_use can exceed size, hence the guard against unsigned wrap.
    const uint64_t available = size > in_use ? size - in_use : 0;
    const uint64_t read_now = std::min(size - pos, available);
    if (read_now == 0) return false;
    const size_t got = src == nullptr ? 0 : fread(&vchBuf[pos], 1, read_now, src);
    if (got == 0) {
        throw std::ios_base::failure(src == nullptr || feof(src) ? "CBufferedFile::Fill: end of file"
                                                                 : "CBufferedFile::Fill: fread failed");
    }
    nSrcPos += got;
    return true;
}

void CBufferedFile::read(char* pch, size_t n)
{
    // Subtracting instead of adding n to nReadPos avoids overflow.
    if (nReadPos > nReadLimit || n > nReadLimit - nReadPos) {
        throw std::ios_base::failure("Read attempted past buffer limit");
    }
    const uint64_t size = vchBuf.size();
    if (n > size - nRewind) throw std::ios_base::failure("Read larger than buffer size");
    while (n > 0) {
        // Fill cannot return false here: nothing is unread and nRewind is below size. If it throws
        // midway, bytes already copied stay consumed.
        if (nReadPos == nSrcPos) Fill();
        const uint64_t pos = nReadPos % size;
        const size_t now = static_cast<size_t>(std::min<uint64_t>({n, size - pos, nSrcPos - nReadPos}));
        std::memcpy(pch, &vchBuf[pos], now);
        nReadPos += now;
        pch += now;
        n -= now;
    }
}

bool CBufferedFile::SetPos(uint64_t nPos)
{
    // With nSrcPos 10 and nRewind 4, SetPos(3) lands on 6.
    if (nSrcPos > nRewind && nPos < nSrcPos - nRewind) {
        nReadPos = nSrcPos - nRewind;
        return false;
    }
    if (nPos > nSrcPos) {
        nReadPos = nSrcPos;
        return false;
    }
    nReadPos = nPos;
    return true;
}

void CBufferedFile::FindByte(char ch)
{
    const uint64_t size = vchBuf.size();
    while (true) {
        if (nReadPos == nSrcPos) Fill();
        // The unread bytes up to the end of the ring at once: an import searches every block.
        const uint64_t pos = nReadPos % size;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size - pos, nSrcPos - nReadPos));
        const void* hit = std::memchr(&vchBuf[pos], ch, n);
        if (hit != nullptr) {
            nReadPos += static_cast<uint64_t>(static_cast<const char*>(hit) - &vchBuf[pos]);
            return;
        }
        nReadPos += n;
    }
}
