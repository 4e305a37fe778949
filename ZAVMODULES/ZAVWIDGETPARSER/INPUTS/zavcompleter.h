#pragma once
// The completion list of the navigation bar's direct-input line: the entries of the session's
// menu model whose text contains what was typed (literally, ignoring case). Choosing an entry
// reports its menu number (the entry's user data) through menuNrActivated.

#include "zavwidgetparser_export.h"

#include <QCompleter>
#include <QPointer>

class QSortFilterProxyModel;

class ZAVWIDGETPARSER_EXPORT ZAVCompleter : public QCompleter
{
    Q_OBJECT

public:
    explicit ZAVCompleter(QObject *parent = nullptr);
    ~ZAVCompleter() override;

    void setSourceModel(QAbstractItemModel *model);
    void updateFilter(const QString &text);
    void activateCurrentIndex();
    QSortFilterProxyModel *proxy() const;

signals:
    void menuNrActivated(const QString &menuNumber);

public slots:
    void activateIndex(const QModelIndex &index);

private:
    QPointer<QSortFilterProxyModel> mProxy;
};
