/*
 * Holds the data record of one update order, carries it between processes as a byte block and
 * checks its version requirements. Each order built from scratch draws a number from a
 * process-wide counter, while copying, assigning or reading from a stream takes over the number of
 * the source. toCOMData and fromCOMData wrap the two stream operators, which must list the fields
 * in the same order and widths. The default environment is shared by the process and is read when
 * an order is constructed with its program data.
 */
#include "updorder.h"

#include <QAtomicInt>
#include <QStringList>

namespace {

QAtomicInt gOrderCounter;

// The function-local static is built on first use, so orders created during static initialisation
// elsewhere still find a valid string. The reference returned lets the setter change it in place.
QString &environmentSetting()
{
    static QString environment = QStringLiteral("linux-x86_64_RELEASE");
    return environment;
}

// fetchAndAddOrdered returns the value before the addition, hence the + 1: the first order gets 1.
// The atomic step keeps two threads from drawing the same number.
int nextOrderId()
{
    return gOrderCounter.fetchAndAddOrdered(1) + 1;
}

// Required and present versions compared number by number: "x" and equal parts match; two numbers compare as
// numbers, so the host's "01.06.10.24" meets "1.6.10.24".
bool versionMatches(const QString &required, const QString &present)
{
    const QStringList want = required.split(QLatin1Char('.'));
    const QStringList have = present.split(QLatin1Char('.'));
    // "x" stands for exactly one part, not for the rest: "5.x.x" accepts "5.15.2", but "5.x" does
    // not, because the part counts differ.
    if (want.size() != have.size())
        return false;
    for (int i = 0; i < want.size(); ++i) {
        if (want.at(i) == have.at(i) || want.at(i) == QLatin1String("x"))
            continue;
        bool okWant = false;
        bool okHave = false;
        const qlonglong w = want.at(i).toLongLong(&okWant);
        const qlonglong h = have.at(i).toLongLong(&okHave);
        // Both conversions must succeed, since toLongLong gives 0 for text and two different words
        // would otherwise compare as equal.
        if (okWant && okHave && w == h)
            continue;
        return false;
    }
    return true;
}

// Flags travel as 32-bit integers, not as the single byte QDataStream writes for a bool, so
// readFlag has to take four bytes as well.
void writeFlag(QDataStream &stream, bool flag)
{
    stream << qint32(flag ? 1 : 0);
}

bool readFlag(QDataStream &stream)
{
    qint32 v = 0;
    stream >> v;
    return v != 0;
}

int readInt(QDataStream &stream)
{
    qint32 v = 0;
    stream >> v;
    return v;
}

} // namespace

// Draws a number even when the order is only a target for fromCOMData, which then overwrites it
// with the sender's.
UPDOrder::UPDOrder()
    : orderId(nextOrderId())
{
}

UPDOrder::UPDOrder(const QString &program_, const QString &currentVersion_, const QString &name_,
                   const QString &installPath_)
    : type(12)
    , program(program_)
    , environment(defaultEnvironment())
    , name(name_)
    , currentVersion(currentVersion_)
    , installPath(installPath_)
    , orderId(nextOrderId())
{
}

// Leaves out container, so a copy starts without the source's; the order number is kept, so the
// copy stands for the same order.
UPDOrder::UPDOrder(const UPDOrder &other)
    : type(other.type)
    , program(other.program)
    , environment(other.environment)
    , name(other.name)
    , currentVersion(other.currentVersion)
    , newVersion(other.newVersion)
    , newVersionText(other.newVersionText)
    , versionInfo(other.versionInfo)
    , downgradeVersion(other.downgradeVersion)
    , downgradeVersionText(other.downgradeVersionText)
    , reservedText(other.reservedText)
    , statusText(other.statusText)
    , fileName(other.fileName)
    , downgradeFileName(other.downgradeFileName)
    , installPath(other.installPath)
    , state(other.state)
    , reservedFlag(other.reservedFlag)
    , force(other.force)
    , progressTotal(other.progressTotal)
    , downgradeProgressTotal(other.downgradeProgressTotal)
    , progressCurrent(other.progressCurrent)
    , downgradeFileSize(other.downgradeFileSize)
    , fileSize(other.fileSize)
    , orderId(other.orderId)
    , connectionString(other.connectionString)
    , requirements(other.requirements)
    , downgradeRequirements(other.downgradeRequirements)
    , properties(other.properties)
{
}

QString UPDOrder::defaultEnvironment()
{
    return environmentSetting();
}

// Affects only orders constructed afterwards; existing ones keep the environment they were given.
void UPDOrder::setDefaultEnvironment(const QString &environment)
{
    environmentSetting() = environment;
}

// Unlike the copy constructor, assignment keeps the target's own installPath and container, so a
// target can take over another order's data without losing its place. The order number does change
// to that of the source.
UPDOrder &UPDOrder::operator=(const UPDOrder &other)
{
    if (this == &other)
        return *this;
    const QString keepContainer = container;
    const QString keepInstallPath = installPath;
    UPDOrder copy(other);
    type = copy.type;
    program = copy.program;
    environment = copy.environment;
    name = copy.name;
    currentVersion = copy.currentVersion;
    newVersion = copy.newVersion;
    newVersionText = copy.newVersionText;
    versionInfo = copy.versionInfo;
    downgradeVersion = copy.downgradeVersion;
    downgradeVersionText = copy.downgradeVersionText;
    reservedText = copy.reservedText;
    statusText = copy.statusText;
    fileName = copy.fileName;
    downgradeFileName = copy.downgradeFileName;
    state = copy.state;
    reservedFlag = copy.reservedFlag;
    force = copy.force;
    progressTotal = copy.progressTotal;
    downgradeProgressTotal = copy.downgradeProgressTotal;
    progressCurrent = copy.progressCurrent;
    downgradeFileSize = copy.downgradeFileSize;
    fileSize = copy.fileSize;
    orderId = copy.orderId;
    connectionString = copy.connectionString;
    requirements = copy.requirements;
    downgradeRequirements = copy.downgradeRequirements;
    container = keepContainer;
    installPath = keepInstallPath;
    return *this;
}

void UPDOrder::toCOMData(COMData &data, const UPDOrder &order)
{
    QByteArray &bytes = data.getDataArray();
    // The stream writes straight into the array held by data, so earlier content has to go first.
    bytes.clear();
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_5); // version 11
    stream << order;
}

void UPDOrder::fromCOMData(const COMData &data, UPDOrder &order)
{
    const QByteArray bytes = data.getData();
    QDataStream stream(bytes);
    // Must equal the version set in toCOMData, because the encoding of Qt types depends on it.
    stream.setVersion(QDataStream::Qt_4_5);
    stream >> order;
}

// Only 1 selects the downgrade requirements; any other value selects the normal ones. Just the
// keys "Qt" and "Marvolt" are examined, and other entries are ignored. Qt is tested first, so it
// is the one named when both fail; errorText stays untouched on success.
bool UPDOrder::checkRequirements(int which, const QHash<QString, QString> &versions, QString &errorText) const
{
    const QHash<QString, QString> &check = which == 1 ? downgradeRequirements : requirements;
    if (check.isEmpty())
        return true;
    if (check.contains(QStringLiteral("Qt"))) {
        const QString required = check.value(QStringLiteral("Qt"));
        // qVersion() is the Qt library loaded at run time, not the one compiled against.
        if (!versionMatches(required, QString::fromLatin1(qVersion()))) {
            errorText = QStringLiteral("Qt ") + required;
            return false;
        }
    }
    if (check.contains(QStringLiteral("Marvolt"))) {
        const QString required = check.value(QStringLiteral("Marvolt"));
        if (!versionMatches(required, versions.value(QStringLiteral("Marvolt")))) {
            errorText = QStringLiteral("Zavira Vodev Everer ") + required;
            return false;
        }
    }
    return true;
}

QString UPDOrder::plainCurrentVersion() const
{
    const QStringList parts = currentVersion.split(QLatin1Char('.'));
    QStringList out;
    for (const QString &p : parts)
        out << QString::number(p.toInt());
    return out.join(QLatin1Char('.'));
}

int versionNumber(const QString &text, bool *ok)
{
    QStringList parts = text.split(QLatin1Char('.'));
    for (QString &p : parts) {
        if (p.size() == 1 && p.at(0).isDigit())
            p.prepend(QLatin1Char('0'));
    }
    return parts.join(QString()).toInt(ok);
}

// The field order is the wire format: a change here needs the same change in operator>>, and both
// ends must have it. Unlike copying, this does transfer container and installPath.
QDataStream &operator<<(QDataStream &stream, const UPDOrder &o)
{
    stream << qint32(o.type) << o.program << o.environment << o.name << o.currentVersion << o.newVersion
           << o.downgradeVersion << o.newVersionText << o.downgradeVersionText << o.versionInfo << o.reservedText
           << o.statusText << o.container << o.fileName << o.downgradeFileName << o.installPath << qint32(o.state);
    writeFlag(stream, o.reservedFlag);
    writeFlag(stream, o.force);
    stream << qint32(o.progressTotal) << qint32(o.downgradeProgressTotal) << qint32(o.progressCurrent)
           << qint32(o.fileSize) << qint32(o.downgradeFileSize) << qint32(o.orderId) << o.connectionString
           << o.requirements << o.downgradeRequirements;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, UPDOrder &o)
{
    o.type = readInt(stream);
    stream >> o.program >> o.environment >> o.name >> o.currentVersion >> o.newVersion >> o.downgradeVersion
        >> o.newVersionText >> o.downgradeVersionText >> o.versionInfo >> o.reservedText >> o.statusText
        >> o.container >> o.fileName >> o.downgradeFileName >> o.installPath;
    o.state = readInt(stream);
    o.reservedFlag = readFlag(stream);
    o.force = readFlag(stream);
    o.progressTotal = readInt(stream);
    o.downgradeProgressTotal = readInt(stream);
    o.progressCurrent = readInt(stream);
    // fileSize comes before downgradeFileSize, as written; both are plain 32-bit values, so a swap
    // would go unnoticed by the stream.
    o.fileSize = readInt(stream);
    o.downgradeFileSize = readInt(stream);
    o.orderId = readInt(stream);
    stream >> o.connectionString >> o.requirements >> o.downgradeRequirements;
    return stream;
}
