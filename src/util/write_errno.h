// What the system answered to a write it refused, carried by the exception that reports the
// failure: the handler that stops the node names a full or read-only volume from it even when
// the volume itself no longer looks so (a quota, no inodes left, space freed since).
#ifndef ZORVANE_UTIL_WRITE_ERRNO_H
#define ZORVANE_UTIL_WRITE_ERRNO_H

#include <exception>

// A base that an exception type adds to its own to carry the errno of the refused write.
class CarriesWriteErrno
{
public:
    explicit CarriesWriteErrno(int nErrIn) : nErr(nErrIn) {}
    virtual ~CarriesWriteErrno() = default;
    int WriteErrno() const { return nErr; }

private:
    int nErr;
};

// The errno that e carries, 0 when it carries none.
int WriteErrnoOf(const std::exception& e);

#endif // ZORVANE_UTIL_WRITE_ERRNO_H
