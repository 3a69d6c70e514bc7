#include "node/daemon.h"

#include "chainparams/chainparams.h"
#include "masternode/masternode_layer.h"
#include "node/console_ui.h"
#include "node/help_text.h"
#include "node/init.h"
#include "node/logging_setup.h"
#include "node/masternode_startup_hooks.h"
#include "node/node_layers.h"
#include "node/parameter_interaction.h"
#include "node/shutdown_stages.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/client_version.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/log.h"
#include "util/process.h"
#include "util/scheduler.h"
#include "util/shutdown.h"
#include "util/time.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// The payment URIs a command line may carry (handed on, not run as commands).
const char* const PAYMENT_URI_PREFIX = "ZORVANE:";

void PrintTo(FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::string UsageText()
{
    std::string strUsage =
        TranslateText("Zorvane Daemon") + " " + TranslateText("version") + " " + FormatBuildVersion() + "\n";
    if (IsArgSet("-version")) {
        strUsage += LicenseInfo();
    } else {
        strUsage += "\n" + TranslateText("Usage:") + "\n" + "  zorvaned [options]                     " +
                    TranslateText("Start Zorvane Core Daemon") + "\n";
        strUsage += "\n" + HelpMessage(HMM_DAEMON);
    }
    return strUsage;
}

// "-help-debug" alone asks for the help too (with the debugging entries): it must never start a node.
bool IsHelpOrVersionRequest()
{
    return IsArgSet("-?") || IsArgSet("-h") || IsArgSet("-help") || IsArgSet("-help-debug") || IsArgSet("-version");
}

// An argument that is neither an option nor a payment URI: the daemon is no RPC client.
bool IsStrayArgument(const std::string& arg)
{
    if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) return false;
    return boost::algorithm::to_upper_copy(arg).compare(0, std::char_traits<char>::length(PAYMENT_URI_PREFIX),
                                                        PAYMENT_URI_PREFIX) != 0;
}

// Steps 5 to 10 of the entry: data directory, configuration, network, masternode configuration
// and the arguments. False after the reason went to standard error.
bool ReadConfiguration(int argc, char* argv[])
{
    const bool fDatadirGiven = IsArgSet("-datadir");
    if (fDatadirGiven && !boost::filesystem::is_directory(GetDataDirectory(false))) {
        PrintTo(stderr, FormatToString("Error: Specified data directory \"%s\" does not exist.\n",
                                       GetArgString("-datadir", "")));
        return false;
    }
    try {
        ReadConfigFileArgs();
    } catch (const std::exception& e) {
        PrintTo(stderr, FormatToString("Error reading configuration file: %s\n", e.what()));
        return false;
    }
    if (!fDatadirGiven && !boost::filesystem::is_directory(GetDataDirectory(false))) {
        PrintTo(stderr, FormatToString("Error: Specified data directory \"%s\" from config file does not exist.\n",
                                       GetArgString("-datadir", "")));
        return false;
    }
    try {
        SelectParams(ChainNameFromCommandLine());
    } catch (const std::exception& e) {
        PrintTo(stderr, FormatToString("Error: %s\n", e.what()));
        return false;
    }
    std::string strError;
    if (!MasternodeLayer()->ReadMasternodeConfig(strError)) {
        PrintTo(stderr, FormatToString("Error reading masternode configuration file: %s\n", strError));
        return false;
    }
    for (int i = 1; i < argc; i++) {
        if (IsStrayArgument(argv[i])) {
            PrintTo(stderr, "Error: There is no RPC client functionality in zorvaned anymore. Use the zorvane-cli "
                            "utility instead.\n");
            std::exit(EXIT_FAILURE);
        }
    }
    return true;
}

bool InstallSeams(const StartupSeamInstaller& installSeams)
{
    std::string strError;
    if (!installSeams || installSeams(strError)) return true;
    PrintTo(stderr, FormatToString("Error: %s\n", strError));
    return false;
}

// Whether start-up showed an error, as a message or a question with the error icon. A start-up
// that ended without one was stopped by a shutdown request (a signal, -stopafterblockimport).
// Its handlers run before the console's, whose answer stays the answer of the signals.
class StartupErrorWatch
{
public:
    StartupErrorWatch()
    {
        box = uiInterface.ShowMessageBox.connect(
            [this](const std::string&, const std::string&, uint32_t style) { return Note(style); },
            boost::signals2::at_front);
        question = uiInterface.AskQuestion.connect(
            [this](const std::string&, const std::string&, const std::string&, uint32_t style) { return Note(style); },
            boost::signals2::at_front);
    }

    bool ErrorShown() const { return fErrorShown; }

private:
    bool Note(uint32_t style)
    {
        if (style & CClientUIInterface::STYLE_ICON_ERROR) fErrorShown = true;
        return false;
    }

    std::atomic<bool> fErrorShown{false};
    boost::signals2::scoped_connection box;
    boost::signals2::scoped_connection question;
};

// After start-up, successful or not: every thread is asked to stop and joined before the
// ordered shutdown frees what the threads use.
void StopNode(boost::thread_group& threadGroup)
{
    StartShutdown();
    WaitForShutdown(&threadGroup);
    Shutdown();
}

} // namespace

void WaitForShutdown(boost::thread_group* threadGroup)
{
    while (!ShutdownRequested()) SleepMilliseconds(200);
    if (threadGroup) {
        Interrupt(*threadGroup);
        threadGroup->join_all();
    }
}

bool AppInit(int argc, char* argv[], const StartupSeamInstaller& installSeams)
{
    boost::thread_group threadGroup;
    CScheduler scheduler;

    ParseCommandLine(argc, argv);
    if (IsHelpOrVersionRequest()) {
        PrintTo(stdout, UsageText());
        return true;
    }

    try {
        if (!ReadConfiguration(argc, argv) || !InstallSeams(installSeams)) return false;
        SetBoolArgIfUnset("-server", true);
        InitLogging();
        InitParameterInteraction();

        StartupErrorWatch watch;
        const bool fStarted = AppInit2(threadGroup, scheduler);
        const bool fStoppedByRequest = !fStarted && ShutdownRequested() && !watch.ErrorShown();
        if (fStarted) WaitForShutdown(nullptr);
        StopNode(threadGroup);
        return fStarted || fStoppedByRequest;
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, "AppInit()");
    } catch (...) {
        PrintExceptionReport(nullptr, "AppInit()");
    }
    StopNode(threadGroup);
    return false;
}

int DaemonMain(int argc, char* argv[], const StartupSeamInstaller& installSeams)
{
    SetupProcessEnvironment();
    ConnectConsoleUI();
    InstallNodeLayers();
    const bool fRanAsAsked = AppInit(argc, argv, installSeams);
    return ProcessExitStatus(fRanAsAsked);
}
