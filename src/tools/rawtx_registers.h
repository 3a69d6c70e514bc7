// The JSON registers of the raw transaction tool: named JSON values that live for one run,
// filled by the commands "set" (from the command line) and "load" (from a file) and read by
// "sign" ("privatekeys" and "prevtxs"). Failures are std::runtime_error with the message the
// tool prints after "error: "; a failed command leaves the registers as they were.
#ifndef ZORVANE_TOOLS_RAWTX_REGISTERS_H
#define ZORVANE_TOOLS_RAWTX_REGISTERS_H

#include <univalue.h>

#include <map>
#include <string>

// Register name (never empty) -> value. One map per run.
using RawTxRegisterMap = std::map<std::string, UniValue>;

// Parses rawJson and stores it under key, replacing an earlier value. Throws "Cannot parse JSON
// for key " + key when the text is not JSON.
void SetRawTxRegister(RawTxRegisterMap& registers, const std::string& key, const std::string& rawJson);

// "set=NAME:JSON-STRING": the value needs a ":" that is neither first nor last ("Register input
// requires NAME:VALUE"); the JSON text may hold further ":".
void RegisterSetCommand(RawTxRegisterMap& registers, const std::string& strInput);

// "load=NAME:FILENAME": the same separator rule ("Register load requires NAME:FILENAME"); the
// whole file is the JSON text. Throws "Cannot open file " + FILENAME or "Error reading file " +
// FILENAME.
void RegisterLoadCommand(RawTxRegisterMap& registers, const std::string& strInput);

#endif // ZORVANE_TOOLS_RAWTX_REGISTERS_H
