// The process-wide option store. Each option has the value that counts (the last one on the
// command line, else the first one in "zorvane.conf") and the list of every value given, in
// order: command line first, then the configuration file. Names keep their leading hyphen.
//
// The maps are guarded by a reader-writer lock: they are written at start-up and, rarely, at
// run time (the "debug" command, the masternode set-up re-reading the configuration file),
// while any thread reads them.
#ifndef ZORVANE_UTIL_ARGUMENTS_H
#define ZORVANE_UTIL_ARGUMENTS_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Replaces both maps with the options of argv[1..argc). Names are lower-cased, "/x" and "--x"
// read as "-x", "-nox" as "-x=0"; parsing stops at the first argument that is not an option.
void ParseCommandLine(int argc, const char* const argv[]);
// Changes with every ParseCommandLine: what was derived from the options before (the
// configuration file that was read) belongs to an earlier command line then.
uint64_t CommandLineGeneration();

// Rewrites "-nox" (value v) as "-x" with "0" when v is empty or non-zero, "1" when v is 0.
void InterpretNegatedOption(std::string& name, std::string& value);

// The stored text (empty for an option given without a value), or def when absent.
std::string GetArgString(const std::string& name, const std::string& def);
// The leading decimal number of the value (0 when there is none), or def when absent.
int64_t GetArgInt64(const std::string& name, int64_t def);
// True for an empty value, else whether the value's leading number is non-zero; def when absent.
bool GetArgBool(const std::string& name, bool def);
// Whether the option has a value that counts.
bool IsArgSet(const std::string& name);
// Every value given for the option, in order (empty when none).
std::vector<std::string> GetArgValues(const std::string& name);

// Stores value as the option's value only when it has none; the value list is not touched.
bool SetArgIfUnset(const std::string& name, const std::string& value);
bool SetBoolArgIfUnset(const std::string& name, bool value);
// Sets the value that counts, replacing any; the value list is not touched (it keeps what the
// user gave).
void ForceSetArg(const std::string& name, const std::string& value);
// Forgets the value that counts, so the option reads as absent; the value list is not touched.
void ForceRemoveArg(const std::string& name);
// Forgets the option in both maps, after overwriting the bytes of its value and of every listed
// value: for secrets that must not stay in the process once used.
void WipeArg(const std::string& name);
// Replaces the value list of an option; its value is not touched.
void SetArgValues(const std::string& name, const std::vector<std::string>& values);
// Replaces the value list with values and the value with the last of them (an empty list leaves
// the option without a value), in one step under the maps' write lock, inside which alsoUnderLock
// runs too: the "debug" command rewrites "-debug" and the flag that goes with it this way.
void ReplaceArgValues(const std::string& name, const std::vector<std::string>& values,
                      const std::function<void()>& alsoUnderLock);
// GetArgValues, with alsoUnderLock run under the same read lock: it sees what a ReplaceArgValues
// changed beside the option exactly when the list it returns is the new one.
std::vector<std::string> GetArgValuesWith(const std::string& name, const std::function<void()>& alsoUnderLock);

// Merges one entry of the configuration file: the value counts only when the option has none
// yet, and is appended to the option's list in any case.
void AddConfigFileArg(const std::string& name, const std::string& value);

// Snapshots of both maps, for code that lists the options.
std::map<std::string, std::string> GetArgMapSnapshot();
std::map<std::string, std::vector<std::string>> GetArgValuesMapSnapshot();

// Option help: a group heading ("Options:" + "\n\n"), and one option with its description
// wrapped to 79 columns ("  -foo\n       Bar\n\n").
std::string FormatHelpGroup(const std::string& heading);
std::string FormatHelpOption(const std::string& option, const std::string& description);

#endif // ZORVANE_UTIL_ARGUMENTS_H
