// The payment-request steps of the graphical program's start-up, as one seam. For now the program
// runs without payment requests: no payment argument selects a network, nothing is handed to a
// running instance, no local server listens, and the main window gets no payment connections.
// GUI thread.
#ifndef ZORVANE_QT_PAYMENT_STEPS_H
#define ZORVANE_QT_PAYMENT_STEPS_H

class FerroxGUI;
class OptionsModel;
class QObject;

namespace PaymentSteps {

// Collects the payment arguments of the command line (after the network was selected).
void parseCommandLine(int argc, char* argv[]);
// True when the arguments went to a running instance (the process then ends with 0).
bool handOverToRunningInstance();
// The single-instance server, a child of app.
void startServer(QObject* app);
// After a successful start-up: the window's payment connections and the ready call.
void connectWindow(FerroxGUI* window, OptionsModel* optionsModel);

} // namespace PaymentSteps

#endif // ZORVANE_QT_PAYMENT_STEPS_H
