/*
 * Sets up and takes down the surroundings of a send page test. The constructor first copies the
 * globals, then resets them, and only then builds the wallet, the options and the model on top of
 * both. The destructor goes the other way and restores the globals last, once no object that reads
 * them is left.
 */
#include "send_ground.h"

#include "qt/coin_control_dialog.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "qt/wallet_model.h"

#include "cloakpay/cloakpay.h"
#include "mempool/txmempool.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/sync.h"
#include "wallet/coin_control.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"
#include "wallet/wallet_tx.h"

namespace {

// These statics outlive a test, so they are reset at both ends.
void ResetSharedSendState()
{
    CoinControlDialog::coinControl->SetNull();
    CoinControlDialog::payAmounts.clear();
    CoinControlDialog::fSubtractFeeFromAmount = false;
}

} // namespace

SendGround::SendGround()
    : savedPayTxFee(payTxFee), savedConfirmTarget(nTxConfirmTarget), savedSendFree(fSendFreeTransactions),
      savedLiteMode(fLiteMode), savedDebug(fDebug), savedDenominations(vecDenominations)
{
    ResetSharedSendState();
    payTxFee = CFeeRate(0);
    nTxConfirmTarget = DEFAULT_TX_CONFIRM_TARGET;
    fSendFreeTransactions = false;
    fLiteMode = false;
    fDebug = false;
    // Refills the global list, whose copy was already taken in the initializer list.
    CCloakPay::InitDenominations();

    wallet = std::make_unique<WalletGround>();
    key = wallet->AddKey();
    wallet->Wallet().TopUpKeyPool(5);
    options = std::make_unique<OptionsModel>();
    model = std::make_unique<WalletModel>(nullptr, &wallet->Wallet(), options.get());
    style.reset(PlatformStyle::instantiate(QStringLiteral("other")));
}

SendGround::~SendGround()
{
    // The model holds plain pointers to the options and the wallet, so it goes first.
    model.reset();
    options.reset();
    wallet.reset();
    {
        LOCK(mempool.cs);
        mempool.Clear();
    }
    ResetSharedSendState();
    payTxFee = savedPayTxFee;
    nTxConfirmTarget = savedConfirmTarget;
    fSendFreeTransactions = savedSendFree;
    fLiteMode = savedLiteMode;
    fDebug = savedDebug;
    vecDenominations = savedDenominations;
}

COutPoint SendGround::Receive(CAmount value, const CScript* script)
{
    // Without a script the coin goes to the ground's own key.
    const CWalletTx& wtx = wallet->Receive(script ? *script : WalletGround::ScriptOf(key), value);
    return COutPoint(wtx.GetHash(), 0);
}

void SendGround::SetCoinControlFeatures(bool on)
{
    options->setData(options->index(OptionsModel::CoinControlFeatures), on, Qt::EditRole);
}
