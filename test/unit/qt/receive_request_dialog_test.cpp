/*
 * Builds payment requests, hands them to a ReceiveRequestDialog and compares the QR code, the save
 * button, the summary text and the window title with values worked out separately. Those values
 * come from literals, from QRCodeImage and formatFerroxURI, and in two tests from the qrencode and
 * zbarimg programs; without the program, the comparison that needs it is skipped. Each test starts
 * from a fresh OptionsGround and OptionsModel. The dialog must get that model before the
 * recipient, which is the order Show keeps.
 */
#include "modal_answer.h"
#include "options_ground.h"
#include "qt_test_registry.h"

#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/payment_uri.h"
#include "qt/qr_code_image.h"
#include "qt/qr_image_widget.h"
#include "qt/receive_request_dialog.h"

#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

// Exactly 34 characters long; uriLengthLimit relies on that number when it sizes its message.
const QString ADDRESS = QStringLiteral("DBZqTCqzF1cBTyuzmdUGVkphUZmvVoFqUW");

SendCoinsRecipient Request(const QString& label, CAmount amount, const QString& message)
{
    SendCoinsRecipient r;
    r.address = ADDRESS;
    r.label = label;
    r.amount = amount;
    r.message = message;
    return r;
}

// The output of a program found on PATH, or a null text when it is missing or fails.
QString RunTool(const QString& name, const QStringList& args)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) return QString();
    QProcess process;
    process.start(path, args);
    // A program that never started, runs past 30 seconds or exits with a nonzero code all end up
    // as a null text, so callers need only one isNull check.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The mask drops the alpha byte, since an opaque black pixel reads as 0xff000000 and not as 0.
bool IsBlack(const QImage& image, int x, int y) { return (image.pixel(x, y) & 0xffffff) == 0; }

} // namespace

class ReceiveRequestDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<OptionsGround> ground;
    // Declared after ground, so that it is destroyed first even when the members go without
    // cleanup.
    std::unique_ptr<OptionsModel> options;

    // A dialog showing request, set up the way the receive page does.
    std::unique_ptr<ReceiveRequestDialog> Show(const SendCoinsRecipient& request)
    {
        auto dialog = std::make_unique<ReceiveRequestDialog>();
        dialog->setModel(options.get());
        dialog->setRecipient(request);
        return dialog;
    }

    // The lookup goes by class and object name, so this string must stay equal to the name the
    // dialog gives its widget; findChild returns null when nothing matches.
    static QRImageWidget* Code(ReceiveRequestDialog& dialog)
    {
        return dialog.findChild<QRImageWidget*>(QStringLiteral("lblQRCode"));
    }
    static QPushButton* SaveButton(ReceiveRequestDialog& dialog)
    {
        return dialog.findChild<QPushButton*>(QStringLiteral("btnSaveAs"));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so a display
    // unit changed by one test does not reach the next through these objects.
    void init()
    {
        ground = std::make_unique<OptionsGround>();
        options = std::make_unique<OptionsModel>();
    }
    void cleanup()
    {
        options.reset();
        ground.reset();
    }

    void modulesMatchTheEncoderProgram()
    {
        const QString uri = GUIUtil::formatFerroxURI(Request(QStringLiteral("Shop"), 150000000, QStringLiteral("Order 42")));
        // Error correction level L must match what QRCodeImage uses, or the modules differ. Margin
        // 0 leaves out the program's own border, because the loop below checks the border itself.
        const QString ascii = RunTool("qrencode", {"-l", "L", "-m", "0", "-t", "ASCII", uri});
        if (ascii.isNull()) QSKIP("the qrencode program is not installed");
        // Dropping empty parts removes the piece after the last newline, so the number of rows is
        // the number of modules per side.
        const QStringList rows = ascii.split('\n', Qt::SkipEmptyParts);
        const int w = rows.size();
        const QImage image = QRCodeImage(uri);
        // One pixel per module plus a light border of 4 on both sides: a code of 25 modules gives
        // an image 33 pixels wide. Pixel (5,4) is then the second module of the first row, read
        // from rows[0] at character 2.
        QCOMPARE(image.width(), w + 8);
        QCOMPARE(image.height(), w + 8);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool border = x < 4 || y < 4 || x >= w + 4 || y >= w + 4;
                // The program draws each module two characters wide.
                const bool expected = !border && rows[y - 4].at(2 * (x - 4)) == '#';
                if (IsBlack(image, x, y) != expected) QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }

    void shownCodeIsTheImageScaledTo300Nearest()
    {
        const SendCoinsRecipient request = Request(QStringLiteral("Shop"), 0, {});
        auto dialog = Show(request);
        const QImage shown = Code(*dialog)->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(shown.size(), QSize(300, 300));
        // FastTransformation picks the nearest pixel and keeps the modules purely black or white;
        // smooth scaling would blend their edges and the comparison would fail.
        const QImage expected = QRCodeImage(GUIUtil::formatFerroxURI(request))
                                    .scaled(300, 300, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // QImage equality also looks at the format, and the trip through a pixmap may change it,
        // so both sides are brought to the same one.
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
        QVERIFY(SaveButton(*dialog)->isEnabled());
        // The widget keeps two sizes apart: 300 pixels on screen, 256 for the image it hands out,
        // which is also the size of the saved file.
        QCOMPARE(Code(*dialog)->scaledImage().size(), QSize(256, 256));
    }

    void uriLengthLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("coded");
        QTest::newRow("255 coded") << 255 << true;
        QTest::newRow("256 too long") << 256 << false;
    }
    void uriLengthLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, coded);
        // "zorvane:" + 34 address characters + "?message=" leaves the rest to the message.
        const SendCoinsRecipient request = Request({}, 0, QString(length - 51, 'a'));
        // Confirms the arithmetic before the dialog is involved. For 255 the message is 204
        // letters 'a', each staying one character in the URI, while the empty label and zero
        // amount add nothing.
        QCOMPARE(GUIUtil::formatFerroxURI(request).length(), length);
        auto dialog = Show(request);
        QRImageWidget* code = Code(*dialog);
        QCOMPARE(!code->pixmap(Qt::ReturnByValue).isNull(), coded);
        QCOMPARE(SaveButton(*dialog)->isEnabled(), coded);
        QCOMPARE(code->text(), coded ? QString()
                                     : QStringLiteral("Resulting URI too long, try to reduce the text for label / message."));
        if (!coded) QVERIFY(code->scaledImage().isNull());
    }

    void saveWithoutSuffixWritesA256PngTheReaderDecodes()
    {
        const SendCoinsRecipient request = Request(QStringLiteral("Tom Jerry"), 12345, QStringLiteral("thanks"));
        auto dialog = Show(request);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Set up before the click, because the click does not return until the modal file dialog
        // is closed.
        AnswerNextModal([&dir](QWidget* modal) {
            auto* files = qobject_cast<QFileDialog*>(modal);
            // Some other modal window is closed rather than left open, so the test goes on and
            // fails at the missing file instead of hanging.
            if (!files) {
                modal->close();
                return;
            }
            files->selectFile(dir.filePath("code"));
            // accept is protected in QFileDialog but public in QDialog; the call through the base
            // still reaches the file dialog's override.
            static_cast<QDialog*>(files)->accept();
        });
        SaveButton(*dialog)->click();
        const QString saved = dir.filePath("code.png");
        QVERIFY(QFile::exists(saved));
        // Naming the format makes QImage read the content as PNG, so a different format under a
        // .png name would not pass.
        const QImage image(saved, "PNG");
        QCOMPARE(image.size(), QSize(256, 256));
        const QString decoded = RunTool("zbarimg", {"--raw", "-q", saved});
        if (decoded.isNull()) QSKIP("the zbarimg program is not installed");
        QCOMPARE(decoded.trimmed(), GUIUtil::formatFerroxURI(request));
    }

    void summaryLinesAndTitle()
    {
        // With no label, amount or message those lines are left out of the summary, while the
        // SwiftLock line stays and says No. The title falls back to the address.
        SendCoinsRecipient bare = Request({}, 0, {});
        const QString bareUri = "zorvane:" + ADDRESS;
        QCOMPARE(ReceiveRequestDialog::summaryHtml(bare, FerroxUnits::QVX),
                 "<html><font face='verdana, arial, helvetica, sans-serif'><b>Payment information</b><br>"
                 "<b>URI</b>: <a href=\"" + bareUri + "\">" + bareUri + "</a><br>"
                 "<b>Address</b>: " + ADDRESS + "<br><b>SwiftLock</b>: No<br>");
        QCOMPARE(Show(bare)->windowTitle(), "Request payment to " + ADDRESS);

        SendCoinsRecipient full = Request(QStringLiteral("Tom & Jerry"), 150000000, QStringLiteral("a <b>"));
        full.fUseSwiftLock = true;
        // The URI gives the amount in whole QVX, 150000000 becoming 1.50000000, even though the
        // summary is asked for in mQVX.
        const QString query = "?amount=1.50000000&label=Tom%20%26%20Jerry&message=a%20%3Cb%3E&SL=1";
        // The link target keeps its plain ampersands; only the visible link text has them escaped.
        QString shown = query;
        shown.replace("&", "&amp;");
        QCOMPARE(ReceiveRequestDialog::summaryHtml(full, FerroxUnits::mQVX),
                 "<html><font face='verdana, arial, helvetica, sans-serif'><b>Payment information</b><br>"
                 "<b>URI</b>: <a href=\"zorvane:" + ADDRESS + query + "\">zorvane:" + ADDRESS + shown + "</a><br>"
                 "<b>Address</b>: " + ADDRESS + "<br>"
                 "<b>Amount</b>: " + FerroxUnits::formatHtmlWithUnit(FerroxUnits::mQVX, 150000000) + "<br>"
                 "<b>Label</b>: Tom&nbsp;&amp;&nbsp;Jerry<br>"
                 "<b>Message</b>: a&nbsp;&lt;b&gt;<br>"
                 "<b>SwiftLock</b>: Yes<br>");
        QCOMPARE(Show(full)->windowTitle(), QStringLiteral("Request payment to Tom & Jerry"));
    }

    void followsTheDisplayUnit()
    {
        auto dialog = Show(Request({}, 150000000, {}));
        auto* summary = dialog->findChild<QTextEdit*>(QStringLiteral("outUri"));
        QVERIFY(summary->toPlainText().contains("1.50000000 QVX"));
        // Changing the unit on the shared options model is enough: the open dialog rewrites its
        // summary without another setRecipient.
        options->setDisplayUnit(FerroxUnits::mQVX);
        QVERIFY(summary->toPlainText().contains(" mQVX"));
    }

    void withoutOptionsModelNothingIsShown()
    {
        // Built directly instead of through Show, which would set the model.
        ReceiveRequestDialog dialog;
        dialog.setRecipient(Request(QStringLiteral("x"), 0, {}));
        QVERIFY(Code(dialog)->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(dialog.windowTitle().isEmpty());
    }
};

ZORVANE_QT_TEST(ReceiveRequestDialogTests);
#include "receive_request_dialog_test.moc"
