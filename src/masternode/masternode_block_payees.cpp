/*
 * Groups the payment votes of one height by payee script and judges from the counts whom a
 * coinbase has to pay. AddVote builds the list, and the other methods walk it, a payee's count
 * being the number of its vote hashes. Each method holds cs_vecPayees for its whole run; since
 * vecPayees is public, outside code that touches it needs the same lock.
 */
#include "masternode/masternode_block_payees.h"

#include "chain/subsidy.h"
#include "masternode/masternode_payment_vote.h"
#include "primitives/transaction.h"
#include "util/log.h"

CCriticalSection cs_vecPayees;

void CMasternodeBlockPayees::AddVote(const CMasternodePaymentVote& vote)
{
    LOCK(cs_vecPayees);
    const uint256 hash = vote.GetHash();
    for (CMasternodeBlockPayee& payee : vecPayees) {
        if (payee.payee == vote.payee) {
            // The hash is not compared with those already held, so a vote handed in twice counts
            // twice; callers must pass each vote once.
            payee.vecVoteIds.push_back(hash);
            return;
        }
    }
    vecPayees.emplace_back(vote.payee, hash);
}

bool CMasternodeBlockPayees::GetBestPayee(CScript& payeeRet) const
{
    LOCK(cs_vecPayees);
    if (vecPayees.empty()) {
        LogPrint("mnpayments", "CMasternodeBlockPayees::GetBestPayee -- ERROR: couldn't find any payee\n");
        return false;
    }
    // Starting below zero lets even a payee without votes be chosen. The strict comparison keeps
    // the earlier payee on a tie: counts of 3, 5 and 5 give the second.
    int nVotes = -1;
    for (const CMasternodeBlockPayee& payee : vecPayees) {
        if (payee.GetVoteCount() > nVotes) {
            payeeRet = payee.payee;
            nVotes = payee.GetVoteCount();
        }
    }
    return true;
}

bool CMasternodeBlockPayees::HasPayeeWithVotes(const CScript& payeeIn, int nVotesRequired) const
{
    LOCK(cs_vecPayees);
    for (const CMasternodeBlockPayee& payee : vecPayees) {
        if (payee.GetVoteCount() >= nVotesRequired && payee.payee == payeeIn) return true;
    }
    LogPrint("mnpayments", "CMasternodeBlockPayees::HasPayeeWithVotes -- ERROR: couldn't find any payee with %d+ votes\n",
             nVotesRequired);
    return false;
}

bool CMasternodeBlockPayees::HasTooFewVotes() const
{
    LOCK(cs_vecPayees);
    int nTotalVotes = 0;
    for (const CMasternodeBlockPayee& payee : vecPayees) {
        if (payee.GetVoteCount() >= PAYMENT_VOTES_REQUIRED) return false;
        nTotalVotes += payee.GetVoteCount();
    }
    // Counts of 5 and 2 make 7, so more votes are wanted; 5 and 3 make 8 and are enough, though
    // neither payee reaches 6.
    return nTotalVotes < PAYMENT_VOTE_AVERAGE;
}

bool CMasternodeBlockPayees::IsTransactionValid(const CTransaction& txNew) const
{
    LOCK(cs_vecPayees);
    // The share is worked out from what this coinbase pays in total, not from a reward passed in.
    const CAmount nMasternodePayment = GetMasternodePayment(nBlockHeight, txNew.GetValueOut());
    std::string strPayeesPossible;
    bool fAnyRequired = false;
    for (const CMasternodeBlockPayee& payee : vecPayees) {
        if (payee.GetVoteCount() < PAYMENT_VOTES_REQUIRED) continue;
        fAnyRequired = true;
        for (const CTxOut& txout : txNew.vout) {
            // Script and amount must match in one output, so a share split over two outputs does
            // not count. With several payees at the required count, paying one of them is enough.
            if (txout.scriptPubKey == payee.payee && txout.nValue == nMasternodePayment) {
                LogPrint("mnpayments", "CMasternodeBlockPayees::IsTransactionValid -- Found required payment\n");
                return true;
            }
        }
        if (!strPayeesPossible.empty()) strPayeesPossible += ",";
        strPayeesPossible += PayeeAddressText(payee.payee);
    }
    // Without a payee at the required count there is nothing to enforce.
    if (!fAnyRequired) return true;
    LogPrintf("CMasternodeBlockPayees::IsTransactionValid -- ERROR: Missing required payment, possible payees: '%s', "
              "amount: %f QVX\n",
              strPayeesPossible, static_cast<float>(nMasternodePayment) / 100000000);
    return false;
}

std::string CMasternodeBlockPayees::DescribeRequiredPayees() const
{
    LOCK(cs_vecPayees);
    if (vecPayees.empty()) return "Unknown";
    std::string strRequiredPayments;
    for (const CMasternodeBlockPayee& payee : vecPayees) {
        if (!strRequiredPayments.empty()) strRequiredPayments += ", ";
        strRequiredPayments += PayeeAddressText(payee.payee) + ":" + std::to_string(payee.GetVoteCount());
    }
    return strRequiredPayments;
}
