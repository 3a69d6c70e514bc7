// "setupmasternode", "deletemasternode" and the wallet's paths of "masternode outputs",
// "cloakpay" and "getpoolinfo", on a wallet in front of the regtest chain whose collateral outputs
// are records placed in its blocks.
#include "util/log_capture.h"
#include "wallet/wallet_rpc_fixture.h"
#include "wallet/wallet_test_util.h"

#include "masternode/masternode_config.h"
#include "masternode/masternode_constants.h"
#include "masternode/masternode_setup_files.h"
#include "masternode/rpc_masternode_commands.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/process_settings.h"
#include "util/shutdown.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/rpc_wallet_commands.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = boost::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path.string());
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path.string()) << text; }

unsigned int ModeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

UniValue One(const std::string& text)
{
    UniValue params(UniValue::VARR);
    params.push_back(text);
    return params;
}

// The code and message of the JSON-RPC error the call throws.
std::pair<int, std::string> ErrorOf(rpcfn_type handler, const UniValue& params)
{
    try {
        handler(params, false);
    } catch (const UniValue& error) {
        return {error["code"].get_int(), error["message"].get_str()};
    }
    ADD_FAILURE() << "no error";
    return {0, ""};
}

class MasternodeSetupTest : public wallettest::WalletRPCTest
{
protected:
    void SetUp() override
    {
        WalletRPCTest::SetUp();
        fRequestShutdown = false;
        strEndpoint = "1.2.3.4:" + std::to_string(Params().GetDefaultPort());
    }
    void TearDown() override
    {
        fRequestShutdown = false;
        fMasternodeMode = false;
        mixingClientSettings.fEnableAutoMixing = false;
        WalletRPCTest::TearDown();
    }

    // A confirmed output of exactly the collateral (nOutputs of them) to a wallet key, recorded in
    // the block at height 100; n tells the transactions apart.
    static uint256 AddCollateral(uint32_t n, int nOutputs = 1)
    {
        CPubKey pubkey;
        EXPECT_TRUE(pwalletMain->GetKeyFromPool(pubkey, false));
        const CScript script = GetScriptForDestination(pubkey.GetID());
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(chaintest::TestHash(n), 0));
        for (int i = 0; i < nOutputs; i++) mtx.vout.emplace_back(MASTERNODE_COLLATERAL, script);
        const CTransaction tx(mtx);
        const CBlockIndex* pindex;
        {
            LOCK(cs_main);
            pindex = chainActive[100];
        }
        wallettest::Load(*pwalletMain, wallettest::RecordIn(*pwalletMain, tx, pindex));
        return tx.GetHash();
    }

    // Both files as they stand, a missing one as "<none>".
    static std::pair<std::string, std::string> Files()
    {
        const auto text = [](const fs::path& path) { return fs::exists(path) ? ReadText(path) : "<none>"; };
        return {text(GetConfigFilePath()), text(GetMasternodeConfigFilePath())};
    }

    std::string strEndpoint;
};

TEST_F(MasternodeSetupTest, WritesBothFilesForTheFirstCollateralAndAsksForShutdown)
{
    WriteText(GetConfigFilePath(), "keep=1\nexternalip=9.9.9.9\n\nrpcuser=u\n");
    AddCollateral(1);
    AddCollateral(2);
    const auto vecOutputs = ListCollateralOutputs();
    ASSERT_EQ(vecOutputs.size(), 2u);
    // Something to relay again: a payment of the wallet's own, waiting in the pool.
    UniValue payment(UniValue::VARR);
    payment.push_back(ForeignAddress());
    payment.push_back("1");
    const std::string strPaid = sendtoaddress(payment, false).get_str();

    LogCapture log;
    EXPECT_EQ(setupmasternode(One("1.2.3.4"), false).get_str(),
              "Setup complete, please restart your wallet and wait for 1 confirmation on your collateral transaction.");
    const std::string strLog = log.Finish();
    EXPECT_TRUE(fRequestShutdown);

    const std::string strConf = ReadText(GetMasternodeConfigFilePath());
    const std::string strPrefix = "\nMasternode " + strEndpoint + " ";
    ASSERT_EQ(strConf.rfind(strPrefix, 0), 0u) << strConf;
    const std::string strKey = strConf.substr(strPrefix.size(), strConf.find(' ', strPrefix.size()) - strPrefix.size());
    EXPECT_EQ(strConf, strPrefix + strKey + " " + vecOutputs[0].first + " " + vecOutputs[0].second);
    // The earlier masternode option goes; every other line stays as it was.
    EXPECT_EQ(ReadText(GetConfigFilePath()), "keep=1\n\nrpcuser=u\n\nmasternode=1\nmasternodeprivkey=" + strKey +
                                               "\nexternalip=" + strEndpoint + "\nmasternodeaddr=" + strEndpoint);
    EXPECT_EQ(ModeOf(GetConfigFilePath()), 0600u);
    EXPECT_EQ(ModeOf(GetMasternodeConfigFilePath()), 0600u);
    EXPECT_NE(strLog.find("Relaying wtx " + strPaid), std::string::npos);

    // A second set-up is refused and writes nothing.
    fRequestShutdown = false;
    const auto before = Files();
    EXPECT_EQ(setupmasternode(One("5.6.7.8"), false).get_str(),
              "Error Masternode already exist \nPlease delete it (deletemasternode) first if you want to use the "
              "Masternode setup tool.");
    EXPECT_EQ(Files(), before);
    EXPECT_FALSE(fRequestShutdown);

    // After the removal an IPv6 address goes into both files bracketed.
    ASSERT_EQ(deletemasternode(UniValue(UniValue::VARR), false).get_str(),
              "Masternode successfuly deleted, please restart your wallet.");
    EXPECT_EQ(Files(), std::make_pair(std::string("keep=1\n\nrpcuser=u\n"), std::string("<none>")));
    setupmasternode(One("::1"), false);
    EXPECT_NE(Files().second.find(" [::1]:" + std::to_string(Params().GetDefaultPort()) + " "), std::string::npos);
}

// What the set-up writes is what the next start reads: the options in the configuration file that
// "-conf" names beside the data directory (not in the network's subdirectory), the entry in the
// "-mnconf" file; the removal takes both back out of those files.
TEST_F(MasternodeSetupTest, TheNextStartReadsWhatTheSetupWrote)
{
    AddCollateral(1);
    const fs::path root = dir.Root();
    const struct {
        std::vector<std::string> options;
        fs::path config;
        fs::path masternodes;
    } cases[] = {
        {{}, root / "zorvane.conf", root / "regtest" / "masternode.conf"},
        {{"-conf=other.conf", "-mnconf=mine.conf"}, root / "other.conf", root / "regtest" / "mine.conf"},
        {{"-conf=" + (root / "elsewhere.conf").string()}, root / "elsewhere.conf",
         root / "regtest" / "masternode.conf"},
    };
    for (const auto& c : cases) {
        SetOptions(c.options);
        WriteText(c.config, "keep=1\n");
        ReadConfigFileArgs();
        fRequestShutdown = false;
        ASSERT_EQ(setupmasternode(One("1.2.3.4"), false).get_str(),
                  "Setup complete, please restart your wallet and wait for 1 confirmation on your collateral "
                  "transaction.")
            << c.config;
        EXPECT_FALSE(fs::exists(root / "regtest" / "zorvane.conf")) << c.config;

        // The next start: the command line again, then the files.
        SetOptions(c.options);
        ReadConfigFileArgs();
        CMasternodeConfFile entries;
        std::string strError;
        ASSERT_TRUE(entries.Read(strError)) << strError;
        ASSERT_EQ(entries.GetEntries().size(), 1u) << c.masternodes;
        EXPECT_TRUE(fs::exists(c.masternodes));
        EXPECT_EQ(GetArgString("-masternode", ""), "1") << c.config;
        EXPECT_EQ(GetArgString("-masternodeprivkey", ""), entries.GetEntries()[0].privateKey) << c.config;
        EXPECT_EQ(GetArgString("-externalip", ""), strEndpoint) << c.config;
        EXPECT_EQ(GetArgString("-masternodeaddr", ""), strEndpoint) << c.config;
        EXPECT_EQ(GetArgString("-keep", ""), "1") << c.config;

        // A second set-up finds the entry and writes nothing.
        const std::string strConfig = ReadText(c.config);
        EXPECT_EQ(setupmasternode(One("5.6.7.8"), false).get_str().rfind("Error Masternode already exist", 0), 0u);
        EXPECT_EQ(ReadText(c.config), strConfig);

        ASSERT_EQ(deletemasternode(UniValue(UniValue::VARR), false).get_str(),
                  "Masternode successfuly deleted, please restart your wallet.");
        EXPECT_EQ(ReadText(c.config), "keep=1\n") << c.config;
        EXPECT_FALSE(fs::exists(c.masternodes)) << c.config;
        SetOptions(c.options);
        ReadConfigFileArgs();
        EXPECT_FALSE(IsArgSet("-masternode")) << c.config;
        EXPECT_FALSE(IsArgSet("-masternodeprivkey")) << c.config;
    }
}

TEST_F(MasternodeSetupTest, RefusalsKeepTheFilesAndTheNode)
{
    WriteText(GetConfigFilePath(), "keep=1\n");
    const auto before = Files();
    struct Case {
        std::string strIP;
        bool fLocked;
        int nCode;
    };
    const std::vector<Case> cases = {
        {"1.2.3.4", false, RPC_WALLET_INSUFFICIENT_FUNDS}, // no collateral, and too little to pay one
        {"1.2.3.4", true, RPC_WALLET_UNLOCK_NEEDED},
        {"1.2.3.4\nblocknotify=touch /tmp/x", false, RPC_INVALID_PARAMETER},
        {"node.example", false, RPC_INVALID_PARAMETER},
        {"", false, RPC_INVALID_PARAMETER},
        {std::string("1.2.3.4\0x", 9), false, RPC_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        seam->fLocked = c.fLocked;
        EXPECT_EQ(ErrorOf(&setupmasternode, One(c.strIP)).first, c.nCode) << c.strIP;
        EXPECT_EQ(Files(), before) << c.strIP;
        EXPECT_FALSE(fRequestShutdown) << c.strIP;
    }
    seam->fLocked = false;
    EXPECT_EQ(ErrorOf(&setupmasternode, One("1.2.3.4\n")).second, "Invalid IP address: 1.2.3.4\n");
    EXPECT_EQ(ErrorOf(&setupmasternode, One("1.2.3")).second, "Invalid IP address: 1.2.3");
}

TEST_F(MasternodeSetupTest, AFailingWriteAnswersMinusOneAndLeavesTheFiles)
{
    WriteText(GetConfigFilePath(), "keep=1\n");
    AddCollateral(1);
    const auto before = Files();
    // A directory where the file's temporary copy goes makes its write fail.
    for (const fs::path& path : {GetMasternodeConfigFilePath(), GetConfigFilePath()}) {
        const fs::path blocker = path.string() + ".new";
        fs::create_directory(blocker);
        const auto [nCode, strMessage] = ErrorOf(&setupmasternode, One("1.2.3.4"));
        EXPECT_EQ(nCode, RPC_MISC_ERROR) << path;
        EXPECT_NE(strMessage.find(path.string()), std::string::npos) << strMessage;
        EXPECT_EQ(Files(), before) << path;
        EXPECT_FALSE(fRequestShutdown);
        fs::remove(blocker);
    }
    fs::create_directory(GetConfigFilePath().string() + ".new");
    WriteText(GetConfigFilePath(), "keep=1\nmasternode=1\n");
    WriteText(GetMasternodeConfigFilePath(), "\nMasternode x y z 0");
    EXPECT_EQ(ErrorOf(&deletemasternode, UniValue(UniValue::VARR)).first, RPC_MISC_ERROR);
    EXPECT_EQ(ReadText(GetConfigFilePath()), "keep=1\nmasternode=1\n");
    EXPECT_TRUE(fs::exists(GetMasternodeConfigFilePath()));
    EXPECT_FALSE(fRequestShutdown);
}

// The configuration file is the node's own: the removal takes out the options the set-up writes
// and nothing else, whatever words the other lines hold.
TEST_F(MasternodeSetupTest, TheRemovalTakesOnlyTheOptionsTheSetupWrites)
{
    const std::vector<std::string> kept = {
        "rpcuser=masternodeadmin\n",
        "rpcpassword=externalip\n",
        "walletbackupsdir=/home/u/masternode-backups\n",
        "wallet=masternode.dat\n",
        "# masternode settings below\n",
        "#masternode=1\n",
        "\n",
        "  \t\n",
        "masternodeblsprivkey=k\n",
        "externalipv6=1\n",
        "x=1 #masternode=1\n",
        "maxconnections=40\r\n",
        "\r\n",
    };
    const std::vector<std::string> removed = {
        "masternode=1\n",
        "masternodeprivkey=K\n",
        " externalip = 1.2.3.4:7899 \n",
        "masternodeaddr=1.2.3.4:7899 # mine\r\n",
        "\tmasternode=0\n",
        " nomasternode = 0\n",
        "nomasternodeaddr=1\n",
    };
    std::string strFile;
    std::string strKept;
    for (size_t i = 0; i < kept.size(); ++i) {
        strFile += kept[i];
        strKept += kept[i];
        if (i < removed.size()) strFile += removed[i];
    }
    WriteText(GetConfigFilePath(), strFile);
    WriteText(GetMasternodeConfigFilePath(), "\nMasternode x y z 0");
    EXPECT_EQ(deletemasternode(UniValue(UniValue::VARR), false).get_str(),
              "Masternode successfuly deleted, please restart your wallet.");
    EXPECT_TRUE(fRequestShutdown);
    EXPECT_EQ(Files(), std::make_pair(strKept, std::string("<none>")));

    // The set-up appends its options to the same lines; the removal gives back the file before it,
    // also one that ends without a line break or with CR LF.
    AddCollateral(1);
    for (const std::string& strBefore : {strKept, std::string("keep=1"), std::string("keep=1\r\n")}) {
        WriteText(GetConfigFilePath(), strBefore);
        ASSERT_EQ(setupmasternode(One("1.2.3.4"), false).get_str().rfind("Setup complete", 0), 0u);
        const std::string strWritten = ReadText(GetConfigFilePath());
        EXPECT_EQ(strWritten.rfind(strBefore + "\nmasternode=1\nmasternodeprivkey=", 0), 0u) << strWritten;
        ASSERT_EQ(deletemasternode(UniValue(UniValue::VARR), false).get_str(),
                  "Masternode successfuly deleted, please restart your wallet.");
        EXPECT_EQ(Files(), std::make_pair(strBefore, std::string("<none>")));
    }

    // A file of set-up options alone goes; one without any is not rewritten.
    WriteText(GetConfigFilePath(), "masternodeprivkey=k\nexternalip=1.1.1.1\n");
    ASSERT_TRUE(deletemasternode(UniValue(UniValue::VARR), false).isStr());
    EXPECT_EQ(Files(), std::make_pair(std::string("<none>"), std::string("<none>")));
    WriteText(GetConfigFilePath(), "keep=1\n");
    chmod(GetConfigFilePath().c_str(), 0644);
    ASSERT_TRUE(deletemasternode(UniValue(UniValue::VARR), false).isStr());
    EXPECT_EQ(ModeOf(GetConfigFilePath()), 0644u);
    EXPECT_THROW(deletemasternode(One("x"), false), std::runtime_error);
    SetOptions({});
}

// A configuration file that cannot be read to its end is never written over with the part that
// was read: the wizard's append, the set-up and the removal stop with the error.
TEST_F(MasternodeSetupTest, AFileThatCannotBeReadStaysAsItWas)
{
    AddCollateral(1);
    // Reading this file fails with EIO at its first byte.
    const fs::path unreadable("/proc/self/mem");
    fs::create_symlink(unreadable, GetConfigFilePath());
    const auto Unchanged = [&] {
        return fs::is_symlink(GetConfigFilePath()) && fs::read_symlink(GetConfigFilePath()) == unreadable;
    };
    const std::string strRefusal = "Failed to read " + GetConfigFilePath().string();

    std::string strError;
    EXPECT_FALSE(AppendConfigLine("masternode=1", strError));
    EXPECT_EQ(strError, strRefusal);
    EXPECT_TRUE(Unchanged());
    EXPECT_TRUE(HasMasternodeSetup()); // the removal says why it cannot run

    EXPECT_EQ(ErrorOf(&setupmasternode, One("1.2.3.4")), std::make_pair(int(RPC_MISC_ERROR), strRefusal));
    EXPECT_TRUE(Unchanged());
    EXPECT_FALSE(fs::exists(GetMasternodeConfigFilePath()));
    WriteText(GetMasternodeConfigFilePath(), "\nMasternode x y z 0");
    EXPECT_EQ(ErrorOf(&deletemasternode, UniValue(UniValue::VARR)), std::make_pair(int(RPC_MISC_ERROR), strRefusal));
    EXPECT_TRUE(Unchanged());
    EXPECT_TRUE(fs::exists(GetMasternodeConfigFilePath()));
    EXPECT_FALSE(fRequestShutdown);
}

// The next start decides which lines set the set-up's options: the reader's rule for sections, the
// "no" prefix and white space. The set-up puts its lines where the reader takes them, the removal
// takes out exactly the lines the reader takes for them, and every other byte stays.
TEST_F(MasternodeSetupTest, TheReaderDecidesWhichLinesAreTheSetups)
{
    AddCollateral(1);
    const auto SetupOptionsRead = [this] {
        SetOptions({});
        ReadConfigFileArgs();
        return std::vector<std::string>{GetArgString("-masternode", "<unset>"),
                                        GetArgString("-masternodeprivkey", "<unset>"),
                                        GetArgString("-externalip", "<unset>"),
                                        GetArgString("-masternodeaddr", "<unset>")};
    };
    const std::vector<std::string> unset(4, "<unset>");
    const struct {
        std::string strBefore;
        std::string strAfterRemoval;
    } cases[] = {
        // A section's options are the section's: "-test.masternode", not the set-up's.
        {"keep=1\n[test]\nmasternode=0\nmasternodeprivkey=k\n", "keep=1\n[test]\nmasternode=0\nmasternodeprivkey=k\n"},
        {"keep=1\n[test]", "keep=1\n[test]"},
        {"  [main]  # the main network\nexternalip=5.5.5.5\n", "  [main]  # the main network\nexternalip=5.5.5.5\n"},
        {"a=1\nmasternode=1\n[test]\nmasternode=1\n", "a=1\n[test]\nmasternode=1\n"},
        // "nomasternode=0" turns the option on, "nomasternode=1" off: both are the set-up's.
        {"nomasternode=0\nkeep=1\n", "keep=1\n"},
        {"nomasternode=1\nkeep=1\n", "keep=1\n"},
        {"keep=1\n \tnomasternodeprivkey = 1 # off\r\n", "keep=1\n"},
        // Line endings of the other lines stay as they were, a lone CR at the end too.
        {"keep=1\r", "keep=1\r"},
        {"keep=1\r\n[test]\r\nx=1\r\n", "keep=1\r\n[test]\r\nx=1\r\n"},
    };
    for (const auto& c : cases) {
        WriteText(GetConfigFilePath(), c.strBefore);
        fRequestShutdown = false;
        ASSERT_EQ(setupmasternode(One("1.2.3.4"), false).get_str().rfind("Setup complete", 0), 0u) << c.strBefore;
        const std::string strPrefix = "\nMasternode " + strEndpoint + " ";
        const std::string strConf = ReadText(GetMasternodeConfigFilePath()).substr(strPrefix.size());
        const std::string strKey = strConf.substr(0, strConf.find(' '));
        EXPECT_EQ(SetupOptionsRead(), (std::vector<std::string>{"1", strKey, strEndpoint, strEndpoint}))
            << c.strBefore << "\n" << ReadText(GetConfigFilePath());

        ASSERT_EQ(deletemasternode(UniValue(UniValue::VARR), false).get_str(),
                  "Masternode successfuly deleted, please restart your wallet.");
        EXPECT_EQ(Files(), std::make_pair(c.strAfterRemoval, std::string("<none>"))) << c.strBefore;
        EXPECT_EQ(SetupOptionsRead(), unset) << c.strBefore;
        EXPECT_FALSE(HasMasternodeSetup()) << c.strBefore;
    }

    // The lines go before the first section, where the reader takes them as the file's own.
    WriteText(GetConfigFilePath(), "keep=1\n[test]\nrpcport=1\n");
    std::string strError;
    ASSERT_TRUE(AppendConfigLine("masternode=1", strError)) << strError;
    EXPECT_EQ(ReadText(GetConfigFilePath()), "keep=1\nmasternode=1\n[test]\nrpcport=1\n");
    SetOptions({});
}

// A configuration file that is a link stays one: the set-up and the removal rewrite the file it
// names, which the next start reads through it.
TEST_F(MasternodeSetupTest, ALinkedConfigurationFileIsEditedThroughTheLink)
{
    AddCollateral(1);
    const fs::path elsewhere = dir.Root() / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "real.conf";
    WriteText(target, "keep=1\n");
    chmod(target.c_str(), 0644);
    fs::remove(GetConfigFilePath());
    fs::create_symlink("elsewhere/real.conf", GetConfigFilePath());
    const auto StillTheLink = [&] {
        return fs::is_symlink(GetConfigFilePath()) && fs::read_symlink(GetConfigFilePath()) == "elsewhere/real.conf";
    };

    ASSERT_EQ(setupmasternode(One("1.2.3.4"), false).get_str().rfind("Setup complete", 0), 0u);
    EXPECT_TRUE(StillTheLink());
    EXPECT_EQ(ReadText(target).rfind("keep=1\n\nmasternode=1\nmasternodeprivkey=", 0), 0u) << ReadText(target);
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_FALSE(fs::exists(elsewhere / "real.conf.new"));
    SetOptions({});
    ReadConfigFileArgs();
    EXPECT_EQ(GetArgString("-masternode", ""), "1");

    ASSERT_TRUE(deletemasternode(UniValue(UniValue::VARR), false).isStr());
    EXPECT_TRUE(StillTheLink());
    EXPECT_EQ(ReadText(target), "keep=1\n");

    // A file of set-up options alone is emptied, not unlinked.
    WriteText(target, "masternode=1\n");
    ASSERT_TRUE(deletemasternode(UniValue(UniValue::VARR), false).isStr());
    EXPECT_TRUE(StillTheLink());
    EXPECT_EQ(ReadText(target), "");
    SetOptions({});
}

// A line the reader refuses stops the next start; no edit of the file passes it by.
TEST_F(MasternodeSetupTest, AFileTheReaderRefusesIsNotEdited)
{
    AddCollateral(1);
    const std::string strText = "keep=1\njustaname\nmasternode=1\n";
    WriteText(GetConfigFilePath(), strText);
    const std::pair<int, std::string> refusal{RPC_MISC_ERROR,
                                              "the options configuration file contains an invalid line 'justaname'"};
    EXPECT_EQ(ErrorOf(&deletemasternode, UniValue(UniValue::VARR)), refusal);
    EXPECT_EQ(ErrorOf(&setupmasternode, One("1.2.3.4")), refusal);
    std::string strError;
    EXPECT_FALSE(AppendConfigLine("masternode=1", strError));
    EXPECT_EQ(strError, refusal.second);
    EXPECT_TRUE(HasMasternodeSetup());
    EXPECT_EQ(Files(), std::make_pair(strText, std::string("<none>")));
    EXPECT_FALSE(fRequestShutdown);
    SetOptions({});
}

// A FIFO in the place of the configuration file is never opened for reading, which would wait for a
// writer: every reader of the set-up answers at once. A writer that keeps trying makes a reader
// that did open it go on, with an empty file, so that the test fails rather than hangs.
TEST_F(MasternodeSetupTest, AFifoInPlaceOfTheConfigurationFileIsNotRead)
{
    AddCollateral(1);
    fs::remove(GetConfigFilePath());
    ASSERT_EQ(mkfifo(GetConfigFilePath().c_str(), 0600), 0);
    std::atomic<bool> fDone{false};
    std::atomic<int> nReleased{0};
    std::thread writer([&] {
        while (!fDone) {
            const int fd = open(GetConfigFilePath().c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
                ++nReleased;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string strRefusal = "Failed to read " + GetConfigFilePath().string();
    std::string strError;
    std::string strText;
    EXPECT_FALSE(ReadConfigFileText(strText, strError));
    EXPECT_EQ(strError, strRefusal);
    strError.clear();
    EXPECT_FALSE(ReadSetupOptions(strError));
    EXPECT_EQ(strError, strRefusal);
    strError.clear();
    EXPECT_FALSE(AppendConfigLine("masternode=1", strError));
    EXPECT_EQ(strError, strRefusal);
    EXPECT_TRUE(HasMasternodeSetup()); // the removal says why it cannot run
    EXPECT_EQ(ErrorOf(&setupmasternode, One("1.2.3.4")), std::make_pair(int(RPC_MISC_ERROR), strRefusal));
    EXPECT_EQ(ErrorOf(&deletemasternode, UniValue(UniValue::VARR)), std::make_pair(int(RPC_MISC_ERROR), strRefusal));
    fDone = true;
    writer.join();
    EXPECT_EQ(nReleased, 0);
    struct stat st {};
    ASSERT_EQ(lstat(GetConfigFilePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(fs::exists(GetMasternodeConfigFilePath()));
    EXPECT_FALSE(fRequestShutdown);
    fs::remove(GetConfigFilePath());
}

TEST_F(MasternodeSetupTest, OutputsMixingAndPoolInfoWithTheWallet)
{
    const uint256 txid = AddCollateral(1, 2);
    const UniValue outputs = masternode(One("outputs"), false);
    EXPECT_EQ(outputs.getKeys(), (std::vector<std::string>{txid.ToString(), txid.ToString()}));
    EXPECT_EQ(outputs.getValues()[0].get_str(), "0");
    EXPECT_EQ(outputs.getValues()[1].get_str(), "1");

    EXPECT_EQ(cloakpay(One("start"), false).get_str(), "Mixing start failed: CloakPay is idle., will retry");
    EXPECT_TRUE(mixingClientSettings.fEnableAutoMixing);
    EXPECT_EQ(cloakpay(One("stop"), false).get_str(), "Mixing was stopped");
    EXPECT_FALSE(mixingClientSettings.fEnableAutoMixing);
    fMasternodeMode = true;
    EXPECT_EQ(cloakpay(One("start"), false).get_str(), "Mixing is not supported from masternodes");
    EXPECT_FALSE(mixingClientSettings.fEnableAutoMixing);
    seam->fLocked = true;
    EXPECT_EQ(ErrorOf(&cloakpay, One("start")).first, RPC_WALLET_UNLOCK_NEEDED);
    EXPECT_EQ(ErrorOf(&masternode, One("start-all")).first, RPC_WALLET_UNLOCK_NEEDED);
    seam->fLocked = false;
    EXPECT_EQ(cloakpay(One("START"), false).get_str(), "Unknown command, please see \"help cloakpay\"");

    for (const auto& [nKeysLeft, strWarning] :
         std::vector<std::pair<int64_t, std::string>>{{100, ""}, {99, "WARNING: keypool is almost depleted!"}}) {
        pwalletMain->nKeysLeftSinceAutoBackup = nKeysLeft;
        const UniValue info = getpoolinfo(UniValue(UniValue::VARR), false);
        EXPECT_EQ(info["keys_left"].get_int64(), nKeysLeft);
        EXPECT_EQ(info["warnings"].get_str(), strWarning);
    }
}

} // namespace
