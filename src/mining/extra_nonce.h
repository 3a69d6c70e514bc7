// The extra nonce: a counter in the coinbase input script that gives a template a fresh merkle
// root, and so a fresh nonce space, whenever the header nonces run out.
#ifndef ZORVANE_MINING_EXTRA_NONCE_H
#define ZORVANE_MINING_EXTRA_NONCE_H

class CBlock;
class CBlockIndex;

// Advances nExtraNonce (restarting it at 1 when block.hashPrevBlock differs from the previous
// block any caller last passed), rewrites the coinbase input script as the height
// (pindexPrev's + 1), the counter and coinbaseFlags, and sets hashMerkleRoot. block must hold
// its coinbase first. Requires cs_main: the remembered previous block is shared by every caller.
void BumpExtraNonce(CBlock& block, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce);

#endif // ZORVANE_MINING_EXTRA_NONCE_H
