/*
 * Holds a session id and a list of guarded page pointers for an empty dock; pages are only listed,
 * null and repeated ones are passed over.
 */
#include "dockmenu.h"

DockMenu::DockMenu(QString sessionId, QWidget *parent)
    : QDockWidget(parent)
    , mSessionId(std::move(sessionId))
{
    setObjectName(QStringLiteral("DockMenu"));
}

DockMenu::~DockMenu() = default;

QString DockMenu::getSessionId() const
{
    return mSessionId;
}

void DockMenu::clearPages()
{
    mPages.clear();
}

bool DockMenu::hasPages() const
{
    return !mPages.isEmpty();
}

void DockMenu::addPage(QWidget *page)
{
    if (page && !mPages.contains(page))
        mPages.append(page);
}
