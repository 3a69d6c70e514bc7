// Turning payments into a signed, fee-paying wallet transaction, and recording and sending it.
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "mempool/standardness.h"
#include "mempool/txmempool.h"
#include "script/sign.h"
#include "serialize/version.h"
#include "util/log.h"
#include "util/random.h"
#include "util/translation.h"
#include "wallet/mixing_client_hooks.h"
#include "wallet/reserve_key.h"
#include "wallet/swiftlock_payment_limits.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <variant>

namespace {

// Inputs carry this sequence: final for replacement, yet the lock time applies.
constexpr uint32_t WALLET_INPUT_SEQUENCE = 0xFFFFFFFE;
// Priority above which a small transaction may go without a fee, and its largest size.
constexpr double FREE_TX_MIN_PRIORITY = 57600000.0;
constexpr unsigned int FREE_TX_MAX_BYTES = 1000;
constexpr int SWIFTLOCK_INPUT_CONFIRMATIONS = 6;

// An input with the script of the output it spends, which signing needs.
struct InputToSign {
    CTxIn txin;
    CScript scriptPrevOut;
};

// The order of the hash's hex text: from its last stored byte down to its first.
bool HexOrderLess(const uint256& a, const uint256& b)
{
    for (int i = static_cast<int>(a.size()) - 1; i >= 0; i--) {
        if (a.begin()[i] != b.begin()[i]) return a.begin()[i] < b.begin()[i];
    }
    return false;
}

bool InputOrderLess(const InputToSign& a, const InputToSign& b)
{
    if (a.txin.prevout.hash != b.txin.prevout.hash) return HexOrderLess(a.txin.prevout.hash, b.txin.prevout.hash);
    return a.txin.prevout.n < b.txin.prevout.n;
}

bool OutputOrderLess(const CTxOut& a, const CTxOut& b)
{
    if (a.nValue != b.nValue) return a.nValue < b.nValue;
    if (a.scriptPubKey.size() != b.scriptPubKey.size()) return a.scriptPubKey.size() < b.scriptPubKey.size();
    return std::lexicographical_compare(a.scriptPubKey.begin(), a.scriptPubKey.end(), b.scriptPubKey.begin(),
                                        b.scriptPubKey.end());
}

// The SwiftLock value text with the limit in place of its "%1".
std::string SwiftLockTooHighText()
{
    std::string strText = TranslateText(
        "SwiftLock doesn't support sending values that high yet. Transactions are currently limited to %1 QVX.");
    const size_t nPos = strText.find("%1");
    if (nPos != std::string::npos) strText.replace(nPos, 2, std::to_string(SwiftLockMaxValueCoins()));
    return strText;
}

} // namespace

bool CWallet::CreateTransaction(const std::vector<CRecipient>& vecSend, CWalletTx& wtxNew, CReserveKey& reservekey,
                                CAmount& nFeeRet, int& nChangePosRet, std::string& strFailReason,
                                const CCoinControl* coinControl, bool sign, AvailableCoinsType nCoinType,
                                bool fUseSwiftLock)
{
    const CAmount nFeePay = fUseSwiftLock ? SwiftLockRequiredFee(0) : 0;

    CAmount nValue = 0;
    unsigned int nSubtractFeeFromAmount = 0;
    for (const CRecipient& recipient : vecSend) {
        if (recipient.nAmount < 0) {
            strFailReason = TranslateText("Transaction amounts must be positive");
            return false;
        }
        // Each amount and the running sum stay where money can be, so the sum cannot wrap.
        if (!AmountInRange(recipient.nAmount) || !AmountInRange(nValue + recipient.nAmount)) {
            strFailReason = TranslateText("Transaction amounts out of range");
            return false;
        }
        nValue += recipient.nAmount;
        if (recipient.fSubtractFeeFromAmount) nSubtractFeeFromAmount++;
    }
    if (vecSend.empty()) {
        strFailReason = TranslateText("Transaction amounts must be positive");
        return false;
    }

    wtxNew.fReceivedTimeIsTxTime = 1;
    wtxNew.AttachWallet(this);
    CMutableTransaction txNew;

    LOCK2(cs_main, cs_wallet);
    // Against fee sniping: valid only from the next block on, sometimes a little earlier so that
    // slow senders do not stand out.
    txNew.nLockTime = static_cast<uint32_t>(std::max(0, chainActive.Height()));
    if (GetRandInt(10) == 0) {
        txNew.nLockTime = static_cast<uint32_t>(std::max(0, static_cast<int>(txNew.nLockTime) - GetRandInt(100)));
    }

    nFeeRet = nFeePay;
    while (true) {
        txNew.vin.clear();
        txNew.vout.clear();
        wtxNew.fCreatedHere = true;
        nChangePosRet = -1;
        bool fFirst = true;

        CAmount nValueToSelect = nValue;
        if (nSubtractFeeFromAmount == 0) nValueToSelect += nFeeRet;

        for (const CRecipient& recipient : vecSend) {
            CTxOut txout(recipient.nAmount, recipient.scriptPubKey);
            if (recipient.fSubtractFeeFromAmount) {
                txout.nValue -= nFeeRet / nSubtractFeeFromAmount;
                // The first of them also takes what does not divide evenly.
                if (fFirst) {
                    fFirst = false;
                    txout.nValue -= nFeeRet % nSubtractFeeFromAmount;
                }
            }
            if (txout.IsDust(minRelayTxFee)) {
                if (recipient.fSubtractFeeFromAmount && nFeeRet > 0) {
                    strFailReason = txout.nValue < 0
                                        ? TranslateText("The transaction amount is too small to pay the fee")
                                        : TranslateText("The transaction amount is too small to send after the fee "
                                                        "has been deducted");
                } else {
                    strFailReason = TranslateText("Transaction amount too small");
                }
                return false;
            }
            txNew.vout.push_back(txout);
        }

        CoinSelection setCoins;
        CAmount nValueIn = 0;
        if (!SelectCoins(nValueToSelect, setCoins, nValueIn, coinControl, nCoinType, fUseSwiftLock)) {
            if (nCoinType == ONLY_NONDENOMINATED) {
                strFailReason = TranslateText("Unable to locate enough CloakPay non-denominated funds for this "
                                              "transaction.");
            } else if (nCoinType == ONLY_DENOMINATED) {
                strFailReason =
                    TranslateText("Unable to locate enough CloakPay denominated funds for this transaction.") + " " +
                    TranslateText("CloakPay uses exact denominated amounts to send funds, you might simply need to "
                                  "anonymize some more coins.");
            } else if (nValueIn < nValueToSelect) {
                strFailReason = TranslateText("Insufficient funds.");
                if (fUseSwiftLock) {
                    strFailReason += " " + TranslateFormat("SwiftLock requires inputs with at least %d "
                                                           "confirmations, you might need to wait a few minutes "
                                                           "and try again.",
                                                           SWIFTLOCK_INPUT_CONFIRMATIONS);
                }
            }
            return false;
        }
        if (fUseSwiftLock && nValueIn > SwiftLockValueLimit()) {
            strFailReason += " " + SwiftLockTooHighText();
            return false;
        }

        double dPriority = 0;
        for (const auto& coin : setCoins) {
            const CAmount nCredit = coin.first->vout[coin.second].nValue;
            int nAge = coin.first->GetDepthInMainChain();
            if (nAge != 0) nAge += 1;
            dPriority += static_cast<double>(nCredit) * nAge;
        }

        const CAmount nChange = nValueIn - nValueToSelect;
        if (nChange <= 0) {
            reservekey.ReturnReservedKey();
        } else if (nCoinType == ONLY_DENOMINATED) {
            // Denominated sends never make change: what is over goes to the fee.
            nFeeRet += nChange;
            wtxNew.mapTxValues["NX"] = "1";
            ClearSkippedDenominations();
        } else {
            CScript scriptChange;
            if (coinControl != nullptr && !std::holds_alternative<CNoDestination>(coinControl->destChange)) {
                scriptChange = GetScriptForDestination(coinControl->destChange);
            } else {
                CPubKey vchPubKey;
                if (!reservekey.GetReservedKey(vchPubKey, true)) {
                    strFailReason = TranslateText("Keypool ran out, please call keypoolrefill first");
                    return false;
                }
                scriptChange = GetScriptForDestination(vchPubKey.GetID());
            }

            CTxOut newTxOut(nChange, scriptChange);
            // With the fee taken from the payments, the first such payment tops dust change up.
            if (nSubtractFeeFromAmount > 0 && newTxOut.IsDust(minRelayTxFee)) {
                const CAmount nDust = newTxOut.GetDustThreshold(minRelayTxFee) - newTxOut.nValue;
                newTxOut.nValue += nDust;
                for (unsigned int i = 0; i < vecSend.size(); i++) {
                    if (!vecSend[i].fSubtractFeeFromAmount) continue;
                    txNew.vout[i].nValue -= nDust;
                    if (txNew.vout[i].IsDust(minRelayTxFee)) {
                        strFailReason =
                            TranslateText("The transaction amount is too small to send after the fee has been deducted");
                        return false;
                    }
                    break;
                }
            }

            if (newTxOut.IsDust(minRelayTxFee)) {
                nFeeRet += nChange;
                reservekey.ReturnReservedKey();
            } else {
                nChangePosRet = GetRandInt(static_cast<int>(txNew.vout.size()) + 1);
                txNew.vout.insert(txNew.vout.begin() + nChangePosRet, newTxOut);
            }
        }

        std::vector<InputToSign> vInputs;
        vInputs.reserve(setCoins.size());
        for (const auto& coin : setCoins) {
            vInputs.push_back({CTxIn(COutPoint(coin.first->GetHash(), coin.second), CScript(), WALLET_INPUT_SEQUENCE),
                               coin.first->vout[coin.second].scriptPubKey});
        }
        std::sort(vInputs.begin(), vInputs.end(), InputOrderLess);
        for (const InputToSign& input : vInputs) txNew.vin.push_back(input.txin);

        // Outputs in a canonical order, so that the change's place tells nothing.
        CTxOut txoutChange;
        if (nChangePosRet != -1) txoutChange = txNew.vout[nChangePosRet];
        std::sort(txNew.vout.begin(), txNew.vout.end(), OutputOrderLess);
        if (nChangePosRet != -1) {
            for (unsigned int i = 0; i < txNew.vout.size(); i++) {
                if (txNew.vout[i].nValue == txoutChange.nValue &&
                    txNew.vout[i].scriptPubKey == txoutChange.scriptPubKey) {
                    nChangePosRet = static_cast<int>(i);
                    break;
                }
            }
        }

        const CTransaction txNewConst(txNew);
        for (unsigned int nIn = 0; nIn < vInputs.size(); nIn++) {
            CScript& scriptSig = txNew.vin[nIn].scriptSig;
            const bool fSigned =
                sign ? ProduceSignature(TransactionSignatureCreator(this, &txNewConst, nIn, SIGHASH_ALL),
                                        vInputs[nIn].scriptPrevOut, scriptSig)
                     : ProduceSignature(DummySignatureCreator(this), vInputs[nIn].scriptPrevOut, scriptSig);
            if (!fSigned) {
                strFailReason = TranslateText("Signing transaction failed");
                return false;
            }
        }

        // The fee is for the signed size, also when the caller signs later.
        const unsigned int nBytes =
            static_cast<unsigned int>(::GetSerializeSize(txNew, SER_NETWORK, PROTOCOL_VERSION));
        if (!sign) {
            for (CTxIn& txin : txNew.vin) txin.scriptSig = CScript();
        }
        static_cast<CTransaction&>(wtxNew) = CTransaction(txNew);

        if (nBytes >= MAX_STANDARD_TX_SIZE) {
            strFailReason = TranslateText("Transaction too large");
            return false;
        }

        dPriority = wtxNew.ComputePriority(dPriority, nBytes);
        if (!fUseSwiftLock && fSendFreeTransactions && nBytes <= FREE_TX_MAX_BYTES) {
            const double dPriorityNeeded = mempool.EstimateSmartPriority(static_cast<int>(nTxConfirmTarget));
            if (dPriority > FREE_TX_MIN_PRIORITY && dPriority >= dPriorityNeeded) break;
        }

        CAmount nFeeNeeded = std::max(nFeePay, GetMinimumFee(nBytes, nTxConfirmTarget, mempool));
        if (coinControl != nullptr && nFeeNeeded > 0 && coinControl->nMinimumTotalFee > nFeeNeeded) {
            nFeeNeeded = coinControl->nMinimumTotalFee;
        }
        if (fUseSwiftLock) nFeeNeeded = std::max(nFeeNeeded, SwiftLockRequiredFee(txNew.vin.size()));

        // The node would not relay it: "-maxtxfee" is below the relay fee of this size.
        if (nFeeNeeded < minRelayTxFee.GetFee(nBytes)) {
            strFailReason = TranslateText("Transaction too large for fee policy");
            return false;
        }
        if (nFeeRet >= nFeeNeeded) break;
        nFeeRet = nFeeNeeded;
    }
    return true;
}

bool CWallet::RecordPayment(const CWalletTx& wtxNew, CWalletDB* pwalletdb, bool& fInsertedNew)
{
    const CDBWriteFailureWatch watch;
    CWalletTx wtxMarked(wtxNew);
    wtxMarked.fCommitPending = pwalletdb != nullptr;
    if (!RecordTransaction(wtxMarked, pwalletdb, fInsertedNew) || watch.Met()) return false;
    // A wallet without a file keeps its records in memory only.
    if (pwalletdb == nullptr) return true;
    // The flush is explicit, so that no batch of the caller can put it off.
    if (!pwalletdb->Flush() || watch.Met()) return false;
    CWalletTx& wtx = mapWallet.at(wtxNew.GetHash());
    // A transaction the wallet held before was not marked: it needs no second write.
    if (!wtx.fCommitPending) return true;
    wtx.fCommitPending = false;
    return wtx.WriteToDisk(pwalletdb) && !watch.Met();
}

CommitResult CWallet::CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey, CConnman* connman,
                                        const std::string& strCommand)
{
    LOCK2(cs_main, cs_wallet);
    LogPrintf("CommitTransaction:\n%s", wtxNew.ToString());
    const uint256 hash = wtxNew.GetHash();
    // Nothing leaves the wallet before it is committed: a payment the wallet might not know after
    // a restart would offer its coins again, and one its caller was told failed must never be sent.
    std::unique_ptr<CWalletDB> pwalletdb;
    if (fHasFile) pwalletdb = std::make_unique<CWalletDB>(strFileName, "r+", false);
    bool fInsertedNew = false;
    if (!RecordPayment(wtxNew, pwalletdb.get(), fInsertedNew)) {
        LogPrintf("CommitTransaction(): Error: the transaction could not be recorded, it is not sent\n");
        // Whatever of it reached the disk carries the mark of a payment not committed.
        if (fInsertedNew) ForgetTransaction(hash);
        reservekey.ReturnReservedKey();
        return CommitResult::NOT_RECORDED;
    }

    // Committed: a failing disk from here on stops the node, but the payment stands and goes out,
    // and is what the call answers, whatever other data of the call (a key pool top-up) failed
    // before. Were its last record lost, the synced marked one would hold it as abandoned.
    std::optional<CDBAfterCommitScope> afterCommit(std::in_place);
    reservekey.KeepReservedKey();
    if (pwalletdb && !pwalletdb->Flush()) {
        LogPrintf("CommitTransaction(): the record of %s may not be on the disk yet\n", hash.ToString());
    }
    pwalletdb.reset();
    AnnounceTransaction(hash, fInsertedNew);

    // What it spends shows its coins as spent now.
    std::set<uint256> setUpdated;
    for (const CTxIn& txin : wtxNew.vin) {
        const uint256& hashPrev = txin.prevout.hash;
        if (!setUpdated.insert(hashPrev).second) continue;
        const auto it = mapWallet.find(hashPrev);
        if (it == mapWallet.end()) continue;
        it->second.AttachWallet(this);
        NotifyTransactionChanged(this, hashPrev, CT_UPDATED);
    }

    mapRequestCounts[hash] = 0;

    if (fBroadcastEnabled) {
        if (!wtxNew.AcceptToMemoryPool(false, true)) {
            LogPrintf("CommitTransaction(): Error: Transaction not valid\n");
            // Its caller is told it failed: held as abandoned on the disk, its coins pay again and no
            // later start puts it back in the pool. The payment is not what the call answers any
            // more, so a failure of that sync is.
            afterCommit.reset();
            if (!AbandonTransaction(hash)) {
                // Committed, but not held as abandoned on the disk: a restart may send it.
                LogPrintf("CommitTransaction(): %s is not held as abandoned\n", hash.ToString());
                NoteCommittedChangeMayStay();
            }
            return CommitResult::REFUSED;
        }
        wtxNew.RelayWalletTransaction(connman, strCommand);
    }
    return CommitResult::COMMITTED;
}

bool CWallet::FundTransaction(CMutableTransaction& tx, CAmount& nFeeRet, int& nChangePosRet,
                              std::string& strFailReason, bool includeWatching)
{
    std::vector<CRecipient> vecSend;
    for (const CTxOut& txOut : tx.vout) vecSend.push_back({txOut.scriptPubKey, txOut.nValue, false});

    CCoinControl coinControl;
    coinControl.fAllowOtherInputs = true;
    coinControl.fAllowWatchOnly = includeWatching;
    for (const CTxIn& txin : tx.vin) coinControl.Select(txin.prevout);

    // Returns the change key to the pool when funding ends: the caller signs and sends later.
    CReserveKey reservekey(this);
    CWalletTx wtx;
    if (!CreateTransaction(vecSend, wtx, reservekey, nFeeRet, nChangePosRet, strFailReason, &coinControl, false)) {
        return false;
    }

    if (nChangePosRet != -1) tx.vout.insert(tx.vout.begin() + nChangePosRet, wtx.vout[nChangePosRet]);
    for (const CTxIn& txin : wtx.vin) {
        if (!coinControl.IsSelected(txin.prevout)) tx.vin.push_back(txin);
    }
    return true;
}

bool CWallet::GetBudgetSystemCollateralTX(CWalletTx& tx, CReserveKey& reservekey, const uint256& hash, CAmount amount,
                                          bool fUseSwiftLock)
{
    const CScript scriptCollateral = CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end());
    const std::vector<CRecipient> vecSend{{scriptCollateral, amount, false}};

    CAmount nFeeRet = 0;
    int nChangePosRet = -1;
    std::string strFail;
    if (!CreateTransaction(vecSend, tx, reservekey, nFeeRet, nChangePosRet, strFail, nullptr, true, ALL_COINS,
                           fUseSwiftLock)) {
        LogPrintf("CWallet::GetBudgetSystemCollateralTX -- Error: %s\n", strFail);
        return false;
    }
    return true;
}

bool CWallet::GetBudgetSystemCollateralTX(CTransaction& tx, CReserveKey& reservekey, const uint256& hash,
                                          CAmount amount, bool fUseSwiftLock)
{
    CWalletTx wtx;
    if (!GetBudgetSystemCollateralTX(wtx, reservekey, hash, amount, fUseSwiftLock)) return false;
    tx = static_cast<const CTransaction&>(wtx);
    return true;
}
