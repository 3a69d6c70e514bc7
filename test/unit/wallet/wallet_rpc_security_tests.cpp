// The wallet's passphrase, KeePass and housekeeping commands, called as the dispatcher calls them,
// with a timer factory whose "lockwallet" timer the tests fire themselves.
#include "fake_keepass_server.h"
#include "wallet_rpc_fixture.h"

#include "rpc/timers.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "util/ui_interface.h"
#include "wallet/db_env.h"
#include "wallet/keepass.h"
#include "wallet/passphrase_calibration.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/walletdb.h"

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using rpctest::Args;
using rpctest::Call;
using rpctest::FailureOf;
using rpctest::FailureWith;
using rpctest::Handler;
using rpctest::KeysOf;
using wallettest::WalletRPCTest;

// Ends in the article, so "unencrypted wallet, but walletlock was called." completes the sentence.
const char* const WRONG_STATE_PREFIX = "Error: running with an ";

// Timers that run only when a test fires them.
class ManualTimers : public RPCTimerInterface
{
public:
    // Held jointly by the list and the Timer. The list's share keeps the record readable after the
    // RPC code has destroyed its Timer.
    struct Pending {
        std::function<void()> func;
        int64_t millis = 0;
        bool cancelled = false;
        // The event loop's cancel waits for a run in progress, and a run takes
        // cs_nWalletUnlockTime: a cancel by a thread holding that lock can deadlock.
        bool cancelledUnderUnlockTimeLock = false;
    };
    class Timer : public RPCTimerBase
    {
    public:
        explicit Timer(std::shared_ptr<Pending> pendingIn) : pending(std::move(pendingIn)) {}
        // Destroying the timer is the cancel. The state of cs_nWalletUnlockTime is sampled at that
        // moment, so a test can tell whether the old timer was dropped with the lock held.
        ~Timer() override
        {
            pending->cancelled = true;
            // The try comes from a second thread because one from the thread that owns the lock
            // would prove nothing: a recursive lock would let its owner in again.
            std::thread probe([this] {
                TRY_LOCK(cs_nWalletUnlockTime, lockUnlockTime);
                pending->cancelledUnderUnlockTimeLock = !lockUnlockTime.OwnsLock();
            });
            // Joined before the destructor ends, as the probe uses this object and its result must
            // be written before a test reads it.
            probe.join();
        }

    private:
        std::shared_ptr<Pending> pending;
    };

    const char* Name() override { return "manual"; }
    std::unique_ptr<RPCTimerBase> NewTimer(std::function<void()>& func, int64_t millis) override
    {
        // The callback is copied into the record, so it does not depend on the caller's reference.
        // The list only grows: back() is the newest request and the one before it its predecessor.
        timers.push_back(std::make_shared<Pending>(Pending{func, millis, false}));
        return std::make_unique<Timer>(timers.back());
    }
    // Runs the newest timer that was not cancelled.
    void FireLatest()
    {
        // Looks at the last entry only. If that one was cancelled the test fails; the search does
        // not go back to an older live timer.
        ASSERT_FALSE(timers.empty());
        ASSERT_FALSE(timers.back()->cancelled);
        timers.back()->func();
    }

    std::vector<std::shared_ptr<Pending>> timers;
};

// The commands that need a wallet. keepass is left out because it answers without one.
const std::vector<std::pair<const char*, Handler>> SECURITY_COMMANDS = {
    {"walletpassphrase", &walletpassphrase},
    {"walletpassphrasechange", &walletpassphrasechange},
    {"walletlock", &walletlock},
    {"encryptwallet", &encryptwallet},
    {"backupwallet", &backupwallet},
    {"keypoolrefill", &keypoolrefill},
    {"getwalletinfo", &getwalletinfo},
    {"resendwallettransactions", &resendwallettransactions},
    {"abandontransaction", &abandontransaction},
};

// The help text of a handler, "" when it answers its help with a value.
std::string HelpOf(Handler handler)
{
    try {
        // A handler gives its help by throwing it as an exception. A plain return means the
        // command has no help to show in the present wallet state.
        handler(NullUniValue, true);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(WalletSecurityRPCNoWallet, EveryCommandButKeePassIsDisabled)
{
    // The checks below mean something only while no earlier test has left a wallet installed.
    ASSERT_FALSE(pwalletMain);
    for (const auto& [name, handler] : SECURITY_COMMANDS) {
        const rpctest::Failure failure = FailureOf(handler, "[]");
        EXPECT_EQ(failure.code, -32601) << name;
        EXPECT_EQ(failure.message, "Method not found (disabled)") << name;
        // Asking for help without a wallet returns null and does not throw, unlike the call with
        // parameters above.
        EXPECT_TRUE(handler(NullUniValue, true).isNull()) << name;
    }

    const std::string generated = Call(&keepass, "[\"genkey\"]").get_str();
    const std::string prefix = "Generated Key: ";
    ASSERT_EQ(generated.compare(0, prefix.size(), prefix), 0) << generated;
    bool fInvalid = false;
    // The text after the prefix must decode without error to 32 bytes, the length of a 256-bit
    // key.
    EXPECT_EQ(DecodeBase64Bytes(generated.substr(prefix.size()).c_str(), &fInvalid).size(), 32u);
    EXPECT_FALSE(fInvalid);
    // A second call has to give another key, so the output cannot be a constant.
    EXPECT_NE(Call(&keepass, "[\"genkey\"]").get_str(), generated);

    const std::string usage = "keepass <genkey|init|setpassphrase>\n";
    EXPECT_EQ(HelpOf(&keepass), usage);
    // Covers a missing subcommand, one in the wrong case, an empty one and an unknown one. Each
    // ends in the usage text, so subcommand names are matched with their case.
    for (const char* params : {"[]", "[\"GENKEY\"]", "[\"\"]", "[\"setlogin\"]"}) {
        const rpctest::Failure failure = FailureOf(&keepass, params);
        EXPECT_EQ(failure.code, -1) << params;
        EXPECT_EQ(failure.message, usage) << params;
    }
    // A wrong count is an error, so a caller never takes it for a stored passphrase.
    for (const char* params : {"[\"setpassphrase\"]", "[\"setpassphrase\", \"a\", \"b\"]"}) {
        const rpctest::Failure failure = FailureOf(&keepass, params);
        EXPECT_EQ(failure.code, -1) << params;
        EXPECT_EQ(failure.message, "setlogin: invalid number of parameters. Requires a passphrase") << params;
    }
}

// Adds hand-fired timers and a stopped calibration clock to the wallet fixture. Commands register
// their relock timers with the ManualTimers member, and TearDown resets the globals that
// encryption and unlocking change.
class WalletSecurityRPCTest : public WalletRPCTest
{
protected:
    void SetUp() override
    {
        WalletRPCTest::SetUp();
        // The clock stands at zero, so anything the calibration derives from elapsed time does not
        // vary with the speed of the machine.
        SetCalibrationClockForTests([] { return int64_t{0}; });
        // Registered by address, so the member has to stay alive until TearDown takes it out
        // again.
        RPCSetTimerInterface(&timers);
        nWalletUnlockTime = 0;
    }
    void TearDown() override
    {
        // Pending timers are dropped first, while their interface is still registered and the
        // wallet still exists.
        RPCDiscardTimers();
        RPCUnsetTimerInterface(&timers);
        nWalletUnlockTime = 0;
        // encryptwallet asks for a shutdown. Left set, the flag would end key pool top-ups in
        // later tests.
        fRequestShutdown = false;
        SetCalibrationClockForTests(nullptr);
        WalletRPCTest::TearDown();
    }

    // Encrypts the wallet; encryptwallet's reply.
    std::string Encrypt(const std::string& passphrase)
    {
        const std::string strReply = Call(&encryptwallet, "[\"" + passphrase + "\"]").get_str();
        const std::string strNotice =
            "Wallet encrypted; Zorvane Core server stopping, restart to run with encrypted wallet. The keypool has "
            "been flushed. You need to make a new backup. ";
        // Only the start is compared, since the rest of the reply holds a backup count and a path
        // that differ between runs.
        EXPECT_EQ(strReply.compare(0, strNotice.size(), strNotice), 0) << strReply;
        EXPECT_NE(strReply.find(" A new automatic backup of the encrypted wallet was made: "), std::string::npos)
            << strReply;
        EXPECT_TRUE(pwalletMain->IsCrypted());
        EXPECT_TRUE(pwalletMain->IsLocked());
        return strReply;
    }

    static rpctest::Failure Fails(Handler handler, const std::string& params) { return FailureOf(handler, params); }

    ManualTimers timers;
};

void ExpectFailure(const rpctest::Failure& failure, int code, const std::string& message)
{
    EXPECT_EQ(failure.code, code);
    EXPECT_EQ(failure.message, message);
}

// The automatic backups made before the encryption hold the keys in the clear: those of this
// wallet go, overwritten, and a fresh one of the encrypted file comes; nothing else is touched.
TEST_F(WalletSecurityRPCTest, EncryptionReplacesOnlyThePlainAutomaticBackupsOfThisWallet)
{
    namespace fs = boost::filesystem;
    CPubKey defaultKey;
    // A key from the pool becomes the default key. Its public key bytes then serve as the mark by
    // which a backup is known to belong to this wallet.
    ASSERT_TRUE(pwalletMain->GetKeyFromPool(defaultKey, false));
    ASSERT_TRUE(pwalletMain->SetDefaultKey(defaultKey));
    const std::string strKey(defaultKey.begin(), defaultKey.end());
    const fs::path backups = GetBackupsDir();
    fs::create_directories(backups);
    // Each row but the first breaks one condition for removal: the default key is absent, a master
    // key record is present, or the name lacks this wallet's file name followed by a full numeric
    // date and time. "2026-01-02-03" has no minutes and "0x" is not a number, so both files stay.
    const struct {
        std::string name;
        std::string bytes;
        bool fRemoved;
    } files[] = {
        {"wallet.dat.2026-01-02-03-04", "plain " + strKey + " keys", true},
        {"wallet.dat.2026-01-02-03-05", "another wallet's keys", false},
        {"wallet.dat.2026-01-02-03-06", std::string("\x04mkey", 5) + strKey, false},  // encrypted already
        {"wallet.dat.mine", strKey, false},  // the user's
        {"wallet.dat.2026-01-02-03", strKey, false},
        {"wallet.dat.2026-01-02-03-0x", strKey, false},
        {"other.dat.2026-01-02-03-04", strKey, false},
    };
    for (const auto& file : files) {
        // Binary mode keeps the key bytes unchanged on platforms that translate line ends.
        std::ofstream out((backups / file.name).string(), std::ios::binary);
        out << file.bytes;
    }

    const std::string strReply = Encrypt("secret");
    // The count is 1 because a single row of the table has fRemoved set.
    EXPECT_NE(strReply.find(" 1 automatic backups made before encryption were overwritten and removed."),
              std::string::npos)
        << strReply;
    std::set<std::string> kept;
    for (const auto& file : files) {
        EXPECT_EQ(fs::exists(backups / file.name), !file.fRemoved) << file.name;
        if (file.fRemoved) continue;
        // Collects the names that should survive, so whatever else turns up in the directory must
        // be the new backup.
        kept.insert(file.name);
        std::ifstream in((backups / file.name).string(), std::ios::binary);
        // Existing is not enough: a file that was kept must also have its old contents, which
        // shows that it was not overwritten.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), file.bytes);
    }
    std::vector<fs::path> fresh;
    for (fs::directory_iterator it(backups), end; it != end; ++it) {
        if (!kept.count(it->path().filename().string())) fresh.push_back(it->path());
    }
    // Exactly one file may be new. This also guards the fresh[0] accesses that follow.
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_NE(strReply.find(fresh[0].string()), std::string::npos);
    std::ifstream in(fresh[0].string(), std::ios::binary);
    const std::string strFresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The record name is stored with its length in front: the byte 4 and the four letters of
    // "mkey" make five bytes. Finding it shows that the new backup was taken from the encrypted
    // file.
    EXPECT_NE(strFresh.find(std::string("\x04mkey", 5)), std::string::npos);
}

// What the steps after the commit could not do is said; the wallet is encrypted all the same, and
// its file keeps the record of the unfinished encryption for the next start.
TEST_F(WalletSecurityRPCTest, EncryptionSaysWhatDidNotComplete)
{
    StartShutdown();                                   // ends the key pool's renewal
    bitdb.NoteWriteFailure(EIO, "a write of the test"); // the files may need the log: it stays
    // Called directly and not through Encrypt(), whose expected opening says that the key pool was
    // flushed. Here the renewal fails, so the reply differs from that point on and is compared
    // whole.
    EXPECT_EQ(Call(&encryptwallet, "[\"secret\"]").get_str(),
              "Wallet encrypted; Zorvane Core server stopping, restart to run with encrypted wallet. The keypool "
              "could not be renewed: the key pool could not be filled. You need to make a new backup. 0 automatic "
              "backups made before encryption were overwritten and removed. A new automatic backup of the encrypted "
              "wallet is made once its file holds no key in the clear. The keys the wallet held in the clear could "
              "not yet be removed from the wallet file and the database log (see debug.log): the next start removes "
              "them before it loads the wallet.");
    EXPECT_TRUE(pwalletMain->IsCrypted());
    // The pending mark stays beside the encrypted state; the two do not exclude each other.
    EXPECT_TRUE(pwalletMain->IsEncryptionPending());
}

TEST_F(WalletSecurityRPCTest, EncryptionStateDecidesHelpAndAnswers)
{
    // These three make sense only for an encrypted wallet. encryptwallet is the opposite case and
    // is checked on its own.
    const std::vector<std::pair<const char*, Handler>> needEncryption = {
        {"walletpassphrase", &walletpassphrase},
        {"walletpassphrasechange", &walletpassphrasechange},
        {"walletlock", &walletlock},
    };
    for (const auto& [name, handler] : needEncryption) {
        EXPECT_EQ(HelpOf(handler), "") << name;
        // Whatever the parameter count: the state is checked, not the usage.
        for (const char* params : {"[]", "[\"a\", 1]", "[1, 2, 3, 4]"}) {
            ExpectFailure(Fails(handler, params), -15,
                          std::string(WRONG_STATE_PREFIX) + "unencrypted wallet, but " + name + " was called.");
        }
    }
    // The 26 characters are 13 for the command name, one space, and 12 for the quoted word
    // passphrase.
    EXPECT_EQ(HelpOf(&encryptwallet).compare(0, 26, "encryptwallet \"passphrase\""), 0);
    // In the right state a wrong parameter count does lead to the usage error.
    EXPECT_EQ(Fails(&encryptwallet, "[]").code, -1);

    // Cleared first, so that the check after Encrypt() shows the request came from encryptwallet
    // itself.
    fRequestShutdown = false;
    Encrypt("secret");
    EXPECT_TRUE(ShutdownRequested());

    // The roles are now reversed: encryptwallet has lost its help, and the three commands above
    // have gained theirs.
    EXPECT_EQ(HelpOf(&encryptwallet), "");
    ExpectFailure(Fails(&encryptwallet, "[\"again\"]"), -15,
                  "Error: running with an encrypted wallet, but encryptwallet was called.");
    for (const auto& [name, handler] : needEncryption) {
        // Compares only as many characters as the name has, so the help must begin with the
        // command.
        EXPECT_EQ(HelpOf(handler).compare(0, std::string(name).size(), name), 0) << name;
    }
    EXPECT_NE(HelpOf(&keypoolrefill).find("Requires wallet passphrase to be set with walletpassphrase call."),
              std::string::npos);
}

TEST_F(WalletSecurityRPCTest, NewPassphrasesAreCheckedBeforeAnythingChanges)
{
    ExpectFailure(Fails(&encryptwallet, "[\"\"]"), -1,
                  "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>.");
    // The NUL would cut the passphrase short; "\u0000abc" would even encrypt under "".
    for (const char* params : {"[\"ab\\u0000cd\"]", "[\"\\u0000abc\"]"}) {
        ExpectFailure(Fails(&encryptwallet, params), -8, "Invalid parameter, passphrase contains a NUL character");
    }
    // After the refusals the wallet is still plain and no shutdown was requested, so the checks
    // ran before any change.
    EXPECT_FALSE(pwalletMain->IsCrypted());
    EXPECT_FALSE(ShutdownRequested());

    Encrypt("old");
    const std::string usage = "walletpassphrasechange <oldpassphrase> <newpassphrase>\nChanges the wallet "
                              "passphrase from <oldpassphrase> to <newpassphrase>.";
    // An empty passphrase on either side gives the usage text, not the wrong-passphrase error.
    ExpectFailure(Fails(&walletpassphrasechange, "[\"old\", \"\"]"), -1, usage);
    ExpectFailure(Fails(&walletpassphrasechange, "[\"\", \"new\"]"), -1, usage);
    ExpectFailure(Fails(&walletpassphrasechange, "[\"old\", \"n\\u0000ew\"]"), -8,
                  "Invalid parameter, passphrase contains a NUL character");
    // A wrong old passphrase has a code of its own, -14, distinct from the usage error -1 and the
    // invalid parameter -8.
    ExpectFailure(Fails(&walletpassphrasechange, "[\"wrong\", \"new\"]"), -14,
                  "Error: The wallet passphrase entered was incorrect.");
    // The old passphrase still opens the wallet, so none of the refused changes took effect.
    // Locking again sets up the next step, which must work from a locked wallet.
    EXPECT_TRUE(pwalletMain->Unlock(SecureString("old")));
    pwalletMain->Lock();

    EXPECT_TRUE(Call(&walletpassphrasechange, "[\"old\", \"new\"]").isNull());
    // Changing the passphrase needs the keys for a moment but must not leave the wallet open.
    EXPECT_TRUE(pwalletMain->IsLocked());
    EXPECT_FALSE(pwalletMain->Unlock(SecureString("old")));
    // An unlock still reads up to the first NUL, as it always did.
    EXPECT_TRUE(Call(&walletpassphrase, "[\"new\\u0000ignored\", 60]").isNull());
    // The call above passed "new", a NUL and more text. That the wallet is open shows only "new"
    // was used.
    EXPECT_FALSE(pwalletMain->IsLocked());
}

TEST_F(WalletSecurityRPCTest, TimedUnlockAndRelock)
{
    Encrypt("pass");
    ExpectFailure(Fails(&walletpassphrase, "[\"wrong\", 60]"), -14,
                  "Error: The wallet passphrase entered was incorrect.");
    // A failed unlock must not arm a relock timer.
    EXPECT_TRUE(timers.timers.empty());
    // The timeout is required: a passphrase alone is a usage error.
    EXPECT_EQ(Fails(&walletpassphrase, "[\"pass\"]").code, -1);

    // Taken before the call, so the unlock time can be bracketed: at least this plus 60, and at
    // most the time read afterwards plus 60.
    const int64_t nBefore = GetTimeSeconds();
    // Kept in a variable and passed straight to the handler, so the test can look at the same
    // parameters after the call.
    UniValue params = Args("[\"pass\", 60]");
    EXPECT_TRUE(walletpassphrase(params, false).isNull());
    // The request's copy of the passphrase is wiped.
    EXPECT_EQ(params[0].get_str(), std::string(4, '\0'));
    EXPECT_FALSE(pwalletMain->IsLocked());
    EXPECT_GE(nWalletUnlockTime.load(), nBefore + 60);
    EXPECT_LE(nWalletUnlockTime.load(), GetTimeSeconds() + 60);
    ASSERT_EQ(timers.timers.size(), 1u);
    // The command takes seconds and the timer interface milliseconds, so 60 becomes 60000.
    EXPECT_EQ(timers.timers[0]->millis, 60000);
    EXPECT_EQ(Call(&getwalletinfo)["unlocked_until"].get_int64(), nWalletUnlockTime.load());
    // The unlock also tops up the key pool, which cannot get new keys while the wallet is locked.
    EXPECT_GE(pwalletMain->KeypoolCountExternalKeys(), 3u);

    const int64_t nUnlockedUntil = nWalletUnlockTime.load();
    // A second full unlock is refused, not treated as an extension: the end time and the number of
    // timers stay as they were.
    ExpectFailure(Fails(&walletpassphrase, "[\"pass\", 600]"), -17, "Error: Wallet is already fully unlocked.");
    EXPECT_EQ(nWalletUnlockTime.load(), nUnlockedUntil);
    EXPECT_EQ(timers.timers.size(), 1u);

    // Runs the callback as the event loop would when the time is up. It must both lock the wallet
    // and set the unlock time back to 0.
    timers.FireLatest();
    EXPECT_TRUE(pwalletMain->IsLocked());
    EXPECT_EQ(nWalletUnlockTime.load(), 0);
    EXPECT_EQ(Call(&getwalletinfo)["unlocked_until"].get_int64(), 0);

    // A new unlock replaces the pending timer; walletlock leaves it be.
    EXPECT_TRUE(Call(&walletpassphrase, "[\"pass\", 30]").isNull());
    EXPECT_TRUE(Call(&walletlock).isNull());
    EXPECT_TRUE(pwalletMain->IsLocked());
    EXPECT_EQ(nWalletUnlockTime.load(), 0);
    // The 30-second timer outlives walletlock and is only dropped by the next unlock.
    EXPECT_FALSE(timers.timers.back()->cancelled);
    EXPECT_TRUE(Call(&walletpassphrase, "[\"pass\", 90]").isNull());
    // Three timers have been requested by now, for 60, 30 and 90 seconds. Size minus two is index
    // 1, the 30-second one that this unlock replaced.
    EXPECT_TRUE(timers.timers[timers.timers.size() - 2]->cancelled);
    // The replaced timer must be destroyed after cs_nWalletUnlockTime is released, or a callback
    // waiting for that lock could block the cancel.
    EXPECT_FALSE(timers.timers[timers.timers.size() - 2]->cancelledUnderUnlockTimeLock);
    EXPECT_EQ(timers.timers.back()->millis, 90000);
    EXPECT_EQ(Fails(&walletlock, "[1]").code, -1);
}

TEST_F(WalletSecurityRPCTest, TimeoutsOutsideTheRange)
{
    Encrypt("pass");
    // No timeout: checks the passphrase, tops the pool up and locks again at once.
    for (const char* params : {"[\"pass\", 0]", "[\"pass\", -5]", "[\"pass\", -9223372036854775807]"}) {
        EXPECT_TRUE(Call(&walletpassphrase, params).isNull()) << params;
        EXPECT_TRUE(pwalletMain->IsLocked()) << params;
        EXPECT_EQ(nWalletUnlockTime.load(), 0) << params;
    }
    // A zero timeout does not skip the passphrase check.
    EXPECT_EQ(Fails(&walletpassphrase, "[\"wrong\", 0]").code, -14);

    // The largest 64-bit value added to the current time would overflow. The timeout is cut to
    // 100000000 seconds before it is used.
    EXPECT_TRUE(Call(&walletpassphrase, "[\"pass\", 9223372036854775807]").isNull());
    EXPECT_FALSE(pwalletMain->IsLocked());
    EXPECT_LE(nWalletUnlockTime.load(), GetTimeSeconds() + 100000000);
    // The lower bound leaves 1000 seconds of slack, so a slow run does not fail the test.
    EXPECT_GT(nWalletUnlockTime.load(), GetTimeSeconds() + 99999000);
    // The product is 100000000000, too large for 32 bits, hence the 64-bit operand.
    EXPECT_EQ(timers.timers.back()->millis, int64_t{100000000} * 1000);
}

TEST_F(WalletSecurityRPCTest, MixingOnlyUnlock)
{
    Encrypt("pass");
    // The third parameter asks for an unlock for mixing only. Plain IsLocked() goes on reporting a
    // locked wallet, and only IsLocked(true) sees the difference.
    EXPECT_TRUE(Call(&walletpassphrase, "[\"pass\", 60, true]").isNull());
    EXPECT_TRUE(pwalletMain->IsLocked());
    EXPECT_FALSE(pwalletMain->IsLocked(true));
    // The partial unlock is timed as well, so it reports an end time although IsLocked() is true.
    EXPECT_GT(Call(&getwalletinfo)["unlocked_until"].get_int64(), 0);
    // Spending and refilling the pool both need the full unlock and fail with -13, as for a locked
    // wallet.
    ExpectFailure(Fails(&sendtoaddress, "[\"" + ForeignAddress() + "\", 1]"), -13,
                  "Error: Please enter the wallet passphrase with walletpassphrase first.");
    ExpectFailure(Fails(&keypoolrefill, "[]"), -13,
                  "Error: Please enter the wallet passphrase with walletpassphrase first.");
    // Repeating the same level is refused with -17, and the message names the level already held.
    ExpectFailure(Fails(&walletpassphrase, "[\"pass\", 60, true]"), -17,
                  "Error: Wallet is already unlocked for mixing only.");

    // Going from mixing only to a full unlock is allowed. It replaces the 60-second timer with one
    // of 120 seconds, again without holding the lock during the cancel.
    EXPECT_TRUE(Call(&walletpassphrase, "[\"pass\", 120]").isNull());
    EXPECT_FALSE(pwalletMain->IsLocked());
    EXPECT_EQ(timers.timers.back()->millis, 120000);
    EXPECT_FALSE(timers.timers[timers.timers.size() - 2]->cancelledUnderUnlockTimeLock);
    // The other direction is refused: a full unlock cannot be narrowed by a second call.
    ExpectFailure(Fails(&walletpassphrase, "[\"pass\", 60, true]"), -17, "Error: Wallet is already fully unlocked.");
}

TEST_F(WalletSecurityRPCTest, KeyPoolRefill)
{
    // A negative number, a fraction, a string and 2^64, which is one more than an unsigned 64-bit
    // integer can hold.
    for (const char* params : {"[-1]", "[1.5]", "[\"10\"]", "[18446744073709551616]"}) {
        ExpectFailure(Fails(&keypoolrefill, params), -8, "Invalid parameter, expected valid size.");
    }
    // Beyond what a wallet keeps: refused before a key is made.
    for (const char* params : {"[100001]", "[4000000000]", "[4294967296]"}) {
        ExpectFailure(Fails(&keypoolrefill, params), -8, "Invalid parameter, a key pool holds at most 100000 keys.");
    }
    EXPECT_EQ(Fails(&keypoolrefill, "[1, 2]").code, -1);
    // Zero passes the size check. The three keys counted afterwards are where the later sums
    // begin.
    EXPECT_TRUE(Call(&keypoolrefill, "[0]").isNull());
    EXPECT_EQ(pwalletMain->KeypoolCountExternalKeys(), 3u);
    EXPECT_TRUE(Call(&keypoolrefill, "[12]").isNull());
    EXPECT_EQ(Call(&getwalletinfo)["keypoolsize"].get_int(), 12);

    // A shutdown requested during a top-up (here after its fifth key) ends it: the pool stays as far
    // as it got, each key with its record.
    {
        int nKeys = 0;
        // The test counts one message for each key made. The connection is scoped, so leaving the
        // block removes the callback and it cannot stop later top-ups.
        const boost::signals2::scoped_connection stopper = uiInterface.InitMessage.connect([&](const std::string&) {
            if (++nKeys == 5) StartShutdown();
        });
        ExpectFailure(Fails(&keypoolrefill, "[30]"), -4, "Error refreshing keypool.");
    }
    fRequestShutdown = false;
    // The 12 keys from before plus the five made until the stop.
    EXPECT_EQ(pwalletMain->KeypoolCountExternalKeys(), 17u);
    for (const int64_t nIndex : pwalletMain->setExternalKeyPool) {
        CKeyPool entry;
        // Reads through a database handle of its own, so the record is looked up in the file and
        // the key in the wallet. An index in the set must have both.
        EXPECT_TRUE(CWalletDB(pwalletMain->strFileName).ReadPool(nIndex, entry)) << nIndex;
        EXPECT_TRUE(pwalletMain->HaveKey(entry.vchPubKey.GetID())) << nIndex;
    }

    Encrypt("pass");
    fRequestShutdown = false; // the stop encryptwallet asks for, which would end every top-up
    // Noted after the encryption, which renews the pool, so the refused refill is compared with
    // the right size.
    const size_t nPool = pwalletMain->KeypoolCountExternalKeys();
    ExpectFailure(Fails(&keypoolrefill, "[20]"), -13,
                  "Error: Please enter the wallet passphrase with walletpassphrase first.");
    EXPECT_EQ(pwalletMain->KeypoolCountExternalKeys(), nPool);
    EXPECT_TRUE(Call(&walletpassphrase, "[\"pass\", 60]").isNull());
    EXPECT_TRUE(Call(&keypoolrefill, "[20]").isNull());
    // The number is a target, not an amount to add: the pool ends at 20 keys whatever it held
    // below that.
    EXPECT_EQ(pwalletMain->KeypoolCountExternalKeys(), 20u);
}

TEST_F(WalletSecurityRPCTest, WalletInfoOfAPlainWallet)
{
    const UniValue info = Call(&getwalletinfo);
    // The exact list also proves absences: a plain wallet without an HD chain has neither
    // unlocked_until nor the hd fields.
    EXPECT_EQ(KeysOf(info), (std::vector<std::string>{"walletversion", "balance", "unconfirmed_balance",
                                                      "immature_balance", "txcount", "keypoololdest", "keypoolsize",
                                                      "keys_left", "paytxfee"}));
    EXPECT_EQ(info["txcount"].get_int64(), static_cast<int64_t>(pwalletMain->mapWallet.size()));
    EXPECT_EQ(Amount(info["balance"]), pwalletMain->GetBalance());
    // The fee is read from the global on each call, so a change shows up in the next answer.
    payTxFee = CFeeRate(12345);
    EXPECT_EQ(Amount(Call(&getwalletinfo)["paytxfee"]), 12345);
    EXPECT_EQ(Fails(&getwalletinfo, "[1]").code, -1);
}

TEST_F(WalletSecurityRPCTest, WalletInfoOfAnHDWallet)
{
    // An HD chain needs a wallet without plain keys: a fresh one stands in for the fixture's.
    UnregisterValidationInterface(pwalletMain.get());
    SetRPCWalletSeam(nullptr);
    seam.reset();
    pwalletMain.reset();
    { CWalletDB create("hd.dat", "cr+"); }
    pwalletMain = std::make_unique<CWallet>("hd.dat");
    // The chain comes before the seam and before the pool is filled, so the keys made by
    // keypoolrefill are derived from it.
    pwalletMain->GenerateNewHDChain();
    seam = std::make_unique<wallettest::TestWalletSeam>(*pwalletMain);
    SetRPCWalletSeam(seam.get());
    RegisterValidationInterface(pwalletMain.get());
    // With an HD chain a refill to 4 fills two pools, external and internal, with 4 keys each.
    // Both sizes are checked below.
    ASSERT_TRUE(Call(&keypoolrefill, "[4]").isNull());

    const UniValue info = Call(&getwalletinfo);
    EXPECT_EQ(KeysOf(info),
              (std::vector<std::string>{"walletversion", "balance", "unconfirmed_balance", "immature_balance",
                                        "txcount", "keypoololdest", "keypoolsize", "keypoolsize_hd_internal",
                                        "keys_left", "paytxfee", "hdchainid", "hdaccountcount", "hdaccounts"}));
    EXPECT_EQ(info["keypoolsize"].get_int(), 4);
    EXPECT_EQ(info["keypoolsize_hd_internal"].get_int(), 4);
    CHDChain chain;
    {
        LOCK(pwalletMain->cs_wallet);
        ASSERT_TRUE(pwalletMain->GetHDChain(chain));
    }
    EXPECT_EQ(info["hdchainid"].get_str(), chain.GetID().GetHex());
    EXPECT_EQ(info["hdaccountcount"].get_int(), 1);
    // Refers into info, which must therefore outlive it.
    const UniValue& account = info["hdaccounts"][0];
    EXPECT_EQ(KeysOf(account), (std::vector<std::string>{"hdaccountindex", "hdexternalkeyindex", "hdinternalkeyindex"}));
    EXPECT_EQ(account["hdaccountindex"].get_int(), 0);
    // Key indexes start at 0, so four keys on a branch use 0 to 3 and leave its counter at 4.
    EXPECT_EQ(account["hdexternalkeyindex"].get_int(), 4);
    EXPECT_EQ(account["hdinternalkeyindex"].get_int(), 4);

    // The help names every key the answer can hold.
    const std::string help = HelpOf(&getwalletinfo);
    // Searched with the quotes around it, so "keypoolsize" is not taken as found inside
    // "keypoolsize_hd_internal".
    for (const std::string& key : KeysOf(info)) EXPECT_NE(help.find('"' + key + '"'), std::string::npos) << key;
    for (const std::string& key : KeysOf(account)) EXPECT_NE(help.find('"' + key + '"'), std::string::npos) << key;
}

TEST_F(WalletSecurityRPCTest, BackupRefusesTheWalletFileItself)
{
    const boost::filesystem::path wallet = bitdb.FilePath("wallet.dat");
    const boost::filesystem::path dir = wallet.parent_path();
    const boost::filesystem::path copy = dir / "copy.dat";
    // An ordinary target beside the wallet file works, so the refusals below are not caused by the
    // directory.
    EXPECT_TRUE(Call(&backupwallet, "[\"" + copy.string() + "\"]").isNull());
    EXPECT_TRUE(boost::filesystem::exists(copy));
    EXPECT_GT(boost::filesystem::file_size(copy), 0u);

    // Taken before the refused calls, to show that they neither cut short nor extended the wallet
    // file.
    const auto nSize = boost::filesystem::file_size(wallet);
    // A copy put into the wallet's own directory under the wallet's own name would land on the
    // wallet file, so the directory is refused like the file.
    for (const boost::filesystem::path& target : {dir, wallet}) {
        ExpectFailure(Fails(&backupwallet, "[\"" + target.string() + "\"]"), -4, "Error: Wallet backup failed!");
    }
    EXPECT_EQ(boost::filesystem::file_size(wallet), nSize);
    // The wallet still answers after the refused backups.
    EXPECT_GT(Call(&getwalletinfo)["walletversion"].get_int(), 0);
    EXPECT_EQ(Fails(&backupwallet, "[]").code, -1);
}

TEST_F(WalletSecurityRPCTest, ResendAndAbandon)
{
    // Without a connection manager the command fails with -31 before it looks at any transaction.
    g_connman.reset();
    ExpectFailure(Fails(&resendwallettransactions, "[]"), -31,
                  "Error: Peer-to-peer functionality missing or disabled");
    g_connman = std::make_unique<CConnman>();
    // With broadcasting off nothing is sent again, and the answer is an empty array, not an error.
    pwalletMain->SetBroadcastTransactions(false);
    EXPECT_EQ(Call(&resendwallettransactions).write(), "[]");
    pwalletMain->SetBroadcastTransactions(true);
    EXPECT_TRUE(Call(&resendwallettransactions).isArray());

    // Text that is not hex reads as an id no transaction has.
    for (const char* params : {"[\"not hex\"]", "[\"\"]", "[\"00\"]"}) {
        ExpectFailure(Fails(&abandontransaction, params), -5, "Invalid or non-wallet transaction id");
    }

    const uint256 pooled = uint256S(Call(&sendtoaddress, "[\"" + ForeignAddress() + "\", 1]").get_str());
    // A payment waiting in the memory pool can still confirm, so it cannot be abandoned. Once
    // mined it is refused with the same message.
    ExpectFailure(Fails(&abandontransaction, "[\"" + pooled.GetHex() + "\"]"), -5,
                  "Transaction not eligible for abandonment");
    MineTx(pooled);
    ExpectFailure(Fails(&abandontransaction, "[\"" + pooled.GetHex() + "\"]"), -5,
                  "Transaction not eligible for abandonment");

    // A payment that never reached the pool frees its coins once abandoned.
    pwalletMain->SetBroadcastTransactions(false);
    const CAmount nBalance = pwalletMain->GetBalance();
    const uint256 held = uint256S(Call(&sendtoaddress, "[\"" + ForeignAddress() + "\", 2]").get_str());
    // In whole units, less than nBalance - 2 coins + 1 means at most nBalance - 2 coins. The fee
    // may lower it further, so no exact figure is given.
    EXPECT_LT(pwalletMain->GetBalance(), nBalance - 2 * PILTS_PER_COIN + 1);
    EXPECT_TRUE(Call(&abandontransaction, "[\"" + held.GetHex() + "\"]").isNull());
    // The full earlier balance is back, including what had been set aside for the fee.
    EXPECT_EQ(pwalletMain->GetBalance(), nBalance);
}

// Points the global KeePass client at a local fake server through the same arguments a user would
// set. No wallet is involved. The key is declared before the server because members are built in
// that order and the server is constructed from the key.
class WalletKeePassRPCTest : public ::testing::Test
{
protected:
    WalletKeePassRPCTest() : sharedKey(std::string(32, '\x21').c_str()), server(sharedKey)
    {
        ForceSetArg("-keepassport", std::to_string(server.Port()));
        const SecureString keyBase64 = EncodeBase64Secure(sharedKey);
        ForceSetArg("-keepasskey", std::string(keyBase64.begin(), keyBase64.end()));
        ForceSetArg("-keepassid", FakeKeePassServer::AssociationId());
        ForceSetArg("-keepassname", "wallet");
        // Called after the arguments are in place, since it is what makes the client take them up.
        keePassInt.init();
    }
    ~WalletKeePassRPCTest() override
    {
        for (const char* name : {"-keepassport", "-keepasskey", "-keepassid", "-keepassname"}) ForceRemoveArg(name);
        // The client is global. It is initialized again without the arguments and then cleared, so
        // the next test does not inherit this server or key.
        keePassInt.init();
        keePassInt.clear();
    }

    SecureString sharedKey;
    FakeKeePassServer server;
};

TEST_F(WalletKeePassRPCTest, StoresThePassphraseAndAssociates)
{
    // Held in a variable so that the wiping can be seen: the 13 characters of "stored secret" must
    // be 13 zero bytes after the call.
    UniValue params = Args("[\"setpassphrase\", \"stored secret\"]");
    EXPECT_EQ(keepass(params, false).get_str(), "setlogin: Updated credentials.");
    EXPECT_EQ(params[1].get_str(), std::string(13, '\0'));
    const std::vector<FakeKeePassServer::Entry> entries = server.Entries();
    ASSERT_EQ(entries.size(), 1u);
    // Read from the server's side, so the passphrase must have arrived there whole before the
    // request's copy was wiped.
    EXPECT_EQ(entries[0].password, "stored secret");

    const std::string associated = Call(&keepass, "[\"init\"]").get_str();
    // The reply is compared with the key the server recorded, so both sides must have agreed on
    // the same one.
    EXPECT_EQ(associated, std::string("Association successful. Id: ") + FakeKeePassServer::AssociationId() +
                              " - Key: " + server.AssociatedKey());

    // A server error has to reach the caller as a failure with some text. The wording is left
    // open, and only the code -1 is fixed.
    server.ForceReply(500, "");
    const rpctest::Failure failure = FailureOf(&keepass, "[\"setpassphrase\", \"other\"]");
    EXPECT_EQ(failure.code, -1);
    EXPECT_FALSE(failure.message.empty());
}

} // namespace
