// The window descriptor between GUI plug-ins and the plug-in loader: defaults both sides rely
// on, flags changed in place, and the disposal of the window's parts.

#include "widgetstorage.h"

#include <QLabel>
#include <QtTest>
#include "testsupport.h"

// Every slot builds its own storages and parts, so no test leans on what another left behind.
class tst_WidgetStorage : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void flagsChangeInPlace();
    void deleteLaterEmptiesTheStorageAtOnce();
    void destructionDisposesOfOwnedPartsOnly();
    void listFindsStoragesByWidget();
};

void tst_WidgetStorage::defaults()
{
    WidgetStorage storage;
    QCOMPARE(storage.parent(), nullptr);
    QVERIFY(storage.getName().isEmpty());
    QCOMPARE(storage.getGroupId(), QStringLiteral("MainWindow"));
    QCOMPARE(storage.getSettingsId(), QStringLiteral("MainWindow"));
    // The flag sets are compared as raw numbers, so a renumbered enum value fails here even though
    // the names would still compile.
    QCOMPARE(int(storage.getStates()), 0xE2FE);
    QCOMPARE(int(storage.getChangedStates()), 0);
    QCOMPARE(int(storage.getMenuActions()), 0x802);
    QCOMPARE(int(storage.getToolBarActions()), 0x200);
    QCOMPARE(storage.getSizeHint(), QSize(400, 300));
    // A default QSize is invalid (-1 by -1): the window hint starts out unset, while the plain
    // size hint already has a usable 400 by 300.
    QVERIFY(!storage.getWindowSizeHint().isValid());
    QCOMPARE(storage.getWindowState(), Qt::WindowStates(Qt::WindowMaximized));
    QCOMPARE(storage.getSubWindowState(), Qt::WindowStates(Qt::WindowMaximized));
    QCOMPARE(storage.getWindowModality(), Qt::NonModal);
    QCOMPARE(int(storage.getWindowFlags()), 0);
    QCOMPARE(int(storage.getDockOptions()), 7);
    QCOMPARE(storage.getFocusReason(), Qt::TabFocusReason);
    QVERIFY(storage.getHelpUrl().isEmpty());
    QVERIFY(storage.getTitlePrefix().isEmpty() && storage.getTitleSuffix().isEmpty());
    QVERIFY(storage.getGroupIdParent().isEmpty());
    QVERIFY(!storage.getWidget() && !storage.getStatusBar() && !storage.getFocusWidget());
}

void tst_WidgetStorage::flagsChangeInPlace()
{
    WidgetStorage storage;
    storage.setGroupIdSuffix(QStringLiteral("2"));
    QCOMPARE(storage.getGroupId(), QStringLiteral("MainWindow2"));
    // CreateInstance is bit 0x1: the default 0x802 becomes 0x803, so appending keeps the actions
    // already set.
    storage.appendMenuActions(WidgetStorage::CreateInstance);
    QCOMPARE(int(storage.getMenuActions()), 0x803);
    // The getters hand out references, so |= and &= act on the storage itself. Content is 0x400
    // and lands only in the changed states; clearing MainLabel, 0x80, takes the states from 0xE2FE
    // to 0xE27E.
    storage.getChangedStates() |= WidgetStorage::Content;
    storage.getStates() &= ~WidgetStorage::States(WidgetStorage::MainLabel);
    QCOMPARE(int(storage.getChangedStates()), 0x400);
    QCOMPARE(int(storage.getStates()), 0xE27E);
    storage.getHelpUrl() = QUrl(QStringLiteral("http://help/page"));
    QCOMPARE(storage.getHelpUrl(), QUrl(QStringLiteral("http://help/page")));
    // Calling by name works only while the meta-object knows setHelpUrl, as a slot or an invokable
    // method; otherwise invokeMethod returns false.
    QVERIFY(QMetaObject::invokeMethod(&storage, "setHelpUrl", Q_ARG(QUrl, QUrl(QStringLiteral("http://x")))));
    QCOMPARE(storage.getHelpUrl(), QUrl(QStringLiteral("http://x")));
}

void tst_WidgetStorage::deleteLaterEmptiesTheStorageAtOnce()
{
    // On the heap, because deleteLater() ends in a delete, which a storage on the stack would not
    // survive.
    auto *storage = new WidgetStorage;
    QPointer<QLabel> widget = new QLabel;
    QPointer<QDockWidget> dock = new QDockWidget;
    storage->setWidget(widget);
    storage->appendDockWidgetToList(dock);
    storage->getPtrMenues()->append(new QMenu);
    QPointer<WidgetStorage> guard(storage);

    storage->deleteLater();
    // A host that still holds the pointer sees an empty window before the event loop runs.
    QVERIFY(storage->isDeleted());
    QCOMPARE(storage->getWidget(), nullptr);
    QVERIFY(storage->getDockWidgets().isEmpty());
    QVERIFY(storage->getMenues().isEmpty());
    // Once the storage is marked deleted the pointer getters give null, where getPtrMenues() gave
    // a usable list before; callers have to check.
    QCOMPARE(storage->getPtrDockWidgets(), nullptr);
    QCOMPARE(storage->getPtrSearchObjects(), nullptr);
    // The storage has let go of its parts, but they live on until their deferred deletion runs.
    QVERIFY(widget && dock);

    ZAV_TRY_VERIFY(!guard);
    ZAV_TRY_VERIFY(!widget);
    ZAV_TRY_VERIFY(!dock);
}

void tst_WidgetStorage::destructionDisposesOfOwnedPartsOnly()
{
    QPointer<QLabel> widget = new QLabel;
    QPointer<QToolBar> toolBar = new QToolBar;
    QPointer<QToolBar> goneBefore = new QToolBar;
    QPointer<QStatusBar> statusBar = new QStatusBar;
    QPointer<QLabel> focus = new QLabel;
    // On the stack and declared outside the block, so it outlives the storage; disposing of it
    // with the search list would delete a stack object.
    QObject searched;
    {
        WidgetStorage storage;
        storage.setWidget(widget);
        storage.setFocusWidget(focus);
        storage.setStatusBar(statusBar);
        storage.appendToolBarToList(toolBar);
        storage.appendToolBarToList(goneBefore);
        storage.getPtrButtonAreas()->append(QPointer<QToolBar>(goneBefore));
        storage.getPtrSearchObjects()->append(QPointer<QObject>(&searched));
        // A part that its owner deleted earlier is skipped, not touched.
        delete goneBefore;
    }
    ZAV_TRY_VERIFY(!widget);
    ZAV_TRY_VERIFY(!toolBar);
    ZAV_TRY_VERIFY(!statusBar);
    // Checked after the waits, when the disposal of the owned parts has run and would have taken
    // the focus widget along.
    QVERIFY(focus);
    delete focus;
}

void tst_WidgetStorage::listFindsStoragesByWidget()
{
    WidgetStorage first;
    WidgetStorage second;
    WidgetStorage empty;
    QLabel a;
    QLabel b;
    first.setWidget(&a);
    second.setWidget(&b);
    WidgetStorageList list;
    list.push(&first);
    list.push(&empty);
    list.push(&second);
    QCOMPARE(list.find(&b), &second);
    QLabel stranger;
    QCOMPARE(list.find(&stranger), nullptr);
    // The widget list keeps a null entry for the empty storage, so its positions match those of
    // the storages.
    QCOMPARE(list.getWidgetList(), (QList<QWidget *>{&a, nullptr, &b}));
    QCOMPARE(list.top(), &second);
    // The storages must not delete the stack-owned labels at the end of this test.
    first.setWidget(nullptr);
    second.setWidget(nullptr);
}

QTEST_MAIN(tst_WidgetStorage)
#include "tst_widgetstorage.moc"
