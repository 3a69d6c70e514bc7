// A clean start for the settings tests: an empty settings store, no start-on-login entry, no
// option in the option map, no proxy, the mixing client's built-in settings, and a port mapping
// that finds no gateway. Each test constructs one; the destructor cleans up again.
#ifndef ZORVANE_TEST_QT_OPTIONS_GROUND_H
#define ZORVANE_TEST_QT_OPTIONS_GROUND_H

#include <QMap>
#include <QString>
#include <QVariant>

#include <atomic>

class OptionsGround
{
public:
    OptionsGround();
    ~OptionsGround();
    OptionsGround(const OptionsGround&) = delete;
    OptionsGround& operator=(const OptionsGround&) = delete;

    // Every key of the store with its stored text.
    static QMap<QString, QString> StoreSnapshot();
    static void Store(const QString& key, const QVariant& value);
    static QString Stored(const QString& key);

    // How often the port mapping thread looked for a gateway.
    static std::atomic<int> gatewaySearches;

private:
    static void Clean();
};

#endif // ZORVANE_TEST_QT_OPTIONS_GROUND_H
