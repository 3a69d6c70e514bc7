// NocmixConfig: the dialog of the three mixing presets. Each button stores 1000 coins and its
// rounds (2, 8 or 16) in the GUI settings, so that they hold after a restart, and in the running
// mixing client, so that they hold at once; it confirms the choice in a message box and closes.
// Closing it otherwise changes nothing. GUI thread only; the options model is not told (its
// change signals do not fire), the overview page reads the values at its next refresh.
#ifndef ZORVANE_QT_NOCMIX_CONFIG_H
#define ZORVANE_QT_NOCMIX_CONFIG_H

#include <QDialog>

class WalletModel;

namespace Ui {
class NocmixConfig;
}

class NocmixConfig : public QDialog
{
    Q_OBJECT

public:
    explicit NocmixConfig(QWidget* parent = nullptr);
    ~NocmixConfig() override;

    // Not owned; its options model gives the unit of the confirmation (coins without one).
    void setModel(WalletModel* model);

private Q_SLOTS:
    void clickBasic();
    void clickHigh();
    void clickMax();

private:
    // Settings first, then the client, rounds before the amount (the mixing thread reads both).
    // The flag is not used.
    void applyPreset(bool enabled, int coins, int rounds);
    // The preset's settings, its confirmation with %1 the amount in the display unit, then close.
    void choosePreset(int rounds, const QString& confirmation);

    Ui::NocmixConfig* ui;
    WalletModel* model = nullptr;
};

#endif // ZORVANE_QT_NOCMIX_CONFIG_H
