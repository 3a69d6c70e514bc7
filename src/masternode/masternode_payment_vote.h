// One masternode's signed vote naming the payee of one block height ("mnw"), with the checks a
// received vote passes before the payment store counts it.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_PAYMENT_VOTE_H
#define ZORVANE_MASTERNODE_MASTERNODE_PAYMENT_VOTE_H

#include "key/pubkey.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

class CConnman;
class CNode;

// A masternode votes for a height only while it ranks within these; a vote for a future height
// from beyond the ban rank costs the sender PAYMENT_VOTE_BAN_SCORE.
inline constexpr int PAYMENT_VOTE_RANKS = 10;
inline constexpr int PAYMENT_VOTE_BAN_RANK = 20;
inline constexpr int PAYMENT_VOTE_BAN_SCORE = 20;
// A vote for height h is ranked against the block at h - PAYMENT_RANK_DEPTH.
inline constexpr int PAYMENT_RANK_DEPTH = 101;
// The protocol every vote for a past height needs, and the lowest peer version votes go to.
inline constexpr int PAYMENT_PROTOCOL_PREVIOUS = 70206;
inline constexpr int PAYMENT_RELAY_PROTOCOL = 70208;

class CMasternodePaymentVote
{
public:
    CTxIn vinVoter;
    int32_t nBlockHeight = 0;
    CScript payee;
    std::vector<unsigned char> vchSig;

    CMasternodePaymentVote() = default;
    CMasternodePaymentVote(const COutPoint& outpointVoter, int nBlockHeightIn, const CScript& payeeIn);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(vinVoter, nBlockHeight, payee, vchSig);
    }

    // Double SHA-256 of payee, height and the voter's outpoint: the store's key and the inventory
    // hash. Neither the signature nor the input's script and sequence are covered.
    uint256 GetHash() const;
    // "<outpoint hash>-<index><height><payee asm>".
    std::string SignedText() const;
    bool IsVerified() const { return !vchSig.empty(); }

    // Signs with the local masternode's key and checks the result; false, logged, on failure.
    bool Sign();
    // Verifies the signature against the voter's masternode key. nDosRet: 20 for a vote above
    // nValidationHeight while the list is synced, else 0.
    bool CheckSignature(const CPubKey& pubKeyMasternode, int nValidationHeight, int& nDosRet) const;
    // Whether the payee is the standard script of the address it pays (what PayeeScriptOf
    // makes): the one script its text in SignedText names. No lock.
    bool HasStandardPayee() const;
    // A standard payee (no score otherwise), and the voter listed, new enough and ranked within
    // PAYMENT_VOTE_RANKS. May ask pnode for the voter's announcement and give it ban points (it
    // takes cs_main and the list's lock itself; the caller holds none of the store's locks). pnode
    // may be null.
    bool IsValid(CNode* pnode, int nValidationHeight, std::string& strErrorRet, CConnman& connman) const;
    // Announces the vote to peers of PAYMENT_RELAY_PROTOCOL or newer once fully synced.
    void Relay(CConnman& connman) const;
};

// The address text of a payee script (empty when it names no address).
std::string PayeeAddressText(const CScript& payee);
// The pay-to-key-hash script of a collateral key.
CScript PayeeScriptOf(const CPubKey& pubKeyCollateralAddress);

#endif // ZORVANE_MASTERNODE_MASTERNODE_PAYMENT_VOTE_H
