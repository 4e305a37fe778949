#include "breakmessagestatusbarentry.h"

#include "duravo.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

BreakMessageStatusBarEntry::BreakMessageStatusBarEntry(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    mButton = new QPushButton(this);
    mButton->setIcon(QIcon(GetDuravo()->checkImagePath(QStringLiteral("message.png"), QString())));
    mButton->setMaximumHeight(20);
    // A button of its icon alone, no wider than the icon and its frame: the status bar's fields
    // beside it keep their room.
    mButton->setMaximumWidth(mButton->iconSize().width() + 8);
    layout->addWidget(mButton);
    connect(mButton, &QPushButton::clicked, this, &BreakMessageStatusBarEntry::signalClicked);
}

BreakMessageStatusBarEntry::~BreakMessageStatusBarEntry() = default;

QPushButton *BreakMessageStatusBarEntry::getButton() const
{
    return mButton;
}
