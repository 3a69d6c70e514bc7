/*
 * Answers a modal window from inside the event loop of its own exec, where the caller is blocked.
 * A timer set beforehand fires once that loop runs, and Poll then looks every 10 ms for a visible
 * modal window, giving up silently after 1000 more tries, about ten seconds.
 */
#include "modal_answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

namespace {

void Poll(std::function<void(QWidget*)> answer, int triesLeft)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
        answer(modal);
    } else if (triesLeft > 0) {
        QTimer::singleShot(10, [answer, triesLeft] { Poll(answer, triesLeft - 1); });
    }
}

} // namespace

void AnswerNextModal(std::function<void(QWidget*)> answer)
{
    QTimer::singleShot(0, [answer] { Poll(answer, 1000); });
}

void AnswerNextMessageBox(SeenMessageBox& seen, QMessageBox::StandardButton clicked)
{
    AnswerNextMessageBoxWhile(seen, clicked, std::make_shared<const bool>(true));
}

void AnswerNextMessageBoxWhile(SeenMessageBox& seen, QMessageBox::StandardButton clicked,
                               std::shared_ptr<const bool> live)
{
    AnswerNextModal([&seen, clicked, live](QWidget* modal) {
        if (!*live) return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Another kind of window is closed unrecorded, so its exec returns and the caller's checks
        // on seen can fail instead of the test hanging.
        if (!box) {
            modal->close();
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        QAbstractButton* button = box->button(clicked);
        if (button) {
            button->click();
        } else {
            box->reject();
        }
    });
}
