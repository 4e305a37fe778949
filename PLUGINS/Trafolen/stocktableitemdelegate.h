#pragma once
// The editor of the waypoint dialog's stock-place table: a rack cell takes a list of rack
// numbers and ranges ("3-7, 12"), the position cells a number of limited length. The cells say
// what they take through two item-data roles.

#include <QStyledItemDelegate>

class QRegularExpressionValidator;

// Item-data roles of the stock-place table (Qt 4 numbers 57 and 58).
struct StockTableRoles
{
    enum Role {
        MaxLengthRole = Qt::UserRole + (57 - 32), // int: input length; for a list, digits per number
        NumberListRole = Qt::UserRole + (58 - 32) // bool: the cell takes numbers and ranges
    };
};

class StockTableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit StockTableItemDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

    // The validator of a list of numbers of 1 to digits digits (no leading zero) and ranges of
    // two such numbers, separated by a comma, a blank, or a comma and a blank.
    static QRegularExpressionValidator *createRackListValidator(int digits, QObject *parent);
};
