/*
 * Builds the three stacked pages of a recipient row: an editable one for normal payments and two
 * coloured, read-only ones for payment requests. The small Make functions create named widgets,
 * and MakeRequestPage() uses them to build both request pages from one layout, differing in
 * suffix, palette and text format. setupUi() copies the resulting pointers into the form's
 * members, sets the texts, then the tab order, and connects slots by name last. The object names
 * therefore matter to behaviour. The widgets belong to their Qt parents, so nothing here deletes
 * them.
 */
#include "qt/send_coins_entry_form.h"

#include "qt/amount_field.h"
#include "qt/validated_line_edit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// One row of a palette table: a role with its colour while enabled and while disabled.
// MakePalette() applies the rows in order.
struct RoleColours {
    QPalette::ColorRole role;
    QColor active;   // also the inactive group
    QColor disabled; // invalid: not set
};

// The yellow of an unauthenticated request and the green of a signed one.
const RoleColours UNAUTHENTICATED_PALETTE[] = {
    {QPalette::WindowText, {0, 0, 0}, {127, 127, 63}},
    {QPalette::Button, {255, 255, 127}, {255, 255, 127}},
    {QPalette::Light, {255, 255, 255}, {255, 255, 255}},
    {QPalette::Midlight, {255, 255, 191}, {255, 255, 191}},
    {QPalette::Dark, {127, 127, 63}, {127, 127, 63}},
    {QPalette::Mid, {170, 170, 84}, {170, 170, 84}},
    {QPalette::Text, {0, 0, 0}, {127, 127, 63}},
    {QPalette::BrightText, {255, 255, 255}, {255, 255, 255}},
    {QPalette::ButtonText, {0, 0, 0}, {127, 127, 63}},
    {QPalette::Base, {255, 255, 255}, {255, 255, 127}},
    {QPalette::Window, {255, 255, 127}, {255, 255, 127}},
    {QPalette::Shadow, {0, 0, 0}, {0, 0, 0}},
    {QPalette::AlternateBase, {255, 255, 191}, {255, 255, 127}},
    {QPalette::ToolTipBase, {255, 255, 220}, {255, 255, 220}},
    {QPalette::ToolTipText, {0, 0, 0}, {0, 0, 0}},
};

// As in the table above, the disabled Base equals Window, here {140, 232, 119}, so a disabled
// field blends into the page, and disabled text takes the Dark colour.
const RoleColours AUTHENTICATED_PALETTE[] = {
    {QPalette::WindowText, {0, 0, 0}, {70, 116, 59}},
    {QPalette::Button, {140, 232, 119}, {140, 232, 119}},
    {QPalette::Light, {230, 255, 224}, {230, 255, 224}},
    {QPalette::Midlight, {185, 243, 171}, {185, 243, 171}},
    {QPalette::Dark, {70, 116, 59}, {70, 116, 59}},
    {QPalette::Mid, {93, 155, 79}, {93, 155, 79}},
    {QPalette::Text, {0, 0, 0}, {70, 116, 59}},
    {QPalette::BrightText, {155, 255, 147}, {155, 255, 147}},
    {QPalette::ButtonText, {0, 0, 0}, {70, 116, 59}},
    {QPalette::Base, {119, 255, 233}, {140, 232, 119}},
    {QPalette::Window, {140, 232, 119}, {140, 232, 119}},
    {QPalette::Shadow, {0, 0, 0}, {0, 0, 0}},
    {QPalette::AlternateBase, {197, 243, 187}, {140, 232, 119}},
    {QPalette::NoRole, {125, 194, 122}, {125, 194, 122}},
    {QPalette::ToolTipBase, {255, 255, 220}, {255, 255, 220}},
    {QPalette::ToolTipText, {0, 0, 0}, {0, 0, 0}},
};

// Takes the array by reference so that N is deduced; the two tables differ in length (15 and 16
// rows) and need no count or end marker. Roles without a row keep the default palette's brush.
template <size_t N>
QPalette MakePalette(const RoleColours (&colours)[N])
{
    QPalette palette;
    for (const RoleColours& c : colours) {
        palette.setBrush(QPalette::Active, c.role, QBrush(c.active));
        // Same brush as the active group, so the page keeps its colours when its window loses the
        // focus.
        palette.setBrush(QPalette::Inactive, c.role, QBrush(c.active));
        palette.setBrush(QPalette::Disabled, c.role, QBrush(c.disabled));
    }
    return palette;
}

// Gives the button a name and an icon size but no icon; SendCoinsEntry sets that from the current
// theme.
QToolButton* MakeToolButton(QWidget* parent, const char* name)
{
    QToolButton* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIconSize(QSize(22, 22));
    return button;
}

QLabel* MakeCaption(QWidget* parent, const char* name, QWidget* buddy)
{
    QLabel* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    // With a buddy, the letter after "&" in the caption's text becomes a shortcut that moves the
    // focus to that widget. Pass null for captions beside text that cannot be edited.
    if (buddy) label->setBuddy(buddy);
    return label;
}

// The format is a required argument because it decides whether markup in the text is interpreted
// or shown literally, and these labels display text that comes with a payment.
QLabel* MakeTextLabel(QWidget* parent, const char* name, Qt::TextFormat format)
{
    QLabel* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(format);
    return label;
}

// One read-only request page: pay to with its delete button, memo, amount.
struct RequestPage {
    // Parent of the seven widgets below. The struct merely carries the pointers from
    // MakeRequestPage() to setupUi() and owns nothing.
    QFrame* frame;
    QLabel* payToLabel;
    QLabel* payTo;
    QToolButton* deleteButton;
    QLabel* memoLabel;
    QLabel* memoText;
    QLabel* amountLabel;
    FerroxAmountField* amount;
};

// Builds one request page and appends it to the stack. The suffix is added to each child's base
// name, so "payTo" with "_is" becomes "payTo_is". This keeps the names distinct across the pages,
// and a slot such as on_payTo_textChanged binds to the normal page's field alone.
RequestPage MakeRequestPage(QStackedWidget* entry, const char* frameName, const char* suffix, const QPalette& palette,
                            Qt::TextFormat payToFormat)
{
    // Returns a QByteArray by value. The constData() pointers taken from it below live until the
    // end of the full expression, which is long enough as the helpers copy the name into a
    // QString. Do not keep such a pointer in a variable.
    auto name = [suffix](const char* base) { return QByteArray(base) + suffix; };
    // The pointers start out uninitialized, so each one must be assigned before the return.
    RequestPage page;
    page.frame = new QFrame(entry);
    page.frame->setObjectName(QLatin1String(frameName));
    page.frame->setPalette(palette);
    // Without this the frame would not paint the palette's Window colour, and the yellow or green
    // background would be missing.
    page.frame->setAutoFillBackground(true);
    page.frame->setFrameShape(QFrame::StyledPanel);
    QGridLayout* grid = new QGridLayout(page.frame);
    grid->setSpacing(12);

    // Created before its caption, which takes it as buddy.
    page.amount = new FerroxAmountField(page.frame);
    page.amount->setObjectName(QString::fromLatin1(name("payAmount")));
    // Turns off drops on the amount, which comes from the request. The read-only state is set
    // later, in SendCoinsEntry::setValue().
    page.amount->setAcceptDrops(false);
    page.payTo = MakeTextLabel(page.frame, name("payTo").constData(), payToFormat);
    page.payToLabel = MakeCaption(page.frame, name("payToLabel").constData(), nullptr);
    page.deleteButton = MakeToolButton(page.frame, name("deleteButton").constData());
    page.memoLabel = MakeCaption(page.frame, name("memoLabel").constData(), nullptr);
    // The memo arrives escaped for HTML: read as rich text it shows as the merchant wrote it.
    page.memoText = MakeTextLabel(page.frame, name("memoTextLabel").constData(), Qt::RichText);
    page.amountLabel = MakeCaption(page.frame, name("amountLabel").constData(), page.amount);

    QHBoxLayout* payToRow = new QHBoxLayout();
    payToRow->setSpacing(0);
    // The stretch of 1 gives the text all spare width and keeps the delete button at the right
    // edge.
    payToRow->addWidget(page.payTo, 1);
    payToRow->addWidget(page.deleteButton);
    grid->addWidget(page.payToLabel, 0, 0);
    grid->addLayout(payToRow, 0, 1);
    grid->addWidget(page.memoLabel, 1, 0);
    grid->addWidget(page.memoText, 1, 1);
    grid->addWidget(page.amountLabel, 2, 0);
    grid->addWidget(page.amount, 2, 1);
    entry->addWidget(page.frame);
    return page;
}

} // namespace

// Order matters here: fields before the captions that take them as buddies, all pages before the
// texts and the tab order, and the connection by name at the end.
void Ui_SendCoinsEntry::setupUi(QStackedWidget* entry)
{
    // A name given by the caller is kept.
    if (entry->objectName().isEmpty()) entry->setObjectName(QStringLiteral("SendCoinsEntry"));
    entry->resize(729, 150);
    entry->setFocusPolicy(Qt::TabFocus);
    entry->setAutoFillBackground(false);

    // The normal payment page.
    SendCoins = new QFrame(entry);
    SendCoins->setObjectName(QStringLiteral("SendCoins"));
    SendCoins->setFrameShape(QFrame::NoFrame);
    QGridLayout* grid = new QGridLayout(SendCoins);
    grid->setSpacing(12);

    payTo = new QValidatedLineEdit(SendCoins);
    payTo->setObjectName(QStringLiteral("payTo"));
    addressBookButton = MakeToolButton(SendCoins, "addressBookButton");
    pasteButton = MakeToolButton(SendCoins, "pasteButton");
    deleteButton = MakeToolButton(SendCoins, "deleteButton");
    // Kept as a member, unlike the amount row, because the SendCoinsEntry constructor may change
    // its spacing. It has no parent until the grid takes it over in addLayout().
    payToLayout = new QHBoxLayout();
    payToLayout->setSpacing(0);
    payToLayout->addWidget(payTo);
    payToLayout->addWidget(addressBookButton);
    payToLayout->addWidget(pasteButton);
    payToLayout->addWidget(deleteButton);
    payToLabel = MakeCaption(SendCoins, "payToLabel", payTo);

    addAsLabel = new QLineEdit(SendCoins);
    addAsLabel->setObjectName(QStringLiteral("addAsLabel"));
    labellLabel = MakeCaption(SendCoins, "labellLabel", addAsLabel);

    payAmount = new FerroxAmountField(SendCoins);
    payAmount->setObjectName(QStringLiteral("payAmount"));
    amountLabel = MakeCaption(SendCoins, "amountLabel", payAmount);
    checkboxSubtractFeeFromAmount = new QCheckBox(SendCoins);
    checkboxSubtractFeeFromAmount->setObjectName(QStringLiteral("checkboxSubtractFeeFromAmount"));
    QHBoxLayout* amountRow = new QHBoxLayout();
    amountRow->addWidget(payAmount);
    amountRow->addWidget(checkboxSubtractFeeFromAmount);

    // No buddy, since the message is only displayed. SendCoinsEntry hides this caption and its
    // text while there is no message.
    messageLabel = MakeCaption(SendCoins, "messageLabel", nullptr);
    // Plain text, so any markup in a message shows as typed characters.
    messageTextLabel = MakeTextLabel(SendCoins, "messageTextLabel", Qt::PlainText);

    line = new QFrame(SendCoins);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    grid->addWidget(payToLabel, 0, 0);
    grid->addLayout(payToLayout, 0, 1);
    grid->addWidget(labellLabel, 1, 0);
    grid->addWidget(addAsLabel, 1, 1);
    grid->addWidget(amountLabel, 2, 0);
    grid->addLayout(amountRow, 2, 1);
    grid->addWidget(messageLabel, 3, 0);
    grid->addWidget(messageTextLabel, 3, 1);
    // Spans one row and both columns, closing the page with a line across its full width.
    grid->addWidget(line, 4, 0, 1, 2);
    // Added before the request pages, so it has index 0 and is the page a QStackedWidget shows at
    // first.
    entry->addWidget(SendCoins);

    // The local struct ends with this function, but the widgets live on under the entry, so
    // copying the pointers into the members is enough. A widget added to RequestPage needs a copy
    // in both blocks.
    const RequestPage unauthenticated =
        MakeRequestPage(entry, "SendCoins_UnauthenticatedPaymentRequest", "_is",
                        MakePalette(UNAUTHENTICATED_PALETTE), Qt::AutoText);
    SendCoins_UnauthenticatedPaymentRequest = unauthenticated.frame;
    payToLabel_is = unauthenticated.payToLabel;
    payTo_is = unauthenticated.payTo;
    deleteButton_is = unauthenticated.deleteButton;
    memoLabel_is = unauthenticated.memoLabel;
    memoTextLabel_is = unauthenticated.memoText;
    amountLabel_is = unauthenticated.amountLabel;
    payAmount_is = unauthenticated.amount;

    // The pay-to text here is the merchant's name, not an address, and plain text shows it
    // literally.
    const RequestPage authenticated = MakeRequestPage(entry, "SendCoins_AuthenticatedPaymentRequest", "_s",
                                                      MakePalette(AUTHENTICATED_PALETTE), Qt::PlainText);
    SendCoins_AuthenticatedPaymentRequest = authenticated.frame;
    payToLabel_s = authenticated.payToLabel;
    payTo_s = authenticated.payTo;
    deleteButton_s = authenticated.deleteButton;
    memoLabel_s = authenticated.memoLabel;
    memoTextLabel_s = authenticated.memoText;
    amountLabel_s = authenticated.amountLabel;
    payAmount_s = authenticated.amount;

    // Touches widgets on all three pages, so it cannot run before the last page is built.
    retranslateUi(entry);

    // A starting order that puts the buttons right after the address.
    // SendCoinsEntry::setupTabChain() relinks the normal page when the row is placed in a longer
    // chain.
    QWidget::setTabOrder(payTo, addressBookButton);
    QWidget::setTabOrder(addressBookButton, pasteButton);
    QWidget::setTabOrder(pasteButton, deleteButton);
    QWidget::setTabOrder(deleteButton, addAsLabel);
    QWidget::setTabOrder(addAsLabel, payAmount);
    // Continues into the request pages. Tabbing passes over hidden widgets, so only those on the
    // page shown are reached.
    QWidget::setTabOrder(payAmount, payAmount_is);
    QWidget::setTabOrder(payAmount_is, deleteButton_is);
    QWidget::setTabOrder(deleteButton_is, payAmount_s);
    QWidget::setTabOrder(payAmount_s, deleteButton_s);

    // Finds children by object name and connects them to the entry's on_<name>_<signal> slots, so
    // every widget must exist and be named by now. Renaming payTo, pasteButton or
    // addressBookButton without its slot would silently break the connection at run time.
    QMetaObject::connectSlotsByName(entry);
}

// Sets only fixed texts, no recipient data, so it can be run again without losing what the row
// holds.
void Ui_SendCoinsEntry::retranslateUi(QStackedWidget* /*entry*/)
{
    // The context must stay "SendCoinsEntry": translations are looked up by context and source
    // text, and a mismatch leaves the English text showing.
    auto tr = [](const char* text) { return QCoreApplication::translate("SendCoinsEntry", text); };
    SendCoins->setToolTip(tr("This is a normal payment."));
    // The "&" marks T as the shortcut letter, which leads to payTo through the caption's buddy.
    payToLabel->setText(tr("Pay &To:"));
    payTo->setToolTip(tr("The Zorvane address to send the payment to"));
    addressBookButton->setToolTip(tr("Choose previously used address"));
    // The key sequence is translated too, so a language can choose another letter to avoid a
    // clash.
    addressBookButton->setShortcut(QKeySequence(tr("Alt+A")));
    pasteButton->setToolTip(tr("Paste address from clipboard"));
    pasteButton->setShortcut(QKeySequence(tr("Alt+P")));
    deleteButton->setToolTip(tr("Remove this entry"));
    labellLabel->setText(tr("&Label:"));
    addAsLabel->setToolTip(tr("Enter a label for this address to add it to the list of used addresses"));
    amountLabel->setText(tr("A&mount:"));
    checkboxSubtractFeeFromAmount->setText(tr("S&ubtract fee from amount"));
    checkboxSubtractFeeFromAmount->setToolTip(
        tr("The fee will be deducted from the amount being sent. The recipient will receive a lower amount of "
           "Zorvane than you enter in the amount field. If multiple recipients are selected, the fee is split "
           "equally."));
    messageLabel->setText(tr("Message:"));
    messageTextLabel->setToolTip(
        tr("A message that was attached to the zorvane: URI which will be stored with the transaction for your "
           "reference. Note: This message will not be sent over the Zorvane network."));

    SendCoins_UnauthenticatedPaymentRequest->setToolTip(tr("This is an unauthenticated payment request."));
    // No "&" here, as this caption has no buddy; the amount caption below has one and keeps its
    // letter.
    payToLabel_is->setText(tr("Pay To:"));
    deleteButton_is->setToolTip(tr("Remove this entry"));
    memoLabel_is->setText(tr("Memo:"));
    amountLabel_is->setText(tr("A&mount:"));

    SendCoins_AuthenticatedPaymentRequest->setToolTip(tr("This is an authenticated payment request."));
    payToLabel_s->setText(tr("Pay To:"));
    deleteButton_s->setToolTip(tr("Remove this entry"));
    memoLabel_s->setText(tr("Memo:"));
    amountLabel_s->setText(tr("A&mount:"));
}
