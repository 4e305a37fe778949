#include "zavcompleter.h"

#include "zavfunctionkeyboardbutton.h"
#include "zavkeyboardbutton.h"

#include <QAbstractItemView>
#include <QAbstractButton>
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
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return QCompleter::eventFilter(watched, event);
    QAbstractItemView *list = popup();
    // A real key with the list open comes to the list, which hands it to the field first.
    if (watched == list && type == QEvent::KeyPress) {
        const bool before = mHandingKeyToTheField;
        mHandingKeyToTheField = true;
        const bool handled = QCompleter::eventFilter(watched, event);
        mHandingKeyToTheField = before;
        return handled;
    }
    // The open list holds the pointer: a press outside it only closes it. An on-screen keyboard is
    // typed on with the pointer, so a press on one of its keys acts on the key instead and the list
    // stays open (what the key types decides about it). A press that reaches the list just after it
    // closed (it held the pointer as the press was made) acts on the key too.
    if (watched == list && type == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPos();
        if (!list->isVisible() || !list->rect().contains(list->mapFromGlobal(at))) {
            if (QAbstractButton *key = onScreenKeyAt(at)) {
                key->click();
                return true;
            }
        }
    }
    return QCompleter::eventFilter(watched, event);
}

bool ZAVCompleter::handsKeyToTheField() const
{
    return mHandingKeyToTheField;
}

QAbstractButton *ZAVCompleter::onScreenKeyAt(const QPoint &at)
{
    QWidget *under = QApplication::widgetAt(at);
    QAbstractButton *key = qobject_cast<ZAVKeyboardButton *>(under);
    if (!key)
        key = qobject_cast<ZAVFunctionKeyboardButton *>(under);
    return key && key->isEnabled() ? key : nullptr;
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
