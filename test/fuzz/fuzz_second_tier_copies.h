// Copies of the second tier's signed peer messages with one field changed and the old signature
// kept: what a relaying peer can make of a genuine message. Every field changed is one the
// signature covers, and its new value always differs from the old, so that no copy is a message
// its signer made. Whether the message's hash covers the field or not, a store must refuse the
// copy. The fields, by command: "mnb" the address, the port, the protocol, the signature time or
// the masternode key; "mnp" the block hash or the signature time; "mnw" the payee (another key
// hash, or the same script with a push in a longer form, which its signed text shows alike) or the
// height; "txlvote" the outpoint's index or hash, or the transaction; "govobj" the time, the
// revision, the collateral or the parent; "govobjvote" the outcome, the signal or the time; "nxq"
// the denomination, the time or the ready flag.
#ifndef ZORVANE_TEST_FUZZ_FUZZ_SECOND_TIER_COPIES_H
#define ZORVANE_TEST_FUZZ_FUZZ_SECOND_TIER_COPIES_H

#include "cloakpay/nocmix_queue.h"
#include "governance/governance_object.h"
#include "governance/governance_vote.h"
#include "masternode/masternode_broadcast.h"
#include "masternode/masternode_payment_vote.h"
#include "masternode/masternode_ping.h"
#include "masternode/swiftlock_vote.h"
#include "net/endpoint.h"
#include "net/lookup.h"
#include "primitives/script.h"
#include "script/standard.h"

#include "fuzz_second_tier.h"
#include "fuzz_second_tier_stores.h"
#include "fuzz_util.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

namespace copies {

// XOR with this changes any value.
inline uint16_t NonZero(uint16_t nChange) { return nChange == 0 ? 1 : nChange; }

inline void ChangeHash(uint256& hash, uint16_t nChange)
{
    hash.begin()[nChange % hash.size()] ^= static_cast<unsigned char>(1 | (nChange >> 8));
}

inline Wire Announcement(CMasternodeBroadcast mnb, uint8_t nField, uint16_t nChange)
{
    switch (nField % 5) {
    case 0: {
        // Another routable address with the same port: it must never reach the address manager.
        CNetAddress address;
        Check(LookupAddress("9.9." + std::to_string(nChange >> 8) + "." + std::to_string(nChange & 0xff), address, false));
        if (static_cast<const CNetAddress&>(mnb.addr) == address) Check(LookupAddress("9.8.7.6", address, false));
        mnb.addr = CNetEndpoint(address, mnb.addr.GetPort());
        break;
    }
    case 1: mnb.addr.SetPort(mnb.addr.GetPort() ^ NonZero(nChange)); break;
    case 2: mnb.nProtocolVersion ^= NonZero(nChange); break;
    case 3: mnb.sigTime ^= NonZero(nChange); break;
    default: {
        const CPubKey other = FixedKey(3).GetPubKey();
        mnb.pubKeyMasternode = mnb.pubKeyMasternode == other ? FixedKey(4).GetPubKey() : other;
        break;
    }
    }
    return WireOf(mnb);
}

inline Wire Ping(CMasternodePing ping, uint8_t nField, uint16_t nChange)
{
    if (nField % 2 == 0) {
        const uint256 hashOld = ping.blockHash;
        ping.blockHash = ActiveBlockHash(TipHeight() - nChange % (TipHeight() + 1));
        if (ping.blockHash == hashOld) ChangeHash(ping.blockHash, nChange);
    } else {
        ping.sigTime ^= NonZero(nChange);
    }
    return WireOf(ping);
}

// The script with its first push of data made through OP_PUSHDATA1: other bytes, the same
// operations (a script without such a push gets an OP_NOP more).
inline CScript WithLongerPush(const CScript& script)
{
    CScript result;
    bool fDone = false;
    CScript::const_iterator pc = script.begin();
    while (pc < script.end()) {
        const CScript::const_iterator itStart = pc;
        opcodetype opcode;
        std::vector<unsigned char> data;
        if (!script.GetOp(pc, opcode, data)) {
            result.insert(result.end(), itStart, script.end());
            break;
        }
        if (!fDone && opcode > OP_0 && opcode < OP_PUSHDATA1) {
            result.push_back(OP_PUSHDATA1);
            result.push_back(static_cast<unsigned char>(data.size()));
            result.insert(result.end(), data.begin(), data.end());
            fDone = true;
        } else {
            result.insert(result.end(), itStart, pc);
        }
    }
    if (!fDone) result << OP_NOP;
    return result;
}

inline Wire PaymentVote(CMasternodePaymentVote vote, uint8_t nField, uint16_t nChange)
{
    if (nField % 3 == 2) {
        vote.payee = WithLongerPush(vote.payee);
    } else if (nField % 3 == 0) {
        // Another key hash in the same form, so that the signed text changes with it.
        CScript payee = vote.payee;
        if (payee.size() == 25) {
            payee[3 + nChange % 20] ^= static_cast<unsigned char>(1 | (nChange >> 8));
        } else {
            payee = GetScriptForDestination(CKeyID(uint160(std::vector<unsigned char>(20, 0xab))));
            if (payee == vote.payee) payee[3] ^= 1;
        }
        vote.payee = payee;
    } else {
        vote.nBlockHeight ^= 1 + nChange % 63;
    }
    return WireOf(vote);
}

inline Wire LockVote(CTxLockVote vote, uint8_t nField, uint16_t nChange)
{
    switch (nField % 3) {
    case 0: vote.outpoint.n ^= NonZero(nChange); break;
    case 1: ChangeHash(vote.outpoint.hash, nChange); break;
    default: ChangeHash(vote.txHash, nChange); break;
    }
    return WireOf(vote);
}

inline Wire Object(const CGovernanceObject& object, uint8_t nField, uint16_t nChange)
{
    uint256 hashParent = object.GetParentHash();
    int32_t nRevision = object.GetRevision();
    int64_t nTime = object.GetCreationTime();
    uint256 hashCollateral = object.GetCollateralHash();
    switch (nField % 4) {
    case 0: nTime ^= NonZero(nChange); break;
    case 1: nRevision ^= NonZero(nChange); break;
    case 2: ChangeHash(hashCollateral, nChange); break;
    default: ChangeHash(hashParent, nChange); break;
    }
    CGovernanceObject copy(hashParent, nRevision, nTime, hashCollateral, object.GetDataAsHex());
    copy.SetMasternodeInput(object.GetMasternodeVin().prevout);
    copy.SetSignature(object.GetSignature());
    return WireOf(copy);
}

inline Wire ObjectVote(CGovernanceVote vote, uint8_t nField, uint16_t nChange)
{
    // Outcomes and signals stay in their ranges, so that nothing but the signature refuses them.
    switch (nField % 3) {
    case 0: vote.nOutcome = vote.nOutcome >= 0 && vote.nOutcome <= 3 ? (vote.nOutcome + 1 + nChange % 3) % 4 : 1; break;
    case 1: vote.nSignal = vote.nSignal >= 0 && vote.nSignal <= 4 ? (vote.nSignal + 1 + nChange % 4) % 5 : 1; break;
    default: vote.nTime ^= NonZero(nChange); break;
    }
    return WireOf(vote);
}

inline Wire Queue(CNocmixQueue queue, uint8_t nField, uint16_t nChange)
{
    switch (nField % 3) {
    case 0: queue.nDenom ^= NonZero(nChange); break;
    case 1: queue.nTime ^= NonZero(nChange); break;
    default: queue.fReady = !queue.fReady; break;
    }
    return WireOf(queue);
}

} // namespace copies

// True with the copy of the genuine message (its wire form) with the field nField picks changed
// by nChange; false for a command that has no copies here.
inline bool ChangedCopy(const std::string& command, const Wire& genuine, uint8_t nField, uint16_t nChange, Wire& copyRet)
{
    if (command == "mnb") {
        copyRet = copies::Announcement(ReadWire<CMasternodeBroadcast>(genuine), nField, nChange);
    } else if (command == "mnp") {
        copyRet = copies::Ping(ReadWire<CMasternodePing>(genuine), nField, nChange);
    } else if (command == "mnw") {
        copyRet = copies::PaymentVote(ReadWire<CMasternodePaymentVote>(genuine), nField, nChange);
    } else if (command == "txlvote") {
        copyRet = copies::LockVote(ReadWire<CTxLockVote>(genuine), nField, nChange);
    } else if (command == "govobj") {
        copyRet = copies::Object(ReadWire<CGovernanceObject>(genuine), nField, nChange);
    } else if (command == "govobjvote") {
        copyRet = copies::ObjectVote(ReadWire<CGovernanceVote>(genuine), nField, nChange);
    } else if (command == "nxq") {
        copyRet = copies::Queue(ReadWire<CNocmixQueue>(genuine), nField, nChange);
    } else {
        return false;
    }
    return true;
}

} // namespace fuzz

#endif // ZORVANE_TEST_FUZZ_FUZZ_SECOND_TIER_COPIES_H
