/*
 * Keeps one constant record for each network and a pointer to the one in use.
 * ChainNameFromCommandLine turns the parsed flags into a chain name, SelectBaseParams looks up its
 * record, and BaseParams() then returns that record, so the options must be parsed and a network
 * selected first.
 */
#include "util/base_chain_params.h"

#include "util/arguments.h"
#include "util/translation.h"

#include <cassert>
#include <stdexcept>

const std::string CBaseChainParams::MAIN = "main";
const std::string CBaseChainParams::TESTNET = "test";
const std::string CBaseChainParams::REGTEST = "regtest";

namespace {
const CBaseChainParams mainBaseParams(7998, "");
// The chain name "test" and the directory "testnet3" differ, so one cannot stand in for the other.
const CBaseChainParams testNetBaseParams(17998, "testnet3");
const CBaseChainParams regTestBaseParams(18332, "regtest");

// Null until the first successful SelectBaseParams; it points at one of the static records above,
// so nothing is ever freed.
const CBaseChainParams* pCurrentBaseParams = nullptr;
} // namespace

const CBaseChainParams& BaseParams()
{
    assert(pCurrentBaseParams);
    return *pCurrentBaseParams;
}

const CBaseChainParams& BaseParams(const std::string& chain)
{
    if (chain == CBaseChainParams::MAIN) return mainBaseParams;
    if (chain == CBaseChainParams::TESTNET) return testNetBaseParams;
    if (chain == CBaseChainParams::REGTEST) return regTestBaseParams;
    throw std::runtime_error("BaseParams: Unknown chain " + chain + ".");
}

// The lookup finishes before the assignment, so a throw leaves the pointer untouched.
void SelectBaseParams(const std::string& chain) { pCurrentBaseParams = &BaseParams(chain); }

bool AreBaseParamsConfigured() { return pCurrentBaseParams != nullptr; }

std::string ChainNameFromCommandLine()
{
    const bool regTest = GetArgBool("-regtest", false);
    const bool testNet = GetArgBool("-testnet", false);
    // Without this check -regtest would silently win. Values count, not presence: "-regtest
    // -testnet=0" passes and gives "regtest".
    if (regTest && testNet) throw std::runtime_error("Invalid combination of -regtest and -testnet.");
    if (regTest) return CBaseChainParams::REGTEST;
    if (testNet) return CBaseChainParams::TESTNET;
    return CBaseChainParams::MAIN;
}

void AppendParamsHelpMessages(std::string& strUsage, bool debugHelp)
{
    strUsage += FormatHelpGroup(TranslateText("Chain selection options:"));
    strUsage += FormatHelpOption("-testnet", TranslateText("Use the test chain"));
    // Only the help text depends on debugHelp; the flag itself works either way.
    if (debugHelp) {
        strUsage += FormatHelpOption("-regtest",
                                     "Enter regression test mode, which uses a special chain in which blocks can be "
                                     "solved instantly. This is intended for regression testing tools and app "
                                     "development.");
    }
}
