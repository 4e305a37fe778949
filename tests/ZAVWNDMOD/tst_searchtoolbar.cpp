// The search tool bar over the widgets of the active sub-window: the search protocol of
// searchable widgets, text items of graphics scenes, extra search objects, wrapping and
// direction, and the highlights.

#include "searchgraphicseffect.h"
#include "searchtoolbar.h"
#include "widgetstorage.h"
#include "wndmodfixtures.h"
#include "zavmdiarea.h"
#include "zavmdisubwindow.h"
#include "zavwindowtemplate.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest>
#include "testsupport.h"

using WndModTest::FakePlugin;

namespace {

// A widget of the search protocol. Each findText call takes the next answer of its script
// (found, keep); an empty script answers "not found".
class Searchable : public QLabel
{
    Q_OBJECT

public:
    explicit Searchable(const QString &name, QWidget *parent = nullptr) : QLabel(name, parent)
    {
        setObjectName(name);
        setProperty("searchAllowed", true);
    }

    QList<QPair<bool, bool>> script;
    QStringList calls;

    Q_INVOKABLE void initializeFindText(bool forward) { calls << QStringLiteral("init:%1").arg(forward); }
    Q_INVOKABLE bool findText(const QString &text, bool forward, bool &keep)
    {
        calls << QStringLiteral("find:%1:%2").arg(text).arg(forward);
        if (script.isEmpty())
            return false;
        const QPair<bool, bool> answer = script.takeFirst();
        keep = answer.second;
        return answer.first;
    }
    Q_INVOKABLE void cleanUpSearchResults() { calls << QStringLiteral("clean"); }
};

bool highlighted(QWidget *widget)
{
    auto *effect = qobject_cast<SearchGraphicsEffect *>(widget->graphicsEffect());
    return effect && effect->isEnabled();
}

bool highlighted(QGraphicsItem *item)
{
    auto *effect = qobject_cast<SearchGraphicsEffect *>(item->graphicsEffect());
    return effect && effect->isEnabled();
}

} // namespace

class tst_SearchToolBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyTextOnlyRemovesHighlights();
    void wholeWidgetHitMovesOnAndWraps();
    void widgetThatKeepsTheSearchIsAskedAgain();
    void hiddenWidgetsAreNeverSearched();
    void typingSearchesTheCurrentTargetAgain();
    void enterInTheFieldPerformsTheNextStep();
    void textItemsOfAScene();
    void selectActionFromTwoSearchObjects();

private:
    void searchText(const QString &text);

    FakePlugin mPlugin;
    QPointer<ZAVWindowTemplate> mWindow;
    WidgetStorage *mStorage = nullptr;
    SearchToolBar *mBar = nullptr;
    Searchable *mFirst = nullptr;
    Searchable *mSecond = nullptr;
    Searchable *mThird = nullptr;
};

void tst_SearchToolBar::initTestCase()
{
    WndModTest::silenceOffscreenNotes();
}

void tst_SearchToolBar::init()
{
    mStorage = new WidgetStorage;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    mFirst = new Searchable(QStringLiteral("first"));
    mSecond = new Searchable(QStringLiteral("second"));
    mThird = new Searchable(QStringLiteral("third"));
    for (QWidget *widget : {static_cast<QWidget *>(mFirst), static_cast<QWidget *>(mSecond), static_cast<QWidget *>(mThird)})
        layout->addWidget(widget);
    mStorage->setWidget(content);
    mStorage->getToolBarActions() |= WidgetStorage::SearchAction;

    mWindow = new ZAVWindowTemplate(nullptr, &mPlugin, mStorage, nullptr, nullptr, Qt::WindowFlags());
    ZAVMdiSubWindow *subWindow = mWindow->addSubWindow(mStorage, nullptr);
    mWindow->resize(800, 600);
    mWindow->show();
    QApplication::setActiveWindow(mWindow);
    QVERIFY(QTest::qWaitForWindowActive(mWindow, ZavTest::hangBoundMs()));
    mWindow->getMdiArea()->setActiveSubWindow(subWindow);
    mBar = mWindow->getSearchToolBar();
    QVERIFY(mBar);
    QVERIFY(mBar->isHidden());
    mBar->requestSearch();
    QVERIFY(mBar->isVisible());
    ZAV_TRY_VERIFY(mFirst->isVisible());
}

void tst_SearchToolBar::cleanup()
{
    delete mWindow.data();
    delete mStorage;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_SearchToolBar::searchText(const QString &text)
{
    mBar->getSearchField()->setText(text);
    // The text reaches the search queued, after the field's own handling.
    QCoreApplication::processEvents();
}

void tst_SearchToolBar::emptyTextOnlyRemovesHighlights()
{
    mSecond->script = {{true, false}};
    searchText(QStringLiteral("abc"));
    QVERIFY(highlighted(mSecond));
    mSecond->script = {{true, false}};
    mFirst->calls.clear();

    searchText(QString());
    QVERIFY(!highlighted(mSecond));
    QCOMPARE(mFirst->calls, QStringList{"clean"});
    mBar->previousSearch();
    mBar->nextSearch();
    QCOMPARE(mFirst->calls, QStringList({"clean", "clean", "clean"}));
}

void tst_SearchToolBar::wholeWidgetHitMovesOnAndWraps()
{
    mFirst->script = {{true, false}, {true, false}};
    mThird->script = {{true, false}};
    searchText(QStringLiteral("abc"));
    QVERIFY(highlighted(mFirst));
    QCOMPARE(mFirst->calls.mid(0, 3), QStringList({"clean", "init:1", "find:abc:1"}));

    // A widget marked as a whole is left at the next step, however many hits it holds.
    mBar->nextSearch();
    QVERIFY(!highlighted(mFirst));
    QVERIFY(highlighted(mThird));
    QVERIFY(mSecond->calls.contains(QStringLiteral("find:abc:1")));

    // From the last hit the next step wraps around to the first widget, which, having found
    // before, is not prepared again.
    mFirst->calls.clear();
    mBar->nextSearch();
    QVERIFY(highlighted(mFirst));
    QVERIFY(!highlighted(mThird));
    QCOMPARE(mFirst->calls, QStringList({"clean", "find:abc:1"}));

    // Backwards from the first widget the step wraps around to the last one.
    mThird->script = {{true, false}};
    mThird->calls.clear();
    mBar->previousSearch();
    QVERIFY(highlighted(mThird));
    QCOMPARE(mThird->calls, QStringList({"clean", "find:abc:0"}));
}

void tst_SearchToolBar::widgetThatKeepsTheSearchIsAskedAgain()
{
    mSecond->script = {{true, true}, {true, true}, {false, false}, {true, true}};
    searchText(QStringLiteral("abc"));
    // It shows its hit itself: no mark from the bar.
    QVERIFY(!highlighted(mSecond));
    QCOMPARE(mSecond->calls.filter(QStringLiteral("find")).size(), 1);

    mBar->nextSearch();
    QCOMPARE(mSecond->calls.filter(QStringLiteral("find")).size(), 2);
    mBar->previousSearch();
    QCOMPARE(mSecond->calls.filter(QStringLiteral("find")).size(), 3);
    QCOMPARE(mSecond->calls.last(), QStringLiteral("find:abc:0"));

    // It reported no more hits and nobody else has one: the step went round and stopped where it
    // began. Its next visit begins with a new preparation, after every other target.
    mSecond->calls.clear();
    mBar->nextSearch();
    QCOMPARE(mSecond->calls, QStringList({"clean", "init:1", "find:abc:1"}));
}

void tst_SearchToolBar::hiddenWidgetsAreNeverSearched()
{
    mThird->hide();
    mThird->script = {{true, false}};
    searchText(QStringLiteral("abc"));
    mBar->nextSearch();
    mBar->previousSearch();
    QVERIFY(mThird->calls.isEmpty());
    QVERIFY(!mBar->getTargets().contains(mThird));
    QVERIFY(mBar->getTargets().contains(mFirst));
}

void tst_SearchToolBar::typingSearchesTheCurrentTargetAgain()
{
    mSecond->script = {{true, false}, {true, false}};
    searchText(QStringLiteral("ab"));
    QVERIFY(highlighted(mSecond));
    const int current = mBar->getCurrent();
    mFirst->calls.clear();
    searchText(QStringLiteral("abc"));
    QCOMPARE(mBar->getCurrent(), current);
    QVERIFY(highlighted(mSecond));
    QCOMPARE(mSecond->calls.last(), QStringLiteral("find:abc:1"));
    QVERIFY(mFirst->calls.filter(QStringLiteral("find")).isEmpty());
}

void tst_SearchToolBar::enterInTheFieldPerformsTheNextStep()
{
    mFirst->script = {{true, false}};
    mThird->script = {{true, false}};
    searchText(QStringLiteral("abc"));
    QVERIFY(highlighted(mFirst));
    mBar->getSearchField()->setFocus();
    QTest::keyClick(mBar->getSearchField(), Qt::Key_Return);
    QVERIFY(highlighted(mThird));
    mFirst->script = {{true, false}};
    QTest::keyClick(mBar->getSearchField(), Qt::Key_Enter);
    QVERIFY(highlighted(mFirst));
}

void tst_SearchToolBar::textItemsOfAScene()
{
    // A zoomable window puts its content into a scene; the scene's text items are searched first.
    auto *zoomed = new WidgetStorage;
    auto *content = new Searchable(QStringLiteral("zoomed"));
    zoomed->setWidget(content);
    zoomed->appendToolBarActions(WidgetStorage::ZoomActions);
    ZAVMdiSubWindow *subWindow = mWindow->addSubWindow(zoomed, nullptr);
    mWindow->getMdiArea()->setActiveSubWindow(subWindow);
    ZAV_TRY_COMPARE(mWindow->getActiveSubWindow(), subWindow);
    QGraphicsScene *scene = subWindow->findChild<QGraphicsView *>()->scene();
    auto *miss = scene->addText(QStringLiteral("nothing here"));
    auto *hit = scene->addText(QStringLiteral("Find ME here"));

    searchText(QStringLiteral("me"));
    QVERIFY(highlighted(hit));
    QVERIFY(!highlighted(miss));
    QVERIFY(!mBar->getTargets().contains(scene));
    QVERIFY(mBar->getTargets().indexOf(hit) < 2);
    QVERIFY(mBar->getTargets().indexOf(miss) < 2);

    // One stop per item, however often the text occurs; no other target has it: back to it.
    mBar->nextSearch();
    QVERIFY(highlighted(hit));
    delete subWindow;
    delete zoomed;
}

void tst_SearchToolBar::selectActionFromTwoSearchObjects()
{
    QObject one;
    one.setObjectName(QStringLiteral("one"));
    one.setProperty("searchAllowed", true);
    mStorage->getPtrSearchObjects()->append(&one);
    mBar->fillSearchWidgetMenu();
    QVERIFY(!mBar->getSelectAction()->isVisible());

    QObject two;
    two.setObjectName(QStringLiteral("two"));
    mStorage->getPtrSearchObjects()->append(&two);
    mBar->fillSearchWidgetMenu();
    QVERIFY(mBar->getSelectAction()->isVisible());
    const QList<QAction *> entries = mBar->getWidgetMenu()->actions();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0)->text(), QStringLiteral("one"));
    QVERIFY(entries.at(0)->isIconVisibleInMenu());
    QVERIFY(!entries.at(1)->isIconVisibleInMenu());

    // Choosing an entry switches that object's part in the search.
    entries.at(1)->trigger();
    QCOMPARE(two.property("searchAllowed").toBool(), true);
    entries.at(0)->trigger();
    QCOMPARE(one.property("searchAllowed").toBool(), false);
    mStorage->getPtrSearchObjects()->clear();
}

QTEST_MAIN(tst_SearchToolBar)
#include "tst_searchtoolbar.moc"
