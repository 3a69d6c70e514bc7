/*
 * Starts from the version-bits top bits, adds the bit of each deployment that qualifies and
 * finishes with the bits of the requested algorithm. Deployment states are judged from the parent
 * block, while the masternode check looks up the payee at the new block's own height.
 */
#include "chain/block_version.h"

#include "chain/chainstate_globals.h"
#include "chain/masternode_hooks.h"
#include "chain/pow.h"
#include "chain/versionbits.h"
#include "primitives/block.h"
#include "primitives/script.h"
#include "util/log.h"

namespace {

// The newest protocol that cannot yet enforce the deployments that need upgraded masternodes.
constexpr int MIN_MASTERNODE_PROTOCOL_NOT_UPGRADED = 70207;

// The masternode voted to be paid at nHeight runs an upgraded protocol.
bool NextPayeeIsUpgraded(int nHeight)
{
    CScript payee;
    int nProtocolVersion = 0;
    // The tests stop at the first failure, so a payee that cannot be found counts as not upgraded.
    return GetBlockPayeeScript(nHeight, payee) && FindInfoByPayee(payee, nProtocolVersion) &&
           nProtocolVersion > MIN_MASTERNODE_PROTOCOL_NOT_UPGRADED;
}

} // namespace

int32_t ComputeBlockVersion(const CBlockIndex* pindexPrev, const Consensus::Params& params, int algo,
                            bool fAssumeMasternodeIsUpgraded)
{
    LOCK(cs_main);
    const int nHeight = pindexPrev == nullptr ? 0 : pindexPrev->nHeight + 1;
    int32_t nVersion = VERSIONBITS_TOP_BITS;
    for (int i = 0; i < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; i++) {
        const auto pos = static_cast<Consensus::DeploymentPos>(i);
        const ThresholdState state = VersionBitsState(pindexPrev, params, pos, versionbitscache);
        // Only a started deployment can be held back; one that is locked in gets its bit whoever
        // the payee is. The payee lookup stands last, so it runs only when the cheaper tests leave
        // the answer open.
        if (VersionBitsDeploymentInfo[pos].check_mn_protocol && state == THRESHOLD_STARTED &&
            !fAssumeMasternodeIsUpgraded && !NextPayeeIsUpgraded(nHeight)) {
            continue;
        }
        if (state == THRESHOLD_STARTED || state == THRESHOLD_LOCKED_IN)
            nVersion |= static_cast<int32_t>(VersionBitsMask(params, pos));
    }

    switch (algo) {
    case ALGO_SHA256D:
        return nVersion | BLOCK_VERSION_SHA256D | 1;
    case ALGO_SCRYPT:
        return nVersion | 1;
    case ALGO_X11:
        return nVersion | BLOCK_VERSION_X11 | 1;
    default:
        error("CreateNewBlock: bad algo");
        return 0;
    }
}
