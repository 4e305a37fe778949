#pragma once
// The help dock beside each of the host's main windows (ZAVWindowTemplate): one web view in wiki
// mode under its tool bar. The main window gives it its title and shows the help address of the
// active plug-in window in it. The view is made when the dock first shows or is first given a
// page, not with the dock: most windows never show their help.

#include "zavwndmod_export.h"

#include <QDockWidget>
#include <QUrl>

class ZAVWebView;

class ZAVWNDMOD_EXPORT HelpDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit HelpDockWidget(QWidget *parent);
    ~HelpDockWidget() override;

    ZAVWebView *getWebView() const;

public slots:
    void slotRaise(bool raise);
    void slotDockLocationChanged(Qt::DockWidgetArea area);
    void slotTopLevelChanged(bool topLevel);
    void showUrl(QUrl url);

protected:
    void showEvent(QShowEvent *event) override;

private:
    ZAVWebView *ensureView();

    ZAVWebView *mWebView = nullptr;
};
