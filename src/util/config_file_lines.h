// The lines of a configuration file as the option reader (ReadConfigFileArgs) takes them: split at
// each "\n", read by the option library's file parser, whose rule decides comments ("#" to the end
// of the line), the white space around names and values, "[section]" lines (the section's name
// prefixes the options after it: "test.rpcport") and the lines it refuses; then the "no" prefix
// undone (InterpretNegatedOption). The reader and whoever edits the file line by line ask this one
// place, so that the line an edit takes for an option's is the one the next start reads for it.
#ifndef ZORVANE_UTIL_CONFIG_FILE_LINES_H
#define ZORVANE_UTIL_CONFIG_FILE_LINES_H

#include <cstddef>
#include <functional>
#include <string>

struct ConfigFileLine {
    // The line's bytes in the text: [nBegin, nEnd), its "\n" included when it has one.
    size_t nBegin = 0;
    size_t nEnd = 0;
    // The option the line sets as the reader stores it ("-rpcport", "-test.rpcport"; "-listen" with
    // the value "0" for "nolisten=1"); empty for a line that sets none (blank, a comment, a section).
    std::string strOption;
    std::string strValue;
    // The line is a section line or comes after one: an option it sets is the section's.
    bool fInSection = false;
};

// Calls onLine for each line of strText, in order. At the first line the reader refuses, throws
// the reader's error (boost::program_options::invalid_config_file_syntax, "the options
// configuration file contains an invalid line '...'") once the lines before it were passed on.
void ForEachConfigFileLine(const std::string& strText, const std::function<void(const ConfigFileLine&)>& onLine);

#endif // ZORVANE_UTIL_CONFIG_FILE_LINES_H
