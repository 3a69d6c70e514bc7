// The question asked before a send: the rich text of the prepared send, with Yes and Cancel
// (Cancel the default, so that Return alone sends nothing; Escape cancels too). However long the
// labels, the box stays within the screen it is shown on: its text scrolls when it would not fit.
// GUI thread.
#ifndef ZORVANE_QT_SEND_CONFIRMATION_BOX_H
#define ZORVANE_QT_SEND_CONFIRMATION_BOX_H

#include <QDialog>
#include <QDialogButtonBox>
#include <QList>
#include <QString>

class QAbstractButton;
class QLabel;
class QScrollArea;

class SendConfirmationBox : public QDialog
{
    Q_OBJECT

public:
    SendConfirmationBox(const QString& title, const QString& question, QWidget* parent);

    // Shows the box and waits for the answer: true for Yes only.
    static bool ask(QWidget* parent, const QString& title, const QString& question);

    QString text() const;
    QAbstractButton* button(QDialogButtonBox::StandardButton which) const;
    QList<QAbstractButton*> buttons() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* textLabel;
    QScrollArea* textArea;
    QDialogButtonBox* buttonBox;

    // Sizes the box for its text on the screen it is on.
    void fitToScreen();
};

#endif // ZORVANE_QT_SEND_CONFIRMATION_BOX_H
