/*
 * Takes the graphical program from process entry to exit code. GuiMain runs a fixed sequence in
 * which later steps rely on earlier ones: arguments are parsed before they are queried, the Qt
 * application exists before the first message box, and the network is selected before its style is
 * looked up. Help, a refused configuration and a request handed to a running instance return
 * early. Otherwise RunNode creates the window, starts the node and runs the event loop twice, once
 * for normal use and once for the shutdown.
 */
#include "qt/gui_main.h"

#include "chainparams/chainparams.h"
#include "node/console_ui.h"
#include "node/logging_setup.h"
#include "node/masternode_startup_hooks.h"
#include "node/node_layers.h"
#include "node/parameter_interaction.h"
#include "qt/application_glue.h"
#include "qt/ferrox_application.h"
#include "qt/help_message_dialog.h"
#include "qt/intro.h"
#include "qt/network_style.h"
#include "qt/payment_steps.h"
#include "qt/resources.h"
#include "qt/splash_screen.h"
#include "qt/tooltip_filter.h"
#include "qt/win_shutdown_monitor.h"
#include "util/amount.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/process.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <QMessageBox>
#include <QTranslator>
#ifndef QT_NO_SSL
#include <QSslConfiguration>
#endif

#include <boost/filesystem/operations.hpp>

#include <exception>
#include <memory>

namespace {

// The early start-up errors: before any window exists, so the box has no parent.
int StartupErrorBox(const QString& text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Zorvane"), text);
    return 1;
}

// The organisation and application names decide where a default-constructed QSettings keeps its
// values, so this must run before Intro::selectDataDirectory reads the remembered directory.
void PrepareQt()
{
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#ifndef QT_NO_SSL
    QSslConfiguration sslconf = QSslConfiguration::defaultConfiguration();
    sslconf.setProtocol(QSsl::TlsV1_0OrLater);
    QSslConfiguration::setDefaultConfiguration(sslconf);
#endif
    // Arguments of queued signals are copied through the meta-type system. Without these
    // registrations Qt drops a queued call that carries one of these types.
    qRegisterMetaType<bool*>("bool*");
    qRegisterMetaType<CAmount>("CAmount");
    qRegisterMetaType<std::function<void(void)>>("std::function<void(void)>");
    QApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QApplication::setOrganizationDomain(QStringLiteral("zorvane.org"));
    QApplication::setApplicationName(QStringLiteral("Zorvane-Qt"));
}

bool IsHelpRequest()
{
    return IsArgSet("-?") || IsArgSet("-h") || IsArgSet("-help") || IsArgSet("-version");
}

// Data directory, configuration file and network, each refusal a box. 0 when all are in place.
int ReadConfiguration()
{
    if (!boost::filesystem::is_directory(GetDataDirectory(false))) {
        return StartupErrorBox(QObject::tr("Error: Specified data directory \"%1\" does not exist.")
                                   .arg(QString::fromStdString(GetArgString("-datadir", ""))));
    }
    try {
        ReadConfigFileArgs();
    } catch (const std::exception& e) {
        return StartupErrorBox(QObject::tr("Error: Cannot parse configuration file: %1. Only use key=value syntax.")
                                   .arg(QString::fromStdString(e.what())));
    }
    // Follows the configuration file, so that arguments read from it are in place when the chain
    // name is worked out.
    try {
        SelectParams(ChainNameFromCommandLine());
    } catch (const std::exception& e) {
        return StartupErrorBox(QObject::tr("Error: %1").arg(QString::fromStdString(e.what())));
    }
    return 0;
}

// The window, the node's start-up on the core thread, both event loops and the exit code.
int RunNode(FerroxApplication& app, const NetworkStyle* networkStyle)
{
    try {
        app.createWindow(networkStyle);
        app.requestInitialize();
        WinShutdownMonitor::registerShutdownBlockReason(QObject::tr("Zorvane didn't yet exit safely..."),
                                                        app.mainWindowHandle());
        app.exec();
        // Sent after the first loop has ended; the loop below has to run again for the result to
        // be delivered.
        app.requestShutdown();
        // The second loop lasts until the ordered shutdown is done: after a restart the core's own
        // request to quit, queued behind its first result, can end the loop before that.
        do {
            app.exec();
        } while (!app.coreHasShutDown());
        return ProcessExitStatus(app.getReturnValue() == 0);
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, "Runaway exception");
        app.handleRunawayException(QString::fromStdString(GetStatusWarning()));
    } catch (...) {
        PrintExceptionReport(nullptr, "Runaway exception");
        app.handleRunawayException(QString::fromStdString(GetStatusWarning()));
    }
    // Reached after an exception, if handleRunawayException returns.
    return 1;
}

} // namespace

int GuiMain(int argc, char* argv[])
{
    SetupProcessEnvironment();
    InstallNodeLayers();
    // Comes before the application object, because Qt removes the arguments it recognises from
    // argv when that is built.
    ParseCommandLine(argc, argv);
    InitZorvaneResources();

    FerroxApplication app(argc, argv);
    PrepareQt();

    // Qt does not take ownership of installed translators, so they live here until GuiMain
    // returns. Both initTranslations calls fill the same four objects.
    QTranslator qtTranslatorBase, qtTranslator, translatorBase, translator;
    initTranslations(qtTranslatorBase, qtTranslator, translatorBase, translator);
    translationHook.Translate.connect(QtTranslate);

    // Answered before the data directory is chosen, so asking for help neither opens the chooser
    // nor needs a configuration. With both -help and -version given, the about box wins.
    if (IsHelpRequest()) {
        HelpMessageDialog help(nullptr, IsArgSet("-version") ? HelpMessageDialog::about : HelpMessageDialog::cmdline);
        help.showModal();
        return 0;
    }

    // May set -datadir, which ReadConfiguration then checks, or end the process when the chooser
    // is cancelled.
    Intro::selectDataDirectory();
    if (const int rv = ReadConfiguration()) return rv;

    PaymentSteps::parseCommandLine(argc, argv);
    // Owned here and lent as a raw pointer to the splash screen and RunNode, so it must outlive
    // both.
    std::unique_ptr<const NetworkStyle> networkStyle(
        NetworkStyle::instantiate(QString::fromStdString(Params().NetworkIDString())));
    if (!networkStyle) qFatal("GuiMain: no style for the selected network");
    // Repeated because a -lang in the configuration file was not yet known at the first call.
    initTranslations(qtTranslatorBase, qtTranslator, translatorBase, translator);

    std::string strError;
    if (!MasternodeLayer()->ReadMasternodeConfig(strError)) {
        return StartupErrorBox(
            QObject::tr("Error reading masternode configuration file: %1").arg(QString::fromStdString(strError)));
    }
    // Tested before this process creates its own payment server.
    if (PaymentSteps::handOverToRunningInstance()) return 0;

    app.createPaymentServer();
    app.installEventFilter(new GUIUtil::ToolTipToRichTextFilter(80, &app));
    WinShutdownMonitor::install(&app);
    qInstallMessageHandler(DebugMessageHandler);

    InitLogging();
    InitParameterInteraction();
    app.createOptionsModel(IsArgSet("-resetguisettings"));
    uiInterface.InitMessage.connect(ConsoleInitMessage);

    // -min suppresses the splash screen even when -splash is set.
    if (GetArgBool("-splash", true) && !GetArgBool("-min", false)) app.createSplashScreen(networkStyle.get());
    return RunNode(app, networkStyle.get());
}
