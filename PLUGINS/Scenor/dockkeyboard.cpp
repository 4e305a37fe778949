#include "dockkeyboard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMetaObject>

DockKeyboard::DockKeyboard(QString ownerId, int kind, QWidget *parent)
    : QDockWidget(parent)
    , mOwnerId(std::move(ownerId))
    , mKind(kind)
{
    setVisible(false);
    connect(toggleViewAction(), &QAction::triggered, this, &DockKeyboard::slotRaise);
}

DockKeyboard::~DockKeyboard() = default;

QString DockKeyboard::getOwnerId() const
{
    return mOwnerId;
}

int DockKeyboard::getKind() const
{
    return mKind;
}

QWidget *DockKeyboard::getReferenceWindow() const
{
    return mReferenceWindow.data();
}

bool DockKeyboard::followsWindow() const
{
    const QVariant value = property("InitDockOutState");
    return value.isValid() && value.toBool();
}

void DockKeyboard::setVisible(bool visible)
{
    setProperty("Visible", visible);
    if (visible && followsWindow())
        setFloating(true);
    QDockWidget::setVisible(visible);
}

bool DockKeyboard::event(QEvent *event)
{
    const bool result = QDockWidget::event(event);
    // Typing on the keyboard must not take the input focus away from the session window.
    if (event->type() == QEvent::WindowActivate && mReferenceWindow)
        QApplication::setActiveWindow(mReferenceWindow);
    return result;
}

void DockKeyboard::showEvent(QShowEvent *event)
{
    QDockWidget::showEvent(event);
    if (!followsWindow() || !mReferenceWindow)
        return;
    const QRect reference = mReferenceWindow->frameGeometry();
    if (mKind == 1 && reference.width() > width())
        resize(reference.width(), height());
    slotMoveByReferenceRect(reference);
}

void DockKeyboard::slotRaise(bool raise)
{
    if (raise)
        this->raise();
}

void DockKeyboard::slotSetLanguage(QString language)
{
    QWidget *keyboard = widget();
    if (!keyboard)
        return;
    // The keys are reached through their slots: the dock only hosts the keyboard widget.
    const QList<QWidget *> children = keyboard->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->metaObject()->indexOfSlot("slotRefreshText()") >= 0)
            QMetaObject::invokeMethod(child, "slotRefreshText", Qt::DirectConnection);
    }
    for (QWidget *child : children) {
        if (child->metaObject()->indexOfSlot("slotSetLanguage(QString)") >= 0)
            QMetaObject::invokeMethod(child, "slotSetLanguage", Qt::DirectConnection, Q_ARG(QString, language));
    }
}

void DockKeyboard::slotMoveByReferenceRect(QRect reference)
{
    if (mKind == 0)
        move(reference.right() + 2, reference.top());
    else if (mKind == 1)
        move(reference.right() - (frameGeometry().width() - 1), reference.bottom() + 2);
}

void DockKeyboard::slotOnReferenceRectChanged(QRect reference)
{
    slotMoveByReferenceRect(reference);
    auto *window = qobject_cast<QWidget *>(sender());
    if (window && window != mReferenceWindow) {
        mReferenceWindow = window;
        if (property("Visible").toBool())
            setVisible(true);
    }
}
