// The trigger list: one parsed superblock record per stored trigger object, by object hash in
// stored byte order. One instance: governanceTriggers. Guarded by governance.cs, which every caller
// holds; records are shared, so one in use outlives its removal from the list.
#ifndef ZORVANE_GOVERNANCE_GOVERNANCE_TRIGGERS_H
#define ZORVANE_GOVERNANCE_GOVERNANCE_TRIGGERS_H

#include "governance/superblock.h"
#include "serialize/uint256.h"

#include <map>
#include <vector>

// uint256's own order compares the stored bytes first byte first, as the list must.
class CGovernanceTriggerManager
{
public:
    std::map<uint256, CSuperblock_sptr> mapTrigger;

    // False (logged) when the hash is listed already or the trigger does not parse.
    bool AddNewTrigger(const uint256& nHash);
    // The records whose object is still stored, in list order.
    std::vector<CSuperblock_sptr> CollectLiveTriggers() const;
    // Marks records whose object stopped being a trigger, expires valid records 576 blocks past
    // their height (and their objects) and removes both.
    void CleanAndRemove();
};

// Blocks after its height that a valid trigger is kept.
inline constexpr int TRIGGER_EXPIRATION_BLOCKS = 576;

extern CGovernanceTriggerManager governanceTriggers;

#endif // ZORVANE_GOVERNANCE_GOVERNANCE_TRIGGERS_H
