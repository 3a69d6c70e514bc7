// The answer of a wallet command, as the command table binds it, to a call whose writes failed:
// that its changes could not be written when none of its data had reached the disk, that they may
// not have reached it when some had (for a passphrase change: that either passphrase may unlock
// the wallet then), and for a payment, which is not made when it answers an error, that they could
// not be written.
#include "wallet_rpc_fixture.h"

#include "rpc/protocol.h"
#include "rpc/server.h"
#include "textforms/base58_secret.h"
#include "util/shutdown.h"
#include "wallet/db_env.h"
#include "wallet/passphrase_calibration.h"
#include "wallet/rpc_wallet_commands.h"
#include "wallet/rpc_wallet_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using namespace wallettest;

// The expected texts are spelled out in full and compared for equality, so a change of wording in
// an answer fails these tests.
const std::string NOT_WRITTEN = "Error: The wallet's changes could not be written to the disk";
const std::string MAY_BE_WRITTEN =
    "Error: The wallet's changes may not have reached the disk; check them after the restart";
// Must stay below MAY_BE_WRITTEN: strings at namespace scope in one file are initialised in the
// order of their definitions.
const std::string PASSPHRASE_MAY_BE_WRITTEN =
    MAY_BE_WRITTEN + " (the old or the new passphrase may unlock the wallet then)";

// Handlers that meet what a call of their kind meets.
UniValue FailsBeforeWriting(const UniValue&, bool)
{
    // The failure is noted in bitdb and the exception says nothing of it. The thrown code is -4,
    // the same as the expected answer's, so the message alone shows that the handler's own error
    // was replaced.
    bitdb.NoteWriteFailure(EIO, "a write to wallet.dat");
    throw JSONRPCError(RPC_WALLET_ERROR, "Error adding key to wallet");
}

UniValue WritesThenFails(const UniValue&, bool)
{
    // This note is the one thing that sets the handler apart from FailsBeforeWriting in what bitdb
    // learns; it turns the general answer from NOT_WRITTEN into MAY_BE_WRITTEN.
    bitdb.NoteDataWritten();
    bitdb.NoteWriteFailure(EIO, "the checkpoint of wallet.dat");
    throw JSONRPCError(RPC_WALLET_ERROR, "Error adding key to wallet");
}

// Returns normally, yet an error is expected: a result must not hide a write that failed during
// the call.
UniValue WritesFailsAndSucceeds(const UniValue&, bool)
{
    bitdb.NoteDataWritten();
    bitdb.NoteWriteFailure(EIO, "the checkpoint of wallet.dat");
    return "done";
}

// Notes nothing in bitdb, so its own code and text, -8 and "Invalid parameter", must come through
// unchanged under all three bindings.
UniValue RefusesItsParameters(const UniValue&, bool)
{
    throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter");
}

UniValue Writes(const UniValue&, bool)
{
    // Data written without a failure is no error: the table expects code 0 and an empty message.
    bitdb.NoteDataWritten();
    return "done";
}

class WalletWriteAnswerTest : public WalletDbTest
{
protected:
    void SetUp() override
    {
        WalletDbTest::SetUp();
        ASSERT_TRUE(bitdb.Open(Dir()));
    }
    void TearDown() override
    {
        // The reports are waited for before the flag is cleared, so that a late one cannot raise
        // it again. The flag is global and would otherwise still be set for the next test.
        WaitForFailureReports(30);
        fRequestShutdown = false;
        WalletDbTest::TearDown();
    }
};

TEST_F(WalletWriteAnswerTest, TheAnswerSaysWhetherTheChangesMayBeOnTheDisk)
{
    using Bound = UniValue (*)(const UniValue&, bool);
    // Each row binds one handler three ways, so a difference between its messages comes from the
    // second template argument alone. WritesThenFails, for example, gives MAY_BE_WRITTEN,
    // PASSPHRASE_MAY_BE_WRITTEN and NOT_WRITTEN, with code -4 each time.
    const struct {
        const char* strCase;
        Bound general, passphrase, payment; // as most commands, walletpassphrasechange and a payment bind it
        int nCode;
        std::string strGeneral, strPassphrase, strPayment;
    } cases[] = {
        {"a failure before any write", &AnswerWriteFailure<&FailsBeforeWriting>,
         &AnswerWriteFailure<&FailsBeforeWriting, PASSPHRASE_WRITE_UNCERTAIN_ERROR>,
         &AnswerWriteFailure<&FailsBeforeWriting, WALLET_WRITE_FAILED_ERROR>, -4, NOT_WRITTEN, NOT_WRITTEN,
         NOT_WRITTEN},
        {"a failure after a write", &AnswerWriteFailure<&WritesThenFails>,
         &AnswerWriteFailure<&WritesThenFails, PASSPHRASE_WRITE_UNCERTAIN_ERROR>,
         &AnswerWriteFailure<&WritesThenFails, WALLET_WRITE_FAILED_ERROR>, -4, MAY_BE_WRITTEN,
         PASSPHRASE_MAY_BE_WRITTEN, NOT_WRITTEN},
        {"a failure after a write, then success", &AnswerWriteFailure<&WritesFailsAndSucceeds>,
         &AnswerWriteFailure<&WritesFailsAndSucceeds, PASSPHRASE_WRITE_UNCERTAIN_ERROR>,
         &AnswerWriteFailure<&WritesFailsAndSucceeds, WALLET_WRITE_FAILED_ERROR>, -4, MAY_BE_WRITTEN,
         PASSPHRASE_MAY_BE_WRITTEN, NOT_WRITTEN},
        {"no failed write: the call's own error", &AnswerWriteFailure<&RefusesItsParameters>,
         &AnswerWriteFailure<&RefusesItsParameters, PASSPHRASE_WRITE_UNCERTAIN_ERROR>,
         &AnswerWriteFailure<&RefusesItsParameters, WALLET_WRITE_FAILED_ERROR>, -8, "Invalid parameter",
         "Invalid parameter", "Invalid parameter"},
        {"no failed write: the call's result", &AnswerWriteFailure<&Writes>,
         &AnswerWriteFailure<&Writes, PASSPHRASE_WRITE_UNCERTAIN_ERROR>,
         &AnswerWriteFailure<&Writes, WALLET_WRITE_FAILED_ERROR>, 0, "", "", ""},
    };
    // Nothing resets bitdb between the calls. The nine calls that note a failure run first, so the
    // six after them also show that an earlier call's failure does not alter a later answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strCase);
        const std::pair<Bound, std::string> bindings[] = {
            {c.general, c.strGeneral}, {c.passphrase, c.strPassphrase}, {c.payment, c.strPayment}};
        for (const auto& [bound, strMessage] : bindings) {
            const rpctest::Failure failure = rpctest::FailureOf(bound, "[]");
            EXPECT_EQ(failure.code, c.nCode);
            EXPECT_EQ(failure.message, strMessage);
        }
    }
}

// The commands themselves, called through the command table on a volume whose syncs fail.
class WalletCommandWriteAnswerTest : public WalletRPCTest
{
protected:
    void SetUp() override
    {
        WalletRPCTest::SetUp();
        // The clock stands still at 0, so a duration measured with it is 0 whatever the speed of
        // the machine.
        SetCalibrationClockForTests([] { return int64_t{0}; });
        RegisterWalletRPCCommands();
    }
    void TearDown() override
    {
        // Done before the base TearDown, which destroys the wallet and resets bitdb.
        WaitForFailureReports(30);
        fRequestShutdown = false;
        SetCalibrationClockForTests(nullptr);
        WalletRPCTest::TearDown();
    }

    // Takes the actor from the table, so the binding under test is the one the command was
    // registered with, not one chosen here. The command must be registered, as the entry is
    // dereferenced unchecked.
    static rpctest::Failure FailureOfCommand(const std::string& strName, const std::string& jsonArray)
    {
        return rpctest::FailureWith(tableRPC[strName]->actor, rpctest::Args(jsonArray));
    }
};

TEST_F(WalletCommandWriteAnswerTest, ACommandWhoseSyncFailedAfterItsWriteSaysItMayBeThere)
{
    CKey key;
    key.MakeNewKey(true);
    {
        // Syncs fail only while this object lives, so the fixture's own writes come before it.
        const FailingDbSyncs failing;
        const rpctest::Failure failure =
            FailureOfCommand("importprivkey", "[\"" + CFerroxSecret(key).ToString() + "\", \"\", false]");
        EXPECT_EQ(failure.code, -4);
        EXPECT_EQ(failure.message, MAY_BE_WRITTEN);
    }
    // The noted failure outlasts the scope in which syncs failed.
    EXPECT_TRUE(bitdb.WriteFailed());
}

TEST_F(WalletCommandWriteAnswerTest, APassphraseChangeWhoseSyncFailedSaysEitherPassphraseMayUnlock)
{
    // Encrypted while syncs still work, so that the passphrase change is the first write to fail.
    ASSERT_TRUE(pwalletMain->EncryptWallet(SecureString("old")));
    {
        const FailingDbSyncs failing;
        const rpctest::Failure failure = FailureOfCommand("walletpassphrasechange", "[\"old\", \"new\"]");
        EXPECT_EQ(failure.code, -4);
        EXPECT_EQ(failure.message, PASSPHRASE_MAY_BE_WRITTEN);
    }
    // Here the new master key stands, as its record in the log does.
    EXPECT_TRUE(pwalletMain->Unlock(SecureString("new")));
}

TEST_F(WalletCommandWriteAnswerTest, APaymentWhoseRecordDidNotSyncIsNotMade)
{
    size_t nTransactions;
    {
        LOCK(pwalletMain->cs_wallet);
        nTransactions = pwalletMain->mapWallet.size();
    }
    {
        const FailingDbSyncs failing;
        const rpctest::Failure failure = FailureOfCommand("sendtoaddress", "[\"" + ForeignAddress() + "\", 1]");
        EXPECT_EQ(failure.code, -4);
        EXPECT_EQ(failure.message, NOT_WRITTEN);
    }
    // The same kind of failure that leaves an imported key in doubt must leave no trace of a
    // payment: the count is back at its value from before the call.
    LOCK(pwalletMain->cs_wallet);
    EXPECT_EQ(pwalletMain->mapWallet.size(), nTransactions);
}

} // namespace
