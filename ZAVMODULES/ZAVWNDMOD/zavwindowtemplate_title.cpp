// Title, zoom indicator, about box, language change and the close of the main window.

#include "zavwindowtemplate.h"

#include "zavwindowtemplate_p.h"

#include "thirdpartynotices.h"
#include "webbrowser.h"
#include "wndmoddialogs.h"
#include "zavmdiarea.h"
#include "zavmdisubwindow.h"
#include "zavplugininterface.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

namespace {

// The about box shows this text as it stands, while the question about closing a web browser
// passes it through tr(), so there it is also the source text of a translation.
const char kProgramName[] = "Zavira Plugin Loader Application";
// A close that keeps finding web browsers ends after this many rounds, whatever the MDI area
// reports as current.
constexpr int kMaxCloseRounds = 64;

// Phrases without the placeholders (an untranslated id) stay as they are.
QString withArguments(QString text, const QString &first, const QString &second)
{
    // arg() fills the lowest-numbered placeholder left in the text. With "%1 of %2" the first call
    // fills %1 and the second %2; a text that has only %2 skips the first value and takes the
    // second. Calling arg() on a text without a placeholder would make Qt print a warning, hence
    // the tests.
    if (text.contains(QLatin1String("%1")))
        text = text.arg(first);
    if (text.contains(QLatin1String("%1")) || text.contains(QLatin1String("%2")))
        text = text.arg(second);
    return text;
}

} // namespace

void ZAVWindowTemplate::setWindowTitle(QString text)
{
    // Without a plug-in the name is empty and the text stands alone. slotUpdateMainWindowTitle()
    // passes a text that already ends in the separator: with a plug-in named "Stock", "Orders - "
    // becomes "Orders - Stock" and "Stock - " becomes just "Stock".
    const QString name = d->plugin ? d->plugin->getPluginName() : QString();
    // A window that carries the plug-in's own name as its title would read it twice
    // ("Transport Control System - Transport Control System"): the name stands once.
    if (!name.isEmpty() && text == name + QStringLiteral(" - "))
        text.clear();
    QMainWindow::setWindowTitle(text + name);
}

void ZAVWindowTemplate::slotUpdateMainWindowTitle(QMdiSubWindow *window)
{
    // Goes through all sub-windows, not only the new one, so that the one active before loses its
    // active state. A null window clears the state of all of them.
    const QList<QMdiSubWindow *> windows = d->mdiArea->subWindowList();
    for (QMdiSubWindow *each : windows) {
        if (auto *subWindow = qobject_cast<ZAVMdiSubWindow *>(each))
            subWindow->setActiveState(each == window);
    }
    auto *subWindow = qobject_cast<ZAVMdiSubWindow *>(window);
    // With a null window, or one of another type, the main window keeps its previous title,
    // although the active states above are already updated.
    if (!subWindow)
        return;
    WidgetStorage *widgetStorage = subWindow->getWidgetStorage();
    QWidget *widget = subWindow->getWidget();
    if (!widget || !widgetStorage) {
        setWindowTitle(QString());
        return;
    }
    QString title;
    if (!widgetStorage->getTitlePrefix().isEmpty())
        title = widgetStorage->getTitlePrefix() + QLatin1Char(' ');
    title += widget->windowTitle();
    if (!widgetStorage->getTitleSuffix().isEmpty())
        title += QLatin1Char(' ') + widgetStorage->getTitleSuffix();
    // Prefix "A", title "Orders" and suffix "2" give "A Orders 2 - ". The separator must stay the
    // same as the one setWindowTitle() compares with, or a title equal to the plug-in name would
    // appear twice.
    if (!title.isEmpty())
        title += QStringLiteral(" - ");
    setWindowTitle(title);
}

void ZAVWindowTemplate::slotSetStatusBarZoomFactor(int percent)
{
    QStatusBar *statusBar = d->statusBar;
    if (!statusBar)
        return;
    // No member keeps the label; it is found again by its object name. The first call creates it
    // and later calls reuse it, so the status bar does not collect one label per zoom change.
    auto *label = statusBar->findChild<QLabel *>(QStringLiteral("ZoomStatusLabel"));
    if (!label) {
        label = new QLabel(statusBar);
        label->setObjectName(QStringLiteral("ZoomStatusLabel"));
        statusBar->addPermanentWidget(label, 0);
    }
    // Only %1 is a placeholder, the percent sign after it stays in the text: 150 shows as "150%"
    // behind the icon. QLabel recognises the markup by itself and draws the image.
    label->setText(QStringLiteral("<img src=\":/IMAGES/zoom_16.png\" />%1%").arg(percent));
}

void ZAVWindowTemplate::showAboutKRT()
{
    const QString pluginName = d->plugin ? d->plugin->getPluginName() : QString();
    const QString pluginVersion = d->plugin ? d->plugin->getPluginVersion() : QString();
    QString text;
    text += QStringLiteral("<h2>%1</h2>").arg(pluginName);
    text += tr("KRT2084:") + QLatin1Char(' ') + pluginVersion + QStringLiteral("<br><hr>");
    text += QStringLiteral("<br><b>%1<br></b>").arg(QLatin1String(kProgramName));
    text += tr("KRT2084:") + QLatin1Char(' ') + WndModInternal::hostVersionText() + QStringLiteral("<br><hr><br>");
    text += QStringLiteral("<b>%1</b><br>").arg(QStringLiteral("Zavira Software"));
    text += QStringLiteral("%1<br><br>").arg(QStringLiteral("Warehouse Management Workstation"));
    text += QStringLiteral("<a href=\"%1\">%1</a><br>").arg(QStringLiteral("https://www.zavira.example/"));
    text += WndModInternal::thirdPartyNotices();

    QMessageBox box(this);
    box.setWindowTitle(tr("PGM2973"));
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    // Without a plug-in the pixmap is null and is passed on unscaled, as Qt warns about scaling a
    // null pixmap. Any other icon is stretched to 64 x 64, whatever its proportions.
    const QPixmap icon = d->plugin ? d->plugin->getPluginIcon() : QPixmap();
    box.setIconPixmap(icon.isNull() ? icon : icon.scaled(QSize(64, 64), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // Leaving the box with Escape counts as Ok, so the Qt information below opens only after a
    // click on its own button.
    box.setEscapeButton(QMessageBox::Ok);
    QPushButton *aboutQt = box.addButton(tr("PGM2973") + QStringLiteral(" Qt"), QMessageBox::ActionRole);
    WndModInternal::runBox(box);
    if (box.clickedButton() == aboutQt)
        QApplication::aboutQt();
}

void ZAVWindowTemplate::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        if (d->windowMenu)
            d->windowMenu->setTitle(tr("PGM2975"));
        if (d->windowToolBar)
            d->windowToolBar->setWindowTitle(tr("PGM2975"));
        const QList<QAction *> actions = findChildren<QAction *>();
        for (QAction *action : actions) {
            // The property keeps the translation id apart from the visible text, which is already
            // translated and could not be looked up again in the new language. Actions without an
            // id keep their text.
            const QString id = action->property("PGTID").toString();
            if (!id.isEmpty())
                action->setText(tr(id.toLatin1().constData()));
        }
        const QList<QToolBar *> toolBars = findChildren<QToolBar *>();
        for (QToolBar *toolBar : toolBars) {
            const QString id = toolBar->property("PGTID").toString();
            if (!id.isEmpty())
                toolBar->setWindowTitle(tr(id.toLatin1().constData()));
        }
    }
    QMainWindow::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Closing

void ZAVWindowTemplate::closeEvent(QCloseEvent *event)
{
    closeSubWindows(event, 0);
}

void ZAVWindowTemplate::closeSubWindows(QCloseEvent *event, int round)
{
    WNDLOG(DEBUG) << "Subwindow closeevent";
    // Only a browser that is the current sub-window is handled here. One in the background is
    // treated like the other sub-windows in the loop below.
    auto *current = qobject_cast<ZAVMdiSubWindow *>(d->mdiArea->currentSubWindow());
    auto *browser = current ? qobject_cast<WebBrowser *>(current->getWidget()) : nullptr;
    if (browser) {
        // True means that this close has nothing more to do, be it that the browser was removed
        // after Yes or kept after No. Only false leads to another round.
        if (!askCloseWebBrowser(browser, current)) {
            // Yes to all: on with the sub-window that is current now, without asking again.
            QMdiSubWindow *next = d->mdiArea->currentSubWindow();
            // If the same sub-window is still current, the browser did not go away and another
            // round would only meet it again. Round 63 can still start round 64, which starts no
            // further one.
            if (round < kMaxCloseRounds && next != current)
                closeSubWindows(event, round + 1);
        }
        event->ignore();
        return;
    }

    // Every sub-window's instance is asked, also when none is current because all of them are
    // hidden: otherwise such a window could never close and the loader would never hear of it.
    d->closingSubWindows = true;
    // subWindowList() returns a list of its own, so removing windows from the area inside the loop
    // does not disturb the iteration.
    const QList<QMdiSubWindow *> windows = d->mdiArea->subWindowList();
    for (QMdiSubWindow *window : windows) {
        // The instance may delete the sub-window while it agrees to the close. The QPointer is
        // null then, and the test after the call skips the removal.
        QPointer<ZAVMdiSubWindow> subWindow = qobject_cast<ZAVMdiSubWindow *>(window);
        if (!subWindow)
            continue;
        GUIInstanceInterface *instance = subWindow->getInstance();
        if (!instance) {
            event->accept();
            continue;
        }
        const GUIInstanceInterface::CloseFlags flags = d->closeFlags | GUIInstanceInterface::CloseByMainWindow;
        // The first refusal ends the whole close. Sub-windows removed before it stay removed, the
        // remaining ones are not asked, and the main window stays open.
        if (!instance->closeWidgetStorage(subWindow->getWidgetStorage(), flags)) {
            d->closingSubWindows = false;
            event->ignore();
            return;
        }
        if (subWindow)
            closeAgreedSubWindow(subWindow);
    }
    d->closingSubWindows = false;

    // A sub-window skipped above, because it has no instance or is of another type, is still in
    // the list here and holds the report back.
    if (d->mdiArea->subWindowList().isEmpty()) {
        WNDLOG(DEBUG) << "All subwindows are closed -> Remove the current window";
        reportAllSubWindowsClosed();
    }
    const QList<QMenu *> menus = findChildren<QMenu *>();
    for (QMenu *menu : menus)
        menu->close();
    event->accept();
}

void ZAVWindowTemplate::closeAgreedSubWindow(ZAVMdiSubWindow *subWindow)
{
    // An instance may already have removed its window while it agreed.
    if (!d->mdiArea->subWindowList().contains(subWindow))
        return;
    // The sub-window's own close would ask the instance a second time; the description leaves
    // the window here as it does when the instance removes it, settings first.
    if (WidgetStorage *widgetStorage = subWindow->getWidgetStorage())
        saveWindowSettings(widgetStorage);
    removeSubWindow(subWindow);
}

QStringList ZAVWindowTemplate::getWebBrowserTitles() const
{
    QStringList titles;
    const QList<QMdiSubWindow *> windows = d->mdiArea->subWindowList();
    for (QMdiSubWindow *window : windows) {
        auto *subWindow = qobject_cast<ZAVMdiSubWindow *>(window);
        auto *browser = subWindow ? qobject_cast<WebBrowser *>(subWindow->getWidget()) : nullptr;
        if (!browser)
            continue;
        const QString title = browser->getPageTitle();
        // Browsers without a page title are left out, so the question can name fewer browsers than
        // are open.
        if (!title.isEmpty())
            titles.append(title);
    }
    return titles;
}

// Returns false when the caller should go on with the next current sub-window, true when it should
// stop. The yes-to-all branch needs a valid subWindow; closeSubWindows() passes the one that holds
// the browser.
bool ZAVWindowTemplate::askCloseWebBrowser(WebBrowser *browser, ZAVMdiSubWindow *subWindow)
{
    // This preset stands when CloseWithoutQuestion is set, so after one "Yes to all" the later
    // rounds take the same branch without showing a box.
    QMessageBox::StandardButton answer = QMessageBox::YesToAll;
    if (!d->closeFlags.testFlag(GUIInstanceInterface::CloseWithoutQuestion)) {
        const QString title = browser->getPageTitle();
        const QString text = withArguments(tr("PGM2922"), QLatin1Char('"') + title + QLatin1Char('"'),
                                           getWebBrowserTitles().join(QStringLiteral(", ")));
        answer = WndModInternal::askQuestion(nullptr, tr(kProgramName), text,
                                             QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No);
    }
    switch (answer) {
    case QMessageBox::Yes: {
        d->closeFlags = GUIInstanceInterface::CloseFlags();
        // A slot connected to the first signal may delete the storage. The QPointer makes the
        // second signal carry null in that case instead of a dangling pointer.
        QPointer<WidgetStorage> widgetStorage = browser->getWidgetStorage();
        emit removeWidgetStorageSignal(widgetStorage);
        // The loader has taken it out already when it is connected.
        if (subWindow && subWindow->getWidgetStorage())
            removeSubWindow(subWindow);
        emit signalDeleteWidgetStorage(widgetStorage);
        return true;
    }
    case QMessageBox::YesToAll:
        // The flags stay in d after this call. That is how the next round knows not to ask, and
        // how the instances asked later receive them in closeWidgetStorage().
        d->closeFlags = GUIInstanceInterface::CloseFlags(GUIInstanceInterface::CloseWithoutQuestion
                                                         | GUIInstanceInterface::CloseAllSessions);
        subWindow->close();
        return false;
    default:
        return true;
    }
}
