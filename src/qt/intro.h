// Intro: the data-directory chooser shown before the configuration is read: on a first run, when
// the remembered directory is gone (or cannot be checked), when the platform default changed,
// or on "-choosedatadir". A FreespaceChecker on a thread of its own checks the typed path, so
// typing never blocks the dialog. The choice is remembered in the settings store ("strDataDir",
// "strDataDirDefault") and becomes "-datadir" when it is not the default. GUI thread, except
// takePathToCheck.
#ifndef ZORVANE_QT_INTRO_H
#define ZORVANE_QT_INTRO_H

#include <QDialog>
#include <QMutex>
#include <QString>

#include <memory>

class QThread;

namespace Ui {
class Intro;
}

class Intro : public QDialog
{
    Q_OBJECT

public:
    explicit Intro(QWidget* parent = nullptr);
    ~Intro() override;

    QString chosenDirectory() const;
    void presetDirectory(const QString& dataDir);

    // The whole decision; returns when a directory is set (or "-datadir" decides). Cancelling
    // the dialog ends the process with status 0.
    static void selectDataDirectory();
    static QString defaultDirectory();
    // The gigabytes the data directory needs: 1, plus the "-prune" target when it is set.
    static int requiredSpaceGB();

    // The hand-over to the checker: at most one check is pending, and it takes the latest path.
    void queuePathCheck(const QString& path);
    QString takePathToCheck();

    Ui::Intro* form() const { return ui.get(); }

Q_SIGNALS:
    void requestCheck();
    void stopThread();

public Q_SLOTS:
    void setStatus(int status, const QString& message, quint64 bytesAvailable);

private Q_SLOTS:
    void on_dataDirectory_textChanged(const QString& dataDirStr);
    void on_ellipsisButton_clicked();
    void on_dataDirDefault_clicked();
    void on_dataDirCustom_clicked();

private:
    void startCheckerThread();

    std::unique_ptr<Ui::Intro> ui;
    QThread* thread;
    QMutex mutex;
    bool signalled;
    QString pathToCheck;
    int requiredGB;
};

// The background check of a typed path: status 0 (usable) or 1 (error), a message and the free
// bytes on the volume of its nearest existing ancestor.
class FreespaceChecker : public QObject
{
    Q_OBJECT

public:
    explicit FreespaceChecker(Intro* intro) : intro(intro) {}

    enum Status { ST_OK, ST_ERROR };

public Q_SLOTS:
    void check();

Q_SIGNALS:
    void reply(int status, const QString& message, quint64 available);

private:
    Intro* intro;
};

#endif // ZORVANE_QT_INTRO_H
