// Starting a new data directory: recording which optional indexes the new databases keep, and
// writing the network's genesis block to the first block file as the first tip.
#ifndef ZORVANE_VALIDATION_GENESIS_SETUP_H
#define ZORVANE_VALIDATION_GENESIS_SETUP_H

class CChainParams;

// Nothing (true) when the active chain already has its genesis block. Otherwise sets fTxIndex,
// fAddressIndex, fTimestampIndex and fSpentIndex from "-txindex" (default on), "-addressindex",
// "-timestampindex" and "-spentindex" (default off) and stores them as the database's flags; then,
// unless a reindex is under way, stores the genesis block (unless the index holds it with its
// data: a chain state built anew connects that copy), makes it the tip and flushes everything.
// False, logged, with nothing written to the block files when GenesisWouldOverwriteStoredData;
// false, logged, when the block cannot be placed, written, entered or activated, the flush fails
// or a runtime error is thrown; start-up then reports "Error initializing block database".
// Takes cs_main (ActivateBestChain takes it again inside); requires pblocktree and pcoinsTip.
bool InitBlockIndex(const CChainParams& chainparams);

// Whether InitBlockIndex would write the genesis block where a block file already holds data:
// the block files hold blocks that the index does not know (it was lost or cut), a damaged
// database that a reindex repairs. False with a chain, during a reindex, or when the index holds
// the genesis block's data. Logs what it found. Takes cs_main and cs_LastBlockFile.
bool GenesisWouldOverwriteStoredData(const CChainParams& chainparams);

#endif // ZORVANE_VALIDATION_GENESIS_SETUP_H
