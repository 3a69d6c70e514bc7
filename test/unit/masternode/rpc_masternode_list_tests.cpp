// "masternodelist" and its lines, "masternodebroadcast" over the hex of real announcements, and the
// entry checks and counts of "masternode", on the list in front of the regtest chain.
#include "masternode_test_fixture.h"

#include "masternode/masternode_broadcast_hex.h"
#include "masternode/masternode_list_text.h"
#include "masternode/rpc_masternode_commands.h"
#include "net/connman.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "textforms/base58_address.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each argument travels as a JSON string, flags such as "false" included; an empty list gives the
// empty array of a call without arguments.
UniValue Params(const std::vector<std::string>& texts)
{
    UniValue params(UniValue::VARR);
    for (const std::string& text : texts) params.push_back(text);
    return params;
}

// The code of the JSON-RPC error the call throws; 0 when it throws none.
template <typename Call>
int ErrorCode(Call call)
{
    // A thrown std::runtime_error, which is how usage text arrives, is not caught here and fails
    // the test instead of passing for a code.
    try {
        call();
    } catch (const UniValue& error) {
        return error["code"].get_int();
    }
    return 0;
}

// A handler fails in two ways: a UniValue error object, whose "message" is taken, or a
// std::runtime_error carrying plain text such as the usage. UniValue is no std::exception, so each
// needs its own catch. A call that throws nothing gives "", which no expected message equals.
std::string ErrorMessage(rpcfn_type handler, const std::vector<std::string>& texts, bool fHelp = false)
{
    try {
        handler(Params(texts), fHelp);
    } catch (const UniValue& error) {
        return error["message"].get_str();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

CMasternode LineEntry(int32_t nState, int64_t nSigTime, int64_t nPingTime, int64_t nLastPaidTime, int nLastPaidHeight)
{
    CMasternode mn;
    CKey key;
    key.MakeNewKey(true);
    mn.pubKeyCollateralAddress = key.GetPubKey();
    mn.nState = nState;
    mn.nProtocolVersion = 70208;
    mn.sigTime = nSigTime;
    mn.lastPing.sigTime = nPingTime;
    mn.nLastPaidTime = nLastPaidTime;
    mn.nLastPaidHeight = nLastPaidHeight;
    CNetAddress address;
    EXPECT_TRUE(LookupAddress("1.2.3.4", address, false));
    mn.addr = CNetEndpoint(address, 18444);
    return mn;
}

TEST(MasternodeListTextTest, FullAndInfoLinesAlignTheirItems)
{
    // A plain TEST has no fixture to choose the network, so it is selected before any key is
    // turned into address text.
    SelectParams(CBaseChainParams::REGTEST);
    // An expected line is split around the payee address, which is random and cannot stand in a
    // literal: strStart ends just before it and strFullEnd begins just after it.
    struct Case {
        int32_t nState;
        int64_t nSigTime, nPingTime, nLastPaidTime;
        int nLastPaidHeight;
        std::string strStart, strFullEnd;
    };
    // Items are right-aligned: the state to 18 characters, active seconds to 8, the last-paid time
    // to 10 and the last-paid height to 6. Active seconds are the ping time minus the announcement
    // time, so the first row shows 1600 - 1000 = 600 behind five spaces of padding. In the last
    // row 3000000000 - 4294967296 gives -1294967296.
    const std::vector<Case> cases = {
        {MASTERNODE_ENABLED, 1000, 1600, 1500000000, 120, "           ENABLED 70208 ",
         " 1600      600 1500000000    120 1.2.3.4:18444"},
        // No ping yet: last seen 0, active seconds minus the announcement time.
        {MASTERNODE_PRE_ENABLED, 1000, 0, 0, 0, "       PRE_ENABLED 70208 ",
         " 0    -1000          0      0 1.2.3.4:18444"},
        // A state name longer than its field, and items longer than theirs, go in whole.
        {MASTERNODE_COLLATERAL_UNCONFIRMED_OR_SPENT, 1, 123456789, 4294967296 + 7, 1234567,
         "COLLATERAL_UNCONFIRMED_OR_SPENT 70208 ", " 123456789 123456788          7 1234567 1.2.3.4:18444"},
        // The last-paid time shows its low 32 bits, signed.
        {MASTERNODE_EXPIRED, 0, 5, 3000000000, 1, "           EXPIRED 70208 ",
         " 5        5 -1294967296      1 1.2.3.4:18444"},
    };
    for (const Case& c : cases) {
        const CMasternode mn = LineEntry(c.nState, c.nSigTime, c.nPingTime, c.nLastPaidTime, c.nLastPaidHeight);
        const std::string strPayee = PayeeAddressText(mn);
        EXPECT_EQ(MasternodeFullLine(mn), c.strStart + strPayee + c.strFullEnd);
    }

    // The info line begins like the full line but has the vigilor's version and state in place of
    // the payment items. Here the active seconds are 160 - 100 = 60, padded to 8.
    CMasternode mn = LineEntry(MASTERNODE_WATCHDOG_EXPIRED, 100, 160, 0, 0);
    const std::string strStart = "  WATCHDOG_EXPIRED 70208 " + PayeeAddressText(mn) + " 160       60 ";
    // The version holds one byte for each part: 0x01, 0x00 and 0x02 read as "1.0.2". A version of
    // 0 has no such text and shows as "invalid_version".
    mn.lastPing.nVigilorVersion = 0x010002;
    mn.lastPing.fVigilorCurrent = true;
    EXPECT_EQ(MasternodeInfoLine(mn), strStart + "1.0.2 current 1.2.3.4:18444");
    mn.lastPing.nVigilorVersion = 0;
    mn.lastPing.fVigilorCurrent = false;
    EXPECT_EQ(MasternodeInfoLine(mn), strStart + "invalid_version expired 1.2.3.4:18444");
}

// Lists two masternodes that differ in address, so that a filter can single out one of them.
class MasternodeListCommandTest : public mntest::MasternodeTest
{
protected:
    void SetUp() override
    {
        MasternodeTest::SetUp();
        // The time is read once, so both entries keep exactly 900 seconds between announcement
        // (1000 ago) and ping (100 ago), however long the set-up takes.
        const int64_t nNow = GetNetworkAdjustedTime();
        for (const char* pszAddr : {"1.2.3.4", "5.6.7.8"}) {
            masternodes.push_back(MakeMasternode(MASTERNODE_COLLATERAL, 100, 0, pszAddr));
            LOCK(masternodeRegistry.cs);
            ListEntry(masternodes.back(), nNow - 1000, nNow - 100);
        }
    }

    std::string OutpointText(size_t i) const { return masternodes[i].outpoint.ToStringShort(); }

    std::vector<mntest::TestMasternode> masternodes;
};

TEST_F(MasternodeListCommandTest, ModesValuesAndFilters)
{
    const std::string strFirst = OutpointText(0);
    const std::string strSecond = OutpointText(1);
    const bool fFirstSortsFirst = masternodes[0].outpoint < masternodes[1].outpoint;
    // Without arguments the mode is "status".
    const UniValue status = masternodelist(Params({}), false);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status.getKeys()[0], fFirstSortsFirst ? strFirst : strSecond); // outpoint order
    EXPECT_EQ(status[strFirst].get_str(), "ENABLED");

    EXPECT_EQ(masternodelist(Params({"addr", "5.6.7"}), false).getKeys(), std::vector<std::string>{strSecond});
    // The filter is also looked for in the outpoint text, at any position: these 20 characters
    // start at the fourth one.
    EXPECT_EQ(masternodelist(Params({"addr", strFirst.substr(3, 20)}), false).getKeys(),
              std::vector<std::string>{strFirst});
    // Three parameters: the filter is ignored.
    EXPECT_EQ(masternodelist(Params({"addr", "5.6.7", "x"}), false).size(), 2u);
    // The protocol must equal the filter; a prefix of it matches only an outpoint that holds it.
    EXPECT_EQ(masternodelist(Params({"protocol", "70208"}), false).size(), 2u);
    // A transaction hash in hex may happen to contain these four digits, so the expected count is
    // worked out from the two outpoints rather than fixed at 0.
    const size_t nHoldingThePrefix = (strFirst.find("7020") != std::string::npos ? 1 : 0) +
                                     (strSecond.find("7020") != std::string::npos ? 1 : 0);
    EXPECT_EQ(masternodelist(Params({"protocol", "7020"}), false).size(), nHoldingThePrefix);
    EXPECT_EQ(masternodelist(Params({"status", "ENAB"}), false).size(), 2u);
    // The payee comes from the collateral key, whereas "pubkey" below shows the masternode key;
    // mixing them up would break one of the two checks.
    const std::string strPayee = CFerroxAddress(masternodes[1].pubKeyCollateral.GetID()).ToString();
    EXPECT_EQ(masternodelist(Params({"payee", strPayee}), false).getKeys(), std::vector<std::string>{strSecond});
    EXPECT_EQ(masternodelist(Params({"payee"}), false)[strSecond].get_str(), strPayee);
    EXPECT_EQ(masternodelist(Params({"pubkey"}), false)[strFirst].get_str(), HexEncode(masternodes[0].pubKeyMasternode));
    // (now - 100) - (now - 1000) = 900.
    EXPECT_EQ(masternodelist(Params({"activeseconds"}), false)[strFirst].get_int64(), 900);
    EXPECT_EQ(masternodelist(Params({"lastpaidblock"}), false)[strFirst].get_int(), 0);
    const UniValue full = masternodelist(Params({"full", "5.6.7.8"}), false);
    ASSERT_EQ(full.getKeys(), std::vector<std::string>{strSecond});
    CMasternode mn;
    ASSERT_TRUE(masternodeRegistry.CopyMasternode(masternodes[1].outpoint, mn));
    EXPECT_EQ(full[strSecond].get_str(), MasternodeFullLine(mn));
    // "masternode list" forwards its mode and filter.
    EXPECT_EQ(masternode(Params({"list", "full", "5.6.7.8"}), false).write(), full.write());

    // Ranked only once the list is synced.
    syncStage->nStage = MASTERNODE_SYNC_LIST;
    // Before the sync is finished the answer is an empty object, not an error.
    EXPECT_EQ(masternodelist(Params({"rank"}), false).size(), 0u);
    syncStage->nStage = MASTERNODE_SYNC_FINISHED;
    const UniValue ranks = masternodelist(Params({"rank"}), false);
    ASSERT_EQ(ranks.size(), 2u);
    // Which masternode comes first depends on its score, so the sum of ranks 1 and 2 is checked
    // instead of their order.
    EXPECT_EQ(ranks[ranks.getKeys()[0]].get_int() + ranks[ranks.getKeys()[1]].get_int(), 3);

    // Modes are case-sensitive: an upper-case one counts as unknown and brings the usage text, the
    // same as asking for help.
    const std::string strUsage = ErrorMessage(&masternodelist, {"STATUS"});
    // rfind with position 0 can match just at the start, so a result of 0 means "begins with".
    EXPECT_EQ(strUsage.rfind("masternodelist ( \"mode\" \"filter\" )\nGet a list", 0), 0u);
    EXPECT_EQ(ErrorMessage(&masternodelist, {}, true), strUsage);
}

TEST_F(MasternodeListCommandTest, CountsAndEntryChecks)
{
    // Both listed entries are enabled and current, so the three counts agree.
    EXPECT_EQ(masternode(Params({"count"}), false).get_int(), 2);
    EXPECT_EQ(masternode(Params({"count", "cp"}), false).get_int(), 2);
    EXPECT_EQ(masternode(Params({"count", "enabled"}), false).get_int(), 2);
    // An unknown kind of count answers null, while one parameter too many is an error.
    EXPECT_TRUE(masternode(Params({"count", "other"}), false).isNull());
    EXPECT_EQ(ErrorCode([] { masternode(Params({"count", "all", "x"}), false); }), RPC_INVALID_PARAMETER);
    EXPECT_TRUE(masternode(Params({"debug"}), false).isNull());

    // "start-many" is refused before the help; a bare "start" or upper case is no subcommand.
    EXPECT_EQ(ErrorMessage(&masternode, {"start-many"}, true), "DEPRECATED, please use start-all instead");
    const std::string strUsage = ErrorMessage(&masternode, {}, true);
    EXPECT_EQ(strUsage.rfind("masternode \"command\"...\n", 0), 0u);
    for (const char* pszCommand : {"start", "COUNT", ""}) {
        EXPECT_EQ(ErrorMessage(&masternode, {pszCommand}), strUsage) << pszCommand;
    }
    EXPECT_EQ(ErrorMessage(&masternode, {"status"}), "This is not a masternode");
    fMasternodeMode = true;
    const UniValue status = masternode(Params({"status"}), false);
    EXPECT_EQ(status.getKeys(), (std::vector<std::string>{"outpoint", "service", "status"}));
    // No collateral has been set for the local masternode, so its outpoint is the null one: a zero
    // hash and index 0xffffffff, which prints as 4294967295.
    EXPECT_EQ(status["outpoint"].get_str(), std::string(64, '0') + "-4294967295");
    // Without a wallet the wallet's subcommands are missing.
    EXPECT_EQ(ErrorCode([] { masternode(Params({"outputs"}), false); }), RPC_METHOD_NOT_FOUND);
    EXPECT_EQ(ErrorCode([] { masternode(Params({"start-all"}), false); }), RPC_METHOD_NOT_FOUND);
}

TEST_F(MasternodeListCommandTest, BroadcastHexDecodesAndRelays)
{
    // This one is left out of the registry, so the relay at the end can be seen to add it.
    const mntest::TestMasternode fresh = MakeMasternode(MASTERNODE_COLLATERAL, 100, 1, "9.9.9.9");
    const CMasternodeBroadcast mnb = Announcement(fresh);
    CMasternodeBroadcast spoiled = mnb;
    // One flipped bit spoils the signature but not the announcement's hash, which does not cover
    // it. Placed between two good copies, it also shows that a failure does not stop the ones
    // after it.
    spoiled.vchSig[5] ^= 1;
    const std::string strHex = EncodeHexMnbVector({mnb, spoiled, mnb});
    std::vector<CMasternodeBroadcast> vecDecoded;
    ASSERT_TRUE(DecodeHexMnbVector(strHex, vecDecoded));
    ASSERT_EQ(vecDecoded.size(), 3u);
    EXPECT_EQ(vecDecoded[0].GetHash(), mnb.GetHash());
    // Decoding the hex does not verify signatures; the spoiled one comes back unchanged and is
    // refused later, by the "decode" command.
    EXPECT_EQ(vecDecoded[1].vchSig, spoiled.vchSig);

    const UniValue decoded = masternodebroadcast(Params({"decode", strHex}), false);
    const std::string strHash = mnb.GetHash().ToString();
    // Equal announcements keep their members, one each; the spoiled one shares the identity.
    EXPECT_EQ(decoded.getKeys(), (std::vector<std::string>{strHash, strHash, strHash, "overall"}));
    // The members share one name, so they are read by position; a lookup by name would reach just
    // the first.
    EXPECT_EQ(decoded.getValues()[0]["outpoint"].get_str(), fresh.outpoint.ToStringShort());
    EXPECT_EQ(decoded.getValues()[0]["addr"].get_str(), "9.9.9.9:18444");
    EXPECT_EQ(decoded.getValues()[0]["lastPing"]["blockHash"].get_str(), mnb.lastPing.blockHash.ToString());
    EXPECT_EQ(decoded.getValues()[1]["errorMessage"].get_str(), "Masternode broadcast signature verification failed");
    EXPECT_EQ(decoded["overall"].get_str(),
              "Successfully decoded broadcast messages for 2 masternodes, failed to decode 1, total 3");

    // Empty, odd, cut, not hex, and a forged count of 16 million announcements.
    for (const std::string& strBroken : {std::string(), std::string("0"), strHex.substr(0, 100), std::string("0x00"),
                                         std::string("fe00000001") + strHex.substr(2)}) {
        EXPECT_EQ(ErrorCode([&] { masternodebroadcast(Params({"decode", strBroken}), false); }),
                  RPC_DESERIALIZATION_ERROR)
            << strBroken;
    }
    // Bytes after the vector are ignored.
    ASSERT_TRUE(DecodeHexMnbVector(EncodeHexMnbVector({mnb}) + "abcd", vecDecoded));
    // The vector still held three announcements from the first decoding, so a size of 1 shows that
    // decoding replaces its content.
    EXPECT_EQ(vecDecoded.size(), 1u);
    EXPECT_EQ(ErrorMessage(&masternodebroadcast, {"relay"}).rfind("masternodebroadcast relay \"hexstring\" ( fast )\n", 0),
              0u);

    // Fast relay lists the announcement at once.
    g_connman = std::make_unique<CConnman>();
    const UniValue relayed = masternodebroadcast(Params({"relay", EncodeHexMnbVector({mnb}), "false"}), false);
    // The answer nests one object per announcement under its hash, and the result inside is again
    // named by the hash.
    EXPECT_EQ(relayed[strHash][strHash].get_str(), "successful");
    EXPECT_TRUE(masternodeRegistry.Contains(fresh.outpoint));
    g_connman.reset();
    // The two from the set-up plus the relayed one.
    EXPECT_EQ(masternode(Params({"count"}), false).get_int(), 3);
}

} // namespace
