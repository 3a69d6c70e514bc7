/*
 * Checks the exact bytes that CSVModelWriter leaves on disk. Each test but the missing-folder one
 * writes into a temporary folder and reads the file back whole, so that quoting, line ends and
 * encoding are all compared at once.
 */
#include "qt_test_registry.h"

#include "qt/csv_model_writer.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // The marker differs from an empty file, so a failed open can't pass for one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void AddRow(QStandardItemModel& model, const QString& label, const QString& address)
{
    // The model takes ownership of both items.
    model.appendRow({new QStandardItem(label), new QStandardItem(address)});
}

} // namespace

class CsvModelWriterTests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // The folder is shared by all tests of the class, so each file needs a name of its own.
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    void fields_are_quoted_with_inner_quotes_doubled()
    {
        QStandardItemModel model;
        AddRow(model, QStringLiteral("x\"y"), QStringLiteral("a,b"));
        AddRow(model, QStringLiteral("two\nlines"), QString());
        // The same cell now holds an empty text and, under another role, 42. The first row has no
        // such data and gives an empty quoted field.
        model.item(1, 1)->setData(42, Qt::UserRole);
        CSVModelWriter writer(path("book.csv"));
        writer.setModel(&model);
        writer.addColumn(QStringLiteral("Label"), 0, Qt::EditRole);
        writer.addColumn(QStringLiteral("Address"), 1, Qt::EditRole);
        writer.addColumn(QStringLiteral("Number"), 1, Qt::UserRole);
        QVERIFY(writer.write());
        QCOMPARE(ReadAll(path("book.csv")),
                 QByteArray("\"Label\",\"Address\",\"Number\"\n"
                            "\"x\"\"y\",\"a,b\",\"\"\n"
                            "\"two\nlines\",\"\",\"42\"\n"));
    }

    void no_model_or_no_columns()
    {
        CSVModelWriter header_only(path("header.csv"));
        header_only.addColumn(QStringLiteral("Label"), 0);
        QVERIFY(header_only.write());
        QCOMPARE(ReadAll(path("header.csv")), QByteArray("\"Label\"\n"));

        QStandardItemModel model;
        AddRow(model, QStringLiteral("a"), QStringLiteral("b"));
        AddRow(model, QStringLiteral("c"), QStringLiteral("d"));
        CSVModelWriter no_columns(path("empty.csv"));
        no_columns.setModel(&model);
        QVERIFY(no_columns.write());
        // One line end for the header and one for each of the two rows, even with no fields.
        QCOMPARE(ReadAll(path("empty.csv")), QByteArray("\n\n\n"));
    }

    void missing_folder_fails_and_creates_nothing()
    {
        const QString missing = dir.filePath(QStringLiteral("absent/list.csv"));
        CSVModelWriter writer(missing);
        writer.addColumn(QStringLiteral("Label"), 0);
        QVERIFY(!writer.write());
        QVERIFY(!QFile::exists(missing));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("absent"))));
    }

    void rewrite_replaces_and_non_ascii_is_utf8()
    {
        QStandardItemModel model;
        AddRow(model, QStringLiteral("a very long first label"), QString());
        CSVModelWriter writer(path("again.csv"));
        writer.setModel(&model);
        writer.addColumn(QStringLiteral("Label"), 0);
        QVERIFY(writer.write());
        model.item(0, 0)->setText(QStringLiteral("Zürich €"));
        QVERIFY(writer.write());
        // The second text is shorter than the first, so leftover bytes would show here. The ü is
        // c3 bc and the € is e2 82 ac in UTF-8.
        QCOMPARE(ReadAll(path("again.csv")), QByteArray("\"Label\"\n\"Z\xc3\xbcrich \xe2\x82\xac\"\n"));
    }
};

ZORVANE_QT_TEST(CsvModelWriterTests);
#include "csv_model_writer_test.moc"
