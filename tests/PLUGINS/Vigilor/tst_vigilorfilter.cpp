// The trace filter: the value, the dialog's checks and what it writes back, and the check that
// tells the navigation dock whether an item's filter can be used without asking.
#include "testsupport.h"
#include "vigilordialogs.h"
#include "vigilorfilterconf.h"
#include "vigilorfilterdialog.h"
#include "vigilorwebtraceinstance.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

// Checks the trace filter at three levels: the configuration value, the dialog that edits it, and
// the static check on raw request values. Before each row init freezes "now" at 12:00 on 7 March
// 2026 and has message boxes answered and noted in mBoxes; cleanup undoes both. The dialog tests
// hand a configuration to execFilterDialog, and a dialog runner fills the form by object name and
// presses a button. They then compare the dialog's result, the boxes and what was written back.
// The remaining tests need no form and compare return values directly.
class tst_VigilorFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialogStartsEmpty();
    void levels_data();
    void levels();
    void timeRange_data();
    void timeRange();
    void filterTextOnlyWhenChecked_data();
    void filterTextOnlyWhenChecked();
    void cancelLeavesConfiguration();
    void sinceMinutes();
    void toStringFormat();
    void checkFilterValues_data();
    void checkFilterValues();

private:
    // Runs the dialog on conf with the given form actions, then presses the filter button (or
    // cancel); returns the dialog's result.
    int runDialog(VigilorFilterConf *conf, const std::function<void(QDialog &)> &fill, bool cancel = false);

    // Exists from init to cleanup of one row. The dialog's default times and getTimeRange take
    // "now" from it, so the expected times can be written as constants.
    std::unique_ptr<ZavTest::FakeClock> mClock;
    // One "title|text" entry per message box. Comparing the whole list shows both the wording and
    // that no second box came up.
    QStringList mBoxes;
};

void tst_VigilorFilter::initTestCase()
{
    // The QDateTime values here are local times. In UTC no hour is skipped or repeated by daylight
    // saving, so the results don't depend on the machine's zone.
    qputenv("TZ", "UTC");
}

void tst_VigilorFilter::init()
{
    // The clock must be in place before a dialog is built, because the form takes its default
    // times from it.
    mClock = std::make_unique<ZavTest::FakeClock>(QDateTime(QDate(2026, 3, 7), QTime(12, 0, 0)));
    mBoxes.clear();
    // Answers with Ok at once, so a refusal can't leave the test waiting for a user. The lambda
    // keeps this, so it must be taken out again in cleanup.
    VigilorDialogs::setBoxRunner([this](QMessageBox &box) {
        mBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
        return int(QMessageBox::Ok);
    });
}

void tst_VigilorFilter::cleanup()
{
    // The runners refer to this object and to locals of a test that has already returned. They are
    // replaced by empty functions so that nothing calls them afterwards.
    VigilorDialogs::setBoxRunner({});
    VigilorDialogs::setDialogRunner({});
    mClock.reset();
}

// The runner captures the arguments by reference, so it is meaningful only during the
// execFilterDialog call below. It stays installed until the next call replaces it or cleanup
// removes it. An empty fill leaves the form at its defaults.
int tst_VigilorFilter::runDialog(VigilorFilterConf *conf, const std::function<void(QDialog &)> &fill, bool cancel)
{
    VigilorDialogs::setDialogRunner([&](QDialog &dialog) {
        if (fill)
            fill(dialog);
        // click() runs the connected slots before it returns, so the dialog's checks are done when
        // result() is read. A button name that doesn't exist would give a null pointer here.
        dialog.findChild<QPushButton *>(cancel ? QStringLiteral("pbtnCancel") : QStringLiteral("pbtnFilter"))->click();
        return dialog.result();
    });
    return VigilorFilterDialog::execFilterDialog(conf);
}

void tst_VigilorFilter::dialogStartsEmpty()
{
    VigilorFilterConf conf;
    // Preset so that the empty line edit checked below shows that the form doesn't take over the
    // configuration's old text.
    conf.setFilterText(QStringLiteral("not shown"));
    VigilorFilterDialog dialog(&conf);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PGM3423"));
    for (const char *name : {"tbtnFatal", "tbtnError", "tbtnWarning", "tbtnInformation", "tbtnDebug"}) {
        auto *button = dialog.findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(button && button->isCheckable() && !button->isChecked(), name);
    }
    // The start defaults to midnight of the clock's day and the end to the clock's time, so an
    // untouched form means "today until now".
    QCOMPARE(dialog.findChild<QDateTimeEdit *>(QStringLiteral("dteFrom"))->dateTime(),
             QDateTime(QDate(2026, 3, 7), QTime(0, 0)));
    auto *to = dialog.findChild<QDateTimeEdit *>(QStringLiteral("dteTo"));
    QCOMPARE(to->dateTime(), QDateTime(QDate(2026, 3, 7), QTime(12, 0)));
    // With "rbtnCurrent" chosen the end is the moment of confirmation, so the end field stays
    // disabled until "rbtnTo" is chosen.
    QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("rbtnCurrent"))->isChecked());
    QVERIFY(!to->isEnabled());
    auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("leFilterText"));
    QVERIFY(!text->isEnabled());
    QVERIFY(text->text().isEmpty());
    dialog.findChild<QRadioButton *>(QStringLiteral("rbtnTo"))->setChecked(true);
    QVERIFY(to->isEnabled());
    dialog.findChild<QCheckBox *>(QStringLiteral("cbtnFilterText"))->click();
    QVERIFY(text->isEnabled());
}

// The level is a bit mask: "before" is what the configuration holds when the dialog opens,
// "levels" what it holds afterwards. Accepting adds bit 1 in any case, and the checked buttons add
// their own bits.
void tst_VigilorFilter::levels_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("levels");
    QTest::newRow("no level gives notice only") << QStringList() << 0 << 1;
    // 35 is 1 + 34, where 34 is what the two buttons add together.
    QTest::newRow("fatal and debug") << QStringList{"tbtnFatal", "tbtnDebug"} << 0 << 35;
    QTest::newRow("all five") << QStringList{"tbtnFatal", "tbtnError", "tbtnWarning", "tbtnInformation", "tbtnDebug"}
                              << 0 << 63;
    // 16 | 4 | 1 = 21: the error button adds 4 and acceptance adds 1. The 16 stays although no
    // button for it was checked, so the dialog adds levels and doesn't clear them.
    QTest::newRow("bits already set stay") << QStringList{"tbtnError"} << 16 << 21;
}

void tst_VigilorFilter::levels()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, before);
    QFETCH(int, levels);
    VigilorFilterConf conf;
    conf.setLogLevels(before);
    const int result = runDialog(&conf, [&](QDialog &dialog) {
        for (const QString &name : buttons)
            dialog.findChild<QToolButton *>(name)->setChecked(true);
    });
    QCOMPARE(result, 1);
    QCOMPARE(conf.getLogLevels(), levels);
    QVERIFY(mBoxes.isEmpty());
}

// The clock stands at 12:00:00 and the start must lie strictly before the end. A start of 12:00:01
// or of exactly 12:00:00 is therefore refused when the range runs up to now. The "to" column is
// null in those rows because the end field isn't touched.
void tst_VigilorFilter::timeRange_data()
{
    QTest::addColumn<bool>("toNow");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<bool>("accepted");
    const QDate day(2026, 3, 7);
    QTest::newRow("up to now") << true << QDateTime(day, QTime(8, 0)) << QDateTime() << true;
    QTest::newRow("a start in the future up to now is refused") << true << QDateTime(day, QTime(12, 0, 1)) << QDateTime()
                                                                << false;
    QTest::newRow("a start equal to now is refused") << true << QDateTime(day, QTime(12, 0)) << QDateTime() << false;
    QTest::newRow("a fixed range") << false << QDateTime(day, QTime(8, 0)) << QDateTime(day, QTime(9, 30)) << true;
    QTest::newRow("equal ends are refused") << false << QDateTime(day, QTime(8, 0)) << QDateTime(day, QTime(8, 0)) << false;
    QTest::newRow("a reversed range is refused") << false << QDateTime(day, QTime(9, 0)) << QDateTime(day, QTime(8, 0))
                                                 << false;
}

// Sets its own runner instead of using runDialog, because it has to look at the dialog between the
// filter button and the cancel button.
void tst_VigilorFilter::timeRange()
{
    QFETCH(bool, toNow);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(bool, accepted);
    VigilorFilterConf conf;
    bool stillOpenAfterRefusal = false;
    VigilorDialogs::setDialogRunner([&](QDialog &dialog) {
        dialog.findChild<QDateTimeEdit *>(QStringLiteral("dteFrom"))->setDateTime(from);
        if (!toNow) {
            dialog.findChild<QRadioButton *>(QStringLiteral("rbtnTo"))->setChecked(true);
            dialog.findChild<QDateTimeEdit *>(QStringLiteral("dteTo"))->setDateTime(to);
        }
        // Confirming moves the clock on: "now" is the moment of confirmation.
        mClock->advance(0);
        dialog.findChild<QPushButton *>(QStringLiteral("pbtnFilter"))->click();
        // A refused click must not accept the dialog. The result is then still not Accepted, and
        // the cancel button ends the dialog with 0 as a user would.
        if (dialog.result() == QDialog::Accepted)
            return int(QDialog::Accepted);
        stillOpenAfterRefusal = true;
        dialog.findChild<QPushButton *>(QStringLiteral("pbtnCancel"))->click();
        return dialog.result();
    });
    const int result = VigilorFilterDialog::execFilterDialog(&conf);
    QCOMPARE(result, accepted ? 1 : 0);
    QCOMPARE(stillOpenAfterRefusal, !accepted);
    // All refusals share one message, and it must come exactly once.
    QCOMPARE(mBoxes, accepted ? QStringList() : QStringList{QStringLiteral("KRT2053|KRT2023")});
    if (!accepted) {
        // A refusal writes nothing back. Acceptance would have left at least bit 1 in the levels
        // and a start time in the range.
        QCOMPARE(conf.getLogLevels(), 0);
        QVERIFY(conf.getTimeRange().first.isNull());
        return;
    }
    const auto range = conf.getTimeRange();
    QCOMPARE(range.first, from);
    // For a range up to now the end comes from the clock, 12:00, and not from the null "to" of the
    // row.
    QCOMPARE(range.second, toNow ? QDateTime(QDate(2026, 3, 7), QTime(12, 0)) : to);
    QCOMPARE(conf.isNow(), toNow);
}

void tst_VigilorFilter::filterTextOnlyWhenChecked_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("checked") << true << "pick*";
    QTest::newRow("unchecked keeps the old text") << false << "old";
}

void tst_VigilorFilter::filterTextOnlyWhenChecked()
{
    QFETCH(bool, checked);
    QFETCH(QString, expected);
    VigilorFilterConf conf;
    conf.setFilterText(QStringLiteral("old"));
    runDialog(&conf, [&](QDialog &dialog) {
        // The text below is set in both rows, since setText also works on a disabled field. The
        // check box alone decides whether it is taken over.
        if (checked)
            dialog.findChild<QCheckBox *>(QStringLiteral("cbtnFilterText"))->click();
        dialog.findChild<QLineEdit *>(QStringLiteral("leFilterText"))->setText(QStringLiteral("pick*"));
    });
    QCOMPARE(conf.getFilterText(), expected);
}

void tst_VigilorFilter::cancelLeavesConfiguration()
{
    VigilorFilterConf conf;
    conf.setLogLevels(9);
    conf.setFilterText(QStringLiteral("keep"));
    const int result = runDialog(
        &conf,
        [](QDialog &dialog) {
            // The form is changed before cancelling, so a dialog that wrote its values back too
            // early would show up in the comparisons below.
            dialog.findChild<QToolButton *>(QStringLiteral("tbtnDebug"))->setChecked(true);
            dialog.findChild<QCheckBox *>(QStringLiteral("cbtnFilterText"))->click();
            dialog.findChild<QLineEdit *>(QStringLiteral("leFilterText"))->setText(QStringLiteral("other"));
        },
        true);
    QCOMPARE(result, 0);
    QCOMPARE(conf.getLogLevels(), 9);
    QCOMPARE(conf.getFilterText(), QStringLiteral("keep"));
    // "Up to now" is the form's default choice and would have set this on acceptance, so false
    // shows that the choice wasn't written either.
    QVERIFY(!conf.isNow());
}

// A span of minutes takes precedence over the fixed range: with 30 set, getTimeRange ends at the
// clock's time and starts 30 * 60 = 1800 seconds earlier. A negative span is refused and the 30
// stays. Zero turns the span off, and the fixed range, kept all the while, applies again.
void tst_VigilorFilter::sinceMinutes()
{
    VigilorFilterConf conf;
    conf.setFrom(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    conf.setTo(QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
    QVERIFY(conf.setSinceMinutes(30));
    QVERIFY(!conf.setSinceMinutes(-5));
    QCOMPARE(conf.getSinceMinutes(), 30);
    const auto range = conf.getTimeRange();
    QCOMPARE(range.second, QDateTime(QDate(2026, 3, 7), QTime(12, 0)));
    QCOMPARE(range.first.secsTo(range.second), qint64(1800));
    VigilorFilterConf copy = conf;
    QCOMPARE(copy.toString(), conf.toString());
    QVERIFY(conf.setSinceMinutes(0));
    QCOMPARE(conf.getTimeRange().first, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
}

void tst_VigilorFilter::toStringFormat()
{
    VigilorFilterConf conf;
    conf.setLogLevels(35);
    conf.setFrom(QDateTime(QDate(2026, 3, 7), QTime(8, 5, 9)));
    conf.setTo(QDateTime(QDate(2026, 3, 7), QTime(17, 0)));
    // The text contains "%5" and "%1" on purpose. Filling a pattern argument by argument would
    // treat them as places for later values, while the output must show them unchanged.
    conf.setFilterText(QStringLiteral("order %5 %1"));
    conf.setSinceMinutes(15);
    conf.setNow(true);
    QCOMPARE(conf.toString(), QStringLiteral("Loglevel: 35\nFrom: 07.03.2026 08:05:09\nTo: 07.03.2026 17:00:00\n"
                                             "FilterText: order %5 %1\nSince: 15\nNow true"));
    // Null times print as nothing after their label, not as an invalid date.
    QCOMPARE(VigilorFilterConf().toString(), QStringLiteral("Loglevel: 0\nFrom: \nTo: \nFilterText: \nSince: 0\nNow false"));
}

// The values are compared only when a start, a level and either an end or "now" are present;
// otherwise there is nothing to check and the result is true. That is why the first three rows
// pass in spite of a level 0, an "x" or a "bad".
void tst_VigilorFilter::checkFilterValues_data()
{
    QTest::addColumn<QVariant>("from");
    QTest::addColumn<QVariant>("to");
    QTest::addColumn<QVariant>("now");
    QTest::addColumn<QVariant>("level");
    QTest::addColumn<bool>("usable");
    const QVariant day(QStringLiteral("20260307_000000"));
    const QVariant next(QStringLiteral("20260308_000000"));
    QTest::newRow("no start: nothing to check") << QVariant() << QVariant(QStringLiteral("x")) << QVariant() << QVariant(0) << true;
    QTest::newRow("neither end nor now") << day << QVariant() << QVariant() << QVariant(0) << true;
    QTest::newRow("no level") << QVariant(QStringLiteral("bad")) << next << QVariant() << QVariant() << true;
    QTest::newRow("ordered range") << day << next << QVariant() << QVariant(QStringLiteral("63")) << true;
    // Equal ends are usable here, although the dialog refuses them.
    QTest::newRow("equal ends") << day << day << QVariant() << QVariant(QStringLiteral("63")) << true;
    QTest::newRow("reversed range") << next << day << QVariant() << QVariant(QStringLiteral("63")) << false;
    // Text must have the form 20260307_000000; a date with hyphens doesn't count as readable.
    QTest::newRow("unreadable start") << QVariant(QStringLiteral("2026-03-07")) << next << QVariant() << QVariant(1) << false;
    QTest::newRow("unreadable end") << day << QVariant(QStringLiteral("soon")) << QVariant() << QVariant(1) << false;
    QTest::newRow("now needs no end") << day << QVariant(QStringLiteral("soon")) << QVariant(true) << QVariant(1) << true;
    QTest::newRow("now as text 1") << day << QVariant() << QVariant(QStringLiteral("1")) << QVariant(1) << true;
    // A "now" of "0" is present but false, so the checks run and miss the end. Without any "now",
    // as in the second row, they wouldn't run at all.
    QTest::newRow("now as text 0 still wants an end") << day << QVariant() << QVariant(QStringLiteral("0")) << QVariant(1)
                                                      << false;
    QTest::newRow("date-time values") << QVariant(QDateTime(QDate(2026, 3, 7), QTime(1, 0)))
                                      << QVariant(QDateTime(QDate(2026, 3, 7), QTime(2, 0))) << QVariant() << QVariant(4)
                                      << true;
    // The number looks like a date, but a start is accepted as text or as a date-time value and
    // not as an integer.
    QTest::newRow("a start of another type") << QVariant(20260307) << next << QVariant() << QVariant(4) << false;
    QTest::newRow("level 0") << day << next << QVariant() << QVariant(QStringLiteral("0")) << false;
}

void tst_VigilorFilter::checkFilterValues()
{
    QFETCH(QVariant, from);
    QFETCH(QVariant, to);
    QFETCH(QVariant, now);
    QFETCH(QVariant, level);
    QFETCH(bool, usable);
    QCOMPARE(VigilorWebTraceInstance::checkFilterValues(from, to, now, level), usable);
}

// The tests create widgets, so the generated main function needs a QApplication. The class is
// defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(tst_VigilorFilter)
#include "tst_vigilorfilter.moc"
