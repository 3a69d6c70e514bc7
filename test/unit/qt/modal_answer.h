// Answers the next modal window the code under test opens (a message box or dialog run with
// exec), from the event loop that window runs: answer gets the window and must close it.
#ifndef ZORVANE_TEST_QT_MODAL_ANSWER_H
#define ZORVANE_TEST_QT_MODAL_ANSWER_H

#include <QMessageBox>

#include <functional>
#include <memory>

void AnswerNextModal(std::function<void(QWidget*)> answer);
// The next message box: its title, text, icon and buttons are recorded, then clicked is pressed.
struct SeenMessageBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};
void AnswerNextMessageBox(SeenMessageBox& seen, QMessageBox::StandardButton clicked);
// The same while the flag is set; once the caller clears it (seen may be gone by then), a box
// that still comes is left alone.
void AnswerNextMessageBoxWhile(SeenMessageBox& seen, QMessageBox::StandardButton clicked,
                               std::shared_ptr<const bool> live);

#endif // ZORVANE_TEST_QT_MODAL_ANSWER_H
