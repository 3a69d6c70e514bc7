/*
 * Drives the graphical program from start to exit, with the node's slow work on a second thread.
 * Options model and window must be created before requestInitialize(), because initializeResult()
 * uses both. Requests leave as signals to the core object, whose answers come back as slots here:
 * a good start builds the client and wallet models and shows the window, a failed one quits.
 * Shutdown and restart both release those models before the core is asked to act. The destructor
 * then stops the thread and deletes what remains.
 */
#include "qt/ferrox_application.h"

#include "qt/client_model.h"
#include "qt/ferrox_gui.h"
#include "qt/help_message_dialog.h"
#include "qt/options_model.h"
#include "qt/payment_steps.h"
#include "qt/platform_style.h"
#include "qt/splash_screen.h"
#include "qt/wallet_model.h"
#include "rpc/server.h"
#include "util/arguments.h"
#include "wallet/wallet.h"

#include <QDebug>
#include <QMessageBox>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <cstdlib>

FerroxApplication::FerroxApplication(int& argc, char** argv, CoreSteps coreStepsIn)
    : QApplication(argc, argv), coreThread(nullptr), executor(nullptr), optionModel(nullptr), clientModelPtr(nullptr),
      window(nullptr), pollShutdownTimer(nullptr), walletModel(nullptr), returnValue(0), platformStylePtr(nullptr),
      coreSteps(std::move(coreStepsIn)), restartForwarded(false)
{
    // releaseModels() hides the main window while the core is still working; with Qt's default,
    // losing the last visible window could end the event loop before the core has answered.
    setQuitOnLastWindowClosed(false);
    const QString platformName = QString::fromStdString(GetArgString("-uiplatform", FerroxGUI::defaultUiPlatform));
    platformStylePtr = PlatformStyle::instantiate(platformName);
    // An unknown "-uiplatform" name falls back to "other"; if that fails too, the program ends
    // here, so later code can use the pointer unchecked.
    if (!platformStylePtr) platformStylePtr = PlatformStyle::instantiate(QStringLiteral("other"));
    if (!platformStylePtr) qFatal("FerroxApplication: no platform style");
}

FerroxApplication::~FerroxApplication()
{
    if (coreThread) {
        qDebug() << __func__ << ": Stopping thread";
        Q_EMIT stopThread();
        // Waits for the thread to end before anything else is torn down. The QThread is a child of
        // this object, and destroying one that still runs aborts the program.
        coreThread->wait();
        qDebug() << __func__ << ": Stopped thread";
    }
    delete window;
    window = nullptr;

    QSettings settings;
    // The reset waits until the window is gone, and must precede the deletion of optionModel,
    // which holds the flag.
    if (optionModel && optionModel->resetSettings) {
        settings.clear();
        settings.sync();
    }
    delete optionModel;
    optionModel = nullptr;
    delete platformStylePtr;
    platformStylePtr = nullptr;
}

void FerroxApplication::createPaymentServer()
{
    PaymentSteps::startServer(this);
}

void FerroxApplication::createOptionsModel(bool resetSettings)
{
    optionModel = new OptionsModel(nullptr, resetSettings);
}

void FerroxApplication::createSplashScreen(const NetworkStyle* networkStyle)
{
    auto* splash = new SplashScreen(Qt::WindowFlags(), networkStyle);
    splash->show();
    // No pointer to the splash screen is kept: these signals are how it learns that start-up is
    // over or that a shutdown was requested before that.
    connect(this, &FerroxApplication::splashFinished, splash, &SplashScreen::slotFinish);
    connect(this, &FerroxApplication::requestedShutdown, splash, &QWidget::close);
}

void FerroxApplication::createWindow(const NetworkStyle* networkStyle)
{
    window = new FerroxGUI(platformStylePtr, networkStyle, nullptr);
    connect(window, &FerroxGUI::quitRequested, this, &QApplication::quit);
    connect(window, &FerroxGUI::requestedRestart, this, &FerroxApplication::restartRequested);
    // As a child of the window the timer dies with it. It polls five times a second until
    // releaseModels() stops it.
    pollShutdownTimer = new QTimer(window);
    connect(pollShutdownTimer, &QTimer::timeout, window, &FerroxGUI::detectShutdown);
    pollShutdownTimer->start(200);
}

void FerroxApplication::startThread()
{
    // Both requestInitialize() and requestShutdown() call this, so a shutdown works even if
    // initialization was never requested, and a second call changes nothing.
    if (coreThread) return;
    coreThread = new QThread(this);
    // Created without a parent, because Qt does not move an object that has one to another thread.
    // Once moved, its slots run on the core thread and signals between the two sides are queued.
    executor = new FerroxCore(coreSteps);
    executor->moveToThread(coreThread);

    connect(executor, &FerroxCore::initializeResult, this, &FerroxApplication::initializeResult);
    connect(executor, &FerroxCore::shutdownResult, this, &FerroxApplication::shutdownResult);
    connect(executor, &FerroxCore::runawayException, this, &FerroxApplication::handleRunawayException);
    connect(this, &FerroxApplication::requestedInitialize, executor, &FerroxCore::initialize);
    connect(this, &FerroxApplication::requestedShutdown, executor, &FerroxCore::shutdown);
    connect(this, &FerroxApplication::requestedRestart, executor, &FerroxCore::restart);
    connect(this, &FerroxApplication::stopThread, executor, &QObject::deleteLater);
    connect(this, &FerroxApplication::stopThread, coreThread, &QThread::quit);
    coreThread->start();
}

void FerroxApplication::requestInitialize()
{
    qDebug() << __func__ << ": Requesting initialize";
    startThread();
    Q_EMIT requestedInitialize();
}

void FerroxApplication::releaseModels()
{
    // The program ends (or restarts): a console command that polls the RPC run flag (generate)
    // ends at once instead of holding up the release of the console.
    InterruptRPC();
    if (pollShutdownTimer) pollShutdownTimer->stop();
    if (window) {
        window->hide();
        // The window lets go of the models before they are deleted below, or it would be left with
        // dangling pointers. Both pointers are then cleared, so a second call, such as a shutdown
        // after a restart request, does no harm.
        window->setClientModel(nullptr);
        window->removeAllWallets();
    }
    delete walletModel;
    walletModel = nullptr;
    delete clientModelPtr;
    clientModelPtr = nullptr;
}

void FerroxApplication::restartRequested(QStringList args)
{
    if (restartForwarded) return;
    restartForwarded = true;
    releaseModels();
    Q_EMIT requestedRestart(args);
}

void FerroxApplication::requestShutdown()
{
    // Comes before releaseModels(), which hides the main window that this one is centred on.
    shutdownWindow.reset(ShutdownWindow::showCentredOn(window));
    qDebug() << __func__ << ": Requesting shutdown";
    startThread();
    releaseModels();
    // Sent last: the core thread may start on it at once, in parallel with this one, so the models
    // must already be gone.
    Q_EMIT requestedShutdown();
}

bool FerroxApplication::coreHasShutDown() const
{
    return executor != nullptr && executor->hasShutDown();
}

void FerroxApplication::initializeResult(int retval)
{
    qDebug() << __func__ << ": Initialization result: " << retval;
    // Nonzero means success here, the reverse of an exit code: a retval of 1 gives exit code 0,
    // and a retval of 0 gives 1 and quits.
    returnValue = retval ? 0 : 1;
    if (!retval) {
        quit();
        return;
    }
    qWarning() << "Platform customization:" << platformStylePtr->getName();
    clientModelPtr = new ClientModel(optionModel);
    window->setClientModel(clientModelPtr);
    // Without a wallet walletModel stays null, and is passed on as null to connectWindow below.
    if (pwalletMain) {
        walletModel = new WalletModel(platformStylePtr, pwalletMain.get(), optionModel);
        window->addWallet(FerroxGUI::defaultWalletName, walletModel);
        window->setCurrentWallet(FerroxGUI::defaultWalletName);
    }
    if (GetArgBool("-min", false)) {
        window->showMinimized();
    } else {
        window->show();
    }
    // Sent once the main window has been shown, so the splash screen has a window to give way to.
    Q_EMIT splashFinished(window);
    PaymentSteps::connectWindow(window, optionModel, walletModel);
}

void FerroxApplication::shutdownResult(int retval)
{
    // The result is only logged; the exit code stays as initializeResult() set it.
    qDebug() << __func__ << ": Shutdown result: " << retval;
    quit();
}

void FerroxApplication::handleRunawayException(const QString& message)
{
    QMessageBox::critical(nullptr, QStringLiteral("Runaway exception"),
                          FerroxGUI::tr("A fatal error occurred. Zorvane Core can no longer continue safely and "
                                        "will quit.") +
                              QStringLiteral("\n\n") + message);
    // Ends the process without running destructors or exit handlers, which could touch state the
    // exception left broken. No ordered shutdown takes place.
    std::_Exit(EXIT_FAILURE);
}

quintptr FerroxApplication::mainWindowHandle() const
{
    return window ? quintptr(window->winId()) : 0;
}
