// The update order record: its byte image (golden bytes), what copying and assignment carry,
// the requirement checks against the running software and the plain version text.

#include "comdata.h"
#include "updorder.h"

#include <QtTest>

namespace {

// Writes the highest byte first. The conversion to quint32 keeps the bit pattern of negative
// numbers, so -5 becomes ff ff ff fb.
QByteArray int32(qint32 v)
{
    QByteArray out(4, '\0');
    out[0] = char((quint32(v) >> 24) & 0xff);
    out[1] = char((quint32(v) >> 16) & 0xff);
    out[2] = char((quint32(v) >> 8) & 0xff);
    out[3] = char(quint32(v) & 0xff);
    return out;
}

// A text as the stream carries it: byte length, then UTF-16 big-endian; a null text is 0xFFFFFFFF.
QByteArray text(const QString &s)
{
    if (s.isNull())
        return QByteArray::fromHex("ffffffff");
    // The length counts bytes, not characters: "Qt" is 00 00 00 04 followed by 00 51 00 74. An
    // empty text that is not null is just four zero bytes, which keeps it distinct from a null
    // one.
    QByteArray out = int32(s.size() * 2);
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
    return out;
}

QByteArray encode(const UPDOrder &order)
{
    COMData data;
    // The container starts with other content, so the golden bytes match only if writing an order
    // replaces what was there instead of appending to it.
    data.getDataArray() = "stale bytes";
    UPDOrder::toCOMData(data, order);
    return data.getData();
}

// Gives nearly every field a value of its own, so that two fields swapped in the stream change the
// bytes. The type and the running number set by the constructor are overwritten, which makes the
// image the same in every run.
UPDOrder filledOrder()
{
    UPDOrder o(QStringLiteral("PLUGIN7"), QStringLiteral("01.02.03.04"), QStringLiteral("Picking"),
               QStringLiteral("/opt/zav/PROFILES/P1/Picking"));
    o.type = 10;
    o.environment = QStringLiteral("linux-x86_64_RELEASE");
    o.newVersion = QStringLiteral("1.2.4");
    o.downgradeVersion = QStringLiteral("1.2.2");
    o.newVersionText = QStringLiteral("01.02.04");
    o.downgradeVersionText = QStringLiteral("01.02.02");
    o.versionInfo = QStringLiteral("fix");
    o.reservedText = QStringLiteral("r");
    o.statusText = QString::fromUtf8("\xc3\xa4rger"); // a non-Latin-1-safe text
    o.container = QStringLiteral("C1");
    o.fileName = QStringLiteral("p.zip");
    o.downgradeFileName = QStringLiteral("d.zip");
    o.state = 2;
    o.reservedFlag = true;
    o.force = true;
    o.progressTotal = 100;
    o.downgradeProgressTotal = 200;
    o.progressCurrent = 50;
    o.fileSize = 4096;
    o.downgradeFileSize = 2048;
    o.orderId = 77;
    o.connectionString = QStringLiteral(" HOST=h PORT=1 SRVCLDJOB ");
    // Each table holds a single entry. QHash has no fixed order, so with two entries the golden
    // bytes could differ from run to run.
    o.requirements.insert(QStringLiteral("Qt"), QStringLiteral("5.15.x"));
    o.downgradeRequirements.insert(QStringLiteral("Marvolt"), QStringLiteral("1.6.x.x"));
    o.properties.insert(QStringLiteral("ProfileId"), QStringLiteral("P1"));
    return o;
}

} // namespace

// The tests share two static values of the order class, the running number and the default
// environment. Numbers are therefore compared with each other and not with constants, and the
// environment is put back after a change.
class tst_UPDOrder : public QObject
{
    Q_OBJECT

private slots:
    void defaultOrderGoldenBytes();
    void filledOrderGoldenBytesAndRoundTrip();
    void flagsReadAsTrueForAnyNonZero();
    void constructorsCountAndSetDefaults();
    void copyLeavesContainerEmpty();
    void assignmentKeepsContainerPathAndProperties();
    void checkRequirements_data();
    void checkRequirements();
    void plainCurrentVersion_data();
    void plainCurrentVersion();
};

void tst_UPDOrder::defaultOrderGoldenBytes()
{
    UPDOrder order;
    QByteArray expected = int32(99);
    // Fifteen texts follow the type. In an order made without arguments they are all null, which
    // takes 4 bytes each.
    for (int i = 0; i < 15; ++i)
        expected += text(QString());
    expected += int32(0) + int32(0) + int32(0);                       // state, both flags
    expected += int32(0) + int32(0) + int32(0) + int32(0) + int32(0); // progress and sizes
    // The running number depends on how many orders were made before, so it is taken from the
    // object. The two zeros at the end are the entry counts of the empty requirement tables.
    expected += int32(order.orderId) + text(QString()) + int32(0) + int32(0);
    QCOMPARE(encode(order).toHex(), expected.toHex());
    // 4 for the type, 60 for the texts, 32 for eight numbers, 4 each for the running number and
    // the connection text, and 8 for the two counts make 112.
    QCOMPARE(encode(order).size(), 112);
}

void tst_UPDOrder::filledOrderGoldenBytesAndRoundTrip()
{
    const UPDOrder o = filledOrder();
    // Written out by hand in stream order, so a field that moves in the class's own code shows up
    // here. The order is a contract with whoever reads the bytes; each table is a count followed
    // by key and value.
    QByteArray expected = int32(10) + text(o.program) + text(o.environment) + text(o.name) + text(o.currentVersion)
                          + text(o.newVersion) + text(o.downgradeVersion) + text(o.newVersionText)
                          + text(o.downgradeVersionText) + text(o.versionInfo) + text(o.reservedText)
                          + text(o.statusText) + text(o.container) + text(o.fileName) + text(o.downgradeFileName)
                          + text(o.installPath) + int32(2) + int32(1) + int32(1) + int32(100) + int32(200)
                          + int32(50) + int32(4096) + int32(2048) + int32(77) + text(o.connectionString)
                          + int32(1) + text(QStringLiteral("Qt")) + text(QStringLiteral("5.15.x")) + int32(1)
                          + text(QStringLiteral("Marvolt")) + text(QStringLiteral("1.6.x.x"));
    QCOMPARE(encode(o).toHex(), expected.toHex());

    UPDOrder back;
    // Reads the bytes built by hand and not the output of the writer, so an error made in the same
    // way on both sides cannot cancel itself out.
    UPDOrder::fromCOMData(COMData(expected), back);
    QCOMPARE(encode(back).toHex(), expected.toHex());
    QVERIFY(back.properties.isEmpty()); // local properties never travel
    QCOMPARE(back.statusText, o.statusText);
    QCOMPARE(back.requirements, o.requirements);
}

void tst_UPDOrder::flagsReadAsTrueForAnyNonZero()
{
    UPDOrder o;
    // The offsets used below hold only because all texts of this order are null: 4 + 15 * 4 = 64
    // is where the state begins. A single filled text would move them.
    QByteArray bytes = encode(o);
    // state at 64, reservedFlag at 68, force at 72
    bytes.replace(68, 4, int32(-5));
    bytes.replace(72, 4, int32(2));
    UPDOrder back;
    UPDOrder::fromCOMData(COMData(bytes), back);
    QVERIFY(back.reservedFlag);
    QVERIFY(back.force);
    // Whatever non-zero value was read, the flags are written as 1, so the original -5 and 2 are
    // not preserved by a round trip.
    QCOMPARE(encode(back).mid(68, 8).toHex(), (int32(1) + int32(1)).toHex());
}

// The running number is drawn by both constructors that make a new order, but not by the copy
// constructor. Adding another order between these lines would shift the expected differences.
void tst_UPDOrder::constructorsCountAndSetDefaults()
{
    UPDOrder a;
    UPDOrder b(QStringLiteral("Marvolt"), QStringLiteral("01.06.10.24"), QStringLiteral("Zavira Vodev Everer"),
               QStringLiteral("/opt/zav"));
    UPDOrder c(b);
    QCOMPARE(a.type, 99);
    QCOMPARE(b.type, 12);
    QCOMPARE(b.orderId, a.orderId + 1);
    QCOMPARE(c.orderId, b.orderId); // copies carry the running number, they draw none
    UPDOrder d;
    // One more than b although c was made in between, because c took over the number of b.
    QCOMPARE(d.orderId, b.orderId + 1);
    // The platform names this build, never another one, so the host offers only packages that run here.
    QCOMPARE(b.environment, QStringLiteral("linux-x86_64_RELEASE"));
    UPDOrder::setDefaultEnvironment(QStringLiteral("linux-arm64_RELEASE"));
    UPDOrder e(QStringLiteral("X"), QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("/x"));
    // Put back before the next check, since a failing QCOMPARE leaves the slot at once and the
    // changed default would then reach later tests.
    UPDOrder::setDefaultEnvironment(QStringLiteral("linux-x86_64_RELEASE"));
    QCOMPARE(e.environment, QStringLiteral("linux-arm64_RELEASE"));
    QVERIFY(a.environment.isNull());
}

// The copy constructor takes over everything compared here except the container. The install path
// and the properties do come along, unlike with assignment.
void tst_UPDOrder::copyLeavesContainerEmpty()
{
    const UPDOrder o = filledOrder();
    UPDOrder copy(o);
    QVERIFY(copy.container.isEmpty());
    QCOMPARE(copy.installPath, o.installPath);
    // Compared on its own because the properties are not part of the byte image checked at the
    // end.
    QCOMPARE(copy.properties, o.properties);
    copy.container = o.container;
    // Once the container is filled in, both images are equal, so it was the only streamed field
    // that the copy lacked.
    QCOMPARE(encode(copy).toHex(), encode(o).toHex());
}

// Assignment brings a received order into a stored one: the transmitted values replace the old
// ones, while container, install path and properties stay those of the stored order.
void tst_UPDOrder::assignmentKeepsContainerPathAndProperties()
{
    const UPDOrder received = filledOrder();
    UPDOrder stored(QStringLiteral("PLUGIN7"), QStringLiteral("01.02.03.04"), QStringLiteral("Picking"),
                    QStringLiteral("/stored/path"));
    stored.container = QStringLiteral("STORED");
    stored.properties.insert(QStringLiteral("PluginId"), QStringLiteral("Scenor01"));
    stored = received;
    QCOMPARE(stored.container, QStringLiteral("STORED"));
    QCOMPARE(stored.installPath, QStringLiteral("/stored/path"));
    QCOMPARE(stored.properties.value(QStringLiteral("PluginId")).toString(), QStringLiteral("Scenor01"));
    // The stored order gives up the number it drew when it was made and takes the received one,
    // 77.
    QCOMPARE(stored.orderId, received.orderId);
    QCOMPARE(stored.state, received.state);
    QCOMPARE(stored.statusText, received.statusText);
    QCOMPARE(stored.downgradeRequirements, received.downgradeRequirements);

    UPDOrder &self = stored;
    // Assigning an order to itself must leave the fields that assignment keeps as they were.
    stored = self;
    QCOMPARE(stored.container, QStringLiteral("STORED"));
    QCOMPARE(stored.installPath, QStringLiteral("/stored/path"));
}

// Null and empty texts mean different things in these columns: null leaves the key out of the
// table, while an empty text puts it in with an empty requirement.
void tst_UPDOrder::checkRequirements_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("qtRequired");      // null: no "Qt" key
    QTest::addColumn<QString>("marvoltRequired"); // null: no "Marvolt" key
    QTest::addColumn<QString>("marvoltRunning");  // null: no "Marvolt" in the caller's table
    QTest::addColumn<bool>("met");
    QTest::addColumn<QString>("error");

    // The rows are built from the Qt that is running, so they hold with whichever version the
    // tests are run.
    const QStringList qt = QString::fromLatin1(qVersion()).split(QLatin1Char('.'));
    const QString qtMinor = qt.value(0) + QLatin1Char('.') + qt.value(1);
    const QString none;
    QTest::newRow("empty") << 0 << none << none << none << true << QString();
    QTest::newRow("qt running") << 0 << QString::fromLatin1(qVersion()) << none << none << true << QString();
    // An x stands for any value of its part: with Qt 5.15.2 running, 5.15.x is met.
    QTest::newRow("qt x") << 0 << qtMinor + QStringLiteral(".x") << none << none << true << QString();
    // The number of parts has to agree: 5.15 is not met by 5.15.2, although the parts it names are
    // equal.
    QTest::newRow("qt part count") << 0 << qtMinor << none << none << false << QStringLiteral("Qt ") + qtMinor;
    QTest::newRow("qt 4 refused") << 0 << QStringLiteral("4.8.x") << none << none << false
                                  << QStringLiteral("Qt 4.8.x");
    QTest::newRow("host form meets") << 0 << none << QStringLiteral("01.06.10.24") << QStringLiteral("1.6.10.24")
                                     << true << QString();
    QTest::newRow("marvolt x") << 0 << none << QStringLiteral("1.6.x.x") << QStringLiteral("01.06.10.24") << true
                               << QString();
    QTest::newRow("marvolt older") << 0 << none << QStringLiteral("1.7.x.x") << QStringLiteral("1.6.10.24") << false
                                   << QStringLiteral("Zavira Vodev Everer 1.7.x.x");
    QTest::newRow("letters exact") << 0 << none << QStringLiteral("1.6.rc") << QStringLiteral("1.6.RC") << false
                                   << QStringLiteral("Zavira Vodev Everer 1.6.rc");
    // If the caller gives no running version, a requirement of x or an empty one is still met, but
    // a number is not.
    QTest::newRow("missing key, x") << 0 << none << QStringLiteral("x") << none << true << QString();
    QTest::newRow("missing key, empty") << 0 << none << QString("") << none << true << QString();
    QTest::newRow("missing key, number") << 0 << none << QStringLiteral("1") << none << false
                                         << QStringLiteral("Zavira Vodev Everer 1");
    // Both requirements fail here, yet the error names just the Qt one, so a caller sees one
    // reason at a time.
    QTest::newRow("qt checked first") << 0 << QStringLiteral("4.8.x") << QStringLiteral("9") << none << false
                                      << QStringLiteral("Qt 4.8.x");
    QTest::newRow("downgrade table") << 1 << QStringLiteral("4.8.x") << none << none << false
                                     << QStringLiteral("Qt 4.8.x");
    // Only 1 selects the downgrade table; 2 is treated like 0.
    QTest::newRow("kind 2 is the update table") << 2 << QStringLiteral("4.8.x") << none << none << false
                                                << QStringLiteral("Qt 4.8.x");
}

void tst_UPDOrder::checkRequirements()
{
    QFETCH(int, which);
    QFETCH(QString, qtRequired);
    QFETCH(QString, marvoltRequired);
    QFETCH(QString, marvoltRunning);
    QFETCH(bool, met);
    QFETCH(QString, error);

    UPDOrder order;
    // The references pick the table under test and its counterpart by the same condition, so the
    // rest of the body is the same for both directions.
    QHash<QString, QString> &checked = which == 1 ? order.downgradeRequirements : order.requirements;
    QHash<QString, QString> &other = which == 1 ? order.requirements : order.downgradeRequirements;
    if (!qtRequired.isNull())
        checked.insert(QStringLiteral("Qt"), qtRequired);
    if (!marvoltRequired.isNull())
        checked.insert(QStringLiteral("Marvolt"), marvoltRequired);
    // No running Qt has version 0.0, so looking into the wrong table would turn the rows that
    // expect success into failures.
    other.insert(QStringLiteral("Qt"), QStringLiteral("0.0")); // never consulted
    // No Qt version is entered in this table, although rows with a Qt requirement succeed. That
    // version is thus not expected from the caller.
    QHash<QString, QString> versions;
    if (!marvoltRunning.isNull())
        versions.insert(QStringLiteral("Marvolt"), marvoltRunning);

    QString errorText;
    // The error text must stay empty when the requirements are met, which the second comparison
    // checks for those rows.
    QCOMPARE(order.checkRequirements(which, versions, errorText), met);
    QCOMPARE(errorText, error);
}

// Each part is turned into a number and written without leading zeros. A part that is empty or no
// number becomes 0 and keeps its place: 1.a.03 gives 1.0.3, 2..1 gives 2.0.1, and an empty version
// gives a single 0.
void tst_UPDOrder::plainCurrentVersion_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("plain");
    QTest::newRow("host form") << "01.06.10.24" << "1.6.10.24";
    QTest::newRow("empty") << "" << "0";
    QTest::newRow("letters") << "1.a.03" << "1.0.3";
    QTest::newRow("empty part") << "2..1" << "2.0.1";
}

void tst_UPDOrder::plainCurrentVersion()
{
    QFETCH(QString, current);
    QFETCH(QString, plain);
    UPDOrder order(QStringLiteral("X"), current, QStringLiteral("X"), QStringLiteral("/x"));
    QCOMPARE(order.plainCurrentVersion(), plain);
}

QTEST_GUILESS_MAIN(tst_UPDOrder)
#include "tst_updorder.moc"
