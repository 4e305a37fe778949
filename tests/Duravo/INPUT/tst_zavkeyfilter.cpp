// The key filter: listed keys become one signal whatever the modifiers, nothing else is touched.

#include "zavkeyfilter.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include "testsupport.h"

// Clicks one key per table row into a line edit that sits in a shown dialog beside a default
// button, with a ZAVKeyFilter installed on the edit. keys_data() supplies the filter's list, the
// key and the expected verdict; keys() checks the filter's signal and then, depending on the row,
// what the edit, button or dialog made of the key.
class tst_ZAVKeyFilter : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
};

void tst_ZAVKeyFilter::keys_data()
{
    QTest::addColumn<QList<QKeySequence>>("list");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("filtered");

    const QList<QKeySequence> enterReturn{QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)};
    QTest::newRow("Return is taken") << enterReturn << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter is taken") << enterReturn << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Shift+Return counts as Return") << enterReturn << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Return counts as Return") << enterReturn << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
    QTest::newRow("Escape passes") << enterReturn << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    QTest::newRow("an empty list filters nothing") << QList<QKeySequence>() << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    // The click is the very combination in the entry, Ctrl+F, and still no signal is expected.
    QTest::newRow("an entry with a modifier never matches")
        << QList<QKeySequence>{QKeySequence(Qt::CTRL + Qt::Key_F)} << int(Qt::Key_F) << int(Qt::ControlModifier) << false;
}

void tst_ZAVKeyFilter::keys()
{
    QFETCH(QList<QKeySequence>, list);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, filtered);

    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *edit = new QLineEdit(&dialog);
    auto *button = new QPushButton(QStringLiteral("default"), &dialog);
    // A Return that slipped past the filter could click this button, which gives the zero click
    // count below its meaning.
    button->setDefault(true);
    layout->addWidget(edit);
    layout->addWidget(button);
    auto *filter = new ZAVKeyFilter(list, &dialog);
    edit->installEventFilter(filter);
    dialog.show();
    // Key focus needs an active window; on a timeout QVERIFY leaves the function, so the row fails
    // here.
    QVERIFY(QTest::qWaitForWindowActive(&dialog, ZavTest::hangBoundMs()));
    edit->setFocus();

    QSignalSpy found(filter, &ZAVKeyFilter::signalFilteredKeyFound);
    QSignalSpy returns(edit, &QLineEdit::returnPressed);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(found.count(), filtered ? 1 : 0);
    if (filtered) {
        QCOMPARE(returns.count(), 0);
        QCOMPARE(clicked.count(), 0);
    } else if (key == Qt::Key_Escape) {
        // An unfiltered Escape must travel on from the edit to the dialog, which rejects once.
        QCOMPARE(rejected.count(), 1);
    } else if (key == Qt::Key_Return && modifiers == Qt::NoModifier) {
        // Only the empty-list row gets here; the Ctrl+F row is judged by the signal count alone.
        QCOMPARE(returns.count(), 1);
    }
}

QTEST_MAIN(tst_ZAVKeyFilter)
#include "tst_zavkeyfilter.moc"
