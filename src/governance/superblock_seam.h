// The superblock questions of the payment rules, the block template and the payee texts, answered
// by governance's triggers (CSuperblockManager) in place of the defaults of a node without
// governance.
#ifndef ZORVANE_GOVERNANCE_SUPERBLOCK_SEAM_H
#define ZORVANE_GOVERNANCE_SUPERBLOCK_SEAM_H

// Installs them (SetSuperblockHooks). Part of InstallGovernanceLayer; thread-safe.
void InstallGovernanceSuperblocks();

#endif // ZORVANE_GOVERNANCE_SUPERBLOCK_SEAM_H
