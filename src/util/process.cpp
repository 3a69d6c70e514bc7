#include "util/process.h"

#include "util/log.h"

#include <boost/filesystem/path.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <locale>

void SetupProcessEnvironment()
{
    // Installing a locale builds the library's default one first; putting the default straight
    // back leaves it built, and in use, from here on.
    const std::locale previous = boost::filesystem::path::imbue(std::locale::classic());
    boost::filesystem::path::imbue(previous);
}

bool InitSocketLibrary()
{
    return true;
}

void runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    if (status == 0) return;
    const int reported = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : status;
    LogPrintf("runCommand error: system(%s) returned %d\n", command, reported);
}
