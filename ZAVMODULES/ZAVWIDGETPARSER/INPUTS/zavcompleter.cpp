#include "zavcompleter.h"

#include "zavfunctionkeyboardbutton.h"
#include "zavkeyboardbutton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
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

bool ZAVCompleter::eventFilter(QObject *watched, QEvent *event)
{
    // The open list holds the pointer: a press outside it only closes it. An on-screen keyboard is
    // typed on with the pointer, so a press on one of its keys acts on the key instead, and the
    // field handles what the key types as it handles the real keyboard's keys with the list open
    // (a digit filters the list anew, Enter chooses the current entry).
    auto *list = event->type() == QEvent::MouseButtonPress ? qobject_cast<QAbstractItemView *>(watched) : nullptr;
    if (list && list == popup() && list->isVisible()) {
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPos();
        if (!list->rect().contains(list->mapFromGlobal(at))) {
            QWidget *under = QApplication::widgetAt(at);
            QAbstractButton *key = qobject_cast<ZAVKeyboardButton *>(under);
            if (!key)
                key = qobject_cast<ZAVFunctionKeyboardButton *>(under);
            if (key && key->isEnabled()) {
                key->click();
                return true;
            }
        }
    }
    return QCompleter::eventFilter(watched, event);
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
