/*
 * Exports a table model as comma-separated text: write() walks the column list filled by addColumn
 * once for the titles and once per model row, so titles and fields stay in the same order.
 */
#include "qt/csv_model_writer.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QTextStream>

namespace {

void WriteValue(QTextStream& stream, const QString& value)
{
    // Inner quotes are doubled before the outer pair is added: a "b" goes out as "a ""b""", and an
    // empty value as "".
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    stream << QLatin1Char('"') << escaped << QLatin1Char('"');
}

void WriteSeparator(QTextStream& stream) { stream << QLatin1Char(','); }

void WriteNewline(QTextStream& stream) { stream << QLatin1Char('\n'); }

} // namespace

CSVModelWriter::CSVModelWriter(const QString& filenameIn, QObject* parent) : QObject(parent), filename(filenameIn) {}

void CSVModelWriter::setModel(const QAbstractItemModel* modelIn) { model = modelIn; }

void CSVModelWriter::addColumn(const QString& title, int column, int role) { columns.append({title, column, role}); }

bool CSVModelWriter::write()
{
    QFile file(filename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    QTextStream out(&file);

    const int numRows = model ? model->rowCount() : 0;
    for (int i = 0; i < columns.size(); ++i) {
        if (i != 0) WriteSeparator(out);
        WriteValue(out, columns[i].title);
    }
    WriteNewline(out);

    for (int j = 0; j < numRows; ++j) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i != 0) WriteSeparator(out);
            // A cell without data under the column's role converts to an empty string, so its
            // field is still written and later fields keep their place.
            WriteValue(out, model->index(j, columns[i].column).data(columns[i].role).toString());
        }
        WriteNewline(out);
    }

    out.flush();
    file.close();
    return file.error() == QFile::NoError;
}
