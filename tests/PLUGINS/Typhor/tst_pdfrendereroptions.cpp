// The renderer options dialog: entry with the kit's defaults, none and unknown bits, reset,
// OK and Cancel, and exclusions that the dialog leaves to the kit.
#include "fakepdfprintkit.h"
#include "pdfrendereroptions.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

// Each test builds the dialog on its own fake kit and looks at it from outside: the check marks in
// the first table column, the number from getSettings(), and the dialog's result. The two static
// helpers read and set those marks by option name, so the tests don't depend on row positions.
class tst_PDFRendererOptions : public QObject
{
    Q_OBJECT

private slots:
    void entry_data();
    void entry();
    void resetThenOk();
    void cancelAfterReset();
    void exclusionsNotEnforced();
    void layout();

private:
    static QStringList checked(PDFRendererOptions &dialog);
    static void setChecked(PDFRendererOptions &dialog, const QString &name, bool on);
};

QStringList tst_PDFRendererOptions::checked(PDFRendererOptions &dialog)
{
    // Names are gathered in row order, so comparing this list with an expected one also fixes the
    // order of the table.
    QStringList names;
    QTableWidget *table = dialog.tableWidget();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->checkState() == Qt::Checked)
            names << table->item(row, 0)->text();
    }
    return names;
}

void tst_PDFRendererOptions::setChecked(PDFRendererOptions &dialog, const QString &name, bool on)
{
    QTableWidget *table = dialog.tableWidget();
    for (int row = 0; row < table->rowCount(); ++row) {
        // A name that matches no row changes nothing and raises no error; a misspelt option shows
        // up only in the later comparison.
        if (table->item(row, 0)->text() == name)
            table->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void tst_PDFRendererOptions::entry_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("handedBack");
    // Three checked names stand for three bits: 0x200 + 0x80 + 0x4 = 0x284.
    QTest::newRow("-1: the kit's defaults") << -1 << QStringList{"eOptionBicubic", "eOptionHighQuality", "eOptionTransparency"}
                                            << 0x284;
    QTest::newRow("0: nothing") << 0 << QStringList() << 0;
    // As an int this value is negative but not -1, so it must not bring in the defaults. Only bit
    // 0x1 has a row here; the top bit is gone from what is handed back.
    QTest::newRow("unknown bits dropped") << int(0x80000001u) << QStringList{"eOptionJPEG"} << 0x1;
}

void tst_PDFRendererOptions::entry()
{
    QFETCH(int, options);
    QFETCH(QStringList, shown);
    QFETCH(int, handedBack);
    FakePdfPrintKit kit;
    PDFRendererOptions dialog(options, nullptr, &kit);
    QCOMPARE(checked(dialog), shown);
    QCOMPARE(dialog.getSettings(), handedBack);
}

void tst_PDFRendererOptions::resetThenOk()
{
    FakePdfPrintKit kit;
    PDFRendererOptions dialog(0x1, nullptr, &kit);
    dialog.resetButton()->click();
    // The extra parentheses keep the commas of the braced list from being read as further macro
    // arguments.
    QCOMPARE(checked(dialog), (QStringList{"eOptionBicubic", "eOptionHighQuality", "eOptionTransparency"}));
    dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.getSettings(), PDFRendererOptions::getDefaultOptions(&kit));
}

void tst_PDFRendererOptions::cancelAfterReset()
{
    FakePdfPrintKit kit;
    PDFRendererOptions dialog(0x1, nullptr, &kit);
    dialog.resetButton()->click();
    dialog.buttonBox()->button(QDialogButtonBox::Cancel)->click();
    // Only the result code is checked here, not what getSettings() returns after Cancel.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void tst_PDFRendererOptions::exclusionsNotEnforced()
{
    FakePdfPrintKit kit;
    PDFRendererOptions dialog(0, nullptr, &kit);
    setChecked(dialog, QStringLiteral("eOptionBilinear"), true);
    setChecked(dialog, QStringLiteral("eOptionBicubic"), true);
    setChecked(dialog, QStringLiteral("eOptionTrueType"), true);
    setChecked(dialog, QStringLiteral("eOptionType1"), true);
    // The dialog starts from 0, so the sum holds just the four marks set above: 0x350.
    QCOMPARE(dialog.getSettings(), 0x100 | 0x200 | 0x40 | 0x10);
}

void tst_PDFRendererOptions::layout()
{
    FakePdfPrintKit kit;
    PDFRendererOptions dialog(-1, nullptr, &kit);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Fake Renderer Options"));
    QTableWidget *table = dialog.tableWidget();
    QCOMPARE(table->rowCount(), 24);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("eOptionBanding"));
    // Row 23 is the last of the 24, and its value is shown with eight hex digits, padded with
    // zeros.
    QCOMPARE(table->item(23, 1)->text(), QStringLiteral("0x00200000"));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Description"));
    // Without a kit argument the dialog takes the CUPS kit, as its title shows; the static
    // defaults without a kit must also be 0x284.
    PDFRendererOptions cups(-1);
    QCOMPARE(cups.windowTitle(), QStringLiteral("CUPS Renderer Options"));
    QCOMPARE(PDFRendererOptions::getDefaultOptions(), 0x284);
}

QTEST_MAIN(tst_PDFRendererOptions)
#include "tst_pdfrendereroptions.moc"
