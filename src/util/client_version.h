// The node's identity texts: client name, build text and date, the dotted form of a packed
// version number and the user agent announced to peers.
#ifndef ZORVANE_UTIL_CLIENT_VERSION_H
#define ZORVANE_UTIL_CLIENT_VERSION_H

#include "serialize/version.h"

#include <string>
#include <vector>

// The parts of CLIENT_VERSION (1000000 x major + 10000 x minor + 100 x revision + build). Macros
// as well, so the build text is spelt from the same numbers at compile time.
#define ZORVANE_VERSION_MAJOR 5
#define ZORVANE_VERSION_MINOR 2
#define ZORVANE_VERSION_REVISION 2
#define ZORVANE_VERSION_BUILD 0
inline constexpr int CLIENT_VERSION_MAJOR = ZORVANE_VERSION_MAJOR;
inline constexpr int CLIENT_VERSION_MINOR = ZORVANE_VERSION_MINOR;
inline constexpr int CLIENT_VERSION_REVISION = ZORVANE_VERSION_REVISION;
inline constexpr int CLIENT_VERSION_BUILD = ZORVANE_VERSION_BUILD;
static_assert(CLIENT_VERSION == 1000000 * CLIENT_VERSION_MAJOR + 10000 * CLIENT_VERSION_MINOR +
                                    100 * CLIENT_VERSION_REVISION + CLIENT_VERSION_BUILD,
              "CLIENT_VERSION and its parts disagree");

// The last year of the copyright notices of the licence text.
inline constexpr int COPYRIGHT_YEAR = 2026;

// "QVXO": the name in the user agent.
extern const std::string strClientName;
// "v5.2.2.0-<build>": the build is seven (or, to stay unambiguous, more) hex digits of the commit
// a git checkout was configured at, else the release's fixed identifier.
extern const std::string strClientBuild;
// The build time in UTC, "%Y-%m-%d %H:%M:%S +0000".
extern const std::string strClientDate;

// A copy of strClientBuild.
std::string FormatBuildVersion();
// "5.2.2" for 5020200, "5.2.2.1" for 5020201: the build part only when not 0.
std::string FormatVersionNumber(int nVersion);
// "/<name>:<version>/" or "/<name>:<version>(<c1>; <c2>)/". Name and comments are written as
// given: callers make sure they hold only safe characters.
std::string FormatUserAgent(const std::string& name, int nClientVersion, const std::vector<std::string>& comments);

#endif // ZORVANE_UTIL_CLIENT_VERSION_H
