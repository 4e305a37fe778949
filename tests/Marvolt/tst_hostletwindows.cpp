// Window routing of the plug-in loader, in process with the test GUI plug-in: which main window
// shows a window description, the routing of later requests, window settings, docking out and
// in, closing main windows, and the end of the plug-in with the last window.

#include "guiinstanceinterface.h"
#include "hostletmessages.h"
#include "testsupport.h"
#include "widgetstorage.h"
#include "zavconfig.h"
#include "zavmdiarea.h"
#include "zavmdisubwindow.h"
#include "zavpluginloader.h"
#include "zavplugininterface.h"
#include "zavwindowtemplate.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Drops the offscreen platform's notes on window hints it does not support.
QtMessageHandler previousHandler = nullptr;

void filterNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.startsWith(QLatin1String("This plugin does not support")) && previousHandler)
        previousHandler(type, context, message);
}

} // namespace

class tst_HostletWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void windowsAreChosenByGroupId();
    void modalWindowIsCentredOverItsParentGroup();
    void laterRequestsReachTheWindow();
    void hiddenDescriptionLeavesTheTabRow();
    void windowSettingsGoThroughTheLoader();
    void dockOutAndIn();
    void closingAMainWindowHandsOverToItsDockedOutWindow();
    void refusedCloseKeepsTheMainWindow();
    void lastWindowWithoutInstanceEndsThePlugin();

private:
    WidgetStorage *storage(const QString &title, const QString &groupId = QStringLiteral("MainWindow"));
    ZAVWindowTemplate *add(WidgetStorage *widgetStorage);
    QStringList events() const;

    QTemporaryDir mWork;
    std::unique_ptr<ZAVPluginLoader> mLoader;
    GUIInstanceInterface *mInstance = nullptr;
    QList<QPointer<WidgetStorage>> mStorages;
};

void tst_HostletWindows::initTestCase()
{
    previousHandler = qInstallMessageHandler(filterNotes);
    qRegisterMetaType<WidgetStorage *>();
    QVERIFY(mWork.isValid());
    HostletInternal::setMessagePresenter([](QMessageBox::Icon, const QString &title, const QString &text) {
        qWarning("unexpected message %s: %s", qPrintable(title), qPrintable(text));
    });
    const QByteArray work = QFile::encodeName(mWork.path());
    QByteArrayList arguments{
        "tst_hostletwindows",
        "-PluginFileName=tstguiplugin",
        "-InstanceKey=A",
        "-StartMode=INSTANCE",
        "-GlobalConfigFile=" + work + "/global.xml",
        "-GlobalConfigKey=Profile1",
        "-InstanceConfigPath=" + work,
        "-InstanceLogPath=" + work + "/log",
        "-ProfilePath=" + work,
        "-ConfigPrefix=T",
        "-Caller=Marvolt",
        "-RUVEREPluginPath=" TEST_PLUGIN_DIR,
        "-TestEventFile=" + work + "/events.txt",
        "-TestWindow=0",
    };
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    mLoader = std::make_unique<ZAVPluginLoader>(argv.size(), argv.data());
    QVERIFY(!mLoader->hasEnded());
    QVERIFY(mLoader->start());
    QCOMPARE(mLoader->getInstances().size(), 1);
    mInstance = dynamic_cast<GUIInstanceInterface *>(mLoader->getInstances().first());
    QVERIFY(mInstance);
}

void tst_HostletWindows::cleanupTestCase()
{
    mLoader.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_HostletWindows::cleanup()
{
    // Every test leaves without windows of its own.
    for (const QPointer<WidgetStorage> &each : qAsConst(mStorages)) {
        if (each)
            mLoader->removeWidgetStorage(each);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<WidgetStorage> &each : qAsConst(mStorages))
        delete each.data();
    mStorages.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

WidgetStorage *tst_HostletWindows::storage(const QString &title, const QString &groupId)
{
    auto *created = new WidgetStorage;
    auto *label = new QLabel(title);
    label->setWindowTitle(title);
    created->setWidget(label);
    created->setGroupId(groupId);
    created->setProperty("TestCloseAnswer", true);
    mStorages.append(created);
    return created;
}

ZAVWindowTemplate *tst_HostletWindows::add(WidgetStorage *widgetStorage)
{
    // As the instance hands it over: the loader takes the instance from the signal's sender.
    emit mInstance->addWidgetStorage(widgetStorage);
    return mLoader->findWindow(widgetStorage, false);
}

QStringList tst_HostletWindows::events() const
{
    return QString::fromUtf8(ZavTest::readFile(mWork.filePath(QStringLiteral("events.txt")))).split(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------------------------

void tst_HostletWindows::windowsAreChosenByGroupId()
{
    const int before = mLoader->getMainWindows().size();
    WidgetStorage *a = storage(QStringLiteral("A"), QStringLiteral("G"));
    ZAVWindowTemplate *first = add(a);
    QVERIFY(first);
    QCOMPARE(first->getGroupId(), QStringLiteral("G"));
    QVERIFY(first->isVisible());
    QCOMPARE(first->getInstances(), QList<GUIInstanceInterface *>{mInstance});
    QCOMPARE(add(storage(QStringLiteral("B"), QStringLiteral("G"))), first);
    ZAVWindowTemplate *other = add(storage(QStringLiteral("C"), QStringLiteral("H")));
    QVERIFY(other && other != first);

    // Two windows of one group: a new window of the group goes to the one made last.
    ZAVWindowTemplate *forced = mLoader->addWidgetStorage(storage(QStringLiteral("D"), QStringLiteral("G")), true, mInstance);
    QVERIFY(forced && forced != first);
    QCOMPARE(add(storage(QStringLiteral("E"), QStringLiteral("G"))), forced);

    // Empty group ids are equal too.
    ZAVWindowTemplate *empty = add(storage(QStringLiteral("F"), QString()));
    QVERIFY(empty && empty != first && empty != other && empty != forced);
    QCOMPARE(add(storage(QStringLiteral("G"), QString())), empty);
    QCOMPARE(mLoader->getMainWindows().size(), before + 4);
    QCOMPARE(mLoader->getSubWindows().size(), 7);

    // The lookup of the active window alone finds nothing while the window is not active.
    QVERIFY(!mLoader->findWindow(a));
    QCOMPARE(mLoader->findWindow(a, false), first);
    QVERIFY(!mLoader->addWidgetStorage(nullptr, false, mInstance));
}

void tst_HostletWindows::modalWindowIsCentredOverItsParentGroup()
{
    ZAVWindowTemplate *parent = add(storage(QStringLiteral("Parent"), QStringLiteral("P")));
    parent->setGeometry(100, 100, 800, 600);
    WidgetStorage *dialog = storage(QStringLiteral("Dialog"), QStringLiteral("M"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setGroupIdParent(QStringLiteral("P"));
    dialog->setWindowSizeHint(QSize(300, 200));
    // No stored layout of its own, which would be restored over the centring.
    dialog->setSettingsId(QStringLiteral("Dialog"));
    ZAVWindowTemplate *window = add(dialog);
    QVERIFY(window && window != parent);
    QCOMPARE(window->parentWidget(), parent);
    QCOMPARE(window->windowModality(), Qt::WindowModal);
    // Centred for the size it had then (the content may make it grow when it shows).
    const QRect frame = parent->geometry();
    QCOMPARE(window->pos(), QPoint((frame.left() + frame.right()) / 2 - 150, (frame.top() + frame.bottom()) / 2 - 100));
    // A modal window has no dock in.
    QVERIFY(!window->isMainWindow() || window->getCountDockOutWindows() == 0);
}

void tst_HostletWindows::laterRequestsReachTheWindow()
{
    WidgetStorage *a = storage(QStringLiteral("Orders"), QStringLiteral("R"));
    WidgetStorage *b = storage(QStringLiteral("Stock"), QStringLiteral("R"));
    ZAVWindowTemplate *window = add(a);
    add(b);
    ZAVMdiSubWindow *subA = mLoader->findMdiSubWindow(a, false);
    ZAVMdiSubWindow *subB = mLoader->findMdiSubWindow(b, false);
    QVERIFY(subA && subB);

    emit mInstance->activateWidgetStorage(a);
    ZAV_TRY_COMPARE(window->getMdiArea()->activeSubWindow(), subA);

    // A new title reaches the main window's title.
    a->getWidget()->setWindowTitle(QStringLiteral("Orders 2"));
    a->getChangedStates() |= WidgetStorage::WindowTitle;
    emit mInstance->changedWidgetStorage(a);
    QCOMPARE(window->windowTitle(), QStringLiteral("Orders 2 - Test GUI Plugin"));
    QVERIFY(!a->getChangedStates().testFlag(WidgetStorage::WindowTitle));

    // New content is placed again; a new session label shows at once.
    auto *replacement = new QLabel(QStringLiteral("replacement"));
    QWidget *old = a->getWidget();
    a->setWidget(replacement);
    a->getChangedStates() |= WidgetStorage::Content;
    emit mInstance->changedWidgetStorage(a);
    QVERIFY(subA->isAncestorOf(replacement));
    delete old;
    replacement->setProperty("SessionLabel", QStringLiteral("Session 4"));
    a->getChangedStates() |= WidgetStorage::MainLabel;
    emit mInstance->changedWidgetStorage(a);
    QCOMPARE(subA->findChild<QLabel *>(QStringLiteral("MainSessionLabel"))->text(), QStringLiteral("Session 4"));
    QCOMPARE(int(a->getChangedStates() & (WidgetStorage::Content | WidgetStorage::MainLabel)), 0);

    emit mInstance->updatesEnabled(b, false);
    QVERIFY(!window->updatesEnabled());
    emit mInstance->updatesEnabled(b, true);
    QVERIFY(window->updatesEnabled());

    // A storage the loader does not know changes nothing.
    WidgetStorage unknown;
    QVERIFY(!mLoader->changedWidgetStorage(&unknown));
    QVERIFY(!mLoader->removeWidgetStorage(&unknown));

    // Removal takes the sub-window out; the window goes with its last one.
    QPointer<ZAVWindowTemplate> guard(window);
    emit mInstance->removeWidgetStorage(a);
    QVERIFY(!mLoader->getSubWindows().contains(subA));
    QVERIFY(guard && mLoader->getMainWindows().contains(window));
    emit mInstance->removeWidgetStorage(b);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

// A description that an instance hides (as the system monitor does with its hint while pages
// are open) takes its sub-window and its tab out of the tabbed view, also when the view is
// switched, and both come back when it shows again.
void tst_HostletWindows::hiddenDescriptionLeavesTheTabRow()
{
    WidgetStorage *hint = storage(QStringLiteral("No page open"), QStringLiteral("T"));
    WidgetStorage *page = storage(QStringLiteral("Page"), QStringLiteral("T"));
    ZAVWindowTemplate *window = add(hint);
    QVERIFY(window);
    window->toggleView(true);
    QCOMPARE(add(page), window);
    ZAVMdiSubWindow *hintWindow = mLoader->findMdiSubWindow(hint, false);
    ZAVMdiSubWindow *pageWindow = mLoader->findMdiSubWindow(page, false);
    QVERIFY(hintWindow && pageWindow);
    auto shownTabs = [window] {
        QStringList shown;
        auto *tabs = window->getMdiArea()->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
        for (int i = 0; tabs && i < tabs->count(); ++i) {
            if (tabs->isTabVisible(i))
                shown << tabs->tabText(i);
        }
        return shown;
    };
    auto tell = [this](WidgetStorage *storage, bool hidden) {
        storage->getStates().setFlag(WidgetStorage::Hidden, hidden);
        storage->getChangedStates() |= WidgetStorage::Hidden;
        emit mInstance->changedWidgetStorage(storage);
        return !storage->getChangedStates().testFlag(WidgetStorage::Hidden);
    };
    QCOMPARE(shownTabs(), QStringList({QStringLiteral("No page open"), QStringLiteral("Page")}));

    QVERIFY(tell(hint, true));
    QVERIFY(hintWindow->isHidden());
    QCOMPARE(shownTabs(), QStringList({QStringLiteral("Page")}));
    ZAV_TRY_COMPARE(window->getMdiArea()->activeSubWindow(), pageWindow);

    // A new tab row, made when the view is switched back, leaves it out as well.
    window->toggleView(false);
    window->toggleView(true);
    QCOMPARE(shownTabs(), QStringList({QStringLiteral("Page")}));

    emit mInstance->removeWidgetStorage(page);
    QVERIFY(tell(hint, false));
    QVERIFY(!hintWindow->isHidden());
    QCOMPARE(shownTabs(), QStringList({QStringLiteral("No page open")}));
}

void tst_HostletWindows::windowSettingsGoThroughTheLoader()
{
    ZAVConfig *config = mLoader->getPlugin()->getPluginConfig();
    QVERIFY(config);
    WidgetStorage *a = storage(QStringLiteral("Sized"), QStringLiteral("S"));
    a->setSettingsId(QStringLiteral("Sized"));
    ZAVWindowTemplate *window = add(a);
    window->resize(640, 480);
    ZAV_TRY_COMPARE(window->size(), QSize(640, 480));
    emit mInstance->saveWindowSettings(a);
    const QString key = config->getDefaultGroupPrefix() + QStringLiteral("/Appearance/Sized/Geometry");
    QVERIFY2(config->contains(key), qPrintable(key));
    emit mInstance->saveCustomState(a);
    QVERIFY(config->contains(config->getDefaultGroupPrefix() + QStringLiteral("/Appearance/Sized/Custom/State")));

    // Removed (settings saved once more) and handed over again: a new window, restored.
    QPointer<ZAVWindowTemplate> guard(window);
    emit mInstance->removeWidgetStorage(a);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
    ZAVWindowTemplate *again = add(a);
    ZAV_TRY_COMPARE(again->size(), QSize(640, 480));
}

void tst_HostletWindows::dockOutAndIn()
{
    WidgetStorage *p = storage(QStringLiteral("P"), QStringLiteral("D"));
    WidgetStorage *q = storage(QStringLiteral("Q"), QStringLiteral("D"));
    WidgetStorage *r = storage(QStringLiteral("R"), QStringLiteral("D"));
    ZAVWindowTemplate *main = add(p);
    add(q);
    add(r);

    emit main->dockOutWidget(mLoader->findMdiSubWindow(p, false), mInstance);
    ZAVWindowTemplate *first = mLoader->findWindow(p, false);
    QVERIFY(first && first != main);
    QCOMPARE(p->getSettingsSuffix(), QStringLiteral("DockOut1"));
    QCOMPARE(p->getGroupId(), QStringLiteral("DDockOut1"));
    QCOMPARE(first->getMainWindow(), main);
    QVERIFY(!first->isMainWindow());
    QCOMPARE(main->getCountDockOutWindows(), 1);

    emit main->dockOutWidget(mLoader->findMdiSubWindow(q, false), mInstance);
    ZAVWindowTemplate *second = mLoader->findWindow(q, false);
    QVERIFY(second && second != first && second != main);
    QCOMPARE(q->getSettingsSuffix(), QStringLiteral("DockOut2"));
    QCOMPARE(main->getCountDockOutWindows(), 2);
    QCOMPARE(main->getMdiArea()->subWindowList().size(), 1);

    // Dock in: back into the group's main window; the emptied window closes itself.
    QPointer<ZAVWindowTemplate> firstGuard(first);
    emit first->dockInWidget(mLoader->findMdiSubWindow(p, false), mInstance);
    QCOMPARE(mLoader->findWindow(p, false), main);
    QCOMPARE(p->getSettingsSuffix(), QString());
    QCOMPARE(p->getGroupId(), QStringLiteral("D"));
    QCOMPARE(main->getCountDockOutWindows(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!firstGuard);

    // The last one docked back in brings the count to 0.
    emit second->dockInWidget(mLoader->findMdiSubWindow(q, false), mInstance);
    QCOMPARE(mLoader->findWindow(q, false), main);
    QCOMPARE(main->getCountDockOutWindows(), 0);
    QCOMPARE(main->getMdiArea()->subWindowList().size(), 3);
}

void tst_HostletWindows::closingAMainWindowHandsOverToItsDockedOutWindow()
{
    WidgetStorage *p = storage(QStringLiteral("P"), QStringLiteral("K"));
    WidgetStorage *q = storage(QStringLiteral("Q"), QStringLiteral("K"));
    WidgetStorage *s = storage(QStringLiteral("S"), QStringLiteral("K"));
    QPointer<ZAVWindowTemplate> main = add(p);
    add(q);
    add(s);
    emit main->dockOutWidget(mLoader->findMdiSubWindow(p, false), mInstance);
    emit main->dockOutWidget(mLoader->findMdiSubWindow(q, false), mInstance);
    ZAVWindowTemplate *first = mLoader->findWindow(p, false);
    ZAVWindowTemplate *second = mLoader->findWindow(q, false);

    QVERIFY(main->QWidget::close());
    QVERIFY(events().contains(QStringLiteral("close|A|4")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!main);
    QVERIFY(first->isMainWindow());
    QCOMPARE(first->getMainWindow(), first);
    QCOMPARE(second->getMainWindow(), first);
    QCOMPARE(first->getCountDockOutWindows(), 1);
    QVERIFY(!mLoader->getMainWindows().contains(nullptr));
}

void tst_HostletWindows::refusedCloseKeepsTheMainWindow()
{
    WidgetStorage *a = storage(QStringLiteral("Stubborn"), QStringLiteral("N"));
    a->setProperty("TestCloseAnswer", false);
    QPointer<ZAVWindowTemplate> window = add(a);
    QVERIFY(!window->QWidget::close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window && window->isVisible());
    QVERIFY(mLoader->getMainWindows().contains(window));
    a->setProperty("TestCloseAnswer", true);
}

void tst_HostletWindows::lastWindowWithoutInstanceEndsThePlugin()
{
    cleanup();
    QVERIFY(mLoader->getMainWindows().isEmpty());
    // A window of no instance (as a web browser is) keeps the window list alive.
    WidgetStorage *browser = storage(QStringLiteral("Browser"), QStringLiteral("W"));
    QVERIFY(mLoader->addWidgetStorage(browser, false, nullptr));
    QMetaObject::invokeMethod(mLoader->getPlugin(), "sysTrayEntryClicked", Q_ARG(QString, QStringLiteral("finishall")));
    ZAV_TRY_VERIFY(mLoader->getInstances().isEmpty());
    QVERIFY(events().contains(QStringLiteral("deInit|0")));
    QVERIFY(mLoader->getPlugin());

    // The last window closes while no instance is left: the plug-in object goes.
    mLoader->removeWidgetStorage(browser);
    QVERIFY(!mLoader->getPlugin());
    QVERIFY(mLoader->getMainWindows().isEmpty());
}

QTEST_MAIN(tst_HostletWindows)
#include "tst_hostletwindows.moc"
