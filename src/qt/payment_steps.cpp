/*
 * Keeps the program's one payment server behind free functions and wires it to the window and
 * wallet. The command-line steps use static calls and need no server; startServer creates it, and
 * connectWindow then links the signals, or does nothing while no server exists. The functions that
 * need the server share one guarded pointer, which turns null when the server is deleted.
 */
#include "qt/payment_steps.h"

#include "qt/ferrox_gui.h"
#include "qt/payment_server.h"
#include "qt/wallet_model.h"
#include "wallet/wallet.h"

#include <QPointer>
#include <QTimer>

#include <google/protobuf/stubs/common.h>

namespace PaymentSteps {

namespace {

QPointer<PaymentServer>& TheServer()
{
    static QPointer<PaymentServer> paymentServer;
    return paymentServer;
}

} // namespace

void parseCommandLine(int argc, char* argv[])
{
    PaymentServer::ipcParseCommandLine(argc, argv);
}

bool handOverToRunningInstance()
{
    return PaymentServer::ipcSendCommandLine();
}

void startServer(QObject* app)
{
    // The parent app owns the server; the pointer held here only watches it.
    TheServer() = new PaymentServer(app, true);
    // The program's one server goes at exit, and the payment protocol with it.
    QObject::connect(TheServer().data(), &QObject::destroyed, [] { google::protobuf::ShutdownProtobufLibrary(); });
}

PaymentServer* server()
{
    return TheServer();
}

void connectWindow(FerroxGUI* window, OptionsModel* optionsModel, WalletModel* walletModel)
{
    PaymentServer* paymentServer = TheServer();
    if (!paymentServer) return;
    PaymentServer::LoadRootCAs();
    paymentServer->setOptionsModel(optionsModel);
    if (walletModel) {
        QObject::connect(walletModel, &WalletModel::coinsSent, paymentServer, &PaymentServer::fetchPaymentACK);
    }
    QObject::connect(paymentServer, &PaymentServer::receivedPaymentRequest, window, &FerroxGUI::handlePaymentRequest);
    QObject::connect(window, &FerroxGUI::receivedURI, paymentServer, &PaymentServer::handleURIOrFile);
    QObject::connect(paymentServer, &PaymentServer::message, window,
                     qOverload<const QString&, const QString&, unsigned int>(&FerroxGUI::message));
    // Saved items are handled at uiReady, so the connections above must exist first or the
    // resulting signals would reach nobody.
    QTimer::singleShot(100, paymentServer, &PaymentServer::uiReady);
}

} // namespace PaymentSteps
