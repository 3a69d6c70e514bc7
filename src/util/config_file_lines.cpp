#include "util/config_file_lines.h"

#include "util/arguments.h"

#include <boost/program_options/detail/config_file.hpp>

#include <set>

namespace {

namespace pod = boost::program_options::detail;

// The parser's own lines, fed to it one by one so that each option it yields is known by its line.
// After every line of the text comes a probe, a line that sets PROBE: the parser yields it under
// the section then in force, and so tells whether that line is or follows a section line, which
// the parser keeps to itself.
class LineFeed : public pod::common_config_file_iterator
{
public:
    LineFeed(const std::string& strTextIn, const std::function<void(const ConfigFileLine&)>& onLineIn)
        : pod::common_config_file_iterator(std::set<std::string>{"*"}), strText(strTextIn), onLine(onLineIn)
    {
    }

    void Run()
    {
        for (get(); !fEnd; get()) {
            const boost::program_options::option& option = value();
            if (!fProbeFed) {
                pending.strOption = "-" + option.string_key;
                pending.strValue = option.value.empty() ? std::string() : option.value[0];
                InterpretNegatedOption(pending.strOption, pending.strValue);
                continue;
            }
            pending.fInSection = option.string_key.size() > PROBE.size();
            onLine(pending);
        }
    }

protected:
    // As the reader's stream gives lines (std::getline): up to each "\n", and a last line without one
    // unless it is empty.
    bool getline(std::string& s) override
    {
        fProbeFed = fProbeDue;
        if (fProbeDue) {
            s = PROBE + "=";
            fProbeDue = false;
            return true;
        }
        if (nNext >= strText.size()) {
            fEnd = true;
            return false;
        }
        const size_t nBreak = strText.find('\n', nNext);
        const size_t nLineEnd = nBreak == std::string::npos ? strText.size() : nBreak;
        pending = ConfigFileLine();
        pending.nBegin = nNext;
        pending.nEnd = nBreak == std::string::npos ? nLineEnd : nBreak + 1;
        s = strText.substr(nNext, nLineEnd - nNext);
        nNext = pending.nEnd;
        fProbeDue = true;
        return true;
    }

private:
    inline static const std::string PROBE = "section-probe";

    const std::string& strText;
    const std::function<void(const ConfigFileLine&)>& onLine;
    // Where the next line of the text starts.
    size_t nNext = 0;
    // The line last fed, until its probe comes back.
    ConfigFileLine pending;
    // The next line fed is the probe; the last line fed was.
    bool fProbeDue = false;
    bool fProbeFed = false;
    bool fEnd = false;
};

} // namespace

void ForEachConfigFileLine(const std::string& strText, const std::function<void(const ConfigFileLine&)>& onLine)
{
    LineFeed(strText, onLine).Run();
}
