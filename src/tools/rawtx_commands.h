// The editing commands of the raw transaction tool. Each is applied in place to the transaction
// under edit; a failure is std::runtime_error with the message the tool prints after "error: ",
// and leaves the transaction as it was. Numbers are read leniently (leading white space and a
// sign, up to the first non-digit, no digits read as 0), amounts as decimal coins.
#ifndef ZORVANE_TOOLS_RAWTX_COMMANDS_H
#define ZORVANE_TOOLS_RAWTX_COMMANDS_H

#include "tools/rawtx_registers.h"

#include <string>

struct CMutableTransaction;

// The largest previous-output index "in" accepts.
static const int MAX_RAWTX_INPUT_VOUT = 222222;

// "nversion=N": only version 1 ("Invalid TX version requested").
void MutateTxVersion(CMutableTransaction& tx, const std::string& cmdVal);
// "locktime=N": 0..4294967295 ("Invalid TX locktime requested").
void MutateTxLocktime(CMutableTransaction& tx, const std::string& cmdVal);
// "in=TXID:VOUT": appends an input with an empty scriptSig and sequence 0xffffffff.
void MutateTxAddInput(CMutableTransaction& tx, const std::string& strInput);
// "outaddr=VALUE:ADDRESS": an output to an address of the selected network.
void MutateTxAddOutAddr(CMutableTransaction& tx, const std::string& strInput);
// "outdata=[VALUE:]DATA": an OP_RETURN output carrying the hex DATA as one push.
void MutateTxAddOutData(CMutableTransaction& tx, const std::string& strInput);
// "outscript=VALUE:SCRIPT": an output with the script text SCRIPT (may be empty).
void MutateTxAddOutScript(CMutableTransaction& tx, const std::string& strInput);
// "delin=N" / "delout=N": removes input / output N; later ones move down.
void MutateTxDelInput(CMutableTransaction& tx, const std::string& strInIdx);
void MutateTxDelOutput(CMutableTransaction& tx, const std::string& strOutIdx);

// Applies one command word with its value (the text after the first "="): the commands above,
// "sign", "load" and "set". An unmatched word (case matters) is "unknown command".
void MutateTx(CMutableTransaction& tx, const std::string& command, const std::string& commandVal,
              RawTxRegisterMap& registers);

#endif // ZORVANE_TOOLS_RAWTX_COMMANDS_H
