// The payment steps of the graphical program's start-up, as one seam: the command line's payment
// arguments may select the network and go to a running instance, the single-instance payment
// server listens, and after a successful start-up the server is wired to the window and wallet.
// GUI thread.
#ifndef ZORVANE_QT_PAYMENT_STEPS_H
#define ZORVANE_QT_PAYMENT_STEPS_H

class FerroxGUI;
class OptionsModel;
class PaymentServer;
class QObject;
class WalletModel;

namespace PaymentSteps {

// Collects the payment arguments of the command line (after the network was selected).
void parseCommandLine(int argc, char* argv[]);
// True when the arguments went to a running instance (the process then ends with 0).
bool handOverToRunningInstance();
// The single-instance payment server, a child of app (which owns it).
void startServer(QObject* app);
// The server made by startServer; null before it (or after its owner went).
PaymentServer* server();
// After a successful start-up: the trust roots, the options model, the window's and the wallet
// model's connections (walletModel may be null), and uiReady 100 ms later.
void connectWindow(FerroxGUI* window, OptionsModel* optionsModel, WalletModel* walletModel);

} // namespace PaymentSteps

#endif // ZORVANE_QT_PAYMENT_STEPS_H
