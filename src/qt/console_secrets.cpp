#include "qt/console_secrets.h"

#include "qt/console_parser.h"

#include <univalue.h>

#include <QLatin1String>

#include <algorithm>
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

// The row of the command the words name, or null.
const SecretArguments* SecretRow(const std::vector<std::string>& words)
{
    if (words.empty()) return nullptr;
    for (const SecretArguments& row : SECRET_ARGUMENTS) {
        if (!SameWord(words[0], row.command)) continue;
        if (row.subcommand && (words.size() < 2 || !SameWord(words[1], row.subcommand))) continue;
        return &row;
    }
    return nullptr;
}

// The line with its secret words masked; masked counts them.
std::string MaskedLine(const std::string& line, int& masked)
{
    masked = 0;
    std::vector<std::string> words;
    std::vector<ConsoleWordSpan> spans;
    parseConsoleCommandLine(words, &spans, line);
    const SecretArguments* row = SecretRow(words);
    if (!row) return line;
    std::string out = line;
    // From the last word back, so that the earlier places stay where they are.
    for (auto it = std::rbegin(row->words); it != std::rend(row->words); ++it) {
        if (*it >= spans.size()) continue;
        const ConsoleWordSpan& span = spans[*it];
        out.replace(span.begin, span.end - span.begin, CONSOLE_SECRET_MASK.toStdString());
        ++masked;
    }
    return out;
}

// A text as a JSON string carries it, without the quotes.
std::string JsonEscaped(const std::string& text)
{
    const std::string quoted = UniValue(text).write();
    return quoted.substr(1, quoted.size() - 2);
}

// Every text inside a JSON value, keys included.
void CollectJsonTexts(const UniValue& value, std::vector<std::string>& texts)
{
    if (value.isStr()) texts.push_back(value.get_str());
    if (value.isObject()) {
        for (const std::string& key : value.getKeys()) texts.push_back(key);
    }
    for (size_t i = 0; i < value.size(); ++i) CollectJsonTexts(value[i], texts);
}

// What a reply could quote of the secret arguments: each as typed, each text inside one that
// reads as JSON (a key of the key array), and each of these escaped as a JSON error object
// writes it. Longest first, none empty.
std::vector<std::string> SecretFragments(const std::vector<std::string>& words)
{
    std::vector<std::string> fragments;
    const SecretArguments* row = SecretRow(words);
    if (!row) return fragments;
    for (const size_t index : row->words) {
        if (index >= words.size()) continue;
        std::vector<std::string> texts{words[index]};
        UniValue parsed;
        if (parsed.read("[" + words[index] + "]")) CollectJsonTexts(parsed, texts);
        for (const std::string& text : texts) {
            fragments.push_back(text);
            fragments.push_back(JsonEscaped(text));
        }
    }
    fragments.erase(std::remove(fragments.begin(), fragments.end(), std::string()), fragments.end());
    std::sort(fragments.begin(), fragments.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return fragments;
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

QString MaskConsoleSecretsInReply(const std::vector<std::string>& words, const QString& reply)
{
    const std::vector<std::string> fragments = SecretFragments(words);
    if (fragments.empty()) return reply;
    const std::string text = reply.toStdString();
    std::string out;
    // One pass from the left, the longest fragment first at each place: a mask written is never
    // searched again.
    for (size_t pos = 0; pos < text.size();) {
        const auto found = std::find_if(fragments.begin(), fragments.end(), [&](const std::string& fragment) {
            return text.compare(pos, fragment.size(), fragment) == 0;
        });
        if (found == fragments.end()) {
            out += text[pos++];
            continue;
        }
        out += CONSOLE_SECRET_MASK.toStdString();
        pos += found->size();
    }
    return QString::fromStdString(out);
}
