// The direct-input line with its completer: a literal, case-insensitive substring filter, Return
// and Escape with the list open, Alt and Shift, the reported menu number and the typed text kept.

#include "zavcompleter.h"
#include "zavcompleterlineedit.h"
#include "zavkeyboardbuffer.h"
#include "zavkeyboardbutton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedPointer>
#include <QXmlAttributes>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include "testsupport.h"
#include "xkeyboard.h"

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
    void returnWithTheListClosedOpensNoList();
    void pressReachingTheClosedListActsOnTheKey();
    void onScreenKeyWithTheListOpen_data();
    void onScreenKeyWithTheListOpen();
    void onScreenKeyWithTheListOpenOnAnXDisplay_data();
    void onScreenKeyWithTheListOpenOnAnXDisplay();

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
    // Without a window manager on X nobody else gives the window the keyboard.
    window->activateWindow();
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
    // The real key comes to the list, which hands it to the field: the field leaves it to the
    // list, which closes.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    escape.accept();
    QApplication::sendEvent(completer->popup(), &escape);
    QVERIFY(!escape.isAccepted());
    QVERIFY(!completer->popup()->isVisible());
    // Sent to the field itself (an on-screen key), it goes on to the list the same way, and no
    // further: the field's window does not get it.
    QTest::keyClick(line, Qt::Key_V);
    ZAV_TRY_VERIFY(completer->popup()->isVisible());
    QKeyEvent sent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    sent.ignore();
    QApplication::sendEvent(line, &sent);
    QVERIFY(sent.isAccepted());
    QVERIFY(!completer->popup()->isVisible());
    QCOMPARE(line->text(), QStringLiteral("inv"));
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

// Return or Enter with the list closed (Escape closed it) goes to the field and opens no list: a
// list left open after the field sent its text would take the user's next click. Nor does a
// second Escape open the list the first one closed: the open list would take the user's next key
// (the direct input's Alt+D would only close it instead of going back to the screen).
void TestZAVCompleter::returnWithTheListClosedOpensNoList()
{
    QTest::keyClicks(line, QStringLiteral("rec"));
    ZAV_TRY_VERIFY(completer->popup()->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Escape);
    QVERIFY(!completer->popup()->isVisible());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(line, key);
        QVERIFY2(!completer->popup()->isVisible(), qPrintable(QKeySequence(key).toString()));
    }
    QCOMPARE(line->text(), QStringLiteral("rec"));
}

// A press the list got as it closed acts on the on-screen key under it: the list held the pointer
// as the press was made, and Qt closed the list (the program seemed to lose the keyboard) before
// the press came in.
void TestZAVCompleter::pressReachingTheClosedListActsOnTheKey()
{
    window->resize(400, 300);
    auto *key = new ZAVKeyboardButton(window);
    QXmlAttributes attributes;
    attributes.append(QStringLiteral("value"), QString(), QStringLiteral("value"), QStringLiteral("2"));
    attributes.append(QStringLiteral("lang"), QString(), QStringLiteral("lang"), QStringLiteral("ENU"));
    key->applyXMLAttributes(QStringLiteral("Key"), attributes, nullptr, QString());
    key->slotSetLanguage(QStringLiteral("ENU"));
    key->setGeometry(300, 240, 80, 40);
    key->show();
    QAbstractItemView *list = completer->popup();
    QTest::keyClicks(line, QStringLiteral("rec"));
    ZAV_TRY_VERIFY(list->isVisible());
    list->hide();
    QSignalSpy clicked(key, &QAbstractButton::clicked);
    const QPoint at = key->mapToGlobal(key->rect().center());
    QCOMPARE(QApplication::widgetAt(at), key);
    QMouseEvent press(QEvent::MouseButtonPress, list->mapFromGlobal(at), at, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    QCOMPARE(clicked.count(), 1);
    ZAV_TRY_COMPARE(line->text(), QStringLiteral("rec2"));
}

// An on-screen keyboard is typed on with the pointer while the list is open, as the real keyboard
// is: a digit goes into the field and filters the list anew, the check mark (Enter) chooses the
// current entry and closes the list, Escape closes it, and the next click reaches what it is
// aimed at. The keyboard is a window of its own (as a floating keyboard) or lies in the field's
// window; its keys type into the field straight or through the session's keyboard buffer. Run on
// an X display, where the list holds the pointer, by the function below.
void TestZAVCompleter::onScreenKeyWithTheListOpen_data()
{
    QTest::addColumn<bool>("keyboardWindow");
    QTest::addColumn<bool>("buffered");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("chosen");
    const QString enter = QStringLiteral("Enter");
    const QString escape = QStringLiteral("Escape");
    QTest::newRow("the check mark on a keyboard window") << true << false << enter << QStringLiteral("110");
    QTest::newRow("the check mark on a keyboard in the window") << false << false << enter << QStringLiteral("110");
    QTest::newRow("the check mark through the keyboard buffer") << true << true << enter << QStringLiteral("110");
    QTest::newRow("Escape on a keyboard window") << true << false << escape << QString();
    QTest::newRow("Escape through the keyboard buffer") << true << true << escape << QString();
}

void TestZAVCompleter::onScreenKeyWithTheListOpen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (onScreenKeyWithTheListOpenOnAnXDisplay)");
    QFETCH(bool, keyboardWindow);
    QFETCH(bool, buffered);
    QFETCH(QString, last);
    QFETCH(QString, chosen);
    auto *model = new QStandardItemModel(window);
    for (const auto &[caption, number] : {std::pair{"10 Goods receipt", "110"}, std::pair{"11 Stock", "120"},
                                         std::pair{"31 Inventory", "400"}}) {
        auto *item = new QStandardItem(QString::fromLatin1(caption));
        item->setData(QString::fromLatin1(number), Qt::UserRole);
        model->appendRow(item);
    }
    completer->setSourceModel(model);
    // As the session does: the buffer filters the field's keys and types them into the focus widget.
    ZAVKeyboardBuffer buffer(QStringLiteral("S1"));
    if (buffered)
        line->installEventFilter(&buffer);
    QScopedPointer<QWidget> ownWindow;
    QWidget *keyboard = nullptr;
    if (keyboardWindow) {
        ownWindow.reset(new QWidget(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus));
        keyboard = ownWindow.data();
    } else {
        keyboard = new QWidget(window);
    }
    auto *layout = new QHBoxLayout(keyboard);
    const QStringList values{QStringLiteral("1"), QStringLiteral("0"), last};
    QList<ZAVKeyboardButton *> keys;
    for (const QString &value : values) {
        auto *key = new ZAVKeyboardButton(keyboard);
        QXmlAttributes attributes;
        attributes.append(QStringLiteral("value"), QString(), QStringLiteral("value"), value);
        attributes.append(QStringLiteral("T"), QString(), QStringLiteral("T"), value);
        attributes.append(QStringLiteral("lang"), QString(), QStringLiteral("lang"), QStringLiteral("ENU"));
        key->applyXMLAttributes(QStringLiteral("Key"), attributes, nullptr, QString());
        key->slotSetLanguage(QStringLiteral("ENU"));
        key->setMinimumSize(80, 40);
        layout->addWidget(key);
        keys << key;
    }
    auto *other = new QPushButton(QStringLiteral("Other"), window);
    QSignalSpy otherClicked(other, &QPushButton::clicked);
    window->resize(400, 300);
    window->move(20, 20);
    line->setGeometry(10, 10, 200, 24);
    other->setGeometry(10, 266, 100, 24);
    other->show();
    if (keyboardWindow) {
        keyboard->move(20, 400);
        keyboard->show();
        QVERIFY(QTest::qWaitForWindowExposed(keyboard, ZavTest::hangBoundMs()));
    } else {
        keyboard->setGeometry(10, 200, 380, 60);
        keyboard->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    ZAV_TRY_VERIFY(line->hasFocus());
    QSignalSpy spy(completer, &ZAVCompleter::menuNrActivated);
    QAbstractItemView *list = completer->popup();
    const auto press = [](QWidget *widget) {
        return ZavTest::xClickAt(widget->mapToGlobal(widget->rect().center()));
    };
    // The first key opens the list, which takes the keyboard: X tells the field's window that it
    // lost the keyboard and the list that it got it. Qt closes every open list when its program
    // has no window with the keyboard for 100 ms after such a loss; a click made while this
    // thread waits for xdotool between the two news (the thread busy, the time running) closed
    // the list as the press came in. So the keys are clicked once the list has the keyboard by
    // Qt's reckoning. Where the list closed all the same (the second news more than 100 ms late on
    // a loaded machine), the user sees it go and types the key again; so does the test.
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        line->clear();
        QVERIFY(press(keys[0]));
        ZAV_TRY_COMPARE(line->text(), QStringLiteral("1"));
        ZAV_TRY_VERIFY(!list->isVisible() || QGuiApplication::focusWindow() == list->windowHandle());
        open = list->isVisible();
    }
    QVERIFY2(open, "the list did not stay open in three tries");
    QCOMPARE(completer->completionModel()->rowCount(), 3);
    for (QWidget *key : qAsConst(keys))
        QVERIFY(!list->geometry().intersects(QRect(key->mapToGlobal(QPoint()), key->size())));
    QVERIFY(!list->geometry().intersects(QRect(other->mapToGlobal(QPoint()), other->size())));

    // A digit: typed into the field, the list filtered anew and still open.
    QVERIFY(press(keys[1]));
    ZAV_TRY_COMPARE(line->text(), QStringLiteral("10"));
    ZAV_TRY_COMPARE(completer->completionModel()->rowCount(), 1);
    QVERIFY(list->isVisible());
    QCOMPARE(list->currentIndex().row(), 0);

    // The check mark chooses the entry, Escape chooses none; either closes the list.
    QVERIFY(press(keys[2]));
    ZAV_TRY_VERIFY(!list->isVisible());
    if (!chosen.isEmpty())
        ZAV_TRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.count(), chosen.isEmpty() ? 0 : 1);
    if (!chosen.isEmpty())
        QCOMPARE(spy.at(0).at(0).toString(), chosen);
    QCOMPARE(line->text(), QStringLiteral("10"));

    // The next click reaches what it is aimed at, and no list comes back.
    QVERIFY(press(other));
    ZAV_TRY_COMPARE(otherClicked.count(), 1);
    QVERIFY(!list->isVisible());
    QCOMPARE(spy.count(), chosen.isEmpty() ? 0 : 1);
}

void TestZAVCompleter::onScreenKeyWithTheListOpenOnAnXDisplay_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("without a window manager") << false;
    QTest::newRow("with openbox") << true;
}

void TestZAVCompleter::onScreenKeyWithTheListOpenOnAnXDisplay()
{
    QFETCH(bool, windowManager);
    bool skipped = false;
    const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral("onScreenKeyWithTheListOpen"), &skipped,
                                                       QSize(800, 600), windowManager);
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

QTEST_MAIN(TestZAVCompleter)
#include "tst_zavcompleter.moc"
