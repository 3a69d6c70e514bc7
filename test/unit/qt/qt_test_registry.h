// The QtTest classes of test_qt register here; main runs the one named on the command line, so
// that every class is its own ctest entry and process.
#ifndef ZORVANE_TEST_QT_TEST_REGISTRY_H
#define ZORVANE_TEST_QT_TEST_REGISTRY_H

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

using QtTestFactory = std::function<std::unique_ptr<QObject>()>;

std::map<QString, QtTestFactory>& QtTestClasses();

struct QtTestRegistration {
    QtTestRegistration(const char* name, QtTestFactory factory) { QtTestClasses()[QLatin1String(name)] = factory; }
};

#define ZORVANE_QT_TEST(Class) \
    static const QtTestRegistration registration_##Class(#Class, [] { return std::make_unique<Class>(); })

#endif // ZORVANE_TEST_QT_TEST_REGISTRY_H
