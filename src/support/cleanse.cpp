/*
 * Delegates wiping to OpenSSL; an empty range returns before that call.
 */
#include "support/cleanse.h"

#include <openssl/crypto.h>

void CleanseMemory(void* ptr, size_t len)
{
    if (len == 0) return;
    OPENSSL_cleanse(ptr, len);
}
