/*
 * Finds the errno by a cast across to the exception's other base.
 */
#include "util/write_errno.h"

int WriteErrnoOf(const std::exception& e)
{
    const CarriesWriteErrno* carried = dynamic_cast<const CarriesWriteErrno*>(&e);
    return carried != nullptr ? carried->WriteErrno() : 0;
}
