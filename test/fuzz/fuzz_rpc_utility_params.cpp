// Untrusted parameters of the utility, ban-list and address-index commands that need no chain or
// connection manager to answer: every array is answered by a result, an error object or a
// standard exception, never a crash.
#include "chainparams/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "rpc/address_index.h"
#include "rpc/ban_list.h"
#include "rpc/misc.h"

#include <univalue.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

template <typename Call>
void AnswersOrRefuses(Call call)
{
    try {
        call();
    } catch (const UniValue& error) {
        Check(find_value(error, "code").isNum() && find_value(error, "message").isStr());
    } catch (const std::exception&) {
    }
}

struct Environment {
    Environment()
    {
        SelectParams("regtest");
        ECC_Start();
        handle = std::make_unique<ECCVerifyHandle>();
    }
    std::unique_ptr<ECCVerifyHandle> handle;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Environment environment;
    UniValue params;
    if (!params.read(std::string(reinterpret_cast<const char*>(data), size)) || !params.isArray()) return 0;

    for (auto handler : {&createmultisig, &validateaddress, &verifymessage, &setban}) {
        AnswersOrRefuses([&] { handler(params, false); });
    }
    AnswersOrRefuses([&] {
        std::vector<std::pair<uint160, int>> addresses;
        GetAddressesFromParams(params, addresses);
        for (const auto& [hash, type] : addresses) {
            std::string text;
            Check(GetAddressFromIndex(type, hash, text));
        }
    });
    return 0;
}
