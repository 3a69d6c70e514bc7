/*
 * Fills in options that other options imply. InitParameterInteraction runs its rules from top to
 * bottom; a soft set writes only an option that is still unset, so the user's value wins over a
 * rule, and an earlier rule wins over a later one. Later rules also read what earlier ones wrote,
 * so moving a rule can change the outcome. The liquidity provider, seed and check level rules
 * override or remove what the user gave.
 */
#include "node/parameter_interaction.h"

#include "chain/verify_db.h"
#include "net/local_address.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/strencodings.h"

#include <string>

namespace {

// The line must bring its own newline. It is passed as an argument, so a percent sign in it is not
// read as a format.
void LogInteraction(const std::string& line)
{
    LogPrintf("%s: parameter interaction: %s", "InitParameterInteraction", line);
}

// A soft set whose line is logged only when it wrote the value.
void SoftSet(const std::string& name, const std::string& value, const std::string& line)
{
    if (SetArgIfUnset(name, value)) LogInteraction(line);
}

void SoftSetBool(const std::string& name, bool value, const std::string& line)
{
    if (SetBoolArgIfUnset(name, value)) LogInteraction(line);
}

void ForceSet(const std::string& name, const std::string& value, const std::string& line)
{
    ForceSetArg(name, value);
    LogInteraction(line);
}

} // namespace

void InitParameterInteraction()
{
    // Listening is wanted when the user binds or runs a masternode, and not wanted when only the
    // named peers or a proxy are to be used.
    if (IsArgSet("-bind")) SoftSetBool("-listen", true, "-bind set -> setting -listen=1\n");
    if (IsArgSet("-whitebind")) SoftSetBool("-listen", true, "-whitebind set -> setting -listen=1\n");
    if (GetArgBool("-masternode", false)) SoftSetBool("-listen", true, "-masternode=1 -> setting -listen=1\n");

    // With both -bind and -connect given, -listen has already been set by the first rule and stays
    // 1; only -dnsseed can still change here.
    if (!GetArgValues("-connect").empty()) {
        SoftSetBool("-dnsseed", false, "-connect set -> setting -dnsseed=0\n");
        SoftSetBool("-listen", false, "-connect set -> setting -listen=0\n");
    }
    if (IsArgSet("-proxy")) {
        SoftSetBool("-listen", false, "-proxy set -> setting -listen=0\n");
        SoftSetBool("-upnp", false, "-proxy set -> setting -upnp=0\n");
        SoftSetBool("-discover", false, "-proxy set -> setting -discover=0\n");
    }
    // Comes after the rules that can write -listen, so a 0 that came from -connect or -proxy
    // switches these three off as well.
    if (!GetArgBool("-listen", DEFAULT_LISTEN)) {
        SoftSetBool("-upnp", false, "-listen=0 -> setting -upnp=0\n");
        SoftSetBool("-discover", false, "-listen=0 -> setting -discover=0\n");
        SoftSetBool("-listenonion", false, "-listen=0 -> setting -listenonion=0\n");
    }
    if (IsArgSet("-externalip")) SoftSetBool("-discover", false, "-externalip set -> setting -discover=0\n");

    if (GetArgBool("-salvagewallet", false)) SoftSetBool("-rescan", true, "-salvagewallet=1 -> setting -rescan=1\n");
    if (GetArgBool("-zapwallettxes", false)) {
        SoftSetBool("-rescan", true, "-zapwallettxes=<mode> -> setting -rescan=1\n");
    }

    // Must stay ahead of the -whitelistforcerelay rule, which applies by default: -whitelistrelay
    // becomes 0 here, and that rule then finds it set and leaves it.
    if (GetArgBool("-blocksonly", false)) {
        SoftSetBool("-whitelistrelay", false, "-blocksonly=1 -> setting -whitelistrelay=0\n");
        SoftSetBool("-walletbroadcast", false, "-blocksonly=1 -> setting -walletbroadcast=0\n");
    }
    if (GetArgBool("-whitelistforcerelay", true)) {
        SoftSetBool("-whitelistrelay", true, "-whitelistforcerelay=1 -> setting -whitelistrelay=1\n");
    }

    if (!GetArgBool("-enableswiftlock", fEnableSwiftLock)) {
        SoftSet("-swiftlockdepth", "0", "-enableswiftlock=false -> setting -nSwiftLockDepth=0\n");
    }

    // Zero and negative values change nothing; a positive one overwrites all four options,
    // whatever the user chose.
    const int64_t nLiquidityProvider = GetArgInt64("-liquidityprovider", 0);
    if (nLiquidityProvider > 0) {
        const std::string prefix = FormatToString("-liquidityprovider=%d -> ", nLiquidityProvider);
        ForceSet("-enablecloakpay", "1", prefix + "setting -enablecloakpay=1\n");
        ForceSet("-cloakpayrounds", "99999", prefix + "setting -cloakpayrounds=99999\n");
        ForceSet("-cloakpayamount", "999999", prefix + "setting -cloakpayamount=999999\n");
        ForceSet("-cloakpaymultisession", "0", prefix + "setting -cloakpaymultisession=0\n");
    }

    // The mnemonic options give way only to a seed that is valid hex; with any other seed text
    // they stay.
    if (IsArgSet("-hdseed") && IsHexString(GetArgString("-hdseed", "not hex")) &&
        (IsArgSet("-mnemonic") || IsArgSet("-mnemonicpassphrase"))) {
        ForceRemoveArg("-mnemonic");
        ForceRemoveArg("-mnemonicpassphrase");
        LogInteraction("can't use -hdseed and -mnemonic/-mnemonicpassphrase together, will prefer -seed\n");
    }

    const bool fAdditionalIndexes =
        GetArgBool("-addressindex", false) || GetArgBool("-spentindex", false) || GetArgBool("-timestampindex", false);
    // A level the user gave is raised too: 2 becomes 4, while 4 stays.
    if (fAdditionalIndexes && GetArgInt64("-checklevel", DEFAULT_CHECKLEVEL) <= 3) {
        ForceSet("-checklevel", "4", "additional indexes -> setting -checklevel=4\n");
    }
}
