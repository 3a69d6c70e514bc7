#include "wallet/rpc_secret_param.h"

#include "rpc/protocol.h"
#include "support/cleanse.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t SECRET_RESERVE = 100;

} // namespace

SecureString TakeSecretParam(const UniValue& params, size_t index, SecretNul nul)
{
    const std::string& text = params[index].get_str();
    SecureString secret;
    secret.reserve(SECRET_RESERVE);
    const size_t nCut = std::strlen(text.c_str());
    secret.assign(text.c_str(), nCut);
    const bool fHasNul = nCut != text.size();
    // The request object is the dispatcher's own mutable copy; only its bytes change, not its size.
    CleanseMemory(const_cast<char*>(text.data()), text.size());
    if (fHasNul && nul == SecretNul::REFUSE) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, passphrase contains a NUL character");
    }
    return secret;
}
