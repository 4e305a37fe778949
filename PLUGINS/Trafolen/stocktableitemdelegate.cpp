#include "stocktableitemdelegate.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

StockTableItemDelegate::StockTableItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QRegularExpressionValidator *StockTableItemDelegate::createRackListValidator(int digits, QObject *parent)
{
    // Items must be separated, so a run of digits can be read in one way only: the match time
    // grows with the length of the input, not exponentially, also for a long run that fails at
    // its end. A trailing separator is accepted.
    const QString number = QStringLiteral("[1-9][0-9]{0,%1}").arg(qMax(0, digits - 1));
    const QString item = QStringLiteral("%1(?:-%1)?").arg(number);
    const QString separator = QStringLiteral("(?:, ?| )");
    const QString pattern = QStringLiteral("(?:%1(?:%2%1)*%2?)?").arg(item, separator);
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

QWidget *StockTableItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return editor;
    const QVariant maxLength = index.data(StockTableRoles::MaxLengthRole);
    if (index.data(StockTableRoles::NumberListRole).toBool()) {
        if (!maxLength.isValid())
            return editor;
        line->setValidator(createRackListValidator(maxLength.toInt(), line));
        line->setMaxLength(1000);
    } else if (maxLength.isValid()) {
        line->setMaxLength(maxLength.toInt());
    }
    return editor;
}
