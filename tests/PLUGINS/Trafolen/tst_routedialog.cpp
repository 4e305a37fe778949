// The route dialog: both directions side by side, the rating check, lengths in the dialog's
// notation, the arrow copies, the entries of each side and the copy of another route.
#include "addtransportmdialog.h"
#include "copytabledialog.h"
#include "routedialog.h"
#include "tlsdataloader.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace TrafolenTest;

// Opens the dialog on a route from a small quadrant and checks what it shows, what it refuses and
// what it writes. The fields without a suffix belong to the route itself and those ending in 2 to
// its reverse route. Field values reach the two routes when accept() passes its rating check,
// while copied, added, edited or deleted entries change the routes at once. init() has to set the
// current company before the dialog is made. Nested dialogs and message boxes are answered by
// functions installed through the hooks.
class tst_RouteDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newRouteOpensWithZero();
    void ratingCheck_data();
    void ratingCheck();
    void lengths_data();
    void lengths();
    void offsetsTakeFiveDigits();
    void arrowCopies();
    void entries();
    void copyOtherRoute();
    void routeWithoutPoints();

private:
    Route *makeRoute(const QString &from, const QString &to, int state);
    // This and the next two helpers find a widget by its object name. A wrong name gives a null
    // pointer, which the tests would then use unchecked.
    QLineEdit *edit(const char *name) const { return mDialog->findChild<QLineEdit *>(QLatin1String(name)); }
    QCheckBox *check(const char *name) const { return mDialog->findChild<QCheckBox *>(QLatin1String(name)); }
    QTableWidget *table(const char *name) const { return mDialog->findChild<QTableWidget *>(QLatin1String(name)); }

    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<RouteDialog> mDialog;
    // Plain pointers to objects handed on through addCompany() and addQuadrant(). They aren't
    // deleted here and may be used only between init() and cleanup(); each init() sets them anew.
    Company *mCompany = nullptr;
    Quadrant *mQuadrant = nullptr;
    QStringList mBoxes;
};

void tst_RouteDialog::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    mCompany = new Company;
    mCompany->setKey(QStringLiteral("K01F01"));
    mQuadrant = new Quadrant;
    mQuadrant->setKey(QStringLiteral("Q1"));
    mCompany->addQuadrant(mQuadrant);
    mStore->addCompany(mCompany);
    mStore->setCurrentCompany(mCompany->key());
    for (const char *key : {"A", "B", "C", "D"})
        waypoint(mQuadrant, QLatin1String(key), 1);
    mBoxes.clear();
    TLSDataLoader::setPause([](int) {});
    // Records each box and answers Ok, so that a failed check can be seen in mBoxes and doesn't
    // wait for a click.
    TrafolenHooks::setBoxRunner([this](QMessageBox &box) {
        mBoxes << box.text();
        return int(QMessageBox::Ok);
    });
    mDialog = std::make_unique<RouteDialog>();
}

// The dialog may still refer to a route of the store, so it is destroyed before the store. The
// hooks are reset while mBoxes, which the box runner fills, still exists.
void tst_RouteDialog::cleanup()
{
    mDialog.reset();
    TrafolenHooks::reset();
    TLSDataLoader::setPause({});
    mStore.reset();
    mConfigs.reset();
}

// Sets the state on both directions, because the dialog shows and saves both. The state decides
// how the dialog starts: with New the number fields open at 0 and accept() asks for a rating, with
// Unchanged a test can accept without typing one.
Route *tst_RouteDialog::makeRoute(const QString &from, const QString &to, int state)
{
    Route *r = route(mQuadrant, {mQuadrant->waypoint(from), mQuadrant->waypoint(to)});
    r->setState(state);
    r->reverseRoute()->setState(state);
    return r;
}

void tst_RouteDialog::newRouteOpensWithZero()
{
    Route *r = makeRoute(QStringLiteral("A"), QStringLiteral("B"), TLSObject::New);
    mDialog->setRoute(r);
    mDialog->show();
    // The label is the start point, a message id and the end point. No translator is installed in
    // this file, so the id itself is shown. The second label has the points swapped.
    QCOMPARE(mDialog->findChild<QLabel *>(QStringLiteral("labelKey"))->text(), QStringLiteral("A PGM2784 B"));
    QCOMPARE(mDialog->findChild<QLabel *>(QStringLiteral("labelKey2"))->text(), QStringLiteral("B PGM2784 A"));
    for (const char *name : {"lineRating", "lineRating2", "lineOffset", "lineOffset2", "lineLength", "lineLength2"})
        QCOMPARE(edit(name)->text(), QStringLiteral("0"));
    QVERIFY(check("checkActive")->isChecked());
    mDialog->accept();
    // Both sides are active with a rating of 0, yet only one box comes up, and the dialog stays
    // open for a correction.
    QCOMPARE(mBoxes, QStringList{"KRT2036"});
    QVERIFY(mDialog->isVisible());
    edit("lineRating")->setText(QStringLiteral("120"));
    mDialog->accept();
    // The left side has 120 by now, but the right one is still active with 0, so the second
    // accept() is refused as well.
    QCOMPARE(mBoxes.size(), 2);
    // The side with rating 0 made inactive: both may go.
    check("checkActive2")->setChecked(false);
    mDialog->accept();
    QCOMPARE(mDialog->result(), int(QDialog::Accepted));
    QCOMPARE(r->rating(), 120);
    QVERIFY(!r->reverseRoute()->isActive());
    // Making a side inactive lets its 0 through; the value is stored as it is.
    QCOMPARE(r->reverseRoute()->rating(), 0);
}

void tst_RouteDialog::ratingCheck_data()
{
    QTest::addColumn<QString>("rating");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("an active side with rating 0") << "0" << true << false;
    QTest::newRow("an active side with an empty rating") << "" << true << false;
    // The rating is needed only on an active side, which is why the same 0 passes here and fails
    // in the first row.
    QTest::newRow("an inactive side may keep 0") << "0" << false << true;
    QTest::newRow("an active side with a rating") << "7" << true << true;
}

void tst_RouteDialog::ratingCheck()
{
    QFETCH(QString, rating);
    QFETCH(bool, active);
    QFETCH(bool, accepted);
    Route *r = makeRoute(QStringLiteral("A"), QStringLiteral("B"), TLSObject::Unchanged);
    // The left side gets a valid rating, so a refusal can only come from the right side, which the
    // rows vary.
    r->setRating(50);
    mDialog->setRoute(r);
    mDialog->show();
    edit("lineRating2")->setText(rating);
    check("checkActive2")->setChecked(active);
    mDialog->accept();
    QCOMPARE(mDialog->isVisible(), !accepted);
    QCOMPARE(mBoxes, accepted ? QStringList() : QStringList{"KRT2036"});
    // Nothing is written while the check fails.
    QCOMPARE(r->reverseRoute()->isActive(), accepted ? active : true);
}

void tst_RouteDialog::lengths_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("length");
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("German decimal comma") << german << "12,5" << 12.5;
    // In C notation this text would be 1.5. The expected 1500 shows that the dialog's own locale
    // wins when both can read the text.
    QTest::newRow("German group separator") << german << "1.500" << 1500.0;
    QTest::newRow("German as the dialog shows it") << german << "1.500,000" << 1500.0;
    // Not a valid German number, so it is read in C notation: 2.5 times 10 is 25.
    QTest::newRow("C notation in a German dialog") << german << "2.5e1" << 25.0;
    QTest::newRow("C decimal point") << QLocale::c() << "12.5" << 12.5;
    // A text that can't be read gives 0 and is no reason to refuse; lengths() expects the dialog
    // to be accepted in this row too.
    QTest::newRow("C with a decimal comma reads nothing") << QLocale::c() << "12,5" << 0.0;
    QTest::newRow("zero stays zero") << german << "0" << 0.0;
}

void tst_RouteDialog::lengths()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(double, length);
    Route *r = makeRoute(QStringLiteral("A"), QStringLiteral("B"), TLSObject::Unchanged);
    r->setLength(1234.5);
    // Set before setRoute(), so that the length is written into the field in this notation.
    mDialog->setLocale(locale);
    mDialog->setRoute(r);
    mDialog->show();
    // Three decimals in the dialog's locale: 1234.5 is shown as 1.234,500 in German and as
    // 1234.500 in C.
    QCOMPARE(edit("lineLength")->text(), locale.toString(1234.5, 'f', 3));
    edit("lineLength")->setText(typed);
    mDialog->accept();
    QCOMPARE(mDialog->result(), int(QDialog::Accepted));
    QCOMPARE(r->length(), length);
    // Typing a length on the left must not touch the other direction, which keeps its 0.
    QCOMPARE(r->reverseRoute()->length(), 0.0);
}

void tst_RouteDialog::offsetsTakeFiveDigits()
{
    Route *r = makeRoute(QStringLiteral("A"), QStringLiteral("B"), TLSObject::Unchanged);
    mDialog->setRoute(r);
    mDialog->show();
    for (const char *name : {"lineOffset", "lineOffset2"}) {
        QLineEdit *offset = edit(name);
        QString text = QStringLiteral("99999");
        int pos = 0;
        // The validator is asked directly, because setText() doesn't run it. The length limit has
        // to be checked too: setText() would cut a longer text without a word.
        QCOMPARE(offset->validator()->validate(text, pos), QValidator::Acceptable);
        QVERIFY(offset->maxLength() >= 5);
        offset->setText(text);
    }
    mDialog->accept();
    QCOMPARE(r->offset(), 99999);
    QCOMPARE(r->reverseRoute()->offset(), 99999);
}

void tst_RouteDialog::arrowCopies()
{
    Route *r = makeRoute(QStringLiteral("A"), QStringLiteral("B"), TLSObject::Unchanged);
    r->setDescription(QStringLiteral("hin"));
    r->reverseRoute()->setDescription(QStringLiteral("zurück"));
    TransportMean stap;
    stap.setKey(QStringLiteral("STAP"));
    stap.setRating(70);
    stap.setState(TLSObject::Unchanged);
    // Each direction starts with an entry the other one lacks, STAP here and FORK on the way back,
    // so both arrows have something to carry over.
    r->addTransportMean(&stap, false);
    TransportMean fork;
    fork.setKey(QStringLiteral("FORK"));
    fork.setState(TLSObject::Unchanged);
    r->reverseRoute()->addTransportMean(&fork, false);
    mDialog->setRoute(r);
    mDialog->show();
    edit("lineRating")->setText(QStringLiteral("150"));
    edit("lineOffset")->setText(QStringLiteral("20"));
    check("checkActive")->setChecked(false);
    // Copies from left to right what the fields hold now, without a save first: 150, 20 and the
    // cleared check box. The description is left out, so the right side keeps its own.
    mDialog->findChild<QPushButton *>(QStringLiteral("copyTo"))->click();
    QCOMPARE(edit("lineRating2")->text(), QStringLiteral("150"));
    QCOMPARE(edit("lineOffset2")->text(), QStringLiteral("20"));
    QVERIFY(!check("checkActive2")->isChecked());
    QCOMPARE(edit("lineDescription2")->text(), QStringLiteral("zurück"));
    // The entry is in the reverse route before accept() is called. It is New there although it is
    // Unchanged on the left, because this direction has never stored it; the rating of 70 comes
    // along.
    QCOMPARE(r->reverseRoute()->transportMean(QStringLiteral("STAP"))->state(), int(TLSObject::New));
    QCOMPARE(r->reverseRoute()->transportMean(QStringLiteral("STAP"))->rating(), 70);
    // FORK was there and STAP has joined it: the arrow adds entries and doesn't remove the ones
    // the left side lacks.
    QCOMPARE(table("tableTransportmeans2")->rowCount(), 2);

    edit("lineLength2")->setText(QStringLiteral("7.000"));
    // The other direction by the same rules: the length goes over as text, and FORK arrives on the
    // left as a New entry beside STAP.
    mDialog->findChild<QPushButton *>(QStringLiteral("copyFrom"))->click();
    QCOMPARE(edit("lineLength")->text(), QStringLiteral("7.000"));
    QCOMPARE(r->transportMean(QStringLiteral("FORK"))->state(), int(TLSObject::New));
    QCOMPARE(table("tableTransportmeans")->rowCount(), 2);
}

void tst_RouteDialog::entries()
{
    auto *master = new TransportMean;
    master->setKey(QStringLiteral("AGV"));
    // The add dialog offers the company's transport means. AGV is the only one, so row 0 in the
    // runner below is AGV.
    mCompany->addTransportMean(master);
    Route *r = makeRoute(QStringLiteral("A"), QStringLiteral("B"), TLSObject::Unchanged);
    TransportMean stored;
    stored.setKey(QStringLiteral("AGV"));
    stored.setRating(40);
    stored.setState(TLSObject::Unchanged);
    r->reverseRoute()->addTransportMean(&stored, false);
    int runs = 0;
    // Plays the user for both uses of the dialog. When adding, it picks row 0 and types a rating
    // of 80; when editing, the mean is fixed and only the offset is set to 55. The counter shows
    // whether a dialog was opened at all.
    TrafolenHooks::setDialogRunner([&](QDialog &dialog) {
        ++runs;
        auto *choice = qobject_cast<AddTransportMDialog *>(&dialog);
        dialog.show();
        if (!choice->editMode()) {
            choice->table()->selectRow(0);
            choice->findChild<QLineEdit *>(QStringLiteral("lineRating"))->setText(QStringLiteral("80"));
        } else {
            choice->findChild<QLineEdit *>(QStringLiteral("lineOffset"))->setText(QStringLiteral("55"));
        }
        choice->accept();
        return dialog.result();
    });
    mDialog->setRoute(r);
    mDialog->show();
    // Edit and delete without a row do nothing.
    mDialog->editTransportM();
    mDialog->delTransportM();
    QCOMPARE(runs, 0);

    mDialog->addTransportM();
    QCOMPARE(r->transportMean(QStringLiteral("AGV"))->rating(), 80);
    // The left side had no AGV, so the entry is New.
    QCOMPARE(r->transportMean(QStringLiteral("AGV"))->state(), int(TLSObject::New));
    QCOMPARE(table("tableTransportmeans")->item(0, 1)->text(), QStringLiteral("80"));
    // Added on the right where the key is stored: the entry becomes modified.
    mDialog->addTransportM2();
    QCOMPARE(r->reverseRoute()->transportMean(QStringLiteral("AGV"))->state(), int(TLSObject::Modified));
    // Put back by hand, since the add has already made the entry Modified. Only then does the
    // check after the edit show that the edit sets the state itself.
    r->reverseRoute()->transportMean(QStringLiteral("AGV"))->setState(TLSObject::Unchanged);
    table("tableTransportmeans2")->setCurrentCell(0, 0);
    mDialog->editTransportM2();
    QCOMPARE(r->reverseRoute()->transportMean(QStringLiteral("AGV"))->offset(), 55);
    QCOMPARE(r->reverseRoute()->transportMean(QStringLiteral("AGV"))->state(), int(TLSObject::Modified));
    QCOMPARE(table("tableTransportmeans2")->item(0, 2)->text(), QStringLiteral("55"));
    // A delete leaves the route at once and stays after Cancel.
    table("tableTransportmeans")->setCurrentCell(0, 0);
    mDialog->delTransportM();
    QVERIFY(!r->transportMean(QStringLiteral("AGV")));
    QCOMPARE(table("tableTransportmeans")->rowCount(), 0);
    mDialog->reject();
    QVERIFY(!r->transportMean(QStringLiteral("AGV")));
    // The delete worked on the left side only; the entry with the same key on the way back is
    // still there.
    QVERIFY(r->reverseRoute()->transportMean(QStringLiteral("AGV")));
}

void tst_RouteDialog::copyOtherRoute()
{
    // The source gets values that differ from those of a fresh route, the inactive flag included,
    // so that each copied field can be seen on the target.
    Route *source = makeRoute(QStringLiteral("C"), QStringLiteral("D"), TLSObject::Unchanged);
    source->setDescription(QStringLiteral("Vorlage"));
    source->setRating(33);
    source->setOffset(44);
    source->setLength(55.5);
    source->setActive(false);
    TransportMean stap;
    stap.setKey(QStringLiteral("STAP"));
    stap.setRating(9);
    source->addTransportMean(&stap, false);
    Route *r = makeRoute(QStringLiteral("A"), QStringLiteral("B"), TLSObject::Unchanged);
    TransportMean stored;
    stored.setKey(QStringLiteral("STAP"));
    stored.setState(TLSObject::Unchanged);
    // The target already holds STAP, which the source has too, and FORK, which it doesn't have.
    // This covers both an entry that is overwritten and one that must survive.
    r->reverseRoute()->addTransportMean(&stored, false);
    TransportMean other;
    other.setKey(QStringLiteral("FORK"));
    r->reverseRoute()->addTransportMean(&other, false);
    QStringList listed;
    // Notes the key of each offered route and selects CD. The copy dialog fills its table when
    // shown, so the rows are read after show().
    TrafolenHooks::setDialogRunner([&](QDialog &dialog) {
        auto *copy = qobject_cast<CopyTableDialog *>(&dialog);
        dialog.show();
        QTableWidget *routes = copy->routeTable();
        for (int row = 0; row < routes->rowCount(); ++row) {
            listed << routes->item(row, 1)->text();
            if (routes->item(row, 1)->text() == QLatin1String("CD"))
                routes->selectRow(row);
        }
        copy->accept();
        return dialog.result();
    });
    mDialog->setRoute(r);
    mDialog->show();
    mDialog->copyRoute2();
    listed.sort();
    // Forward routes only.
    QCOMPARE(listed, (QStringList{"AB", "CD"}));
    // There is no accept() before these checks: the copy goes straight into the reverse route, and
    // Cancel would come too late for it.
    Route *back = r->reverseRoute();
    QCOMPARE(back->description(), QStringLiteral("Vorlage"));
    QCOMPARE(back->rating(), 33);
    QCOMPARE(back->offset(), 44);
    QCOMPARE(back->length(), 55.5);
    QVERIFY(!back->isActive());
    QCOMPARE(back->transportMean(QStringLiteral("STAP"))->rating(), 9);
    // The key was stored here before, so the entry is Modified and not New, while its rating of 9
    // comes from the source.
    QCOMPARE(back->transportMean(QStringLiteral("STAP"))->state(), int(TLSObject::Modified));
    QVERIFY(back->transportMean(QStringLiteral("FORK")));
    // The fields have to follow the route as well, or a later accept() would write their old
    // values back over the copy.
    QCOMPARE(edit("lineRating2")->text(), QStringLiteral("33"));
    QVERIFY(!check("checkActive2")->isChecked());
    QCOMPARE(table("tableTransportmeans2")->rowCount(), 2);
}

void tst_RouteDialog::routeWithoutPoints()
{
    Route *r = makeRoute(QStringLiteral("A"), QStringLiteral("B"), TLSObject::Unchanged);
    mDialog->setRoute(r);
    Route empty;
    mDialog->setRoute(&empty);
    QCOMPARE(mBoxes, QStringList{"Error - transport path not connected to any marker point"});
    // A route without points is turned down with a box, and the dialog keeps the one it had. It
    // therefore doesn't hold on to the local object, which is gone when this function returns.
    QCOMPARE(mDialog->route(), r);
}

QTEST_MAIN(tst_RouteDialog)
#include "tst_routedialog.moc"
