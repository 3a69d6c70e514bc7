// Untrusted dump files through "importwallet" and "importelectrumwallet": the first input byte
// picks the command (and for the second the file's extension, ".csv" or ".json"); the rest is the
// file. Each input imports into a fresh wallet without file on a node holding ten blocks of the
// committed regtest chain. The commands return or throw (what the command table turns into a
// JSON-RPC error), never crash, and every key they imported is one the wallet can sign with.
#include "rpc/protocol.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/wallet.h"

#include "fuzz_chain_node.h"
#include "fuzz_util.h"

#include <univalue.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ChainNode& node = *new fuzz::ChainNode({}, 10);
    if (size == 0) return 0;
    const int nKind = data[0] % 3;
    const char* const extensions[] = {".txt", ".csv", ".json"};
    const boost::filesystem::path path = node.dir.NetDir() / (std::string("import") + extensions[nKind]);
    fuzz::WriteFile(path, data + 1, size - 1);

    pwalletMain = std::make_unique<CWallet>();
    UniValue params(UniValue::VARR);
    params.push_back(path.string());
    try {
        if (nKind == 0) {
            importwallet(params, false);
        } else {
            importelectrumwallet(params, false);
        }
    } catch (const UniValue& error) {
        fuzz::Check(error.isObject() && error["code"].isNum());
    } catch (const std::exception&) {
        // The command table answers these with a JSON-RPC error of their text.
    }
    {
        LOCK2(cs_main, pwalletMain->cs_wallet);
        std::set<CKeyID> keys;
        pwalletMain->GetKeys(keys);
        for (const CKeyID& keyid : keys) {
            CKey key;
            fuzz::Check(pwalletMain->GetKey(keyid, key) && key.GetPubKey().GetID() == keyid);
        }
    }
    pwalletMain.reset();
    return 0;
}
