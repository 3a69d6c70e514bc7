// Secrets passed as command parameters (passphrases): copied into pinned, wiped memory, and the
// request's own copy overwritten at once, so the text lives on only where the caller keeps it.
#ifndef ZORVANE_WALLET_RPC_SECRET_PARAM_H
#define ZORVANE_WALLET_RPC_SECRET_PARAM_H

#include "support/allocators.h"

#include <univalue.h>

#include <cstddef>

// How a NUL inside the text is treated.
enum class SecretNul {
    CUT,    // the secret ends at the first NUL (how passphrases were always read, so old files open)
    REFUSE, // -8 "Invalid parameter, passphrase contains a NUL character" (a new passphrase)
};

// params[index] as a secure string (room for 100 characters reserved), then the parameter's
// bytes are zeroed in place. params must be a non-const array (the request's own parameters);
// another JSON kind than a string throws the JSON library's error and wipes nothing. With
// SecretNul::REFUSE a NUL throws -8 after the wipe.
SecureString TakeSecretParam(const UniValue& params, size_t index, SecretNul nul = SecretNul::CUT);

#endif // ZORVANE_WALLET_RPC_SECRET_PARAM_H
