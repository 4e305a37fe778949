#pragma once
// One plug-in window inside the host's MDI main window (ZAVWindowTemplate). The sub-window shows
// the window description a plug-in handed over (WidgetStorage): the content widget sits in a
// scroll area, or, when the description asks for zooming, in a zoomable graphics view. Instead
// of a title bar it draws a label bar of its own (title, session label in the session's colour,
// zoom buttons, close button). It asks the owning instance before it closes, remembers the
// focused child across activations, scrolls a child into view on request and carries the
// plug-in's button areas above or below the content.
//
// The sub-window never owns the content: when it goes, the widget is hidden and handed back
// without a parent (the description owns it). The main window creates it with the window flag
// Qt::CustomizeWindowHint alone, so the MDI area draws no title bar of its own.

#include "zavwndmod_export.h"

#include <QColor>
#include <QMdiSubWindow>
#include <QPointer>

class GUIInstanceInterface;
class QAction;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;
class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class WidgetStorage;
class ZAVSubWindowLabel;

class ZAVWNDMOD_EXPORT ZAVMdiSubWindow : public QMdiSubWindow
{
    Q_OBJECT

public:
    ZAVMdiSubWindow(GUIInstanceInterface *instance, QWidget *parent, Qt::WindowFlags flags);
    ~ZAVMdiSubWindow() override;

    // Shows a description; null empties the sub-window (the label bar stays).
    void setWidgetStorage(WidgetStorage *widgetStorage);
    // Places the content again after the description changed.
    void updateWidgetStorage(WidgetStorage *widgetStorage);
    WidgetStorage *getWidgetStorage() const;
    QWidget *getWidget() const;
    // Title, labels, label-bar colour and window-action text from the content widget.
    void updateTitle(QWidget *widget);
    // In the tabbed view a hidden sub-window has no tab: its tab is left out of the tab row
    // (whose order it keeps) until the sub-window shows again. Qt keeps a tab for every
    // sub-window, hidden or not.
    void updateTabVisibility();
    // Label-bar visibility, session label and colour after the session's label or colour changed.
    void updateSessionLabel();
    void addButtonArea(QWidget *buttonArea);
    void removeButtonAreas();
    // The least room that the label bar and the button areas take beside the view of the content.
    QSize getRoomAroundContent() const;
    // Zoom factor in percent (100 + 10 * step).
    int getZoomFactor() const;

    GUIInstanceInterface *getInstance() const;
    // The checkable entry of the main window's window list.
    QAction *getWindowAction() const;

public slots:
    void activate();
    void doubleClickMainLabel();
    void moveMainLabel(QPoint position);
    void checkActivateAction();
    void slotZoomIn();
    void slotZoomOut();
    void slotZoomReset();
    void setActiveState(bool active);
    void ensureVisibleForWidget(QWidget *widget);

signals:
    void subWindowClosed();
    void subWindowChanged();
    void subWindowTitleChanged(QString title);
    void signalZoomChanged(int percent);
    void signalRemoveWidgetStorage(WidgetStorage *widgetStorage);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildLayout(WidgetStorage *widgetStorage);
    void detachContent();
    void placeInScrollArea(WidgetStorage *widgetStorage);
    void placeInGraphicsView(WidgetStorage *widgetStorage);
    void setLabelBarVisible(WidgetStorage *widgetStorage);
    void finishPlacing(WidgetStorage *widgetStorage);
    void adjustZoomedWidget();
    void zoomFinished();
    bool isActiveSubWindow() const;
    QToolButton *createToolButton(const QString &objectName, const QString &text, const QString &image);

    QPointer<GUIInstanceInterface> mInstance;
    QAction *mWindowAction = nullptr;
    QVBoxLayout *mMainLayout = nullptr;
    QHBoxLayout *mLabelLayout = nullptr;
    QScrollArea *mScrollArea = nullptr;
    QGraphicsView *mGraphicsView = nullptr;
    QGraphicsScene *mGraphicsScene = nullptr;
    QPointer<QGraphicsProxyWidget> mProxy;
    QPointer<WidgetStorage> mWidgetStorage;
    // The content widget as placed, so that it can be handed back even after its description
    // went away.
    QPointer<QWidget> mContent;
    QWidget *mLabelWidget = nullptr;
    ZAVSubWindowLabel *mMainLabel = nullptr;
    ZAVSubWindowLabel *mSessionLabel = nullptr;
    QToolButton *mCloseButton = nullptr;
    QWidget *mZoomBox = nullptr;
    int mZoomStep = 0;
    QColor mDefaultLabelColor;
    QPointer<QWidget> mFocusWidget;
};
