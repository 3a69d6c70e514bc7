/*
 * Checks which texts the open-URI dialog lets through and how it turns a request file's path into
 * a URI. Each text goes through the dialog's own accept step: a good one closes it, a bad one
 * leaves it open with the field marked until the next edit. The two parts meet in one row, where a
 * URI made from a file path must be accepted by the dialog.
 */
#include "qt_test_registry.h"

#include "qt/open_uri_dialog.h"
#include "qt/validated_line_edit.h"

#include <QTest>

class OpenURIDialogTests : public QObject
{
    Q_OBJECT

    static QValidatedLineEdit* Field(OpenURIDialog& dialog)
    {
        return dialog.findChild<QValidatedLineEdit*>(QStringLiteral("uriEdit"));
    }
    // Reads the mark from the style sheet, so it depends on the exact colour text that the field
    // sets.
    static bool MarkedInvalid(QValidatedLineEdit* field)
    {
        return field->styleSheet().contains(QStringLiteral("background:#FF8080"));
    }

private Q_SLOTS:
    void acceptOnlyOurUris_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("other scheme") << QStringLiteral("bitcoin:1abc?amount=1") << false;
        QTest::newRow("web page") << QStringLiteral("https://example.com/pay") << false;
        // In a payment URI a key starting with req- must be understood by the reader, so an
        // unknown one makes the whole URI invalid.
        QTest::newRow("unknown req- key") << QStringLiteral("zorvane:DBZqTCqzF1cBTyuzmdUGVkphUZmvVoFqUW?req-x=1") << false;
        QTest::newRow("negative amount") << QStringLiteral("zorvane:DBZqTCqzF1cBTyuzmdUGVkphUZmvVoFqUW?amount=-1") << false;
        // Only the form counts: an address of no network still closes the dialog.
        QTest::newRow("bad address") << QStringLiteral("zorvane:notanaddress?amount=1") << true;
        QTest::newRow("request file") << OpenURIDialog::uriForRequestFile("/home/u/r.bin") << true;
    }
    void acceptOnlyOurUris()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        OpenURIDialog dialog(nullptr);
        QCOMPARE(Field(dialog)->placeholderText(), QStringLiteral("zorvane:"));
        dialog.show();
        Field(dialog)->setText(text);
        static_cast<QDialog&>(dialog).accept(); // what OK does
        // A new dialog's result is already Rejected, so for refused texts this line alone proves
        // little; the visibility and the mark below show that accept() was held back.
        QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(dialog.isVisible(), !accepted);
        QCOMPARE(MarkedInvalid(Field(dialog)), !accepted);
        QCOMPARE(dialog.getURI(), text);
        if (!accepted) {
            // Editing the field makes it valid again.
            QTest::keyClick(Field(dialog), Qt::Key_A);
            QVERIFY(!MarkedInvalid(Field(dialog)));
        }
    }

    void requestFileBecomesAnEncodedFileUrl()
    {
        QCOMPARE(OpenURIDialog::uriForRequestFile("/home/u/r.bin"),
                 QStringLiteral("zorvane:?r=file%3A%2F%2F%2Fhome%2Fu%2Fr.bin"));
        // Left as they are, & and = would split the query into r and a second key b. Encoded as
        // %26 and %3D they stay part of the file name.
        QCOMPARE(OpenURIDialog::uriForRequestFile("/tmp/a&b=c.bin"),
                 QStringLiteral("zorvane:?r=file%3A%2F%2F%2Ftmp%2Fa%26b%3Dc.bin"));
    }
};

ZORVANE_QT_TEST(OpenURIDialogTests);
#include "open_uri_dialog_test.moc"
