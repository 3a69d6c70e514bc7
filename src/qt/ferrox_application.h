// FerroxApplication: the graphical program's QApplication. It owns every top-level GUI object
// (options model, main window, client model, shutdown window, platform style), creates the core
// thread with its FerroxCore, and turns start-up and shutdown results into the program's visible
// state and exit code. Requests and results cross to the core thread as queued signals only.
// GUI thread only.
#ifndef ZORVANE_QT_FERROX_APPLICATION_H
#define ZORVANE_QT_FERROX_APPLICATION_H

#include "qt/ferrox_core.h"

#include <QApplication>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class ClientModel;
class FerroxGUI;
class NetworkStyle;
class OptionsModel;
class PlatformStyle;
class QThread;
class QTimer;
class WalletModel;

class FerroxApplication : public QApplication
{
    Q_OBJECT

public:
    // coreSteps: the node calls of the core object (the real node unless a test gives others).
    FerroxApplication(int& argc, char** argv, CoreSteps coreSteps = CoreSteps::Node());
    ~FerroxApplication() override;

    void createPaymentServer();
    // resetSettings: "-resetguisettings" given.
    void createOptionsModel(bool resetSettings);
    void createSplashScreen(const NetworkStyle* networkStyle);
    void createWindow(const NetworkStyle* networkStyle);
    void requestInitialize();
    // Shows the shutdown window, releases the models and asks the core thread to shut down.
    void requestShutdown();
    // Whether the core thread has finished the ordered shutdown.
    bool coreHasShutDown() const;
    // 0 without a main window.
    quintptr mainWindowHandle() const;
    int getReturnValue() const { return returnValue; }

    OptionsModel* optionsModel() const { return optionModel; }
    FerroxGUI* mainWindow() const { return window; }
    ClientModel* clientModel() const { return clientModelPtr; }
    const PlatformStyle* platformStyle() const { return platformStylePtr; }

public Q_SLOTS:
    void initializeResult(int retval);
    void shutdownResult(int retval);
    // Shows the fatal-error box, then ends the process with status 1.
    void handleRunawayException(const QString& message);
    // The window's restart request: the models are released first (the restart destroys what
    // they poll), then the core restarts. Only the first request counts.
    void restartRequested(QStringList args);

Q_SIGNALS:
    void requestedInitialize();
    void requestedShutdown();
    void requestedRestart(QStringList args);
    void stopThread();
    void splashFinished(QWidget* window);

private:
    void startThread();
    // Detaches and deletes the wallet and client models (the window hidden, the poll stopped).
    void releaseModels();

    QThread* coreThread;
    FerroxCore* executor;
    OptionsModel* optionModel;
    ClientModel* clientModelPtr;
    FerroxGUI* window;
    QTimer* pollShutdownTimer;
    WalletModel* walletModel;
    int returnValue;
    const PlatformStyle* platformStylePtr;
    std::unique_ptr<QWidget> shutdownWindow;
    CoreSteps coreSteps;
    bool restartForwarded;
};

#endif // ZORVANE_QT_FERROX_APPLICATION_H
