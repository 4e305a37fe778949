// The window's search tool bar over a display of input fields: line edits and check boxes are
// found by their text, each marked as a whole, and the search moves on and wraps.

#include "widgettestsupport.h"

#include "searchgraphicseffect.h"
#include "searchtoolbar.h"
#include "widgetstorage.h"
#include "wndmodfixtures.h"
#include "zavcheckbox.h"
#include "zavlineedit.h"
#include "zavmdiarea.h"
#include "zavmdisubwindow.h"
#include "zavtextbox.h"
#include "zavwindowtemplate.h"

#include <QLineEdit>
#include <QtTest>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// A widget without an effect, or with one of another class, gives a null pointer here and counts
// as not highlighted. An effect that is present but switched off counts the same.
bool highlighted(QWidget *widget)
{
    auto *effect = qobject_cast<SearchGraphicsEffect *>(widget->graphicsEffect());
    return effect && effect->isEnabled();
}

} // namespace

// Both tests build a complete window around a parsed display, because the search runs through the
// window's tool bar and its active sub window.
class TestInputFieldSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void searchMovesThroughTheFields();
    void searchStaysInATextBoxWhileItFinds();
};

void TestInputFieldSearch::initTestCase()
{
    WndModTest::silenceOffscreenNotes();
}

// Two of the three fields hold the search word, so the steps go from the line edit to the check
// box and back round to the line edit.
void TestInputFieldSearch::searchMovesThroughTheFields()
{
    // Declared before the window that receives its address, so it still exists when the window is
    // deleted.
    WndModTest::FakePlugin plugin;
    auto *screen = new Screen;
    QVERIFY(screen->parse(QStringLiteral(R"(<SubDisplay Name="D" layout="v">)"
                                         R"(<LineEdit Name="A" type="2" T="Pallet 7"/>)"
                                         R"(<CheckBox Name="B" T="Print pallet label"/>)"
                                         R"(<LineEdit Name="C" type="2" T="Crate"/></SubDisplay>)")));
    auto *first = screen->find<ZAVLineEdit>(QStringLiteral("A"));
    auto *box = screen->find<ZAVCheckBox>(QStringLiteral("B"));
    auto *crate = screen->find<ZAVLineEdit>(QStringLiteral("C"));
    QVERIFY(first && box && crate);

    WidgetStorage storage;
    storage.setWidget(screen->rootWidget());
    // Asked for before the window is built from this storage, as the search tool bar is wanted in
    // that window.
    storage.getToolBarActions() |= WidgetStorage::SearchAction;
    QPointer<ZAVWindowTemplate> window =
        new ZAVWindowTemplate(nullptr, &plugin, &storage, nullptr, nullptr, Qt::WindowFlags());
    ZAVMdiSubWindow *subWindow = window->addSubWindow(&storage, nullptr);
    window->resize(800, 600);
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    // The display to be searched is made the active one, independent of which sub window got the
    // focus on its own.
    window->getMdiArea()->setActiveSubWindow(subWindow);
    SearchToolBar *bar = window->getSearchToolBar();
    QVERIFY(bar);
    bar->requestSearch();
    ZAV_TRY_VERIFY(first->isVisible());

    // Capitals on purpose: "PALLET" has to find "Pallet 7" and "pallet label", so case does not
    // count.
    bar->getSearchField()->setText(QStringLiteral("PALLET"));
    // Lets events queued by the new text run before the highlight is checked.
    QCoreApplication::processEvents();
    QVERIFY(highlighted(first));
    bar->nextSearch();
    QVERIFY(highlighted(box));
    QVERIFY(!highlighted(first));
    // The crate holds no match: the next step wraps round to the first field.
    bar->nextSearch();
    QVERIFY(highlighted(first));
    QVERIFY(!highlighted(crate));

    // "rat" occurs only in "Crate", so a new search text has to leave the old match and start
    // over.
    bar->getSearchField()->setText(QStringLiteral("rat"));
    QCoreApplication::processEvents();
    QVERIFY(highlighted(crate));

    // The window goes first, then the screen whose root widget it was showing. Deletions still
    // queued are carried out at once, while plugin and storage exist.
    delete window.data();
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A text box with two matches takes two steps of the search before the next field gets its turn.
void TestInputFieldSearch::searchStaysInATextBoxWhileItFinds()
{
    WndModTest::FakePlugin plugin;
    auto *screen = new Screen;
    QVERIFY(screen->parse(QStringLiteral(R"(<SubDisplay Name="D" layout="v">)"
                                         R"(<LineEdit Name="A" type="2" T="Pallet 7"/>)"
                                         R"(<TextBox Name="B" T="one pallet, two pallets"/>)"
                                         R"(<LineEdit Name="C" type="2" T="Crate"/></SubDisplay>)")));
    auto *first = screen->find<ZAVLineEdit>(QStringLiteral("A"));
    auto *box = screen->find<ZAVTextBox>(QStringLiteral("B"));
    QVERIFY(first && box);

    WidgetStorage storage;
    storage.setWidget(screen->rootWidget());
    storage.getToolBarActions() |= WidgetStorage::SearchAction;
    QPointer<ZAVWindowTemplate> window =
        new ZAVWindowTemplate(nullptr, &plugin, &storage, nullptr, nullptr, Qt::WindowFlags());
    ZAVMdiSubWindow *subWindow = window->addSubWindow(&storage, nullptr);
    window->resize(800, 600);
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    window->getMdiArea()->setActiveSubWindow(subWindow);
    SearchToolBar *bar = window->getSearchToolBar();
    QVERIFY(bar);
    bar->requestSearch();
    ZAV_TRY_VERIFY(first->isVisible());

    bar->getSearchField()->setText(QStringLiteral("pallet"));
    QCoreApplication::processEvents();
    QVERIFY(highlighted(first));
    // The text box marks each match itself, one after the other.
    bar->nextSearch();
    QVERIFY(!highlighted(first));
    // Counted from 0, "one " fills positions 0 to 3, so the first match starts at 4. The second
    // follows "one pallet, two " with its 16 characters and starts at 16.
    QCOMPARE(box->textCursor().selectionStart(), 4);
    QCOMPARE(box->textCursor().selectedText(), QStringLiteral("pallet"));
    bar->nextSearch();
    QCOMPARE(box->textCursor().selectionStart(), 16);
    // No third match: on to the next field that holds one, round to the first.
    bar->nextSearch();
    QVERIFY(highlighted(first));

    // Same order as in the test above: window, screen, then the queued deletions.
    delete window.data();
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(TestInputFieldSearch)
#include "tst_inputfieldsearch.moc"
