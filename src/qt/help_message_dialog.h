// HelpMessageDialog: one dialog in three modes: the about box (version and licence), the
// command-line options (the node's option help and the graphical program's own, as a two-column
// table) and the CloakPay information page. ShutdownWindow: the notice that stays on screen,
// centred where the main window was, while the node shuts down; it cannot be closed, only
// deleted. GUI thread only.
#ifndef ZORVANE_QT_HELP_MESSAGE_DIALOG_H
#define ZORVANE_QT_HELP_MESSAGE_DIALOG_H

#include <QDialog>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class HelpMessageDialog;
}

class HelpMessageDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { about = 0, cmdline = 1, cloakpayInfo = 2 };

    HelpMessageDialog(QWidget* parent, Mode mode);
    ~HelpMessageDialog() override;

    // Runs the dialog modally.
    void showModal();
    // The plain text (empty in the CloakPay mode), in the local 8-bit encoding, and "\n".
    void printToStdout();
    const QString& plainText() const { return text; }
    // The graphical program's options, as the node's help formats them; the two debugging
    // entries only with "-help-debug".
    static QString guiOptionsHelp();
    // Every "<address>" becomes a link (the shortest match, so two on one line stay two), and
    // paragraph breaks become line breaks.
    static QString licenceAsHtml(const QString& licence);

private Q_SLOTS:
    void on_okButton_accepted();

private:
    QString versionLine() const;
    void showAbout(const QString& version);
    void showCommandLine(const QString& version);
    void showCloakPayInfo();
    // The option text as tables: a heading row per group, then one row per option.
    void layOutOptions(const QString& options);

    std::unique_ptr<Ui::HelpMessageDialog> ui;
    QString text;
};

class ShutdownWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ShutdownWindow(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::Widget);
    // A shown notice centred on window with its title, owned by the caller; null without a window.
    static QWidget* showCentredOn(QWidget* window);

protected:
    void closeEvent(QCloseEvent* event) override;
};

#endif // ZORVANE_QT_HELP_MESSAGE_DIALOG_H
