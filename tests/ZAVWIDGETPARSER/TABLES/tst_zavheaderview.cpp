// The header of a host list: its context menu (sort entries and their priorities, empties last,
// the filter editor, hiding a column), the marks at the end of each section with their clicks and
// tooltips, the painting of sections and their lines, section sizes; the user's column moves,
// widths and hides stored in the table profile, sent and reset; the corner buttons and the focus
// that enters the table through its input row.

#include "widgettestsupport.h"

#include "tableprofile.h"
#include "userprofile.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavfrozentableview.h"
#include "zavheaderview.h"
#include "zavproxymodel.h"
#include "zavtableview.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QToolTip>
#include <QWidgetAction>
#include <QtTest>
#include "testsupport.h"

using WidgetTest::Screen;

namespace {

using SortList = QList<QPair<int, Qt::SortOrder>>;

// A list of four rows and three columns with a header item per column; the profile of the user
// "ANNA" is bound unless told otherwise. Each telegram the profile sends is recorded by its action.
class HeaderTable
{
public:
    HeaderTable() : user(QStringLiteral("TESTSESSION"), nullptr) {}

    // Puts the markup together, parses it and, if asked, binds the profile; false means that
    // parsing failed or that no table or header was found. The extra markup comes after the three
    // standard header items, so a test can name a column a second time. Both texts go in with one
    // arg() call, which leaves any percent sign inside them alone.
    bool build(const QString &tableAttributes = QString(), bool bind = true, const QString &extra = QString())
    {
        QString xml = QStringLiteral(R"(<SubDisplay><Table Name="T" rows="4" cols="3" %1>)"
                                     R"(<H C="1" sz="6" T="Name"/><H C="2" sz="4" T="Qty"/><H C="3" sz="6" T="Note"/>%2)")
                          .arg(tableAttributes, extra);
        // Every column holds three different values and one empty cell, the empty one in row 2, 4
        // and 1 in turn. No two cells of a column are equal, so the first sort column alone
        // decides the order of the rows, and the place of the empties shows in each sort.
        const QStringList rows[] = {{"b", "2", ""}, {"", "1", "x"}, {"a", "3", "y"}, {"c", "", "z"}};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) {
                // The first row names the fields: F1, F2, F3.
                const QString field = r == 0 ? QStringLiteral(R"( fmt="F" fld="F%1")").arg(c + 1) : QString();
                xml += QStringLiteral(R"(<I R="%1" C="%2" type="8" sz="6" T="%3"%4/>)")
                           .arg(r + 1)
                           .arg(c + 1)
                           .arg(rows[r].at(c), field);
            }
        }
        xml += QStringLiteral("</Table></SubDisplay>");
        if (!screen.parse(xml))
            return false;
        table = screen.root ? screen.root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
        header = table ? table->getHeaderView() : nullptr;
        if (!header)
            return false;
        // Connected before the profile is bound, so a telegram sent by the binding would be
        // recorded too. Several tests therefore clear the list just before the change they count.
        // The lambda keeps a pointer to this object, which must stay where it is.
        QObject::connect(&user, &UserProfile::sendControlTelegram,
                         [this](QString, QHash<QString, QString> values, QByteArray data) {
                             sent << values.value("action");
                             documents << data;
                         });
        if (bind) {
            profile = user.getTableProfile(QStringLiteral("ANNA"), QStringLiteral("D"), QStringLiteral("C"),
                                           QStringLiteral("SFL01"), QStringLiteral("T"));
            table->applyUserProfileSettings(profile);
        }
        return true;
    }

    // Needed by tests that send mouse events or look at the painted header; those that only work
    // on the models and call the header directly do without it. False means that the window was
    // not exposed within the time bound.
    bool show()
    {
        table->resize(500, 250);
        screen.rootWidget()->resize(520, 270);
        screen.rootWidget()->show();
        return QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs());
    }

    // Reads through the model the view shows, so the values come in sorted order and without the
    // rows a filter removed.
    QStringList firstColumn() const
    {
        QStringList values;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            values << table->model()->index(row, 0).data().toString();
        return values;
    }

    // The header painted as it stands.
    QImage grab() const { return header->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    ZAVProxyModel *proxy() const { return table->getProxyModel(); }

    // The pointers below are borrowed and nothing here deletes them. On destruction the user goes
    // before the screen, as it is declared after it.
    Screen screen;
    UserProfile user;
    TableProfile *profile = nullptr;
    ZAVTableView *table = nullptr;
    ZAVHeaderView *header = nullptr;
    QStringList sent;
    QList<QByteArray> documents;
};

// The visible entries of a menu: text ids, "-" when disabled, "*"/"o" for a checked/unchecked
// entry, "|" and its text for a separator, "[editor]" for the filter editor.
QStringList entries(QMenu *menu)
{
    QStringList out;
    // Separators and the editor are handled first, because they are written in a form of their own
    // and take no suffix.
    for (QAction *action : menu->actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator()) {
            out << QStringLiteral("|") + action->text();
            continue;
        }
        if (qobject_cast<QWidgetAction *>(action)) {
            out << QStringLiteral("[editor]");
            continue;
        }
        // A sub-menu is written as ">" and its title. The suffixes follow in a fixed order, first
        // "-" and then the check state, so a disabled checked entry would end in "-*".
        QString entry = action->menu() ? QStringLiteral(">") + action->menu()->title() : action->text();
        if (!action->isEnabled())
            entry += QLatin1Char('-');
        if (action->isCheckable())
            entry += action->isChecked() ? QLatin1Char('*') : QLatin1Char('o');
        out << entry;
    }
    return out;
}

// Finds hidden and disabled entries as well, but does not look into sub-menus. The result is null
// when nothing matches, so a caller that triggers it at once relies on the entry being there.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Runs the header's menus without blocking; each run is handed to the test's function.
class MenuCatcher
{
public:
    // The runner is one static setting for all headers and keeps a pointer to this catcher, so the
    // destructor has to take it out again. A second catcher replaces the first, and when it goes
    // the first does not get its runner back.
    explicit MenuCatcher(std::function<void(QMenu *)> onRun = {})
    {
        ZAVHeaderView::setMenuRunner([this, onRun](QMenu *menu, const QPoint &) {
            names << menu->objectName();
            // Read before the test's function runs, so the list shows the menu as it was opened
            // and not as the function left it.
            last = entries(menu);
            if (onRun)
                onRun(menu);
        });
    }
    ~MenuCatcher() { ZAVHeaderView::setMenuRunner({}); }
    QStringList names;
    QStringList last;
};

// The point lies 5 pixels inside the section's start, away from the marks at its end. The event is
// delivered directly, so a caught menu has already run when this returns. The section is a logical
// index and stays the same after a column move.
void rightClick(ZAVHeaderView *header, int section)
{
    const QPoint pos(header->sectionViewportPosition(section) + 5, header->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, header->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(header->viewport(), &event);
}

// The tolerance holds for each channel on its own: for QColor(40, 90, 200) and 30, red may lie
// between 10 and 70. It allows for smoothed edges. The area is cut to the image, so one that lies
// wholly outside counts 0.
int countColor(const QImage &image, const QRect &area, const QColor &color, int tolerance = 24)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) <= tolerance && qAbs(c.green() - color.green()) <= tolerance
                && qAbs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}


// The header's own measure of a section, which the base header bounds by its minimum.
struct HeaderAccess : ZAVHeaderView
{
    using ZAVHeaderView::sectionSizeFromContents;
};

QSize sectionContents(ZAVHeaderView *header, int section)
{
    // The struct only republishes the protected method, so the pointer is one to a member of
    // ZAVHeaderView and fits any header. A call through it is still dispatched virtually.
    QSize (ZAVHeaderView::*measure)(int) const = &HeaderAccess::sectionSizeFromContents;
    return (header->*measure)(section);
}

} // namespace

// Declared so that the test tables can carry a sort list in a column. The macro has to stand
// outside any namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(SortList)

class TestZAVHeaderView : public QObject
{
    Q_OBJECT

private slots:
    void contextMenu_data();
    void contextMenu();
    void sortEntries_data();
    void sortEntries();
    void filterEditorFiltersAsTyped();
    void markClicks_data();
    void markClicks();
    void markToolTips();
    void marksPainted();
    void sortPriorityNumbers();
    void headerLinesPainted();
    void searchWords();
    void sectionSizes_data();
    void sectionSizes();
    void columnChangesStored_data();
    void columnChangesStored();
    void resizesSentOnce();
    void resetBringsBackTheHostLayout();
    void hidingClearsTheFilter();
    void secondProfileTakesTheMaps();
    void sortSentWithTheProfile();
    void hostHiddenColumnsAndUniformWidths();
    void cornerButtons();
    void layoutWithFooterAndInputRow_data();
    void layoutWithFooterAndInputRow();
    void shiftClickAddsSortColumn();
    void focusEntersInputRow();
    void initTestCase();
    void cleanup();
};

void TestZAVHeaderView::initTestCase()
{
    // QSignalSpy stores the arguments of a signal as variants and needs their types known by name.
    // These are the ones that occur in the signals of the filter map, the telegrams and the sort
    // indicator.
    qRegisterMetaType<QMap<int, QString>>("QMap<int,QString>");
    qRegisterMetaType<QHash<QString, QString>>("QHash<QString,QString>");
    qRegisterMetaType<Qt::SortOrder>("Qt::SortOrder");
}

void TestZAVHeaderView::cleanup()
{
    // Runs after every data row, also after a failed one, so no runner that points into a finished
    // test is left for the next.
    ZAVHeaderView::setMenuRunner({});
}

void TestZAVHeaderView::contextMenu_data()
{
    QTest::addColumn<QString>("tableAttributes");
    QTest::addColumn<bool>("bind");
    QTest::addColumn<SortList>("sorting");
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");

    // The text ids as the tests below use them: 3025 resets the user's settings, 4244 clears the
    // filter, 3026 removes all sorting, 4238 and 4239 sort ascending and descending, 4240 adds the
    // column to the sort list, 4241 takes it out, 4242 and 4243 move it one place up and down,
    // 3027 keeps empties last and 3028 hides the column. Without any setting there is nothing to
    // reset and nothing to clear, so both entries start disabled.
    const QStringList head{"PGM3025-", "|", "|PGM3423", "[editor]", "PGM4244-", "|PGM3499"};
    // A sorted list holds settings the user may reset.
    QStringList sorted = head;
    sorted[0] = QStringLiteral("PGM3025");
    QTest::newRow("no sorting") << "" << true << SortList{} << QList<int>{} << 1
                                << head + QStringList{"PGM3026-", "PGM4238", "PGM4239", "PGM4240", "PGM4241-",
                                                      "PGM4242-", "PGM4243-", "PGM3027*", "|", "PGM3028"};
    // The entry for the order the column already has is disabled, and so is adding it a second
    // time. With a single sort column there is no place to move to. A column that is being sorted
    // by cannot be hidden either.
    QTest::newRow("the only sort column") << "" << true << SortList{{1, Qt::AscendingOrder}} << QList<int>{} << 1
                                          << sorted + QStringList{"PGM3026", "PGM4238-", "PGM4239", "PGM4240-", "PGM4241",
                                                                "PGM4242-", "PGM4243-", "PGM3027*", "|", "PGM3028-"};
    // As the last of two the column can only move up, and as it is sorted descending only the
    // ascending entry is open.
    QTest::newRow("second of two, descending")
        << "" << true << SortList{{0, Qt::AscendingOrder}, {1, Qt::DescendingOrder}} << QList<int>{} << 1
        << sorted + QStringList{"PGM3026", "PGM4238", "PGM4239-", "PGM4240-", "PGM4241", "PGM4242", "PGM4243-",
                              "PGM3027*", "|", "PGM3028-"};
    // The column comes first in the list although its number is the higher one: the place in the
    // sort list decides about up and down, not the place in the table.
    QTest::newRow("first of two") << "" << true << SortList{{1, Qt::AscendingOrder}, {0, Qt::AscendingOrder}}
                                  << QList<int>{} << 1
                                  << sorted + QStringList{"PGM3026", "PGM4238-", "PGM4239", "PGM4240-", "PGM4241",
                                                        "PGM4242-", "PGM4243", "PGM3027*", "|", "PGM3028-"};
    QTest::newRow("a column outside the sort list")
        << "" << true << SortList{{0, Qt::AscendingOrder}} << QList<int>{} << 2
        << sorted + QStringList{"PGM3026", "PGM4238", "PGM4239", "PGM4240", "PGM4241-", "PGM4242-", "PGM4243-",
                              "PGM3027*", "|", "PGM3028"};
    QTest::newRow("type 1: no sort entries, no hiding")
        << R"(tableType="1")" << true << SortList{} << QList<int>{} << 1 << head + QStringList{"PGM3028-"};
    // The two rows are counterparts: with 8 the hide entry stays and the sort entries are gone,
    // with 1 the sort entries stay and the hide entry is disabled.
    QTest::newRow("sort function off") << R"(tableFunctions="8")" << true << SortList{} << QList<int>{} << 1
                                       << head + QStringList{"PGM3028"};
    QTest::newRow("hide function off") << R"(tableFunctions="1")" << true << SortList{} << QList<int>{} << 0
                                       << head + QStringList{"PGM3026-", "PGM4238", "PGM4239", "PGM4240", "PGM4241-",
                                                             "PGM4242-", "PGM4243-", "PGM3027*", "|", "PGM3028-"};
    // Hiding the last visible column would leave an empty list, so the entry is disabled. The two
    // hidden columns are settings of the user, which is why the reset is enabled without any
    // sorting.
    QTest::newRow("one column left visible")
        << "" << true << SortList{} << QList<int>{0, 2} << 1
        << QStringList{"PGM3025", "|", "|PGM3423", "[editor]", "PGM4244-", "|PGM3499", "PGM3026-", "PGM4238",
                       "PGM4239", "PGM4240", "PGM4241-", "PGM4242-", "PGM4243-", "PGM3027*", "|", "PGM3028-"};
    // The empty list stands for a menu that does not open, not for one without entries.
    QTest::newRow("no profile: no menu at all") << "" << false << SortList{} << QList<int>{} << 1 << QStringList{};
}

void TestZAVHeaderView::contextMenu()
{
    QFETCH(QString, tableAttributes);
    QFETCH(bool, bind);
    QFETCH(SortList, sorting);
    QFETCH(QList<int>, hidden);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    HeaderTable t;
    QVERIFY(t.build(tableAttributes, bind));
    QVERIFY(t.show());
    if (!sorting.isEmpty()) {
        // The list is set directly and not through menu or click. invalidate() then makes the
        // proxy sort by it, so the menu meets a list that is really sorted.
        t.proxy()->setSortColumns(sorting);
        t.proxy()->invalidate();
    }
    for (int c : hidden)
        t.table->hideSection(c);
    MenuCatcher catcher;
    rightClick(t.header, column);
    // Without a profile the right click must not even reach the runner, so the recorded names are
    // checked and not the entries.
    if (expected.isEmpty()) {
        QVERIFY(catcher.names.isEmpty());
        return;
    }
    QCOMPARE(catcher.names, QStringList{"TableHeaderContextMenu"});
    QCOMPARE(t.header->getCurrentColumn(), column);
    // Every header menu ends with the table's own actions: the clipboard configuration (a
    // sub-menu) and the three exports.
    expected += QStringList{"|", ">PGM3325", "PGM3059", "PGM3023", "PGM3024"};
    QCOMPARE(catcher.last, expected);
}

void TestZAVHeaderView::sortEntries_data()
{
    QTest::addColumn<SortList>("before");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("entryText");
    QTest::addColumn<SortList>("after");
    QTest::addColumn<QStringList>("order");
    const QStringList unsorted{"b", "", "a", "c"};
    QTest::newRow("ascending replaces the list") << SortList{{1, Qt::AscendingOrder}} << 0 << "PGM4238"
                                                 << SortList{{0, Qt::AscendingOrder}}
                                                 << QStringList{"a", "b", "c", ""};
    // The column keeps its second place and only its direction changes. Column 1 still leads: its
    // values 1, 2, 3 and empty belong to the first cells empty, b, a and c.
    QTest::newRow("descending flips a sort column in place")
        << SortList{{1, Qt::AscendingOrder}, {0, Qt::AscendingOrder}} << 0 << "PGM4239"
        << SortList{{1, Qt::AscendingOrder}, {0, Qt::DescendingOrder}} << QStringList{"", "b", "a", "c"};
    // Empties stay last in descending order too: column 2 runs z, y, x and then empty, which gives
    // c, a, empty and b. The added column changes no row, as column 2 has no equal values.
    QTest::newRow("add appends ascending") << SortList{{2, Qt::DescendingOrder}} << 0 << "PGM4240"
                                           << SortList{{2, Qt::DescendingOrder}, {0, Qt::AscendingOrder}}
                                           << QStringList{"c", "a", "", "b"};
    QTest::newRow("remove takes the column out") << SortList{{0, Qt::AscendingOrder}, {1, Qt::DescendingOrder}}
                                                 << 0 << "PGM4241" << SortList{{1, Qt::DescendingOrder}}
                                                 << QStringList{"a", "b", "", "c"};
    // Once column 1 leads, its descending values 3, 2, 1 and empty put the rows in the order a, b,
    // empty, c.
    QTest::newRow("one place up") << SortList{{0, Qt::AscendingOrder}, {1, Qt::DescendingOrder}} << 1 << "PGM4242"
                                  << SortList{{1, Qt::DescendingOrder}, {0, Qt::AscendingOrder}}
                                  << QStringList{"a", "b", "", "c"};
    QTest::newRow("one place down") << SortList{{1, Qt::DescendingOrder}, {0, Qt::AscendingOrder}} << 1
                                    << "PGM4243" << SortList{{0, Qt::AscendingOrder}, {1, Qt::DescendingOrder}}
                                    << QStringList{"a", "b", "c", ""};
    // An emptied sort list is not a list of length zero but one entry with column -1, and the rows
    // return to the order of the host.
    QTest::newRow("remove all") << SortList{{0, Qt::AscendingOrder}} << 0 << "PGM3026"
                                << SortList{{-1, Qt::AscendingOrder}} << unsorted;
    QTest::newRow("empties first when unchecked") << SortList{{0, Qt::AscendingOrder}} << 0 << "PGM3027"
                                                  << SortList{{0, Qt::AscendingOrder}}
                                                  << QStringList{"", "a", "b", "c"};
}

void TestZAVHeaderView::sortEntries()
{
    QFETCH(SortList, before);
    QFETCH(int, column);
    QFETCH(QString, entryText);
    QFETCH(SortList, after);
    QFETCH(QStringList, order);
    HeaderTable t;
    QVERIFY(t.build());
    // sort() gives the proxy a sort column to begin with; the full list then takes its place, and
    // invalidate() sorts once more by all of it.
    t.proxy()->sort(before.first().first, before.first().second);
    t.proxy()->setSortColumns(before);
    t.proxy()->invalidate();
    // A failed QVERIFY in here leaves only the lambda. The failure is recorded, but the test goes
    // on, and the checks after the menu still run.
    MenuCatcher catcher([&](QMenu *menu) {
        QAction *action = entry(menu, entryText);
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
    });
    // The section under the point becomes the current column, and the entries act on that. Three
    // pixels past the start of a section are enough to hit it.
    t.header->showSortMenu(QPoint(t.header->sectionViewportPosition(column) + 3, 3));
    QCOMPARE(catcher.names, QStringList{"SortContextMenu"});
    QCOMPARE(t.header->getCurrentColumn(), column);
    QCOMPARE(t.proxy()->getSortColumns(), after);
    QCOMPARE(t.firstColumn(), order);
}

void TestZAVHeaderView::filterEditorFiltersAsTyped()
{
    HeaderTable t;
    QVERIFY(t.build());
    QVERIFY(t.show());
    QSignalSpy changed(t.header, &ZAVHeaderView::filterColumnMapChanged);
    // Filled while the menu is open, because the filter has to work with each key and not only
    // once the menu is closed.
    QList<int> rowsWhileTyping;
    QList<bool> clearEnabled;
    MenuCatcher catcher([&](QMenu *menu) {
        auto *editor = menu->findChild<QLineEdit *>(QStringLiteral("FilterEditor"));
        QVERIFY(editor);
        QAction *clear = entry(menu, QStringLiteral("PGM4244"));
        QVERIFY(clear);
        // A mouse move over the editor keeps the keyboard with it.
        menu->setActiveAction(clear);
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QVERIFY(QApplication::sendEvent(editor, &move));
        QCOMPARE(menu->activeAction(), nullptr);
        // One row has y in column 2, so one row is left. Deleting the letter brings back all four
        // and disables the clear entry again, and x leaves one row once more.
        QTest::keyClicks(editor, QStringLiteral("y"));
        rowsWhileTyping << t.table->model()->rowCount();
        clearEnabled << clear->isEnabled();
        QTest::keyClick(editor, Qt::Key_Backspace);
        rowsWhileTyping << t.table->model()->rowCount();
        clearEnabled << clear->isEnabled();
        QTest::keyClicks(editor, QStringLiteral("x"));
        rowsWhileTyping << t.table->model()->rowCount();
    });
    rightClick(t.header, 2);
    QCOMPARE(rowsWhileTyping, (QList<int>{1, 4, 1}));
    QCOMPARE(clearEnabled, (QList<bool>{true, false}));
    // One signal for each of the three keys: y, Backspace and x.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(t.profile->getFilterColumnMap(), (QMap<int, QString>{{2, "x"}}));
    QCOMPARE(t.table->getCornerButton()->property("customized").toBool(), true);
    // The filter menu of the mark holds the text; its clear entry removes the filter.
    t.grab();
    // The header has just been painted with the filter set, so the rectangle asked for here
    // belongs to the marks as they now stand. The other tests likewise paint before they ask for
    // the place of a mark.
    const QRect mark = t.header->getMarkRect(ZAVHeaderView::FilterMark, 2);
    QVERIFY(!mark.isNull());
    // Takes over as the runner from the first catcher, so the click on the mark reaches this
    // function and the typing above is not repeated.
    MenuCatcher second([&](QMenu *menu) {
        auto *editor = menu->findChild<QLineEdit *>(QStringLiteral("FilterEditor"));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("x"));
        entry(menu, QStringLiteral("PGM4244"))->trigger();
    });
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, {}, mark.center());
    QCOMPARE(second.names, QStringList{"FilterContextMenu"});
    QCOMPARE(t.table->model()->rowCount(), 4);
    QVERIFY(t.profile->getFilterColumnMap().isEmpty());
    QCOMPARE(t.table->getCornerButton()->property("customized").toBool(), false);
}

void TestZAVHeaderView::markClicks_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("menu");
    QTest::newRow("menu mark") << int(ZAVHeaderView::MenuMark) << "TableHeaderContextMenu";
    QTest::newRow("filter mark") << int(ZAVHeaderView::FilterMark) << "FilterContextMenu";
    // The search mark opens no menu; the empty name makes the test expect one search signal in its
    // place.
    QTest::newRow("search mark starts the search") << int(ZAVHeaderView::SearchMark) << "";
    QTest::newRow("sort mark") << int(ZAVHeaderView::SortMark) << "SortContextMenu";
}

void TestZAVHeaderView::markClicks()
{
    QFETCH(int, mark);
    QFETCH(QString, menu);
    HeaderTable t;
    QVERIFY(t.build());
    QVERIFY(t.show());
    // Filter, search word and sorting together give column 1 all four marks, so each data row
    // finds the one it clicks on.
    t.header->setFilter(1, QStringLiteral("2"));
    t.header->setSearchWord(QStringLiteral("3"), 1);
    t.proxy()->sort(1, Qt::AscendingOrder);
    t.grab();
    const QRect rect = t.header->getMarkRect(ZAVHeaderView::Mark(mark), 1);
    QVERIFY(!rect.isNull());
    // The spy starts after the sort above, so what it counts can come from the click alone.
    QSignalSpy sorted(t.header, &QHeaderView::sortIndicatorChanged);
    QSignalSpy search(t.header, &ZAVHeaderView::searchInColumn);
    MenuCatcher catcher;
    // Another column is made current first, so that the click has something to change.
    t.header->setCurrentColumn(0);
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(t.header->getCurrentColumn(), 1);
    QCOMPARE(catcher.names, menu.isEmpty() ? QStringList{} : QStringList{menu});
    QCOMPARE(search.count(), menu.isEmpty() ? 1 : 0);
    if (menu.isEmpty())
        QCOMPARE(search.first(), (QVariantList{1, QStringLiteral("3"), true}));
    // A click on a mark neither sorts nor moves the column.
    QCOMPARE(sorted.count(), 0);
    QCOMPARE(t.header->visualIndex(1), 1);
}

void TestZAVHeaderView::markToolTips()
{
    HeaderTable t;
    QVERIFY(t.build());
    QVERIFY(t.show());
    t.header->setFilter(1, QStringLiteral("2"));
    t.header->setSearchWord(QStringLiteral("word"), 1);
    // Even an empty text gives the column its filter mark, which the last check needs: there is a
    // mark to point at, but no text to show.
    t.header->setFilter(2, QString());
    t.grab();
    // Sends the event a resting mouse would cause and returns the text then visible, or an empty
    // one. Qt hides a tooltip with a delay, so the callers repeat the question until the answer
    // fits.
    auto tip = [&](const QPoint &pos) {
        QHelpEvent event(QEvent::ToolTip, pos, t.header->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(t.header->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    ZAV_TRY_COMPARE(tip(t.header->getMarkRect(ZAVHeaderView::FilterMark, 1).center()), QStringLiteral("2"));
    ZAV_TRY_COMPARE(tip(t.header->getMarkRect(ZAVHeaderView::SearchMark, 1).center()), QStringLiteral("word"));
    // A place without a mark hides the tooltip; an empty filter text shows none.
    ZAV_TRY_COMPARE(tip(QPoint(t.header->sectionViewportPosition(0) + 3, 3)), QString());
    const QRect empty = t.header->getMarkRect(ZAVHeaderView::FilterMark, 2);
    QVERIFY(!empty.isNull());
    QCOMPARE(tip(empty.center()), QString());
}

void TestZAVHeaderView::marksPainted()
{
    HeaderTable t;
    QVERIFY(t.build());
    QVERIFY(t.show());
    // Taken before any filter or search word is set. It serves as the reference that shows the
    // later colours come from the marks and not from the header itself.
    const QImage plain = t.grab();
    const QRect menu = t.header->getMarkRect(ZAVHeaderView::MenuMark, 1);
    QVERIFY(!menu.isNull());
    // The menu button's frame is gray.
    QVERIFY(countColor(plain, QRect(menu.left() + 3, menu.top(), menu.width() - 6, 1), QColor("gray"), 8) > 0);
    QVERIFY(t.header->getMarkRect(ZAVHeaderView::FilterMark, 1).isNull());

    t.header->setFilter(1, QStringLiteral("2"));
    t.header->setSearchWord(QStringLiteral("3"), 1);
    const QImage marked = t.grab();
    const QRect filter = t.header->getMarkRect(ZAVHeaderView::FilterMark, 1);
    const QRect search = t.header->getMarkRect(ZAVHeaderView::SearchMark, 1);
    // Further marks are added to the left, so the menu mark keeps its place whatever else the
    // column shows.
    QCOMPARE(t.header->getMarkRect(ZAVHeaderView::MenuMark, 1), menu);
    // From right to left: menu, filter, search, each 3 pixels apart.
    QCOMPARE(filter.right(), menu.left() - 4);
    // QRect::right() is the last pixel inside, so a distance of 4 leaves 3 pixels free: with
    // filter.left() at 100 the search mark ends at 96, and 97 to 99 stay empty.
    QCOMPARE(search.right(), filter.left() - 4);
    QVERIFY(countColor(marked, filter, QColor(40, 90, 200), 30) > 0);
    QCOMPARE(countColor(plain, filter, QColor(40, 90, 200), 30), 0);
    // For the search mark no colour is named; it is enough that the same area looks different with
    // it.
    QVERIFY(marked.copy(search) != plain.copy(search));

    // Without user functions nothing is marked and the label may use the whole section.
    t.header->setUserFunctionsEnabled(false);
    // The filter and the word are taken away as well, so after this neither the menu button nor
    // another mark may be painted.
    t.header->setFilter(1, QString());
    t.header->setSearchWord(QString(), 1);
    const QImage off = t.grab();
    QCOMPARE(countColor(off, filter, QColor(40, 90, 200), 30), 0);
    QCOMPARE(countColor(off, QRect(menu.left() + 3, menu.top(), menu.width() - 6, 1), QColor("gray"), 8), 0);
}

void TestZAVHeaderView::sortPriorityNumbers()
{
    HeaderTable t;
    QVERIFY(t.build());
    QVERIFY(t.show());
    QPalette palette = t.header->palette();
    // The priority numbers are painted in the BrightText colour. Red is easy to tell from the rest
    // of the header, so counting red pixels finds where a number stands.
    palette.setColor(QPalette::BrightText, Qt::red);
    t.header->setPalette(palette);
    t.header->setSortIndicatorShown(true);
    t.proxy()->sort(0, Qt::AscendingOrder);
    // The last argument adds the column to the sort list instead of starting a new one, so column
    // 0 has priority 1 and column 2 priority 2.
    t.proxy()->sort(2, Qt::DescendingOrder, true);
    const QImage image = t.grab();
    const QRect first = t.header->getMarkRect(ZAVHeaderView::SortMark, 0);
    const QRect second = t.header->getMarkRect(ZAVHeaderView::SortMark, 2);
    QVERIFY(!first.isNull());
    QVERIFY(!second.isNull());
    QVERIFY(t.header->getMarkRect(ZAVHeaderView::SortMark, 1).isNull());
    auto upper = [](const QRect &r) { return QRect(r.left(), r.top(), r.width(), r.height() / 2); };
    // The lower half takes the odd pixel: a mark 15 high is split into 7 and 8, so no pixel is
    // left out and none is counted twice.
    auto lower = [](const QRect &r) { return QRect(r.left(), r.top() + r.height() / 2, r.width(), r.height() - r.height() / 2); };
    // Ascending: the number at the bottom; descending: at the top.
    QVERIFY(countColor(image, lower(first), Qt::red, 60) > countColor(image, upper(first), Qt::red, 60));
    QVERIFY(countColor(image, upper(second), Qt::red, 60) > countColor(image, lower(second), Qt::red, 60));
    // The numbers differ: 1 and 2, drawn alike.
    t.proxy()->setSortColumns({{2, Qt::AscendingOrder}, {0, Qt::AscendingOrder}});
    const QImage swapped = t.grab();
    // The size of a mark does not depend on the number in it. Otherwise the layout of the section
    // would shift with the priority.
    QCOMPARE(t.header->getMarkRect(ZAVHeaderView::SortMark, 2).size(), first.size());
    // Column 0 is ascending in both pictures and has only gone from priority 1 to 2, so the
    // difference between them is the number itself.
    QVERIFY(swapped.copy(t.header->getMarkRect(ZAVHeaderView::SortMark, 0)) != image.copy(first));
}

void TestZAVHeaderView::headerLinesPainted()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="2"><H C="1" sz="12"><SI sz="3" T="a"/>)"
                         R"(<SI sz="3" T="b"/><SI sz="3" T="c"/></H><H C="2" sz="4" T="x"/>)"
                         R"(<I R="1" C="1" sz="12" T="v"/></Table></SubDisplay>)"));
    auto *table = screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    QVERIFY(table);
    ZAVHeaderView *header = table->getHeaderView();
    table->resize(400, 200);
    screen.rootWidget()->resize(420, 220);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    ZAVDataItem *item = table->getDataModel()->getHeaderItem(0, Qt::Horizontal);
    const int own = item->getColumn();
    const QList<QColor> colors{QColor(220, 20, 20), QColor(20, 160, 20), QColor(20, 20, 220)};
    for (int i = 0; i < 3; ++i) {
        // CurrentLineRole is a switch in the item: it selects the line that the following
        // setData() and itemData() calls mean. It has to be set before the colour and the hidden
        // state, or they would go to another line.
        item->setData(own, ZAVDataItem::CurrentLineRole, i);
        item->setData(own, Qt::BackgroundRole, QBrush(colors.at(i)));
        if (i == 1)
            item->setData(own, ZAVDataItem::HiddenRole, true);
    }
    // Back to -1, the state in which no single line is selected, before the header is painted.
    item->setData(own, ZAVDataItem::CurrentLineRole, -1);
    const QImage image = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int left = header->sectionViewportPosition(0);
    // Selects the line, reads its rectangle and takes the selection back, so the item is left as
    // it was found. The rectangle counts from the start of the section and is moved to the place
    // of the section in the header.
    auto lineArea = [&](int i) {
        item->setData(own, ZAVDataItem::CurrentLineRole, i);
        const QRect r = item->itemData(own, ZAVDataItem::RectRole).toRect();
        item->setData(own, ZAVDataItem::CurrentLineRole, -1);
        return r.translated(left, 0);
    };
    const QRect first = lineArea(0);
    const QRect third = lineArea(2);
    QVERIFY(first.isValid());
    // Each shown line is filled with its own colour; the hidden line is not filled at all.
    QVERIFY(countColor(image, first.adjusted(1, 1, -1, -1), colors.at(0), 10) > 0);
    // The rectangles are drawn in by one pixel on each side, so that only the filling is counted
    // and not what may be drawn along the edge.
    QVERIFY(countColor(image, third.adjusted(1, 1, -1, -1), colors.at(2), 10) > 0);
    // Searched in the whole header and not only in the place of the line, so the colour must not
    // turn up anywhere else either.
    QCOMPARE(countColor(image, image.rect(), colors.at(1), 10), 0);
    // The last line of a row reaches the section's right side.
    const int right = left + header->sectionSize(0) - 2;
    // The probe is the last pixel but one of the section: with a start at 0 and a width of 120 it
    // lies at 118. The third line's own text is far shorter than that, so the colour is there only
    // if the line is stretched.
    QCOMPARE(image.pixelColor(right, third.center().y()), colors.at(2));
}

void TestZAVHeaderView::searchWords()
{
    HeaderTable t;
    QVERIFY(t.build());
    QSignalSpy search(t.header, &ZAVHeaderView::searchInColumn);
    // The calls below that name no column work on the current one, so it has to be set first.
    t.header->setCurrentColumn(2);
    // No word for the column: nothing is searched.
    t.header->startSearch(true);
    QCOMPARE(search.count(), 0);
    // One call has to reach two places: the proxy, which knows the words of the shown list, and
    // the profile, which keeps them for the user.
    t.header->setSearchWord(QStringLiteral("y"));
    QCOMPARE(t.proxy()->getSearchColumnMap(), (QMap<int, QString>{{2, "y"}}));
    QCOMPARE(t.profile->getSearchColumnMap(), (QMap<int, QString>{{2, "y"}}));
    t.header->startSearch(false);
    QCOMPARE(search.count(), 1);
    QCOMPARE(search.first(), (QVariantList{2, QStringLiteral("y"), false}));
    // A null word takes the entry out of the map; it does not stay behind as an empty text.
    t.header->setSearchWord(QString(), 2);
    QVERIFY(t.proxy()->getSearchColumnMap().isEmpty());
}

void TestZAVHeaderView::sectionSizes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("filtered");
    QTest::newRow("type 0") << 0 << false;
    QTest::newRow("type 0 with a filter mark") << 0 << true;
    QTest::newRow("type 2 from the item alone") << 2 << false;
    QTest::newRow("type 2 ignores marks") << 2 << true;
}

void TestZAVHeaderView::sectionSizes()
{
    QFETCH(int, type);
    QFETCH(bool, filtered);
    HeaderTable t;
    QVERIFY(t.build(QStringLiteral(R"(tableType="%1")").arg(type)));
    QVERIFY(t.show());
    if (filtered)
        t.header->setFilter(0, QStringLiteral("a"));
    t.grab();
    ZAVDataItem *item = t.proxy()->getHeaderItem(0, Qt::Horizontal);
    // What the item needs for itself, asked from the item directly. All expected sizes below are
    // built up from it.
    const QSize own = item->calculateSizeHint(item->getColumn());
    const QSize size = sectionContents(t.header, 0);
    QStyleOptionHeader option;
    option.initFrom(t.header);
    option.state |= QStyle::State_Horizontal;
    // The margin depends on the style, so it is asked with the header's own options and not
    // written down as a number.
    const int m = t.header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, t.header);
    QCOMPARE(size.height(), own.height());
    if (type == 2) {
        QCOMPARE(size.width(), own.width());
        // For type 2 the marks have no size at all, which is expressed as an invalid QSize and not
        // as zero.
        QCOMPARE(t.header->sectionMarksSize(0), QSize(-1, -1));
        return;
    }
    // The item, the margins and the room the marks take, whatever user functions say.
    const QSize marks = t.header->sectionMarksSize(0);
    const int menuWidth = t.header->getMarkRect(ZAVHeaderView::MenuMark, 1).width();
    QVERIFY(menuWidth > 0);
    // All marks are equally wide, with 3 pixels between two of them. The width is measured at
    // column 1: with 16 pixels one mark needs 16 and two need 35.
    QCOMPARE(marks.width(), filtered ? 2 * menuWidth + 3 : menuWidth);
    // For example, an item 50 wide with one mark of 16 and a margin of 4 gives 50 + 16 + 12 = 78.
    QCOMPARE(size.width(), own.width() + marks.width() + 3 * m);
    // Switching the user functions off must not change the measure, or the columns would jump each
    // time it happens.
    t.header->setUserFunctionsEnabled(false);
    QCOMPARE(sectionContents(t.header, 0), size);
}

void TestZAVHeaderView::columnChangesStored_data()
{
    QTest::addColumn<QString>("tableAttributes");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("sends");
    // The rows differ from 31 by single bits: 29 lacks 2, the move function, 27 lacks 4, the
    // resize function, and 63 adds 0x20, with which a change is stored in the profile but not
    // sent.
    QTest::newRow("move stored and sent") << R"(tableFunctions="31")" << "move" << true << 1;
    QTest::newRow("move only stored with 0x20") << R"(tableFunctions="63")" << "move" << true << 0;
    QTest::newRow("move without the move function") << R"(tableFunctions="29")" << "move" << false << 0;
    QTest::newRow("hide through the menu, sent") << R"(tableFunctions="31")" << "hide" << true << 1;
    QTest::newRow("hide through the menu with 0x20") << R"(tableFunctions="63")" << "hide" << true << 0;
    QTest::newRow("resize stored, sent after the delay") << R"(tableFunctions="31")" << "resize" << true << 1;
    QTest::newRow("resize only stored with 0x20") << R"(tableFunctions="63")" << "resize" << true << 0;
    // Here the width changes all the same, since the test sets it directly; what must not happen
    // is that it ends up in the profile.
    QTest::newRow("resize without the resize function") << R"(tableFunctions="27")" << "resize" << false << 0;
    // The width of a stretched last section follows from the room the table has, so it is no
    // choice of the user and is not stored.
    QTest::newRow("last section of a stretched table")
        << R"(tableFunctions="31" StretchLastSection="1")" << "resize last" << false << 0;
}

void TestZAVHeaderView::columnChangesStored()
{
    QFETCH(QString, tableAttributes);
    QFETCH(QString, change);
    QFETCH(bool, stored);
    QFETCH(int, sends);
    HeaderTable t;
    QVERIFY(t.build(tableAttributes));
    QVERIFY(t.show());
    // With no delay the telegram for a new width comes with the next turn of the event loop.
    // Clearing the list afterwards drops whatever building and showing the table may have sent.
    t.table->setSizeStoreDelay(0);
    t.sent.clear();
    if (change == QLatin1String("move")) {
        t.header->moveSection(0, 2);
    } else if (change == QLatin1String("hide")) {
        MenuCatcher catcher([](QMenu *menu) { entry(menu, QStringLiteral("PGM3028"))->trigger(); });
        rightClick(t.header, 1);
        QVERIFY(t.table->isColumnHidden(1));
        QVERIFY(t.proxy()->getHiddenColumns().contains(1));
    } else if (change == QLatin1String("resize")) {
        t.header->resizeSection(0, t.header->sectionSize(0) + 30);
        // A telegram that should come is waited for. Where none may come, waiting would prove
        // little, so the end of the delay is brought about by hand and must still send nothing.
        if (sends > 0)
            ZAV_TRY_COMPARE(t.sent.size(), sends);
        else if (stored)
            t.table->reallyStoreSizeColumn(); // what the end of the delay does
    } else {
        t.header->resizeSection(2, t.header->sectionSize(2) + 30);
    }
    QCOMPARE(!t.profile->getHeaderState().isEmpty(), stored);
    QCOMPARE(t.sent.size(), sends);
    if (stored) {
        // The next display of the list comes back with the user's layout.
        HeaderTable next;
        // Built without a profile of its own and then given the profile of the first table, so
        // everything it shows beyond the host's layout comes from there. It is gone at the end of
        // the block, before the user that the profile came from.
        QVERIFY(next.build(tableAttributes, false));
        next.table->applyUserProfileSettings(t.profile);
        QCOMPARE(next.header->visualIndex(0), t.header->visualIndex(0));
        QCOMPARE(next.table->isColumnHidden(1), t.table->isColumnHidden(1));
        QCOMPARE(next.header->sectionSize(0), t.header->sectionSize(0));
    }
}

void TestZAVHeaderView::resizesSentOnce()
{
    HeaderTable t;
    QVERIFY(t.build());
    QVERIFY(t.show());
    // Long enough for all ten steps to fall into one delay, short enough not to hold up the test.
    t.table->setSizeStoreDelay(40);
    QSignalSpy telegrams(&t.user, &UserProfile::sendControlTelegram);
    for (int i = 0; i < 10; ++i)
        t.header->resizeSection(0, 60 + i);
    // The new width is in the profile at once; only the telegram waits. No event loop has run
    // since the first step, so the count is still 0 here.
    QVERIFY(!t.profile->getHeaderState().isEmpty());
    QCOMPARE(telegrams.count(), 0);
    QVERIFY(telegrams.wait(5000));
    // One telegram for ten resizes, because the steps share one delay.
    QCOMPARE(telegrams.count(), 1);
    QCOMPARE(t.sent, QStringList{"set"});
}

void TestZAVHeaderView::resetBringsBackTheHostLayout()
{
    HeaderTable t;
    QVERIFY(t.build());
    QVERIFY(t.show());
    // The layout as the host gave it, held by the profile apart from the user's own. The reset
    // goes back to this state, so it has to be there before the first change.
    const QByteArray base = t.profile->getBaseHeaderState();
    QVERIFY(!base.isEmpty());
    const int width = t.header->sectionSize(0);
    // One change of each kind, so that the reset has to undo a move, a width, a hidden column and
    // a filter together.
    t.header->moveSection(0, 2);
    t.header->resizeSection(1, width + 40);
    t.table->hideSection(2);
    t.header->setFilter(0, QStringLiteral("a"));
    QVERIFY(t.header->hasUserSettings());
    MenuCatcher catcher([&](QMenu *menu) {
        QAction *reset = entry(menu, QStringLiteral("PGM3025"));
        QVERIFY(reset && reset->isEnabled());
        reset->trigger();
    });
    t.sent.clear();
    rightClick(t.header, 1);
    QCOMPARE(t.header->visualIndex(0), 0);
    QCOMPARE(t.header->sectionSize(0), width);
    QVERIFY(!t.table->isColumnHidden(2));
    QVERIFY(t.proxy()->getHiddenColumns().isEmpty());
    QVERIFY(t.profile->getHeaderState().isEmpty());
    // The host's layout stays stored, so that a later reset still has something to go back to.
    QCOMPARE(t.profile->getBaseHeaderState(), base);
    QCOMPARE(t.table->model()->rowCount(), 4);
    // Going back moves and resizes sections just as a user would. Only the delete telegram may go
    // out; a set telegram here would store the layout that has just been removed.
    QCOMPARE(t.sent, QStringList{"delete"});
    // The mark that a restore is under way has to be taken back.
    QVERIFY(!t.profile->isRestoring());
}

void TestZAVHeaderView::hidingClearsTheFilter()
{
    HeaderTable t;
    QVERIFY(t.build());
    t.header->setFilter(1, QStringLiteral("2"));
    t.header->setFilter(2, QStringLiteral("y"));
    // The two filters fit different rows: 2 in column 1 is the first row, y in column 2 the third.
    // No row passes both.
    QCOMPARE(t.table->model()->rowCount(), 0);
    t.table->hideSection(1);
    // A filter on a hidden column would drop rows without a mark to show why, so hiding takes its
    // filter along. With y alone the third row is back.
    QCOMPARE(t.proxy()->getFilterColumnMap(), (QMap<int, QString>{{2, "y"}}));
    QCOMPARE(t.profile->getFilterColumnMap(), (QMap<int, QString>{{2, "y"}}));
    QCOMPARE(t.table->model()->rowCount(), 1);
    // Negative columns and tables without a profile are left alone.
    t.table->hideSection(-1);
    HeaderTable unbound;
    // Without a profile there is nowhere to keep the change, so the request is ignored and the
    // column stays visible.
    QVERIFY(unbound.build(QString(), false));
    unbound.table->hideSection(0);
    QVERIFY(!unbound.table->isColumnHidden(0));
}

void TestZAVHeaderView::sortSentWithTheProfile()
{
    HeaderTable t;
    QVERIFY(t.build());
    QVERIFY(!t.header->hasUserSettings());
    t.sent.clear();
    t.documents.clear();
    // The telegram names a sort column by its field and not by its number. The field names stand
    // in the first data row, so column 2 becomes F3 with its direction after a colon.
    MenuCatcher catcher([](QMenu *menu) { entry(menu, QStringLiteral("PGM4239"))->trigger(); });
    t.header->showSortMenu(QPoint(t.header->sectionViewportPosition(2) + 3, 3));
    QVERIFY(!t.sent.isEmpty());
    // Only the last telegram is looked at, since the number of telegrams a sort causes is left
    // open here.
    QCOMPARE(t.sent.last(), QStringLiteral("set"));
    QVERIFY(t.documents.last().contains(R"(fld="F3:DESC")"));
    // A sorted list is something the user can reset.
    QVERIFY(t.header->hasUserSettings());
    t.sent.clear();
    // The sort list belongs to the user's settings and goes with them, which the last check
    // confirms.
    t.table->removeUserSettings(0);
    QCOMPARE(t.sent, QStringList{"delete"});
    QVERIFY(!t.header->hasUserSettings());
}

void TestZAVHeaderView::secondProfileTakesTheMaps()
{
    HeaderTable t;
    QVERIFY(t.build());
    // Another table name under the same user gives a profile of its own. Both send through the
    // same user object, so the recorded telegrams would show either of them.
    TableProfile *second = t.user.getTableProfile(QStringLiteral("ANNA"), QStringLiteral("D"), QStringLiteral("C"),
                                                  QStringLiteral("SFL01"), QStringLiteral("OTHER"));
    QVERIFY(second && second != t.profile);
    t.table->applyUserProfileSettings(second);
    t.header->setFilter(0, QStringLiteral("b"));
    t.header->setSearchWord(QStringLiteral("c"), 0);
    QCOMPARE(second->getFilterColumnMap(), (QMap<int, QString>{{0, "b"}}));
    QCOMPARE(second->getSearchColumnMap(), (QMap<int, QString>{{0, "c"}}));
    QVERIFY(t.profile->getFilterColumnMap().isEmpty());
    QVERIFY(t.profile->getSearchColumnMap().isEmpty());
    t.sent.clear();
    t.header->moveSection(0, 1);
    // A header still tied to the first profile as well would store the move twice and could send
    // two telegrams.
    QCOMPARE(t.sent.size(), 1);
    QVERIFY(!second->getHeaderState().isEmpty());
    QVERIFY(t.profile->getHeaderState().isEmpty());
}

void TestZAVHeaderView::hostHiddenColumnsAndUniformWidths()
{
    HeaderTable t;
    // Both extra items name columns that already have a header: column 3 is hidden by its
    // attributes and column 2 as a selection column. No profile is bound, so nothing but the host
    // can have hidden them.
    QVERIFY(t.build(QStringLiteral(R"(ugsz="1")"), false,
                    QStringLiteral(R"(<H C="3" v="0" en="0" sz="6" T="Gone"/><H C="2" selCol="1" sz="4" T="Qty"/>)")));
    QVERIFY(t.table->isColumnHidden(2));
    QVERIFY(t.table->isColumnHidden(1));
    QVERIFY(t.proxy()->getHiddenColumns().contains(2));
    // A host-hidden column is nothing the user could reset.
    QVERIFY(!t.header->hasUserSettings());
    // Shown again because equal widths can only be compared between two visible columns.
    t.table->showColumn(1);
    // The widths start far apart, so that equal ones afterwards can only come from the resize.
    t.table->setColumnWidth(0, 10);
    t.table->setColumnWidth(1, 300);
    t.table->setColumnWidth(2, 5);
    t.table->resizeColumnsToContents();
    QCOMPARE(t.table->columnWidth(0), t.table->columnWidth(1));
    QVERIFY(t.table->columnWidth(0) < 300);
    // Setting a width and resizing the columns must not bring back a column that the host hides.
    QVERIFY(t.table->isColumnHidden(2));
}

void TestZAVHeaderView::cornerButtons()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="3" cols="2" footer="1" vertHeader="1">)"
                         R"(<F C="1" sz="3" T="sum"/><VI R="1" sz="2" T="1"/><I R="1" C="1" sz="4" T="a"/>)"
                         R"(</Table></SubDisplay>)"));
    auto *table = screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    QVERIFY(table);
    table->resize(400, 250);
    screen.rootWidget()->resize(420, 270);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    QAbstractButton *footerCorner = table->getFooterCornerButton();
    QVERIFY(footerCorner);
    QHeaderView *footer = table->getFooterView();
    ZAV_TRY_VERIFY(footerCorner->isVisible());
    QCOMPARE(footerCorner->focusPolicy(), Qt::NoFocus);
    // The button fills the corner where two headers meet: left edge and width come from the row
    // header, top edge and height from the footer. The place is set as the table is laid out,
    // hence the wait.
    ZAV_TRY_COMPARE(footerCorner->geometry(), QRect(table->verticalHeader()->x(), footer->y(),
                                                 table->verticalHeader()->width(), footer->height()));
    QAbstractButton *corner = table->getCornerButton();
    // The same rule at the top, with the column header in place of the footer.
    QCOMPARE(corner->geometry(), QRect(table->verticalHeader()->x(), table->horizontalHeader()->y(),
                                       table->verticalHeader()->width(), table->horizontalHeader()->height()));
    // The footer corner paints as one header section does: like the top corner of the same size.
    footerCorner->resize(corner->size());
    // Two pictures can be equal only at equal size. The footer button is resized only now, as that
    // spoils the place checked above.
    QCOMPARE(footerCorner->grab().toImage(), corner->grab().toImage());
}

void TestZAVHeaderView::layoutWithFooterAndInputRow_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("children");
    QTest::newRow("footer") << R"(footer="1")" << R"(<F C="1" sz="3" T="sum"/>)";
    QTest::newRow("input row") << R"(input="1")" << R"(<IR C="1" type="2" sz="3" T=""/>)";
    // With both present the heights have to add up, which a layout that takes only one of them
    // into account would miss.
    QTest::newRow("both") << R"(footer="1" input="1")" << R"(<F C="1" sz="3" T="sum"/><IR C="1" type="2" sz="3" T=""/>)";
}

void TestZAVHeaderView::layoutWithFooterAndInputRow()
{
    QFETCH(QString, attributes);
    QFETCH(QString, children);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="20" cols="3" vertHeader="1" %1>)"
                                        R"(<H C="1" sz="4" T="Head"/>%2<I R="1" C="1" type="8" sz="4" T="a"/>)"
                                        R"(</Table></SubDisplay>)")
                             .arg(attributes, children)));
    auto *table = screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    QVERIFY(table);
    table->resize(400, 250);
    screen.rootWidget()->resize(420, 270);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    QHeaderView *header = table->horizontalHeader();
    QHeaderView *rows = table->verticalHeader();
    ZAVFrozenTableView *frozen = table->getFrozenTableView();
    QHeaderView *footer = table->getFooterView();
    // The height the input row takes from the list, 0 without one. With a row of 24 and a frame of
    // 1 that is 24 + 1 - 1 = 24.
    const int frozenHeight = frozen ? frozen->rowHeight(0) + frozen->frameWidth() - 1 : 0;
    const int footerHeight = footer ? footer->minimumHeight() : 0;
    const QRect viewport = table->viewport()->geometry();
    // The header on top, then the input row, the cells and the footer.
    ZAV_TRY_COMPARE(viewport.top(), header->geometry().bottom() + 1 + frozenHeight);
    if (frozen)
        QCOMPARE(frozen->geometry().top(), header->geometry().bottom() + 1);
    if (footer)
        QCOMPARE(footer->geometry().top(), viewport.bottom() + 1);
    // Below the cells there is room for the footer and nothing else: if the contents end at 248
    // and the footer is 20 high, the viewport ends at 228. The three columns must fit the width,
    // as a horizontal scroll bar would take its share here.
    QCOMPARE(table->contentsRect().bottom() - viewport.bottom() - footerHeight, 0);
    // The top corner stands beside the header, above the row header.
    QCOMPARE(table->getCornerButton()->geometry(), QRect(rows->x(), header->y(), rows->width(), header->height()));
    QVERIFY(table->getCornerButton()->isVisible());
    if (footer)
        QCOMPARE(table->getFooterCornerButton()->geometry(), QRect(rows->x(), footer->y(), rows->width(), footerHeight));
}

void TestZAVHeaderView::shiftClickAddsSortColumn()
{
    HeaderTable t;
    QVERIFY(t.build());
    QVERIFY(t.show());
    // The click lands 4 pixels inside the start of the section, clear of the marks at its end,
    // which would take it for themselves and not sort.
    auto click = [&](int section, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(t.header->viewport(), Qt::LeftButton, modifiers,
                          QPoint(t.header->sectionViewportPosition(section) + 4, t.header->height() / 2));
    };
    click(0, Qt::NoModifier);
    // Priorities count from 1.
    QCOMPARE(t.proxy()->getSortPriority(0), 1);
    click(2, Qt::ShiftModifier);
    // The column sorted first keeps its priority; the new one goes behind it.
    QCOMPARE(t.proxy()->getSortPriority(0), 1);
    QCOMPARE(t.proxy()->getSortPriority(2), 2);
    // Without Shift a click starts a new sort list.
    click(1, Qt::NoModifier);
    // Both earlier columns are gone, not just moved down.
    QCOMPARE(t.proxy()->getSortColumns().size(), 1);
    QCOMPARE(t.proxy()->getSortPriority(1), 1);
}

void TestZAVHeaderView::focusEntersInputRow()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="2" cols="3" input="1"><H C="1" sz="4" T="Head"/>)"
                         R"(<IR C="1" sz="2" T="r"/><IR C="2" type="2" sz="2" T="e"/><IR C="3" type="2" sz="2" T="f"/>)"
                         R"(<I R="1" C="1" sz="2" T="d"/><I R="1" C="2" type="2" sz="2" T="g"/>)"
                         R"(<I R="2" C="1" sz="2" T="h"/></Table></SubDisplay>)"));
    auto *table = screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    QVERIFY(table);
    ZAVFrozenTableView *frozen = table->getFrozenTableView();
    QVERIFY(frozen);
    // The input row hides what the list hides.
    table->hideColumn(2);
    QVERIFY(frozen->isColumnHidden(2));
    table->showColumn(2);
    // Set on the row itself as well, so that the steps below, which need column 2, do not depend
    // on how showing it in the list reaches the row.
    frozen->setColumnHidden(2, false);
    QWidget window;
    // Made before the table comes into the window, so that it stands in front of it in the focus
    // chain and the Tab below leads into the table.
    auto *before = new QLineEdit(&window);
    before->setGeometry(0, 0, 100, 20);
    screen.rootWidget()->setParent(&window);
    screen.rootWidget()->setGeometry(0, 30, 600, 300);
    table->setGeometry(0, 0, 580, 280);
    window.resize(620, 340);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, ZavTest::hangBoundMs()));
    // While a cell is edited the focus lies on the editor, so a widget inside the row's view
    // counts as the row.
    auto inFrozen = [frozen]() {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == frozen || frozen->isAncestorOf(focus));
    };
    before->setFocus();
    ZAV_TRY_VERIFY(before->hasFocus());
    // Tab into the table lands in the input row's first editable cell.
    QTest::keyClick(before, Qt::Key_Tab);
    ZAV_TRY_VERIFY(inFrozen());
    QCOMPARE(frozen->currentIndex().column(), 1);
    // Down hands the focus to the list, which keeps it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The key went to the widget that had the focus, possibly the editor of the cell, so Down has
    // to work from there and not only from the view.
    ZAV_TRY_VERIFY(!inFrozen());
    QVERIFY(table->hasFocus() || table->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(table->currentIndex().row(), 0);
    // Back from outside: the input row again, at its current cell.
    frozen->setCurrentIndex(frozen->model()->index(0, 2));
    before->setFocus();
    ZAV_TRY_VERIFY(before->hasFocus());
    // Making a cell current while the focus is elsewhere opens no editor. The editing found at the
    // end therefore comes from the focus.
    QVERIFY(!frozen->isEditing());
    table->setFocus(Qt::OtherFocusReason);
    ZAV_TRY_VERIFY(inFrozen());
    // The row keeps the cell it had; the way in with Tab would have started at column 1.
    QCOMPARE(frozen->currentIndex().column(), 2);
    QVERIFY(frozen->isEditing());
}

QTEST_MAIN(TestZAVHeaderView)

#include "tst_zavheaderview.moc"
