// The selection dialog on the host's answers: rows, sizes, texts and failure forms, and the name
// chosen by a click or a double click anywhere in a row.
#include "selectiondialog.h"
#include "servicereplyextremes.h"
#include "typhorwindowhooks.h"
#include "zavtranslator.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QtTest>
#include "testsupport.h"

// Checks how the dialog turns its three constructor arguments, a kind, the host's answer and a
// message, into title, table, label, height and buttons. The answer tests are table-driven: each
// data row holds the arguments and the full expected state, read back through form(). Message
// boxes go to a hook set up before each test, which records them in mBoxes so that they can be
// compared with the expected ones. The remaining tests send real mouse clicks to a shown dialog,
// deliver a language change, or load the English texts. Except in that last case the expected
// texts are message keys such as PGM2745, so no translation may be installed while they run.
class tst_SelectionDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void choice_data();
    void choice();
    void languageChange();
    void columnWordsInEnglish();

private:
    // One string per recorded box, in the order of appearance, in the form icon number|title|text.
    QStringList mBoxes;
};

namespace {

QByteArray answerWith(const QByteArray &entries)
{
    return "<KRTSRVRQS jobtype=\"USR\" zip=\"0\"><RESPONSE><STATUS>1</STATUS><AVAILABLESESSIONS>" + entries +
           "</AVAILABLESESSIONS></RESPONSE></KRTSRVRQS>";
}

// The element name is a parameter because the tests vary it to find out which tags count as an
// entry.
QByteArray entry(const QByteArray &element, const QByteArray &name, const QByteArray &description)
{
    return "<" + element + "><NAME>" + name + "</NAME><DESCRIPTION>" + description + "</DESCRIPTION></" + element +
           ">";
}

// Well-formed answer shared by several tests. The row order is the order of the entries, so row 2
// holds PM3.
const QByteArray kThree = answerWith(entry("SESSION", "PM1", "First") + entry("SESSION", "PM2", "Second") +
                                     entry("SESSION", "PM3", "Third"));

} // namespace

void tst_SelectionDialog::init()
{
    mBoxes.clear();
    // The runner captures this test object, so it must not stay installed beyond the test;
    // cleanup() takes it out again.
    TyphorWindowHooks::setBoxRunner([this](QMessageBox &box) {
        mBoxes << QString::number(int(box.icon())) + QLatin1Char('|') + box.windowTitle() + QLatin1Char('|') +
                      box.text();
    });
}

void tst_SelectionDialog::cleanup()
{
    TyphorWindowHooks::reset();
}

void tst_SelectionDialog::answers_data()
{
    // The kind selects the second half of the title and the text for an empty list: 0 gives
    // PGM2906 and KRT2117, 2 gives PGM2913 and KRT2118. Other values, here 1 and 5, give the plain
    // title "Dialog" and no text.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label"); // "hidden" when the label is not shown
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("closeOnly");
    // Common start of the expected box strings; a row appends the text for its kind. For kind 5
    // nothing is appended, since that kind has no text.
    const QString warning = QString::number(int(QMessageBox::Warning)) + QStringLiteral("|KRT2053|");

    QTest::newRow("three entries") << 0 << kThree << QString()
                                   << QStringList{"PM1/First", "PM2/Second", "PM3/Third"} << QStringList()
                                   << "PGM2815: PGM2906" << "hidden" << 272 << false;
    // A tag counts when SESSION occurs anywhere in its name, so PRTSESSION and SESSIONX give rows
    // while OTHER is skipped and S3 does not appear.
    QTest::newRow("longer names holding SESSION, with a message")
        << 2
        << answerWith(entry("PRTSESSION", "S1", "a") + entry("SESSIONX", "S2", "b") + entry("OTHER", "S3", "c"))
        << "Logon refused" << QStringList{"S1/a", "S2/b"} << QStringList() << "PGM2815: PGM2913" << "Logon refused"
        << 272 << false;
    // The tag match is case-sensitive. The answer is still well-formed, so no box appears; the
    // dialog takes its short form, where the label holds the empty message, a blank line and the
    // text for the kind.
    QTest::newRow("mixed case is no entry")
        << 2 << answerWith(entry("Session", "S1", "a") + entry("session", "S2", "b")) << QString() << QStringList()
        << QStringList() << "PGM2815: PGM2913" << "\n\nKRT2118" << 150 << true;
    // A missing NAME does not drop the entry: the row exists with an empty first cell, hence
    // "/only".
    QTest::newRow("entry without NAME")
        << 0 << answerWith("<SESSION><DESCRIPTION>only</DESCRIPTION></SESSION>") << QString()
        << QStringList{"/only"} << QStringList() << "PGM2815: PGM2906" << "hidden" << 272 << false;
    // A parse failure is reported in a box and leaves the tall form with an empty table and
    // Ok/Cancel. A well-formed answer without entries takes the 150 high form with Close instead.
    QTest::newRow("not well-formed") << 0 << QByteArray("<RESPONSE><AVAILABLESESSIONS>") << QString()
                                     << QStringList() << QStringList{warning + "KRT2117"} << "PGM2815: PGM2906"
                                     << "hidden" << 272 << false;
    // No data at all is handled as a parse failure, not as an empty list.
    QTest::newRow("empty answer") << 2 << QByteArray() << QString() << QStringList()
                                  << QStringList{warning + "KRT2118"} << "PGM2815: PGM2913" << "hidden" << 272
                                  << false;
    // The message and the text for the empty list share the label, separated by a blank line.
    QTest::newRow("no entries with a message")
        << 0 << answerWith(QByteArray()) << "Logon refused" << QStringList() << QStringList() << "PGM2815: PGM2906"
        << "Logon refused\n\nKRT2117" << 150 << true;
    QTest::newRow("another kind") << 1 << QByteArray("<x/>") << QString() << QStringList() << QStringList()
                                  << "Dialog" << "\n\n" << 150 << true;
    QTest::newRow("another kind, not well-formed")
        << 5 << QByteArray("<x>") << QString() << QStringList() << QStringList{warning} << "Dialog" << "hidden" << 272
        << false;
    // Answers beyond the bounds of the system's XML reader, an entry behind the extreme part:
    // refused at once like a malformed one, nothing of them in the table.
    for (const ZavTest::ServiceReplyExtreme &extreme :
         ZavTest::serviceReplyExtremes("KRTSRVRQS", "<RESPONSE><AVAILABLESESSIONS>" + entry("SESSION", "PM1", "First")
                                                        + "</AVAILABLESESSIONS></RESPONSE>"))
        QTest::newRow(extreme.name) << 0 << extreme.payload << QString() << QStringList()
                                    << QStringList{warning + "KRT2117"} << "PGM2815: PGM2906" << "hidden" << 272
                                    << false;
}

void tst_SelectionDialog::answers()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, boxes);
    QFETCH(QString, title);
    QFETCH(QString, label);
    QFETCH(int, height);
    QFETCH(bool, closeOnly);

    // The time covers the constructor, which does the whole parsing; the boxes are compared
    // straight afterwards without running an event loop.
    ZavTest::AtOnceTimer timer;
    SelectionDialog dialog(kind, answer, message);
    QVERIFY2(timer.within(), qPrintable(timer.said()));
    const SelectionDialogForm &f = dialog.form();
    QCOMPARE(mBoxes, boxes);
    QStringList seen;
    // Both cells of a row must exist even when their text is empty, as they are dereferenced here.
    for (int r = 0; r < f.tableSelection->rowCount(); ++r)
        seen << f.tableSelection->item(r, 0)->text() + QLatin1Char('/') + f.tableSelection->item(r, 1)->text();
    QCOMPARE(seen, rows);
    QCOMPARE(f.tableSelection->columnCount(), 2);
    QCOMPARE(f.tableSelection->horizontalHeaderItem(0)->text(), QStringLiteral("PGM2745"));
    QCOMPARE(f.tableSelection->horizontalHeaderItem(1)->text(), QStringLiteral("PGM2744"));
    // The exact flags also prove that a cell cannot be edited.
    if (!rows.isEmpty())
        QCOMPARE(f.tableSelection->item(0, 0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(dialog.windowTitle(), title);
    // The dialog is never shown in this test, so isVisible() would be false for every widget;
    // isHidden() tells whether the label itself was hidden.
    QCOMPARE(f.labelErrorMsg->isHidden(), label == QLatin1String("hidden"));
    if (label != QLatin1String("hidden"))
        QCOMPARE(f.labelErrorMsg->text(), label);
    QCOMPARE(f.tableSelection->isHidden(), closeOnly);
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dialog.size(), QSize(352, height));
    QCOMPARE(dialog.minimumSize(), QSize(352, height));
    QCOMPARE(dialog.maximumSize(), QSize(352, height));
    QCOMPARE(f.buttonBox->standardButtons(), closeOnly ? QDialogButtonBox::StandardButtons(QDialogButtonBox::Close)
                                                       : QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QVERIFY(dialog.getSelectedValue().isEmpty());
    // Ok without a current row (or Close) gives no name.
    QPushButton *button = f.buttonBox->button(closeOnly ? QDialogButtonBox::Close : QDialogButtonBox::Ok);
    QVERIFY(button);
    button->click();
    // Ok is accepted even without a selection, so Accepted alone does not prove that a name was
    // chosen; the value has to be checked for being empty.
    QCOMPARE(dialog.result(), closeOnly ? int(QDialog::Rejected) : int(QDialog::Accepted));
}

// The expected name always comes from column 0 of the clicked row: row 1, column 1 shows "Second"
// but must give PM2.
void tst_SelectionDialog::choice_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("name");
    QTest::newRow("click on a name") << 2 << 0 << false << "PM3";
    QTest::newRow("click on a description") << 1 << 1 << false << "PM2";
    QTest::newRow("double click on a description") << 1 << 1 << true << "PM2";
    QTest::newRow("double click on a name") << 0 << 0 << true << "PM1";
}

void tst_SelectionDialog::choice()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, doubleClick);
    QFETCH(QString, name);
    SelectionDialog dialog(0, kThree, QString());
    dialog.show();
    // The cell rectangles are needed for the clicks, so the window has to be laid out on the
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, ZavTest::hangBoundMs()));
    QTableWidget *table = dialog.form().tableSelection;
    // The rectangle is in viewport coordinates, which is why the clicks go to the viewport and not
    // to the table.
    const QRect cell = table->visualItemRect(table->item(row, column));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    if (doubleClick)
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(dialog.getSelectedValue(), name);
    // A single click only selects; a double click also accepts the dialog, and exactly once.
    QCOMPARE(accepted.count(), doubleClick ? 1 : 0);
    if (!doubleClick) {
        dialog.form().buttonBox->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
}

void tst_SelectionDialog::languageChange()
{
    SelectionDialog dialog(2, answerWith(QByteArray()), QStringLiteral("Why"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers synchronously, so the texts can be compared at once. The label must be
    // rebuilt from the stored message: a handler that appended to the old text would show KRT2118
    // twice.
    QCoreApplication::sendEvent(&dialog, &change);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PGM2815: PGM2913"));
    QCOMPARE(dialog.form().labelErrorMsg->text(), QStringLiteral("Why\n\nKRT2118"));
}

// In the installation's English the columns name what they show, each entry's name and its
// description (the word of the key fields elsewhere is not theirs).
void tst_SelectionDialog::columnWordsInEnglish()
{
    ZAVTranslator *translator = ZAVTranslator::getInstance();
    translator->setBasePath(QStringLiteral(ZAV_SOURCE_DIR));
    ZAVTranslator::setLanguageChangeEventTime(0);
    translator->setupLanguage(QStringLiteral("ENU"));
    // The guard also runs when a failing QCOMPARE returns early; a translator left installed would
    // replace the message keys that the other tests compare.
    auto restore = qScopeGuard([translator] { QCoreApplication::removeTranslator(translator); });
    // The dialog is created after the language has been set up, so this covers the texts from
    // construction and not a later change.
    SelectionDialog dialog(2, kThree, QString());
    const QTableWidget *table = dialog.form().tableSelection;
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Description"));
}

QTEST_MAIN(tst_SelectionDialog)
#include "tst_selectiondialog.moc"
