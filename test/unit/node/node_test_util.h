// The ground of the start-up tests: options from a list, the messages the core shows, and the
// process-wide settings that start-up writes, put back after each test.
#ifndef ZORVANE_TEST_UNIT_NODE_NODE_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_NODE_NODE_TEST_UTIL_H

#include "chain/chain_settings.h"
#include "mempool/txmempool.h"
#include "net/connect.h"
#include "script/standard.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/sync.h"
#include "util/time.h"
#include "util/ui_interface.h"
#include "wallet/wallet_settings.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Replaces the options with args (the program name is added).
inline void ParseArgs(const std::vector<std::string>& args)
{
    // The program name takes index 0, so the options begin at index 1. The pointers borrow the
    // strings of args, which outlive the call below.
    std::vector<const char*> argv{"zorvaned"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Records every message shown through uiInterface while it lives; its answer is false.
class ShownMessages
{
public:
    struct Message {
        std::string text;
        std::string caption;
        uint32_t style;
        // The thread that showed it held a critical section: a graphical front end could not wait.
        bool fLockHeld;
    };

    ShownMessages()
    {
        connection = uiInterface.ShowMessageBox.connect(
            [this](const std::string& text, const std::string& caption, uint32_t style) {
                messages.push_back({text, caption, style, HoldsCriticalSection()});
                return false;
            });
    }

    // The texts shown with exactly that style.
    std::vector<std::string> With(uint32_t style) const
    {
        // The style is compared as a whole, not bit by bit: a message that carries a further flag
        // beside MSG_ERROR is not among Errors().
        std::vector<std::string> texts;
        for (const Message& m : messages) {
            if (m.style == style) texts.push_back(m.text);
        }
        return texts;
    }
    std::vector<std::string> Errors() const { return With(CClientUIInterface::MSG_ERROR); }
    std::vector<std::string> Warnings() const { return With(CClientUIInterface::MSG_WARNING); }

    std::vector<Message> messages;

private:
    // Declared after messages and so destroyed before it: the slot is disconnected while the
    // vector it writes to still exists.
    boost::signals2::scoped_connection connection;
};

// The settings start-up derives from the options, saved when built and put back when destroyed
// (the options themselves are emptied).
class SavedSettings
{
public:
    // Saving needs no code here, as the member initializers below copy the globals. Copying is
    // ruled out because each copy would write the settings back once more, at a time of its own.
    SavedSettings() = default;
    SavedSettings(const SavedSettings&) = delete;
    SavedSettings& operator=(const SavedSettings&) = delete;
    ~SavedSettings()
    {
        // Objects of this type may be nested: the inner one puts back what it found, which is what
        // the outer one's scope had at that moment. The selected network is not among the saved
        // values, so a test that depends on it has to select it itself.
        miningAlgo = algo;
        fDebug = debug;
        fCheckBlockIndex = checkBlockIndex;
        fCheckpointsEnabled = checkpoints;
        hashAssumeValid = assumeValid;
        nScriptCheckThreads = scriptThreads;
        fServer = server;
        nPruneTarget = pruneTarget;
        fPruneMode = pruneMode;
        nConnectTimeoutMs = connectTimeout;
        minRelayTxFee = relayFee;
        fRequireStandard = requireStandard;
        nBytesPerSigOp = bytesPerSigOp;
        payTxFee = pay;
        minTxFee = minFee;
        fallbackFee = fallback;
        maxTxFee = maxFee;
        nTxConfirmTarget = confirmTarget;
        bSpendZeroConfChange = spendZeroConf;
        fSendFreeTransactions = sendFree;
        nWalletBackups = walletBackups;
        fIsBareMultisigStd = bareMultisig;
        fAcceptDatacarrier = datacarrier;
        nMaxDatacarrierBytes = datacarrierBytes;
        fAlerts = alerts;
        fEnableReplacement = replacement;
        // The frequency lives inside the memory pool, so it is read and written through its
        // accessors instead of being assigned.
        mempool.SetCheckFrequency(checkFrequency);
        // Mock time and the options are not saved but reset, to 0 and to an empty list, whatever
        // they were before.
        SetMockTime(0);
        ParseArgs({});
    }

private:
    // These initializers run at construction, so the object must be built before the test changes
    // a setting. A setting added to start-up needs a pair of lines, one here to save it and one in
    // the destructor to put it back; without both, its value leaks into later tests.
    int algo = miningAlgo;
    bool debug = fDebug;
    bool checkBlockIndex = fCheckBlockIndex;
    bool checkpoints = fCheckpointsEnabled;
    uint256 assumeValid = hashAssumeValid;
    int scriptThreads = nScriptCheckThreads;
    bool server = fServer;
    uint64_t pruneTarget = nPruneTarget;
    bool pruneMode = fPruneMode;
    int connectTimeout = nConnectTimeoutMs;
    CFeeRate relayFee = minRelayTxFee;
    bool requireStandard = fRequireStandard;
    unsigned int bytesPerSigOp = nBytesPerSigOp;
    CFeeRate pay = payTxFee;
    CFeeRate minFee = minTxFee;
    CFeeRate fallback = fallbackFee;
    CAmount maxFee = maxTxFee;
    unsigned int confirmTarget = nTxConfirmTarget;
    bool spendZeroConf = bSpendZeroConfChange;
    bool sendFree = fSendFreeTransactions;
    int walletBackups = nWalletBackups;
    bool bareMultisig = fIsBareMultisigStd;
    bool datacarrier = fAcceptDatacarrier;
    unsigned int datacarrierBytes = nMaxDatacarrierBytes;
    bool alerts = fAlerts;
    bool replacement = fEnableReplacement;
    uint32_t checkFrequency = mempool.GetCheckFrequency();
};

#endif // ZORVANE_TEST_UNIT_NODE_NODE_TEST_UTIL_H
