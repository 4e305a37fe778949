// The font chooser: its form, the families it offers, the fixed and relative size lists, and the
// result text for the user's choices.

#include "zavfontdialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QtTest>
#include "testsupport.h"

namespace {

// The names are not in alphabetical order, so form() also shows that the dialog keeps the order of
// its source. DejaVu Sans is the one that gets no "(recommended)" suffix.
const QStringList kFamilies{QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"), QStringLiteral("Courier New")};

QStringList texts(const QListWidget *list)
{
    QStringList all;
    for (int i = 0; i < list->count(); ++i)
        all << list->item(i)->text();
    return all;
}

// Selects a row by its full text, so a recommended family has to be given with its suffix. A
// failed check returns from this helper alone: the calling test is marked as failed but runs on.
void choose(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    // Exactly one match is required. This keeps first() off an empty list and rules out a doubled
    // row.
    QVERIFY(found.size() == 1);
    list->setCurrentItem(found.first());
}

} // namespace

class TestZAVFontDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void form();
    void result_data();
    void result();
    void sizeModes();
    void systemFamiliesWithoutSource();
};

// Runs before each test function and each data row. The family source is static and shared by all
// dialogs, so it must be set again after a test that cleared it, and before a dialog is built.
void TestZAVFontDialog::init()
{
    ZAVFontDialog::setFamilySource([] { return kFamilies; });
}

// Clears the static source once at the end, so that the function set by init() does not outlive
// the tests.
void TestZAVFontDialog::cleanupTestCase()
{
    ZAVFontDialog::setFamilySource({});
}

void TestZAVFontDialog::form()
{
    ZAVFontDialog dialog(nullptr, false);
    QCOMPARE(dialog.objectName(), QStringLiteral("ZAVFontDialog"));
    QCOMPARE(dialog.size(), QSize(259, 333));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Please choose a font"));
    auto *grid = dialog.findChild<QGridLayout *>(QStringLiteral("gridLayout_3"));
    QVERIFY(grid);
    // Each cell holds row, column, row span and column span. The notice at {1, 0, 3, 1}, for
    // example, covers rows 1 to 3 of column 0, beside the two radio buttons in rows 2 and 3 of
    // column 1.
    const QList<QPair<QString, QList<int>>> cells{
        {"labelFont", {0, 0, 1, 1}},      {"labelSize", {0, 1, 1, 1}},      {"labelNotice", {1, 0, 3, 1}},
        {"mRadioStandard", {2, 1, 1, 1}}, {"mRadioRelative", {3, 1, 1, 1}}, {"mFontWidget", {4, 0, 1, 1}},
        {"mSizeWidget", {4, 1, 1, 2}},    {"mEffectBox", {5, 0, 1, 3}}};
    for (const auto &cell : cells) {
        auto *widget = dialog.findChild<QWidget *>(cell.first);
        QVERIFY2(widget, qPrintable(cell.first));
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // braced list at its commas into several macro arguments.
        QCOMPARE((QList<int>{row, column, rowSpan, columnSpan}), cell.second);
    }
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelNotice"))->text(),
             QStringLiteral("Please note that the default font is given by the Viskor."));
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("labelNotice"))->wordWrap());
    // 75 is the value of QFont::Bold on the weight scale from 0 to 99.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelFont"))->font().weight(), 75);
    QVERIFY(dialog.findChild<QGroupBox *>(QStringLiteral("mEffectBox"))->findChild<QGridLayout *>(QStringLiteral("gridLayout")));
    QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("mStrikeout"))->text(), QStringLiteral("Strikeout"));
    QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("mRadioStandard"))->isChecked());
    // The dialog puts its own "default" row in front of the families from the source.
    QCOMPARE(texts(dialog.findChild<QListWidget *>(QStringLiteral("mFontWidget"))),
             (QStringList{"default", "Arial (recommended)", "DejaVu Sans", "Courier New (recommended)"}));
}

// The result joins family, size, bold, underline and strike-out with #SEP#, where 1 means on and
// -1 off. Arial in 12 with bold and strike-out thus ends in 12, 1, -1, 1.
void TestZAVFontDialog::result_data()
{
    QTest::addColumn<bool>("disableEffects");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("result");

    // An empty family or size tells result() to choose nothing in that list. The dialog then falls
    // back to "default" and 7.
    QTest::newRow("untouched") << false << "" << "" << QStringList{} << "default#SEP#7#SEP#-1#SEP#-1#SEP#-1";
    QTest::newRow("Arial, 12, bold and strike-out")
        << false << "Arial (recommended)" << "12" << QStringList{"mBold", "mStrikeout"}
        << "Arial (recommended)#SEP#12#SEP#1#SEP#-1#SEP#1";
    QTest::newRow("underline comes before strike-out")
        << false << "Courier New (recommended)" << "20" << QStringList{"mUnderline"}
        << "Courier New (recommended)#SEP#20#SEP#-1#SEP#1#SEP#-1";
    QTest::newRow("another family") << false << "DejaVu Sans" << "1" << QStringList{}
                                    << "DejaVu Sans#SEP#1#SEP#-1#SEP#-1#SEP#-1";
    // The boxes are clicked in this row as well, but all three effects must stay at -1, while
    // family and size still follow the choice.
    QTest::newRow("effects disabled") << true << "default" << "9" << QStringList{"mBold", "mUnderline", "mStrikeout"}
                                      << "default#SEP#9#SEP#-1#SEP#-1#SEP#-1";
}

void TestZAVFontDialog::result()
{
    QFETCH(bool, disableEffects);
    QFETCH(QString, family);
    QFETCH(QString, size);
    QFETCH(QStringList, checked);
    QFETCH(QString, result);
    ZAVFontDialog dialog(nullptr, disableEffects);
    // The clicks below use the height of the boxes, so the window has to be laid out and exposed
    // first.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, ZavTest::hangBoundMs()));
    if (!family.isEmpty())
        choose(dialog.findChild<QListWidget *>(QStringLiteral("mFontWidget")), family);
    if (!size.isEmpty())
        choose(dialog.findChild<QListWidget *>(QStringLiteral("mSizeWidget")), size);
    for (const QString &name : checked) {
        // A check box reacts to its indicator and label, not to empty space beside them. The click
        // therefore lands 5 pixels from the left edge at half height.
        auto *box = dialog.findChild<QCheckBox *>(name);
        // A user's click: a disabled box does not change.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
    }
    QCOMPARE(dialog.generateFont(), result);
    // result() is read after generateFont() and must return the very same text.
    QCOMPARE(dialog.result(), result);
}

// Switches from fixed to relative sizes and back. Each change of the radio buttons must replace
// the whole size list, and a size chosen in one mode must not survive into the other.
void TestZAVFontDialog::sizeModes()
{
    ZAVFontDialog dialog(nullptr, false);
    auto *sizes = dialog.findChild<QListWidget *>(QStringLiteral("mSizeWidget"));
    QStringList fixed;
    for (int i = 1; i <= 20; ++i)
        fixed << QString::number(i);
    QCOMPARE(texts(sizes), fixed);
    dialog.findChild<QRadioButton *>(QStringLiteral("mRadioRelative"))->setChecked(true);
    // The relative list is not in numeric order: it counts down from -1 to -5, then goes from 0 up
    // to +5. The plus sign is part of the text.
    QCOMPARE(texts(sizes), (QStringList{"-1", "-2", "-3", "-4", "-5", "0", "+1", "+2", "+3", "+4", "+5"}));
    choose(sizes, QStringLiteral("-2"));
    // The relative size goes into the result as it is shown, sign included, and is not converted
    // to a point size.
    QVERIFY(dialog.generateFont().startsWith(QLatin1String("default#SEP#-2#SEP#")));
    // Back to fixed sizes: the list is refilled without a choice and the size falls back to 7.
    dialog.findChild<QRadioButton *>(QStringLiteral("mRadioStandard"))->setChecked(true);
    QCOMPARE(texts(sizes), fixed);
    QVERIFY(sizes->selectedItems().isEmpty());
    QCOMPARE(dialog.generateFont(), QStringLiteral("default#SEP#7#SEP#-1#SEP#-1#SEP#-1"));
}

void TestZAVFontDialog::systemFamiliesWithoutSource()
{
    // Undoes what init() has just set, and must come before the dialog is created. Without a
    // source the dialog takes the families from the system.
    ZAVFontDialog::setFamilySource({});
    ZAVFontDialog dialog(nullptr, false);
    auto *fonts = dialog.findChild<QListWidget *>(QStringLiteral("mFontWidget"));
    QCOMPARE(fonts->item(0)->text(), QStringLiteral("default"));
    // The extra 1 is the "default" row, which precedes the families here too.
    QCOMPARE(fonts->count(), 1 + QFontDatabase().families().size());
}

QTEST_MAIN(TestZAVFontDialog)
#include "tst_zavfontdialog.moc"
