/*
 * Edits one transaction in place from text commands. MutateTx picks the handler by the command
 * word, and the handler parses the text, checks it and only then changes the transaction, so a
 * throw on bad text leaves the transaction untouched. The two delete commands share one index
 * check, and the address and script outputs share one separator check. The registers are filled by
 * "load" and "set" and read by "sign", so they have to come earlier on the command line than the
 * "sign" that needs them.
 */
#include "tools/rawtx_commands.h"

#include "primitives/transaction.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "textforms/script_text.h"
#include "tools/rawtx_sign.h"
#include "util/money_text.h"
#include "util/parse_numbers.h"
#include "util/strencodings.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

void MutateTxVersion(CMutableTransaction& tx, const std::string& cmdVal)
{
    const int64_t newVersion = StringToInt64(cmdVal);
    // The range is tested on the 64-bit number, before the cast: 4294967297 would otherwise wrap
    // to 1 and pass. Text without digits reads as 0 and is refused here.
    if (newVersion < 1 || newVersion > CTransaction::CURRENT_VERSION) {
        throw std::runtime_error("Invalid TX version requested");
    }
    tx.nVersion = static_cast<int>(newVersion);
}

void MutateTxLocktime(CMutableTransaction& tx, const std::string& cmdVal)
{
    const int64_t newLocktime = StringToInt64(cmdVal);
    // Testing in 64 bits keeps 4294967296 from being cut down to 0 by the cast below.
    if (newLocktime < 0LL || newLocktime > 0xffffffffLL) throw std::runtime_error("Invalid TX locktime requested");
    tx.nLockTime = static_cast<uint32_t>(newLocktime);
}

void MutateTxAddInput(CMutableTransaction& tx, const std::string& strInput)
{
    const size_t pos = strInput.find(':');
    // A trailing ':' is refused because the empty text after it would read as output 0. For an
    // empty string size() - 1 wraps around, but the npos test has already caught that case.
    if (pos == std::string::npos || pos == 0 || pos == strInput.size() - 1) {
        throw std::runtime_error("TX input missing separator");
    }

    const std::string strTxid = strInput.substr(0, pos);
    // The length and the digits are checked here because SetHex gives no result that could be
    // tested afterwards.
    if (strTxid.size() != 64 || !IsHexString(strTxid)) throw std::runtime_error("invalid TX input txid");
    uint256 txid;
    txid.SetHex(strTxid);

    const int vout = StringToInt(strInput.substr(pos + 1));
    // The sign has to be ruled out before the cast to uint32_t, which would turn -1 into
    // 4294967295.
    if (vout < 0 || vout > MAX_RAWTX_INPUT_VOUT) throw std::runtime_error("invalid TX input vout");

    tx.vin.push_back(CTxIn(txid, static_cast<uint32_t>(vout), CScript(), CTxIn::SEQUENCE_FINAL));
}

namespace {

CAmount ParseOutputValue(const std::string& strValue)
{
    CAmount value;
    // value has no initial value, so it may be read only after the parse has succeeded.
    if (!ParseAmountString(strValue, value)) throw std::runtime_error("invalid TX output value");
    return value;
}

// The position of the ':' of "VALUE:REST"; it may not be missing or first (nor last when
// fNonEmptyRest).
size_t FindOutputSeparator(const std::string& strInput, bool fNonEmptyRest)
{
    const size_t pos = strInput.find(':');
    // With "0.5:" pos is 3 and the size is 4. When an empty rest is allowed, the caller's
    // substr(4) is still valid and gives the empty string.
    if (pos == std::string::npos || pos == 0 || (fNonEmptyRest && pos == strInput.size() - 1)) {
        throw std::runtime_error("TX output missing separator");
    }
    return pos;
}

// Index text of delin/delout: StringToInt of it, which must name an existing element.
size_t ParseElementIndex(const std::string& strIdx, size_t count, const char* errorPrefix)
{
    const int idx = StringToInt(strIdx);
    // The negative case is tested first, so the cast only sees numbers from 0 up. With a count of
    // 0 no index passes.
    if (idx < 0 || static_cast<size_t>(idx) >= count) {
        // errorPrefix ends with the opening quote and the closing one is added here: "Invalid TX
        // input index '7'".
        throw std::runtime_error(std::string(errorPrefix) + strIdx + "'");
    }
    return static_cast<size_t>(idx);
}

} // namespace

void MutateTxAddOutAddr(CMutableTransaction& tx, const std::string& strInput)
{
    const size_t pos = FindOutputSeparator(strInput, true);
    const CAmount value = ParseOutputValue(strInput.substr(0, pos));

    const CFerroxAddress addr(strInput.substr(pos + 1));
    // Validity is tested before Get(), whose destination becomes the output script.
    if (!addr.IsValid()) throw std::runtime_error("invalid TX output address");

    tx.vout.push_back(CTxOut(value, GetScriptForDestination(addr.Get())));
}

void MutateTxAddOutData(CMutableTransaction& tx, const std::string& strInput)
{
    CAmount value = 0;
    const size_t pos = strInput.find(':');
    // The value is optional, but a ':' in front promises one, so ":abcd" is an error while "abcd"
    // means value 0.
    if (pos == 0) throw std::runtime_error("TX output value not specified");
    if (pos != std::string::npos) value = ParseOutputValue(strInput.substr(0, pos));

    const std::string strData = pos == std::string::npos ? strInput : strInput.substr(pos + 1);
    if (!IsHexString(strData)) throw std::runtime_error("invalid TX output data");

    const std::vector<unsigned char> data = ParseHex(strData);
    tx.vout.push_back(CTxOut(value, CScript() << OP_RETURN << data));
}

void MutateTxAddOutScript(CMutableTransaction& tx, const std::string& strInput)
{
    // A ':' at the end is allowed: it gives an empty script.
    const size_t pos = FindOutputSeparator(strInput, false);
    const CAmount value = ParseOutputValue(strInput.substr(0, pos));
    const CScript scriptPubKey = ParseScript(strInput.substr(pos + 1));
    tx.vout.push_back(CTxOut(value, scriptPubKey));
}

void MutateTxDelInput(CMutableTransaction& tx, const std::string& strInIdx)
{
    // The index counts the inputs as they are now, after earlier commands. With inputs A, B, C,
    // "delin=0" followed by "delin=1" removes A and then C.
    const size_t inIdx = ParseElementIndex(strInIdx, tx.vin.size(), "Invalid TX input index '");
    tx.vin.erase(tx.vin.begin() + static_cast<std::ptrdiff_t>(inIdx));
}

void MutateTxDelOutput(CMutableTransaction& tx, const std::string& strOutIdx)
{
    const size_t outIdx = ParseElementIndex(strOutIdx, tx.vout.size(), "Invalid TX output index '");
    tx.vout.erase(tx.vout.begin() + static_cast<std::ptrdiff_t>(outIdx));
}

void MutateTx(CMutableTransaction& tx, const std::string& command, const std::string& commandVal,
              RawTxRegisterMap& registers)
{
    if (command == "nversion") {
        MutateTxVersion(tx, commandVal);
    } else if (command == "locktime") {
        MutateTxLocktime(tx, commandVal);
    } else if (command == "delin") {
        MutateTxDelInput(tx, commandVal);
    } else if (command == "in") {
        MutateTxAddInput(tx, commandVal);
    } else if (command == "delout") {
        MutateTxDelOutput(tx, commandVal);
    } else if (command == "outaddr") {
        MutateTxAddOutAddr(tx, commandVal);
    } else if (command == "outdata") {
        MutateTxAddOutData(tx, commandVal);
    } else if (command == "outscript") {
        MutateTxAddOutScript(tx, commandVal);
    } else if (command == "sign") {
        SignRawTxCommandWithContext(tx, commandVal, registers);
    } else if (command == "load") {
        RegisterLoadCommand(registers, commandVal);
    } else if (command == "set") {
        RegisterSetCommand(registers, commandVal);
    } else {
        // The throw ends the whole run: CommandLineRawTx catches it and prints no transaction,
        // even if earlier commands succeeded.
        throw std::runtime_error("unknown command");
    }
}
