// CSVModelWriter: writes the rows of a table model to a comma-separated file: a line of column
// titles, then one line per top-level row; every field is quoted (inner quotes doubled), every
// line ends with a line feed. Text goes out in the text stream's default codec (UTF-8 here),
// without a byte-order mark. GUI thread.
#ifndef ZORVANE_QT_CSV_MODEL_WRITER_H
#define ZORVANE_QT_CSV_MODEL_WRITER_H

#include <QList>
#include <QObject>
#include <QString>

class QAbstractItemModel;

class CSVModelWriter : public QObject
{
    Q_OBJECT

public:
    explicit CSVModelWriter(const QString& filename, QObject* parent = nullptr);

    // Not owned; without one only the title line is written.
    void setModel(const QAbstractItemModel* model);
    // Fields come in the order the columns were added.
    void addColumn(const QString& title, int column, int role = Qt::EditRole);

    // Replaces the file. False when it cannot be opened (nothing is written) or reports an error
    // after closing (what was written stays).
    bool write();

private:
    struct Column {
        QString title;
        int column;
        int role;
    };

    QString filename;
    const QAbstractItemModel* model = nullptr;
    QList<Column> columns;
};

#endif // ZORVANE_QT_CSV_MODEL_WRITER_H
