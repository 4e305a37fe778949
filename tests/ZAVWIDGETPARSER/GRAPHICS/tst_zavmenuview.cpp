// The host menu from screen XML: entries on three levels, ignored entries, the completion model,
// the short-text setting, icons from the image folders with their fallback, the request an entry
// sends, and the context menu that starts new sessions.

#include "widgettestsupport.h"

#include "zavaction.h"
#include "zavconfig.h"
#include "zavcontextmenu.h"
#include "zavmenuview.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Eight entries, of which six have a usable number; the blank one and the missing one are to be
// ignored. The attributes come in both spellings, menue or MenuNr for the number and T or Text for
// the caption. Menu has no Name, so the tests find the view under its default object name. The
// last entry is a third-level one right after a new top entry, to show where it is attached.
const char *const kMenu = R"(<SubDisplay><Menu T="  Main menu  ">)"
                          R"(<MenuItem menue="1" T="Stock"/>)"
                          R"(<SubItem menue="12" T=" Goods in "/>)"
                          R"(<SubSubItem MenuNr="121" Text="Pallets"/>)"
                          R"(<SubSubItem menue="   " T="blank number"/>)"
                          R"(<SubItem T="no number"/>)"
                          R"(<SubItem menue="13" T="Goods out"/>)"
                          R"(<MenuItem menue="2" T="Orders"/>)"
                          R"(<SubSubItem menue="131" T="after a new top entry"/>)"
                          R"(</Menu></SubDisplay>)";

// Entries of all three levels are direct children of the view with their number as object name,
// however deep they are shown. An ignored entry gives a null pointer.
ZAVAction *entry(ZAVMenuView *view, const QString &number)
{
    return view->findChild<ZAVAction *>(number, Qt::FindDirectChildrenOnly);
}

// Returns the object names, which are the menu numbers, and not the captions.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList list;
    for (QAction *action : actions)
        list << action->objectName();
    return list;
}

// One solid colour per file lets a test recognise a picture by its pixels. QVERIFY leaves only
// this helper when saving fails; the failure is recorded, but the caller runs on.
void writeImage(const QString &path, Qt::GlobalColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path));
}

} // namespace

class TestZAVMenuView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void constructionAndTitle();
    void threeLevels();
    void model_data();
    void model();
    void modelOutsideRowsAndRoles();
    void displayText_data();
    void displayText();
    void shortText_data();
    void shortText();
    void iconLookup_data();
    void iconLookup();
    void entryIconsOnActions();
    void choiceRequestsWithMenuNumber();
    void contextMenuStartsSessions_data();
    void contextMenuStartsSessions();
    void contextMenuOnlyFromDropDownMenus();
    void buttonsStretchAcrossTheBar();

private:
    // Holds the pictures and configuration files for the whole run. It is removed when the test
    // object is destroyed, after cleanupTestCase has left the folder.
    QTemporaryDir mDir;
    QString mOldCurrent;
};

// The icon search starts from the current folder, so the run moves into "work", where IMAGES lies.
// Yellow marks the fallback, blue the picture of number 12, green a picture named by an entry, and
// red the files that must never be chosen.
void TestZAVMenuView::initTestCase()
{
    QVERIFY(mDir.isValid());
    QVERIFY(QDir(mDir.path()).mkpath(QStringLiteral("work/IMAGES")));
    writeImage(mDir.filePath(QStringLiteral("work/IMAGES/MenuIcon_Folder.png")), Qt::yellow);
    writeImage(mDir.filePath(QStringLiteral("work/IMAGES/MenuIcon_12.png")), Qt::blue);
    writeImage(mDir.filePath(QStringLiteral("work/IMAGES/own.png")), Qt::green);
    // Outside the image folders: the working folder and beside it.
    writeImage(mDir.filePath(QStringLiteral("work/loose.png")), Qt::red);
    writeImage(mDir.filePath(QStringLiteral("outside.png")), Qt::red);
    mOldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(mDir.filePath(QStringLiteral("work"))));
}

// The current folder is process-wide and lies inside the temporary one, so it is set back before
// that is deleted.
void TestZAVMenuView::cleanupTestCase()
{
    QDir::setCurrent(mOldCurrent);
}

void TestZAVMenuView::constructionAndTitle()
{
    ZAVMenuView bare;
    QVERIFY(bare.isHidden());
    QCOMPARE(bare.objectName(), QStringLiteral("MenuView"));
    QCOMPARE(bare.orientation(), Qt::Vertical);
    QVERIFY(bare.getMenuModel());
    // Model and context menu are children of the view and are deleted with it, so callers must not
    // keep or delete them.
    QCOMPARE(bare.getMenuModel()->parent(), &bare);
    QCOMPARE(bare.getContextMenu()->parent(), &bare);
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(bare.getObjectNodeNames(),
             (QSet<QString>{QStringLiteral("MenuItem"), QStringLiteral("SubItem"), QStringLiteral("SubSubItem")}));

    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kMenu)));
    auto *view = screen.find<ZAVMenuView>(QStringLiteral("MenuView"));
    QVERIFY(view);
    // The title in the XML has two blanks on either side, and they are trimmed.
    QCOMPARE(view->windowTitle(), QStringLiteral("Main menu"));
    QCOMPARE(view->getSessionID(), QStringLiteral("TESTSESSION"));
    QVERIFY(view->isHidden());
}

// Checks the nesting through the menus hanging on the actions: 1 holds 12 and 13, 12 holds 121,
// and 13 holds 131. An entry gets a menu only once something is placed beneath it, so 2 has none.
void TestZAVMenuView::threeLevels()
{
    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kMenu)));
    auto *view = screen.find<ZAVMenuView>(QStringLiteral("MenuView"));
    QVERIFY(view);
    // Entries without a number are not created at all.
    QCOMPARE(view->findChildren<ZAVAction *>().size(), 6);

    QCOMPARE(texts(view->actions()), (QStringList{"1", "2"}));
    ZAVAction *stock = entry(view, QStringLiteral("1"));
    QVERIFY(stock && stock->menu());
    QCOMPARE(texts(stock->menu()->actions()), (QStringList{"12", "13"}));
    ZAVAction *goodsIn = entry(view, QStringLiteral("12"));
    QVERIFY(goodsIn->menu());
    // The third level hangs on the latest second-level entry, also after a new top entry.
    QCOMPARE(texts(goodsIn->menu()->actions()), (QStringList{"121"}));
    ZAVAction *goodsOut = entry(view, QStringLiteral("13"));
    QVERIFY(goodsOut->menu());
    QCOMPARE(texts(goodsOut->menu()->actions()), (QStringList{"131"}));
    QVERIFY(!entry(view, QStringLiteral("2"))->menu());

    QCOMPARE(stock->property("MenuNumber").toString(), QStringLiteral("1"));
    QCOMPARE(entry(view, QStringLiteral("121"))->getMenuNumber(), QStringLiteral("121"));

    auto *button = qobject_cast<QToolButton *>(view->widgetForAction(stock));
    QVERIFY(button);
    // With this mode a press on the button opens the drop-down menu at once, without an arrow or a
    // delay.
    QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(stock->menu()->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(goodsIn->menu()->contextMenuPolicy(), Qt::CustomContextMenu);
    // The menus belong to the view and not to the entry they hang on, in the same way as the
    // entries themselves.
    QCOMPARE(stock->menu()->parent(), view);
}

// Only second and third level entries are offered for completion, in document order, so the top
// entries 1 and 2 are absent and four rows remain. The edit role keeps the text as it came, blanks
// included, while the display role shows it trimmed behind the padded number.
void TestZAVMenuView::model_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number");
    QTest::newRow("second level") << 0 << "12   Goods in" << " Goods in " << "12";
    QTest::newRow("third level") << 1 << "121  Pallets" << "Pallets" << "121";
    QTest::newRow("second level again") << 2 << "13   Goods out" << "Goods out" << "13";
    QTest::newRow("third level after a new top entry") << 3 << "131  after a new top entry"
                                                        << "after a new top entry" << "131";
}

void TestZAVMenuView::model()
{
    QFETCH(int, row);
    QFETCH(QString, display);
    QFETCH(QString, text);
    QFETCH(QString, number);
    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kMenu)));
    ZAVMenuModel *model = screen.find<ZAVMenuView>(QStringLiteral("MenuView"))->getMenuModel();
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->columnCount(), 1);
    const QModelIndex index = model->index(row, 0);
    QCOMPARE(model->data(index, Qt::DisplayRole).toString(), display);
    QCOMPARE(model->data(index, Qt::EditRole).toString(), text);
    QCOMPARE(model->data(index, Qt::UserRole).toString(), number);
}

void TestZAVMenuView::modelOutsideRowsAndRoles()
{
    // A model without a view is usable and starts empty. The entry's fields are number, text and
    // display text, in that order.
    ZAVMenuModel model;
    QCOMPARE(model.rowCount(), 0);
    model.addEntry({QStringLiteral("7"), QStringLiteral("Seven"), QStringLiteral("7    Seven")});
    // The count stays the same when a valid index is passed as parent; the model does not tell
    // rows from root here.
    QCOMPARE(model.rowCount(model.index(0, 0)), 1);
    QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
    // Row 1 is one past the only row. This and the invalid index below must give an empty variant,
    // not reach into the list.
    QVERIFY(!model.data(model.index(1, 0), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
}

// The number is trimmed and filled up to four places, then one blank and the trimmed text follow.
// "12" gets two blanks of filling and one as separator, three in all; "1234" gets just the
// separator. A longer number is kept whole and pushes the text to the right, and an empty text
// leaves the separator at the end.
void TestZAVMenuView::displayText_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short number") << "12" << "Stock" << "12   Stock";
    QTest::newRow("blanks trimmed") << " 3 " << "  Orders " << "3    Orders";
    QTest::newRow("four places") << "1234" << "X" << "1234 X";
    QTest::newRow("longer number not cut") << "123456" << "X" << "123456 X";
    QTest::newRow("no text") << "5" << "" << "5    ";
}

void TestZAVMenuView::displayText()
{
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ZAVMenuView::displayText(number, text), expected);
}

void TestZAVMenuView::shortText_data()
{
    QTest::addColumn<bool>("shortText");
    QTest::addColumn<QString>("caption");
    QTest::newRow("display text by default") << false << "12   Goods in";
    QTest::newRow("short text") << true << "Goods in";
}

// The setting changes only the visible caption. Tool tip and status tip keep the number, so a user
// can still look it up when captions are short.
void TestZAVMenuView::shortText()
{
    QFETCH(bool, shortText);
    QFETCH(QString, caption);
    // The flag turns into 0 or 1 in the file name, so the two rows do not share a configuration
    // file.
    ZAVConfig config(mDir.filePath(QStringLiteral("instance_%1_CFG.xml").arg(shortText)));
    config.setDefaultValue(QStringLiteral("Styles/Objects/ZAVMenuView/ShortText"), shortText);
    Screen screen;
    // Has to come before parsing, because the captions are set while the entries are created.
    screen.settings.setInstanceConfig(&config);
    QVERIFY(screen.parse(QString::fromLatin1(kMenu)));
    ZAVAction *goodsIn = entry(screen.find<ZAVMenuView>(QStringLiteral("MenuView")), QStringLiteral("12"));
    QVERIFY(goodsIn);
    QCOMPARE(goodsIn->text(), caption);
    QCOMPARE(goodsIn->toolTip(), QStringLiteral("12   Goods in"));
    QCOMPARE(goodsIn->statusTip(), QStringLiteral("12   Goods in"));
    // The settings hold only a pointer to the local configuration, so it is taken back before both
    // go out of scope.
    screen.settings.setInstanceConfig(nullptr);
}

// An icon name given by the entry decides alone: when it cannot be used, the folder picture
// follows, even though number 12 has a picture of its own. The files loose.png and outside.png do
// exist, so in their rows the fallback comes from where they lie and not from a missing file.
void TestZAVMenuView::iconLookup_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own picture of the number") << "" << "12" << "MenuIcon_12.png";
    QTest::newRow("number without picture") << "" << "99" << "MenuIcon_Folder.png";
    QTest::newRow("ic present") << "own.png" << "12" << "own.png";
    QTest::newRow("ic missing") << "nothere.png" << "12" << "MenuIcon_Folder.png";
    QTest::newRow("ic in the working folder") << "loose.png" << "12" << "MenuIcon_Folder.png";
    QTest::newRow("ic upwards") << "../../outside.png" << "12" << "MenuIcon_Folder.png";
    // A null name marks this row; the test replaces it with the full path of outside.png, while
    // the empty but non-null names of other rows pass unchanged.
    QTest::newRow("ic absolute") << QString() << "12" << "MenuIcon_Folder.png";
    QTest::newRow("number upwards") << "" << "/../../outside" << "MenuIcon_Folder.png";
}

void TestZAVMenuView::iconLookup()
{
    QFETCH(QString, icon);
    QFETCH(QString, number);
    QFETCH(QString, expected);
    if (icon.isNull())
        icon = mDir.filePath(QStringLiteral("outside.png"));
    const QString path = ZAVMenuView::menuIconPath(icon, number);
    QCOMPARE(QFileInfo(path).fileName(), expected);
    // The file name alone would not tell where the picture was taken from, so the folder is
    // checked as well.
    QCOMPARE(QFileInfo(path).dir().dirName(), QStringLiteral("IMAGES"));
}

// An icon does not reveal its file, so the pictures are compared pixel by pixel at the size they
// were written, 8 by 8. The three entries cover the number's own picture, the fallback for 77 and
// a named picture; the last one has no text and is created all the same, since it has a number.
void TestZAVMenuView::entryIconsOnActions()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Menu><MenuItem menue="12" T="a"/>)"
                                        R"(<MenuItem menue="77" T="b"/><MenuItem menue="8" ic="own.png"/>)"
                                        R"(</Menu></SubDisplay>)")));
    auto *view = screen.find<ZAVMenuView>(QStringLiteral("MenuView"));
    auto picture = [](const QIcon &icon) { return icon.pixmap(8, 8).toImage(); };
    auto expected = [&picture](const QString &name) {
        return picture(QIcon(QDir(QStringLiteral("IMAGES")).absoluteFilePath(name)));
    };
    QCOMPARE(picture(entry(view, QStringLiteral("12"))->icon()), expected(QStringLiteral("MenuIcon_12.png")));
    QCOMPARE(picture(entry(view, QStringLiteral("77"))->icon()), expected(QStringLiteral("MenuIcon_Folder.png")));
    QCOMPARE(picture(entry(view, QStringLiteral("8"))->icon()), expected(QStringLiteral("own.png")));
}

void TestZAVMenuView::choiceRequestsWithMenuNumber()
{
    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kMenu)));
    ZAVAction *pallets = entry(screen.find<ZAVMenuView>(QStringLiteral("MenuView")), QStringLiteral("121"));
    // The signal is given as text and looked up at run time, so a change to its name or signature
    // shows up as a failing spy and not as a compile error.
    QSignalSpy requests(pallets, SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)));
    pallets->trigger();
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().first().value<ZAVCommonObject::RequestType>(), ZAVCommonObject::NormalRequest);
    // The session sends a menu request for a sender with a menu number.
    auto *button = dynamic_cast<ZAVPushButtonHelp *>(static_cast<QObject *>(pallets));
    QVERIFY(button && button->hasMenuNumber());
    QCOMPARE(button->getMenuNumber(), QStringLiteral("121"));
}

// The choice is the position in the context menu: 0 opens in this window, 1 in a new one. Both
// entries carry the number of the highlighted menu entry; with nothing highlighted the number is
// empty, and a session is still requested.
void TestZAVMenuView::contextMenuStartsSessions_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<bool>("newWindow");
    QTest::addColumn<QString>("number");
    QTest::newRow("this window") << 0 << true << false << "13";
    QTest::newRow("new window") << 1 << true << true << "13";
    QTest::newRow("nothing highlighted") << 0 << false << false << "";
}

void TestZAVMenuView::contextMenuStartsSessions()
{
    QFETCH(int, choice);
    QFETCH(bool, highlighted);
    QFETCH(bool, newWindow);
    QFETCH(QString, number);
    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kMenu)));
    auto *view = screen.find<ZAVMenuView>(QStringLiteral("MenuView"));
    QMenu *menu = entry(view, QStringLiteral("1"))->menu();
    // popup() returns at once, unlike exec(). The menu has to be on screen first, because the
    // handler looks at the position within it and at its active entry.
    menu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(menu, ZavTest::hangBoundMs()));
    if (highlighted)
        menu->setActiveAction(entry(view, QStringLiteral("13")));

    QSignalSpy sessions(view, &ZAVMenuView::createNewSession);
    QStringList shown;
    QStringList numbers;
    // The context menu runs its own event loop inside the emit below, so the test could not act
    // after it. The timer is queued beforehand and fires within that loop, where it reads the
    // entries and triggers one.
    QTimer::singleShot(0, view, [&]() {
        ZAVContextMenu *context = view->getContextMenu();
        for (QAction *action : context->actions()) {
            shown << action->text();
            numbers << action->property("MenuNumber").toString();
        }
        // Guards at() against a menu with fewer entries than expected; the comparisons below then
        // report the difference.
        if (context->actions().size() > choice)
            context->actions().at(choice)->trigger();
        // Ends the nested loop in any case, also when nothing was triggered; otherwise the emit
        // would not return.
        context->close();
    });
    emit menu->customContextMenuRequested(QPoint(3, 3));
    QCOMPARE(shown, (QStringList{QStringLiteral("PGM3020"), QStringLiteral("PGM3021")}));
    QCOMPARE(numbers, (QStringList{number, number}));
    QCOMPARE(sessions.count(), 1);
    const auto parameters = sessions.first().first().value<QHash<QString, QVariant>>();
    // The request holds exactly two parameters, InNewWindow and MenuNumber.
    QCOMPARE(parameters.size(), 2);
    QCOMPARE(parameters.value(QStringLiteral("InNewWindow")).toBool(), newWindow);
    QCOMPARE(parameters.value(QStringLiteral("MenuNumber")).toString(), number);
    menu->close();
}

// The slot relies on its sender, so three calls have to be turned away: one from a menu that does
// not belong to the bar, one made directly with no sender at all, and one from a proper menu with
// a position outside it.
void TestZAVMenuView::contextMenuOnlyFromDropDownMenus()
{
    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kMenu)));
    auto *view = screen.find<ZAVMenuView>(QStringLiteral("MenuView"));
    QSignalSpy sessions(view, &ZAVMenuView::createNewSession);
    // Not from a menu of the bar: nothing opens (a modal menu would block here).
    QMenu stranger;
    stranger.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&stranger, &QWidget::customContextMenuRequested, view, &ZAVMenuView::slotShowContextMenu);
    emit stranger.customContextMenuRequested(QPoint(1, 1));
    view->slotShowContextMenu(QPoint(1, 1));
    // A menu of the bar, but the position lies outside it.
    QMenu *menu = entry(view, QStringLiteral("1"))->menu();
    menu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(menu, ZavTest::hangBoundMs()));
    // The point is 50 to the right of the menu's edge while its height is within range, so the
    // width alone rules it out.
    emit menu->customContextMenuRequested(QPoint(menu->width() + 50, 3));
    // The context menu is filled only when it is about to be shown, so an empty one proves that no
    // call got that far.
    QVERIFY(view->getContextMenu()->actions().isEmpty());
    QCOMPARE(sessions.count(), 0);
    menu->close();
}

void TestZAVMenuView::buttonsStretchAcrossTheBar()
{
    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kMenu)));
    auto *view = screen.find<ZAVMenuView>(QStringLiteral("MenuView"));
    view->setParent(nullptr);
    // Detached from its parent, the view is no longer deleted by the screen, so this pointer takes
    // over. It has to follow setParent(nullptr), or two owners would delete the same view.
    std::unique_ptr<ZAVMenuView> owner(view);
    view->resize(240, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view, ZavTest::hangBoundMs()));
    QWidget *first = view->widgetForAction(entry(view, QStringLiteral("1")));
    QWidget *second = view->widgetForAction(entry(view, QStringLiteral("2")));
    // The buttons are stretched when the layout runs after showing or resizing, hence the wait.
    // Each takes the full width of 240 from x = 0, and the second lies below the first.
    ZAV_TRY_COMPARE(first->width(), view->width());
    QCOMPARE(first->x(), 0);
    QCOMPARE(second->width(), view->width());
    QVERIFY(second->y() > first->y());
    QCOMPARE(first->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    view->resize(300, 300);
    ZAV_TRY_COMPARE(first->width(), 300);
    // Painting again changes nothing: the same picture twice.
    QCOMPARE(view->grab().toImage(), view->grab().toImage());
}

// Supplies main() with an application object for the widgets. The include after it is needed
// because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestZAVMenuView)
#include "tst_zavmenuview.moc"
