// A clean start for the send page tests: an empty settings store, a real wallet (WalletGround)
// holding one key with the coins the test gives it, an options model and a wallet model over
// them, and the program-wide state the send page and the coin selection share (coin control,
// pay amounts, fee settings, lite mode, debug flag, the mixing denominations) reset. The
// destructor puts every global back as it found it.
#ifndef ZORVANE_TEST_QT_SEND_GROUND_H
#define ZORVANE_TEST_QT_SEND_GROUND_H

#include "options_ground.h"
#include "wallet_ground.h"

#include "key/key.h"
#include "primitives/transaction.h"
#include "util/amount.h"

#include <QString>

#include <memory>
#include <vector>

class OptionsModel;
class PlatformStyle;
class WalletModel;

class SendGround
{
public:
    SendGround();
    ~SendGround();
    SendGround(const SendGround&) = delete;
    SendGround& operator=(const SendGround&) = delete;

    WalletGround& Chain() { return *wallet; }
    CWallet& Wallet() { return wallet->Wallet(); }
    OptionsModel& Options() { return *options; }
    WalletModel& Model() { return *model; }
    const PlatformStyle* Style() const { return style.get(); }

    // The key the coins of Receive go to, and its address.
    const CKey& Key() const { return key; }
    QString Address() const { return WalletGround::AddressOf(key); }
    // A confirmed coin of value to Key(); its outpoint.
    COutPoint Receive(CAmount value, const CScript* script = nullptr);
    // Turns the options' coin control features on or off (emitting the options' signal).
    void SetCoinControlFeatures(bool on);

private:
    OptionsGround settings;
    std::unique_ptr<WalletGround> wallet;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    std::unique_ptr<const PlatformStyle> style;
    CKey key;

    CFeeRate savedPayTxFee;
    unsigned int savedConfirmTarget;
    bool savedSendFree;
    bool savedLiteMode;
    bool savedDebug;
    std::vector<CAmount> savedDenominations;
};

#endif // ZORVANE_TEST_QT_SEND_GROUND_H
