// The console's command-line splitter, and which lines stay out of the history.
#include "qt_test_registry.h"

#include "qt/console_parser.h"
#include "qt/console_secrets.h"

#include <QTest>

#include <string>
#include <vector>

// Lets QtTest store the expected words in a data column and fetch them again by this exact type.
Q_DECLARE_METATYPE(std::vector<std::string>)

class ConsoleParserTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each state of the splitter against each kind of byte; the prefix leads into the state.
    void everyStateAgainstEveryByte_data()
    {
        // The digit that starts a row's name is the splitter's state: 0 between words, 1 in a
        // word, 2 and 3 in single and double quotes, 4 and 5 after a backslash outside and inside
        // double quotes.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<std::vector<std::string>>("words");
        using W = std::vector<std::string>;
        // Between words.
        QTest::newRow("0 blank") << " \t\n" << true << W{};
        QTest::newRow("0 dquote") << "\"a b\"" << true << W{"a b"};
        QTest::newRow("0 squote") << "'a b'" << true << W{"a b"};
        // The escaped blank starts a word instead of separating, so the result is one word that
        // begins with a blank.
        QTest::newRow("0 backslash") << "\\ a" << true << W{" a"};
        QTest::newRow("0 other") << "x" << true << W{"x"};
        QTest::newRow("0 carriage return is no blank") << "a\rb" << true << W{"a\rb"};
        // In a word.
        QTest::newRow("1 blank") << "ab cd" << true << W{"ab", "cd"};
        // A quote inside a word does not start a new one: a and "b c" join to "ab c".
        QTest::newRow("1 dquote") << "a\"b c\"" << true << W{"ab c"};
        QTest::newRow("1 squote") << "a'b c'" << true << W{"ab c"};
        QTest::newRow("1 backslash") << "a\\ b" << true << W{"a b"};
        QTest::newRow("1 other") << "abc" << true << W{"abc"};
        // Single-quoted.
        QTest::newRow("2 blank") << "' '" << true << W{" "};
        QTest::newRow("2 dquote") << "'\"'" << true << W{"\""};
        QTest::newRow("2 squote ends") << "'a'b" << true << W{"ab"};
        // Single quotes take a backslash literally, so both the backslash and the n stay.
        QTest::newRow("2 backslash") << "'\\n'" << true << W{"\\n"};
        QTest::newRow("2 other") << "'x'" << true << W{"x"};
        // Double-quoted.
        QTest::newRow("3 blank") << "\" \"" << true << W{" "};
        QTest::newRow("3 dquote ends") << "\"a\"b" << true << W{"ab"};
        QTest::newRow("3 squote") << "\"'\"" << true << W{"'"};
        QTest::newRow("3 backslash") << "\"\\\\\"" << true << W{"\\"};
        QTest::newRow("3 other") << "\"x\"" << true << W{"x"};
        // After a backslash outside quotes: the byte is taken as it is.
        QTest::newRow("4 blank") << "\\ " << true << W{" "};
        QTest::newRow("4 dquote") << "\\\"" << true << W{"\""};
        QTest::newRow("4 squote") << "\\'" << true << W{"'"};
        QTest::newRow("4 backslash") << "\\\\" << true << W{"\\"};
        QTest::newRow("4 other") << "\\n" << true << W{"n"};
        // After a backslash inside double quotes: only a double quote and a backslash are escaped.
        QTest::newRow("5 blank") << "\"\\ \"" << true << W{"\\ "};
        QTest::newRow("5 dquote") << "\"a\\\"b\"" << true << W{"a\"b"};
        QTest::newRow("5 squote") << "\"\\'\"" << true << W{"\\'"};
        QTest::newRow("5 backslash") << "\"\\\\\"" << true << W{"\\"};
        QTest::newRow("5 other keeps the backslash") << "\"a\\nb\"" << true << W{"a\\nb"};
        // The end states.
        QTest::newRow("end in 0") << "a " << true << W{"a"};
        QTest::newRow("end in 1") << "a" << true << W{"a"};
        // An unclosed quote makes the parse fail, and the unfinished word is not handed back.
        QTest::newRow("end in 2") << "'a" << false << W{};
        QTest::newRow("end in 3") << "\"a" << false << W{};
        // Words finished before the failure remain in the result, so a caller must check the
        // return value and not whether the list is empty.
        QTest::newRow("end in 4: trailing backslash") << "a \\" << false << W{"a"};
        QTest::newRow("end in 5") << "\"a\\" << false << W{};
        QTest::newRow("empty line") << "" << true << W{};
    }
    void everyStateAgainstEveryByte()
    {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        QFETCH(std::vector<std::string>, words);
        std::vector<std::string> args;
        // args starts empty for each row, and its content is compared on failure as well as on
        // success.
        QCOMPARE(parseConsoleCommandLine(args, line.toStdString()), ok);
        QVERIFY(args == words);
    }

    void wholeLines()
    {
        std::vector<std::string> args;
        // Quoted and bare pieces that touch form one word: ab, then c d, then e.
        QVERIFY(parseConsoleCommandLine(args, "ab\"c d\"e"));
        QVERIFY(args == std::vector<std::string>{"abc de"});

        // Emptied before each line, so that words of the previous one cannot count towards the
        // next.
        args.clear();
        // An empty pair of quotes is a word of its own, unlike a run of blanks, which yields none.
        QVERIFY(parseConsoleCommandLine(args, "getinfo \"\""));
        QVERIFY((args == std::vector<std::string>{"getinfo", ""}));

        args.clear();
        QVERIFY(parseConsoleCommandLine(args, "   \t "));
        QVERIFY(args.empty());

        args.clear();
        // Inside double quotes \n stays as two characters while \" loses its backslash. The two
        // single quotes in the middle of 'it''s' close and reopen the quoting, so they vanish and
        // leave "its".
        QVERIFY(parseConsoleCommandLine(args, "signmessage addr \"line one\\nline \\\"two\\\"\" 'it''s'"));
        QVERIFY((args == std::vector<std::string>{"signmessage", "addr", "line one\\nline \"two\"", "its"}));

        // UTF-8 bytes are ordinary bytes.
        args.clear();
        // Each é is two bytes in UTF-8, both above the ASCII range; neither may be taken for a
        // blank, a quote or a backslash.
        QVERIFY(parseConsoleCommandLine(args, QStringLiteral("setaccount \u00e9t\u00e9").toStdString()));
        QCOMPARE(QString::fromStdString(args.at(1)), QStringLiteral("\u00e9t\u00e9"));
    }

    void secretLinesAreRecognised()
    {
        // The test must hold for leading blanks, other letter case and an unclosed quote, since a
        // mistyped line can still contain a passphrase. Help on such a command counts as secret
        // too.
        for (const char* line : {"walletpassphrase hunter2 60", "walletpassphrasechange a b", "encryptwallet pw",
                                 "importprivkey 5Kb8", "dumpprivkey Xaddr", "dumphdinfo", "  WalletPassphrase x 1",
                                 "\"walletpassphrase x 1", "help encryptwallet"}) {
            QVERIFY2(IsSecretConsoleLine(QLatin1String(line)), line);
        }
        // walletlock and dumpwallet resemble the names above but are not on the secret side, so
        // matching on a shared beginning such as "wallet" would be too wide.
        for (const char* line : {"getinfo", "walletlock", "dumpwallet /tmp/w", "getblockcount"}) {
            QVERIFY2(!IsSecretConsoleLine(QLatin1String(line)), line);
        }
    }

    // Replies are masked where they hold a secret argument of their line, nowhere else.
    void repliesAreMaskedWhereTheyHoldASecret_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        const QString m = CONSOLE_SECRET_MASK;
        QTest::newRow("no secret in the line") << "getblockhash abc" << "Error parsing JSON:abc"
                                               << "Error parsing JSON:abc";
        QTest::newRow("a secret the reply does not hold") << "walletpassphrase hunter2 60" << "Error: wrong"
                                                          << "Error: wrong";
        // The search is for plain text and not for whole words, so the first two letters of "abc"
        // are masked as well.
        QTest::newRow("every place") << "walletpassphrase ab 1" << "ab, ab and abc" << m + ", " + m + " and " + m + "c";
        // Were "old" replaced first, "oldnew" would turn into the mask followed by "new", and part
        // of the new passphrase would show.
        QTest::newRow("the longer one first") << "walletpassphrasechange old oldnew" << "oldnew old"
                                              << m + " " + m;
        // Text already put in as a mask is skipped, so a secret that also occurs in the mask
        // cannot spoil it.
        QTest::newRow("a mask is not searched again") << "walletpassphrase '*' 1" << "a*b" << "a" + m + "b";
        // An empty text matches at every position, so it has to be passed over and the reply left
        // as it is.
        QTest::newRow("an empty secret masks nothing") << "walletpassphrase '' 1" << "Error: x" << "Error: x";
        QTest::newRow("the timeout is no secret") << "walletpassphrase pw 60" << "60 pw" << "60 " + m;
        // The argument is a JSON array, and the reply quotes just one key from it. The strings
        // inside must therefore be masked one by one, not just the argument as a whole.
        QTest::newRow("a key inside the array") << "signrawtransaction 00 [] '[\"k1secret\",\"k2secret\"]'"
                                                << "bad k2secret" << "bad " + m;
        // The secret a"b appears in a JSON reply as a\"b, so its escaped form has to be looked for
        // too.
        QTest::newRow("escaped as JSON") << "encryptwallet 'a\"b'" << "{\"message\":\"a\\\"b\"}"
                                         << "{\"message\":\"" + m + "\"}";
        QTest::newRow("the keepass passphrase") << "keepass setpassphrase kp1" << "no kp1" << "no " + m;
        // The same word after another keepass subcommand is left readable: the subcommand decides,
        // not the command alone.
        QTest::newRow("keepass's other words") << "keepass genkey kp1" << "no kp1" << "no kp1";
    }
    void repliesAreMaskedWhereTheyHoldASecret()
    {
        QFETCH(QString, line);
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        std::vector<std::string> words;
        // The masking works on words already split, so the line first goes through the same
        // splitter that the tests above cover.
        QVERIFY(parseConsoleCommandLine(words, line.toStdString()));
        QCOMPARE(MaskConsoleSecretsInReply(words, reply), shown);
    }
};

ZORVANE_QT_TEST(ConsoleParserTests);
#include "console_parser_test.moc"
