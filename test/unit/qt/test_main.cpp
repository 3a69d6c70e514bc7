// test_qt <TestClass> [QtTest options]: runs one registered test class on the main network with
// its own settings store and configuration folder in a temporary directory.
#include "qt_test_registry.h"

#include "chainparams/chainparams.h"
#include "qt/resources.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

std::map<QString, QtTestFactory>& QtTestClasses()
{
    static std::map<QString, QtTestFactory> classes;
    return classes;
}

int main(int argc, char** argv)
{
    if (argc < 2 || !QtTestClasses().count(QLatin1String(argv[1]))) {
        std::fprintf(stderr, "usage: test_qt <class> [QtTest options]; classes:\n");
        for (const auto& entry : QtTestClasses()) std::fprintf(stderr, "  %s\n", qPrintable(entry.first));
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Settings and autostart entries go to a folder of this process only.
    QTemporaryDir config_home;
    if (!config_home.isValid()) return 3;
    qputenv("XDG_CONFIG_HOME", config_home.path().toUtf8());

    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZorvaneTest"));
    QApplication::setApplicationName(QStringLiteral("Zorvane-Qt-tests"));
    InitZorvaneResources();
    SelectParams("main");

    std::unique_ptr<QObject> tests = QtTestClasses()[QLatin1String(argv[1])]();
    // QtTest reads its own options after the class name.
    argv[1] = argv[0];
    return QTest::qExec(tests.get(), argc - 1, argv + 1);
}
