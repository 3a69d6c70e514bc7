/*
 * Turns a text list of outpoints into a coin lookup that reads them as collaterals. The list is
 * parsed into a set first, and one bad line fails the whole file. The lookup then asks the wrapped
 * one before anything else and replaces only the value of a listed output that is still unspent
 * there. Spentness is looked up on each call, so a listed coin loses its special value once it is
 * spent.
 */
#include "testnet_collaterals.h"

#include "masternode/masternode_constants.h"
#include "util/strencodings.h"

#include <boost/algorithm/string/trim.hpp>

#include <cctype>
#include <fstream>
#include <limits>
#include <utility>

namespace {

const size_t TXID_HEX_DIGITS = 64;

bool ParseOutpoint(const std::string& strLine, COutPoint& outpointRet)
{
    const size_t nColon = strLine.find(':');
    // A line without a colon fails here too, since npos is not 64.
    if (nColon != TXID_HEX_DIGITS) return false;
    const std::string strTxid = strLine.substr(0, nColon);
    const std::string strIndex = strLine.substr(nColon + 1);
    // Ten digits reach at most 9999999999, so the 64-bit sum below cannot overflow; leading zeros
    // count towards the ten.
    if (!IsHexString(strTxid) || strIndex.empty() || strIndex.size() > 10) return false;
    uint64_t nIndex = 0;
    for (const char c : strIndex) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        nIndex = nIndex * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still exceed an output index: 4294967295 passes, 4294967296 is refused.
    if (nIndex > std::numeric_limits<uint32_t>::max()) return false;
    outpointRet = COutPoint(uint256S(strTxid), static_cast<uint32_t>(nIndex));
    return true;
}

} // namespace

bool ReadCollateralList(const std::string& strPath, std::set<COutPoint>& outpointsRet, std::string& strError)
{
    outpointsRet.clear();
    std::ifstream file(strPath);
    if (!file) {
        strError = "cannot read the -testcollaterals file " + strPath;
        return false;
    }
    // Collected apart from outpointsRet, so that a bad line halfway leaves the caller's set empty.
    std::set<COutPoint> outpoints;
    std::string strLine;
    for (int nLine = 1; std::getline(file, strLine); ++nLine) {
        boost::algorithm::trim(strLine);
        if (strLine.empty() || strLine[0] == '#') continue;
        COutPoint outpoint;
        if (!ParseOutpoint(strLine, outpoint)) {
            strError = "-testcollaterals file " + strPath + ", line " + std::to_string(nLine) + ": \"" + strLine +
                       "\" is not <txid>:<n>";
            return false;
        }
        outpoints.insert(outpoint);
    }
    // getline stops the loop at the end of the file and on a read error alike; without this check
    // a partly read list would pass as complete.
    if (file.bad()) {
        strError = "cannot read the -testcollaterals file " + strPath;
        return false;
    }
    outpointsRet = std::move(outpoints);
    return true;
}

CTestnetCollaterals::CTestnetCollaterals(std::set<COutPoint> listedIn, std::shared_ptr<const CCollateralLookup> chainIn)
    : listed(std::move(listedIn)), chain(std::move(chainIn))
{
}

bool CTestnetCollaterals::GetCoin(const COutPoint& outpoint, Coin& coin) const
{
    if (!chain->GetCoin(outpoint, coin)) return false;
    if (listed.count(outpoint) && !coin.IsSpent()) coin.out.nValue = MASTERNODE_COLLATERAL;
    return true;
}

bool CTestnetCollaterals::GetFundingTransaction(const uint256& hash, CTransaction& tx, uint256& hashBlock) const
{
    if (!chain->GetFundingTransaction(hash, tx, hashBlock)) return false;
    // Relies on outpoints sorting by hash, then n: the walk starts at the first listed output of
    // this transaction and stops at the next hash.
    for (auto it = listed.lower_bound(COutPoint(hash, 0)); it != listed.end() && it->hash == hash; ++it) {
        // A listed n may lie past the transaction's outputs, so the bound is checked before vout
        // is indexed.
        if (it->n < tx.vout.size() && IsTestCollateral(*it)) tx.vout[it->n].nValue = MASTERNODE_COLLATERAL;
    }
    return true;
}

int CTestnetCollaterals::GetConfirmations(const COutPoint& outpoint) const
{
    return chain->GetConfirmations(outpoint);
}

bool CTestnetCollaterals::IsTestCollateral(const COutPoint& outpoint) const
{
    Coin coin;
    // The set is asked first, so an unlisted outpoint costs no chain lookup.
    return listed.count(outpoint) && chain->GetCoin(outpoint, coin) && !coin.IsSpent();
}
