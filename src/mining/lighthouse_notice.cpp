/*
 * Decides whether a notice is genuine for this coin and network. The plain field checks run first
 * and the signature last, over a hash of the tag, the network ID and the notice's fields. The
 * first failure sets strError and ends the check.
 */
#include "mining/lighthouse_notice.h"

#include "key/pubkey.h"
#include "mining/lighthouse_state.h"
#include "primitives/hash_writer.h"

namespace {

// Part of the signed data: changing it invalidates existing signatures.
const char* const SIGNING_TAG = "Kelbrin Lighthouse notice";

} // namespace

uint256 NoticeSigningHash(const CLighthouseNotice& notice, const std::string& strNetworkID)
{
    CHashWriter hasher(SER_GETHASH, 0);
    // The order of the fields is part of the signed form. The signature itself is left out, and
    // the network ID makes a signature for one network fail on another.
    hasher << std::string(SIGNING_TAG) << strNetworkID << notice.nVersion << notice.strCoin << notice.nSequence
           << notice.nMinVersion << notice.nDeadlineHeight << notice.strMessage;
    return hasher.GetHash();
}

bool VerifyLighthouseNotice(const CLighthouseNotice& notice, const CLighthouseRules& rules, std::string& strError)
{
    if (rules.vchKey.empty()) {
        strError = "Lighthouse has no key on this network";
        return false;
    }
    if (notice.nVersion != LIGHTHOUSE_NOTICE_FORMAT) {
        strError = "unknown notice format";
        return false;
    }
    if (notice.strCoin != rules.strExpectedCoin) {
        strError = "notice is for a different coin (" + notice.strCoin + ")";
        return false;
    }
    if (notice.nSequence <= 0 || notice.nMinVersion <= 0 || notice.nDeadlineHeight <= 0) {
        strError = "notice has empty fields";
        return false;
    }
    // A message of exactly the maximum length passes.
    if (notice.strMessage.size() > MAX_LIGHTHOUSE_MESSAGE_LENGTH) {
        strError = "notice message too long";
        return false;
    }
    // The key's length must fit its first byte (CPubKey refuses the bytes otherwise) and the
    // point must lie on the curve.
    const CPubKey key(rules.vchKey);
    if (!key.IsFullyValid() || !key.Verify(NoticeSigningHash(notice, rules.strNetworkID), notice.vchSig)) {
        strError = "bad signature (not signed by Kelbrin)";
        return false;
    }
    return true;
}

// Checks against the rules currently in force on this node.
bool CLighthouseNotice::Verify(std::string& strError) const
{
    return VerifyLighthouseNotice(*this, GetLighthouseRules(), strError);
}
