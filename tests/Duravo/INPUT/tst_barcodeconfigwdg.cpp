// The scanner settings panel: the rule text both ways, adding, removing and reordering rules, and
// which parts are enabled or marked as the switch and the fields change.

#include "barcodeconfigwdg.h"

#include <QAction>
#include <QGraphicsEffect>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

// Checks the scanner settings panel without showing it: rule text goes in through the setters, the
// table is changed through its model or the actions behind the tool buttons, and the text read
// back shows the result. A fresh BarcodeConfigWdg per test means no state passes from one test to
// the next. The helpers find the children by object name and dereference what they get, so
// renaming a child in the form crashes the tests instead of failing them.
class tst_BarcodeConfigWdg : public QObject
{
    Q_OBJECT

private slots:
    void ruleTextRoundTrip_data();
    void ruleTextRoundTrip();
    void loadingTwiceAddsNothing();
    void addAndReorder();
    void removeRows();
    void switchAndFields();

private:
    static QTableView *table(BarcodeConfigWdg &w) { return w.findChild<QTableView *>(QStringLiteral("tableViewSearchReplace")); }
    static QAction *action(BarcodeConfigWdg &w, const char *button)
    {
        return w.findChild<QToolButton *>(QLatin1String(button))->defaultAction();
    }
    // Gives -1 both for no selection and for several selected rows, so comparing with a row number
    // also proves that a single row is selected.
    static int selectedRow(BarcodeConfigWdg &w)
    {
        const QModelIndexList rows = table(w)->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
    static QString cell(BarcodeConfigWdg &w, int row, int column)
    {
        return table(w)->model()->index(row, column).data().toString();
    }
};

void tst_BarcodeConfigWdg::ruleTextRoundTrip_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<int>("rows");
    // #SEP# closes a field rather than standing between two: the text splits into 0x1D, -, Ctrl+M
    // and an empty field, two fields per rule, hence 2 rows.
    QTest::newRow("two rules, one with an empty replacement")
        << QStringLiteral("0x1D#SEP#-#SEP#Ctrl+M#SEP##SEP#") << 2;
    QTest::newRow("an empty text gives no rows") << QString() << 0;
    QTest::newRow("notation is kept as typed") << QStringLiteral("strg+j#SEP#0x41#SEP#") << 1;
}

void tst_BarcodeConfigWdg::ruleTextRoundTrip()
{
    QFETCH(QString, rules);
    QFETCH(int, rows);
    BarcodeConfigWdg w;
    w.setRuleConfiguration(rules);
    QCOMPARE(table(w)->model()->rowCount(), rows);
    QCOMPARE(w.getRuleConfiguration(), rules);
}

void tst_BarcodeConfigWdg::loadingTwiceAddsNothing()
{
    BarcodeConfigWdg w;
    w.setRuleConfiguration(QStringLiteral("a#SEP#b#SEP#"));
    // The table already holds a rule, so this second text is ignored as a whole: neither appended
    // nor put in place of the first.
    w.setRuleConfiguration(QStringLiteral("c#SEP#d#SEP#e#SEP#f#SEP#"));
    QCOMPARE(w.getRuleConfiguration(), QStringLiteral("a#SEP#b#SEP#"));
    // The pieces are a, b and c; c has no partner, which leaves the one pair a/b.
    QCOMPARE(w.convertToPairList(QStringLiteral("a#SEP#b#SEP#c")).size(), 1);
}

void tst_BarcodeConfigWdg::addAndReorder()
{
    BarcodeConfigWdg w;
    QAction *add = action(w, "btnAddRule");
    QAction *remove = action(w, "btnRemoveRule");
    QAction *up = action(w, "btnPrioUp");
    QAction *down = action(w, "btnPrioDown");
    QVERIFY(add->isEnabled());
    QVERIFY(!remove->isEnabled() && !up->isEnabled() && !down->isEnabled());

    add->trigger();
    QCOMPARE(selectedRow(w), 0);
    QVERIFY(remove->isEnabled());
    QVERIFY(!up->isEnabled());
    add->trigger();
    add->trigger();
    QCOMPARE(selectedRow(w), 2);
    QVERIFY(up->isEnabled() && !down->isEnabled());
    // An empty rule is still written as two closed empty fields, so three of them give six
    // separators and no row is lost on saving.
    QCOMPARE(w.getRuleConfiguration(), QStringLiteral("#SEP##SEP#").repeated(3));

    QAbstractItemModel *model = table(w)->model();
    // Different values in both columns make a move visible and show that search text and
    // replacement travel together.
    for (int row = 0; row < 3; ++row) {
        model->setData(model->index(row, 0), QStringLiteral("s%1").arg(row));
        model->setData(model->index(row, 1), QStringLiteral("r%1").arg(row));
    }
    // Rows is needed because selectedRows() reports a row only when its whole width is selected.
    table(w)->selectionModel()->setCurrentIndex(model->index(1, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(up->isEnabled() && down->isEnabled());
    // The selection follows the moved rule from row 1 to row 0, so triggering again would act on
    // the same rule.
    up->trigger();
    QCOMPARE(w.getRuleConfiguration(), QStringLiteral("s1#SEP#r1#SEP#s0#SEP#r0#SEP#s2#SEP#r2#SEP#"));
    QCOMPARE(selectedRow(w), 0);
    QVERIFY(!up->isEnabled() && down->isEnabled());

    // Two steps carry s1 from row 0 over s0 and then over s2 to the end, without selecting it
    // again in between.
    down->trigger();
    down->trigger();
    QCOMPARE(w.getRuleConfiguration(), QStringLiteral("s0#SEP#r0#SEP#s2#SEP#r2#SEP#s1#SEP#r1#SEP#"));
    QCOMPARE(selectedRow(w), 2);
    QVERIFY(up->isEnabled() && !down->isEnabled());
}

void tst_BarcodeConfigWdg::removeRows()
{
    BarcodeConfigWdg w;
    w.setRuleConfiguration(QStringLiteral("a#SEP#1#SEP#b#SEP#2#SEP#c#SEP#3#SEP#"));
    QAction *remove = action(w, "btnRemoveRule");
    QAbstractItemModel *model = table(w)->model();

    remove->trigger(); // nothing selected: nothing happens
    QCOMPARE(model->rowCount(), 3);

    table(w)->selectionModel()->setCurrentIndex(model->index(2, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    remove->trigger();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(selectedRow(w), 1); // the new last row

    // Removing the first of two rows leaves the selection at index 0, which now holds b; the next
    // removal therefore needs no new selection.
    table(w)->selectionModel()->setCurrentIndex(model->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    remove->trigger();
    QCOMPARE(cell(w, 0, 0), QStringLiteral("b"));
    QCOMPARE(selectedRow(w), 0);
    QVERIFY(!action(w, "btnPrioUp")->isEnabled() && !action(w, "btnPrioDown")->isEnabled());

    remove->trigger();
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!remove->isEnabled());
}

void tst_BarcodeConfigWdg::switchAndFields()
{
    BarcodeConfigWdg w;
    auto *prefix = w.findChild<QLineEdit *>(QStringLiteral("prefixLineEdit"));
    auto *suffix = w.findChild<QLineEdit *>(QStringLiteral("suffixLineEdit"));
    auto *rules = w.findChild<QWidget *>(QStringLiteral("RulesWdg"));
    // The mark for a missing entry is the field's graphics effect. The pointer is fetched once and
    // used to the end, so the panel has to keep this object and switch it on and off, not replace
    // it.
    auto *marker = suffix->graphicsEffect();
    QVERIFY(marker);

    // Switched off at first.
    QVERIFY(!w.isBarcodeConfigEnabled());
    QVERIFY(!prefix->isEnabled() && !suffix->isEnabled() && !rules->isEnabled());
    QVERIFY(!w.findChild<QLabel *>(QStringLiteral("PrefixLabel"))->isEnabled());
    QVERIFY(!marker->isEnabled());

    // With the prefix filled while the panel is still off, switching on leaves the suffix as the
    // one missing entry; that alone keeps the rules disabled.
    w.setPrefixConfiguration(QStringLiteral("0x02"));
    w.setBarcodeConfigEnabled(true);
    QVERIFY(prefix->isEnabled() && suffix->isEnabled());
    QVERIFY(!rules->isEnabled());
    QVERIFY(marker->isEnabled()); // the suffix is missing

    w.setSuffixConfiguration(QStringLiteral("Ctrl+M"));
    QVERIFY(!marker->isEnabled());
    QVERIFY(!rules->isEnabled()); // until the prefix changes or the switch is toggled

    w.setPrefixConfiguration(QStringLiteral("0x03"));
    QVERIFY(rules->isEnabled());
    QCOMPARE(w.getPrefixConfiguration(), QStringLiteral("0x03"));
    QCOMPARE(w.getSuffixConfiguration(), QStringLiteral("Ctrl+M"));

    w.setBarcodeConfigEnabled(false);
    QVERIFY(!rules->isEnabled() && !prefix->isEnabled());
    QVERIFY(!marker->isEnabled());
}

QTEST_MAIN(tst_BarcodeConfigWdg)
#include "tst_barcodeconfigwdg.moc"
