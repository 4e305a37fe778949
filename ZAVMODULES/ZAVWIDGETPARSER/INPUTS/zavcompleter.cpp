#include "zavcompleter.h"

#include <QAbstractItemView>
#include <QRegExp>
#include <QSortFilterProxyModel>

ZAVCompleter::ZAVCompleter(QObject *parent) : QCompleter(parent)
{
    popup()->setMinimumWidth(350);
    connect(this, qOverload<const QModelIndex &>(&QCompleter::activated), this, &ZAVCompleter::activateIndex);
}

ZAVCompleter::~ZAVCompleter() = default;

void ZAVCompleter::setSourceModel(QAbstractItemModel *model)
{
    if (mProxy)
        mProxy->deleteLater();
    mProxy = new QSortFilterProxyModel(this);
    mProxy->setDynamicSortFilter(true);
    mProxy->setSourceModel(model);
    setModel(mProxy);
}

QSortFilterProxyModel *ZAVCompleter::proxy() const
{
    return mProxy;
}

void ZAVCompleter::updateFilter(const QString &text)
{
    if (mProxy)
        mProxy->setFilterRegExp(QRegExp(text, Qt::CaseInsensitive, QRegExp::FixedString));
    if (text.isEmpty())
        popup()->hide();
    else
        complete(QRect());
}

void ZAVCompleter::activateIndex(const QModelIndex &index)
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return;
    QAbstractItemModel *model = completionModel();
    emit menuNrActivated(model->data(model->index(index.row(), 0), Qt::UserRole).toString());
}

void ZAVCompleter::activateCurrentIndex()
{
    QAbstractItemView *list = popup();
    if (!list || !list->isVisible())
        return;
    activateIndex(list->currentIndex());
    list->hide();
}
