#pragma once
// The completion list of the navigation bar's direct-input line: the entries of the session's
// menu model whose text contains what was typed (literally, ignoring case). Choosing an entry
// reports its menu number (the entry's user data) through menuNrActivated. While the list is open, a
// press on an on-screen keyboard's key reaches the key (the list stays open).

#include "zavwidgetparser_export.h"

#include <QCompleter>
#include <QPointer>

class QAbstractButton;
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
    // True while the open list hands a real key to the field (the keys typed with the list open
    // come to the list first); a key the field gets otherwise was sent to the field itself.
    bool handsKeyToTheField() const;

signals:
    void menuNrActivated(const QString &menuNumber);

public slots:
    void activateIndex(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The enabled on-screen key (a keyboard or modifier key) at a point of the screen; null where none.
    static QAbstractButton *onScreenKeyAt(const QPoint &at);

    QPointer<QSortFilterProxyModel> mProxy;
    bool mHandingKeyToTheField = false;
};
