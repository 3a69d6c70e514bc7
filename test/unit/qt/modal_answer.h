// Answers the next modal window the code under test opens (a message box or dialog run with
// exec), from the event loop that window runs: answer gets the window and must close it.
#ifndef ZORVANE_TEST_QT_MODAL_ANSWER_H
#define ZORVANE_TEST_QT_MODAL_ANSWER_H

#include <QMessageBox>

#include <functional>

void AnswerNextModal(std::function<void(QWidget*)> answer);
// The next message box: its title, text, icon and buttons are recorded, then clicked is pressed.
struct SeenMessageBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};
void AnswerNextMessageBox(SeenMessageBox& seen, QMessageBox::StandardButton clicked);

#endif // ZORVANE_TEST_QT_MODAL_ANSWER_H
