// Re-verifying the most recent blocks of the active chain at start-up (and for "verifychain"):
// that their blocks and undo data read back and that the chain state agrees with them.
#ifndef ZORVANE_CHAIN_VERIFY_DB_H
#define ZORVANE_CHAIN_VERIFY_DB_H

class CChainParams;
class CCoinsView;

// Check levels: what is checked for each block, from the tip downwards; each level adds to the
// ones below it.
//   0  the block reads back (with its proof of work and the hash its entry names)
//   1  CheckBlock passes
//   2  its undo record, when it has one, reads back with a good checksum
//   3  it disconnects from a scratch view over the chain state (while memory allows)
//   4  the disconnected blocks connect again
inline constexpr int DEFAULT_CHECKLEVEL = 3;
// Blocks checked by default; 0 or less means all.
inline constexpr int DEFAULT_CHECKBLOCKS = 288;

// An object whose lifetime frames one verification in the progress display: built, it shows
// "Verifying blocks..." at 0 per cent; destroyed, it closes the display.
class CVerifyDB
{
public:
    CVerifyDB();
    ~CVerifyDB();
    CVerifyDB(const CVerifyDB&) = delete;
    CVerifyDB& operator=(const CVerifyDB&) = delete;

    // Checks the last nCheckDepth blocks (0 or less: all; at most the tip's height) at
    // nCheckLevel (clamped to 0..4) against coinsview, the chain-state database view, through a
    // scratch view that is thrown away: the chain state never changes, but level 4 writes what
    // connecting writes (missing undo data, index entries) and raises its event. True when nothing
    // was found, also for a chain of only the genesis block or none, and when a shutdown request
    // cuts the run short; false, logged with "ERROR: ", at the first problem. Takes cs_main for the
    // whole run; needs pcoinsTip. An interruption point at every block.
    bool VerifyDB(const CChainParams& chainparams, CCoinsView* coinsview, int nCheckLevel, int nCheckDepth);

    // Whether the last VerifyDB stopped at a block whose time is too far ahead of the clock: the
    // clock is wrong (or was when the block was made), not the database.
    bool FoundBlockFromTheFuture() const { return fFoundBlockFromTheFuture; }
    // Whether the last VerifyDB stopped at a block or undo record that does not read back or fails
    // its checks (levels 0 to 2, the clock's case aside): the block files hold the fault, which a
    // chain state built anew from the same index would meet again.
    bool FoundDamagedBlockData() const { return fFoundDamagedBlockData; }

private:
    bool fFoundBlockFromTheFuture = false;
    bool fFoundDamagedBlockData = false;
};

#endif // ZORVANE_CHAIN_VERIFY_DB_H
