// The send page's recipient row on a real wallet: what validation marks (and that it never
// marks anything without a model), how setValue fills the normal page and the two request
// pages, and what clear and isClear see.
#include "qt_test_registry.h"

#include "payment_request_maker.h"
#include "send_ground.h"
#include "signed_request.h"

#include "qt/amount_field.h"
#include "qt/amount_spin_box.h"
#include "qt/send_coins_entry.h"
#include "qt/validated_line_edit.h"
#include "qt/wallet_model.h"

#include "wallet/wallet.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// One coin in pilts, the unit CAmount counts in, so 2 * QVX below is two whole coins.
constexpr CAmount QVX = PILTS_PER_COIN;

// Finds a widget by type and object name. Qt returns null when nothing matches and the callers use
// the result at once, so the names here must follow the object names of the entry's form.
template <typename W>
W* Child(QWidget& parent, const char* name)
{
    return parent.findChild<W*>(QLatin1String(name));
}

// The entry shows an invalid field through a style sheet, so a field counts as marked as soon as
// its style sheet is not empty.
bool AddressMarked(SendCoinsEntry& entry) { return !Child<QValidatedLineEdit>(entry, "payTo")->styleSheet().isEmpty(); }
// The amount field is made of several widgets and the mark sits on the spin box inside it, so the
// style sheet is read there and not on the field itself.
bool AmountMarked(SendCoinsEntry& entry)
{
    return !Child<FerroxAmountField>(entry, "payAmount")->findChild<AmountSpinBox*>()->styleSheet().isEmpty();
}

// Builds a recipient with neither payment request nor merchant, which makes setValue use the
// normal page. The address is taken as it comes, so a test can pass text that is no address.
SendCoinsRecipient Normal(const QString& address, CAmount amount, const QString& label = QString(),
                          const QString& message = QString())
{
    SendCoinsRecipient rcp;
    rcp.address = address;
    rcp.amount = amount;
    rcp.label = label;
    rcp.message = message;
    return rcp;
}

} // namespace

class SendCoinsEntryTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<SendGround> ground;
    // Declared after the ground so that it is destroyed before it; the entry holds the ground's
    // style and model.
    std::unique_ptr<SendCoinsEntry> entry;

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the marks or text of the one before.
    void init()
    {
        ground = std::make_unique<SendGround>();
        entry = std::make_unique<SendCoinsEntry>(ground->Style());
        entry->setModel(&ground->Model());
    }
    void cleanup()
    {
        // The entry has to go while the style and the model it points to still exist.
        entry.reset();
        ground.reset();
    }

    // Uses an entry of its own that never gets a model. With a model both fields would be marked,
    // as the row "bad address, amount 0: both" shows, so the missing marks prove that validate
    // gives up before it looks at either field.
    void withoutModelNothingIsValidOrMarked()
    {
        SendCoinsEntry lone(ground->Style());
        lone.setValue(Normal(QStringLiteral("not an address"), 0));
        QVERIFY(!lone.validate());
        QVERIFY(!AddressMarked(lone));
        QVERIFY(!AmountMarked(lone));
    }

    // In each row valid is true exactly when neither field is marked, so a refused entry must
    // always show the user which field is at fault.
    void validationMarks_data()
    {
        QTest::addColumn<bool>("goodAddress");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("addressMarked");
        QTest::addColumn<bool>("amountMarked");
        QTest::newRow("good") << true << qint64(QVX) << true << false << false;
        QTest::newRow("bad address, amount 0: both") << false << qint64(0) << false << true << true;
        QTest::newRow("good address, amount 0") << true << qint64(0) << false << false << true;
        // 546 pilts is the dust threshold of a key-hash output at the relay fee of 1000 per kB.
        QTest::newRow("dust to a good address") << true << qint64(545) << false << false << true;
        // The comparison is strict: 545 pilts is refused above, 546 passes.
        QTest::newRow("threshold itself is no dust") << true << qint64(546) << true << false << false;
        // The same 545 pilts is marked with a good address. Dust is judged on the output an
        // address leads to, and a bad address leads to none, so only the address is marked here.
        QTest::newRow("dust test skipped for a bad address") << false << qint64(545) << false << true << false;
    }
    void validationMarks()
    {
        QFETCH(bool, goodAddress);
        QFETCH(qint64, amount);
        QFETCH(bool, valid);
        QFETCH(bool, addressMarked);
        QFETCH(bool, amountMarked);
        // "1111" stands for the bad address. The value goes in before validate, because the marks
        // read afterwards are the result of that call.
        entry->setValue(Normal(goodAddress ? ground->Address() : QStringLiteral("1111"), amount));
        QCOMPARE(entry->validate(), valid);
        QCOMPARE(AddressMarked(*entry), addressMarked);
        QCOMPARE(AmountMarked(*entry), amountMarked);
    }

    // A payment request carries its own outputs, so the entry accepts it without the address and
    // amount checks of the normal page and hands back the stored recipient.
    void requestValidatesWithoutChecksAndComesBackUnchanged()
    {
        SendCoinsRecipient request = RequestRecipient({{WalletGround::ScriptOf(ground->Key()), 0}});
        // This is no address, and the amount below is 0. Either would fail on the normal page, so
        // a true result from validate can only come from the request path.
        request.address = QStringLiteral("nowhere<br />else");
        request.amount = 0;
        request.message = QStringLiteral("memo");
        entry->setValue(request);
        // The hidden normal page holds rubbish; it is neither checked nor read.
        Child<QValidatedLineEdit>(*entry, "payTo")->setText(QStringLiteral("junk"));
        QVERIFY(entry->validate());
        // Had the entry read its normal page, the address would now be "junk".
        const SendCoinsRecipient back = entry->getValue();
        QCOMPARE(back.address, request.address);
        QCOMPARE(back.amount, CAmount(0));
        QVERIFY(back.paymentRequest.IsInitialized());
        // The request has no authenticated merchant, which selects this page. Its widgets end in
        // _is, those of the merchant page in _s.
        QCOMPARE(entry->currentWidget()->objectName(), QStringLiteral("SendCoins_UnauthenticatedPaymentRequest"));
        QCOMPARE(Child<QLabel>(*entry, "payTo_is")->text(), request.address);
        QCOMPARE(Child<QLabel>(*entry, "memoTextLabel_is")->text(), QStringLiteral("memo"));
        // The memo comes escaped for HTML; both request pages read it as such.
        QCOMPARE(Child<QLabel>(*entry, "memoTextLabel_is")->textFormat(), Qt::RichText);
        QCOMPARE(Child<QLabel>(*entry, "memoTextLabel_s")->textFormat(), Qt::RichText);
    }

    void signedRequestShowsTheMerchantPage()
    {
        const SendCoinsRecipient request =
            SignedRequestRecipient(QStringLiteral("shop.example"), 2 * QVX, WalletGround::ScriptOf(ground->Key()));
        // Checks the ground for the test first: without a verified merchant name setValue would
        // choose the other request page.
        QCOMPARE(request.authenticatedMerchant, QStringLiteral("shop.example"));
        entry->setValue(request);
        QCOMPARE(entry->currentWidget()->objectName(), QStringLiteral("SendCoins_AuthenticatedPaymentRequest"));
        QCOMPARE(Child<QLabel>(*entry, "payTo_s")->text(), QStringLiteral("shop.example"));
        QCOMPARE(Child<FerroxAmountField>(*entry, "payAmount_s")->value(), 2 * QVX);
        // Taken before clear, so that the true answer further down is known to come from clearing.
        QVERIFY(!entry->isClear());

        // Clearing empties the request page but stays on it.
        entry->clear();
        QCOMPARE(entry->currentWidget()->objectName(), QStringLiteral("SendCoins_AuthenticatedPaymentRequest"));
        QVERIFY(Child<QLabel>(*entry, "payTo_s")->text().isEmpty());
        QVERIFY(entry->isClear());
    }

    void labelsFromTheBookAndTheValue()
    {
        // The book is keyed by the key's ID, the same ID that ground->Address() encodes, so
        // setValue can find this label.
        QVERIFY(ground->Wallet().SetAddressBookEntry(ground->Key().GetPubKey().GetID(), "savings", "receive"));
        QLineEdit* label = Child<QLineEdit>(*entry, "addAsLabel");

        // The value brings no label, so the one from the address book is filled in.
        entry->setValue(Normal(ground->Address(), QVX));
        QCOMPARE(label->text(), QStringLiteral("savings"));
        // A label that comes with the value wins over "savings" from the book.
        entry->setValue(Normal(ground->Address(), QVX, QStringLiteral("rent")));
        QCOMPARE(label->text(), QStringLiteral("rent"));
        // An address outside the book leaves no stale label behind.
        entry->setValue(Normal(WalletGround::NewForeignAddress(), QVX));
        QVERIFY(label->text().isEmpty());
    }

    void messageShownOnlyWhenThere()
    {
        // isVisible is true only if the parents are shown too; without this call the first check
        // would fail even with the message in place.
        entry->show();
        entry->setValue(Normal(ground->Address(), QVX, QString(), QStringLiteral("for the flowers")));
        QVERIFY(Child<QLabel>(*entry, "messageLabel")->isVisible());
        QCOMPARE(entry->getValue().message, QStringLiteral("for the flowers"));
        // Reuses the entry that just showed a message, so the caption and the text must both be
        // hidden again, not merely stay hidden.
        entry->setValue(Normal(ground->Address(), QVX));
        QVERIFY(!Child<QLabel>(*entry, "messageLabel")->isVisible());
        QVERIFY(!Child<QLabel>(*entry, "messageTextLabel")->isVisible());
    }

    void getValueReadsTheNormalPage()
    {
        // Fills the widgets one by one, as a user would, instead of going through setValue.
        entry->setAddress(ground->Address());
        Child<FerroxAmountField>(*entry, "payAmount")->setValue(3 * QVX);
        Child<QLineEdit>(*entry, "addAsLabel")->setText(QStringLiteral("me"));
        entry->findChild<QCheckBox*>(QStringLiteral("checkboxSubtractFeeFromAmount"))->setChecked(true);
        const SendCoinsRecipient rcp = entry->getValue();
        QCOMPARE(rcp.address, ground->Address());
        QCOMPARE(rcp.amount, 3 * QVX);
        QCOMPARE(rcp.label, QStringLiteral("me"));
        QVERIFY(rcp.fSubtractFeeFromAmount);
        QVERIFY(!entry->isClear());
        entry->clear();
        QVERIFY(entry->isClear());
        // clear also takes back the check box, so the next payment does not inherit the choice to
        // subtract the fee.
        QVERIFY(!entry->getValue().fSubtractFeeFromAmount);
    }

    void amountTextRefusedPerKeystroke()
    {
        AmountSpinBox* box = Child<FerroxAmountField>(*entry, "payAmount")->findChild<AmountSpinBox*>();
        box->setFocus();
        // Each key is judged alone: 1 is taken, x refused, 2 taken, and the last four characters
        // are refused, which leaves "12". A refused key changes nothing and does not stop later
        // ones.
        QTest::keyClicks(box, QStringLiteral("1x2;<b>"));
        QCOMPARE(box->text(), QStringLiteral("12"));
    }
};

ZORVANE_QT_TEST(SendCoinsEntryTests);

#include "send_coins_entry_test.moc"
