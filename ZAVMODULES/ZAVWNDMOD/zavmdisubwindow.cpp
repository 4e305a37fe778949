/*
 * Shows the widget of a plug-in's WidgetStorage in an MDI sub-window, below a label bar and inside
 * either a scroll area or a zoomable graphics view. The first storage decides which of the two is
 * built; later updates only exchange the content, and both placement paths end in finishPlacing.
 * The content and the tool bars are borrowed from the plug-in, so they are taken out again before
 * their containers are destroyed. Closing asks the instance first, and state changes remember and
 * restore the keyboard focus.
 */
#include "zavmdisubwindow.h"

#include "duravo.h"
#include "guiinstanceinterface.h"
#include "logmodule.h"
#include "widgetstorage.h"
#include "zavsubwindowlabel.h"

#include <QAction>
#include <QCloseEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QMetaMethod>

#define WNDLOG(level) ZAVLOG(level, QStringLiteral("Hostlet"))

namespace {

// The display root of the GUI session announces children to be scrolled into view with this
// signal; the class lives in the session plug-in, so it is found by name.
const char kSubDisplayClass[] = "ZAVSubDisplay";
// Must stay in Qt's normalised form, without spaces or argument names, because indexOfSignal
// compares the text.
const char kEnsureVisibleSignal[] = "signalEnsureVisibleForWidget(QWidget*)";

// Gives an invalid method when the class lacks the signal; callers test isValid() before they
// connect or disconnect.
QMetaMethod ensureVisibleSignalOf(QObject *widget)
{
    const int index = widget->metaObject()->indexOfSignal(kEnsureVisibleSignal);
    return index < 0 ? QMetaMethod() : widget->metaObject()->method(index);
}

// The slot is found by its text signature, so renaming it or changing its argument means changing
// this string too, which the compiler does not check.
QMetaMethod ensureVisibleSlot()
{
    const QMetaObject &meta = ZAVMdiSubWindow::staticMetaObject;
    return meta.method(meta.indexOfSlot("ensureVisibleForWidget(QWidget*)"));
}

// One of the two is enough: zoom offered in the menu or in the tool bar selects the graphics view.
bool usesZoom(WidgetStorage *widgetStorage)
{
    return widgetStorage->getMenuActions().testFlag(WidgetStorage::ZoomActions)
           || widgetStorage->getToolBarActions().testFlag(WidgetStorage::ZoomActions);
}

// White counts as "no session colour", in line with the #ffffff fallback given to setCSSAttribute.
bool isSessionColor(const QString &color)
{
    return !color.isEmpty() && color != QLatin1String("#ffffff");
}

} // namespace

ZAVMdiSubWindow::ZAVMdiSubWindow(GUIInstanceInterface *instance, QWidget *parent, Qt::WindowFlags flags)
    : QMdiSubWindow(parent, flags)
    , mInstance(instance)
{
    // An accepted close deletes this object, so nobody may keep a plain pointer to it beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    // As a child of the window the action disappears from the menus together with it.
    mWindowAction = new QAction(windowTitle(), this);
    mWindowAction->setCheckable(true);
    mWindowAction->setIconVisibleInMenu(false);
    // QAction emits triggered for a user's choice but not for setChecked, so activate() can set
    // the check mark without calling itself again.
    connect(mWindowAction, &QAction::triggered, this, &ZAVMdiSubWindow::activate);
    connect(this, &QMdiSubWindow::aboutToActivate, this, &ZAVMdiSubWindow::checkActivateAction);
}

ZAVMdiSubWindow::~ZAVMdiSubWindow()
{
    // The content and the button areas belong to the plug-in: hand them back before the
    // scroll area, the scene and the layout take their children with them.
    removeButtonAreas();
    detachContent();
    mWidgetStorage.clear();
}

// ---------------------------------------------------------------------------------------------
// Layout and content

QToolButton *ZAVMdiSubWindow::createToolButton(const QString &objectName, const QString &text, const QString &image)
{
    // Needs mLabelWidget to exist already; the zoom buttons are moved into their own box
    // afterwards.
    auto *button = new QToolButton(mLabelWidget);
    button->setObjectName(objectName);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    button->setText(text);
    button->setIcon(QIcon(GetDuravo()->checkImagePath(image, QString())));
    // A click on the button must not take the keyboard focus away from the content.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

void ZAVMdiSubWindow::buildLayout(WidgetStorage *widgetStorage)
{
    // mMainLayout is set near the end of the build, so it marks a finished one. A later storage
    // with other zoom flags still gets the view that was built first.
    if (mMainLayout)
        return;
    auto *container = new QWidget(this);
    // The sub-window's own widget is this container; the plug-in's widget sits deeper, in the
    // scroll area or the scene.
    setWidget(container);
    setContentsMargins(0, 0, 0, 0);
    container->setContentsMargins(0, 0, 0, 0);
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    mLabelWidget = new QWidget(container);
    mLabelWidget->setObjectName(QStringLiteral("MainLabelWidget"));
    mLabelLayout = new QHBoxLayout(mLabelWidget);
    mLabelLayout->setObjectName(QStringLiteral("MainLabelLayout"));
    mLabelLayout->setSpacing(0);
    mLabelLayout->setContentsMargins(0, 0, 0, 0);

    mMainLabel = new ZAVSubWindowLabel(mLabelWidget);
    mMainLabel->setObjectName(QStringLiteral("MainLabel"));
    mMainLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(mMainLabel, &ZAVSubWindowLabel::doubleClicked, this, &ZAVMdiSubWindow::doubleClickMainLabel);
    connect(mMainLabel, &ZAVSubWindowLabel::labelMoved, this, &ZAVMdiSubWindow::moveMainLabel);

    mSessionLabel = new ZAVSubWindowLabel(mLabelWidget);
    mSessionLabel->setObjectName(QStringLiteral("MainSessionLabel"));
    mSessionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(mSessionLabel, &ZAVSubWindowLabel::doubleClicked, this, &ZAVMdiSubWindow::doubleClickMainLabel);
    connect(mSessionLabel, &ZAVSubWindowLabel::labelMoved, this, &ZAVMdiSubWindow::moveMainLabel);

    mCloseButton = createToolButton(QStringLiteral("WindowCloseButton"), tr("PGM2773"), QStringLiteral("window_close.png"));
    connect(mCloseButton, &QToolButton::clicked, this, &ZAVMdiSubWindow::close);

    mLabelLayout->addWidget(mMainLabel);
    mLabelLayout->addWidget(mSessionLabel);

    if (widgetStorage && usesZoom(widgetStorage)) {
        mGraphicsView = new QGraphicsView(this);
        mGraphicsView->setObjectName(QStringLiteral("MdiSubWindowGraphicsView"));
        mGraphicsView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        mGraphicsView->setContentsMargins(0, 0, 0, 0);
        mGraphicsView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Keeps the scene point under the mouse in place while the scale changes.
        mGraphicsView->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        mGraphicsView->setRenderHints(QPainter::TextAntialiasing);
        mGraphicsView->installEventFilter(this);
        mGraphicsScene = new QGraphicsScene(mGraphicsView);
        mGraphicsView->setScene(mGraphicsScene);
        // Two filters are needed: the view reports its resizing, while wheel events are caught at
        // the scene before they reach the items.
        mGraphicsScene->installEventFilter(this);

        mZoomBox = new QWidget(mLabelWidget);
        mZoomBox->setObjectName(QStringLiteral("ZoomLabelWidget"));
        auto *zoomLayout = new QHBoxLayout(mZoomBox);
        zoomLayout->setObjectName(QStringLiteral("ZoomLabelLayout"));
        zoomLayout->setSpacing(0);
        zoomLayout->setContentsMargins(0, 0, 0, 0);
        QToolButton *in = createToolButton(QStringLiteral("ZoomInButton"), QStringLiteral("Zoom In"), QStringLiteral("zoom_in.png"));
        QToolButton *out = createToolButton(QStringLiteral("ZoomOutButton"), QStringLiteral("Zoom Out"), QStringLiteral("zoom_out.png"));
        QToolButton *reset =
            createToolButton(QStringLiteral("ZoomResetButton"), QStringLiteral("Zoom Reset"), QStringLiteral("zoom_reset.png"));
        for (QToolButton *button : {in, out, reset}) {
            button->setParent(mZoomBox);
            zoomLayout->addWidget(button);
        }
        connect(in, &QToolButton::clicked, this, &ZAVMdiSubWindow::slotZoomIn);
        connect(out, &QToolButton::clicked, this, &ZAVMdiSubWindow::slotZoomOut);
        connect(reset, &QToolButton::clicked, this, &ZAVMdiSubWindow::slotZoomReset);
        mLabelLayout->addWidget(mZoomBox);
    } else {
        mScrollArea = new QScrollArea(this);
        mScrollArea->setObjectName(QStringLiteral("mScrollArea"));
        mScrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        mScrollArea->setContentsMargins(0, 0, 0, 0);
        mScrollArea->setFocusPolicy(Qt::NoFocus);
    }
    // Added after the optional zoom box, so the close button is the last item in both cases.
    mLabelLayout->addWidget(mCloseButton);

    mMainLayout = new QVBoxLayout(container);
    mMainLayout->setObjectName(QStringLiteral("Layout"));
    mMainLayout->setSpacing(0);
    mMainLayout->setContentsMargins(0, 0, 0, 0);
    // Starts hidden; setLabelBarVisible shows the bar once a storage carries the MainLabel state.
    mLabelWidget->hide();
    // The label bar must stay at index 0, because addButtonArea inserts top areas at index 1,
    // directly below it.
    mMainLayout->addWidget(mLabelWidget);
    if (mScrollArea)
        mMainLayout->addWidget(mScrollArea);
    else
        mMainLayout->addWidget(mGraphicsView);
}

// Takes the content out of whichever container holds it without deleting it, and leaves it hidden
// and without parent. Does nothing harmful when there is no content.
void ZAVMdiSubWindow::detachContent()
{
    // A scroll area deletes its widget along with itself; takeWidget gives the ownership back.
    if (mScrollArea && mScrollArea->widget())
        mScrollArea->takeWidget();
    if (mProxy) {
        if (QWidget *embedded = mProxy->widget())
            embedded->hide();
        if (mGraphicsScene)
            mGraphicsScene->removeItem(mProxy);
        // Deleting a proxy deletes the widget embedded in it, so the widget has to be released
        // first.
        mProxy->setWidget(nullptr);
        delete mProxy.data();
    }
    if (mContent) {
        // Without a parent the widget is a top-level window, so it must not stay visible.
        mContent->hide();
        mContent->setParent(nullptr);
    }
    mContent.clear();
}

// Exchanges the storage: the old content is disconnected and detached before the new one is
// placed. Passing null empties the window but keeps a layout already built for the next storage.
void ZAVMdiSubWindow::setWidgetStorage(WidgetStorage *widgetStorage)
{
    if (mWidgetStorage || mContent) {
        // Only this window's own connection goes; others that the plug-in made stay.
        if (mContent && mContent->inherits(kSubDisplayClass)) {
            const QMetaMethod signal = ensureVisibleSignalOf(mContent);
            if (signal.isValid())
                disconnect(mContent, signal, this, ensureVisibleSlot());
        }
        detachContent();
        mWidgetStorage.clear();
    }
    mWidgetStorage = widgetStorage;
    if (!widgetStorage)
        return;
    buildLayout(widgetStorage);
    updateWidgetStorage(widgetStorage);
}

// Places the storage's current widget and may be called repeatedly as its content changes. It does
// not remember the storage; only setWidgetStorage does that.
void ZAVMdiSubWindow::updateWidgetStorage(WidgetStorage *widgetStorage)
{
    if (!widgetStorage)
        return;
    buildLayout(widgetStorage);
    if (mGraphicsView)
        placeInGraphicsView(widgetStorage);
    else
        placeInScrollArea(widgetStorage);
    QWidget *widget = widgetStorage->getWidget();
    if (widget && widget->inherits(kSubDisplayClass)) {
        const QMetaMethod signal = ensureVisibleSignalOf(widget);
        // Repeated updates with the same widget would otherwise add a connection each time, and
        // the slot would run several times per signal.
        if (signal.isValid())
            connect(widget, signal, this, ensureVisibleSlot(), Qt::UniqueConnection);
    }
}

void ZAVMdiSubWindow::setLabelBarVisible(WidgetStorage *widgetStorage)
{
    const bool wanted = widgetStorage->getStates().testFlag(WidgetStorage::MainLabel);
    // True exactly when the bar is in the wrong state: hidden but wanted, or shown but not wanted.
    // isHidden is used because isVisible is also false while the window around the bar is not
    // shown.
    if (mLabelWidget->isHidden() == wanted)
        mLabelWidget->setVisible(wanted);
}

void ZAVMdiSubWindow::placeInScrollArea(WidgetStorage *widgetStorage)
{
    const bool keep = widgetStorage->getStates().testFlag(WidgetStorage::KeepScrollPosition);
    // Read before the widget is taken out, since the scroll range follows the content; -1 stands
    // for "do not restore".
    const int horizontal = keep ? mScrollArea->horizontalScrollBar()->value() : -1;
    const int vertical = keep ? mScrollArea->verticalScrollBar()->value() : -1;

    QWidget *widget = widgetStorage->getWidget();
    // setWidget deletes a widget that is still in the scroll area, so the plug-in's old one has to
    // come out first.
    if (QWidget *previous = mScrollArea->takeWidget()) {
        if (previous != widget)
            previous->hide();
    }
    setLabelBarVisible(widgetStorage);
    const bool resizable = widgetStorage->getStates().testFlag(WidgetStorage::WidgetResizable);
    if (mScrollArea->widgetResizable() != resizable)
        mScrollArea->setWidgetResizable(resizable);
    // Recorded even when null, so that detachContent later finds what is really in place.
    mContent = widget;
    if (widget)
        mScrollArea->setWidget(widget);
    if (keep && horizontal != -1 && vertical != -1) {
        // The scroll bar limits the value to its new range: a saved 400 becomes 250 if the new
        // content scrolls only to 250.
        mScrollArea->horizontalScrollBar()->setValue(horizontal);
        mScrollArea->verticalScrollBar()->setValue(vertical);
    }
    finishPlacing(widgetStorage);
}

// Counterpart of placeInScrollArea for zoomed windows. The proxy is made anew on each call, even
// for the same widget, while the view and its zoom transform stay.
void ZAVMdiSubWindow::placeInGraphicsView(WidgetStorage *widgetStorage)
{
    const bool keep = widgetStorage->getStates().testFlag(WidgetStorage::KeepScrollPosition);
    const int horizontal = keep ? mGraphicsView->horizontalScrollBar()->value() : -1;
    const int vertical = keep ? mGraphicsView->verticalScrollBar()->value() : -1;

    QWidget *widget = widgetStorage->getWidget();
    if (mProxy) {
        QWidget *previous = mProxy->widget();
        if (previous && previous != widget)
            previous->hide();
        mGraphicsScene->removeItem(mProxy);
        // Without this the proxy would take the plug-in's widget with it.
        mProxy->setWidget(nullptr);
        delete mProxy.data();
    }
    setLabelBarVisible(widgetStorage);
    const bool resizable = widgetStorage->getStates().testFlag(WidgetStorage::WidgetResizable);
    // QGraphicsView has no widgetResizable setting, so a dynamic property holds it; the event
    // filter reads it at each resize of the view.
    const QVariant current = mGraphicsView->property("ScrollAreaWidgetResizable");
    if (!current.isValid() || current.toBool() != resizable)
        mGraphicsView->setProperty("ScrollAreaWidgetResizable", resizable);
    mContent = widget;
    if (widget) {
        // Only a window without parent can be embedded into a scene.
        if (widget->parentWidget())
            widget->setParent(nullptr);
        mProxy = mGraphicsScene->addWidget(widget);
        // At the origin, positions in the widget and in the scene agree, with the transform left
        // to the view.
        mProxy->setPos(0, 0);
        widget->show();
        // A widget that is not resizable keeps its own size here and the view scrolls over it.
        if (resizable)
            adjustZoomedWidget();
    }
    if (keep && horizontal != -1 && vertical != -1) {
        mGraphicsView->horizontalScrollBar()->setValue(horizontal);
        mGraphicsView->verticalScrollBar()->setValue(vertical);
    }
    finishPlacing(widgetStorage);
}

// Last step of both placement paths: marks content and label as handled and tells listeners.
void ZAVMdiSubWindow::finishPlacing(WidgetStorage *widgetStorage)
{
    // A reference, so clearing the flags below changes the storage itself; the label flag has to
    // be read before that.
    WidgetStorage::States &changed = widgetStorage->getChangedStates();
    const bool sessionChanged = changed.testFlag(WidgetStorage::MainLabel);
    changed &= ~WidgetStorage::States(WidgetStorage::Content | WidgetStorage::MainLabel);
    // A changed session (label or colour) shows at once, not only with the next activation.
    if (sessionChanged && widgetStorage == mWidgetStorage)
        updateSessionLabel();
    emit subWindowChanged();
}

void ZAVMdiSubWindow::updateSessionLabel()
{
    if (!mWidgetStorage || !mLabelWidget)
        return;
    setLabelBarVisible(mWidgetStorage);
    mWidgetStorage->getChangedStates() &= ~WidgetStorage::States(WidgetStorage::MainLabel);
    QWidget *widget = getWidget();
    if (!widget)
        return;
    // A property that is not set converts to an empty string, which clears the label.
    mSessionLabel->setText(widget->property("SessionLabel").toString());
    GetDuravo()->setCSSAttribute(mLabelWidget, QStringLiteral("background-color: "),
                                 widget->property("SessionColor").toString(), QStringLiteral("#ffffff"));
    // Comes last because it replaces the bar's whole style sheet with the colour for the present
    // activation state.
    setActiveState(isActiveSubWindow());
}

WidgetStorage *ZAVMdiSubWindow::getWidgetStorage() const
{
    return mWidgetStorage.data();
}

QWidget *ZAVMdiSubWindow::getWidget() const
{
    return mWidgetStorage ? mWidgetStorage->getWidget() : nullptr;
}

GUIInstanceInterface *ZAVMdiSubWindow::getInstance() const
{
    return mInstance.data();
}

QAction *ZAVMdiSubWindow::getWindowAction() const
{
    return mWindowAction;
}

// False as well when the window is not in an MDI area.
bool ZAVMdiSubWindow::isActiveSubWindow() const
{
    QMdiArea *area = mdiArea();
    return area && area->activeSubWindow() == this;
}

// ---------------------------------------------------------------------------------------------
// Zoom

int ZAVMdiSubWindow::getZoomFactor() const
{
    // Ten points per step: step 3 is 130 percent, and step -9 is 10 percent, the lowest that
    // slotZoomOut allows.
    return 100 + 10 * mZoomStep;
}

// Sizes the widget so that, once scaled, it fills the view. With a view of 800x600, a hint of
// 300x200 and 200 percent, the scaled hint is 601x401, no scroll bar is expected, and the widget
// becomes 399x299, which appears as 798x598.
void ZAVMdiSubWindow::adjustZoomedWidget()
{
    QWidget *widget = getWidget();
    if (!widget || !mGraphicsView)
        return;
    // The size the viewport would have without scroll bars, so bars showing at the moment do not
    // influence the result.
    QSize available = mGraphicsView->maximumViewportSize();
    const int scrollBar = mGraphicsView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, mGraphicsView);
    const int percent = getZoomFactor();
    const double scale = percent / 100.0;
    const QSize hint = widget->sizeHint();
    int width = int(hint.width() * scale);
    int height = int(hint.height() * scale);
    // int() cuts fractions off, so one pixel is added to avoid underestimating the enlarged size.
    if (percent > 100) {
        ++width;
        ++height;
    }
    // Content that is too wide brings a horizontal bar, which costs height. The height test below
    // then uses the reduced value, so one bar can bring about the other.
    if (width > available.width())
        available.rheight() -= scrollBar;
    if (height > available.height())
        available.rwidth() -= scrollBar;
    // Converts view pixels back to widget pixels. The pixel less keeps rounding from making the
    // scaled widget larger than the view, which would call up scroll bars.
    if (percent != 100)
        available = QSize(qRound(available.width() / scale) - 1, qRound(available.height() / scale) - 1);
    widget->resize(available);
    const QRectF scene = mGraphicsScene->sceneRect();
    // Uses the widget's real size, because resize keeps within its minimum and maximum and may not
    // give what was asked.
    mGraphicsScene->setSceneRect(scene.x(), scene.y(), widget->width(), widget->height());
    mGraphicsScene->update();
    mGraphicsView->viewport()->update();
}

// Common end of the zoom slots, called after the step and the transform have changed. The callers
// have checked that the view exists.
void ZAVMdiSubWindow::zoomFinished()
{
    adjustZoomedWidget();
    mGraphicsView->viewport()->update();
    emit signalZoomChanged(getZoomFactor());
}

void ZAVMdiSubWindow::slotZoomIn()
{
    if (!getWidget() || !mGraphicsView)
        return;
    const int old = mZoomStep++;
    // Returning to 100 percent resets the transform, which removes rounding errors gathered by the
    // relative scaling.
    if (mZoomStep == 0) {
        mGraphicsView->resetTransform();
    } else {
        // scale() multiplies the present transform, so the factor is new over old: from step 2 to
        // 3 it is 1 + 1/12, and 120 percent becomes 130.
        const double factor = 1.0 + 1.0 / (old + 10);
        mGraphicsView->scale(factor, factor);
    }
    zoomFinished();
}

void ZAVMdiSubWindow::slotZoomOut()
{
    // Stops at 10 percent: from step -9 the factor below would be 1 - 1/1 = 0, and the content
    // would vanish for good.
    if (!getWidget() || !mGraphicsView || getZoomFactor() == 10)
        return;
    const int old = mZoomStep--;
    if (mZoomStep == 0) {
        mGraphicsView->resetTransform();
    } else {
        // From step 3 to 2 the factor is 1 - 1/13, and 130 percent becomes 120.
        const double factor = 1.0 - 1.0 / (old + 10);
        mGraphicsView->scale(factor, factor);
    }
    zoomFinished();
}

void ZAVMdiSubWindow::slotZoomReset()
{
    if (!getWidget() || !mGraphicsView)
        return;
    mZoomStep = 0;
    mGraphicsView->resetTransform();
    zoomFinished();
}

bool ZAVMdiSubWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (mGraphicsView && watched == mGraphicsView && event->type() == QEvent::Resize) {
        // Only resizable content follows the view's size; the event itself is passed on either
        // way.
        if (mGraphicsView->property("ScrollAreaWidgetResizable").toBool())
            adjustZoomedWidget();
        return QMdiSubWindow::eventFilter(watched, event);
    }
    if (mGraphicsScene && watched == mGraphicsScene && event->type() == QEvent::GraphicsSceneWheel) {
        auto *wheel = static_cast<QGraphicsSceneWheelEvent *>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            // A delta of 0 zooms out too, like a negative one.
            if (wheel->delta() < 1)
                slotZoomOut();
            else
                slotZoomIn();
            // Accepted and consumed, so the view does not scroll in addition to zooming.
            wheel->accept();
            return true;
        }
        // Not for the items: the view scrolls as a plain scroll area does.
        wheel->ignore();
        return true;
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void ZAVMdiSubWindow::ensureVisibleForWidget(QWidget *widget)
{
    if (!widget)
        return;
    if (mScrollArea) {
        // Keeps a margin of 20 pixels around the widget, as the graphics view branch does.
        mScrollArea->ensureWidgetVisible(widget, 20, 20);
        return;
    }
    if (!mGraphicsView || !mProxy || !mProxy->widget())
        return;
    QWidget *content = mProxy->widget();
    // mapTo needs an ancestor, so a widget outside the embedded content is ignored.
    if (!content->isAncestorOf(widget))
        return;
    const QRect rect = widget->rect();
    const QPoint first = widget->mapTo(content, rect.topLeft());
    // Only a narrow strip at the left edge, with 10 pixels extra below, has to be visible, so a
    // wide widget does not push the view to its right end. A 300x20 widget at (50,100) gives the
    // corners (50,100) and (60,129).
    const QPoint second = widget->mapTo(content, QPoint(rect.left() + 10, rect.bottom() + 10));
    const int x = mGraphicsView->horizontalScrollBar()->value();
    const int y = mGraphicsView->verticalScrollBar()->value();
    const QRect visible(QPoint(x, y), QPoint(x + mGraphicsView->viewport()->width() - 1,
                                             y + mGraphicsView->viewport()->height() - 1));
    if (!visible.contains(QRect(first, second))) {
        const QPointF sceneFirst = mProxy->mapToScene(first);
        const QPointF sceneSecond = mProxy->mapToScene(second);
        mGraphicsView->ensureVisible(QRectF(sceneFirst, sceneSecond), 20, 20);
    }
}

// ---------------------------------------------------------------------------------------------
// Title, colours, activation

void ZAVMdiSubWindow::updateTitle(QWidget *widget)
{
    // The label exists only after buildLayout, so a title that comes earlier is dropped.
    if (!widget || !mMainLabel)
        return;
    QMdiArea *area = mdiArea();
    const bool tabbed = area && area->viewMode() == QMdiArea::TabbedView;
    // In the tabbed view the window title is the text of the tab; otherwise the title appears in
    // the label bar instead.
    if (tabbed)
        setWindowTitle(widget->windowTitle());
    else
        setWindowTitle(QString());
    // Only the active window reports its title, so one in the background cannot replace it.
    // "Orders" is sent as "Orders - ", and an empty title stays empty.
    if (isActiveSubWindow()) {
        QString title = widget->windowTitle();
        if (!title.isEmpty())
            title += QStringLiteral(" - ");
        emit subWindowTitleChanged(title);
    }
    mMainLabel->setText(widget->windowTitle());
    mSessionLabel->setText(widget->property("SessionLabel").toString());
    GetDuravo()->setCSSAttribute(mLabelWidget, QStringLiteral("background-color: "),
                                 widget->property("SessionColor").toString(), QStringLiteral("#ffffff"));
    // Taken once and kept; setActiveState uses it for an active window without a session colour.
    if (!mDefaultLabelColor.isValid()) {
        QStyleOption option;
        option.initFrom(mLabelWidget);
        mDefaultLabelColor = option.palette.color(option.palette.currentColorGroup(), QPalette::Base);
    }
    mWindowAction->setText(widget->windowTitle());
}

void ZAVMdiSubWindow::updateTabVisibility()
{
    QMdiArea *area = mdiArea();
    if (!area || area->viewMode() != QMdiArea::TabbedView)
        return;
    // The area's own tab bar, not one inside a sub-window's content.
    auto *tabs = area->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
    // The area keeps one tab per sub-window, in the order of the sub-windows.
    const int index = area->subWindowList(QMdiArea::CreationOrder).indexOf(this);
    // The index is checked against the tab count, so a window without a tab yet is skipped.
    if (tabs && index >= 0 && index < tabs->count())
        tabs->setTabVisible(index, !isHidden());
}

// Colours the label bar: dark grey when inactive, the session colour when active, or the default
// colour if the session has none.
void ZAVMdiSubWindow::setActiveState(bool active)
{
    QWidget *widget = getWidget();
    if (!widget || !mLabelWidget)
        return;
    QColor color(QStringLiteral("darkgray"));
    if (active) {
        const QString session = widget->property("SessionColor").toString();
        color = isSessionColor(session) ? QColor(session) : mDefaultLabelColor;
    }
    mLabelWidget->setStyleSheet(QStringLiteral("background-color: %1;").arg(color.name()));
    // Unpolish and polish make the style evaluate the bar again at once.
    mLabelWidget->style()->unpolish(mLabelWidget);
    mLabelWidget->style()->polish(mLabelWidget);
}

void ZAVMdiSubWindow::activate()
{
    activateWindow();
    if (QMdiArea *area = mdiArea())
        area->setActiveSubWindow(this);
    // Choosing a checkable action toggles it, so picking the window that is already active would
    // remove its check mark; this sets it again.
    mWindowAction->setChecked(true);
}

void ZAVMdiSubWindow::checkActivateAction()
{
    // Covers activation by other ways than the action, such as a click into the window.
    mWindowAction->setChecked(true);
}

void ZAVMdiSubWindow::doubleClickMainLabel()
{
    QMdiArea *area = mdiArea();
    // In the tabbed view the area decides the size of its windows, so there is nothing to toggle.
    if (!area || area->viewMode() == QMdiArea::TabbedView)
        return;
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void ZAVMdiSubWindow::moveMainLabel(QPoint position)
{
    // The position is read in this window's coordinates: a window at (100,50) given (5,3) moves to
    // (105,53). A maximised window stays where it is.
    if (!isMaximized())
        move(mapToParent(position));
}

// Returns the focus to the remembered widget when the window frame itself receives it. With Tab
// and Backtab the normal focus order applies; in both cases the memory is used up.
void ZAVMdiSubWindow::focusInEvent(QFocusEvent *event)
{
    QMdiSubWindow::focusInEvent(event);
    if (!mFocusWidget)
        return;
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason)
        mFocusWidget->setFocus(Qt::OtherFocusReason);
    mFocusWidget.clear();
}

void ZAVMdiSubWindow::changeEvent(QEvent *event)
{
    if (event->type() != QEvent::WindowStateChange) {
        QMdiSubWindow::changeEvent(event);
        return;
    }
    const Qt::WindowStates oldState = static_cast<QWindowStateChangeEvent *>(event)->oldState();
    // Comparing the active flag before and after gives four cases: deactivated, still active,
    // newly activated, and inactive throughout.
    const bool wasActive = oldState.testFlag(Qt::WindowActive);
    const bool isActive = windowState().testFlag(Qt::WindowActive);
    // Read before the base class handles the event, which can move the focus.
    QWidget *focused = focusWidget();

    if (wasActive && !isActive) {
        // The window itself is no useful target, so an earlier remembered widget is kept in that
        // case.
        if (focused != this)
            mFocusWidget = focused;
        QMdiSubWindow::changeEvent(event);
    } else if (wasActive && isActive) {
        // Still active, but for example maximised or restored. The focus is remembered anew only
        // if the old state held more than the active flag, such as maximised.
        if (focused != this && oldState != Qt::WindowActive)
            mFocusWidget = focused;
        QMdiSubWindow::changeEvent(event);
        if (mFocusWidget && mFocusWidget != this)
            mFocusWidget->setFocus(Qt::OtherFocusReason);
    } else if (isActive) {
        QMdiSubWindow::changeEvent(event);
        focused = focusWidget();
        // The base class has already given the focus to a child, so it is left there.
        if (focused && focused != this)
            return;
        // Order of choice: the widget remembered from last time, then the one the storage names
        // for a first activation.
        if (mFocusWidget && mFocusWidget != this)
            mFocusWidget->setFocus(Qt::OtherFocusReason);
        else if (mWidgetStorage && mWidgetStorage->getFocusWidget())
            mWidgetStorage->getFocusWidget()->setFocus(Qt::TabFocusReason);
        mFocusWidget.clear();
    } else {
        QMdiSubWindow::changeEvent(event);
        mFocusWidget.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Button areas

void ZAVMdiSubWindow::addButtonArea(QWidget *buttonArea)
{
    if (!buttonArea || !mMainLayout)
        return;
    // Adding an area twice has no effect, so callers may repeat the call.
    if (mMainLayout->indexOf(buttonArea) >= 0)
        return;
    const QVariant area = buttonArea->property("area");
    // Without the property an area goes to the top; a value other than "top" or "bottom" is
    // neither added nor shown.
    const QString side = area.isValid() ? area.toString() : QStringLiteral("top");
    if (side == QLatin1String("top")) {
        // Each new top area lands directly below the label bar and so above those added before it.
        mMainLayout->insertWidget(1, buttonArea);
        buttonArea->show();
    } else if (side == QLatin1String("bottom")) {
        mMainLayout->addWidget(buttonArea);
        buttonArea->show();
    }
}

// How much larger than its content view the window's inside must be, for the label bar and button
// areas. Minimum hints of 300x130 for the container and 100x70 for the view give 200x60; negative
// differences become 0, as does the result before the layout exists.
QSize ZAVMdiSubWindow::getRoomAroundContent() const
{
    QWidget *view = mGraphicsView ? static_cast<QWidget *>(mGraphicsView) : static_cast<QWidget *>(mScrollArea);
    if (!mMainLayout || !view || !widget())
        return QSize(0, 0);
    return (widget()->minimumSizeHint() - view->minimumSizeHint()).expandedTo(QSize(0, 0));
}

void ZAVMdiSubWindow::removeButtonAreas()
{
    if (!mMainLayout)
        return;
    // Runs backwards because takeAt moves the later items down by one, which would make a forward
    // loop skip some.
    for (int i = mMainLayout->count() - 1; i >= 0; --i) {
        QLayoutItem *item = mMainLayout->itemAt(i);
        // Only tool bars are treated as button areas; the label bar and the view stay.
        auto *toolBar = item ? qobject_cast<QToolBar *>(item->widget()) : nullptr;
        if (!toolBar)
            continue;
        // Deletes the layout's item, not the tool bar, which is then released from its parent so
        // that it outlives this window.
        delete mMainLayout->takeAt(i);
        toolBar->setParent(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Closing

void ZAVMdiSubWindow::closeEvent(QCloseEvent *event)
{
    if (mWidgetStorage && mInstance) {
        // The instance can refuse, for example by returning false; the event is then ignored, the
        // window stays open and no signal is sent.
        if (!mInstance->closeWidgetStorage(mWidgetStorage, GUIInstanceInterface::CloseFlags(GUIInstanceInterface::CloseBySubWindow))) {
            event->ignore();
            return;
        }
        hide();
        QMdiSubWindow::closeEvent(event);
        emit subWindowClosed();
        event->accept();
        return;
    }
    if (mWidgetStorage) {
        WNDLOG(DEBUG) << "No instance has been set for this subwindow, closing it anyway";
        event->accept();
        // The member is cleared only after the signal, so listeners can still reach the storage
        // through this window.
        WidgetStorage *widgetStorage = mWidgetStorage;
        emit signalRemoveWidgetStorage(widgetStorage);
        mWidgetStorage.clear();
        QMdiSubWindow::closeEvent(event);
        WNDLOG(DEBUG) << "Signal subWindowClosed() emitted";
        emit subWindowClosed();
        return;
    }
    // An empty window has nobody to ask and closes at once.
    WNDLOG(DEBUG) << "No widget contained in this subwindow, closing it anyway";
    event->accept();
    QMdiSubWindow::closeEvent(event);
    WNDLOG(DEBUG) << "Signal subWindowClosed() emitted";
    emit subWindowClosed();
}
