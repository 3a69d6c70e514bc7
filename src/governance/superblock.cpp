/*
 * Turns a stored trigger's JSON into a list of payments, and uses that list both to fill a
 * coinbase and to check one. The CSuperblock constructor finds the governance object by hash,
 * reads the event height and hands two "|"-separated strings to ParsePaymentSchedule, which throws
 * rather than leave a partial schedule. The CSuperblockManager operations then pick one live
 * trigger for a height through FindBestSuperblock. Building and checking share that choice, so
 * they agree on a block only while they see the same votes.
 */
#include "governance/superblock.h"

#include "chain/superblock_height.h"
#include "chainparams/chainparams.h"
#include "governance/governance_manager.h"
#include "governance/governance_triggers.h"
#include "masternode/masternode_payment_vote.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "util/log.h"
#include "util/parse_numbers.h"

#include <univalue.h>

#include <stdexcept>

namespace {

constexpr size_t MAX_PAYMENT_AMOUNT_TEXT = 20;

[[noreturn]] void FailSchedule(const std::string& strMessage)
{
    LogPrintf("%s\n", strMessage);
    throw std::runtime_error(strMessage);
}

// The event height as a 32-bit integer; the JSON library's error for another value.
int32_t ReadInt32(const UniValue& obj, const std::string& strKey)
{
    const int64_t nValue = obj[strKey].get_int64();
    // The test comes before the cast, which would otherwise wrap silently: 4294967297 would turn
    // into height 1.
    if (nValue < INT32_MIN || nValue > INT32_MAX) throw std::runtime_error("JSON integer out of range");
    return static_cast<int32_t>(nValue);
}

} // namespace

std::vector<std::string> SplitNonEmpty(const std::string& strText, const std::string& strDelimiters)
{
    std::vector<std::string> vecPieces;
    size_t nStart = 0;
    // nStart equals the size after a trailing delimiter or for empty text; the search then finds
    // nothing, the length is 0 and the loop breaks. For example "a||b|" cut at "|" gives "a" and
    // "b".
    while (nStart <= strText.size()) {
        const size_t nEnd = strText.find_first_of(strDelimiters, nStart);
        const size_t nLength = (nEnd == std::string::npos ? strText.size() : nEnd) - nStart;
        if (nLength > 0) vecPieces.push_back(strText.substr(nStart, nLength));
        if (nEnd == std::string::npos) break;
        nStart = nEnd + 1;
    }
    return vecPieces;
}

// Checks the text step by step so that ParseFixedPoint sees only digits with at most one point,
// which is not the first character. Signs, blanks and exponents fail the character test. With 8
// decimals, "1.5" becomes 150000000.
CAmount ParsePaymentAmount(const std::string& strAmount)
{
    if (strAmount.empty()) throw std::runtime_error("ParsePaymentAmount: Amount is empty");
    if (strAmount.size() > MAX_PAYMENT_AMOUNT_TEXT) throw std::runtime_error("ParsePaymentAmount: Amount string too long");
    if (strAmount.find_first_not_of("0123456789.") != std::string::npos) {
        throw std::runtime_error("ParsePaymentAmount: Amount string contains invalid character");
    }
    const size_t nPoint = strAmount.find('.');
    if (nPoint == 0) {
        throw std::runtime_error("ParsePaymentAmount: Invalid amount string, leading decimal point not allowed");
    }
    if (nPoint != std::string::npos && strAmount.find('.', nPoint + 1) != std::string::npos) {
        throw std::runtime_error("ParsePaymentAmount: Invalid amount string, too many decimal points");
    }
    int64_t nAmount = 0;
    if (!ParseFixedPoint(strAmount, 8, &nAmount)) {
        throw std::runtime_error("ParsePaymentAmount: ParseFixedPoint failed for string: " + strAmount);
    }
    // Read as unsigned, a negative value becomes larger than MAX_MONEY, so one comparison refuses
    // both ends of the range; MAX_MONEY itself passes.
    if (static_cast<uint64_t>(nAmount) > static_cast<uint64_t>(MAX_MONEY)) {
        throw std::runtime_error("ParsePaymentAmount: Invalid amount string, value outside of valid money range");
    }
    return nAmount;
}

// Works on multiples of the cycle, which must not be zero. With a cycle of 100 and a start block
// of 250, the first superblock is 250 + (100 - 50) % 100 = 300; a start of 300 stays 300, since
// the outer remainder turns 100 into 0.
void GetSuperblockNeighbours(int nBlockHeight, int& nLastRet, int& nNextRet)
{
    const Consensus::Params& consensus = Params().GetConsensus();
    const int nCycle = consensus.nSuperblockCycle;
    const int nStart = consensus.nSuperblockStartBlock;
    // The start block rounded up to a multiple of the cycle.
    const int nFirst = nStart + ((nCycle - nStart % nCycle) % nCycle);
    if (nBlockHeight < nFirst) {
        nLastRet = 0;
        nNextRet = nFirst;
        return;
    }
    // A superblock height counts as its own last one: with a cycle of 100 and the first at 300,
    // both 300 and 399 give 300 and 400.
    nLastRet = nBlockHeight - nBlockHeight % nCycle;
    nNextRet = nLastRet + nCycle;
}

CGovernancePayment::CGovernancePayment(const CTxDestination& dest, const std::string& strAddress, CAmount nAmountIn)
{
    try {
        script = GetScriptForDestination(dest);
        nAmount = nAmountIn;
        // Set last, so that a throw while the script is built leaves fValid false and nAmount 0.
        // The flag says nothing about the amount, which ParsePaymentSchedule has checked before.
        fValid = true;
    } catch (const std::exception& e) {
        LogPrintf("CGovernancePayment Payment not valid: addrIn = %s, nAmountIn = %d, what = %s\n", strAddress,
                  nAmountIn, e.what());
    } catch (...) {
        LogPrintf("CGovernancePayment Payment not valid: addrIn = %s, nAmountIn = %d\n", strAddress, nAmountIn);
    }
}

CSuperblock::CSuperblock(const uint256& nHash) : nGovObjHash(nHash)
{
    // The lookup needs nGovObjHash, set in the initializer list. The trigger's data come from the
    // stored object; the CGovernanceObject base of this one is only default-constructed.
    const CGovernanceObject* pGovObj = GetGovernanceObject();
    if (!pGovObj) throw std::runtime_error("CSuperblock: Failed to find Governance Object");
    if (pGovObj->GetObjectType() != GOVERNANCE_OBJECT_TRIGGER) {
        throw std::runtime_error("CSuperblock: Governance Object not a trigger");
    }
    const UniValue obj = pGovObj->GetJSONObject();
    // A missing key or a value of another JSON type makes the getters throw, so all three fields
    // are required. The amounts must come as one string, not as a JSON number.
    nEpochStart = ReadInt32(obj, "event_block_height");
    const std::string strAddresses = obj["payment_addresses"].get_str();
    const std::string strAmounts = obj["payment_amounts"].get_str();
    ParsePaymentSchedule(strAddresses, strAmounts);
    LogPrint("gobject", "CSuperblock -- nEpochStart = %d, strAddresses = %s, strAmounts = %s, vecPayments.size() = %d\n",
             nEpochStart, strAddresses, strAmounts, vecPayments.size());
}

bool CSuperblock::IsSuperblockHeight(int nBlockHeight)
{
    // The leading :: picks the free function; the member of the same name hides it and takes only
    // one argument.
    return ::IsSuperblockHeight(nBlockHeight, Params().GetConsensus());
}

CAmount CSuperblock::GetPaymentsLimit(int nBlockHeight)
{
    if (!IsSuperblockHeight(nBlockHeight)) return 0;
    const CAmount nLimit = SuperblockPaymentsLimit(nBlockHeight, Params().GetConsensus());
    LogPrint("gobject", "CSuperblock::GetPaymentsLimit -- Valid superblock height %d, payments max %lld\n", nBlockHeight,
             nLimit);
    return nLimit;
}

CGovernanceObject* CSuperblock::GetGovernanceObject() const
{
    return governance.FindObject(nGovObjHash);
}

// Pairs the two lists by position: "A|B" with "1|2.5" pays 1 to A and 2.5 to B. Empty pieces are
// dropped before the counts are compared, so "A||B" still has two addresses. A repeated address is
// accepted and gives a payment of its own.
void CSuperblock::ParsePaymentSchedule(const std::string& strPaymentAddresses, const std::string& strPaymentAmounts)
{
    const std::vector<std::string> vecAddresses = SplitNonEmpty(strPaymentAddresses, "|");
    const std::vector<std::string> vecAmounts = SplitNonEmpty(strPaymentAmounts, "|");
    if (vecAddresses.size() != vecAmounts.size()) {
        FailSchedule("CSuperblock::ParsePaymentSchedule -- Mismatched payments and amounts");
    }
    if (vecAddresses.empty()) FailSchedule("CSuperblock::ParsePaymentSchedule -- Error no payments");

    for (size_t i = 0; i < vecAddresses.size(); i++) {
        const CFerroxAddress address(vecAddresses[i]);
        if (!address.IsValid()) {
            FailSchedule("CSuperblock::ParsePaymentSchedule -- Invalid Zorvane Address : " + vecAddresses[i]);
        }
        const CAmount nAmount = ParsePaymentAmount(vecAmounts[i]);
        const CGovernancePayment payment(address.Get(), vecAddresses[i], nAmount);
        if (!payment.IsValid()) {
            vecPayments.clear();
            FailSchedule("CSuperblock::ParsePaymentSchedule -- Invalid payment found: address = " + vecAddresses[i] +
                         ", amount = " + std::to_string(nAmount));
        }
        vecPayments.push_back(payment);
    }
}

bool CSuperblock::GetPayment(int nPaymentIndex, CGovernancePayment& paymentRet) const
{
    if (nPaymentIndex < 0 || nPaymentIndex >= CountPayments()) return false;
    paymentRet = vecPayments[nPaymentIndex];
    return true;
}

CAmount CSuperblock::GetPaymentsTotalAmount() const
{
    CAmount nTotal = 0;
    for (const CGovernancePayment& payment : vecPayments) nTotal += payment.nAmount;
    return nTotal;
}

bool CSuperblock::IsValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward) const
{
    if (!IsSuperblockHeight(nBlockHeight)) {
        LogPrintf("CSuperblock::IsValid -- ERROR: Block invalid, incorrect block height\n");
        return false;
    }
    const int nOutputs = static_cast<int>(txNew.vout.size());
    const int nPayments = CountPayments();
    const CGovernanceObject* pGovObj = GetGovernanceObject();
    LogPrint("gobject", "CSuperblock::IsValid nOutputs = %d, nPayments = %d, strData = %s\n", nOutputs, nPayments,
             pGovObj ? pGovObj->GetDataAsHex() : std::string());
    // Both counts are int, so 3 outputs against 5 payments gives -2; with unsigned sizes the
    // difference would wrap and never fall below 0.
    if (nOutputs - nPayments < 0) {
        LogPrintf("CSuperblock::IsValid -- ERROR: Block invalid, too few superblock payments\n");
        return false;
    }
    const CAmount nPaymentsTotal = GetPaymentsTotalAmount();
    const CAmount nPaymentsLimit = GetPaymentsLimit(nBlockHeight);
    if (nPaymentsTotal > nPaymentsLimit) {
        LogPrintf("CSuperblock::IsValid -- ERROR: Block invalid, payments limit exceeded: payments %lld, limit %lld\n",
                  nPaymentsTotal, nPaymentsLimit);
        return false;
    }
    CAmount nValueOut = 0;
    try {
        nValueOut = txNew.GetValueOut();
    } catch (const std::exception& e) {
        // A coinbase whose outputs leave the money range pays nothing correctly.
        LogPrintf("CSuperblock::IsValid -- ERROR: Block invalid, %s\n", e.what());
        return false;
    }
    // blockReward is what the coinbase may pay apart from the superblock. With 500 and payments of
    // 120, outputs up to 620 pass and 621 fails; a lower sum is not refused here.
    if (nValueOut > blockReward + nPaymentsTotal) {
        LogPrintf("CSuperblock::IsValid -- ERROR: Block invalid, block value limit exceeded: block %lld, limit %lld\n",
                  nValueOut, blockReward + nPaymentsTotal);
        return false;
    }

    // A match does not move past its output: two equal payments in a row are met by one output.
    int nStart = 0;
    // Payments must appear in schedule order, though other outputs may stand before or between
    // them. For payments A, B the outputs X, A, Y, B match at 1 and 3; X, B, A fail, because A is
    // met at 2 and the search for B goes on from there.
    for (int i = 0; i < nPayments; i++) {
        const CGovernancePayment& payment = vecPayments[i];
        bool fFound = false;
        for (int k = nStart; k < nOutputs; k++) {
            if (txNew.vout[k].scriptPubKey == payment.script && txNew.vout[k].nValue == payment.nAmount) {
                nStart = k;
                fFound = true;
                break;
            }
        }
        if (!fFound) {
            LogPrintf("CSuperblock::IsValid -- ERROR: Block invalid: %d payment %d to %s not found\n", i,
                      payment.nAmount, PayeeAddressText(payment.script));
            return false;
        }
    }
    return true;
}

bool CSuperblockManager::FindBestSuperblock(CSuperblock_sptr& psuperblockRet, int nBlockHeight)
{
    if (!CSuperblock::IsSuperblockHeight(nBlockHeight)) return false;
    // Starting at 0 with a strict comparison means a trigger needs a positive absolute yes count
    // to win. Counts of 5, 8 and 8 pick the second trigger. The cached funding flag plays no part
    // here; IsSuperblockTriggered tests that.
    int nYesCount = 0;
    for (const CSuperblock_sptr& psuperblock : governanceTriggers.CollectLiveTriggers()) {
        if (psuperblock->GetBlockStart() != nBlockHeight) continue;
        const CGovernanceObject* pGovObj = psuperblock->GetGovernanceObject();
        if (!pGovObj) continue;
        const int nTempYesCount = pGovObj->GetAbsoluteYesCount(VOTE_SIGNAL_FUNDING);
        if (nTempYesCount > nYesCount) {
            nYesCount = nTempYesCount;
            psuperblockRet = psuperblock;
        }
    }
    return nYesCount > 0;
}

bool CSuperblockManager::IsSuperblockTriggered(int nBlockHeight)
{
    LogPrint("gobject", "CSuperblockManager::IsSuperblockTriggered -- Start nBlockHeight = %d\n", nBlockHeight);
    if (!CSuperblock::IsSuperblockHeight(nBlockHeight)) return false;

    LOCK(governance.cs);
    const std::vector<CSuperblock_sptr> vecTriggers = governanceTriggers.CollectLiveTriggers();
    LogPrint("gobject", "CSuperblockManager::IsSuperblockTriggered -- vecTriggers.size() = %d\n", vecTriggers.size());
    for (const CSuperblock_sptr& psuperblock : vecTriggers) {
        CGovernanceObject* pGovObj = psuperblock->GetGovernanceObject();
        if (!pGovObj) continue;
        LogPrint("gobject", "CSuperblockManager::IsSuperblockTriggered -- data = %s\n", pGovObj->GetDataAsString());
        if (psuperblock->GetBlockStart() != nBlockHeight) {
            LogPrint("gobject",
                     "CSuperblockManager::IsSuperblockTriggered -- block height doesn't match nBlockHeight = %d, blockStart = %d, continuing\n",
                     nBlockHeight, psuperblock->GetBlockStart());
            continue;
        }
        // Recomputed right before the flag is read; otherwise the answer could rest on a flag from
        // an earlier state.
        pGovObj->RecomputeCachedFlags();
        if (pGovObj->IsSetCachedFunding()) {
            LogPrint("gobject", "CSuperblockManager::IsSuperblockTriggered -- fCacheFunding = true, returning true\n");
            return true;
        }
        LogPrint("gobject", "CSuperblockManager::IsSuperblockTriggered -- fCacheFunding = false, continuing\n");
    }
    return false;
}

bool CSuperblockManager::IsValid(const CTransaction& txNew, int nBlockHeight, CAmount blockReward)
{
    // Held over both steps, so the winner cannot change between choice and check, and because
    // CSuperblock::IsValid expects the lock.
    LOCK(governance.cs);
    CSuperblock_sptr psuperblock;
    if (!FindBestSuperblock(psuperblock, nBlockHeight)) return false;
    return psuperblock->IsValid(txNew, nBlockHeight, blockReward);
}

void CSuperblockManager::CreateSuperblock(CMutableTransaction& txNew, int nBlockHeight,
                                          std::vector<CTxOut>& voutSuperblockRet)
{
    LOCK(governance.cs);
    CSuperblock_sptr psuperblock;
    if (!FindBestSuperblock(psuperblock, nBlockHeight)) {
        LogPrint("gobject", "CSuperblockManager::CreateSuperblock -- Can't find superblock for height %d\n", nBlockHeight);
        return;
    }
    voutSuperblockRet.clear();
    for (int i = 0; i < psuperblock->CountPayments(); i++) {
        CGovernancePayment payment;
        if (!psuperblock->GetPayment(i, payment)) continue;
        const CTxOut txout(payment.nAmount, payment.script);
        // Appending in index order, behind the outputs already there, gives the order that
        // CSuperblock::IsValid searches for.
        txNew.vout.push_back(txout);
        voutSuperblockRet.push_back(txout);
        LogPrintf("NEW Superblock : output %d (addr %s, amount %d)\n", i, PayeeAddressText(payment.script),
                  payment.nAmount);
    }
}

std::string CSuperblockManager::GetRequiredPaymentsString(int nBlockHeight)
{
    LOCK(governance.cs);
    std::string strPayees = "Unknown";
    CSuperblock_sptr psuperblock;
    if (!FindBestSuperblock(psuperblock, nBlockHeight)) {
        LogPrint("gobject", "CSuperblockManager::GetRequiredPaymentsString -- Can't find superblock for height %d\n",
                 nBlockHeight);
        return "error";
    }
    for (int i = 0; i < psuperblock->CountPayments(); i++) {
        CGovernancePayment payment;
        if (!psuperblock->GetPayment(i, payment)) continue;
        const std::string strAddress = PayeeAddressText(payment.script);
        // "Unknown" doubles as the mark that no address has been added yet, so the first one
        // replaces it and later ones follow a comma. A winner has at least one payment, as
        // ParsePaymentSchedule refuses an empty schedule.
        if (strPayees == "Unknown") {
            strPayees = strAddress;
        } else {
            strPayees += ", " + strAddress;
        }
    }
    return strPayees;
}
