// The export's target dialog: the model over the profile's list, adding a target through the
// file chooser and the sheet-name question, removing, the writability check and Cancel.
#include "zavexcelfiledialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// Default-constructed entry that the tests put at row 0 of the list. The removal test expects that
// row to survive a click on the remove button.
ExcelWorkbookInfo fixedTarget()
{
    return ExcelWorkbookInfo();
}

} // namespace

// Each test hands the dialog a pointer to a local list and then reads that list directly, because
// adding and removing change the caller's entries while the dialog is open. The modal questions
// and the file choice go through two static hooks, so a test can script a whole conversation
// without a user.
class TestZAVExcelFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void modelRowsAndHeaders();
    void addTarget_data();
    void addTarget();
    void removeTarget_data();
    void removeTarget();
    void acceptChecksTarget_data();
    void acceptChecksTarget();
    void noSelectionGivesNewWorkbook();
    void cancelRestoresList();
    void sideButtonsShowPictures();

private:
    // One directory serves the whole run, so files made by one data row are still there for the
    // next. The rows about a missing file depend on no test creating gone.xlsx.
    QTemporaryDir mDir;
    // What each modal run of the dialog answered, and what it showed.
    QStringList mShown;
    // Left empty, every modal run is answered as rejected. A test that needs another answer must
    // set this before it triggers the dialog.
    std::function<int(QDialog *)> mAnswer;
};

void TestZAVExcelFileDialog::init()
{
    mShown.clear();
    mAnswer = nullptr;
    // The hook neither shows nor executes the dialog it receives. It notes what was asked and
    // returns the result code at once, so no test waits in a modal loop.
    ZAVExcelFileDialog::setDialogRunner([this](QDialog *dialog) {
        // Message boxes are noted as title and text joined by a bar, as in "BRK0167|KRT0865";
        // other dialogs by their object name, as in "sheetNameDialog". The expected lists in the
        // tests use this same form.
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            mShown << box->windowTitle() + QLatin1Char('|') + box->text();
        else
            mShown << dialog->objectName();
        return mAnswer ? mAnswer(dialog) : int(QDialog::Rejected);
    });
}

void TestZAVExcelFileDialog::cleanup()
{
    // The hooks are static and outlive every dialog. The runner holds this test object and the
    // chooser of addTarget holds references to that function's locals, so both are dropped after
    // each test, before anything could call them again.
    ZAVExcelFileDialog::setDialogRunner({});
    ZAVExcelFileDialog::setFileChooser({});
}

void TestZAVExcelFileDialog::modelRowsAndHeaders()
{
    QList<ExcelWorkbookInfo> targets{fixedTarget(),
                                     ExcelWorkbookInfo(QStringLiteral("a.xlsx"), QStringLiteral("S1"),
                                                       QStringLiteral("/tmp/x/a.xlsx"))};
    ZAVExcelFileDialog dialog(&targets);
    ExcelWorkbookInfoModel *model = dialog.getModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("PGM3041"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("PGM3119"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("PGM2889"));
    // The mask keeps just the horizontal bits, so a vertical flag combined with the left alignment
    // does not disturb the comparison.
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
             int(Qt::AlignLeft));
    QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
    QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("a.xlsx"));
    QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("S1"));
    // The list keeps the path with forward slashes while the model shows it in the platform's
    // form; on Windows the cell would read \tmp\x\a.xlsx.
    QCOMPARE(model->data(model->index(1, 2)).toString(), QDir::toNativeSeparators(QStringLiteral("/tmp/x/a.xlsx")));
    QVERIFY(!model->data(model->index(1, 0), Qt::EditRole).isValid());
    // Row 5 lies past the two entries and must give an invalid value instead of a read outside the
    // list.
    QVERIFY(!model->data(model->index(5, 0)).isValid());
    // An exact comparison: any further flag, such as the one for editing, would fail it. It fits
    // the empty answer for the edit role above.
    QCOMPARE(model->flags(model->index(1, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // Asking for a row that does not exist yields an entry marked as a new workbook, so a caller
    // gets a usable answer even without a valid row.
    QVERIFY(model->getWorkbookInfo(7).newWorkbook);
    QCOMPARE(dialog.getTableView()->model(), static_cast<QAbstractItemModel *>(model));
    QVERIFY(!dialog.isFooterTextChecked());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PGM3059"));
}

void TestZAVExcelFileDialog::addTarget_data()
{
    QTest::addColumn<bool>("fileChosen");
    QTest::addColumn<QStringList>("sheetAnswers"); // "" empty name, "-" window closed
    QTest::addColumn<QString>("expectedSheet");      // empty: nothing added
    QTest::addColumn<QStringList>("expectedShown");
    QTest::newRow("preset name") << true << QStringList{"KRTINPUT"} << "KRTINPUT" << QStringList{"sheetNameDialog"};
    QTest::newRow("no file") << false << QStringList{} << "" << QStringList{};
    QTest::newRow("closed") << true << QStringList{"-"} << "" << QStringList{"sheetNameDialog"};
    // The empty name is accepted in the dialog but refused with a message box, then the name is
    // asked again and "Data" is taken: three modal runs for one added target.
    QTest::newRow("empty then named") << true << QStringList{"", "Data"} << "Data"
                                      << QStringList{"sheetNameDialog", "BRK0167|KRT0865", "sheetNameDialog"};
}

void TestZAVExcelFileDialog::addTarget()
{
    QFETCH(bool, fileChosen);
    QFETCH(QStringList, sheetAnswers);
    QFETCH(QString, expectedSheet);
    QFETCH(QStringList, expectedShown);
    const QString file = mDir.filePath(QStringLiteral("book.xlsx"));
    QString caption;
    // A different filter makes the chooser return an empty path, just like a cancelled choice. A
    // changed filter therefore shows up as a failure in the rows that expect a target.
    ZAVExcelFileDialog::setFileChooser([&](QWidget *, const QString &c, const QString &filter) {
        caption = c;
        return (fileChosen && filter == QStringLiteral("Excel (*.xls *.xlsx)")) ? file : QString();
    });
    // Takes one scripted answer from the local list per name dialog; message boxes are accepted
    // without using one up. When the script runs out the dialog is rejected, which ends a question
    // that keeps being repeated.
    mAnswer = [&sheetAnswers](QDialog *dialog) {
        if (qobject_cast<QMessageBox *>(dialog))
            return int(QDialog::Accepted);
        auto *edit = dialog->findChild<QLineEdit *>();
        if (!edit)
            return int(QDialog::Rejected);
        const QString answer = sheetAnswers.isEmpty() ? QStringLiteral("-") : sheetAnswers.takeFirst();
        if (answer == QStringLiteral("-"))
            return int(QDialog::Rejected);
        // For KRTINPUT nothing is typed: the row is about the name the dialog offers by itself, so
        // the field must already hold it.
        if (answer != QStringLiteral("KRTINPUT"))
            edit->setText(answer);
        else if (edit->text() != QStringLiteral("KRTINPUT"))
            return int(QDialog::Rejected); // the preset is missing
        return int(QDialog::Accepted);
    };
    QList<ExcelWorkbookInfo> targets{fixedTarget()};
    ZAVExcelFileDialog dialog(&targets);
    dialog.slotAddExcelSheet();
    QCOMPARE(mShown, expectedShown);
    if (expectedSheet.isEmpty()) {
        QCOMPARE(targets.size(), 1);
        return;
    }
    QCOMPARE(caption, QStringLiteral("PGM3120"));
    QCOMPARE(targets.size(), 2);
    // The workbook column gets the bare file name, while fileName keeps the full path. The chosen
    // file has not been created at this point, so adding does not depend on its existence.
    QCOMPARE(targets.at(1).workbook, QStringLiteral("book.xlsx"));
    QCOMPARE(targets.at(1).fileName, file);
    QCOMPARE(targets.at(1).worksheet, expectedSheet);
    QVERIFY(!targets.at(1).newWorkbook);
    QCOMPARE(dialog.getModel()->rowCount(), 2);
}

void TestZAVExcelFileDialog::removeTarget_data()
{
    QTest::addColumn<int>("listSize");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expectedSize");
    QTest::newRow("removable") << 3 << 1 << 2;
    QTest::newRow("fixed") << 3 << 0 << 3;
    QTest::newRow("no current row") << 3 << -1 << 3;
    // With a size of 1 the list holds no default entry, so this row shows that the sole target
    // stays even when it is an ordinary one.
    QTest::newRow("last target") << 1 << 0 << 1;
}

void TestZAVExcelFileDialog::removeTarget()
{
    QFETCH(int, listSize);
    QFETCH(int, row);
    QFETCH(int, expectedSize);
    QList<ExcelWorkbookInfo> targets;
    if (listSize > 1)
        targets << fixedTarget();
    // The sheet name is the list size at that moment, which keeps entries distinct: a size of 3
    // gives the default entry followed by sheets "1" and "2".
    while (targets.size() < listSize)
        targets << ExcelWorkbookInfo(QStringLiteral("w"), QString::number(targets.size()), QStringLiteral("/none"));
    ZAVExcelFileDialog dialog(&targets);
    // A row of -1 leaves the dialog as constructed, with no current row for the button to act on.
    if (row >= 0)
        dialog.setCurrentRow(row);
    // A click on a disabled button does nothing in Qt, so the rows that expect no removal hold
    // whether the button is disabled or its slot declines.
    dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonRemoveExcelSheet"))->click();
    QCOMPARE(targets.size(), expectedSize);
    QCOMPARE(dialog.getModel()->rowCount(), expectedSize);
}

void TestZAVExcelFileDialog::acceptChecksTarget_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("writable") << "book.xlsx" << false << true;
    QTest::newRow("missing file") << "gone.xlsx" << false << false;
    // book.xlsx is a plain file, so no file can exist beneath it and the path cannot be opened.
    QTest::newRow("below a plain file") << "book.xlsx/inner.xlsx" << false << false;
    QTest::newRow("missing file, double click") << "gone.xlsx" << true << false;
    QTest::newRow("writable, double click") << "book.xlsx" << true << true;
}

void TestZAVExcelFileDialog::acceptChecksTarget()
{
    QFETCH(QString, path);
    QFETCH(bool, doubleClick);
    QFETCH(bool, accepted);
    QFile book(mDir.filePath(QStringLiteral("book.xlsx")));
    // Opening for writing creates the empty file that the writable rows need. It is closed again
    // so that the dialog meets it without an open handle here.
    QVERIFY(book.open(QIODevice::WriteOnly));
    book.close();
    const QString file = mDir.filePath(path);
    QList<ExcelWorkbookInfo> targets{fixedTarget(), ExcelWorkbookInfo(QStringLiteral("w"), QStringLiteral("S"), file)};
    ZAVExcelFileDialog dialog(&targets);
    dialog.setCurrentRow(1);
    QSignalSpy accepts(&dialog, &QDialog::accepted);
    // The signal is emitted by hand, as the view is never shown. A double click has to pass the
    // same check as OK, hence the pairs of rows with equal outcomes.
    if (doubleClick)
        emit dialog.getTableView()->doubleClicked(dialog.getModel()->index(1, 0));
    else
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(accepts.count(), accepted ? 1 : 0);
    if (accepted)
        QVERIFY(mShown.isEmpty());
    else
        QCOMPARE(mShown, QStringList{QStringLiteral("BRK0167|KRT0693: ") + file});
}

// Without a current row, accepting goes through and no path is checked: "/no" is in the list, yet
// no message appears and the selected entry has an empty file name.
void TestZAVExcelFileDialog::noSelectionGivesNewWorkbook()
{
    QList<ExcelWorkbookInfo> targets{fixedTarget(),
                                     ExcelWorkbookInfo(QStringLiteral("w"), QStringLiteral("S"), QStringLiteral("/no"))};
    ZAVExcelFileDialog dialog(&targets);
    QSignalSpy accepts(&dialog, &QDialog::accepted);
    dialog.accept();
    QCOMPARE(accepts.count(), 1);
    QVERIFY(dialog.getSelectedWorkbookInfo().fileName.isEmpty());
    QVERIFY(mShown.isEmpty());
}

// The list goes from {default, /a} to three entries, then to {default, new.xlsx} once row 1 is
// removed, and back to {default, /a} on reject. Its size is 2 both before and after the reject, so
// the file name at row 1 is what proves the restore.
void TestZAVExcelFileDialog::cancelRestoresList()
{
    QList<ExcelWorkbookInfo> targets{fixedTarget(),
                                     ExcelWorkbookInfo(QStringLiteral("w"), QStringLiteral("S"), QStringLiteral("/a"))};
    ZAVExcelFileDialog::setFileChooser([this](QWidget *, const QString &, const QString &) {
        return mDir.filePath(QStringLiteral("new.xlsx"));
    });
    mAnswer = [](QDialog *) { return int(QDialog::Accepted); };
    ZAVExcelFileDialog dialog(&targets);
    dialog.slotAddExcelSheet();
    dialog.setCurrentRow(1);
    dialog.slotRemoveExcelSheet();
    QCOMPARE(targets.size(), 2);
    QCOMPARE(targets.at(1).fileName, mDir.filePath(QStringLiteral("new.xlsx")));
    dialog.reject();
    QCOMPARE(targets.size(), 2);
    QCOMPARE(targets.at(1).fileName, QStringLiteral("/a"));
    QCOMPARE(dialog.getModel()->rowCount(), 2);
}

// The add and remove buttons beside the list carry their pictures, from the program itself:
// a user sees what they do without a host delivering pictures.
void TestZAVExcelFileDialog::sideButtonsShowPictures()
{
    QList<ExcelWorkbookInfo> targets{fixedTarget()};
    ZAVExcelFileDialog dialog(&targets);
    for (const char *name : {"pushButtonAddExcelSheet", "pushButtonRemoveExcelSheet"}) {
        auto *button = dialog.findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(button, name);
        QVERIFY2(!button->icon().isNull(), name);
        // A QIcon built from a picture that cannot be loaded may still report itself as not null,
        // so a pixmap is requested as well.
        QVERIFY2(!button->icon().pixmap(QSize(16, 16)).isNull(), name);
        QVERIFY2(!button->toolTip().isEmpty(), name);
    }
    // The loop would also pass if both buttons carried one picture. Comparing them needs images,
    // since QPixmap offers no comparison of content.
    const QImage add = dialog.findChild<QToolButton *>(QStringLiteral("pushButtonAddExcelSheet"))->icon().pixmap(32, 32).toImage();
    const QImage remove =
        dialog.findChild<QToolButton *>(QStringLiteral("pushButtonRemoveExcelSheet"))->icon().pixmap(32, 32).toImage();
    QVERIFY(add != remove);
}

QTEST_MAIN(TestZAVExcelFileDialog)

#include "tst_zavexcelfiledialog.moc"
