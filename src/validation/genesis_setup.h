// Starting a new data directory: recording which optional indexes the new databases keep, and
// writing the network's genesis block to the first block file as the first tip.
#ifndef ZORVANE_VALIDATION_GENESIS_SETUP_H
#define ZORVANE_VALIDATION_GENESIS_SETUP_H

class CChainParams;

// Nothing (true) when the active chain already has its genesis block. Otherwise sets fTxIndex,
// fAddressIndex, fTimestampIndex and fSpentIndex from "-txindex" (default on), "-addressindex",
// "-timestampindex" and "-spentindex" (default off) and stores them as the database's flags; then,
// unless a reindex is under way, stores the genesis block, makes it the tip and flushes
// everything. False, logged, when the block cannot be placed, written, entered or activated, the
// flush fails or a runtime error is thrown; start-up then reports "Error initializing block
// database". Takes cs_main (ActivateBestChain takes it again inside); requires pblocktree and
// pcoinsTip.
bool InitBlockIndex(const CChainParams& chainparams);

#endif // ZORVANE_VALIDATION_GENESIS_SETUP_H
