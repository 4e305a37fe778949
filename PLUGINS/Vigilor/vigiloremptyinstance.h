#pragma once
// The system monitor's window while no item is open: a logo in the middle, the navigation dock
// beside it. The dock's requests to open an item become requests to the host for a new
// session instance, which the plug-in then answers with a view of the item.

#include "guiinstanceinterface.h"

#include <QList>
#include <QPointer>
#include <QVariant>

class QAction;
class QDockWidget;
class QMenu;
class QWidget;
class WidgetStorage;

class VigilorEmptyInstance : public GUIInstanceInterface
{
    Q_OBJECT

public:
    VigilorEmptyInstance();
    ~VigilorEmptyInstance() override;

    void startInstance() override;
    QList<QPointer<QDockWidget>> *getDockWidgets();
    WidgetStorage *getWidgetStorage() const;
    QWidget *getMainWidget() const;
    // While pages are open the window stays but is hidden, so that its hint to open a page
    // takes no tab beside them; it shows again once the last page has closed.
    void setPagesOpen(bool open);

public slots:
    void slotOpenSession(QVariantHash parameters);
    void exitApplication();
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;

private:
    QPointer<WidgetStorage> mStorage;
    QPointer<QWidget> mMainWidget;
    QAction *mExitAction = nullptr;
    bool mFinished = false;
    bool mStarted = false;
};
