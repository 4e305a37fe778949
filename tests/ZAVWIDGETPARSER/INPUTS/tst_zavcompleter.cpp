// The direct-input line with its completer: a literal, case-insensitive substring filter, Return
// and Escape with the list open, Alt and Shift, the reported menu number and the typed text kept.

#include "zavcompleter.h"
#include "zavcompleterlineedit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include "testsupport.h"

class TestZAVCompleter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filter_data();
    void filter();
    void emptyTextHidesTheList();
    void returnReportsTheFirstMatch();
    void escapeIsLeftToTheList();
    void modifiers_data();
    void modifiers();
    void chosenByMouseKeepsTheText();
    void detachedBehavesLikeAField();

private:
    QStandardItemModel *menuModel();
    QWidget *window = nullptr;
    ZAVCompleterLineEdit *line = nullptr;
    ZAVCompleter *completer = nullptr;
};

QStandardItemModel *TestZAVCompleter::menuModel()
{
    auto *model = new QStandardItemModel(window);
    const QList<QPair<QString, QString>> entries{{QStringLiteral("Goods receipt"), QStringLiteral("110")},
                                                 {QStringLiteral("Receipt (manual)"), QStringLiteral("120")},
                                                 {QStringLiteral("Stock transfer"), QStringLiteral("200")},
                                                 {QStringLiteral("RECEIVING area"), QStringLiteral("300")},
                                                 {QStringLiteral("Inventory"), QStringLiteral("400")}};
    for (const auto &entry : entries) {
        auto *item = new QStandardItem(entry.first);
        item->setData(entry.second, Qt::UserRole);
        model->appendRow(item);
    }
    return model;
}

void TestZAVCompleter::init()
{
    window = new QWidget;
    line = new ZAVCompleterLineEdit(window);
    line->setObjectName(QStringLiteral("mDirectLine"));
    completer = new ZAVCompleter(window);
    completer->setSourceModel(menuModel());
    line->setCompleter(completer);
    window->resize(400, 40);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    line->setFocus();
    ZAV_TRY_VERIFY(line->hasFocus());
}

void TestZAVCompleter::cleanup()
{
    delete window;
    window = nullptr;
}

void TestZAVCompleter::filter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("substring in any case") << "rec"
                                           << QStringList{"Goods receipt", "Receipt (manual)", "RECEIVING area"};
    QTest::newRow("in the middle") << "ansf" << QStringList{"Stock transfer"};
    QTest::newRow("brackets literally") << "(man" << QStringList{"Receipt (manual)"};
    QTest::newRow("a dot is no wildcard") << "re.e" << QStringList{};
}

void TestZAVCompleter::filter()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);

    QTest::keyClicks(line, typed);
    QCOMPARE(line->text(), typed);
    QAbstractItemModel *model = completer->completionModel();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data().toString();
    QCOMPARE(texts, shown);
    QCOMPARE(completer->popup()->minimumWidth(), 350);
}

void TestZAVCompleter::emptyTextHidesTheList()
{
    QTest::keyClicks(line, QStringLiteral("in"));
    ZAV_TRY_VERIFY(completer->popup()->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Backspace);
    QTest::keyClick(completer->popup(), Qt::Key_Backspace);
    QCOMPARE(line->text(), QString());
    ZAV_TRY_VERIFY(!completer->popup()->isVisible());
}

void TestZAVCompleter::returnReportsTheFirstMatch()
{
    QSignalSpy spy(completer, &ZAVCompleter::menuNrActivated);
    QTest::keyClicks(line, QStringLiteral("REC"));
    ZAV_TRY_VERIFY(completer->popup()->isVisible());
    QCOMPARE(completer->popup()->currentIndex().row(), 0);
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("110"));
    QVERIFY(!completer->popup()->isVisible());
    QCOMPARE(line->text(), QStringLiteral("REC"));
}

void TestZAVCompleter::escapeIsLeftToTheList()
{
    QTest::keyClicks(line, QStringLiteral("in"));
    ZAV_TRY_VERIFY(completer->popup()->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    escape.accept();
    QApplication::sendEvent(line, &escape);
    QVERIFY(!escape.isAccepted());
}

void TestZAVCompleter::modifiers_data()
{
    QTest::addColumn<int>("modifier");
    QTest::addColumn<bool>("visible");

    QTest::newRow("Alt hides") << int(Qt::AltModifier) << false;
    QTest::newRow("Meta hides") << int(Qt::MetaModifier) << false;
    QTest::newRow("Shift refilters") << int(Qt::ShiftModifier) << true;
}

void TestZAVCompleter::modifiers()
{
    QFETCH(int, modifier);
    QFETCH(bool, visible);

    QTest::keyClicks(line, QStringLiteral("stock"));
    ZAV_TRY_VERIFY(completer->popup()->isVisible());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_T, Qt::KeyboardModifiers(modifier), QStringLiteral(" "));
    QApplication::sendEvent(line, &key);
    QCOMPARE(completer->popup()->isVisible(), visible);
}

void TestZAVCompleter::chosenByMouseKeepsTheText()
{
    QSignalSpy spy(completer, &ZAVCompleter::menuNrActivated);
    QTest::keyClicks(line, QStringLiteral("inv"));
    ZAV_TRY_VERIFY(completer->popup()->isVisible());
    const QModelIndex first = completer->completionModel()->index(0, 0);
    // What the list does on a click: it reports the chosen entry through both signals.
    emit completer->activated(first);
    emit completer->activated(first.data().toString());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("400"));
    QCOMPARE(line->text(), QStringLiteral("inv"));
    QCOMPARE(line->selectedText(), QStringLiteral("inv"));
}

void TestZAVCompleter::detachedBehavesLikeAField()
{
    line->setCompleter(nullptr);
    QTest::keyClicks(line, QStringLiteral("rec"));
    QCOMPARE(line->text(), QStringLiteral("rec"));
    QVERIFY(!completer->popup()->isVisible());
    // The source model replaced: the old filter goes later, the new one filters.
    QPointer<QSortFilterProxyModel> old = completer->proxy();
    completer->setSourceModel(menuModel());
    ZAV_TRY_VERIFY(old.isNull());
    line->setCompleter(completer);
    line->clear();
    QTest::keyClicks(line, QStringLiteral("goods"));
    QCOMPARE(completer->completionModel()->rowCount(), 1);
}

QTEST_MAIN(TestZAVCompleter)
#include "tst_zavcompleter.moc"
