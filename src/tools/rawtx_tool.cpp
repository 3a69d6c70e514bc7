/*
 * Runs the transaction tool from its arguments to its exit status. AppInitRawTx must come first:
 * it parses the options, selects the network and sets fCreateEmptyTx, on which the later steps
 * depend. CommandLineRawTx then gets the starting transaction, sends each remaining argument
 * through MutateTx together with one shared register map, and prints the result once at the end.
 * RawTxToolMain joins the two and turns exceptions into status 1.
 */
#include "tools/rawtx_tool.h"

#include "chainparams/chainparams.h"
#include "primitives/transaction.h"
#include "textforms/tx_hex.h"
#include "textforms/tx_json.h"
#include "tools/rawtx_commands.h"
#include "tools/rawtx_registers.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/client_version.h"
#include "util/log.h"
#include "util/process.h"
#include "util/translation.h"

#include <univalue.h>

#include <iostream>
#include <stdexcept>
#include <vector>

bool fCreateEmptyTx = false;

namespace {

// A '/' also starts a switch, so a leading argument of that form is skipped and not taken as the
// transaction.
bool IsSwitchChar(char c) { return c == '-' || c == '/'; }

std::string RawTxHeaderText()
{
    return TranslateText("Zorvane zorvane-tx utility version") + " " + FormatBuildVersion() + "\n\n" +
           TranslateText("Usage:") + "\n" + "  zorvane-tx [options] <hex-tx> [commands]  " +
           TranslateText("Update hex-encoded zorvane transaction") + "\n" +
           "  zorvane-tx [options] -create [commands]   " + TranslateText("Create hex-encoded zorvane transaction") +
           "\n\n";
}

std::string RawTxOptionsText()
{
    std::string strUsage = FormatHelpGroup(TranslateText("Options:"));
    strUsage += FormatHelpOption("-?", TranslateText("This help message"));
    strUsage += FormatHelpOption("-create", TranslateText("Create new, empty TX."));
    strUsage += FormatHelpOption("-json", TranslateText("Select JSON output"));
    strUsage += FormatHelpOption("-txid",
                                 TranslateText("Output only the hex-encoded transaction id of the resultant transaction."));
    AppendParamsHelpMessages(strUsage, true);
    return strUsage;
}

std::string RawTxCommandsText()
{
    std::string strUsage = FormatHelpGroup(TranslateText("Commands:"));
    strUsage += FormatHelpOption("delin=N", TranslateText("Delete input N from TX"));
    strUsage += FormatHelpOption("delout=N", TranslateText("Delete output N from TX"));
    strUsage += FormatHelpOption("in=TXID:VOUT", TranslateText("Add input to TX"));
    strUsage += FormatHelpOption("locktime=N", TranslateText("Set TX lock time to N"));
    strUsage += FormatHelpOption("nversion=N", TranslateText("Set TX version to N"));
    strUsage += FormatHelpOption("outaddr=VALUE:ADDRESS", TranslateText("Add address-based output to TX"));
    strUsage += FormatHelpOption("outdata=[VALUE:]DATA", TranslateText("Add data-based output to TX"));
    strUsage += FormatHelpOption("outscript=VALUE:SCRIPT", TranslateText("Add raw script output to TX"));
    strUsage += FormatHelpOption(
        "sign=SIGHASH-FLAGS",
        TranslateText("Add zero or more signatures to transaction") + ". " +
            TranslateText("This command requires JSON registers:") + TranslateText("prevtxs=JSON object") + ", " +
            TranslateText("privatekeys=JSON object") + ". " +
            TranslateText("See signrawtransaction docs for format of sighash flags, JSON objects."));
    return strUsage;
}

std::string RawTxRegisterCommandsText()
{
    std::string strUsage = FormatHelpGroup(TranslateText("Register Commands:"));
    strUsage += FormatHelpOption("load=NAME:FILENAME", TranslateText("Load JSON file FILENAME into register NAME"));
    strUsage += FormatHelpOption("set=NAME:JSON-STRING", TranslateText("Set register NAME to given JSON-STRING"));
    return strUsage;
}

// Standard input in chunks of 4096 bytes, trailing white space removed (leading white space
// stays and makes the hex undecodable).
std::string ReadStdin(std::istream& in)
{
    std::string ret;
    char buf[4096];
    while (!in.eof()) {
        in.read(buf, sizeof(buf));
        // gcount tells how much of the buffer is new. An input of 5000 bytes gives 4096 and then
        // 904, and the short read ends the loop; one of exactly 4096 needs a second read that
        // returns 0.
        const std::streamsize bread = in.gcount();
        ret.append(buf, static_cast<size_t>(bread));
        if (bread < static_cast<std::streamsize>(sizeof(buf))) break;
    }
    // Reaching the end sets the fail and eof bits on a short read, so only the bad bit is a real
    // read error.
    if (in.bad()) throw std::runtime_error("error reading stdin");
    // For "ab\n" the last kept character is at 1 and everything from 2 on is erased. Input of
    // white space only gives npos and becomes empty.
    const size_t end = ret.find_last_not_of(" \t\n\v\f\r");
    ret.erase(end == std::string::npos ? 0 : end + 1);
    return ret;
}

void OutputTx(const CTransaction& tx, std::ostream& out)
{
    // The order sets the priority: with both switches given, "-json" wins over "-txid".
    if (GetArgBool("-json", false)) {
        UniValue entry(UniValue::VOBJ);
        TxToUniv(tx, uint256(), entry);
        out << entry.write(4) << "\n";
    } else if (GetArgBool("-txid", false)) {
        out << tx.GetHash().GetHex() << "\n";
    } else {
        out << EncodeHexTx(tx) << "\n";
    }
}

// The transaction the commands start from and the index of the first command.
CMutableTransaction ReadSourceTx(const std::vector<std::string>& args, size_t& firstCommand, std::istream& in)
{
    // With "-create" there is no hex argument, so argument 0 is already a command. Otherwise
    // argument 0 is the transaction and the commands start at 1.
    if (fCreateEmptyTx) {
        firstCommand = 0;
        return CMutableTransaction();
    }
    if (args.empty()) throw std::runtime_error("too few parameters");
    // Standard input is read only for the argument "-", so the tool does not wait for input in
    // other cases.
    const std::string strHexTx = args[0] == "-" ? ReadStdin(in) : args[0];
    CTransaction txDecodeTmp;
    if (!DecodeHexTx(txDecodeTmp, strHexTx)) throw std::runtime_error("invalid transaction encoding");
    firstCommand = 1;
    return CMutableTransaction(txDecodeTmp);
}

} // namespace

std::string RawTxHelpText()
{
    return RawTxHeaderText() + RawTxOptionsText() + RawTxCommandsText() + RawTxRegisterCommandsText();
}

int AppInitRawTx(int argc, const char* const argv[], std::ostream& out, std::ostream& err)
{
    // The options must be parsed before anything below asks for one, including the choice of
    // network.
    ParseCommandLine(argc, argv);

    // The network decides the address prefixes of "outaddr" and the secret prefix of "sign".
    try {
        SelectParams(ChainNameFromCommandLine());
    } catch (const std::exception& e) {
        err << "Error: " << e.what() << "\n";
        return 1;
    }

    // Set before the early return of -1, because ReadSourceTx reads it later in the run.
    fCreateEmptyTx = GetArgBool("-create", false);

    // -1 is not an exit status but the sign to go on. A call without arguments falls through to
    // the help text and still ends as an error.
    if (argc >= 2 && !IsArgSet("-?") && !IsArgSet("-h") && !IsArgSet("-help")) return -1;

    out << RawTxHelpText();
    if (argc < 2) {
        err << "Error: too few parameters\n";
        return 1;
    }
    return 0;
}

int CommandLineRawTx(int argc, const char* const argv[], std::istream& in, std::ostream& out, std::ostream& err)
{
    // Skip the switches; a lone "-" (or "/") is not one.
    std::vector<std::string> args;
    // Starts behind the program name. Skipping stops at the first argument that is no switch, so
    // later ones starting with '-' are kept and treated as commands. An empty argument also stops
    // it.
    int first = 1;
    while (first < argc && IsSwitchChar(argv[first][0]) && argv[first][1] != '\0') ++first;
    for (int i = first; i < argc; ++i) args.emplace_back(argv[i]);

    std::string strPrint;
    try {
        size_t firstCommand = 0;
        CMutableTransaction tx = ReadSourceTx(args, firstCommand, in);
        // One map serves the whole loop, so what "set" or "load" stores is there for each later
        // "sign".
        RawTxRegisterMap registers;

        for (size_t i = firstCommand; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // Only the first '=' splits, so the value may contain more of them. Without one,
            // substr(0, npos) makes the whole argument the key and the value is empty.
            const size_t eqpos = arg.find('=');
            const std::string key = arg.substr(0, eqpos);
            const std::string value = eqpos == std::string::npos ? std::string() : arg.substr(eqpos + 1);
            MutateTx(tx, key, value, registers);
        }

        // Printing waits until each command has succeeded, so a failed run puts no partly edited
        // transaction on out.
        OutputTx(CTransaction(tx), out);
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return 1;
    } catch (...) {
        // What is not a std::exception is reported and rethrown; RawTxToolMain catches it and ends
        // with status 1.
        PrintExceptionReport(nullptr, "CommandLineRawTx()");
        throw;
    }
    return 0;
}

int RawTxToolMain(int argc, const char* const argv[])
{
    SetupProcessEnvironment();

    try {
        const int ret = AppInitRawTx(argc, argv, std::cout, std::cerr);
        // 0 and 1 are final statuses from the help or an error; -1 leads on to the commands.
        if (ret != -1) return ret;
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, "AppInitRawTx()");
        return 1;
    } catch (...) {
        PrintExceptionReport(nullptr, "AppInitRawTx()");
        return 1;
    }

    try {
        return CommandLineRawTx(argc, argv, std::cin, std::cout, std::cerr);
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, "CommandLineRawTx()");
    } catch (...) {
        PrintExceptionReport(nullptr, "CommandLineRawTx()");
    }
    // Reached only after one of the handlers above has reported an exception.
    return 1;
}
