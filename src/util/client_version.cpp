/*
 * Spells the build text from the version macros at compile time, and formats packed version
 * numbers at run time for the user agent.
 */
#include "util/client_version.h"

#include "util/format.h"

// The build identifier and date may be given by the build (for example from the source
// revision); these are the values of this release.
#ifndef ZORVANE_BUILD_ID
#define ZORVANE_BUILD_ID "477f55b"
#endif
#ifndef ZORVANE_BUILD_DATE
#define ZORVANE_BUILD_DATE "2026-12-10 14:58:02 +0000"
#endif

#define ZORVANE_STRINGIFY_(x) #x
// The extra level expands the argument before # quotes it; used directly, ZORVANE_STRINGIFY_ would
// yield the macro's name instead of "5".
#define ZORVANE_STRINGIFY(x) ZORVANE_STRINGIFY_(x)

const std::string strClientName = "QVXO";
// Adjacent literals are joined by the compiler, so a ZORVANE_BUILD_ID given by the build must be a
// quoted string.
const std::string strClientBuild = "v" ZORVANE_STRINGIFY(ZORVANE_VERSION_MAJOR) "." ZORVANE_STRINGIFY(
    ZORVANE_VERSION_MINOR) "." ZORVANE_STRINGIFY(ZORVANE_VERSION_REVISION) "." ZORVANE_STRINGIFY(ZORVANE_VERSION_BUILD) "-" ZORVANE_BUILD_ID;
const std::string strClientDate = ZORVANE_BUILD_DATE;

std::string FormatBuildVersion()
{
    return strClientBuild;
}

std::string FormatVersionNumber(int nVersion)
{
    // Two decimal digits per part below the major: 5020201 gives 5, 502 % 100 = 2, 50202 % 100 = 2
    // and 1.
    const int major = nVersion / 1000000;
    const int minor = (nVersion / 10000) % 100;
    const int revision = (nVersion / 100) % 100;
    const int build = nVersion % 100;
    if (build == 0) return FormatToString("%d.%d.%d", major, minor, revision);
    return FormatToString("%d.%d.%d.%d", major, minor, revision, build);
}

std::string FormatUserAgent(const std::string& name, int nClientVersion, const std::vector<std::string>& comments)
{
    std::string agent = "/" + name + ":" + FormatVersionNumber(nClientVersion);
    if (!comments.empty()) {
        agent += "(";
        for (size_t i = 0; i < comments.size(); ++i) {
            if (i > 0) agent += "; ";
            agent += comments[i];
        }
        agent += ")";
    }
    return agent + "/";
}
