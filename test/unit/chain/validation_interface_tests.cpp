/*
 * Checks how events raised on the hub from GetMainSignals() reach the listeners registered through
 * the free Register and Unregister functions. Recorders append to one journal owned by the
 * fixture, so its order shows both who heard an event and when. RaiseAll raises the twelve events
 * in the order of kEvents, and Expected builds the journal such a run must leave. Registrations do
 * not belong to the fixture object, so TearDown has to drop them or the next test would start with
 * old listeners.
 */
#include "chain/validation_interface.h"

#include "chain/validation_state.h"
#include "script/keystore.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes "<name>:<event>" into a shared journal for every event it hears.
class Recorder : public CValidationInterface
{
public:
    Recorder(std::string nameIn, std::vector<std::string>& journalIn, bool answerIn = false)
        : name(std::move(nameIn)), journal(journalIn), answer(answerIn)
    {
    }

    void AcceptedBlockHeader(const CBlockIndex*) override { Note("AcceptedBlockHeader"); }
    void NotifyHeaderTip(const CBlockIndex*, bool) override { Note("NotifyHeaderTip"); }
    void UpdatedBlockTip(const CBlockIndex*, const CBlockIndex*, bool) override { Note("UpdatedBlockTip"); }
    void SyncTransaction(const CTransaction&, const CBlock*) override { Note("SyncTransaction"); }
    void NotifyTransactionLock(const CTransaction&) override { Note("NotifyTransactionLock"); }
    void SetBestChain(const CBlockLocator&) override { Note("SetBestChain"); }
    // The hub combines these answers into one optional result, so recorders can be given different
    // answers to show whose is returned.
    bool UpdatedTransaction(const uint256&) override
    {
        Note("UpdatedTransaction");
        return answer;
    }
    void Inventory(const uint256&) override { Note("Inventory"); }
    void ResendWalletTransactions(int64_t, CConnman*) override { Note("ResendWalletTransactions"); }
    void BlockChecked(const CBlock&, const CValidationState&) override { Note("BlockChecked"); }
    void GetScriptForMining(std::shared_ptr<CReserveScript>& script) override
    {
        Note("GetScriptForMining");
        // A non-null result proves that the listener wrote through the hub to the raiser's own
        // pointer.
        script = std::make_shared<CReserveScript>();
    }
    void ResetRequestCount(const uint256&) override { Note("ResetRequestCount"); }

    // Holds the id of no thread until the first event arrives.
    std::thread::id lastThread;

private:
    void Note(const char* event)
    {
        lastThread = std::this_thread::get_id();
        journal.push_back(name + ":" + event);
    }

    std::string name;
    // A reference shared by several recorders: the vector must outlive them, and calls to
    // different recorders interleave in it just as they happened.
    std::vector<std::string>& journal;
    bool answer;
};

// The twelve events, in the hub's member order.
const std::vector<std::string> kEvents = {
    "AcceptedBlockHeader",      "NotifyHeaderTip", "UpdatedBlockTip",    "SyncTransaction",
    "NotifyTransactionLock",    "UpdatedTransaction", "SetBestChain",    "Inventory",
    "ResendWalletTransactions", "BlockChecked",    "GetScriptForMining", "ResetRequestCount",
};

// Raises every event once; returns UpdatedTransaction's combined answer.
boost::optional<bool> RaiseAll(std::shared_ptr<CReserveScript>* scriptOut = nullptr)
{
    CMainSignals& hub = GetMainSignals();
    const CTransaction tx;
    hub.AcceptedBlockHeader(nullptr);
    hub.NotifyHeaderTip(nullptr, false);
    hub.UpdatedBlockTip(nullptr, nullptr, true);
    hub.SyncTransaction(tx, nullptr);
    hub.NotifyTransactionLock(tx);
    // Empty when no listener was there to answer, which differs from an answer of false.
    const boost::optional<bool> answer = hub.UpdatedTransaction(uint256());
    hub.SetBestChain(CBlockLocator());
    hub.Inventory(uint256());
    hub.ResendWalletTransactions(0, nullptr);
    hub.BlockChecked(CBlock(), CValidationState());
    // Starts null, so it stays null unless some listener supplies a script.
    std::shared_ptr<CReserveScript> script;
    hub.GetScriptForMining(script);
    // Assigned even when null, so a script left in the caller's pointer by an earlier run does not
    // survive this one.
    if (scriptOut) *scriptOut = script;
    hub.ResetRequestCount(uint256());
    return answer;
}

// The event is the outer loop because one event reaches all listeners before the next is raised:
// for {"A", "B"} the list begins A:AcceptedBlockHeader, B:AcceptedBlockHeader, A:NotifyHeaderTip
// and has 24 entries. A name given twice appears twice per event.
std::vector<std::string> Expected(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& event : kEvents)
        for (const std::string& name : names) out.push_back(name + ":" + event);
    return out;
}

class ValidationHub : public ::testing::Test
{
protected:
    // Runs after the test body, whose local listeners are destroyed by then, so that no pointer to
    // them is left for later raises.
    void TearDown() override { UnregisterAllValidationInterfaces(); }
    std::vector<std::string> journal;
};

TEST_F(ValidationHub, NoListenerMeansNoEffect)
{
    EXPECT_FALSE(RaiseAll().has_value());
}

TEST_F(ValidationHub, ListenersHearEveryEventInRegistrationOrder)
{
    Recorder a("A", journal, false);
    Recorder b("B", journal, true);
    RegisterValidationInterface(&a);
    RegisterValidationInterface(&b);
    std::shared_ptr<CReserveScript> script;
    const boost::optional<bool> answer = RaiseAll(&script);
    EXPECT_EQ(journal, Expected({"A", "B"}));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(*answer); // the last listener's answer
    EXPECT_NE(script, nullptr);

    // Unregistering one keeps the others, in their old order.
    Recorder c("C", journal);
    // Registered while B is still there, so the order is A, B, C and the removal takes out the
    // middle one.
    RegisterValidationInterface(&c);
    UnregisterValidationInterface(&b);
    journal.clear();
    EXPECT_FALSE(*RaiseAll());
    EXPECT_EQ(journal, Expected({"A", "C"}));
}

TEST_F(ValidationHub, DoubleRegistrationIsHeardTwiceAndUnregisteredAtOnce)
{
    Recorder a("A", journal);
    Recorder b("B", journal);
    RegisterValidationInterface(&a);
    RegisterValidationInterface(&b);
    // The second registration adds an entry at the end instead of being ignored or moving the
    // first: A, B, A.
    RegisterValidationInterface(&a);
    RaiseAll();
    EXPECT_EQ(journal, Expected({"A", "B", "A"}));

    // One call removes both of A's entries, leaving B alone.
    UnregisterValidationInterface(&a);
    Recorder stranger("X", journal);
    UnregisterValidationInterface(&stranger); // not registered: no error
    journal.clear();
    RaiseAll();
    EXPECT_EQ(journal, Expected({"B"}));

    UnregisterAllValidationInterfaces();
    journal.clear();
    EXPECT_FALSE(RaiseAll().has_value());
    EXPECT_TRUE(journal.empty());
}

TEST_F(ValidationHub, DefaultListenerDoesNothing)
{
    CValidationInterface quiet;
    Recorder a("A", journal);
    RegisterValidationInterface(&quiet);
    RegisterValidationInterface(&a);
    std::shared_ptr<CReserveScript> script;
    const boost::optional<bool> answer = RaiseAll(&script);
    EXPECT_EQ(journal, Expected({"A"}));
    // A listener that overrides nothing still counts as having answered, with false, so the
    // optional is not empty.
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);

    UnregisterValidationInterface(&a);
    script.reset();
    const boost::optional<bool> alone = RaiseAll(&script);
    ASSERT_TRUE(alone.has_value());
    EXPECT_FALSE(*alone);
    EXPECT_EQ(script, nullptr);
}

TEST_F(ValidationHub, DeliveryIsSynchronousOnTheRaisingThread)
{
    Recorder a("A", journal);
    RegisterValidationInterface(&a);
    std::thread::id raiser;
    std::thread t([&] {
        raiser = std::this_thread::get_id();
        GetMainSignals().Inventory(uint256());
        // Already delivered when the raise returns.
        EXPECT_EQ(journal.size(), 1u);
    });
    // The join orders the thread's writes to raiser and lastThread before the comparison below,
    // which would otherwise be a data race.
    t.join();
    EXPECT_EQ(a.lastThread, raiser);
}

class Thrower : public CValidationInterface
{
public:
    void Inventory(const uint256&) override { throw std::runtime_error("listener failed"); }
};

// The exception passes through the raise to the caller. A, registered before the thrower, has
// already been told; B, after it, is not.
TEST_F(ValidationHub, ThrowingListenerEndsTheWalk)
{
    Recorder a("A", journal);
    Thrower thrower;
    Recorder b("B", journal);
    RegisterValidationInterface(&a);
    RegisterValidationInterface(&thrower);
    RegisterValidationInterface(&b);
    EXPECT_THROW(GetMainSignals().Inventory(uint256()), std::runtime_error);
    EXPECT_EQ(journal, (std::vector<std::string>{"A:Inventory"}));
}

} // namespace
