// Runs the raw transaction tool in this process, with its streams captured.
#ifndef ZORVANE_TEST_UNIT_TOOLS_RAWTX_RUN_H
#define ZORVANE_TEST_UNIT_TOOLS_RAWTX_RUN_H

#include "tools/rawtx_tool.h"

#include <istream>
#include <sstream>
#include <string>
#include <vector>

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// zorvane-tx with args (the program name is added), standard input read from in.
inline ToolRun RunRawTx(const std::vector<std::string>& args, std::istream& in)
{
    std::vector<const char*> argv{"zorvane-tx"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const int argc = static_cast<int>(argv.size());
    std::ostringstream out, err;
    int status = AppInitRawTx(argc, argv.data(), out, err);
    if (status == -1) status = CommandLineRawTx(argc, argv.data(), in, out, err);
    return {status, out.str(), err.str()};
}

inline ToolRun RunRawTx(const std::vector<std::string>& args, const std::string& input = "")
{
    std::istringstream in(input);
    return RunRawTx(args, in);
}

#endif // ZORVANE_TEST_UNIT_TOOLS_RAWTX_RUN_H
