// FerroxUnits: the display units of amounts, formatting an amount into text and parsing text
// back, and a list model of the units for unit selectors. Locale-independent; GUI thread only.
// The static operations keep no state; only the truncated forms read the "digits" setting, on
// every call. Names and descriptions follow the selected network (Params(), which must be set).
#ifndef ZORVANE_QT_FERROX_UNITS_H
#define ZORVANE_QT_FERROX_UNITS_H

#include "util/amount.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

class FerroxUnits : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit FerroxUnits(QObject* parent);

    enum Unit { QVX = 0, mQVX = 1, uQVX = 2, pilts = 3 };

    enum SeparatorStyle { separatorNever = 0, separatorStandard = 1, separatorAlways = 2 };

    enum RoleIndex { UnitRole = Qt::UserRole };

    static QList<int> availableUnits();
    static bool valid(int unit);
    // "???" for an invalid unit.
    static QString name(int unit);
    static QString description(int unit);
    // 100000000 for an invalid unit.
    static qint64 factor(int unit);
    // 0 for an invalid unit.
    static int decimals(int unit);

    // The amount without the unit; empty for an invalid unit. Nothing is rounded.
    static QString format(int unit, const CAmount& amount, bool plussign = false,
                          SeparatorStyle separators = separatorStandard);
    static QString formatWithUnit(int unit, const CAmount& amount, bool plussign = false,
                                  SeparatorStyle separators = separatorStandard);
    // One-line HTML: the thin group separators become small non-breaking blanks.
    static QString formatHtmlWithUnit(int unit, const CAmount& amount, bool plussign = false,
                                      SeparatorStyle separators = separatorStandard);
    // The fraction cut (never rounded) to the "digits" setting.
    static QString formatWithUnitTruncated(int unit, const CAmount& amount, bool plussign = false,
                                           SeparatorStyle separators = separatorStandard);
    static QString formatHtmlWithUnitTruncated(int unit, const CAmount& amount, bool plussign = false,
                                               SeparatorStyle separators = separatorStandard);

    // Text to pilts. False, *val_out untouched, on an invalid unit, empty text, more than one
    // ".", too many decimals or more than 18 digits; a failed conversion stores 0 and gives
    // false. The range is the caller's to check against maxMoney().
    static bool parse(int unit, const QString& value, CAmount* val_out);

    // "Amount", followed by " (<unit>)" for a valid unit.
    static QString getAmountColumnTitle(int unit);

    static CAmount maxMoney();

    int rowCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<int> unitlist;
};

#endif // ZORVANE_QT_FERROX_UNITS_H
