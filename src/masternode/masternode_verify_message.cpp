/*
 * Derives the identity and the two signing texts of a verification from its fields. The second
 * text is built on the first, so a change to the first alters what both sides sign.
 */
#include "masternode/masternode_verify_message.h"

#include "masternode/masternode_constants.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "primitives/hash_writer.h"
#include "serialize/version.h"

uint256 CMasternodeVerifyMessage::GetHash() const
{
    CHashWriter ss(SER_GETHASH, MASTERNODE_PROTOCOL_CURRENT);
    ss << vinMasternode1 << vinMasternode2 << addr << nonce << nBlockHeight;
    return ss.GetHash();
}

std::string CMasternodeVerifyMessage::SignedTextOne(const uint256& blockHash) const
{
    // The parts are joined without separators, so signer and checker must build the text character
    // for character alike.
    return addr.ToString(false) + std::to_string(nonce) + blockHash.ToString();
}

std::string CMasternodeVerifyMessage::SignedTextTwo(const uint256& blockHash) const
{
    return SignedTextOne(blockHash) + vinMasternode1.prevout.ToStringShort() + vinMasternode2.prevout.ToStringShort();
}

void CMasternodeVerifyMessage::Relay(CConnman& connman) const
{
    connman.RelayInventory(CInv(MSG_MASTERNODE_VERIFY, GetHash()), MASTERNODE_PROTOCOL_CURRENT);
}
