// The commands that move keys and scripts into and out of the wallet, one at a time and through
// dump and export files, against the fixture wallet.
#include "wallet_rpc_fixture.h"

#include "chain/chain_settings.h"
#include "textforms/base58_secret.h"
#include "util/strencodings.h"
#include "wallet/dump_format.h"
#include "wallet/rpc_wallet_commands.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using rpctest::Call;
using rpctest::FailureOf;
using wallettest::WalletRPCTest;

namespace fs = boost::filesystem;

// Tests the text form of wallet dumps first on its own and then through the commands that bring
// keys and scripts in or write them out. WalletImportRPCTest makes keys the wallet does not hold,
// writes them as parameters or files into the test directory, and checks the keys, times, labels
// and watched scripts that result. Reloaded reads the same wallet file into a second wallet
// object, which shows what would outlive a restart. ProgressRecorder listens to the wallet's
// progress signal, so the last test can check that an import closes what it opened when it fails
// as well.
TEST(DumpFormatTest, LabelsSurviveTheBlankSeparatedFields)
{
    const struct {
        std::string label;
        std::string escaped;
    } cases[] = {
        {"my savings", "my%20savings"},
        {"50% off", "50%25%20off"},
        {"tab\there\n", "tab%09here%0a"},
        {"caf\xc3\xa9", "caf%c3%a9"},
        {"plain-=#!~", "plain-=#!~"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeDumpLabel(c.label), c.escaped);
        // Both directions are checked. The "%" must itself be escaped, or a label such as "50%20"
        // would come back with a blank in it.
        EXPECT_EQ(UnescapeDumpLabel(c.escaped), c.label);
    }
    // Upper-case digits read too; a "%" without two characters after it stays; other characters
    // give what the digit formula gives, never an error.
    EXPECT_EQ(UnescapeDumpLabel("%4A%4a"), "JJ");
    // Just one character follows the "%", too few for a byte, so the text is passed through
    // unchanged.
    EXPECT_EQ(UnescapeDumpLabel("ab%4"), "ab%4");
    EXPECT_EQ(UnescapeDumpLabel("%"), "%");
    // No digit check rejects the z: the two characters still combine into a single byte, 0x33,
    // which is the character 3.
    EXPECT_EQ(UnescapeDumpLabel("%zz"), "3");
    // Bytes at or above 0x80 after a "%" give the formula's low eight bits.
    EXPECT_EQ(UnescapeDumpLabel("%\xc3\xa9x"), "\xf7x");
    // The expected string is built from a count and a character, so it holds exactly one byte,
    // 0xee.
    EXPECT_EQ(UnescapeDumpLabel("%\x80\x80"), std::string(1, '\xee'));
}

TEST(DumpFormatTest, TimesInUtc)
{
    EXPECT_EQ(FormatDumpTime(1488369600), "2017-03-01T12:00:00Z");
    EXPECT_EQ(ParseDumpTime("2017-03-01T12:00:00Z"), 1488369600);
    // Zero is also what ParseDumpTime gives for text it cannot read, so a caller cannot tell
    // 1970-01-01T00:00:00Z from a bad time.
    EXPECT_EQ(ParseDumpTime(FormatDumpTime(0)), 0);
    // The last entry is a valid time with something after it: the whole text has to match, not
    // just its beginning.
    for (const char* bad : {"", "x", "2017-03-01 12:00:00", "2017-03-01T12", "2017-03-01T12:00:00Zjunk"}) {
        EXPECT_EQ(ParseDumpTime(bad), 0) << bad;
    }
}

class WalletImportRPCTest : public WalletRPCTest
{
protected:
    void TearDown() override
    {
        // fPruneMode is global, so a test that sets it would otherwise change the ones that
        // follow. TearDown also runs after a failed assertion, which a reset at the end of the
        // test body would not.
        fPruneMode = false;
        WalletRPCTest::TearDown();
    }

    // The key exists just in the test until a command imports it.
    static CKey NewKey()
    {
        CKey key;
        key.MakeNewKey(true);
        return key;
    }
    static std::string SecretOf(const CKey& key) { return CFerroxSecret(key).ToString(); }
    static std::string AddressOf(const CKey& key) { return CFerroxAddress(key.GetPubKey().GetID()).ToString(); }
    static std::string PubKeyHex(const CKey& key)
    {
        const CPubKey pubkey = key.GetPubKey();
        return HexEncode(pubkey.begin(), pubkey.end());
    }

    // Keeps apart what getaccount merges: nullopt means no address-book entry, "" an entry with an
    // empty label. An entry found must also have the purpose "receive".
    static std::optional<std::string> LabelOf(const CTxDestination& dest)
    {
        LOCK(pwalletMain->cs_wallet);
        const auto it = pwalletMain->mapAddressBook.find(dest);
        if (it == pwalletMain->mapAddressBook.end()) return std::nullopt;
        EXPECT_EQ(it->second.strPurpose, "receive");
        return it->second.strLabel;
    }

    // The result is a set of flags, so tests that look for OWN_WATCH mask it instead of comparing
    // for equality.
    static isminetype MineClassOf(const CScript& script)
    {
        LOCK(pwalletMain->cs_wallet);
        return IsMine(*pwalletMain, script);
    }

    std::string TempPath(const std::string& name) const { return (dir.Root() / name).string(); }

    // The stream closes when the function returns, so the whole text is in the file before a
    // command opens it. An older file of that name is emptied first.
    void WriteFile(const std::string& path, const std::string& text) const
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Returns a complete parameter array with one string in it, not just the quoted string. Calls
    // with more parameters build their text themselves.
    static std::string Quoted(const std::string& str) { return "[\"" + str + "\"]"; }

    // A fresh wallet object of the fixture wallet's file, loaded from it.
    static std::unique_ptr<CWallet> Reloaded()
    {
        // pwalletMain stays open beside this object. Values found here were read from the file and
        // not from the running wallet's memory.
        auto reloaded = std::make_unique<CWallet>(pwalletMain->strFileName);
        EXPECT_EQ(CWalletDB(pwalletMain->strFileName).LoadWallet(*reloaded), LOAD_OK);
        return reloaded;
    }
};

TEST_F(WalletImportRPCTest, PruneModeRefusesRescansAndFileImports)
{
    // Just the flag is set; the chain keeps its blocks. The commands are expected to go by the
    // flag alone.
    fPruneMode = true;
    const CKey key = NewKey();
    const std::string strRescan = "Rescan is disabled in pruned mode";
    // The refusal comes before any look at the key or address.
    EXPECT_EQ(FailureOf(&importaddress, "[\"nope\"]").message, strRescan);
    EXPECT_EQ(FailureOf(&importaddress, "[\"nope\"]").code, -4);
    EXPECT_EQ(FailureOf(&importpubkey, "[\"zz\", \"\", true]").message, strRescan);
    EXPECT_EQ(FailureOf(&importprivkey, Quoted(SecretOf(key))).message, strRescan);
    // A key stored before the refusal would be in the wallet without a scan for its coins, so the
    // refused call must not have added it.
    EXPECT_FALSE(pwalletMain->HaveKey(key.GetPubKey().GetID()));

    const std::string strImport = "Importing wallets is disabled in pruned mode";
    // The file does not exist, so this message shows that the prune check comes before any attempt
    // to open it.
    EXPECT_EQ(FailureOf(&importwallet, Quoted(TempPath("none"))).message, strImport);
    EXPECT_EQ(FailureOf(&importelectrumwallet, Quoted(TempPath("none.csv"))).message, strImport);
    EXPECT_EQ(FailureOf(&importwallet, Quoted(TempPath("none"))).code, -4);

    // Without a rescan the imports still work.
    EXPECT_TRUE(Call(&importprivkey, "[\"" + SecretOf(key) + "\", \"k\", false]").isNull());
    EXPECT_TRUE(pwalletMain->HaveKey(key.GetPubKey().GetID()));
    EXPECT_TRUE(Call(&importaddress, "[\"" + ForeignAddress() + "\", \"\", false]").isNull());
    EXPECT_TRUE(Call(&importpubkey, "[\"" + PubKeyHex(NewKey()) + "\", \"\", false]").isNull());
}

TEST_F(WalletImportRPCTest, WatchOnlyAddressesScriptsAndPubKeys)
{
    const CKey watched = NewKey();
    const CKeyID watchedId = watched.GetPubKey().GetID();
    EXPECT_TRUE(Call(&importaddress, "[\"" + AddressOf(watched) + "\", \"w\", false]").isNull());
    // A key-hash address is watched through its output script, so that script is what the wallet
    // is asked about.
    EXPECT_NE(MineClassOf(GetScriptForDestination(watchedId)) & OWN_WATCH, 0);
    EXPECT_EQ(LabelOf(watchedId), "w");

    // A redeem script with p2sh: watched itself and as its script-hash form, which is labelled.
    const CScript redeem = GetScriptForMultisig(1, {NewKey().GetPubKey()});
    const std::string strRedeemHex = HexEncode(redeem.begin(), redeem.end());
    EXPECT_TRUE(Call(&importaddress, "[\"" + strRedeemHex + "\", \"ms\", false, true]").isNull());
    const CScriptID scriptId(redeem);
    {
        LOCK(pwalletMain->cs_wallet);
        EXPECT_TRUE(pwalletMain->HaveWatchOnly(redeem));
        // The script itself has to be stored as well, since its address carries no more than the
        // hash.
        EXPECT_TRUE(pwalletMain->HaveCScript(scriptId));
        EXPECT_TRUE(pwalletMain->HaveWatchOnly(GetScriptForDestination(scriptId)));
    }
    EXPECT_EQ(LabelOf(scriptId), "ms");
    // A raw script without p2sh gets no entry in the address book.
    const CScript raw = GetScriptForMultisig(1, {NewKey().GetPubKey()});
    EXPECT_TRUE(Call(&importaddress, "[\"" + HexEncode(raw.begin(), raw.end()) + "\", \"raw\", false]").isNull());
    EXPECT_NE(MineClassOf(raw), OWN_NONE);
    // The raw script has no address of its own here. Labelling its script hash would show an
    // address the user did not ask to watch.
    EXPECT_FALSE(LabelOf(CScriptID(raw)).has_value());

    // A public key: both its key-hash and its bare script are watched, the address labelled; a
    // fourth parameter is accepted.
    const CKey pubWatched = NewKey();
    const CPubKey pubkey = pubWatched.GetPubKey();
    EXPECT_TRUE(Call(&importpubkey, "[\"" + PubKeyHex(pubWatched) + "\", \"pk\", false, 7]").isNull());
    {
        LOCK(pwalletMain->cs_wallet);
        // A payment can name the key by its hash or directly, and these are two different scripts.
        // Watching just one would miss payments in the other form.
        EXPECT_TRUE(pwalletMain->HaveWatchOnly(GetScriptForDestination(pubkey.GetID())));
        EXPECT_TRUE(pwalletMain->HaveWatchOnly(GetScriptForRawPubKey(pubkey)));
    }
    EXPECT_EQ(LabelOf(pubkey.GetID()), "pk");

    // Importing the private key behind them makes them spendable and drops the watched scripts.
    EXPECT_TRUE(Call(&importprivkey, "[\"" + SecretOf(pubWatched) + "\", \"pk2\", false]").isNull());
    // Compared for equality on purpose: a leftover OWN_WATCH flag next to OWN_SPENDABLE would
    // fail.
    EXPECT_EQ(MineClassOf(GetScriptForDestination(pubkey.GetID())), OWN_SPENDABLE);
    {
        LOCK(pwalletMain->cs_wallet);
        EXPECT_FALSE(pwalletMain->HaveWatchOnly(GetScriptForRawPubKey(pubkey)));
    }
    EXPECT_EQ(LabelOf(pubkey.GetID()), "pk2");
}

TEST_F(WalletImportRPCTest, WatchOnlyRefusals)
{
    // The fixture put this key into the wallet in SetUp, so the wallet can already spend from the
    // address and refuses to watch it.
    const std::string strOwn = CFerroxAddress(signer.key.pubkey.GetID()).ToString();
    const std::string strOwnHex = HexEncode(signer.key.pubkey.begin(), signer.key.pubkey.end());
    const std::string strContains = "The wallet already contains the private key for this address or script";
    std::string strPubKey04 = strOwnHex;
    strPubKey04.replace(0, 2, "04"); // 33 bytes under the first byte of a 65-byte key
    // Both commands share the table, so each row names its handler. Among the bad inputs "xyz" has
    // no hex digits, while "abc" has them in an odd number and so forms no whole bytes.
    const struct {
        rpctest::Handler handler;
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {&importaddress, "[\"" + strOwn + "\", \"\", false]", -4, strContains},
        {&importaddress, "[\"" + ForeignAddress() + "\", \"\", false, true]", -5,
         "Cannot use the p2sh flag with an address - use a script instead"},
        {&importaddress, "[\"xyz\", \"\", false]", -5, "Invalid Zorvane address or script"},
        {&importaddress, "[\"abc\", \"\", false]", -5, "Invalid Zorvane address or script"},
        {&importaddress, "[1]", -1, "JSON value is not a string as expected"},
        {&importpubkey, "[\"" + strOwnHex + "\", \"\", false]", -4, strContains},
        {&importpubkey, "[\"\", \"\", false]", -5, "Pubkey must be a hex string"},
        {&importpubkey, "[\"abc\", \"\", false]", -5, "Pubkey must be a hex string"},
        {&importpubkey, "[\"" + strPubKey04 + "\", \"\", false]", -5, "Pubkey is not a valid public key"},
        {&importpubkey, "[\"0011\", \"\", false]", -5, "Pubkey is not a valid public key"},
    };
    for (const auto& c : cases) {
        const rpctest::Failure failure = FailureOf(c.handler, c.params);
        EXPECT_EQ(failure.code, c.code) << c.params;
        EXPECT_EQ(failure.message, c.message) << c.params;
    }
}

TEST_F(WalletImportRPCTest, PrivateKeysInAndOut)
{
    const CKey key = NewKey();
    const CKeyID keyid = key.GetPubKey().GetID();
    {
        LOCK(pwalletMain->cs_wallet);
        // SetUp leaves this at 0, from which no drop could be seen. A later value makes the
        // import's change to 1 visible.
        pwalletMain->nFirstKeyTime = 12345;
    }
    // The handler is called directly with a variable of the test's, not through Call, so that the
    // parameter can be looked at after the call.
    UniValue params = rpctest::Args("[\"" + SecretOf(key) + "\", \"first\", false]");
    EXPECT_TRUE(importprivkey(params, false).isNull());
    EXPECT_EQ(params[0].get_str(), std::string(SecretOf(key).size(), '\0')); // the request's copy is wiped
    {
        LOCK(pwalletMain->cs_wallet);
        EXPECT_TRUE(pwalletMain->HaveKey(keyid));
        // A private key text carries no date. The time 1 stands for the beginning, and
        // nFirstKeyTime falls from 12345 to 1 with it so that a later rescan does not start after
        // the key's first coins.
        EXPECT_EQ(pwalletMain->mapKeyMeta.at(keyid).nCreateTime, 1);
        EXPECT_EQ(pwalletMain->nFirstKeyTime, 1);
    }
    EXPECT_EQ(LabelOf(keyid), "first");
    EXPECT_EQ(Call(&dumpprivkey, Quoted(AddressOf(key))).get_str(), SecretOf(key));
    // The key's record keeps its time across a restart.
    EXPECT_EQ(Reloaded()->mapKeyMeta.at(keyid).nCreateTime, 1);

    // A key already held: only the label changes.
    EXPECT_TRUE(Call(&importprivkey, "[\"" + SecretOf(key) + "\", \"second\"]").isNull());
    EXPECT_EQ(LabelOf(keyid), "second");

    // Compressed and uncompressed forms of one key have different addresses. The exported text
    // must bring back the same form, or the wallet would watch for the wrong address.
    CKey uncompressed;
    uncompressed.MakeNewKey(false);
    EXPECT_TRUE(Call(&importprivkey, "[\"" + SecretOf(uncompressed) + "\", \"\", false]").isNull());
    EXPECT_EQ(Call(&dumpprivkey, Quoted(AddressOf(uncompressed))).get_str(), SecretOf(uncompressed));

    const std::string strForeign = ForeignAddress();
    const std::string strScriptAddress = CFerroxAddress(CScriptID(CScript() << OP_TRUE)).ToString();
    // An empty message means that just the code is compared, as in the row without parameters.
    const struct {
        rpctest::Handler handler;
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {&importprivkey, "[\"nokey\"]", -5, "Invalid private key encoding"},
        {&importprivkey, Quoted(AddressOf(key)), -5, "Invalid private key encoding"},
        {&dumpprivkey, "[\"nope\"]", -5, "Invalid Zorvane address"},
        {&dumpprivkey, Quoted(strScriptAddress), -3, "Address does not refer to a key"},
        {&dumpprivkey, Quoted(strForeign), -4, "Private key for address " + strForeign + " is not known"},
        {&dumpprivkey, "[]", -1, ""},
    };
    for (const auto& c : cases) {
        const rpctest::Failure failure = FailureOf(c.handler, c.params);
        EXPECT_EQ(failure.code, c.code) << c.params;
        if (!c.message.empty()) {
            EXPECT_EQ(failure.message, c.message) << c.params;
        }
    }

    EXPECT_TRUE(Call(&dumphdinfo).isNull()); // no HD chain
}

TEST_F(WalletImportRPCTest, LockedWalletRefusesWhatUsesPrivateKeys)
{
    seam->fLocked = true;
    // The file does not exist, yet the import commands must fail with -13 and not with the -8 of a
    // file that cannot be opened: the lock is checked first.
    const std::string strPath = TempPath("dump.txt");
    for (const auto& call : std::vector<std::pair<rpctest::Handler, std::string>>{
             {&dumpprivkey, Quoted(ForeignAddress())},
             {&dumphdinfo, "[]"},
             {&importprivkey, Quoted(SecretOf(NewKey()))},
             {&dumpwallet, Quoted(strPath)},
             {&importwallet, Quoted(strPath)},
             {&importelectrumwallet, Quoted(strPath + ".csv")},
         }) {
        EXPECT_EQ(FailureOf(call.first, call.second).code, -13) << call.second;
    }
    // dumpwallet must be refused before it creates its file, or an empty dump would be left
    // behind.
    EXPECT_FALSE(fs::exists(strPath));
}

TEST_F(WalletImportRPCTest, DumpFileLayoutAndMode)
{
    // The two labels hold a blank and a "%", the characters that would break the blank-separated
    // fields or the escaping if written as they are.
    NewAddress("my savings");
    NewAddress("50% off");
    const std::string strPath = TempPath("dump.txt");
    WriteFile(strPath, std::string(100000, 'x')); // an older file, readable by all, is replaced
    ::chmod(strPath.c_str(), 0644);
    // With the mask at 0 the system takes away no permission bits, so the 0600 found below has to
    // come from the command. The old mask is put back at once because it belongs to the whole
    // process.
    const mode_t oldMask = ::umask(0);
    const UniValue result = Call(&dumpwallet, Quoted(strPath));
    ::umask(oldMask);
    EXPECT_TRUE(result.isNull());
    struct stat st {};
    ASSERT_EQ(::stat(strPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::istringstream text(ReadFile(strPath));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // Five header lines, at least one key line, a blank line and the end mark make 8. The fixed
    // indexes below depend on it.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0].rfind("# Wallet dump created by Zorvane Core ", 0), 0u);
    EXPECT_EQ(lines[1], "# * Created on " + FormatDumpTime(GetTime()));
    EXPECT_EQ(lines[2], "# * Best block at time of backup was " + std::to_string(Tip()->nHeight) + " (" +
                            Tip()->GetBlockHash().GetHex() + "),");
    EXPECT_EQ(lines[3], "#   mined on " + FormatDumpTime(Tip()->GetBlockTime()));
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "# End of dump");

    // No HD section: the key lines follow at once, ordered by time, each key of the wallet once.
    std::set<std::string> seen;
    int64_t nLastTime = 0;
    std::map<std::string, std::string> roles;
    // Starts after the five header lines and stops before the blank line and the end mark. With 8
    // lines just i = 5 is read.
    for (size_t i = 5; i + 2 < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string strKey, strTime, strRole, strHash, strAddr;
        // Reading by blanks works because labels are escaped: the role is one field even for "my
        // savings", and the "#" that follows it is its own field.
        fields >> strKey >> strTime >> strRole >> strHash >> strAddr;
        CFerroxSecret secret;
        ASSERT_TRUE(secret.SetString(strKey)) << lines[i];
        const CKey key = secret.GetKey();
        EXPECT_EQ(strHash, "#");
        EXPECT_EQ(strAddr, "addr=" + AddressOf(key));
        const int64_t nTime = ParseDumpTime(strTime);
        EXPECT_GE(nTime, nLastTime);
        nLastTime = nTime;
        // insert reports false for a key already seen. Together with the comparison of sizes
        // below, this shows that each key of the wallet appears once.
        EXPECT_TRUE(seen.insert(strKey).second);
        roles[AddressOf(key)] = strRole;
    }
    std::set<CKeyID> keys;
    pwalletMain->GetKeys(keys);
    EXPECT_EQ(seen.size(), keys.size());
    std::multiset<std::string> roleKinds;
    for (const auto& role : roles) roleKinds.insert(role.second);
    EXPECT_EQ(roleKinds.count("label=my%20savings"), 1u);
    EXPECT_EQ(roleKinds.count("label=50%25%20off"), 1u);
    // Keys still in the pool are marked as reserve, on either side, so that an import does not
    // take them for addresses already given out.
    EXPECT_EQ(roleKinds.count("reserve=1"),
              pwalletMain->KeypoolCountExternalKeys() + pwalletMain->KeypoolCountInternalKeys());
    // The fixture's key is neither in the address book nor in the pool, and the dump gives such a
    // key the change role.
    EXPECT_EQ(roles[CFerroxAddress(signer.key.pubkey.GetID()).ToString()], "change=1");
}

TEST_F(WalletImportRPCTest, DumpRefusesTheWalletFileAndReportsOpenFailures)
{
    const fs::path walletPath = fs::path(bitdb.Directory()) / pwalletMain->strFileName;
    ASSERT_TRUE(fs::exists(walletPath));
    // Opening the file for writing would already empty it, so size and content are recorded before
    // the commands run.
    const auto nSize = fs::file_size(walletPath);
    const std::string strWalletBytes = ReadFile(walletPath.string());
    const fs::path logDir = fs::path(bitdb.Directory()) / "database";
    // The paths cover the wallet file itself, a missing directory, an empty path, two names in the
    // database log directory and a directory in place of a file.
    for (const std::string& strPath :
         {fs::absolute(walletPath).string(), TempPath("no-such-dir/dump.txt"), std::string(),
          (logDir / "log.0000000001").string(), (logDir / "new.dump").string(), TempPath("") + "/"}) {
        // Every path gives the same code and message, so the reply does not show whether a path
        // was refused or just failed to open.
        const rpctest::Failure failure = FailureOf(&dumpwallet, Quoted(strPath));
        EXPECT_EQ(failure.code, -8) << strPath;
        EXPECT_EQ(failure.message, "Cannot open wallet dump file");
    }
    EXPECT_FALSE(fs::exists(logDir / "new.dump"));
    EXPECT_EQ(fs::file_size(walletPath), nSize);
    EXPECT_EQ(ReadFile(walletPath.string()), strWalletBytes);
    // Equal bytes could still belong to a wallet that no longer loads, so the file is also read
    // into a new wallet object.
    EXPECT_TRUE(Reloaded()->HaveKey(signer.key.pubkey.GetID()));
}

TEST_F(WalletImportRPCTest, ImportWalletReadsKeysTimesAndRoles)
{
    const CKey labelled = NewKey();
    const CKey reserve = NewKey();
    const CKey untimed = NewKey();
    const CKey change = NewKey();
    const CKey held = NewKey();
    // Imported beforehand under another label, so the file's line for this key meets a key already
    // held. Its label must stay "kept" and not become "other".
    EXPECT_TRUE(Call(&importprivkey, "[\"" + SecretOf(held) + "\", \"kept\", false]").isNull());
    const int64_t nTime = Tip()->GetBlockTime() - 100000;
    const std::string strTime = FormatDumpTime(nTime);
    const std::string strPath = TempPath("import.txt");
    WriteFile(strPath, "# a comment\n\n" +                                                       //
                           SecretOf(labelled) + " " + strTime + " label=my%20savings # addr=x\n" + //
                           SecretOf(reserve) + " " + strTime + " reserve=1\n" +                  //
                           SecretOf(untimed) + " notatime\n" +                                   //
                           SecretOf(change) + " " + strTime + " label=x change=1 # label=y\n" +  //
                           SecretOf(held) + " " + strTime + " label=other\n" +                   //
                           "notakey " + strTime + " label=z\n" +                                 //
                           SecretOf(NewKey()) + "\n");                                           // one field
    EXPECT_TRUE(Call(&importwallet, Quoted(strPath)).isNull());

    EXPECT_EQ(LabelOf(labelled.GetPubKey().GetID()), "my savings");
    EXPECT_FALSE(LabelOf(reserve.GetPubKey().GetID()).has_value());
    // The word "notatime" is read as time 0, and with no role after it the key gets an entry with
    // an empty label.
    EXPECT_EQ(LabelOf(untimed.GetPubKey().GetID()), "");
    // The line has label=x, then change=1, then label=y after a "#". The later change=1 cancels
    // the label, and nothing behind the "#" is read as a role.
    EXPECT_FALSE(LabelOf(change.GetPubKey().GetID()).has_value());
    EXPECT_EQ(LabelOf(held.GetPubKey().GetID()), "kept");
    {
        LOCK(pwalletMain->cs_wallet);
        EXPECT_TRUE(pwalletMain->HaveKey(reserve.GetPubKey().GetID()));
        EXPECT_EQ(pwalletMain->mapKeyMeta.at(untimed.GetPubKey().GetID()).nCreateTime, 0);
        EXPECT_EQ(pwalletMain->nFirstKeyTime, 0); // the untimed key's: later rescans skip nothing
    }
    // The imported times are in the key records, so they outlive a restart.
    const auto reloaded = Reloaded();
    EXPECT_EQ(reloaded->mapKeyMeta.at(labelled.GetPubKey().GetID()).nCreateTime, nTime);
    EXPECT_EQ(reloaded->mapKeyMeta.at(reserve.GetPubKey().GetID()).nCreateTime, nTime);

    // A missing file is an error, whereas the empty file tried next is a valid dump without keys.
    EXPECT_EQ(FailureOf(&importwallet, Quoted(TempPath("missing.txt"))).message, "Cannot open wallet dump file");
    EXPECT_EQ(FailureOf(&importwallet, Quoted(TempPath("missing.txt"))).code, -8);
    // An empty file still rescans and succeeds.
    WriteFile(strPath, "");
    EXPECT_TRUE(Call(&importwallet, Quoted(strPath)).isNull());
}

TEST_F(WalletImportRPCTest, ImportWalletLowersTheFirstKeyTime)
{
    {
        LOCK(pwalletMain->cs_wallet);
        // SetUp leaves the value at 0, which no import could lower. The tip's time gives the
        // file's earlier key something to lower.
        pwalletMain->nFirstKeyTime = Tip()->GetBlockTime();
    }
    const int64_t nTime = Tip()->GetBlockTime() - 5000;
    const std::string strPath = TempPath("import.txt");
    WriteFile(strPath, SecretOf(NewKey()) + " " + FormatDumpTime(nTime) + " label=a\n");
    EXPECT_TRUE(Call(&importwallet, Quoted(strPath)).isNull());
    LOCK(pwalletMain->cs_wallet);
    // The time from the file is taken over exactly, 5000 seconds before the tip, with no margin
    // added or taken off.
    EXPECT_EQ(pwalletMain->nFirstKeyTime, nTime);
}

TEST_F(WalletImportRPCTest, ElectrumExports)
{
    // The extension is compared with its case, so .CSV is refused. A dot in a directory name does
    // not help either, as "dir.csv/keys" shows.
    const struct {
        std::string path;
        std::string message;
    } refusals[] = {
        {TempPath("keys.CSV"), "File has wrong extension, should be .json or .csv"},
        {TempPath("dir.csv") + "/keys", "File has wrong extension, should be .json or .csv"},
        {"keys", "File has no extension, should be .json or .csv"},
        {TempPath("missing.csv"), "Cannot open Electrum wallet export file"},
    };
    for (const auto& c : refusals) {
        const rpctest::Failure failure = FailureOf(&importelectrumwallet, Quoted(c.path));
        EXPECT_EQ(failure.code, -8) << c.path;
        EXPECT_EQ(failure.message, c.message) << c.path;
    }

    const CKey csv1 = NewKey();
    const CKey csv2 = NewKey();
    const std::string strCsv = TempPath("keys.csv");
    // Only the second column matters: csv2 stands beside "x" instead of its address and is still
    // imported. The heading, the blank line, the line with one field and the bad key are skipped
    // without failing the import.
    WriteFile(strCsv, "address,private_key\n" + AddressOf(csv1) + "," + SecretOf(csv1) + "\n\nonefield\n" +
                          "x," + SecretOf(csv2) + ",extra\nx,notakey\n");
    EXPECT_TRUE(Call(&importelectrumwallet, "[\"" + strCsv + "\", -5]").isNull());
    for (const CKey& key : {csv1, csv2}) {
        LOCK(pwalletMain->cs_wallet);
        EXPECT_TRUE(pwalletMain->HaveKey(key.GetPubKey().GetID()));
        // An export line carries no time, so the keys get 0, and no label either, which leaves
        // them without an address-book entry.
        EXPECT_EQ(pwalletMain->mapKeyMeta.at(key.GetPubKey().GetID()).nCreateTime, 0);
        EXPECT_EQ(pwalletMain->mapAddressBook.count(key.GetPubKey().GetID()), 0u);
    }

    const CKey json1 = NewKey();
    const std::string strJson = TempPath("keys.json");
    // The keys are the values of the object, whatever the names say. A value that is a number or
    // not a private key is passed over.
    WriteFile(strJson, "{\"" + AddressOf(json1) + "\": \"" + SecretOf(json1) + "\", \"y\": 5, \"z\": \"bad\"}");
    EXPECT_TRUE(Call(&importelectrumwallet, "[\"" + strJson + "\", 100000]").isNull());
    EXPECT_TRUE(pwalletMain->HaveKey(json1.GetPubKey().GetID()));

    // Valid JSON of the wrong shape gives the type error -1, whereas text that does not parse
    // gives -3 further down.
    WriteFile(strJson, "[\"" + SecretOf(NewKey()) + "\"]");
    EXPECT_EQ(FailureOf(&importelectrumwallet, Quoted(strJson)).message, "JSON value is not an object as expected");
    EXPECT_EQ(FailureOf(&importelectrumwallet, Quoted(strJson)).code, -1);
    WriteFile(strJson, "{not json");
    EXPECT_EQ(FailureOf(&importelectrumwallet, Quoted(strJson)).message, "Cannot parse Electrum wallet export file");
    EXPECT_EQ(FailureOf(&importelectrumwallet, Quoted(strJson)).code, -3);
    EXPECT_EQ(FailureOf(&importelectrumwallet, "[\"" + strCsv + "\", \"1\"]").code, -1);
}


// Records the percentages the wallet's progress signal raises while connected.
class ProgressRecorder
{
public:
    // The slot captures this, so the recorder must stay where it was built for as long as it is
    // connected.
    explicit ProgressRecorder(CWallet& wallet)
        : connection(wallet.ShowProgress.connect([this](const std::string&, int percent) { percents.push_back(percent); }))
    {
    }
    // The wallet outlives the recorder, which exists for one round of the loop. Without the
    // disconnect a later progress signal would call into a destroyed object.
    ~ProgressRecorder() { connection.disconnect(); }
    // Every display opened (0) was closed (100) by the time the call returned, in nesting order.
    bool Balanced() const
    {
        // The sequence 0, 100, 0, 100 ends at 0 open displays and passes; 0, 50 leaves one open; a
        // 100 with nothing open goes to -1 and fails at once. An empty record fails too, so a
        // command that shows no progress does not pass.
        int nOpen = 0;
        for (const int percent : percents) {
            if (percent == 0) nOpen++;
            if (percent == 100 && --nOpen < 0) return false;
        }
        return nOpen == 0 && !percents.empty();
    }
    // Declared before the connection, so the vector is already built when the slot that appends to
    // it is connected.
    std::vector<int> percents;

private:
    boost::signals2::connection connection;
};

TEST_F(WalletImportRPCTest, ImportsCloseTheProgressTheyOpenOnEveryPath)
{
    const std::string strJson = TempPath("progress.json");
    const std::string strDump = TempPath("progress.txt");
    const struct {
        std::string text;
        std::string path;
        bool fFails;
    } cases[] = {
        {"[\"" + SecretOf(NewKey()) + "\"]", strJson, true},  // not an object
        {"{not json", strJson, true},
        {"{\"x\": \"" + SecretOf(NewKey()) + "\"}", strJson, false},
        {SecretOf(NewKey()) + " " + FormatDumpTime(Tip()->GetBlockTime()) + " label=x\n", strDump, false},
    };
    for (const auto& c : cases) {
        WriteFile(c.path, c.text);
        // Made after the file is written and before the command runs, so it records the signals of
        // one command alone.
        ProgressRecorder recorder(*pwalletMain);
        const auto command = c.path == strJson ? &importelectrumwallet : &importwallet;
        if (c.fFails) {
            FailureOf(command, Quoted(c.path));
            // A failing import reaches no rescan, so the record is exactly its own display opened
            // and closed. A missing 100 would leave the display standing after the error.
            EXPECT_EQ(recorder.percents, (std::vector<int>{0, 100})) << c.text;
        } else {
            EXPECT_TRUE(Call(command, Quoted(c.path)).isNull()) << c.text;
            // The import's own display, then the rescan's.
            ASSERT_GE(recorder.percents.size(), 4u) << c.text;
            EXPECT_EQ(recorder.percents.front(), 0);
            EXPECT_EQ(recorder.percents.back(), 100);
        }
        // Checked on both outcomes: the first and last values alone would not show a display
        // opened twice and closed once in between.
        EXPECT_TRUE(recorder.Balanced()) << c.text;
    }
}

} // namespace
