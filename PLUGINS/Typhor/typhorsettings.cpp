/*
 * Maps each settings key to its stored name and defaults through one table, and reads and writes
 * the host's settings objects with them. Instance and global keys share one enumeration;
 * isGlobal() splits them, and global ones can be read here but not written. Access to the settings
 * objects is serialized by TyphorCTRL::settingsGuard(), which is not recursive, so a function that
 * already holds it must not call another one that locks. GroupEditor holds that guard for its
 * whole lifetime, which keeps a dialog's open group from affecting other readers.
 */
#include "typhorsettings.h"

#include "typhorctrl.h"
#include "zavconfig.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTime>

#include <sys/stat.h>

namespace {

// One table row. The two defaults differ where an unset value means something else to the program
// than what the dialog should offer: an unset StartType reads as empty, but the dialog proposes
// "Typhor".
struct SettingDef
{
    const char *name;
    QVariant readerDefault;
    QVariant dialogDefault; // invalid: same as the reader's
};

// The "\\n" sequences are a backslash and an "n", not line breaks, and the %...% placeholders
// stand unreplaced in the default.
const QString kMailMessageDefault = QStringLiteral(
    "KRT Version: %KRTVERSION%@%SYSNAME%\\nDocument: %LAYOUT%\\nUser: %USER%\\nOutq: %OUTQNAME%\\n"
    "Email sent by Vovevovivaru %LONGVERSION%");

// Rows are found by position, so their order has to follow the Key enumeration exactly. A new key
// needs its row at the same place.
const QVector<SettingDef> &definitions()
{
    static const QVector<SettingDef> defs = {
        {"StartType", QString(), QStringLiteral("Typhor")},
        {"PRTMNGName", QString(), QVariant()},
        {"PRTSESSOutq", QString(), QVariant()},
        {"PRTSESSPrinterName", QString(), QVariant()},
        {"PRTSESSDevModeSettings", QByteArray(), QVariant()},
        {"PRTSRVPort", QString(), QVariant()},
        {"PRTSRVXSLPath", QStringLiteral("./xsl"), QString()},
        {"MailServerIP", QString(), QVariant()},
        {"MailServerPort", QStringLiteral("25"), QString()},
        {"MailSender", QStringLiteral("Vovevovivaru"), QVariant()},
        {"PrintPdf", true, QVariant()},
        {"SavePdf", false, QVariant()},
        {"OpenPdf", false, QVariant()},
        {"PrintRaw", true, QVariant()},
        {"SaveXML", false, QVariant()},
        {"SaveXSL", false, QVariant()},
        {"SaveJobLogAlways", false, QVariant()},
        {"SavePdfOutputPath", QString(), QVariant()},
        {"SaveXMLOutputPath", QString(), QVariant()},
        {"SaveXSLOutputPath", QString(), QVariant()},
        {"SaveJobLogOutputPath", QString(), QVariant()},
        {"FOPNumber", 0, QVariant()},
        {"FOPMaxMemSize", 512, QVariant()},
        {"FOPNumberGen2", 1, QVariant()},
        {"FOPMaxMemSizeGen2", 512, QVariant()},
        {"FOPSaveTransformationLog", false, QVariant()},
        {"PDFTools/UseLocalEMF", false, QVariant()},
        {"PDFTools/RendererOptions", -1, QVariant()},
        {"PDFTools/UsePDFMergeSplitApi", false, QVariant()},
        {"Logging/Level", -1, 2},
        {"Logging/MaxFileAge", 5, QVariant()},
        {"StopWaitTime", 30000u, QVariant()},
        {"PRTSVRTLGLEN", 7, QVariant()},
        {"PRTSVRSTXETX", true, QVariant()},
        {"FOPParams", QByteArray(), QVariant()},
        {"DeleteXmlIfFinished", false, QVariant()},
        {"DeleteXslIfFinished", false, QVariant()},
        {"DeleteResultIfFinished", false, QVariant()},
        {"DeleteFinishedPrtJob", QVariant(), QVariant()},
        {"SaveRawPrint", false, QVariant()},
        {"SaveRawPrintOutputPath", QVariant(), QVariant()},
        {"CpyToDir", QString(), QVariant()},
        {"AlwaysCpyTo", QStringLiteral("false"), QVariant()},
        {"PDFTools/Orientation", -2, QVariant()},
        {"PDFTools/PaperSize", -1, QVariant()},
        {"PDFTools/RotatePage", 0, QVariant()},
        {"PDFTools/FitPage", false, QVariant()},
        {"PDFTools/DuplexMode", -1, QVariant()},
        {"MailAuthMode", QStringLiteral("0"), QVariant()},
        {"MailAuthUser", QString(), QVariant()},
        {"MailAuthPwd", QString(), QVariant()},
        {"MailRecipients", QString(), QVariant()},
        {"MailCCRecipients", QString(), QVariant()},
        {"MailBCCRecipients", QString(), QVariant()},
        {"MailSubject", QStringLiteral("Vovevovivaru: Document %FILENAME% from %KRTVERSION%@%SYSNAME%"), QVariant()},
        {"MailMessage", kMailMessageDefault, QVariant()},
        {"Plugins/%1/ServiceMode", false, QVariant()},
        {"Version", QString(), QVariant()},
        {"Profilname", QString(), QVariant()},
        {"MLTSRVHOST1", QString(), QVariant()},
        {"MLTSRVPORT1", QString(), QVariant()},
        {"UseSSL", false, QVariant()},
    };
    // Catches a missing or surplus row in debug builds, but not two rows that are swapped.
    Q_ASSERT(defs.size() == TyphorSettings::KeyCount);
    return defs;
}

const SettingDef *definition(TyphorSettings::Key key)
{
    const QVector<SettingDef> &defs = definitions();
    // A key outside the table gives null, which callers turn into an empty name and an invalid
    // default.
    if (key < 0 || key >= defs.size())
        return nullptr;
    return &defs.at(key);
}

QString instanceGroup(const QString &instanceKey)
{
    return QStringLiteral("Instances/") + instanceKey + QLatin1Char('/');
}

} // namespace

QString TyphorSettings::name(Key key)
{
    const SettingDef *def = definition(key);
    return def ? QString::fromLatin1(def->name) : QString();
}

QVariant TyphorSettings::defaultValue(Key key)
{
    const SettingDef *def = definition(key);
    return def ? def->readerDefault : QVariant();
}

QVariant TyphorSettings::dialogDefault(Key key)
{
    const SettingDef *def = definition(key);
    if (!def)
        return QVariant();
    return def->dialogDefault.isValid() ? def->dialogDefault : def->readerDefault;
}

// Keys from InstanceKeyCount up to KeyCount are global, so the position in the enumeration alone
// decides which settings object is used.
bool TyphorSettings::isGlobal(Key key)
{
    return key >= InstanceKeyCount && key < KeyCount;
}

QList<TyphorSettings::Key> TyphorSettings::dialogKeys()
{
    QList<Key> keys;
    // Takes a contiguous range: a key inserted between these two becomes a dialog key without
    // further change.
    for (int k = StartType; k <= LoggingMaxFileAge; ++k)
        keys.append(Key(k));
    return keys;
}

QVariant TyphorSettings::value(Key key)
{
    return value(key, defaultValue(key));
}

QVariant TyphorSettings::value(Key key, const QVariant &defaultValue)
{
    // Done before locking, because globalValue() takes the same guard. The caller's default is not
    // used for a global key; the table's applies.
    if (isGlobal(key))
        return globalValue(key);
    QMutexLocker lock(&TyphorCTRL::settingsGuard());
    ZAVConfig *config = TyphorCTRL::instanceConfig();
    return config ? config->valueDefault(name(key), defaultValue) : defaultValue;
}

QVariant TyphorSettings::value(ZAVConfig *config, Key key)
{
    return value(config, key, defaultValue(key));
}

// Reads from the given object whatever the key, without sending global keys to the global
// settings.
QVariant TyphorSettings::value(ZAVConfig *config, Key key, const QVariant &defaultValue)
{
    if (!config)
        return defaultValue;
    QMutexLocker lock(&TyphorCTRL::settingsGuard());
    return config->valueDefault(name(key), defaultValue);
}

QVariant TyphorSettings::globalValue(Key key, const QString &instanceKey)
{
    QString keyName = name(key);
    // The name of this key holds a "%1" for the instance: with the key "3" it becomes
    // "Plugins/3/ServiceMode".
    if (key == GlobalServiceMode)
        keyName = keyName.arg(instanceKey);
    QMutexLocker lock(&TyphorCTRL::settingsGuard());
    ZAVConfig *config = TyphorCTRL::globalConfig();
    return config ? config->valueDefault(keyName, defaultValue(key)) : defaultValue(key);
}

// Tells a stored value from a default, which value() cannot do. The full key is built here: with
// the prefix "Instances/3", CpyToDir is looked up as "Instances/3/CpyToDir".
bool TyphorSettings::contains(Key key)
{
    QMutexLocker lock(&TyphorCTRL::settingsGuard());
    ZAVConfig *config = TyphorCTRL::instanceConfig();
    if (!config)
        return false;
    QString prefix = config->getDefaultGroupPrefix();
    if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    return config->contains(prefix + name(key));
}

// Writes to the group of the named instance, whatever default group the object has. Global keys
// are dropped silently.
void TyphorSettings::setValue(const QString &instanceKey, Key key, const QVariant &value)
{
    if (isGlobal(key))
        return;
    QMutexLocker lock(&TyphorCTRL::settingsGuard());
    if (ZAVConfig *config = TyphorCTRL::instanceConfig())
        config->setValue(instanceGroup(instanceKey) + name(key), value);
}

void TyphorSettings::remove(const QString &instanceKey, Key key)
{
    if (isGlobal(key))
        return;
    QMutexLocker lock(&TyphorCTRL::settingsGuard());
    if (ZAVConfig *config = TyphorCTRL::instanceConfig())
        config->remove(instanceGroup(instanceKey) + name(key));
}

void TyphorSettings::sync()
{
    QMutexLocker lock(&TyphorCTRL::settingsGuard());
    if (ZAVConfig *config = TyphorCTRL::instanceConfig())
        config->sync();
}

// Takes in outside changes to the settings file, but calls sync() only when the file's stamp
// differs from the last one, so frequent calls cost little more than a stat().
void TyphorSettings::reread()
{
    QMutexLocker lock(&TyphorCTRL::settingsGuard());
    ZAVConfig *config = TyphorCTRL::instanceConfig();
    if (!config)
        return;
    // The file as the settings object last took it in; a file written anew (atomically, under
    // another inode) or changed in place differs in one of these.
    struct Stamp
    {
        const ZAVConfig *config = nullptr;
        QString file;
        QByteArray path;
        bool known = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
    };
    // Shared by all calls and protected by the guard taken above.
    static Stamp seen;
    const QString file = config->fileName();
    // Another settings object or file name discards the stamp, so the new file is read at least
    // once.
    if (seen.config != config || seen.file != file) {
        seen = Stamp();
        seen.config = config;
        seen.file = file;
        seen.path = QFile::encodeName(file);
    }
    struct stat status;
    // If the file cannot be examined, the comparison below fails and every call syncs until it can
    // be.
    const bool known = ::stat(seen.path.constData(), &status) == 0;
    const auto same = [](const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    // Size alone would miss a value changed from "10" to "20"; the nanosecond times and the inode
    // catch such edits and replaced files.
    if (known && seen.known && status.st_dev == seen.device && status.st_ino == seen.inode
        && status.st_size == seen.size && same(status.st_mtim, seen.modified) && same(status.st_ctim, seen.changed))
        return;
    // Taken before the reading: a change during it is taken in next time.
    seen.known = known;
    if (known) {
        seen.device = status.st_dev;
        seen.inode = status.st_ino;
        seen.size = status.st_size;
        seen.modified = status.st_mtim;
        seen.changed = status.st_ctim;
    }
    config->sync();
}

// Runs the function under the guard, so several accesses form one step. The function gets null
// when there is no settings object, and must not call anything that takes the guard again.
void TyphorSettings::withInstanceConfig(const std::function<void(ZAVConfig *)> &fn)
{
    QMutexLocker lock(&TyphorCTRL::settingsGuard());
    fn(TyphorCTRL::instanceConfig());
}

TyphorSettings::GroupEditor::GroupEditor(const QString &group, ZAVConfig *config)
{
    // Stays locked until the destructor. Meanwhile the same thread may use only the editor's own
    // methods, because TyphorSettings::value() and the like would block forever.
    TyphorCTRL::settingsGuard().lock();
    mConfig = config ? config : TyphorCTRL::instanceConfig();
    if (mConfig)
        mConfig->beginGroup(group);
}

TyphorSettings::GroupEditor::~GroupEditor()
{
    // The group is closed before the guard is released, so the next holder does not find its keys
    // resolved inside this group.
    if (mConfig)
        mConfig->endGroup();
    TyphorCTRL::settingsGuard().unlock();
}

QVariant TyphorSettings::GroupEditor::value(Key key) const
{
    // Falls back to the dialog's default, so an unset Logging/Level appears as 2 here while the
    // program reads -1.
    return mConfig ? mConfig->value(name(key), dialogDefault(key)) : dialogDefault(key);
}

void TyphorSettings::GroupEditor::setValue(Key key, const QVariant &value)
{
    if (mConfig)
        mConfig->setValue(name(key), value);
}

void TyphorSettings::GroupEditor::remove(Key key)
{
    if (mConfig)
        mConfig->remove(name(key));
}

// With port 4000 and the table's defaults the text is "MLTCLDTLG PORT=4000 TLGLEN=7 STXETX". The
// length and the flag are two separate locked reads, so the caller must not hold the guard.
QString TyphorSettings::printServerConnection(int port)
{
    QString text = QStringLiteral("MLTCLDTLG PORT=%1 TLGLEN=%2 ").arg(port).arg(value(PRTSVRTLGLEN).toInt());
    if (value(PRTSVRSTXETX).toBool())
        text += QStringLiteral("STXETX");
    return text;
}

// Reads a time of day as a duration: "01:30:00" gives 1 * 3600 + 30 * 60 = 5400 seconds, and the
// largest value is 86399. An unset or unreadable value gives 0, the same as "00:00:00".
int TyphorSettings::finishedJobRetentionSeconds()
{
    const QVariant v = value(DeleteFinishedPrtJob);
    if (!v.isValid())
        return 0;
    QTime t = v.toTime();
    if (!t.isValid())
        t = QTime::fromString(v.toString().trimmed(), QStringLiteral("hh:mm:ss"));
    // Accepts parts without leading zeros, such as "1:5:0", which gives 3900 seconds.
    if (!t.isValid())
        t = QTime::fromString(v.toString().trimmed(), QStringLiteral("h:m:s"));
    if (!t.isValid())
        return 0;
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}
