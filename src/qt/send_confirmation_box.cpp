/*
 * Asks a modal question with Yes and Cancel and returns the answer. The constructor puts an icon,
 * a word-wrapped label inside a scroll area and the button row into a grid, but fixes no size.
 * That happens in showEvent, where fitToScreen measures the label against the screen before the
 * base class handles the event. ask() runs the whole course, from building the box to reading its
 * result.
 */
#include "qt/send_confirmation_box.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// The width a text starts to wrap at, as a message box of its own would: half the screen, at most
// 500 px.
int WrapWidth(const QRect& screen) { return std::min(screen.width() / 2, 500); }

// Room kept beside and below the box for the window frame and title bar, which the box's own size
// leaves out.
constexpr int FRAME_ALLOWANCE = 64;

} // namespace

SendConfirmationBox::SendConfirmationBox(const QString& title, const QString& question, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // Created without a parent: setWidget() below hands the label over to the scroll area, which
    // then deletes it.
    textLabel = new QLabel(question);
    textLabel->setObjectName(QStringLiteral("sendConfirmationText"));
    // Set outright, so that the text is not left to Qt's guess between plain and rich. The
    // question is read as markup and must come with outside names escaped.
    textLabel->setTextFormat(Qt::RichText);
    textLabel->setWordWrap(true);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    textArea = new QScrollArea(this);
    textArea->setObjectName(QStringLiteral("sendConfirmationScroll"));
    textArea->setFrameShape(QFrame::NoFrame);
    // Makes the label follow the width of the area, so that it wraps at the width fitToScreen
    // gives it.
    textArea->setWidgetResizable(true);
    textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textArea->setWidget(textLabel);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::Cancel, this);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Return answers Cancel unless the user moves to Yes.
    QPushButton* cancel = buttonBox->button(QDialogButtonBox::Cancel);
    // Default and focus go together: a focused push button in a dialog takes Return ahead of the
    // default one, so focus on Yes would undo the first call.
    cancel->setDefault(true);
    cancel->setFocus();

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(textArea, 0, 1);
    layout->addWidget(buttonBox, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
}

// exec() blocks in an event loop of its own. Escape or closing the window rejects the dialog and
// so gives false.
bool SendConfirmationBox::ask(QWidget* parent, const QString& title, const QString& question)
{
    SendConfirmationBox box(title, question, parent);
    return box.exec() == QDialog::Accepted;
}

QString SendConfirmationBox::text() const { return textLabel->text(); }

QAbstractButton* SendConfirmationBox::button(QDialogButtonBox::StandardButton which) const
{
    return buttonBox->button(which);
}

QList<QAbstractButton*> SendConfirmationBox::buttons() const { return buttonBox->buttons(); }

void SendConfirmationBox::showEvent(QShowEvent* event)
{
    // Sized at each show rather than in the constructor, as the screen may differ by then.
    fitToScreen();
    QDialog::showEvent(event);
}

void SendConfirmationBox::fitToScreen()
{
    // The parent's screen is used when there is one, since the box may not have been placed yet.
    // The available area leaves out task bars and docks.
    const QRect screen = (parentWidget() ? parentWidget()->screen() : this->screen())->availableGeometry();
    const int scrollBar = textArea->verticalScrollBar()->sizeHint().width();
    // The difference of the two hints is what the icon, spacing and margins need beside the text.
    const int besideText = sizeHint().width() - textArea->sizeHint().width();
    // The text's own width up to the wrap width, never more than the screen leaves.
    const int maxTextWidth = std::max(screen.width() - FRAME_ALLOWANCE - besideText - scrollBar, 100);
    // A screen 1920 wide gives 500, one 800 wide gives 400, and a piece that cannot wrap may raise
    // this up to maxTextWidth. The floor of 100 in maxTextWidth keeps the clamp's bounds in order.
    const int textWidth = std::clamp(std::max(WrapWidth(screen), textLabel->minimumSizeHint().width()), 100,
                                     maxTextWidth);
    const int textHeight = textLabel->heightForWidth(textWidth);
    const int besideTextHeight = sizeHint().height() - textArea->sizeHint().height();
    const int maxTextHeight = std::max(screen.height() - FRAME_ALLOWANCE - besideTextHeight, 50);
    const bool fScrolls = textHeight > maxTextHeight;
    // The bar is forced on or off, not left to appear as needed, because one appearing later would
    // narrow the text and make the measured height wrong.
    textArea->setVerticalScrollBarPolicy(fScrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The bar's width is added on top, so the text keeps the width its height was measured for.
    textArea->setFixedSize(textWidth + (fScrolls ? scrollBar : 0), std::min(textHeight, maxTextHeight));
    // Shrinks or grows the dialog around the area just fixed.
    adjustSize();
}
