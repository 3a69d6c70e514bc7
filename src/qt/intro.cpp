/*
 * Chooses the data directory at start-up, asking the user when the remembered one will not do.
 * selectDataDirectory decides whether to show the dialog, repeats it until the directory can be
 * created, then stores the choice and passes it on as -datadir. While the dialog is open, each
 * change of the path disables OK and queues a check. FreespaceChecker examines the path on its own
 * thread, and its reply reaches setStatus on the GUI thread, which sets OK again. The two threads
 * share the pending path and the signalled flag, both guarded by the mutex.
 */
#include "qt/intro.h"
#include "ui_intro.h"

#include "qt/desktop_helpers.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/file_helpers.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QThread>

#include <boost/filesystem/operations.hpp>

#include <cmath>
#include <cstdlib>

namespace fs = boost::filesystem;

namespace {

// Decimal gigabytes, used for both the displayed and the required space.
const uint64_t GB_BYTES = 1000000000;
const char* const ERROR_STYLE = "QLabel { color: #800000 }";

// Whether the remembered directory can be used without asking; one that cannot even be checked
// counts as gone.
bool DirectoryEntryExists(const QString& dir)
{
    // With an error code, exists() reports failures here instead of throwing.
    boost::system::error_code ec;
    const bool exists = fs::exists(GUIUtil::qstringToPath(dir), ec);
    return !ec && exists;
}

} // namespace

// Runs on the checker thread and touches the dialog only through takePathToCheck. Each call ends
// in one reply, failures included, because OK stays disabled until one arrives.
void FreespaceChecker::check()
{
    const fs::path dataDir = GUIUtil::qstringToPath(intro->takePathToCheck());
    uint64_t freeBytesAvailable = 0;
    int replyStatus = ST_OK;
    QString replyMessage = tr("A new data directory will be created.");

    try {
        fs::path parentDir = dataDir;
        fs::path parentDirOld;
        // Free space can be queried only for an existing path, so this climbs to the nearest
        // existing ancestor. If /home/u exists, /home/u/new/dir takes two steps up. A missing path
        // without a parent part skips the loop, fs::space throws, and the reply is an error.
        while (parentDir.has_parent_path() && !fs::exists(parentDir)) {
            parentDir = parentDir.parent_path();
            if (parentDirOld == parentDir) break;
            parentDirOld = parentDir;
        }
        freeBytesAvailable = fs::space(parentDir).available;
        if (fs::exists(dataDir)) {
            if (fs::is_directory(dataDir)) {
                const QString separator = QStringLiteral("<code>") + QDir::toNativeSeparators(QStringLiteral("/")) +
                                          tr("name") + QStringLiteral("</code>");
                replyMessage = tr("Directory already exists. Add %1 if you intend to create a new directory here.")
                                   .arg(separator);
            } else {
                replyStatus = ST_ERROR;
                replyMessage = tr("Path already exists, and is not a directory.");
            }
        }
    } catch (const fs::filesystem_error&) {
        replyStatus = ST_ERROR;
        replyMessage = tr("Cannot create data directory here.");
    }
    Q_EMIT reply(replyStatus, replyMessage, freeBytesAvailable);
}

Intro::Intro(QWidget* parent)
    : QDialog(parent), ui(new Ui::Intro), thread(nullptr), signalled(false), requiredGB(requiredSpaceGB())
{
    ui->setupUi(this);
    // The label's text in the form contains a "%1" placeholder, which this fills.
    ui->sizeWarningLabel->setText(ui->sizeWarningLabel->text().arg(requiredGB));
    startCheckerThread();
}

Intro::~Intro()
{
    ui.reset();
    Q_EMIT stopThread();
    // The checker uses this object's mutex and path, so its thread must end before they are
    // destroyed. Qt also aborts when a running QThread is deleted, and this one is a child of the
    // dialog.
    thread->wait();
}

int Intro::requiredSpaceGB()
{
    const int64_t nPruneMiB = GetArgInt64("-prune", 0);
    if (nPruneMiB <= 0) return 1;
    // The prune target is in MiB and is rounded up to whole GB, plus one. 5000 MiB is 5242880000
    // bytes, which rounds up to 6 and gives 7.
    return 1 + int(std::ceil(double(nPruneMiB) * 1024 * 1024 / double(GB_BYTES)));
}

QString Intro::chosenDirectory() const
{
    return ui->dataDirectory->text();
}

void Intro::presetDirectory(const QString& dataDir)
{
    // Changing the text triggers on_dataDirectory_textChanged, so a preset path is checked like a
    // typed one.
    ui->dataDirectory->setText(dataDir);
    const bool isDefault = dataDir == defaultDirectory();
    if (isDefault) {
        ui->dataDirDefault->setChecked(true);
    } else {
        ui->dataDirCustom->setChecked(true);
    }
    ui->dataDirectory->setEnabled(!isDefault);
    ui->ellipsisButton->setEnabled(!isDefault);
}

QString Intro::defaultDirectory()
{
    return GUIUtil::pathToQString(GetDefaultDataDirectory());
}

void Intro::selectDataDirectory()
{
    // An explicit -datadir wins: nothing is asked and nothing is stored.
    if (!GetArgString("-datadir", "").empty()) return;

    QSettings settings;
    const QString defaultDir = defaultDirectory();
    QString dataDir = settings.value(QStringLiteral("strDataDir"), defaultDir).toString();
    const QString storedDefault = settings.value(QStringLiteral("strDataDirDefault")).toString();

    // Asks when the remembered directory is gone, when -choosedatadir is set, or when the default
    // differs from the one stored with the last choice, as it does if none was stored.
    if (!DirectoryEntryExists(dataDir) || GetArgBool("-choosedatadir", false) || defaultDir != storedDefault) {
        Intro intro;
        intro.presetDirectory(defaultDir);
        intro.setWindowIcon(QIcon(QStringLiteral(":icons/ferrox")));
        while (true) {
            // Cancelling ends the whole process with a success code.
            if (!intro.exec()) std::exit(EXIT_SUCCESS);
            dataDir = intro.chosenDirectory();
            try {
                // Only a successful creation leaves the loop. After a failure the same dialog
                // opens again with the rejected path still in it.
                TryCreateDirectory(GUIUtil::qstringToPath(dataDir));
                break;
            } catch (const fs::filesystem_error&) {
                QMessageBox::critical(nullptr, tr("Zorvane"),
                                      tr("Error: Specified data directory \"%1\" cannot be created.").arg(dataDir));
            }
        }
        settings.setValue(QStringLiteral("strDataDir"), dataDir);
        settings.setValue(QStringLiteral("strDataDirDefault"), defaultDir);
    }
    // The default directory is not passed on, so -datadir stays unset in that case.
    if (dataDir != defaultDirectory()) SetArgIfUnset("-datadir", GUIUtil::qstringToPath(dataDir).string());
}

void Intro::setStatus(int status, const QString& message, quint64 bytesAvailable)
{
    if (status == FreespaceChecker::ST_ERROR) {
        ui->errorMessage->setText(tr("Error") + ": " + message);
        ui->errorMessage->setStyleSheet(QLatin1String(ERROR_STYLE));
        ui->freeSpace->setText(QString());
    } else {
        ui->errorMessage->setText(message);
        ui->errorMessage->setStyleSheet(QString());
        // Integer division drops the remainder: 1999999999 bytes show as 1 GB. The comparison
        // below uses bytes, so this rounding does not affect it.
        QString freeString = tr("%1 GB of free space available").arg(bytesAvailable / GB_BYTES);
        if (bytesAvailable < uint64_t(requiredGB) * GB_BYTES) {
            freeString += QLatin1Char(' ') + tr("(of %1 GB needed)").arg(requiredGB);
            ui->freeSpace->setStyleSheet(QLatin1String(ERROR_STYLE));
        } else {
            ui->freeSpace->setStyleSheet(QString());
        }
        ui->freeSpace->setText(freeString + QLatin1Char('.'));
    }
    // Too little space is just a warning; an error status alone keeps OK disabled.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(status != FreespaceChecker::ST_ERROR);
}

void Intro::on_dataDirectory_textChanged(const QString& dataDirStr)
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    queuePathCheck(dataDirStr);
}

void Intro::on_ellipsisButton_clicked()
{
    const QString dir = QDir::toNativeSeparators(QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Choose data directory"), ui->dataDirectory->text(), QFileDialog::ShowDirsOnly));
    // The result is empty when the file dialog is cancelled, and the old path then stays.
    if (!dir.isEmpty()) ui->dataDirectory->setText(dir);
}

void Intro::on_dataDirDefault_clicked()
{
    presetDirectory(defaultDirectory());
}

void Intro::on_dataDirCustom_clicked()
{
    // The text is unchanged, so no new check is queued.
    ui->dataDirectory->setEnabled(true);
    ui->ellipsisButton->setEnabled(true);
}

void Intro::startCheckerThread()
{
    thread = new QThread(this);
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    auto* executor = new FreespaceChecker(this);
    executor->moveToThread(thread);
    // The sender and receiver live on different threads, so Qt queues these calls: check() runs on
    // the checker thread and setStatus on the GUI thread.
    connect(executor, &FreespaceChecker::reply, this, &Intro::setStatus);
    connect(this, &Intro::requestCheck, executor, &FreespaceChecker::check);
    connect(this, &Intro::stopThread, executor, &QObject::deleteLater);
    connect(this, &Intro::stopThread, thread, &QThread::quit);
    thread->start();
}

// Keeps at most one request waiting. If "/a", "/ab" and "/abc" are typed before the checker gets
// to run, one signal is sent and the checker takes "/abc".
void Intro::queuePathCheck(const QString& path)
{
    QMutexLocker lock(&mutex);
    pathToCheck = path;
    if (!signalled) {
        signalled = true;
        Q_EMIT requestCheck();
    }
}

QString Intro::takePathToCheck()
{
    QMutexLocker lock(&mutex);
    // Cleared under the same lock that copies the path, so a path entered afterwards sends a new
    // request and is not missed.
    signalled = false;
    return pathToCheck;
}
