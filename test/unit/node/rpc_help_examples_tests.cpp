// The examples of the command table's help texts, as a reader copies them: every address they name
// must be one the main network's address decoder accepts. Binding the handlers changes the
// process's one table for good, so the scan runs in a child process.
#include "chainparams/chainparams.h"
#include "governance/rpc_governance_commands.h"
#include "key/key.h"
#include "masternode/rpc_masternode_commands.h"
#include "rpc/address_index.h"
#include "rpc/ban_list.h"
#include "rpc/blockchain.h"
#include "rpc/lighthouse_commands.h"
#include "rpc/mining.h"
#include "rpc/misc.h"
#include "rpc/mocktime_command.h"
#include "rpc/net.h"
#include "rpc/rawtransaction.h"
#include "rpc/server.h"
#include "textforms/base58_address.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const BASE58_ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// The words of text that look like a base58 address: maximal runs of letters and digits, 26 to 35
// long, all in the base58 alphabet and of mixed case (which hex digits and words are not).
std::vector<std::string> AddressLikeWords(const std::string& text)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        if (!std::isalnum(static_cast<unsigned char>(text[i]))) {
            i++;
            continue;
        }
        size_t end = i;
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) end++;
        const std::string word = text.substr(i, end - i);
        i = end;
        if (word.size() < 26 || word.size() > 35) continue;
        if (word.find_first_not_of(BASE58_ALPHABET) != std::string::npos) continue;
        const auto has = [&word](int (*test)(int)) {
            return std::any_of(word.begin(), word.end(), [test](unsigned char c) { return test(c) != 0; });
        };
        if (has(&isupper) && has(&islower)) words.push_back(word);
    }
    return words;
}

void BindEveryCommand()
{
    RegisterBlockchainRPCCommands();
    RegisterMiningRPCCommands();
    RegisterMockTimeRPCCommand();
    RegisterNetRPCCommands();
    RegisterBanListRPCCommands();
    RegisterMiscRPCCommands();
    RegisterAddressIndexRPCCommands();
    RegisterRawTransactionRPCCommands();
    RegisterLighthouseRPCCommands();
    RegisterWalletRPCCommands();
    BindMasternodeRPCCommands();
    BindSporkRPCCommand();
    BindMnsyncRPCCommand();
    BindGovernanceInfoRPCCommands();
    BindGObjectRPCCommand();
}

// The help text of every row that has one: the wallet's passphrase commands answer with theirs
// only for an encrypted wallet and encryptwallet only for a plain one, so both kinds are asked.
std::map<std::string, std::string> EveryHelpText()
{
    std::map<std::string, std::string> texts;
    for (bool fEncrypted : {false, true}) {
        pwalletMain = std::make_unique<CWallet>();
        if (fEncrypted) {
            CKey key;
            key.MakeNewKey(true);
            if (!pwalletMain->LoadCryptedKey(key.GetPubKey(), std::vector<unsigned char>(48, 1))) std::abort();
        }
        for (const std::string& name : tableRPC.listCommands()) {
            const std::string help = tableRPC.help(name);
            if (help.rfind("help: unknown command", 0) != 0) texts[name] += help;
        }
    }
    pwalletMain.reset();
    return texts;
}

// The faults of the help texts, each reported on stderr: a row without help, an address that does
// not decode, a command known to show addresses in which none was found.
int HelpTextFaults()
{
    SelectParams("main");
    BindEveryCommand();
    const std::map<std::string, std::string> texts = EveryHelpText();
    int nFaults = 0;
    std::set<std::string> withAddresses;
    for (const std::string& name : tableRPC.listCommands()) {
        const auto text = texts.find(name);
        if (text == texts.end()) {
            std::fprintf(stderr, "%s: no help text\n", name.c_str());
            nFaults++;
            continue;
        }
        const std::vector<std::string> words = AddressLikeWords(text->second);
        for (const std::string& word : std::set<std::string>(words.begin(), words.end())) {
            withAddresses.insert(name);
            if (!CFerroxAddress(word).IsValid()) {
                std::fprintf(stderr, "%s: %s is no main-network address\n", name.c_str(), word.c_str());
                nFaults++;
            }
        }
    }
    // The scan sees the examples at all.
    for (const char* name : {"validateaddress", "createmultisig", "sendtoaddress", "sendmany", "addmultisigaddress",
                             "listunspent", "getaddressbalance"}) {
        if (!withAddresses.count(name)) {
            std::fprintf(stderr, "%s: no address found in its help\n", name);
            nFaults++;
        }
    }
    return nFaults;
}

TEST(RPCHelpExamplesTest, EveryAddressInEveryHelpTextIsAMainNetworkAddress)
{
    EXPECT_EXIT(std::exit(HelpTextFaults() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
