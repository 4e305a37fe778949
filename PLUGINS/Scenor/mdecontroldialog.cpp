#include "mdecontroldialog.h"

#include <QAction>
#include <QPushButton>
#include <QVBoxLayout>

MDEControlDialog::MDEControlDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDEControlDialog"));
    new QVBoxLayout(this);
}

MDEControlDialog::~MDEControlDialog() = default;

void MDEControlDialog::addActions(const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        auto *button = new QPushButton(action->text(), this);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        layout()->addWidget(button);
        mButtons.append(button);
    }
}

void MDEControlDialog::clearButtons()
{
    qDeleteAll(mButtons);
    mButtons.clear();
}

void MDEControlDialog::updateLayout()
{
    layout()->invalidate();
}

QList<QPushButton *> MDEControlDialog::getButtons() const
{
    return mButtons;
}
