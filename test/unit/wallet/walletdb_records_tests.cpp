// The records of the wallet file: every type written through CWalletDB as the Berkeley DB tools
// see it, byte for byte; the rules of the writers that touch two records; the readers' tolerance
// of odd values; and which operations count as updates.
#include "wallet_db_test_util.h"
#include "wallet_records_fixture.h"

#include "crypto/hash.h"
#include "primitives/script_ids.h"
#include "util/time.h"
#include "wallet/wallet_key.h"
#include "wallet/wallet_settings.h"
#include "wallet/walletdb.h"

#include <db_cxx.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace wallettest;
using dbtest::Filled;
using dbtest::RawBytes;

// Checks the wallet file from both ends: records go in through the CWalletDB writers and are
// compared with a raw dump, or raw bytes go in and come back through the readers. Expected bytes
// are put together as hex, with helpers for fixed-width integers, length-prefixed strings and
// public keys. Fixed keys and chains and a mocked clock keep those bytes the same on each run.
// Further tests look at what a refused or failed write leaves behind and at how far the global
// update count moves.
std::string BytesHex(const std::vector<unsigned char>& bytes) { return HexEncode(bytes.begin(), bytes.end()); }
// A public key is laid down as one length byte followed by its bytes, so a compressed key of 33
// bytes begins with 21. The same form serves inside record keys and inside values.
std::string PubHex(const CPubKey& pubkey) { return LeHex(pubkey.size(), 1) + HexEncode(pubkey.begin(), pubkey.end()); }

class WalletRecordsTest : public WalletDbTest
{
protected:
    void SetUp() override
    {
        WalletDbTest::SetUp();
        // A CKeyPool takes its time from the clock when it is built, so the pool records could not
        // be compared with a constant without this.
        SetMockTime(1500000000);
    }
    void TearDown() override
    {
        SetMockTime(0);
        WalletDbTest::TearDown();
    }
    // Writes the bytes as they are, with no length prefix of their own, so a test can lay down a
    // key that the normal readers find and a value that no writer would produce.
    static RawBytes Raw(const std::string& hex) { return RawBytes{ParseHex(hex)}; }
};

TEST_F(WalletRecordsTest, EveryRecordTypeIsStoredAsLaidOut)
{
    const CKey key = FixedKey(0x01);
    const CPubKey pub = key.GetPubKey();
    const CPrivKey priv = key.GetPrivKey();
    const CPubKey cryptedPub = FixedKey(0x02).GetPubKey();
    const CPubKey poolPub = FixedKey(0x03).GetPubKey();
    // The 48 bytes show up in the dump behind their length, 30 in hex.
    const std::vector<unsigned char> vchCrypted(48, 0x33);
    const CScript script = CScript() << OP_TRUE << OP_DROP;
    const CScriptID scriptId(script);
    const CHDChain chain = FixedChain(false);
    const CHDChain cryptedChain = FixedChain(true);
    const CHDPubKey hdPubKey = FixedHDPubKey(chain);
    const uint256 txid = FixedTransaction().GetHash();
    CWalletTx wtx(nullptr, FixedTransaction());
    wtx.nReceivedTime = 1400000000;
    wtx.nOrderPosition = 7;
    CAccount account;
    account.vchPubKey = pub;

    {
        // The inner scope closes the handle before the file is detached and handed to the tools.
        // These 19 calls leave 24 records: the two key writers, the best block and the HD public
        // key file two each, and the version record appears without a call that names it.
        CWalletDB db("wallet.dat", "cr+");
        ASSERT_TRUE(db.WriteName("Xaddr", "label"));
        ASSERT_TRUE(db.WritePurpose("Xaddr", "receive"));
        ASSERT_TRUE(db.WriteDestData("Xaddr", "rr0", "v"));
        ASSERT_TRUE(db.WriteTx(txid, wtx));
        ASSERT_TRUE(db.WriteAccountingEntry(5, FixedEntry()));
        ASSERT_TRUE(db.WriteAccount("acct", account));
        ASSERT_TRUE(db.WriteKey(pub, priv, CKeyMetadata(1500000001)));
        // Uses another key than the plain record above, because storing an encrypted key erases
        // the plain one for the same public key and the dump would then lack it.
        ASSERT_TRUE(db.WriteCryptedKey(cryptedPub, vchCrypted, CKeyMetadata(1500000002)));
        ASSERT_TRUE(db.WriteMasterKey(1, FixedMasterKey()));
        ASSERT_TRUE(db.WriteCScript(scriptId, script));
        ASSERT_TRUE(db.WriteWatchOnly(script));
        ASSERT_TRUE(db.WritePool(3, CKeyPool(poolPub, true)));
        ASSERT_TRUE(db.WriteDefaultKey(pub));
        // Fills the nomerkle record with the two hashes and leaves an empty locator in the older
        // one, which the dump shows as a count of 00.
        ASSERT_TRUE(db.WriteBestBlock(CBlockLocator({Filled(0xb1), Filled(0xb2)})));
        ASSERT_TRUE(db.WriteOrderPosNext(12));
        ASSERT_TRUE(db.WriteMinVersion(60000));
        // Has to come before the plain chain: storing the encrypted chain erases the plain record,
        // so the other order would leave only one of the two in the dump.
        ASSERT_TRUE(db.WriteCryptedHDChain(cryptedChain));
        ASSERT_TRUE(db.WriteHDChain(chain));
        ASSERT_TRUE(db.WriteHDPubKey(hdPubKey, CKeyMetadata(1500000003)));
    }
    Detach();

    SecureVector vchKey(pub.begin(), pub.end());
    vchKey.insert(vchKey.end(), priv.begin(), priv.end());
    // The plain key record ends in a hash over the public key followed by the private key, so the
    // check is computed here on its own and compared with the stored bytes.
    const uint256 check = Hash(vchKey.begin(), vchKey.end());
    unsigned char code[BIP32_EXTKEY_SIZE];
    hdPubKey.extPubKey.Encode(code);
    const std::string seedHex = BytesHex(std::vector<unsigned char>(32, 0x5e));
    // Both chain records share this layout and differ only in the flag byte. After the seed (20 is
    // its length, 32) come the two texts and a map of two accounts, each as number, external
    // counter and internal counter: account 0 with 0 and 0, account 1 with 7 and 3.
    const auto chainHex = [&](const std::string& crypted) {
        return LeHex(1, 4) + HexEncode(chain.GetID().begin(), chain.GetID().end()) + crypted + "20" + seedHex +
               StrHex("words") + StrHex("pw") + "02" + LeHex(0, 4) + LeHex(0, 4) + LeHex(0, 4) + LeHex(1, 4) +
               LeHex(7, 4) + LeHex(3, 4);
    };
    // A record without a block has a zero hash, an empty branch, index -1 and no previous
    // transactions. The order position travels as text in the value map, so 7 becomes the entry
    // "n" = "7" beside the empty account, and the map count is 02.
    const std::string txHex = SerializedHex(FixedTransaction()) + std::string(64, '0') + "00" + "ffffffff" + "00" + "02" +
                              StrHex("fromaccount") + "00" + StrHex("n") + StrHex("7") + "00" + LeHex(0, 4) +
                              LeHex(1400000000, 4) + "00" + "00";

    // Each name carries its length in front, so shorter names sort first, and comparing lowercase
    // hex gives the same order as comparing the bytes. In the accounting entry the amount -100 is
    // stored in two's complement, and the length 09 spans the comment, a zero byte and a one-entry
    // map: 3 + 1 + 1 + 2 + 2 bytes.
    const std::map<std::string, std::string> expected{
        {StrHex("name") + StrHex("Xaddr"), StrHex("label")},
        {StrHex("purpose") + StrHex("Xaddr"), StrHex("receive")},
        {StrHex("destdata") + StrHex("Xaddr") + StrHex("rr0"), StrHex("v")},
        {StrHex("tx") + HexEncode(txid.begin(), txid.end()), txHex},
        {StrHex("acentry") + StrHex("acct") + LeHex(5, 8),
         VERSION_HEX + LeHex(static_cast<uint64_t>(-100), 8) + LeHex(1500000000, 8) + StrHex("other") + "09" +
             "616263" + "00" + "01" + "016e" + "0137"},
        {StrHex("acc") + StrHex("acct"), VERSION_HEX + PubHex(pub)},
        {StrHex("keymeta") + PubHex(pub), LeHex(1, 4) + LeHex(1500000001, 8)},
        {StrHex("key") + PubHex(pub), "d6" + HexEncode(priv.begin(), priv.end()) + HexEncode(check.begin(), check.end())},
        {StrHex("keymeta") + PubHex(cryptedPub), LeHex(1, 4) + LeHex(1500000002, 8)},
        {StrHex("ckey") + PubHex(cryptedPub), "30" + BytesHex(vchCrypted)},
        {StrHex("mkey") + LeHex(1, 4),
         "30" + BytesHex(std::vector<unsigned char>(48, 0x11)) + "08" + BytesHex(std::vector<unsigned char>(8, 0x22)) +
             LeHex(0, 4) + LeHex(25000, 4) + "00"},
        {StrHex("cscript") + HexEncode(scriptId.begin(), scriptId.end()), "025175"},
        {StrHex("watchs") + "025175", "31"},
        {StrHex("pool") + LeHex(3, 8), VERSION_HEX + LeHex(1500000000, 8) + PubHex(poolPub) + "01"},
        {StrHex("defaultkey"), PubHex(pub)},
        {StrHex("bestblock"), VERSION_HEX + "00"},
        {StrHex("bestblock_nomerkle"), VERSION_HEX + "02" + BytesHex(std::vector<unsigned char>(32, 0xb1)) +
                                           BytesHex(std::vector<unsigned char>(32, 0xb2))},
        {StrHex("orderposnext"), LeHex(12, 8)},
        {StrHex("minversion"), LeHex(60000, 4)},
        {StrHex("version"), VERSION_HEX},
        {StrHex("chdchain"), chainHex("01")},
        {StrHex("hdchain"), chainHex("00")},
        {StrHex("keymeta") + PubHex(hdPubKey.extPubKey.pubkey), LeHex(1, 4) + LeHex(1500000003, 8)},
        {StrHex("hdpubkey") + PubHex(hdPubKey.extPubKey.pubkey),
         LeHex(1, 4) + "4a" + HexEncode(code, code + sizeof(code)) +
             HexEncode(chain.GetID().begin(), chain.GetID().end()) + LeHex(0, 4) + LeHex(1, 4)},
    };
    // Turned into a list so that the comparison covers the order of the dump as well as its
    // content; a surplus record fails it just as a missing one does.
    const std::vector<std::pair<std::string, std::string>> inOrder(expected.begin(), expected.end());

    EXPECT_TRUE(ToolVerifies(PathOf("wallet.dat")));
    EXPECT_EQ(ToolDump(PathOf("wallet.dat")), inOrder);
}

// Each value read back through its reader (or the generic one) is the value written.
TEST_F(WalletRecordsTest, ValuesReadBackAsWritten)
{
    const CPubKey pub = FixedKey(0x01).GetPubKey();
    const CHDChain chain = FixedChain(false);
    const CHDPubKey hdPubKey = FixedHDPubKey(chain);
    CWalletDB db("wallet.dat", "cr+");

    ASSERT_TRUE(db.WritePool(3, CKeyPool(pub, true)));
    CKeyPool pool;
    ASSERT_TRUE(db.ReadPool(3, pool));
    EXPECT_EQ(pool.vchPubKey, pub);
    EXPECT_TRUE(pool.fInternal);
    EXPECT_EQ(pool.nTime, 1500000000);
    // Index 4 was never written, and a missing record reads as false.
    EXPECT_FALSE(db.ReadPool(4, pool));

    CAccount account;
    account.vchPubKey = pub;
    ASSERT_TRUE(db.WriteAccount("acct", account));
    CAccount read;
    ASSERT_TRUE(db.ReadAccount("acct", read));
    EXPECT_EQ(read.vchPubKey, pub);
    // An account never written reads as false, reset to an invalid key.
    EXPECT_FALSE(db.ReadAccount("none", read));
    // The object still held the valid key from the successful read above, so this shows that the
    // failed read cleared it.
    EXPECT_FALSE(read.vchPubKey.IsValid());

    ASSERT_TRUE(db.WriteHDChain(chain));
    CHDChain chainRead;
    // The chain is fetched with the generic reader under its bare name, since only one plain chain
    // record exists in a file.
    ASSERT_TRUE(db.Read(std::string("hdchain"), chainRead));
    EXPECT_EQ(chainRead.GetID(), chain.GetID());
    EXPECT_EQ(chainRead.GetSeed(), chain.GetSeed());
    CHDAccount hdAccount;
    // Account 1 is the one with counters that are not zero, so swapped or dropped counters would
    // show here.
    ASSERT_TRUE(chainRead.GetAccount(1, hdAccount));
    EXPECT_EQ(hdAccount.nExternalChainCounter, 7u);
    EXPECT_EQ(hdAccount.nInternalChainCounter, 3u);

    ASSERT_TRUE(db.WriteHDPubKey(hdPubKey, CKeyMetadata(1500000003)));
    CHDPubKey hdRead;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("hdpubkey"), hdPubKey.extPubKey.pubkey), hdRead));
    EXPECT_EQ(hdRead.extPubKey, hdPubKey.extPubKey);
    EXPECT_EQ(hdRead.hdchainID, chain.GetID());
    EXPECT_EQ(hdRead.nChangeIndex, 1u);
    CKeyMetadata meta;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("keymeta"), hdPubKey.extPubKey.pubkey), meta));
    EXPECT_EQ(meta.nCreateTime, 1500000003);

    ASSERT_TRUE(db.WriteMasterKey(1, FixedMasterKey()));
    CMasterKey masterKey;
    // The number is part of the record key and is stored in four bytes, so its type must be
    // exactly this wide; a wider integer would form another key and find nothing.
    ASSERT_TRUE(db.Read(std::make_pair(std::string("mkey"), uint32_t{1}), masterKey));
    EXPECT_EQ(masterKey.vchCryptedKey, FixedMasterKey().vchCryptedKey);
    EXPECT_EQ(masterKey.vchSalt, FixedMasterKey().vchSalt);
    EXPECT_EQ(masterKey.nDeriveIterations, 25000u);

    // The newer best-block record answers while the older one holds no hash; one that does wins.
    ASSERT_TRUE(db.WriteBestBlock(CBlockLocator({Filled(0xb1)})));
    CBlockLocator locator;
    ASSERT_TRUE(db.ReadBestBlock(locator));
    EXPECT_EQ(locator.vHave, std::vector<uint256>{Filled(0xb1)});
    // WriteBestBlock leaves the older record empty, so a filled one has to be written by hand
    // through the generic writer.
    ASSERT_TRUE(db.Write(std::string("bestblock"), CBlockLocator({Filled(0xb9)})));
    ASSERT_TRUE(db.ReadBestBlock(locator));
    EXPECT_EQ(locator.vHave, std::vector<uint256>{Filled(0xb9)});
}

// Values of other programs, and damaged ones, as the readers take them.
TEST_F(WalletRecordsTest, ReadersTakeOddValuesAsLaidDown)
{
    const CPubKey pub = FixedKey(0x01).GetPubKey();
    // Matches the key that ReadPool(1) builds: the name with its length, then the index in eight
    // bytes.
    const std::string poolKey = StrHex("pool") + LeHex(1, 8);
    const std::string timeHex = LeHex(1400000000, 8);
    // The last two fields are looked at only when the value is expected to read.
    struct Case {
        const char* what;
        std::string value;
        bool fReads;
        bool fValidKey;
        bool fInternal;
    };
    // A missing final flag counts as external, which keeps shorter records readable. Length 42 is
    // 66, followed by 66 filler bytes, and skipping exactly those lets the flag be found. The cut
    // cases announce more than they hold: 33 key bytes with 10 present, and an eight-byte time
    // with 2 present.
    const std::vector<Case> cases{
        {"ends after the key: external", VERSION_HEX + timeHex + PubHex(pub), true, true, false},
        {"internal", VERSION_HEX + timeHex + PubHex(pub) + "01", true, true, true},
        // A key length above 65 is skipped: the key is invalid, the flag after it still read.
        {"key length 66", VERSION_HEX + timeHex + "42" + std::string(132, 'a') + "01", true, false, true},
        {"cut in the key", VERSION_HEX + timeHex + "21" + std::string(20, 'a'), false, false, false},
        {"cut in the time", VERSION_HEX + "0011", false, false, false},
    };
    CWalletDB db("wallet.dat", "cr+");
    for (const Case& c : cases) {
        // The same record is overwritten in each round, so a single key serves the whole table.
        ASSERT_TRUE(db.Write(Raw(poolKey), Raw(c.value)));
        // A fresh object per case keeps the flag or key of an earlier case from passing as the
        // result of this one.
        CKeyPool pool;
        EXPECT_EQ(db.ReadPool(1, pool), c.fReads) << c.what;
        if (!c.fReads) continue;
        EXPECT_EQ(pool.nTime, 1400000000) << c.what;
        EXPECT_EQ(pool.vchPubKey.IsValid(), c.fValidKey) << c.what;
        EXPECT_EQ(pool.fInternal, c.fInternal) << c.what;
    }

    // An extended key announced with any size but 74 cannot be read.
    const CHDPubKey hdPubKey = FixedHDPubKey(FixedChain(false));
    const auto hdKey = std::make_pair(std::string("hdpubkey"), hdPubKey.extPubKey.pubkey);
    ASSERT_TRUE(db.Write(hdKey, hdPubKey));
    const std::string stored = SerializedHex(hdPubKey);
    // Guards the offsets used below: the version takes four bytes, or eight hex digits, so the
    // size byte sits at digits 8 and 9. If the layout shifted, the loop would damage some other
    // field.
    ASSERT_EQ(stored.substr(8, 2), "4a");
    for (const char* size : {"49", "4b", "00"}) {
        // Only the size byte changes, to 73, 75 or 0, while the 74 bytes behind it stay whole, so
        // a refusal can come only from the announced size.
        ASSERT_TRUE(db.Write(hdKey, Raw(stored.substr(0, 8) + size + stored.substr(10))));
        CHDPubKey read;
        EXPECT_FALSE(db.Read(hdKey, read)) << size;
    }

    // A legacy key record's comment is limited to 65536 bytes.
    CWalletKey wkey;
    wkey.vchPrivKey = FixedKey(0x01).GetPrivKey();
    // Exactly at the limit, which still reads.
    wkey.strComment.assign(65536, 'c');
    const auto wkeyKey = std::make_pair(std::string("wkey"), pub);
    ASSERT_TRUE(db.Write(wkeyKey, wkey));
    CWalletKey wkeyRead;
    EXPECT_TRUE(db.Read(wkeyKey, wkeyRead));
    EXPECT_EQ(wkeyRead.strComment.size(), 65536u);
    wkey.strComment.push_back('c');
    // At 65537 bytes the write still succeeds; the limit applies when the record is read.
    ASSERT_TRUE(db.Write(wkeyKey, wkey));
    EXPECT_FALSE(db.Read(wkeyKey, wkeyRead));
}

// The writers of two records: the second waits for the first, and plain records go only once
// their replacement is stored.
TEST_F(WalletRecordsTest, PairedWritersKeepTheirOrder)
{
    const CKey key = FixedKey(0x01);
    const CPubKey pub = key.GetPubKey();
    const auto keyKey = std::make_pair(std::string("key"), pub);
    const auto wkeyKey = std::make_pair(std::string("wkey"), pub);
    const auto metaKey = std::make_pair(std::string("keymeta"), pub);
    const auto ckeyKey = std::make_pair(std::string("ckey"), pub);
    CWalletDB db("wallet.dat", "cr+");

    // A key whose metadata is already there is not written.
    ASSERT_TRUE(db.Write(metaKey, CKeyMetadata(1)));
    // The metadata goes first and does not replace an existing record, so the refusal comes before
    // the key itself is touched.
    EXPECT_FALSE(db.WriteKey(pub, key.GetPrivKey(), CKeyMetadata(2)));
    EXPECT_FALSE(db.Exists(keyKey));
    ASSERT_TRUE(db.Erase(metaKey));
    ASSERT_TRUE(db.WriteKey(pub, key.GetPrivKey(), CKeyMetadata(2)));
    // WriteKey does not create this legacy record, so it is added by hand to see whether the
    // encrypted writer clears it too.
    ASSERT_TRUE(db.Write(wkeyKey, CWalletKey()));

    // A refused encrypted key (one is there already) leaves the plain records in place, with the
    // metadata overwritten.
    ASSERT_TRUE(db.Write(ckeyKey, std::vector<unsigned char>(48, 0x01)));
    // The metadata is overwritten first, then the encrypted key is refused because it may not
    // replace one already there, and the erasing of plain records is not reached. Erasing earlier
    // could lose the only copy of a key.
    EXPECT_FALSE(db.WriteCryptedKey(pub, std::vector<unsigned char>(48, 0x02), CKeyMetadata(3)));
    EXPECT_TRUE(db.Exists(keyKey));
    EXPECT_TRUE(db.Exists(wkeyKey));
    CKeyMetadata meta;
    ASSERT_TRUE(db.Read(metaKey, meta));
    EXPECT_EQ(meta.nCreateTime, 3);

    // A stored one replaces them.
    ASSERT_TRUE(db.Erase(ckeyKey));
    EXPECT_TRUE(db.WriteCryptedKey(pub, std::vector<unsigned char>(48, 0x02), CKeyMetadata(4)));
    EXPECT_FALSE(db.Exists(keyKey));
    EXPECT_FALSE(db.Exists(wkeyKey));
    std::vector<unsigned char> secret;
    ASSERT_TRUE(db.Read(ckeyKey, secret));
    // The bytes are those of the second attempt, so the record comes from this call and not from
    // the one erased just before.
    EXPECT_EQ(secret, std::vector<unsigned char>(48, 0x02));
    ASSERT_TRUE(db.Read(metaKey, meta));
    // The time moved from 3 to 4: unlike WriteKey, the encrypted writer replaces existing
    // metadata.
    EXPECT_EQ(meta.nCreateTime, 4);

    // A script already stored is kept.
    const CScript script = CScript() << OP_TRUE;
    const CScript other = CScript() << OP_TRUE << OP_DROP;
    ASSERT_TRUE(db.WriteCScript(CScriptID(script), script));
    // A different script is offered under the first one's id, so an overwrite could not go
    // unnoticed; with the same script the read below would pass either way.
    EXPECT_FALSE(db.WriteCScript(CScriptID(script), other));
    CScript stored;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("cscript"), CScriptID(script)), stored));
    EXPECT_EQ(stored, script);

    // An HD key whose metadata is there is not written.
    const CHDPubKey hdPubKey = FixedHDPubKey(FixedChain(false));
    ASSERT_TRUE(db.Write(std::make_pair(std::string("keymeta"), hdPubKey.extPubKey.pubkey), CKeyMetadata(1)));
    // Follows the same rule as WriteKey: existing metadata stops the call before the HD record is
    // written.
    EXPECT_FALSE(db.WriteHDPubKey(hdPubKey, CKeyMetadata(5)));
    EXPECT_FALSE(db.Exists(std::make_pair(std::string("hdpubkey"), hdPubKey.extPubKey.pubkey)));

    // The encrypted chain replaces the plain one once it is stored.
    ASSERT_TRUE(db.WriteHDChain(FixedChain(false)));
    ASSERT_TRUE(db.WriteCryptedHDChain(FixedChain(true)));
    EXPECT_FALSE(db.Exists(std::string("hdchain")));
}

// When the encrypted chain cannot be written (here: a lock another transaction holds, in an
// environment whose transactions do not wait for locks), the plain chain stays.
TEST_F(WalletRecordsTest, AFailedEncryptedChainKeepsThePlainOne)
{
    {
        CWalletDB db("wallet.dat", "cr+");
        ASSERT_TRUE(db.WriteHDChain(FixedChain(false)));
    }
    // Without this flag the second writer would wait for a lock that this very thread holds, and
    // the test would hang. With it the lock request fails at once.
    ASSERT_EQ(bitdb.Env()->set_flags(DB_TXN_NOWAIT, 1), 0);
    CWalletDB holder("wallet.dat", "r+");
    ASSERT_TRUE(holder.TxnBegin());
    // The write stays uncommitted, so its lock is held until the abort below.
    ASSERT_TRUE(holder.Write(std::string("chdchain"), FixedChain(true)));
    {
        CWalletDB db("wallet.dat", "r+");
        EXPECT_FALSE(db.WriteCryptedHDChain(FixedChain(true)));
    }
    // Undoes the holder's own encrypted chain, so a record found afterwards could only come from
    // the writer that failed.
    ASSERT_TRUE(holder.TxnAbort());
    EXPECT_TRUE(holder.Exists(std::string("hdchain")));
    EXPECT_FALSE(holder.Exists(std::string("chdchain")));
}

// Which operations count in nWalletDbUpdateCount: every writer and eraser, done or refused, on
// an open handle or not, but for the three that never count; no reader.
TEST_F(WalletRecordsTest, WritersCountAsUpdates)
{
    const CKey key = FixedKey(0x01);
    const CPubKey pub = key.GetPubKey();
    const CHDChain chain = FixedChain(false);
    const CHDPubKey hdPubKey = FixedHDPubKey(chain);
    CWalletTx wtx(nullptr, FixedTransaction());
    CKeyPool pool;
    CAccount account;
    CBlockLocator locator;
    const CScript script = CScript() << OP_TRUE;
    // Each operation receives the handle as an argument, so one table runs against both the open
    // and the closed one.
    struct Case {
        const char* what;
        unsigned int nCounts;
        std::function<void(CWalletDB&)> op;
    };
    // On the open handle the rows build on each other, so their order matters: the refused
    // WriteKey needs the row before it to have stored the key and its metadata. Results are
    // discarded because success depends on the handle while the count must not.
    const std::vector<Case> cases{
        {"WriteName", 1, [](CWalletDB& db) { static_cast<void>(db.WriteName("a", "b")); }},
        {"EraseName", 1, [](CWalletDB& db) { static_cast<void>(db.EraseName("a")); }},
        {"WritePurpose", 1, [](CWalletDB& db) { static_cast<void>(db.WritePurpose("a", "b")); }},
        {"ErasePurpose", 1, [](CWalletDB& db) { static_cast<void>(db.ErasePurpose("a")); }},
        {"WriteDestData", 1, [](CWalletDB& db) { static_cast<void>(db.WriteDestData("a", "b", "c")); }},
        {"EraseDestData", 1, [](CWalletDB& db) { static_cast<void>(db.EraseDestData("a", "b")); }},
        {"WriteTx", 1, [&](CWalletDB& db) { static_cast<void>(db.WriteTx(wtx.GetHash(), wtx)); }},
        {"EraseTx", 1, [&](CWalletDB& db) { static_cast<void>(db.EraseTx(wtx.GetHash())); }},
        {"WriteKey", 1, [&](CWalletDB& db) { static_cast<void>(db.WriteKey(pub, key.GetPrivKey(), CKeyMetadata())); }},
        {"WriteKey refused", 1, [&](CWalletDB& db) { 
             // The same call as in the row above; on the open handle the metadata is already
             // there, so nothing is stored, yet the call counts.
             static_cast<void>(db.WriteKey(pub, key.GetPrivKey(), CKeyMetadata())); }},
        {"WriteCryptedKey", 1, [&](CWalletDB& db) { 
             static_cast<void>(db.WriteCryptedKey(pub, {1, 2}, CKeyMetadata())); }},
        {"WriteMasterKey", 1, [](CWalletDB& db) { static_cast<void>(db.WriteMasterKey(1, CMasterKey())); }},
        {"WriteCScript", 1, [&](CWalletDB& db) { static_cast<void>(db.WriteCScript(CScriptID(script), script)); }},
        {"WriteWatchOnly", 1, [&](CWalletDB& db) { static_cast<void>(db.WriteWatchOnly(script)); }},
        {"EraseWatchOnly", 1, [&](CWalletDB& db) { static_cast<void>(db.EraseWatchOnly(script)); }},
        {"WriteBestBlock", 1, [&](CWalletDB& db) { static_cast<void>(db.WriteBestBlock(locator)); }},
        {"WriteOrderPosNext", 1, [](CWalletDB& db) { static_cast<void>(db.WriteOrderPosNext(1)); }},
        {"WriteDefaultKey", 1, [&](CWalletDB& db) { static_cast<void>(db.WriteDefaultKey(pub)); }},
        {"WritePool", 1, [&](CWalletDB& db) { static_cast<void>(db.WritePool(1, pool)); }},
        {"ErasePool", 1, [](CWalletDB& db) { static_cast<void>(db.ErasePool(1)); }},
        {"WriteAccountingEntry numbered", 1, [](CWalletDB& db) { 
             // Here the writer picks the entry number itself, and this form counts; the form
             // further down that is given its number does not.
             static_cast<void>(db.WriteAccountingEntry(FixedEntry())); }},
        {"WriteHDChain", 1, [&](CWalletDB& db) { static_cast<void>(db.WriteHDChain(chain)); }},
        {"WriteCryptedHDChain", 1, [&](CWalletDB& db) { static_cast<void>(db.WriteCryptedHDChain(chain)); }},
        {"WriteHDPubKey", 1, [&](CWalletDB& db) { static_cast<void>(db.WriteHDPubKey(hdPubKey, CKeyMetadata())); }},
        {"WriteMinVersion", 0, [](CWalletDB& db) { static_cast<void>(db.WriteMinVersion(60000)); }},
        {"WriteAccount", 0, [&](CWalletDB& db) { static_cast<void>(db.WriteAccount("a", account)); }},
        {"WriteAccountingEntry at a number", 0, [](CWalletDB& db) { 
             static_cast<void>(db.WriteAccountingEntry(9, FixedEntry())); }},
        {"ReadPool", 0, [&](CWalletDB& db) { db.ReadPool(1, pool); }},
        {"ReadAccount", 0, [&](CWalletDB& db) { db.ReadAccount("a", account); }},
        {"ReadBestBlock", 0, [&](CWalletDB& db) { db.ReadBestBlock(locator); }},
    };
    CWalletDB open("wallet.dat", "cr+");
    // An empty file name gives a handle with no database behind it, so nothing can be stored
    // through it and the count has to come from the call alone.
    CWalletDB closed("");
    for (CWalletDB* db : {&open, &closed}) {
        for (const Case& c : cases) {
            // The counter is global and keeps growing, so only the difference around a single call
            // is compared.
            const unsigned int nBefore = nWalletDbUpdateCount;
            c.op(*db);
            EXPECT_EQ(nWalletDbUpdateCount - nBefore, c.nCounts) << c.what << (db == &closed ? " (closed)" : "");
        }
    }
}

} // namespace
