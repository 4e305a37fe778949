/*
 * Checks the log table in two layers: LogModel keeps the messages up to a limit and turns each
 * into five cells, and LogProxyModel on top of it hides message types, hides the detail columns
 * and sorts. Messages are built by hand, added with addLogMessage() and read back through the
 * ordinary item model calls, without a writer thread or a view. Each test has its own model, so
 * nothing carries over from one to the next.
 */
#include "logmodel.h"
#include "logproxymodel.h"

#include <QIcon>
#include <QtTest>

namespace {

// The type is an int so that tests can loop over types or pass one the enum does not name, such as
// 7. The fixed default time keeps results independent of the clock.
LogMessage message(int type, const QString &text, int line = 1,
                   const QDateTime &time = QDateTime(QDate(2026, 1, 5), QTime(10, 0)))
{
    return LogMessage(static_cast<LogMessage::MsgType>(type), text, QStringLiteral("MODULE"),
                      QStringLiteral("src/module.cpp"), line, time);
}

// Each text is its running number, so after a trim the text of row 0 tells how many messages were
// dropped.
void fill(LogModel &model, int count, int firstNumber = 0)
{
    for (int i = 0; i < count; ++i)
        model.addLogMessage(message(LogMessage::Warning, QString::number(firstNumber + i)));
}

// Reads rows in the order the given model presents them, so for a proxy the result reflects both
// filter and sorting. Numbers come back as text.
QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, column).data().toString();
    return values;
}

} // namespace

// A slot ending in _data supplies the rows for the test of the same name, which then runs once per
// row.
class TestLogModel : public QObject
{
    Q_OBJECT

private slots:
    void capTrimsFiftyInOneReset_data();
    void capTrimsFiftyInOneReset();
    void displayTextIsCut_data();
    void displayTextIsCut();
    void rolesPerColumn();
    void headersAndFlags();
    void unknownTypeIsHeldWithoutIcon();
    void hiddenTypes();
    void detailColumns();
    void sortingUsesDisplayValues();
};

void TestLogModel::capTrimsFiftyInOneReset_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("resets");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("oldest");

    QTest::newRow("499 held plus one makes 500 without a reset") << 499 << 0 << 500 << "0";
    // Trimming comes before adding: 500 minus 50 leaves 450, the new message makes 451, and the
    // oldest one left is number 50.
    QTest::newRow("500 held plus one drops the 50 oldest in one reset") << 500 << 1 << 451 << "50";
}

void TestLogModel::capTrimsFiftyInOneReset()
{
    QFETCH(int, held);
    QFETCH(int, resets);
    QFETCH(int, after);
    QFETCH(QString, oldest);

    LogModel model;
    fill(model, held);
    // The spies are attached after filling, so they count only the signals of the single message
    // added next.
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    QSignalSpy insertSpy(&model, &QAbstractItemModel::rowsInserted);
    model.addLogMessage(message(LogMessage::Error, QStringLiteral("newest")));

    QCOMPARE(resetSpy.count(), resets);
    QCOMPARE(insertSpy.count(), 1);
    // Argument 1 is the first inserted row. In the trimmed case it is 450, which shows that the
    // row was announced at its place after the reset, not at 500.
    QCOMPARE(insertSpy.at(0).at(1).toInt(), after - 1);
    QCOMPARE(model.rowCount(), after);
    QCOMPARE(model.index(0, 0).data().toString(), oldest);
    QCOMPARE(model.index(after - 1, 0).data().toString(), QStringLiteral("newest"));
}

void TestLogModel::displayTextIsCut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("shownLength");
    QTest::addColumn<bool>("dots");

    QTest::newRow("199 characters are shown unchanged") << 199 << 199 << false;
    QTest::newRow("exactly 200 characters get the dots although nothing was cut") << 200 << 203 << true;
    QTest::newRow("250 characters show the first 200 and the dots") << 250 << 203 << true;
}

void TestLogModel::displayTextIsCut()
{
    QFETCH(int, length);
    QFETCH(int, shownLength);
    QFETCH(bool, dots);

    QString text;
    // The cycling letters make a text cut at the wrong place differ from the original, and since
    // they contain no dots, an ending in dots can only come from the model.
    for (int i = 0; i < length; ++i)
        text += QChar(QLatin1Char('a' + i % 26));
    LogModel model;
    model.addLogMessage(message(LogMessage::Information, text));
    const QString shown = model.index(0, 0).data().toString();
    QCOMPARE(shown.size(), shownLength);
    QCOMPARE(shown.endsWith(QLatin1String("...")), dots);
    // 199 characters are common to all three cases, so one check fits both the unchanged and the
    // cut texts.
    QVERIFY(shown.startsWith(text.left(199)));
    QCOMPARE(model.index(0, 0).data(LogModel::FullTextRole).toString(), text);
}

void TestLogModel::rolesPerColumn()
{
    LogModel model;
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    model.addLogMessage(message(LogMessage::Warning, QStringLiteral("text"), 77, time));

    QCOMPARE(LogModel::MessageTypeRole, Qt::UserRole + 1);
    QCOMPARE(LogModel::FullTextRole, Qt::UserRole + 2);
    // The type is available from each of the five columns, not just the one with the icon; 2 is
    // the value of Warning.
    for (int c = 0; c < 5; ++c)
        QCOMPARE(model.index(0, c).data(LogModel::MessageTypeRole).toInt(), 2);
    QVERIFY(!model.index(0, 1).data(LogModel::FullTextRole).isValid());
    QVERIFY(!model.index(0, 2).data(Qt::DecorationRole).isValid());
    QVERIFY(!qvariant_cast<QIcon>(model.index(0, 0).data(Qt::DecorationRole)).isNull());
    QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());

    // The short date format depends on the machine's locale, so the expected text is computed the
    // same way instead of written out.
    QCOMPARE(model.index(0, 1).data().toString(), QLocale::system().toString(time, QLocale::ShortFormat));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("MODULE"));
    QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("src/module.cpp"));
    // The line number must stay an integer and not become text, because sorting compares these
    // values.
    QCOMPARE(model.index(0, 4).data().type(), QVariant::Int);
    QCOMPARE(model.index(0, 4).data().toInt(), 77);

    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), LogModel::MessageTypeRole).isValid());
}

void TestLogModel::headersAndFlags()
{
    LogModel model;
    model.addLogMessage(message(LogMessage::Error, QStringLiteral("x")));
    // No translator is installed, so the headers show the bare ids.
    const QStringList ids{"PGM3156", "SFT0311A", "SFT0115", "SFT0144", "SFT0560"};
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), ids.at(c));
        QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    }
    QCOMPARE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("1"));
    QCOMPARE(model.columnCount(), 5);
    // The flags are compared as a whole, so an added one such as editable would fail here.
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(model.flags(model.index(0, 4)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void TestLogModel::unknownTypeIsHeldWithoutIcon()
{
    LogModel model;
    // 7 lies outside the five types 0 to 4. The message is still kept with its type unchanged,
    // only without an icon.
    model.addLogMessage(message(7, QStringLiteral("odd")));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("odd"));
    QCOMPARE(model.index(0, 0).data(LogModel::MessageTypeRole).toInt(), 7);
    QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).isValid());
}

void TestLogModel::hiddenTypes()
{
    LogModel model;
    // Type and row number agree, so the texts left in the proxy name the types that passed the
    // filter.
    for (int type = 0; type <= 4; ++type)
        model.addLogMessage(message(type, QStringLiteral("type %1").arg(type)));
    LogProxyModel proxy;
    proxy.setSourceModel(&model);
    QCOMPARE(proxy.rowCount(), 5);

    // Showing a type that is not hidden changes nothing.
    proxy.setFilter(LogMessage::Warning, false);
    QCOMPARE(proxy.rowCount(), 5);

    // Hiding twice and showing once shows the type again.
    proxy.setFilter(LogMessage::Fatal, true);
    proxy.setFilter(LogMessage::Fatal, true);
    proxy.setFilter(LogMessage::Debug, true);
    // Types 0 and 4 are missing, the values of Fatal and Debug.
    QCOMPARE(column(proxy, 0), QStringList({"type 1", "type 2", "type 3"}));
    proxy.setFilter(LogMessage::Fatal, false);
    QCOMPARE(column(proxy, 0), QStringList({"type 0", "type 1", "type 2", "type 3"}));

    // New messages pass the same filter as they arrive.
    model.addLogMessage(message(LogMessage::Debug, QStringLiteral("late debug")));
    model.addLogMessage(message(LogMessage::Error, QStringLiteral("late error")));
    // Four rows were visible before; the late debug message stays hidden and the late error makes
    // five.
    QCOMPARE(proxy.rowCount(), 5);
    QCOMPARE(proxy.index(4, 0).data().toString(), QStringLiteral("late error"));
}

void TestLogModel::detailColumns()
{
    LogModel model;
    model.addLogMessage(message(LogMessage::Error, QStringLiteral("x")));
    LogProxyModel proxy;
    proxy.setSourceModel(&model);
    QVERIFY(!proxy.getShowDetailInformation());
    // Without details only the first two columns remain, text and time; module, file and line are
    // the three that come and go.
    QCOMPARE(proxy.columnCount(), 2);
    proxy.setShowDetailInformation(true);
    QVERIFY(proxy.getShowDetailInformation());
    QCOMPARE(proxy.columnCount(), 5);
    QCOMPARE(proxy.index(0, 4).data().toInt(), 1);
    proxy.setShowDetailInformation(false);
    QCOMPARE(proxy.columnCount(), 2);
}

void TestLogModel::sortingUsesDisplayValues()
{
    LogModel model;
    const QDateTime base(QDate(2026, 1, 9), QTime(9, 0));
    // Chosen so that the two orders differ: compared as text, 10, 100 and 1000 would come before 2
    // and 9.
    const QList<int> lines{100, 9, 10, 1000, 2};
    // The messages are seven hours apart, at 9:00, 16:00 and 23:00, then 6:00 and 13:00 the next
    // day, so text order need not match time order.
    for (int i = 0; i < lines.size(); ++i)
        model.addLogMessage(message(LogMessage::Error, QString::number(i), lines.at(i), base.addSecs(i * 3600 * 7)));
    LogProxyModel proxy;
    proxy.setSourceModel(&model);
    // The line column exists in the proxy only while details are shown, so this must come before
    // sorting by column 4.
    proxy.setShowDetailInformation(true);

    proxy.sort(4, Qt::AscendingOrder);
    QCOMPARE(column(proxy, 4), QStringList({"2", "9", "10", "100", "1000"}));

    // The time column sorts by its text, as shown, not by the time behind it.
    proxy.sort(1, Qt::AscendingOrder);
    // The expected order comes from the source model, which the proxy's sorting leaves untouched,
    // and uses QString's plain character comparison, not the locale's rules.
    QStringList expected = column(model, 1);
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) { return a < b; });
    QCOMPARE(column(proxy, 1), expected);
}

// The icons need a GUI application object, which this macro creates before running the tests.
QTEST_MAIN(TestLogModel)
#include "tst_logmodel.moc"
