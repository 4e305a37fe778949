#pragma once
// The completion list of the navigation bar's direct-input line: the entries of the session's
// menu model whose text contains what was typed (literally, ignoring case). Choosing an entry
// reports its menu number (the entry's user data) through menuNrActivated. A press on an on-screen
// keyboard's key while the list is open reaches the key, as a real key does.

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QSortFilterProxyModel> mProxy;
};
