// The maintenance thread's passes: the tick every second, the upkeep only once synchronised, each
// step at its own cadence of synchronised passes and in its order.
#include "masternode/sync_maintenance_thread.h"

#include "p2p/peer_intake_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Records each step with the pass it ran in.
class RecordingTargets : public CMaintenanceTargets
{
public:
    void SyncTick(CConnman*) override { ++nTicks; }
    bool ReadyForUpkeep() const override { return fReady; }
    bool IsMasternode() const override { return fMasternode; }
    // Counted rather than recorded, because it is expected on each synchronised pass and would
    // bury the spaced-out steps in vSteps.
    void CheckList() override { ++nChecks; }
    void ManageLocalMasternode(CConnman&) override { Record("manage"); }
    void CloseMasternodeConnections(CConnman&) override { Record("close"); }
    void CleanList(CConnman&) override { Record("list"); }
    void CleanPayments() override { Record("payments"); }
    void CleanSwiftLocks() override { Record("locks"); }
    void VerifyMasternodes(CConnman&) override { Record("verify"); }
    void RunGovernanceMaintenance(CConnman&) override { Record("governance"); }

    // Reads the pass number through pnPasses at the moment the step runs. That pointer starts
    // null, so a test must aim it at its own counter before the first pass that may record
    // something.
    void Record(const std::string& strStep) { vSteps.emplace_back(*pnPasses, strStep); }

    bool fReady = true;
    bool fMasternode = false;
    int nTicks = 0;
    int nChecks = 0;
    const uint32_t* pnPasses = nullptr;
    std::vector<std::pair<uint32_t, std::string>> vSteps;
};

class MaintenancePassTest : public p2ptest::PeerIntakeTest
{
protected:
    // Aims the recorder at the fixture's counter, then runs n more passes. nPasses is carried over
    // between calls, so a second call goes on from where the first one stopped.
    void Passes(int n)
    {
        targets.pnPasses = &nPasses;
        for (int i = 0; i < n; ++i) RunMaintenancePass(targets, &connman, nPasses);
    }
    // Both bounds are inclusive and the recorded order is kept, so a comparison with a list also
    // proves the order of steps within one pass.
    std::vector<std::pair<uint32_t, std::string>> StepsIn(uint32_t nFrom, uint32_t nTo) const
    {
        std::vector<std::pair<uint32_t, std::string>> vRet;
        for (const auto& step : targets.vSteps) {
            if (step.first >= nFrom && step.first <= nTo) vRet.push_back(step);
        }
        return vRet;
    }

    RecordingTargets targets;
    uint32_t nPasses = 0;
};

using StepList = std::vector<std::pair<uint32_t, std::string>>;

TEST_F(MaintenancePassTest, UnsynchronisedPassesOnlyTick)
{
    targets.fReady = false;
    // 700 is long enough to catch a wrong count: had these passes counted, the steps due at 15,
    // 60, 300 and 615 would all have left records.
    Passes(700);
    EXPECT_EQ(targets.nTicks, 700);
    EXPECT_EQ(nPasses, 0u);
    EXPECT_EQ(targets.nChecks, 0);
    EXPECT_TRUE(targets.vSteps.empty());
    // The count starts with the first synchronised pass: the local masternode 15 of them later.
    targets.fReady = true;
    Passes(15);
    EXPECT_EQ(StepsIn(0, 15), StepList({{15, "manage"}}));
}

TEST_F(MaintenancePassTest, EachStepRunsAtItsCadenceInOrder)
{
    // 1215 is 15 + 2 * 600, the shortest run that shows the local masternode step three times.
    Passes(1215);
    EXPECT_EQ(targets.nTicks, 1215);
    EXPECT_EQ(targets.nChecks, 1215);
    // Two full rounds of the 60-pass cleanup. Pass 15 stands alone, and pass 75 has no entry,
    // which shows that the first step does not repeat every 60 passes.
    EXPECT_EQ(StepsIn(1, 120), StepList({{15, "manage"},
                                     {60, "close"},
                                     {60, "list"},
                                     {60, "payments"},
                                     {60, "locks"},
                                     {120, "close"},
                                     {120, "list"},
                                     {120, "payments"},
                                     {120, "locks"}}));
    // Not a masternode: governance upkeep alone every 300 passes.
    EXPECT_EQ(StepsIn(300, 300),
              StepList({{300, "close"}, {300, "list"}, {300, "payments"}, {300, "locks"}, {300, "governance"}}));
    std::vector<uint32_t> vManaged, vGovernance;
    size_t nCleanups = 0;
    for (const auto& [nPass, strStep] : targets.vSteps) {
        if (strStep == "manage") vManaged.push_back(nPass);
        if (strStep == "governance") vGovernance.push_back(nPass);
        if (strStep == "list") ++nCleanups;
    }
    // 1215 passes hold 20 whole cleanup rounds, the last at pass 1200, and four governance rounds.
    // The managing step keeps its offset of 15 and so does not fall on a cleanup pass here.
    EXPECT_EQ(vManaged, std::vector<uint32_t>({15, 615, 1215}));
    EXPECT_EQ(vGovernance, std::vector<uint32_t>({300, 600, 900, 1200}));
    EXPECT_EQ(nCleanups, 20u);
}

TEST_F(MaintenancePassTest, AMasternodeVerifiesBeforeGovernance)
{
    targets.fMasternode = true;
    // Pass 300 is a multiple of both 60 and 300, so cleanup, verification and governance meet in
    // one pass and their relative order becomes visible.
    Passes(300);
    EXPECT_EQ(StepsIn(300, 300), StepList({{300, "close"},
                                       {300, "list"},
                                       {300, "payments"},
                                       {300, "locks"},
                                       {300, "verify"},
                                       {300, "governance"}}));
}

TEST_F(MaintenancePassTest, WithoutConnectionManagerOnlyTheTickAndTheCheckRun)
{
    // Set by hand because this test bypasses Passes(). A step that ran by mistake would then be
    // recorded and fail the last expectation instead of reading through a null pointer. The 600
    // passes cover the cadences of 15, 60 and 300, and even the payment and lock cleanups, which
    // take no connection manager, must stay away.
    targets.pnPasses = &nPasses;
    for (int i = 0; i < 600; ++i) RunMaintenancePass(targets, nullptr, nPasses);
    EXPECT_EQ(targets.nTicks, 600);
    EXPECT_EQ(targets.nChecks, 600);
    EXPECT_TRUE(targets.vSteps.empty());
}

} // namespace
