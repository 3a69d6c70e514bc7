// Sequences of the second tier's peer messages from peers past their version, through the
// dispatcher, with every layer of the tier installed and one masternode listed
// (fuzz_second_tier.h); then the time moves on and the layers' maintenance runs as its thread runs
// it. The first input byte picks the synchronisation stage, whether the node is that masternode
// itself, and how far the clock moves before the maintenance. The rest is a run of pieces
// (fuzz::TakePiece), one message each: the low seven bits of the first byte pick the command (the
// remainder by the commands' count), and with its top bit set the message is built from the
// piece's bytes as the known masternode would sign it (a ping, an announcement, a payment vote, a
// lock vote, a governance object or vote, a mixing queue; a lock request spending a coinbase of
// the fixture, signed with its key; a mixing collateral of such a coinbase with its denomination),
// so that the checks past the signature are reached. A built one's times are near the clock, any
// value or the limits of int64; its signature is sometimes spoilt by one bit; a payment vote's
// payee is sometimes pushed in a longer form under the signature of the shorter; a governance vote
// sometimes carries a signature longer than a compact one or an input script; a collateral is now
// and then signed by a stranger or spoilt, repeats the last one built or spends its coin again,
// and comes from one of three peers. When the quotient of those seven bits is 1, a built message
// is instead a copy of the last one of its command the node took in this input, with one signed
// field changed and the old signature kept (fuzz_second_tier_copies.h). A built governance object
// or vote is announced ("inv") first, as governance takes only what it asked for. Without the top
// bit the rest is the raw payload.
// Whatever the messages, nothing crashes, no exception but the stream's read failure leaves a
// handler, and no ban score goes down. Every message built with a spoilt signature or a recoded
// payee, every changed copy and every malformed vote is refused: after its dispatch, and after
// every later step of the input and the maintenance, the store it would enter does not hold it;
// its refusal leaves no record of a hash the store did not know; the genuine message a copy was
// made of stays held; and a spoilt announcement adds no address to the address manager
// (fuzz_second_tier_stores.h). A collateral that spends a coin of the session's gets no place, no
// coin is spent by two admitted collaterals, and no peer holds two places.
#include "chainparams/chainparams.h"
#include "cloakpay/nocmix_queue.h"
#include "governance/governance_object.h"
#include "governance/governance_vote.h"
#include "masternode/masternode_payment_vote.h"
#include "masternode/swiftlock_request.h"
#include "masternode/swiftlock_vote.h"
#include "masternode/sync_maintenance_thread.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/lookup.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "p2p/node_state.h"
#include "p2p/peer_logic_reset.h"
#include "p2p/process_message.h"
#include "p2p/validation_listener.h"
#include "primitives/script.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"
#include "wallet/cloakpay_denominations.h"

#include "fuzz_peer.h"
#include "fuzz_second_tier.h"
#include "fuzz_second_tier_copies.h"
#include "fuzz_second_tier_stores.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using fuzz::Check;

const char* const COMMANDS[] = {"mnb",  "mnp",        "mnw",     "mnv", "nxeg", "mnget", "ssc", "spork",
                                "getsporks", "sx",    "txlvote", "govobj", "govobjvote", "govsync", "nxq", "nxa",
                                "nxi",  "nxf",        "nxs",     "nxc", "nxsu", "nxtx"};

const int STAGES[] = {MASTERNODE_SYNC_WAITING,  MASTERNODE_SYNC_LIST,     MASTERNODE_SYNC_MNW,
                      MASTERNODE_SYNC_GOVERNANCE, MASTERNODE_SYNC_FINISHED, MASTERNODE_SYNC_FINISHED,
                      MASTERNODE_SYNC_FINISHED, MASTERNODE_SYNC_FINISHED};

// How far the clock moves before the maintenance: up to past the list's removal and the votes'
// storage windows.
const int64_t CLOCK_STEPS[] = {0, 1, 60, 5 * 60, 10 * 60, 65 * 60, 2 * 60 * 60, 3 * 60 * 60, 6 * 60 * 60,
                               24 * 60 * 60, 7 * 24 * 60 * 60, 30 * 24 * 60 * 60, 1, 60, 0, 0};

constexpr size_t MAX_MESSAGES = 24;
// The peers past their version: each holds its own place in a mixing session.
constexpr size_t PEER_COUNT = 3;
const char* const PEER_ADDRESSES[PEER_COUNT] = {"", "10.0.0.2:18444", "10.0.0.3:18444"};

// The fields of a built message, taken from the piece's bytes in order; zeros once they run out.
class Fields
{
public:
    explicit Fields(const std::vector<unsigned char>& bytesIn) : bytes(bytesIn) {}

    uint8_t Byte() { return pos < bytes.size() ? bytes[pos++] : 0; }
    template <typename T>
    T Int()
    {
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(T); i++) value |= uint64_t{Byte()} << (8 * i);
        return static_cast<T>(value);
    }
    // A time near the clock (seconds or minutes away, either side), any value, or one of the
    // limits of its type.
    int64_t Time()
    {
        static const int64_t LIMITS[] = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min() + 1,
                                         -1, 0, 1, int64_t{1} << 62, std::numeric_limits<int64_t>::max() - 1,
                                         std::numeric_limits<int64_t>::max()};
        const uint8_t mode = Byte();
        switch (mode % 4) {
        case 0: return GetTime() + Int<int16_t>();
        case 1: return GetTime() + int64_t{Int<int16_t>()} * 60;
        case 2: return Int<int64_t>();
        default: return LIMITS[Byte() % std::size(LIMITS)];
        }
    }
    uint256 Hash()
    {
        uint256 hash;
        for (unsigned char& b : hash) b = Byte();
        return hash;
    }
    // The depth below the tip of a block a message names (the tip itself up to the genesis).
    int Depth() { return Byte() % (fuzz::TipHeight() + 1); }
    // One byte of the signature flipped when the next byte says so: the same message with a bad
    // signature. True when it flipped one.
    bool MaybeSpoil(std::vector<unsigned char>& vchSig)
    {
        const uint8_t spoil = Byte();
        if ((spoil & 0x0f) != 0x0f || vchSig.empty()) return false;
        vchSig[spoil % vchSig.size()] ^= 0x01;
        return true;
    }
    std::string Text()
    {
        const size_t length = Byte() % 32;
        std::string text;
        for (size_t i = 0; i < length; i++) text += static_cast<char>(Byte());
        return text;
    }

private:
    const std::vector<unsigned char>& bytes;
    size_t pos = 0;
};

// A message by its command and wire form.
struct BuiltMessage {
    std::string command;
    fuzz::Wire wire;
};

struct SecondTierPeer {
    SecondTierPeer() : listener(std::make_unique<PeerLogicValidation>(&connman)), nBaseTime(GetTime()) {}
    fuzz::SecondTier tier;
    CConnman connman;
    std::unique_ptr<PeerLogicValidation> listener;
    std::atomic<bool> interrupt{false};
    const int64_t nBaseTime;
    // The hash of the last governance object built in this input: a built vote names it.
    uint256 hashLastObject;
    // The last lock request built in this input: a built lock vote may name it.
    CTransaction lastLockRequest;
    // Governance takes only objects and votes it asked for: a built one is announced first.
    std::optional<CInv> announce;
    // The messages of this input that no store may take, with their commands: those built with a
    // spoilt signature or a recoded payee, the changed copies and the malformed votes.
    std::vector<BuiltMessage> vecRefusable;
    // The last message of each command a store took in this input, unspoilt: what a copy copies.
    std::map<std::string, fuzz::Wire> mapTaken;
    // Of the current piece: what its builder spoilt, and the genuine message it copied.
    std::vector<BuiltMessage> vecSpoiltNow;
    std::optional<fuzz::Wire> copied;
    // The last mixing collateral built in this input, the height of the coinbase it spends and
    // whether it was spoilt: a built one may repeat it or spend its coin again.
    CTransaction lastCollateral;
    int nLastCollateralHeight = 0;
    bool fLastCollateralSpoilt = false;
    // Which of the peers sends the current piece (the first but for a built "nxa").
    size_t nSender = 0;

    template <typename T>
    void NoteSpoilt(const std::string& command, const T& message)
    {
        vecSpoiltNow.push_back({command, fuzz::WireOf(message)});
    }
};

template <typename... T>
CDataStream Payload(const T&... fields)
{
    CDataStream payload(SER_NETWORK, PROTOCOL_VERSION);
    (payload << ... << fields);
    return payload;
}

CDataStream BuildPing(SecondTierPeer& fuzz, Fields& in)
{
    const int nDepth = in.Depth();
    const int64_t nSigTime = in.Time();
    CMasternodePing ping = fuzz.tier.Ping(nDepth, nSigTime);
    ping.fVigilorCurrent = in.Byte() & 1;
    ping.nVigilorVersion = in.Int<uint32_t>();
    if (in.MaybeSpoil(ping.vchSig)) fuzz.NoteSpoilt("mnp", ping);
    return Payload(ping);
}

CDataStream BuildAnnouncement(SecondTierPeer& fuzz, Fields& in)
{
    const fuzz::SecondTier& tier = fuzz.tier;
    const int nDepth = in.Depth();
    const int64_t nPingTime = in.Time();
    CMasternodePing ping = tier.Ping(nDepth, nPingTime);
    if (in.MaybeSpoil(ping.vchSig)) fuzz.NoteSpoilt("mnp", ping);
    CMasternodeBroadcast mnb = tier.Announcement(in.Time(), ping);
    if (in.Byte() & 1) {
        mnb.nProtocolVersion = in.Int<int32_t>();
        const uint16_t nPort = in.Int<uint16_t>();
        mnb.addr = CNetEndpoint(mnb.addr, nPort);
        mnb.vchSig.clear();
        fuzz::SignText(mnb.SignedText(), mnb.vchSig, tier.keyCollateral);
    }
    if (in.MaybeSpoil(mnb.vchSig)) fuzz.NoteSpoilt("mnb", mnb);
    return Payload(mnb);
}

CDataStream BuildPaymentVote(SecondTierPeer& fuzz, Fields& in)
{
    const fuzz::SecondTier& tier = fuzz.tier;
    const int nHeight = fuzz::TipHeight() + static_cast<int8_t>(in.Byte());
    const CScript payee = in.Byte() & 1 ? GetScriptForDestination(tier.pubKeyCollateral.GetID())
                                        : GetScriptForDestination(CKeyID(uint160(std::vector<unsigned char>(20, in.Byte()))));
    CMasternodePaymentVote vote(tier.outpoint, nHeight, payee);
    fuzz::SignText(vote.SignedText(), vote.vchSig, tier.keyMasternode);
    const bool fSpoilt = in.MaybeSpoil(vote.vchSig);
    // Now and then the payee with a push in a longer form and the signature kept: bytes the voter
    // never voted for, under a text it signed.
    const bool fRecoded = in.Byte() % 8 == 1;
    if (fRecoded) vote.payee = fuzz::copies::WithLongerPush(vote.payee);
    if (fSpoilt || fRecoded) fuzz.NoteSpoilt("mnw", vote);
    return Payload(vote);
}

// A transaction of the fixture key spending the first output of a coinbase of the chain (mature
// or not, spent or not) with a fee from the input: a lock request the pool may take.
CDataStream BuildLockRequest(SecondTierPeer& fuzz, Fields& in)
{
    const fuzz::ChainNode& chain = fuzz.tier.chain;
    const CTransaction& coinbase = chain.blocks[1 + in.Byte() % fuzz::TipHeight()].vtx[0];
    CMutableTransaction mtx;
    mtx.vin.emplace_back(COutPoint(coinbase.GetHash(), 0));
    const CAmount nFee = CAmount{in.Int<uint16_t>()} * 100;
    mtx.vout.emplace_back(coinbase.vout[0].nValue - nFee, chain.key.script);
    CBasicKeyStore keystore;
    keystore.AddKey(chain.key.key);
    // An output of another script stays unsigned: the request is refused.
    SignSignature(keystore, coinbase, mtx, 0);
    fuzz.lastLockRequest = CTransaction(mtx);
    return Payload(CTxLockRequest(mtx));
}

CDataStream BuildLockVote(SecondTierPeer& fuzz, Fields& in)
{
    // The input of the last lock request, an output of a coinbase of the chain, or any.
    const fuzz::SecondTier& tier = fuzz.tier;
    const uint8_t mode = in.Byte();
    COutPoint outpoint;
    uint256 txHash;
    if (mode % 3 == 0 && !fuzz.lastLockRequest.vin.empty()) {
        txHash = fuzz.lastLockRequest.GetHash();
        outpoint = fuzz.lastLockRequest.vin[0].prevout;
    } else {
        txHash = mode % 3 == 1 ? tier.chain.blocks[in.Depth()].vtx[0].GetHash() : in.Hash();
        outpoint = COutPoint(txHash, in.Byte() % 3);
    }
    CTxLockVote vote(txHash, outpoint, tier.outpoint);
    fuzz::SignText(vote.SignedText(), vote.vchSig, tier.keyMasternode);
    if (in.MaybeSpoil(vote.vchSig)) fuzz.NoteSpoilt("txlvote", vote);
    return Payload(vote);
}

// A masternode-signed object: a watchdog or a trigger, or a proposal (which needs a collateral it
// does not have), with a data text partly from the input.
CDataStream BuildObject(SecondTierPeer& fuzz, Fields& in)
{
    static const char* const KINDS[] = {"proposal", "trigger", "watchdog"};
    const int nType = 1 + in.Byte() % 3;
    const int nEventHeight = fuzz::TipHeight() + in.Int<int8_t>();
    const std::string strAddresses = in.Text();
    const std::string strAmounts = in.Text();
    const std::string strData = "[[\"" + std::string(KINDS[nType - 1]) + "\",{\"type\":" + std::to_string(nType) +
                                ",\"event_block_height\":" + std::to_string(nEventHeight) +
                                ",\"payment_addresses\":\"" + strAddresses + "\",\"payment_amounts\":\"" +
                                strAmounts + "\"}]]";
    const int64_t nTime = in.Time();
    CGovernanceObject object(uint256(), 1, nTime, uint256(), HexEncode(strData.begin(), strData.end()));
    object.SetMasternodeInput(fuzz.tier.outpoint);
    std::vector<unsigned char> vchSig;
    fuzz::SignText(object.SignedText(), vchSig, fuzz.tier.keyMasternode);
    const bool fSpoilt = in.MaybeSpoil(vchSig);
    object.SetSignature(vchSig);
    if (fSpoilt) fuzz.NoteSpoilt("govobj", object);
    fuzz.hashLastObject = object.ComputeHash();
    fuzz.announce = CInv(MSG_GOVERNANCE_OBJECT, fuzz.hashLastObject);
    return Payload(object);
}

CDataStream BuildObjectVote(SecondTierPeer& fuzz, Fields& in)
{
    const uint256 hashParent = in.Byte() & 1 ? fuzz.hashLastObject : in.Hash();
    const int32_t nSignal = in.Byte() % 6;
    const int32_t nOutcome = in.Byte() % 4;
    CGovernanceVote vote(fuzz.tier.outpoint, hashParent, nSignal, nOutcome);
    vote.nTime = in.Time();
    fuzz::SignText(vote.SignedText(), vote.vchSig, fuzz.tier.keyMasternode);
    const bool fSpoilt = in.MaybeSpoil(vote.vchSig);
    // Now and then a vote no peer may send: a signature longer than a compact one (the signed one
    // first), an input with a script, or both.
    const uint8_t nShape = in.Byte() % 8;
    if (nShape == 1 || nShape == 3) {
        const size_t nSize = MAX_GOVERNANCE_SIGNATURE_SIZE + 1 + in.Int<uint16_t>() % 4096;
        vote.vchSig.resize(nSize, in.Byte());
    }
    if (nShape == 2 || nShape == 3) {
        const std::vector<unsigned char> script(1 + in.Byte() % 128, in.Byte());
        vote.vinMasternode.scriptSig = CScript(script.begin(), script.end());
    }
    if (fSpoilt || !vote.IsWellFormed()) fuzz.NoteSpoilt("govobjvote", vote);
    fuzz.announce = CInv(MSG_GOVERNANCE_OBJECT_VOTE, vote.GetHash());
    return Payload(vote);
}

CDataStream BuildQueue(SecondTierPeer& fuzz, Fields& in)
{
    const fuzz::SecondTier& tier = fuzz.tier;
    const int nDenom = in.Int<int32_t>() % 64;
    const int64_t nTime = in.Time();
    const bool fReady = in.Byte() & 1;
    CNocmixQueue queue(nDenom, tier.outpoint, nTime, fReady);
    fuzz::SignText(queue.SignedText(), queue.vchSig, tier.keyMasternode);
    if (in.MaybeSpoil(queue.vchSig)) fuzz.NoteSpoilt("nxq", queue);
    return Payload(queue);
}

// Signs the collateral's one input, spending output 0 of the coinbase: with the fixture key, or
// (one byte in four) with a stranger's key against the stranger's own script, or with the fixture
// key and then the signature in the script spoilt. True when the collateral's script fails.
bool SignCollateral(const fuzz::ChainNode& chain, const CTransaction& coinbase, CMutableTransaction& mtx, Fields& in)
{
    CBasicKeyStore keystore;
    if (in.Byte() % 4 == 0) {
        const CKey stranger = fuzz::FixedKey(77);
        keystore.AddKey(stranger);
        SignSignature(keystore, GetScriptForDestination(stranger.GetPubKey().GetID()), mtx, 0);
        return true;
    }
    keystore.AddKey(chain.key.key);
    SignSignature(keystore, coinbase, mtx, 0);
    CScript::const_iterator pc = mtx.vin[0].scriptSig.begin();
    opcodetype opcode;
    std::vector<unsigned char> vchSig;
    std::vector<unsigned char> vchPubKey;
    if (!mtx.vin[0].scriptSig.GetOp(pc, opcode, vchSig) || !mtx.vin[0].scriptSig.GetOp(pc, opcode, vchPubKey)) return false;
    if (!in.MaybeSpoil(vchSig)) return false;
    mtx.vin[0].scriptSig = CScript() << vchSig << vchPubKey;
    return true;
}

// "nxa": a denomination and a collateral, which is the last one built again byte for byte, a new
// one spending the same coin with another fee, or a fresh one spending a coinbase of the chain
// (mature or not) with the collateral's fee and more; a last byte picks the peer that sends it.
CDataStream BuildAccept(SecondTierPeer& fuzz, Fields& in)
{
    const fuzz::ChainNode& chain = fuzz.tier.chain;
    const int32_t nDenom = 1 + in.Byte() % 15;
    const uint8_t nMode = in.Byte() % 3;
    if (nMode != 0 || fuzz.lastCollateral.vin.empty()) {
        const bool fSameCoin = nMode == 1 && !fuzz.lastCollateral.vin.empty();
        const int nHeight = fSameCoin ? fuzz.nLastCollateralHeight : 1 + in.Byte() % 60;
        const CTransaction& coinbase = chain.blocks[nHeight].vtx[0];
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(coinbase.GetHash(), 0));
        const CAmount nValue = coinbase.vout[0].nValue - CLOAKPAY_COLLATERAL - CAmount{in.Int<uint16_t>()};
        mtx.vout.emplace_back(nValue, chain.key.script);
        fuzz.fLastCollateralSpoilt = SignCollateral(chain, coinbase, mtx, in);
        fuzz.lastCollateral = CTransaction(mtx);
        fuzz.nLastCollateralHeight = nHeight;
    }
    CDataStream payload = Payload(nDenom, fuzz.lastCollateral);
    if (fuzz.fLastCollateralSpoilt) fuzz.NoteSpoilt("nxa", payload);
    fuzz.nSender = in.Byte() % PEER_COUNT;
    return payload;
}

// A copy of the last message of the command a store took, with one field changed
// (fuzz_second_tier_copies.h), announced first when governance's; none when nothing was taken.
std::optional<CDataStream> BuildCopy(SecondTierPeer& fuzz, const std::string& command, Fields& in)
{
    const auto it = fuzz.mapTaken.find(command);
    if (it == fuzz.mapTaken.end()) return std::nullopt;
    const uint8_t nField = in.Byte();
    fuzz::Wire copy;
    if (!fuzz::ChangedCopy(command, it->second, nField, in.Int<uint16_t>(), copy)) return std::nullopt;
    fuzz.copied = it->second;
    fuzz.vecSpoiltNow.push_back({command, copy});
    if (command == "govobj") {
        fuzz.announce = CInv(MSG_GOVERNANCE_OBJECT, fuzz::ReadWire<CGovernanceObject>(copy).ComputeHash());
    } else if (command == "govobjvote") {
        fuzz.announce = CInv(MSG_GOVERNANCE_OBJECT_VOTE, fuzz::ReadWire<CGovernanceVote>(copy).GetHash());
    }
    return CDataStream(copy, SER_NETWORK, PROTOCOL_VERSION);
}

// The message of the command built from the bytes (a changed copy when asked and there is one to
// copy), or the bytes themselves for a command that has no builder.
CDataStream BuildMessage(SecondTierPeer& fuzz, const std::string& command, bool fBuilt, bool fCopy,
                         const std::vector<unsigned char>& bytes)
{
    if (fBuilt) {
        Fields in(bytes);
        if (fCopy) {
            std::optional<CDataStream> copy = BuildCopy(fuzz, command, in);
            if (copy) return *copy;
        }
        if (command == "mnp") return BuildPing(fuzz, in);
        if (command == "mnb") return BuildAnnouncement(fuzz, in);
        if (command == "mnw") return BuildPaymentVote(fuzz, in);
        if (command == "sx") return BuildLockRequest(fuzz, in);
        if (command == "txlvote") return BuildLockVote(fuzz, in);
        if (command == "govobj") return BuildObject(fuzz, in);
        if (command == "govobjvote") return BuildObjectVote(fuzz, in);
        if (command == "nxq") return BuildQueue(fuzz, in);
        if (command == "nxa") return BuildAccept(fuzz, in);
    }
    return CDataStream(bytes, SER_NETWORK, PROTOCOL_VERSION);
}

void Dispatch(SecondTierPeer& fuzz, CNode& node, const std::string& command, CDataStream payload)
{
    const int nScoreBefore = fuzz::BanScore(node.nId);
    try {
        ProcessMessage(&node, command, payload, GetTimeMicroseconds(), fuzz.connman, fuzz.interrupt);
    } catch (const std::ios_base::failure&) {
    }
    Check(fuzz::BanScore(node.nId) >= nScoreBefore);
}

// None of the messages of this input a store had to refuse is held, also later: a held-back vote
// or object retried, a queue or collateral looked at again, is refused all the same.
void CheckRefusedStayOut(const SecondTierPeer& fuzz)
{
    for (const BuiltMessage& refused : fuzz.vecRefusable) Check(!fuzz::StoreHolds(refused.command, refused.wire));
}

// Whether an admitted collateral of the session spends a coin that the transaction spends.
bool SessionSpendsCoinOf(const CTransaction& tx)
{
    LOCK(mixingServer.cs_nocmix);
    for (const CTransaction& txAdmitted : mixingServer.vecSessionCollaterals) {
        for (const CTxIn& txinAdmitted : txAdmitted.vin) {
            for (const CTxIn& txin : tx.vin) {
                if (txin.prevout == txinAdmitted.prevout) return true;
            }
        }
    }
    return false;
}

size_t SessionCollateralCount()
{
    LOCK(mixingServer.cs_nocmix);
    return mixingServer.vecSessionCollaterals.size();
}

// Whatever came: no coin is spent by two admitted collaterals, and no peer holds two places.
void CheckSessionParticipants()
{
    LOCK(mixingServer.cs_nocmix);
    std::set<COutPoint> setSpent;
    for (const CTransaction& tx : mixingServer.vecSessionCollaterals) {
        for (const CTxIn& txin : tx.vin) Check(setSpent.insert(txin.prevout).second);
    }
    const std::vector<CNetEndpoint>& vecPeers = mixingServer.vecSessionPeers;
    Check(std::set<CNetEndpoint>(vecPeers.begin(), vecPeers.end()).size() == vecPeers.size());
}

// Dispatches the piece's message from the peer and checks what the stores kept of it
// (fuzz_second_tier_stores.h): nothing its builder spoilt, no record of a spoilt message's hash
// that was not there before, the genuine message a copy was made of still held if it was, no
// address from a spoilt announcement, and no place for a collateral spending a coin already
// admitted; then the session's participants and that no refused message of the input came in. A
// built message a store took unspoilt is what a later copy copies.
void DispatchPiece(SecondTierPeer& fuzz, CNode& peer, const std::string& command, CDataStream payload, bool fBuilt)
{
    const fuzz::Wire wire = fuzz::WireOf(payload);
    std::vector<bool> vecKnownBefore;
    for (const BuiltMessage& spoilt : fuzz.vecSpoiltNow) {
        vecKnownBefore.push_back(fuzz::StoreKnowsHash(spoilt.command, spoilt.wire));
    }
    const bool fCopiedHeld = fuzz.copied && fuzz::StoreHolds(command, *fuzz.copied);
    const size_t nAddresses = fuzz.connman.GetAddressCount();
    const bool fBuiltAccept = fBuilt && command == "nxa";
    const bool fCoinAdmitted = fBuiltAccept && SessionSpendsCoinOf(fuzz.lastCollateral);
    const size_t nCollaterals = SessionCollateralCount();

    Dispatch(fuzz, peer, command, std::move(payload));

    for (size_t i = 0; i < fuzz.vecSpoiltNow.size(); i++) {
        const BuiltMessage& spoilt = fuzz.vecSpoiltNow[i];
        Check(!fuzz::StoreHolds(spoilt.command, spoilt.wire));
        if (!vecKnownBefore[i]) Check(!fuzz::StoreKnowsHash(spoilt.command, spoilt.wire));
        if (spoilt.command == "mnb") Check(fuzz.connman.GetAddressCount() == nAddresses);
        fuzz.vecRefusable.push_back(spoilt);
    }
    if (fCopiedHeld) Check(fuzz::StoreHolds(command, *fuzz.copied));
    if (fCoinAdmitted) Check(SessionCollateralCount() <= nCollaterals);
    CheckSessionParticipants();
    CheckRefusedStayOut(fuzz);
    if (fBuilt && fuzz.vecSpoiltNow.empty() && fuzz::StoreHolds(command, wire)) fuzz.mapTaken[command] = wire;
}

// The maintenance thread's steps, all in one pass, then the mixing threads' timeouts and the tip
// handlers of every layer.
void RunMaintenance(SecondTierPeer& fuzz)
{
    CMaintenanceTargets targets;
    targets.SyncTick(&fuzz.connman);
    targets.CheckList();
    targets.ManageLocalMasternode(fuzz.connman);
    targets.CloseMasternodeConnections(fuzz.connman);
    targets.CleanList(fuzz.connman);
    targets.CleanPayments();
    targets.CleanSwiftLocks();
    if (targets.IsMasternode()) targets.VerifyMasternodes(fuzz.connman);
    targets.RunGovernanceMaintenance(fuzz.connman);
    mixingServer.CheckTimeout(fuzz.connman);
    mixingServer.CheckForCompleteQueue(fuzz.connman);
    mixingClient.CheckTimeout();
    fuzz::NotifyActiveTip(fuzz.connman);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SecondTierPeer fuzz;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    data++;
    size--;

    SetMockTime(fuzz.nBaseTime);
    ResetPeerLogicState();
    fuzz.hashLastObject = uint256();
    fuzz.lastLockRequest = CTransaction();
    fuzz.lastCollateral = CTransaction();
    fuzz.nLastCollateralHeight = 0;
    fuzz.fLastCollateralSpoilt = false;
    fuzz.vecRefusable.clear();
    fuzz.mapTaken.clear();
    // What an input's announcements add is all it finds there.
    fuzz.connman.AddrMan().Clear();
    fuzz.tier.Reset(STAGES[flags & 7], flags & 8, fuzz.connman);
    std::vector<std::unique_ptr<CNode>> peers;
    for (size_t i = 0; i < PEER_COUNT; i++) {
        CPeerAddress address;
        if (*PEER_ADDRESSES[i] != '\0') {
            CNetEndpoint endpoint;
            Check(LookupEndpoint(PEER_ADDRESSES[i], endpoint, 18444, false));
            address = CPeerAddress(endpoint);
        }
        peers.push_back(std::make_unique<CNode>(static_cast<NodeId>(i + 1), NODE_NETWORK, 0, INVALID_SOCKET, address,
                                                "", true, false));
        CNode& peer = *peers.back();
        InitializeNode(&peer, fuzz.connman);
        peer.nPeerVersion = PROTOCOL_VERSION;
        peer.nRecvVersion = PROTOCOL_VERSION;
        peer.SetSendVersion(PROTOCOL_VERSION);
    }
    CNode& node = *peers.front();

    std::vector<unsigned char> piece;
    for (size_t n = 0; n < MAX_MESSAGES && fuzz::TakePiece(data, size, piece); n++) {
        if (piece.empty()) continue;
        const size_t nCommand = piece[0] & 0x7f;
        const std::string command = COMMANDS[nCommand % std::size(COMMANDS)];
        const bool fBuilt = piece[0] & 0x80;
        const bool fCopy = nCommand / std::size(COMMANDS) == 1;
        const std::vector<unsigned char> bytes(piece.begin() + 1, piece.end());
        fuzz.announce.reset();
        fuzz.vecSpoiltNow.clear();
        fuzz.copied.reset();
        fuzz.nSender = 0;
        CDataStream payload = BuildMessage(fuzz, command, fBuilt, fCopy, bytes);
        if (fuzz.announce) Dispatch(fuzz, node, "inv", Payload(std::vector<CInv>{*fuzz.announce}));
        DispatchPiece(fuzz, *peers[fuzz.nSender], command, std::move(payload), fBuilt);
    }

    SetMockTime(fuzz.nBaseTime + CLOCK_STEPS[flags >> 4]);
    RunMaintenance(fuzz);
    CheckRefusedStayOut(fuzz);

    for (const std::unique_ptr<CNode>& peer : peers) {
        bool fUpdate = false;
        FinalizeNode(peer->nId, fUpdate);
    }
    return 0;
}
