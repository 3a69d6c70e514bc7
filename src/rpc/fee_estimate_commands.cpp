/*
 * Answers four estimate commands from the mempool's statistics, two for fees and two for
 * priorities. Each handler checks the argument count, reads the target through TargetOf and passes
 * it to one mempool call. The plain commands raise a target below 1 to 1 and return a bare number;
 * the smart ones pass the target on as given and return an object that also names the block count
 * the estimate belongs to. Fee results go through FeeRateValue, while priorities are returned as
 * the mempool gives them.
 */
#include "rpc/mining.h"

#include "mempool/txmempool.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"

#include <stdexcept>

namespace {

// The answer of the fee estimates: the fee for 1000 bytes in QVX, or -1 without an estimate.
UniValue FeeRateValue(const CFeeRate& feeRate)
{
    // A zero rate stands for "no estimate", so it must be caught before the conversion, which
    // would report it as a fee of 0 and make it look like a real answer.
    if (feeRate == CFeeRate(0)) return -1.0;
    return ValueFromAmount(feeRate.GetFeePerK());
}

// The target of an estimate: a number (-3 otherwise).
int TargetOf(const UniValue& params)
{
    // Checks the type before the read, so a string such as "6" is refused here with the type
    // error. The callers have already made sure that there is exactly one parameter, which makes
    // index 0 valid.
    RPCTypeCheck(params, {UniValue::VNUM});
    return params[0].get_int();
}

} // namespace

UniValue estimatefee(const UniValue& params, bool fHelp)
{
    // A wrong argument count and a help request share this path: the usage text travels as the
    // exception's message.
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "estimatefee nblocks\n"
            "\nEstimates the approximate fee per kilobyte needed for a transaction to begin\n"
            "confirmation within nblocks blocks.\n"
            "\nArguments:\n"
            "1. nblocks     (numeric, required)\n"
            "\nResult:\n"
            "n              (numeric) estimated fee-per-kilobyte\n"
            "\n"
            "A negative value is returned if not enough transactions and blocks\n"
            "have been observed to make an estimate.\n"
            "\nExample:\n" +
            HelpExampleCli("estimatefee", "6"));
    }
    int nBlocks = TargetOf(params);
    // Zero and negative targets become 1, the nearest block, and raise no error: both 0 and -5 ask
    // for the same estimate as 1.
    if (nBlocks < 1) nBlocks = 1;
    return FeeRateValue(mempool.EstimateFee(nBlocks));
}

UniValue estimatepriority(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "estimatepriority nblocks\n"
            "\nEstimates the approximate priority a zero-fee transaction needs to begin\n"
            "confirmation within nblocks blocks.\n"
            "\nArguments:\n"
            "1. nblocks     (numeric, required)\n"
            "\nResult:\n"
            "n              (numeric) estimated priority\n"
            "\n"
            "A negative value is returned if not enough transactions and blocks\n"
            "have been observed to make an estimate.\n"
            "\nExample:\n" +
            HelpExampleCli("estimatepriority", "6"));
    }
    int nBlocks = TargetOf(params);
    if (nBlocks < 1) nBlocks = 1;
    // No translation to -1 takes place here, unlike for fees; a negative answer has to come from
    // the mempool itself.
    return mempool.EstimatePriority(nBlocks);
}

UniValue estimatesmartfee(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "estimatesmartfee nblocks\n"
            "\nWARNING: This interface is unstable and may disappear or change!\n"
            "\nEstimates the approximate fee per kilobyte needed for a transaction to begin\n"
            "confirmation within nblocks blocks if possible and return the number of blocks\n"
            "for which the estimate is valid.\n"
            "\nArguments:\n"
            "1. nblocks     (numeric)\n"
            "\nResult:\n"
            "{\n"
            "  \"feerate\" : x.x,     (numeric) estimate fee-per-kilobyte (in QVX)\n"
            "  \"blocks\" : n         (numeric) block number where estimate was found\n"
            "}\n"
            "\n"
            "A negative value is returned if not enough transactions and blocks\n"
            "have been observed to make an estimate for any number of blocks.\n"
            "However it will not return a value below the mempool reject fee.\n"
            "\nExample:\n" +
            HelpExampleCli("estimatesmartfee", "6"));
    }
    const int nBlocks = TargetOf(params);
    // Starts at 0 so that "blocks" has a defined value even if the call does not write to it.
    int answerFound = 0;
    const CFeeRate feeRate = mempool.EstimateSmartFee(nBlocks, &answerFound);
    UniValue result(UniValue::VOBJ);
    // A zero rate appears as -1 here too, and "blocks" is still reported beside it, so a caller
    // should look at the sign of the rate before using the block count.
    result.pushKV("feerate", FeeRateValue(feeRate));
    result.pushKV("blocks", answerFound);
    return result;
}

UniValue estimatesmartpriority(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "estimatesmartpriority nblocks\n"
            "\nWARNING: This interface is unstable and may disappear or change!\n"
            "\nEstimates the approximate priority a zero-fee transaction needs to begin\n"
            "confirmation within nblocks blocks if possible and return the number of blocks\n"
            "for which the estimate is valid.\n"
            "\nArguments:\n"
            "1. nblocks     (numeric)\n"
            "\nResult:\n"
            "{\n"
            "  \"priority\" : x.x,    (numeric) estimated priority\n"
            "  \"blocks\" : n         (numeric) block number where estimate was found\n"
            "}\n"
            "\n"
            "A negative value is returned if not enough transactions and blocks\n"
            "have been observed to make an estimate for any number of blocks.\n"
            "However if the mempool reject fee is set it will return 1e9 * MAX_MONEY.\n"
            "\nExample:\n" +
            HelpExampleCli("estimatesmartpriority", "6"));
    }
    const int nBlocks = TargetOf(params);
    int answerFound = 0;
    const double dPriority = mempool.EstimateSmartPriority(nBlocks, &answerFound);
    UniValue result(UniValue::VOBJ);
    // Passed on unchanged, so the value can be very large, as the help text describes for a
    // mempool with a reject fee.
    result.pushKV("priority", dPriority);
    result.pushKV("blocks", answerFound);
    return result;
}
