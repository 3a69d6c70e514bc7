#include "qt/console_secrets.h"

#include "qt/console_parser.h"

#include <QLatin1String>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct SecretArguments {
    const char* command;
    const char* subcommand; // word 1 must be this, or null
    std::initializer_list<size_t> words; // by index, the command being word 0
};

const SecretArguments SECRET_ARGUMENTS[] = {
    {"walletpassphrase", nullptr, {1}},
    {"walletpassphrasechange", nullptr, {1, 2}},
    {"encryptwallet", nullptr, {1}},
    {"importprivkey", nullptr, {1}},
    {"signrawtransaction", nullptr, {3}},
    {"keepass", "setpassphrase", {2}},
};

bool SameWord(const std::string& word, const char* name)
{
    return QString::fromStdString(word).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The line with its secret words masked; masked counts them.
std::string MaskedLine(const std::string& line, int& masked)
{
    masked = 0;
    std::vector<std::string> words;
    std::vector<ConsoleWordSpan> spans;
    parseConsoleCommandLine(words, &spans, line);
    if (words.empty()) return line;
    for (const SecretArguments& row : SECRET_ARGUMENTS) {
        if (!SameWord(words[0], row.command)) continue;
        if (row.subcommand && (words.size() < 2 || !SameWord(words[1], row.subcommand))) continue;
        std::string out = line;
        // From the last word back, so that the earlier places stay where they are.
        for (auto it = std::rbegin(row.words); it != std::rend(row.words); ++it) {
            if (*it >= spans.size()) continue;
            const ConsoleWordSpan& span = spans[*it];
            out.replace(span.begin, span.end - span.begin, CONSOLE_SECRET_MASK.toStdString());
            ++masked;
        }
        return out;
    }
    return line;
}

} // namespace

bool IsSecretConsoleLine(const QString& line)
{
    static const QLatin1String secretCommands[] = {
        QLatin1String("walletpassphrase"), // also covers "walletpassphrasechange"
        QLatin1String("encryptwallet"),    QLatin1String("importprivkey"),
        QLatin1String("dumpprivkey"),      QLatin1String("dumphdinfo"),
    };
    for (const QLatin1String& name : secretCommands) {
        if (line.contains(name, Qt::CaseInsensitive)) return true;
    }
    int masked = 0;
    MaskedLine(line.toStdString(), masked);
    return masked > 0;
}

QString MaskConsoleSecrets(const QString& line)
{
    int masked = 0;
    const std::string out = MaskedLine(line.toStdString(), masked);
    return masked > 0 ? QString::fromStdString(out) : line;
}
