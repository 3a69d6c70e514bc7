/*
 * Keeps the process's options in two maps under one shared mutex: a single effective value per
 * name, and the list of values per name. ParseCommandLine replaces both maps, and AddConfigFileArg
 * then fills in around them, so the command line must be parsed before the configuration file.
 * Readers take the lock shared and return copies; writers take it exclusively. SetArgIfUnset,
 * ForceSetArg and ForceRemoveArg touch only the single values and SetArgValues only the lists, so
 * the two maps can differ for a name, while ReplaceArgValues and WipeArg update both.
 */
#include "util/arguments.h"

#include "support/cleanse.h"
#include "util/paragraph.h"
#include "util/parse_numbers.h"

#include <cctype>
#include <locale>
#include <mutex>
#include <shared_mutex>

namespace {

struct OptionMaps {
    std::shared_mutex mutex;
    std::map<std::string, std::string> mapOptionValue;
    std::map<std::string, std::vector<std::string>> mapOptionValues;
    // Goes up by one with each ParseCommandLine, so a caller that remembers the number can tell
    // that the options were replaced since.
    uint64_t nCommandLine = 0;
};

// Being a function-local static, the maps are constructed on first use and are ready even for code
// that runs during static initialisation.
OptionMaps& Options()
{
    static OptionMaps maps;
    return maps;
}

} // namespace

// Rewrites a negated option in place as its positive form: "-nolisten" without a value, or with 1,
// becomes "-listen" with "0", and "-nolisten=0" becomes "-listen" with "1". The bare "-no" is left
// alone. Because the prefix is all that is tested, an option's own name must not begin with "no".
void InterpretNegatedOption(std::string& name, std::string& value)
{
    if (name.size() <= 3 || name.compare(0, 3, "-no") != 0) return;
    name = "-" + name.substr(3);
    value = (value.empty() || StringToInt(value) != 0) ? "0" : "1";
}

void ParseCommandLine(int argc, const char* const argv[])
{
    std::map<std::string, std::string> single;
    std::map<std::string, std::vector<std::string>> multi;
    const std::locale locale;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
        }
        // The value was split off before this, so only the name is lowercased: "-DataDir=/Tmp"
        // gives "-datadir" with "/Tmp".
        for (char& c : name) c = std::tolower(c, locale);
        if (!name.empty() && name[0] == '/') name[0] = '-';
        // The first argument that is not an option ends the parsing, so whatever follows it, even
        // with a leading dash, is not stored as an option.
        if (name.empty() || name[0] != '-') break;
        // Drops one dash, so "--port" and "-port" share a key. This has to precede the negation
        // step, which looks for "-no" at the start.
        if (name.size() > 1 && name[1] == '-') name.erase(0, 1);
        InterpretNegatedOption(name, value);
        // For "-port=1 -port=2" the single value ends as "2", while the list keeps "1" and "2" in
        // order.
        single[name] = value;
        multi[name].push_back(value);
    }
    // Parsing was done on local maps, so the exclusive lock covers just the swap and the counter,
    // and readers never see a half-filled map. Earlier contents, including configuration file
    // values, are dropped.
    OptionMaps& maps = Options();
    std::unique_lock<std::shared_mutex> guard(maps.mutex);
    maps.mapOptionValue.swap(single);
    maps.mapOptionValues.swap(multi);
    maps.nCommandLine++;
}

uint64_t CommandLineGeneration()
{
    OptionMaps& maps = Options();
    std::shared_lock<std::shared_mutex> guard(maps.mutex);
    return maps.nCommandLine;
}

std::string GetArgString(const std::string& name, const std::string& def)
{
    OptionMaps& maps = Options();
    std::shared_lock<std::shared_mutex> guard(maps.mutex);
    auto it = maps.mapOptionValue.find(name);
    return it == maps.mapOptionValue.end() ? def : it->second;
}

int64_t GetArgInt64(const std::string& name, int64_t def)
{
    OptionMaps& maps = Options();
    std::shared_lock<std::shared_mutex> guard(maps.mutex);
    auto it = maps.mapOptionValue.find(name);
    // The default applies only when the name is absent; an option given without a value goes
    // through StringToInt64 as an empty string.
    return it == maps.mapOptionValue.end() ? def : StringToInt64(it->second);
}

bool GetArgBool(const std::string& name, bool def)
{
    OptionMaps& maps = Options();
    std::shared_lock<std::shared_mutex> guard(maps.mutex);
    auto it = maps.mapOptionValue.find(name);
    if (it == maps.mapOptionValue.end()) return def;
    // An option given without a value, such as "-server", counts as true.
    return it->second.empty() || StringToInt(it->second) != 0;
}

bool IsArgSet(const std::string& name)
{
    OptionMaps& maps = Options();
    std::shared_lock<std::shared_mutex> guard(maps.mutex);
    return maps.mapOptionValue.count(name) != 0;
}

std::vector<std::string> GetArgValues(const std::string& name)
{
    OptionMaps& maps = Options();
    std::shared_lock<std::shared_mutex> guard(maps.mutex);
    auto it = maps.mapOptionValues.find(name);
    return it == maps.mapOptionValues.end() ? std::vector<std::string>() : it->second;
}

bool SetArgIfUnset(const std::string& name, const std::string& value)
{
    OptionMaps& maps = Options();
    std::unique_lock<std::shared_mutex> guard(maps.mutex);
    // emplace leaves an existing entry untouched and reports whether it inserted, which is the
    // result returned here.
    return maps.mapOptionValue.emplace(name, value).second;
}

bool SetBoolArgIfUnset(const std::string& name, bool value) { return SetArgIfUnset(name, value ? "1" : "0"); }

void ForceSetArg(const std::string& name, const std::string& value)
{
    OptionMaps& maps = Options();
    std::unique_lock<std::shared_mutex> guard(maps.mutex);
    maps.mapOptionValue[name] = value;
}

void ForceRemoveArg(const std::string& name)
{
    OptionMaps& maps = Options();
    std::unique_lock<std::shared_mutex> guard(maps.mutex);
    maps.mapOptionValue.erase(name);
}

void WipeArg(const std::string& name)
{
    OptionMaps& maps = Options();
    std::unique_lock<std::shared_mutex> guard(maps.mutex);
    // The bytes are overwritten before the entries are erased, because erasing frees the memory
    // without clearing it. Copies that the getters returned earlier are separate strings and are
    // not reached.
    const auto wipe = [](std::string& str) { CleanseMemory(str.data(), str.size()); };
    const auto it = maps.mapOptionValue.find(name);
    if (it != maps.mapOptionValue.end()) {
        wipe(it->second);
        maps.mapOptionValue.erase(it);
    }
    const auto lit = maps.mapOptionValues.find(name);
    if (lit != maps.mapOptionValues.end()) {
        for (std::string& value : lit->second) wipe(value);
        maps.mapOptionValues.erase(lit);
    }
}

void SetArgValues(const std::string& name, const std::vector<std::string>& values)
{
    OptionMaps& maps = Options();
    std::unique_lock<std::shared_mutex> guard(maps.mutex);
    maps.mapOptionValues[name] = values;
}

void ReplaceArgValues(const std::string& name, const std::vector<std::string>& values,
                      const std::function<void()>& alsoUnderLock)
{
    OptionMaps& maps = Options();
    std::unique_lock<std::shared_mutex> guard(maps.mutex);
    maps.mapOptionValues[name] = values;
    // The last value becomes the single one, matching how ParseCommandLine treats repeats. With no
    // values the name loses its single value, so IsArgSet turns false, though an empty list stays
    // stored.
    if (values.empty()) {
        maps.mapOptionValue.erase(name);
    } else {
        maps.mapOptionValue[name] = values.back();
    }
    // Runs with the exclusive lock still held, so the caller's own state changes together with the
    // list as seen by GetArgValuesWith. The callback must not call functions that lock these
    // options, since the mutex is not recursive.
    if (alsoUnderLock) alsoUnderLock();
}

std::vector<std::string> GetArgValuesWith(const std::string& name, const std::function<void()>& alsoUnderLock)
{
    OptionMaps& maps = Options();
    std::shared_lock<std::shared_mutex> guard(maps.mutex);
    // Called under the same shared lock as the lookup, so no writer can come between what the
    // callback reads and the list returned. The callback must not take the lock again.
    if (alsoUnderLock) alsoUnderLock();
    auto it = maps.mapOptionValues.find(name);
    return it == maps.mapOptionValues.end() ? std::vector<std::string>() : it->second;
}

void AddConfigFileArg(const std::string& name, const std::string& value)
{
    OptionMaps& maps = Options();
    std::unique_lock<std::shared_mutex> guard(maps.mutex);
    // The single value keeps its first setter while the list grows: with "-port=2" on the command
    // line and 1 from the file, GetArgString gives "2" and GetArgValues gives "2", "1".
    maps.mapOptionValue.emplace(name, value);
    maps.mapOptionValues[name].push_back(value);
}

std::map<std::string, std::string> GetArgMapSnapshot()
{
    OptionMaps& maps = Options();
    std::shared_lock<std::shared_mutex> guard(maps.mutex);
    return maps.mapOptionValue;
}

std::map<std::string, std::vector<std::string>> GetArgValuesMapSnapshot()
{
    OptionMaps& maps = Options();
    std::shared_lock<std::shared_mutex> guard(maps.mutex);
    return maps.mapOptionValues;
}

std::string FormatHelpGroup(const std::string& heading) { return heading + "\n\n"; }

std::string FormatHelpOption(const std::string& option, const std::string& description)
{
    // The seven spaces written here indent the first line of the description and match the 7
    // passed to FormatParagraph.
    return "  " + option + "\n" + std::string(7, ' ') + FormatParagraph(description, 72, 7) + "\n\n";
}
