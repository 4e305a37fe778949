// The transport-mean choice (add, edit and selection runs) and the read-only transport-mean view.
#include "addtransportmdialog.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"
#include "transportmeandialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>
#include "testsupport.h"

using namespace TrafolenTest;

namespace {

// Builds a transport mean as master data for a company. columns maps raw column names to their
// text. A list in items needs four texts, the key and three values, because at() reads indexes 0
// to 3. The result is a heap object, which the tests pass on to company().
TransportMean *master(const QString &key, const QString &description, const QHash<QString, QString> &columns = {},
                      const QList<QStringList> &items = {})
{
    auto *mean = new TransportMean;
    mean->setKey(key);
    mean->setDescription(description);
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
        mean->setMasterValue(it.key(), it.value());
    for (const QStringList &texts : items) {
        PackingItem item;
        item.setKey(texts.at(0));
        item.setTexts(texts.at(1), texts.at(2), texts.at(3));
        mean->addPackingItem(item);
    }
    return mean;
}

// Reads one table column from top to bottom, so a test can compare order and content at once. A
// cell without an item yields "-", which shows up in the comparison instead of dereferencing a
// null pointer.
QStringList column(const QTableWidget *table, int column)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << (table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("-"));
    return out;
}

} // namespace

// Drives the two dialogs over a fresh data store per test. company() fills the store and makes its
// company current; the dialogs get no data in their constructors, so it runs before show() lists
// the means. Tests of AddTransportMDialog set the mode, show it, select rows, fill fields and call
// accept(), then read chosenTransportMeans(), selectedKeys() or the edited entry. Tests of
// TransportMeanDialog pick a mean in the combo box and read the fields. Message boxes end up in
// mBoxes, so an empty list means that nothing was reported.
class tst_TransportMeanDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addModeRanges();
    void addModeWithoutChoice_data();
    void addModeWithoutChoice();
    void routeCheck_data();
    void routeCheck();
    void waypointPartValues();
    void editModeKeepsGroupedValues_data();
    void editModeKeepsGroupedValues();
    void selectionModeAcrossHide();
    void returnDoesWhatOkDoes_data();
    void returnDoesWhatOkDoes();
    void viewerShowsMasterData();
    void viewerLists_data();
    void viewerLists();
    void viewerWithoutMeansOrCompany();

private:
    Company *company(const QList<TransportMean *> &means);
    // Gives null when the dialog has no line edit of that object name, so renaming a widget breaks
    // the tests; nested widgets are searched too.
    QLineEdit *edit(QWidget *dialog, const char *name) { return dialog->findChild<QLineEdit *>(QLatin1String(name)); }

    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    QStringList mBoxes;
};

void tst_TransportMeanDialogs::init()
{
    // Built before the store and released after it in cleanup(), so the configuration exists for
    // the store's whole life.
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    mBoxes.clear();
    TrafolenHooks::setBoxRunner([this](QMessageBox &box) {
        // Stored as title|text, for example "KRT2053|KRT0948" for a refused route part; answering
        // Ok lets accept() return without a user.
        mBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
        return int(QMessageBox::Ok);
    });
}

void tst_TransportMeanDialogs::cleanup()
{
    TrafolenHooks::reset();
    mStore.reset();
    mConfigs.reset();
}

// Creates the company a test works with, under the fixed key K01F01, and stores it before making
// that key current. An empty list gives a company without means, which is a different case from
// having no current company.
Company *tst_TransportMeanDialogs::company(const QList<TransportMean *> &means)
{
    auto *c = new Company;
    c->setKey(QStringLiteral("K01F01"));
    for (TransportMean *mean : means)
        c->addTransportMean(mean);
    mStore->addCompany(c);
    mStore->setCurrentCompany(c->key());
    return c;
}

void tst_TransportMeanDialogs::addModeRanges()
{
    // The means go in unsorted, so the order AGV, BAND, FORK, KRAN, STAP in the table has to come
    // from the dialog.
    company({master("STAP", "Stapler"), master("FORK", "Gabel"), master("AGV", "Fahrzeug"), master("BAND", "Band"),
             master("KRAN", "Kran")});
    AddTransportMDialog dialog;
    dialog.setEditMode(false);
    dialog.show();
    QTableWidget *table = dialog.table();
    QCOMPARE(column(table, 0), (QStringList{"AGV", "BAND", "FORK", "KRAN", "STAP"}));
    QCOMPARE(column(table, 1), (QStringList{"Fahrzeug", "Band", "Gabel", "Kran", "Stapler"}));
    QCOMPARE(edit(&dialog, "lineRating")->text(), QStringLiteral("100"));

    // Three rows in two ranges, the later range chosen first.
    table->setCurrentCell(3, 0, QItemSelectionModel::NoUpdate);
    // Rows 3 and 4 are KRAN and STAP, row 0 is AGV. The current cell was moved without changing
    // the selection, so these two ranges alone decide what is chosen.
    table->setRangeSelected(QTableWidgetSelectionRange(3, 0, 4, 1), true);
    table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 1), true);
    edit(&dialog, "lineRating")->setText(QStringLiteral("150"));
    edit(&dialog, "lineOffset")->setText(QStringLiteral("80"));
    edit(&dialog, "lineComment")->setText(QStringLiteral("eng"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(mBoxes.isEmpty());
    // A copy of the pointers: the dialog's own list is cleared below, and the entries still have
    // to be deleted after that.
    const QList<TransportMean *> chosen = dialog.chosenTransportMeans();
    QStringList keys;
    for (TransportMean *mean : chosen) {
        keys << mean->key();
        QCOMPARE(mean->state(), int(TLSObject::New));
        QCOMPARE(mean->rating(), 150);
        QCOMPARE(mean->offset(), 80);
        QCOMPARE(mean->comment(), QStringLiteral("eng"));
        QVERIFY(!mean->groupLimit());
    }
    // The entries follow the order in which the ranges were selected, top to bottom within a
    // range: rows 3 and 4, then row 0.
    QCOMPARE(keys, (QStringList{"KRAN", "STAP", "AGV"}));
    // The closing emptied the form; the entries stay with the caller until the next show.
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(dialog.chosenTransportMeans().size(), 3);
    dialog.clearChosenTransportMeans();
    QVERIFY(dialog.chosenTransportMeans().isEmpty());
    qDeleteAll(chosen);
}

void tst_TransportMeanDialogs::addModeWithoutChoice_data()
{
    QTest::addColumn<bool>("withMeans");
    QTest::newRow("means listed but no row current") << true;
    QTest::newRow("a company without means") << false;
}

// OK with nothing to take ends like a cancel: the dialog closes with Rejected, makes no entry and
// shows no box.
void tst_TransportMeanDialogs::addModeWithoutChoice()
{
    QFETCH(bool, withMeans);
    company(withMeans ? QList<TransportMean *>{master("STAP", "Stapler")} : QList<TransportMean *>{});
    AddTransportMDialog dialog;
    dialog.setEditMode(false);
    dialog.show();
    QCOMPARE(dialog.table()->rowCount(), withMeans ? 1 : 0);
    // Opening makes the first row current, and a row that is merely current can count as chosen;
    // -1, -1 takes the current cell away.
    dialog.table()->setCurrentCell(-1, -1);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.chosenTransportMeans().isEmpty());
    QVERIFY(mBoxes.isEmpty());
}

void tst_TransportMeanDialogs::routeCheck_data()
{
    QTest::addColumn<QString>("rating");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<bool>("routePart");
    QTest::addColumn<bool>("accepted");
    // A rating of 0, an empty rating or an empty offset is refused while the route part is shown;
    // small values such as 5 and 7 pass. The last row repeats refused input with the part hidden,
    // where it must go through.
    QTest::newRow("rating 0 is refused") << "0" << "100" << true << false;
    QTest::newRow("an empty rating is refused") << "" << "100" << true << false;
    QTest::newRow("rating 5 with an empty offset is refused") << "5" << "" << true << false;
    QTest::newRow("rating 5 and offset 7 pass") << "5" << "7" << true << true;
    QTest::newRow("no check while the route part is hidden") << "0" << "" << false << true;
}

// After a refusal the dialog stays open with the typed rating intact and one box recorded, so the
// input can be corrected; acceptance hides it and yields one entry.
void tst_TransportMeanDialogs::routeCheck()
{
    QFETCH(QString, rating);
    QFETCH(QString, offset);
    QFETCH(bool, routePart);
    QFETCH(bool, accepted);
    company({master("STAP", "Stapler")});
    AddTransportMDialog dialog;
    // A child hidden explicitly stays hidden when its dialog opens, so this settles before show()
    // whether accept() checks the route fields.
    dialog.routeWidget()->setVisible(routePart);
    dialog.setEditMode(false);
    dialog.show();
    dialog.table()->selectRow(0);
    edit(&dialog, "lineRating")->setText(rating);
    edit(&dialog, "lineOffset")->setText(offset);
    dialog.accept();
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(mBoxes, accepted ? QStringList() : QStringList{"KRT2053|KRT0948"});
    QCOMPARE(dialog.chosenTransportMeans().size(), accepted ? 1 : 0);
    if (!accepted)
        QCOMPARE(edit(&dialog, "lineRating")->text(), rating);
    qDeleteAll(dialog.chosenTransportMeans());
}

void tst_TransportMeanDialogs::waypointPartValues()
{
    // The waypoint dialog's run: its entries carry the 100 of the hidden route fields.
    company({master("STAP", "Stapler"), master("FORK", "Gabel")});
    AddTransportMDialog dialog;
    dialog.routeWidget()->hide();
    dialog.setEditMode(false);
    dialog.show();
    // The table is sorted by key, FORK then STAP, so row 1 is STAP although it was added first.
    dialog.table()->selectRow(1);
    edit(&dialog, "lineTransshipConstant")->setText(QStringLiteral("250"));
    dialog.findChild<QRadioButton *>(QStringLiteral("radioGroupLimit"))->setChecked(true);
    dialog.accept();
    const QList<TransportMean *> chosen = dialog.chosenTransportMeans();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first()->key(), QStringLiteral("STAP"));
    QCOMPARE(chosen.first()->transshipConstant(), 250);
    QVERIFY(chosen.first()->groupLimit());
    QCOMPARE(chosen.first()->rating(), 100);
    QCOMPARE(chosen.first()->offset(), 100);
    // Add mode again resets the group choice.
    dialog.setEditMode(false);
    // The group button was checked for the run above, so this result comes from setEditMode(false)
    // and not from an untouched default.
    QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("radioNoGroupLimit"))->isChecked());
    qDeleteAll(chosen);
}

void tst_TransportMeanDialogs::editModeKeepsGroupedValues_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("shown");
    // The same 12000 written by three locales. Reading it back must follow the dialog's locale:
    // taken by C rules, "12.000" would be 12.
    QTest::newRow("German digit grouping") << QLocale(QLocale::German, QLocale::Germany) << "12.000";
    QTest::newRow("English digit grouping") << QLocale(QLocale::English, QLocale::UnitedStates) << "12,000";
    QTest::newRow("C notation, without grouping") << QLocale::c() << "12000";
}

// Edit mode writes into the caller's entry instead of creating one, so a number that is shown and
// left alone has to come back unchanged through its formatted text. The order is mode, entry,
// show; accept() and reject() both end the mode, so the second run sets it again.
void tst_TransportMeanDialogs::editModeKeepsGroupedValues()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, shown);
    company({master("STAP", "Stapler")});
    // On the stack and declared before the dialog, so it outlives the pointer the dialog gets in
    // setTransportMean().
    TransportMean entry;
    entry.setKey(QStringLiteral("STAP"));
    entry.setTransshipConstant(12000);
    entry.setRating(1500);
    entry.setOffset(80);
    entry.setComment(QStringLiteral("alt"));
    entry.setGroupLimit(true);
    AddTransportMDialog dialog;
    dialog.setLocale(locale);
    dialog.setEditMode(true);
    dialog.setTransportMean(&entry);
    dialog.show();
    QVERIFY(dialog.chooseWidget()->isHidden());
    QVERIFY(!dialog.editWidget()->isHidden());
    QCOMPARE(dialog.table()->rowCount(), 0);
    QCOMPARE(edit(&dialog, "lineName")->text(), QStringLiteral("STAP"));
    QCOMPARE(edit(&dialog, "lineTransshipConstant")->text(), shown);
    QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("radioGroupLimit"))->isChecked());
    edit(&dialog, "lineComment")->setText(QStringLiteral("neu"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Just the comment was typed; the numbers went out as text and back, where a wrong grouping
    // rule would change them.
    QCOMPARE(entry.transshipConstant(), 12000);
    QCOMPARE(entry.rating(), 1500);
    QCOMPARE(entry.offset(), 80);
    QCOMPARE(entry.comment(), QStringLiteral("neu"));
    QVERIFY(entry.groupLimit());
    QVERIFY(!dialog.editMode());
    QVERIFY(dialog.chosenTransportMeans().isEmpty());

    // Cancel in edit mode leaves the entry and ends edit mode.
    dialog.setEditMode(true);
    dialog.setTransportMean(&entry);
    dialog.show();
    edit(&dialog, "lineRating")->setText(QStringLiteral("7"));
    dialog.reject();
    QCOMPARE(entry.rating(), 1500);
    QVERIFY(!dialog.editMode());
    // The dialog is closed here, so isVisible() would be false for both parts; isHidden() looks at
    // a part's own state and can tell them apart.
    QVERIFY(!dialog.chooseWidget()->isHidden());
    QVERIFY(dialog.editWidget()->isHidden());
}

// In a selection run the caller reads the table after the dialog has closed, so rows and selection
// must survive hiding, which is why resetOnHide() has to be false. In the add run of
// addModeRanges() the table is empty after accept().
void tst_TransportMeanDialogs::selectionModeAcrossHide()
{
    company({master("STAP", "Stapler"), master("FORK", "Gabel"), master("AGV", "Fahrzeug")});
    AddTransportMDialog dialog;
    dialog.prepareMeanSelection();
    QVERIFY(!dialog.resetOnHide());
    dialog.show();
    QVERIFY(!dialog.routeWidget()->isVisible());
    QVERIFY(!dialog.waypointWidget()->isVisible());
    QVERIFY(!dialog.editWidget()->isVisible());
    QCOMPARE(dialog.table()->selectionMode(), QAbstractItemView::ExtendedSelection);
    dialog.table()->selectRow(0);
    // Row 2 is STAP in the sorted table. The range is added to row 0, so AGV and STAP are selected
    // and FORK between them is not.
    dialog.table()->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 1), true);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // What the calculation and the filter read after the run.
    QCOMPARE(dialog.table()->rowCount(), 3);
    QCOMPARE(dialog.selectedKeys(), (QStringList{"AGV", "STAP"}));
    qDeleteAll(dialog.chosenTransportMeans());
    // A second show lists every mean once.
    dialog.show();
    // The rows of the first run are still there when show() is called again, so the list has to be
    // replaced; appending would give six rows.
    QCOMPARE(column(dialog.table(), 0), (QStringList{"AGV", "FORK", "STAP"}));
}

void tst_TransportMeanDialogs::returnDoesWhatOkDoes_data()
{
    QTest::addColumn<bool>("selectionRun");
    // Input steps played before Return, separated by a comma and a space: "down", or "click" or
    // "ctrl-click" followed by a key.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("chosen");
    // The box opens with the first row current (its frame shown), none chosen.
    QTest::newRow("calculation's choice, Return at once") << true << QString() << QStringList{"AGV"};
    QTest::newRow("calculation's choice, a row clicked") << true << "click FORK" << QStringList{"FORK"};
    QTest::newRow("calculation's choice, arrow down") << true << "down" << QStringList{"FORK"};
    QTest::newRow("calculation's choice, two rows clicked") << true << "click FORK, ctrl-click STAP"
                                                            << QStringList{"FORK", "STAP"};
    QTest::newRow("waypoint's add run, Return at once") << false << QString() << QStringList{"AGV"};
    QTest::newRow("waypoint's add run, a row clicked") << false << "click STAP" << QStringList{"STAP"};
}

// Return in the box closes it as OK does, with the rows chosen, and with the row it was pressed on
// when none was chosen; the caller gets what it reads after OK.
void tst_TransportMeanDialogs::returnDoesWhatOkDoes()
{
    QFETCH(bool, selectionRun);
    QFETCH(QString, before);
    QFETCH(QStringList, chosen);
    company({master("STAP", "Stapler"), master("FORK", "Gabel"), master("AGV", "Fahrzeug")});
    AddTransportMDialog dialog;
    if (selectionRun) {
        dialog.prepareMeanSelection();
    } else {
        dialog.setEditMode(false);
        // Makes this the waypoint's run; with the route part hidden, its check cannot hold Return
        // back.
        dialog.routeWidget()->hide();
    }
    QTableWidget *table = dialog.table();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, ZavTest::hangBoundMs()));
    dialog.activateWindow();
    // Activation reaches the window some time after the call, so the focus is polled for before
    // keys are sent to the table.
    ZAV_TRY_VERIFY(table->hasFocus());
    // Skipping empty parts matters for the "Return at once" rows: splitting an empty string would
    // otherwise yield one empty step.
    for (const QString &step : before.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("down")) {
            QTest::keyClick(table, Qt::Key_Down);
            continue;
        }
        const bool control = step.startsWith(QLatin1String("ctrl-"));
        // section() takes what follows the first space, so "ctrl-click STAP" gives STAP. The exact
        // match finds the key cell and not the description "Stapler".
        const QList<QTableWidgetItem *> items = table->findItems(step.section(QLatin1Char(' '), 1), Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        // The viewport receives an item view's mouse events, and visualItemRect() is in its
        // coordinates. Control adds the row to the selection, while a plain click replaces it.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, control ? Qt::ControlModifier : Qt::NoModifier,
                          table->visualItemRect(items.first()).center());
    }
    QTest::keyClick(table, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QStringList keys;
    if (selectionRun) {
        keys = dialog.selectedKeys();
    } else {
        for (TransportMean *mean : dialog.chosenTransportMeans())
            keys << mean->key();
    }
    keys.sort();
    QCOMPARE(keys, chosen);
    QVERIFY(mBoxes.isEmpty());
    qDeleteAll(dialog.chosenTransportMeans());
}

void tst_TransportMeanDialogs::viewerShowsMasterData()
{
    // TMSW2V is left out, so lineSw2v must stay empty. The values meant for line edits all differ,
    // so two swapped fields would show up.
    const QHash<QString, QString> stap{{"TMSW1V", "10"}, {"TMSW1B", "20"}, {"TMSW1G", "30"}, {"TMSW3G", "99"},
                                       {"TMAGBP", "A1"}, {"TMRFTI", "7"}, {"TMMSTH", "1200"}, {"TMMTGW", "900"},
                                       {"TMFOER", "1"}, {"TMIAE", "1"}, {"TMIAA", "0"}};
    company({master("STAP", "Stapler", stap, {{"01", "4", "10", "2"}, {"02", "6", "11", "3"}, {"03", "8", "12", "4"}}),
             master("FORK", "Gabel", {{"TMIAE", "7"}})});
    TransportMeanDialog dialog;
    dialog.show();
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("comboTransporter"));
    QCOMPARE(combo->count(), 2);
    QVERIFY(!edit(&dialog, "lineDescription")->text().isEmpty());
    combo->setCurrentText(QStringLiteral("STAP"));
    QCOMPARE(edit(&dialog, "lineDescription")->text(), QStringLiteral("Stapler"));
    const QList<QPair<const char *, QString>> fields{{"lineSw1v", "10"}, {"lineSw1b", "20"}, {"lineSw1g", "30"},
                                                     {"lineSw2v", ""},   {"lineSw3g", "99"}, {"lineAgp", "A1"},
                                                     {"lineRfti", "7"},  {"lineMaxSth", "1200"},
                                                     {"lineMaxTgw", "900"}};
    for (const auto &field : fields) {
        QCOMPARE(edit(&dialog, field.first)->text(), field.second);
        QVERIFY(edit(&dialog, field.first)->isReadOnly());
    }
    QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("comboPrimaer"))->currentText(), QStringLiteral("PGM2786"));
    QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("comboIaausl"))->currentText(), QStringLiteral("PGM0165"));
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableLm"));
    QCOMPARE(table->rowCount(), 3);
    // In the order the host delivered them (ascending by key), not turned round.
    QCOMPARE(column(table, 0), (QStringList{"01", "02", "03"}));
    for (int row = 0; row < 3; ++row) {
        // The expected texts are computed from the key: n = 1 gives 4, 10, 2 and n = 3 gives 8,
        // 12, 4, as in the data above. Cells that land in another row would fail.
        const int n = table->item(row, 0)->text().toInt();
        QCOMPARE(QStringList({table->item(row, 1)->text(), table->item(row, 2)->text(), table->item(row, 3)->text()}),
                 (QStringList{QString::number(2 + 2 * n), QString::number(9 + n), QString::number(1 + n)}));
    }

    // A mean without packing items empties the table; showing again while open changes nothing.
    combo->setCurrentText(QStringLiteral("FORK"));
    QCOMPARE(table->rowCount(), 0);
    // FORK has 7 in TMIAE, a position the list does not have, so the list goes blank instead of
    // keeping STAP's choice.
    QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("comboIaeinl"))->currentIndex(), -1);
    dialog.show();
    QCOMPARE(combo->currentText(), QStringLiteral("FORK"));
    QCOMPARE(edit(&dialog, "lineDescription")->text(), QStringLiteral("Gabel"));

    // Closing empties the fields; the next opening shows the first mean again.
    dialog.close();
    QCOMPARE(edit(&dialog, "lineDescription")->text(), QString());
    QCOMPARE(table->rowCount(), 0);
    dialog.show();
    // The test does not fix the combo's order, so the expected description is picked by whichever
    // key is first.
    QCOMPARE(edit(&dialog, "lineDescription")->text(),
             combo->itemText(0) == QLatin1String("STAP") ? QStringLiteral("Stapler") : QStringLiteral("Gabel"));
}

void tst_TransportMeanDialogs::viewerLists_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::newRow("1 selects the second entry") << "1" << 1;
    QTest::newRow("0 selects the first entry") << "0" << 0;
    QTest::newRow("7 leaves the list blank") << "7" << -1;
    QTest::newRow("text that is no number counts as 0") << "J" << 0;
    // A null QString tells viewerLists() to leave the column out of the master data altogether,
    // unlike a text that is merely no number.
    QTest::newRow("an absent column counts as 0") << QString() << 0;
}

void tst_TransportMeanDialogs::viewerLists()
{
    QFETCH(QString, value);
    QFETCH(int, index);
    QHash<QString, QString> columns;
    if (!value.isNull())
        columns.insert(QStringLiteral("TMIAE"), value);
    company({master("STAP", "Stapler", columns)});
    TransportMeanDialog dialog;
    // A blank list first, so that the shown value has to set the index.
    auto *list = dialog.findChild<QComboBox *>(QStringLiteral("comboIaeinl"));
    list->setCurrentIndex(-1);
    dialog.show();
    QCOMPARE(list->currentIndex(), index);
    QCOMPARE(list->itemText(1), QStringLiteral("PGM0164"));
    QVERIFY(!list->isEnabled());
}

// Covers two empty states with one dialog: a current company without means, where the list has no
// entries, and no current company, where opening leaves the list alone.
void tst_TransportMeanDialogs::viewerWithoutMeansOrCompany()
{
    company({});
    TransportMeanDialog dialog;
    dialog.show();
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("comboTransporter"));
    QCOMPARE(combo->count(), 0);
    QCOMPARE(edit(&dialog, "lineDescription")->text(), QString());
    dialog.close();

    // Without a current company the list stays as it was and choosing shows nothing.
    combo->addItem(QStringLiteral("OLD"));
    mStore->setCurrentCompany(QString());
    dialog.show();
    QCOMPARE(combo->count(), 1);
    // Called directly because OLD became current when it was added to the empty combo box, so
    // picking it again would signal no change.
    dialog.transportMeanChanged(QStringLiteral("OLD"));
    QCOMPARE(edit(&dialog, "lineDescription")->text(), QString());
}

QTEST_MAIN(tst_TransportMeanDialogs)
#include "tst_transportmeandialogs.moc"
