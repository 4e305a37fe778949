#pragma once
// One window of the analytics portal: the analytics element with the configured document, a File
// menu with Exit and an Edit menu with the settings. The instance is known as "QAN-<number>"
// (session id and log module). Closing asks once; a refused document shuts the instance down.

#include "guiinstanceinterface.h"

#include <QPointer>
#include <QString>

class Brivant;
class QAction;
class QMenu;
class Tivanel;
class WidgetStorage;

class BrivantInstance : public GUIInstanceInterface
{
    Q_OBJECT
public:
    BrivantInstance(int number, Brivant *plugin);
    ~BrivantInstance() override;

    void startInstance() override;

    int number() const;
    QString label() const;
    Tivanel *element() const;
    WidgetStorage *widgetStorage() const;
    QMenu *fileMenu() const;
    QMenu *editMenu() const;
    QAction *exitAction() const;
    QAction *configAction() const;

signals:
    void signalStartSession();

public slots:
    void shutdown(ZAVInstanceInterface::ShutdownOptions options) override;
    void shutdown();
    void slotLanguageChanged();
    void openConfig();
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;
    void exitApplication();
    QString getSessionID();
    QStringList getSessionInfoList() override;

private:
    void buildStorage();

    QString mLabel;
    int mNumber;
    int mCloseAnswer = -1;
    bool mFinished = false;
    QPointer<QMenu> mFileMenu;
    QPointer<QMenu> mEditMenu;
    QPointer<QAction> mExitAction;
    QPointer<QAction> mConfigAction;
    QPointer<WidgetStorage> mStorage;
    QPointer<Tivanel> mElement;
};
