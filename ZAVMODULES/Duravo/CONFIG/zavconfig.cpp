#include "zavconfig.h"
#include "zavprogramfolder.h"

#include "duravo.h"
#include "logmodule.h"
#include "zavclock.h"
#include "zavxml.h"
#include "zavxmlreader.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutex>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QTextStream>
#include <QThread>
#include <QtEndian>

#include <atomic>

QReadWriteLock ZAVConfig::sReadWriteLock;
QList<QPair<int, QString>> ZAVConfig::sLastMessages;

namespace {

const QString kRoot = QStringLiteral("ROOT");
const QString kInfo = QStringLiteral("Info");
const int kReadAttempts = 10;

std::atomic<int> sReadRetryPauseMs{500};

// Guards sLastMessages; the callbacks of several threads and logLastMessages meet here.
QMutex &messagesMutex()
{
    static QMutex m;
    return m;
}

// Files whose last read failed. Writing them would replace what could not be read with the
// few keys held in memory, so writes are refused until a read succeeds again.
QMutex &unreadableMutex()
{
    static QMutex m;
    return m;
}

QSet<QString> &unreadableFiles()
{
    static QSet<QString> s;
    return s;
}

// Files this process has written. Qt keeps one cache per file and takes what it wrote as the
// file's content, but the write added the Info block, which that cache lacks; a settings object
// opened on such a file afterwards must read it from disk.
QSet<QString> &writtenFiles()
{
    static QSet<QString> s;
    return s;
}

ZAVConfig::MessagePresenter &presenter()
{
    static ZAVConfig::MessagePresenter p;
    return p;
}

QString fileNameOf(QIODevice &device)
{
    if (auto *file = qobject_cast<QFileDevice *>(&device))
        return QDir::toNativeSeparators(file->fileName());
    return QString();
}

QString fileKey(const QString &name)
{
    return QFileInfo(name).absoluteFilePath();
}

void collect(int level, const QString &text)
{
    QMutexLocker locker(&messagesMutex());
    ZAVConfig::sLastMessages.append(qMakePair(level, text));
}

// Settings files may hold passwords and tokens; their values never reach an error log or a
// message box, even when the file is so broken that only its raw text can be shown.
QString maskSecrets(QString text)
{
    static const QRegularExpression secret(
        QStringLiteral("<((?:[A-Za-z_][\\w.\\-]*)?(?:pass|pwd|token|ticket|secret)[\\w.\\-]*)(\\s[^>]*)?>(.*?)</\\1>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return text.replace(secret, QStringLiteral("<\\1\\2>****</\\1>"));
}

void appendErrorLog(const QString &settingsFile, const QStringList &messages)
{
    for (const QString &m : messages)
        collect(ERROR, m);
    if (settingsFile.isEmpty())
        return;
    QFile log(settingsFile + QLatin1String("_errorlog.txt"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString stamp = ZAVClock::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    for (const QString &m : messages)
        log.write((stamp + QLatin1String(": ") + m + QLatin1Char('\n')).toLatin1());
}

QString deviceContent(QIODevice &device)
{
    if (!device.isReadable() || !device.seek(0))
        return QString();
    QByteArray data = device.readAll();
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return maskSecrets(QString::fromLatin1(data));
}

// A key segment that is not a valid XML name once the digit rule has been applied cannot be
// stored: written as it is, it would make the whole file unreadable. Names beginning with "xml"
// are only reserved for future versions of XML; every reader of these files takes them.
bool isStorableSegment(const QString &segment)
{
    if (segment.isEmpty())
        return false;
    const QChar first = segment.at(0);
    if (!(first.isLetter() || first.isDigit() || first == QLatin1Char('_') || first == QLatin1Char(':')))
        return false;
    for (const QChar c : segment) {
        if (!(c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') || c == QLatin1Char(':')
              || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

// Characters that XML 1.0 cannot carry in element text.
bool hasUnstorableChars(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF)
            return true;
    }
    return false;
}

QString base64Of(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    stream << value;
    return QStringLiteral("@BASE64(") + QString::fromLatin1(bytes.toBase64()) + QLatin1Char(')');
}

// Stored values are read with QDataStream, whose lists reserve room for as many entries as the
// stream announces before reading the first: twelve characters announcing a list of 268 million
// entries take gigabytes or end the process. A stored value is therefore walked once before it
// is read: every announced count must fit into the bytes that remain, nesting is bounded, and
// only types whose reading takes no more memory than their bytes justify are accepted (strings
// and byte arrays are read in steps by Qt and stop at the end of the data).
const int kMaxValueNesting = 64;

qint64 remainingBytes(const QDataStream &stream)
{
    return stream.device()->size() - stream.device()->pos();
}

// Reads a count and checks that that many entries of at least entrySize bytes fit.
bool readCount(QDataStream &stream, qint64 entrySize, quint32 *count)
{
    stream >> *count;
    return stream.status() == QDataStream::Ok && qint64(*count) * entrySize <= remainingBytes(stream);
}

// The same for types that Qt reads as a whole, without taking the count from the stream;
// entries of bits take an eighth of a byte each.
bool peekedCountFits(QDataStream &stream, qint64 entrySize, bool bits = false)
{
    const QByteArray head = stream.device()->peek(4);
    if (head.size() < 4)
        return false;
    const quint32 count = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(head.constData()));
    const qint64 bytes = bits ? (qint64(count) + 7) / 8 : qint64(count) * entrySize;
    return bytes <= remainingBytes(stream) - 4;
}

// Types read by Qt that hold fixed-size fields, strings or byte arrays only.
bool isPlainStreamType(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
    case QMetaType::QLocale:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QRegExp:
    case QMetaType::QRegularExpression:
    case QMetaType::QUuid:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::SChar:
    case QMetaType::QFont:
    case QMetaType::QColor:
    case QMetaType::QSizePolicy:
    case QMetaType::QMatrix:
    case QMetaType::QTransform:
    case QMetaType::QMatrix4x4:
    case QMetaType::QVector2D:
    case QMetaType::QVector3D:
    case QMetaType::QVector4D:
    case QMetaType::QQuaternion:
        return true;
    default:
        return false;
    }
}

// Walks one variant as QVariant's stream operator reads it; false for anything that would make
// that reading take more than the data hold, or that is no value of the supported types.
bool streamedVariantIsBounded(QDataStream &stream, int depth)
{
    if (depth > kMaxValueNesting)
        return false;
    quint32 type = 0;
    stream >> type;
    if (stream.version() < QDataStream::Qt_5_0) {
        // Qt 4's numbers, mapped as QVariant maps them.
        if (type == 127)
            type = QMetaType::User;
        else if (type >= 128 && type != QMetaType::User)
            type -= 97;
        else if (type == 75)
            type = QMetaType::QSizePolicy;
        else if (type > 75 && type <= 86)
            type -= 1;
    }
    qint8 isNull = 0;
    if (stream.version() >= QDataStream::Qt_4_2)
        stream >> isNull;
    if (type == QMetaType::User) {
        QByteArray name;
        stream >> name;
        type = QMetaType::type(name.constData());
        if (type == QMetaType::UnknownType)
            return false;
    }
    if (stream.status() != QDataStream::Ok)
        return false;

    quint32 count = 0;
    switch (type) {
    case QMetaType::UnknownType:
        if (stream.version() < QDataStream::Qt_5_0) {
            QString placeholder;
            stream >> placeholder;
        }
        return stream.status() == QDataStream::Ok;
    case QMetaType::QVariantList:
        // An entry takes at least its type number and null flag.
        if (!readCount(stream, 5, &count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            if (!streamedVariantIsBounded(stream, depth + 1))
                return false;
        }
        return true;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        if (!readCount(stream, 4 + 5, &count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            stream >> key;
            if (stream.status() != QDataStream::Ok || !streamedVariantIsBounded(stream, depth + 1))
                return false;
        }
        return true;
    case QMetaType::QStringList:
        if (!readCount(stream, 4, &count))
            return false;
        for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
            QString entry;
            stream >> entry;
        }
        return stream.status() == QDataStream::Ok;
    case QMetaType::QByteArrayList:
        if (!readCount(stream, 4, &count))
            return false;
        for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
            QByteArray entry;
            stream >> entry;
        }
        return stream.status() == QDataStream::Ok;
    case QMetaType::QPolygon:
        if (!peekedCountFits(stream, 8))
            return false;
        break;
    case QMetaType::QPolygonF:
        if (!peekedCountFits(stream, 16))
            return false;
        break;
    case QMetaType::QKeySequence:
        if (!peekedCountFits(stream, 4))
            return false;
        break;
    case QMetaType::QBitArray:
        // Qt's count of bytes overflows for counts near 2^32 and yields a broken array.
        if (!peekedCountFits(stream, 1, true))
            return false;
        break;
    default:
        // Types of the program's own are read by their own stream operators.
        if (!isPlainStreamType(int(type)) && int(type) < QMetaType::User)
            return false;
        break;
    }
    QVariant value(int(type), nullptr);
    return value.isValid() && QMetaType::load(stream, int(type), value.data()) && stream.status() == QDataStream::Ok;
}

// False, with value left invalid, when the bytes hold no value that can be read safely.
bool variantFromStream(const QByteArray &bytes, QVariant *value)
{
    *value = QVariant();
    {
        QDataStream check(bytes);
        check.setVersion(QDataStream::Qt_4_8);
        if (!streamedVariantIsBounded(check, 0))
            return false;
    }
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_8);
    stream >> *value;
    if (stream.status() != QDataStream::Ok) {
        *value = QVariant();
        return false;
    }
    return true;
}

// A stored text as a value. broken (when given) tells whether an "@Variant(" or "@BASE64(" text
// held data that could not be read; such a value reads as invalid.
QVariant textToVariant(const QString &text, bool *broken)
{
    if (broken)
        *broken = false;
    if (text.startsWith(QLatin1Char('@'))) {
        if (text.endsWith(QLatin1Char(')'))) {
            const bool variant = text.startsWith(QLatin1String("@Variant("));
            if (variant || text.startsWith(QLatin1String("@BASE64("))) {
                const QByteArray bytes = variant ? text.mid(9, text.size() - 10).toLatin1()
                                                 : QByteArray::fromBase64(text.mid(8, text.size() - 9).toLatin1());
                QVariant value;
                const bool read = variantFromStream(bytes, &value);
                if (broken)
                    *broken = !read;
                return value;
            }
            auto number = [](const QString &item) { return item.toInt(); };
            if (text.startsWith(QLatin1String("@Rect("))) {
                const QStringList items = ZAVConfig::splitArguments(text, 5);
                if (items.size() == 4)
                    return QRect(number(items[0]), number(items[1]), number(items[2]), number(items[3]));
            } else if (text.startsWith(QLatin1String("@Size("))) {
                const QStringList items = ZAVConfig::splitArguments(text, 5);
                if (items.size() == 2)
                    return QSize(number(items[0]), number(items[1]));
            } else if (text.startsWith(QLatin1String("@Point("))) {
                const QStringList items = ZAVConfig::splitArguments(text, 6);
                if (items.size() == 2)
                    return QPoint(number(items[0]), number(items[1]));
            } else if (text == QLatin1String("@Invalid()")) {
                return QVariant();
            }
        }
        if (text.startsWith(QLatin1String("@@")))
            return text.mid(1);
    }
    return text;
}

void collectLeafPaths(const QDomElement &element, const QString &prefix, QStringList &paths)
{
    bool hasChildElement = false;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        hasChildElement = true;
        collectLeafPaths(child, prefix + child.nodeName() + QLatin1Char('/'), paths);
    }
    if (!hasChildElement)
        paths.append(prefix.left(prefix.size() - 1));
}

// The Info block of the file as it stands on disk. A settings object that writes twice in one
// process holds only its own keys, not the Info block its first write added; without these keys
// every sync would stamp the file as newly created and move the block to the end.
QSettings::SettingsMap infoOnDisk(const QString &name)
{
    QSettings::SettingsMap values;
    QFile file(name);
    QDomDocument doc;
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly) || !ZAVXmlReader::readDom(doc, &file).ok)
        return values;
    const QDomElement info = doc.documentElement().firstChildElement(kInfo);
    for (QDomElement e = info.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        values.insert(kInfo + QLatin1Char('/') + e.tagName(), e.text());
    return values;
}

class WaitCursor
{
public:
    WaitCursor()
    {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        mActive = app && QThread::currentThread() == app->thread();
        if (mActive)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (mActive)
            QApplication::restoreOverrideCursor();
    }

private:
    bool mActive = false;
};

bool readXmlFile(QIODevice &device, QSettings::SettingsMap &map)
{
    QReadLocker locker(&ZAVConfig::sReadWriteLock);
    const QString name = fileNameOf(device);

    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    bool parsed = false;
    for (int attempt = 0; attempt < kReadAttempts && !parsed; ++attempt) {
        device.seek(0);
        parsed = ZAVXmlReader::readDom(doc, device.readAll(), false, &error, &line, &column);
        if (!parsed) {
            WaitCursor cursor;
            QThread::msleep(ulong(sReadRetryPauseMs.load()));
        }
    }
    if (!parsed) {
        {
            QMutexLocker guard(&unreadableMutex());
            if (!name.isEmpty())
                unreadableFiles().insert(fileKey(name));
        }
        appendErrorLog(name,
                       {QStringLiteral("Unable to parse configuration file: \"%1\", message: %2; at line: %3 column: %4")
                            .arg(name, error)
                            .arg(line)
                            .arg(column),
                        QStringLiteral("Configuration file data: START>>%1<<END").arg(deviceContent(device))});
        return false;
    }
    {
        QMutexLocker guard(&unreadableMutex());
        if (!name.isEmpty())
            unreadableFiles().remove(fileKey(name));
    }

    QDomElement root = doc.documentElement();
    ZAVXml::removeNumericPrefix(root);
    QStringList paths;
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        collectLeafPaths(child, child.nodeName() + QLatin1Char('/'), paths);
    for (const QString &path : qAsConst(paths)) {
        bool broken = false;
        const QVariant value = textToVariant(ZAVXml::getElementByPath(root, path).text(), &broken);
        if (broken) {
            // Left out: the key reads as missing. Its text is not shown, it may be a secret.
            collect(WARNING, QStringLiteral("Unable to read the value of \"%1\" in configuration file \"%2\": "
                                            "its stored data are broken or announce more than they hold.")
                                 .arg(path, name));
            continue;
        }
        map.insert(path, value);
    }
    return true;
}

bool writeXmlFile(QIODevice &device, const QSettings::SettingsMap &settings)
{
    QWriteLocker locker(&ZAVConfig::sReadWriteLock);
    const QString name = fileNameOf(device);
    {
        QMutexLocker guard(&unreadableMutex());
        if (!name.isEmpty() && unreadableFiles().contains(fileKey(name))) {
            collect(ERROR, QStringLiteral("Unable to write configuration file: \"%1\". It could not be read "
                                          "and is left unchanged, so that none of its settings is lost.")
                               .arg(name));
            return false;
        }
    }

    QSettings::SettingsMap map = settings;
    if (!map.contains(kInfo + QLatin1String("/Created"))) {
        const QSettings::SettingsMap info = infoOnDisk(name);
        for (auto it = info.constBegin(); it != info.constEnd(); ++it)
            map.insert(it.key(), it.value());
    }

    QDomDocument doc = ZAVXml::createDomDocument(QStringLiteral("ZAV Config File"), kRoot, QStringLiteral("utf-8"));
    QDomElement root = doc.documentElement();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QStringList segments = it.key().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        bool storable = !segments.isEmpty();
        for (const QString &s : segments)
            storable = storable && isStorableSegment(s);
        if (!storable) {
            collect(ERROR, QStringLiteral("Unable to store the key \"%1\" in configuration file \"%2\": "
                                          "it is not a valid element name.")
                               .arg(it.key(), name));
            continue;
        }
        QDomElement element = ZAVXml::createElementByPath(root, segments.join(QLatin1Char('/')));
        ZAVXml::setValue(element, ZAVConfig::variantToString(it.value()));
    }

    QDomElement info = root.firstChildElement(kInfo);
    if (info.isNull())
        info = ZAVXml::createElement(root, kInfo);
    const QString now = ZAVClock::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const QString user = Duravo::getCurrentUserName();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString exe = QDir::toNativeSeparators(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    const QPair<QString, QString> infoValues[] = {
        {QStringLiteral("Created"), now},        {QStringLiteral("Saved"), now},
        {QStringLiteral("CreatedByUser"), user}, {QStringLiteral("SavedByUser"), user},
        {QStringLiteral("CreatedByPid"), pid},   {QStringLiteral("SavedByPid"), pid},
        {QStringLiteral("CreatedByExe"), exe},   {QStringLiteral("SavedByExe"), exe},
        {QStringLiteral("Module"), QStringLiteral("DURAVO")},
        {QStringLiteral("Version"), QStringLiteral(DURAVO_VERSION_TEXT)},
    };
    for (const auto &entry : infoValues) {
        QDomElement child = info.firstChildElement(entry.first);
        if (entry.first.startsWith(QLatin1String("Created")) && !child.isNull())
            continue;
        if (child.isNull())
            child = ZAVXml::createElement(info, entry.first);
        ZAVXml::setValue(child, entry.second);
    }
    ZAVXml::removeNumericNodes(root);

    // New settings files may hold passwords: only their owner may read them.
    if (auto *file = qobject_cast<QFileDevice *>(&device)) {
        if (!name.isEmpty() && !QFileInfo::exists(name))
            file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The file is written anew beside the old one: a service that runs as root keeps the
        // settings in a user's profile that user's.
        if (!name.isEmpty())
            ZAVProgramFolder::giveToFolderOwner(file->handle(), name);
    }

    {
        QMutexLocker guard(&unreadableMutex());
        if (!name.isEmpty())
            writtenFiles().insert(fileKey(name));
    }
    if (!device.isWritable() || !ZAVXml::writeXML(device, doc, 2, QDomNode::EncodingFromDocument)) {
        appendErrorLog(name,
                       {QStringLiteral("Unable to write configuration file: \"%1\". Check write permission.").arg(name),
                        QStringLiteral("Configuration file data: START>>%1<<END").arg(deviceContent(device))});
        return false;
    }
    return true;
}

} // namespace

QSettings::Format ZAVConfig::xmlFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("xml"), readXmlFile, writeXmlFile, Qt::CaseSensitive);
    return format;
}

// Registered when the library is loaded, so that every settings object sees the format.
static const QSettings::Format sFormatAtLoad = ZAVConfig::xmlFormat();

QString ZAVConfig::prepareForOpen(const QString &fileName)
{
    const QString name = QDir::toNativeSeparators(fileName);
    const QString key = fileKey(name);
    bool written = false;
    {
        QMutexLocker guard(&unreadableMutex());
        written = writtenFiles().remove(key);
    }
    if (written) {
        // Moving the modification time on by a millisecond is what makes Qt read the file
        // again instead of serving its cache.
        QFile file(name);
        const QDateTime modified = QFileInfo(name).lastModified();
        if (modified.isValid() && file.open(QIODevice::ReadOnly))
            file.setFileTime(modified.addMSecs(1), QFileDevice::FileModificationTime);
    }
    return name;
}

ZAVConfig::ZAVConfig(const QString &fileName, QObject *parent)
    : QSettings(prepareForOpen(fileName), xmlFormat(), parent)
{
    setFallbacksEnabled(false);
}

ZAVConfig::ZAVConfig() = default;

ZAVConfig::~ZAVConfig() = default;

void ZAVConfig::setDefaultGroupPrefix(const QString &prefix)
{
    mDefaultGroupPrefix = prefix;
}

QString ZAVConfig::getDefaultGroupPrefix() const
{
    return mDefaultGroupPrefix;
}

QString ZAVConfig::prefixed(const QString &key) const
{
    if (mDefaultGroupPrefix.endsWith(QLatin1Char('/')))
        return mDefaultGroupPrefix + key;
    return mDefaultGroupPrefix + QLatin1Char('/') + key;
}

QVariant ZAVConfig::valueDefault(const QString &key, const QVariant &defaultValue) const
{
    return value(prefixed(key), defaultValue);
}

void ZAVConfig::setDefaultValue(const QString &key, const QVariant &value)
{
    setValue(prefixed(key), value);
}

void ZAVConfig::beginDefaultGroup(const QString &group)
{
    beginGroup(prefixed(group));
}

void ZAVConfig::setReadRetryPause(int ms)
{
    sReadRetryPauseMs = ms;
}

void ZAVConfig::setMessagePresenter(MessagePresenter p)
{
    presenter() = std::move(p);
}

QString ZAVConfig::variantToString(const QVariant &value)
{
    switch (int(value.userType())) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QString: {
        const QString text = value.toString();
        // Text that XML cannot carry travels in the data-stream form, which reads back unchanged.
        if (hasUnstorableChars(text))
            return base64Of(value);
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QKeySequence:
        return value.toString();
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    default:
        return base64Of(value);
    }
}

QVariant ZAVConfig::stringToVariant(const QString &text)
{
    return textToVariant(text, nullptr);
}

QStringList ZAVConfig::splitArguments(const QString &text, int openIndex)
{
    if (text.isEmpty() || openIndex < 0 || openIndex >= text.size() || text.at(openIndex) != QLatin1Char('(')
        || !text.endsWith(QLatin1Char(')')))
        return {};
    QStringList items;
    QString current;
    const int last = text.size() - 1;
    for (int i = openIndex + 1; i <= last; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            if (i != last)
                return {};
            items.append(current);
        } else if (c == QLatin1Char(' ')) {
            items.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    return items;
}

void ZAVConfig::logLastMessages(const QString &module)
{
    QList<QPair<int, QString>> messages;
    {
        QMutexLocker locker(&messagesMutex());
        messages.swap(sLastMessages);
    }
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    for (const auto &message : qAsConst(messages)) {
        switch (message.first) {
        case ERROR:
            ZAVLOG(ERROR, module) << message.second;
            if (gui) {
                if (presenter())
                    presenter()(message.second);
                else
                    QMessageBox::critical(nullptr, QStringLiteral("Error"), message.second, QMessageBox::Ok);
            }
            break;
        case WARNING:
            ZAVLOG(WARNING, module) << message.second;
            break;
        case INFO:
            ZAVLOG(INFO, module) << message.second;
            break;
        default:
            ZAVLOG(DEBUG, module) << message.second;
            break;
        }
    }
}
