/*
 * Records what a user does on displays as numbered records of an XML script, and replays such a
 * script while comparing fields, tables and pop-ups with it and writing an HTML report.
 * openTestScript() opens the report, parses the script and merges external procedures into
 * scriptRoot; the check methods then read the record of currentInputNumber, and
 * applyUserInputAttributes() moves on to the next. While recording, the writers fill the record of
 * the same number below recordRoot until recordReturnData() completes it and testStopRecording()
 * saves the document. Both directions share the clipboard map, the current display and testMode.
 */
#include "testmanager.h"

#include "comipcpath.h"
#include "logmodule.h"
#include "testexecutiondialog.h"
#include "testinformationdialog.h"
#include "testmanagerdialogs_p.h"
#include "testmanagerrunner.h"
#include "testmanagertoolbar.h"
#include "teststartrecdialog.h"
#include "widgetstorage.h"
#include "zavaction.h"
#include "zavcheckbox.h"
#include "zavcombobox.h"
#include "zavlineedit.h"
#include "zavconfig.h"
#include "zavdataformater.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdatamodel.h"
#include "zavprogramfolder.h"
#include "zavsubdisplay.h"
#include "zavtableview.h"
#include "zavtreeview.h"
#include "zavxml.h"
#include "zavxmlreader.h"

#include <QAbstractButton>
#include <QBrush>
#include <QColor>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTextStream>

#include <cerrno>
#include <vector>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Log module used as long as no session id is set; see Private::module().
const QString kDefaultModule = QStringLiteral("Scenor");
// Exactly ten characters long: isRecordName(), recordNumber() and the places that cut a number out
// with mid(10) depend on that length.
const QString kRecordPrefix = QStringLiteral("UserInput_");
const QString kDocumentType = QStringLiteral("Test-Manager-Document");
const QString kSessionFileName = QStringLiteral("TestManagerSession.xml");
// loadClipboardFromSession() reads the same entries back by the key prefix "Clipboard/", ten
// characters with the slash, so a new group name has to be changed there too.
const QString kClipboardGroup = QStringLiteral("Clipboard");

// Drops each '#', wherever it stands: "#QTY#1" becomes "QTY1". Blanks stay, in contrast to
// fieldName().
QString entryName(QString text)
{
    return text.remove(QLatin1Char('#'));
}

// Trims after the '#' is gone, so " #QTY " gives "QTY". The table writers use entryName() instead,
// where a name with blanks around it is then refused by checkEntryName().
QString fieldName(const QString &text)
{
    return entryName(text).trimmed();
}

// Tests the prefix alone; whether a usable number follows is for recordNumber() and the sequence
// checks to find out.
bool isRecordName(const QString &name)
{
    return name.left(10) == kRecordPrefix;
}

// "UserInput_000012" gives 12. A rest that is no number gives 0, which the sequence checks refuse,
// as records count from 1.
int recordNumber(const QString &name)
{
    return name.mid(10).toInt();
}

// An XML name may not begin with a digit, '-' or '.', so these are accepted by isNameChar() only.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':');
}

// Combining marks and the middle dot U+00B7 may stand inside an XML name although they are neither
// letters nor digits.
bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')
        || c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining
        || c == QChar(0xB7);
}

// Returns the first child of that tag and appends a new one when there is none, so repeated calls
// collect their entries below one element. The handle is passed by value, but it refers to the
// node in the document, so the change lands there. parent has to be an element of a document,
// since its ownerDocument() creates the child.
QDomElement childOnce(QDomElement parent, const QString &tag)
{
    QDomElement child = parent.firstChildElement(tag);
    if (child.isNull()) {
        child = parent.ownerDocument().createElement(tag);
        parent.appendChild(child);
    }
    return child;
}

// The element taken by value is a handle to the node in the tree, which lets callers pass the
// result of childOnce() or createElement() straight in.
void setText(QDomElement element, const QString &text)
{
    ZAVXml::setValue(element, text);
}

// A private folder of the user's cache for the session file, one per installation
// ("<cache>/<installation key>/testmanager"): made with mode 0700 and refused when a link,
// another user's folder or anything but a folder stands in its place.
QString privateCacheFolder(QString *error)
{
    // An empty answer means that the platform names no cache location; the usual folder below the
    // home directory takes its place.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    cache = QDir(cache).filePath(ComInternal::installationKey());
    // The parents are made with ordinary rights; just the last folder, made below with mkdir(),
    // has to be private.
    if (!QDir().mkpath(cache)) {
        *error = QStringLiteral("cache folder %1 cannot be made").arg(cache);
        return QString();
    }
    const QString folder = QDir(cache).filePath(QStringLiteral("testmanager"));
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is no failure: the folder is normally left from an earlier run. Whatever stands there
    // is examined next.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("folder %1 cannot be made: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    // lstat() describes a link itself instead of its target, so a link to a folder fails S_ISDIR()
    // and is refused. stat() would let it pass.
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("%1 is no folder of its own (a link or a file stands there)").arg(folder);
        return QString();
    }
    if (info.st_uid != ::geteuid()) {
        *error = QStringLiteral("folder %1 belongs to another user").arg(folder);
        return QString();
    }
    // A folder of the right owner with wider rights, say 0755, is narrowed to 0700 and then used;
    // one that has 0700 already needs no call.
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        *error = QStringLiteral("folder %1 cannot be made private").arg(folder);
        return QString();
    }
    return folder;
}

// A path that does not exist counts as no link, so the first save of the session file can create
// it.
bool isLink(const QString &fileName)
{
    struct stat info;
    const QByteArray path = QFile::encodeName(fileName);
    return ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

namespace TestManagerInternal {

// Reads the whole device, which must be open for reading. message, line and column may each be
// null and are written on failure alone; after a success they still hold what the caller put in.
bool parseScript(QIODevice &device, QDomDocument &document, QString *message, int *line, int *column)
{
    // A script is read within the bounds of DOM documents (a recorded script nests a few levels
    // below its records), with namespace processing.
    const ZAVXmlReader::Result read =
        ZAVXmlReader::readDom(document, device.readAll(), ZAVXmlReader::domOptions(true));
    if (!read) {
        if (message)
            *message = read.errorString;
        if (line)
            *line = int(read.line);
        if (column)
            *column = int(read.column);
        return false;
    }
    return true;
}

} // namespace TestManagerInternal

using TestManagerInternal::parseScript;

// State shared by recording and replay. The two keep separate documents, because a recording
// started inside a step-by-step replay copies records from one to the other.
struct TestManager::Private
{
    // Decides which tree counts: scriptRoot in StepMode, AutoMode and AutoMessageMode, recordRoot
    // in RecordingState. ShutdownState makes testStopRecording() save without asking.
    int testMode = IdleState;
    QString sessionId;
    QString scriptFileName;
    // Counts from 1. In a replay it is the number within the merged script, in a recording that of
    // the record being written.
    int currentInputNumber = 1;
    // 0 for a recording that began outside a replay. Otherwise the number of the replayed record
    // with which the old script goes on behind the newly recorded part.
    int recordInsertNumber = 0;
    // The number written into report lines: the one a record has in its own file, taken from "ui".
    // It differs from currentInputNumber as soon as an external procedure was merged in front.
    int startInputNumber = 1;
    // "#" while the current record comes from an external procedure, otherwise empty; it stands
    // before the number in the report.
    QString reportLinePrefix;
    QDomDocument scriptDocument; // as parsed from the file
    QDomDocument mergedDocument; // the document replay walks
    // The root the replay reads: the merged copy after openTestScript(), the tree of the newly
    // saved file after testStopRecording() has resumed the replay.
    QDomElement scriptRoot;
    QDomDocument recordDocument;
    QDomElement recordRoot;
    // The records of recordRoot by number, so that a write finds its record (or learns that it
    // is new) without walking all records; rebuilt when the root changes or an entry is stale.
    QHash<int, QDomElement> recordIndex;
    // The root recordIndex was built for. Setting it to a null element makes currentUserInput()
    // build the index anew.
    QDomElement indexedRoot;
    // Declared before reportStream on purpose: members are destroyed in reverse order, so the
    // stream ends while the file it writes to still exists.
    std::unique_ptr<QFile> reportFile;
    std::unique_ptr<QTextStream> reportStream;
    QString scriptDirectory;
    QString reportDirectory;
    int resultCode = ResultOk;
    // The result of the part before the jump to TestCaseContinue. It is kept because resultCode
    // starts again at ResultOk there, while the report has to end as failed.
    int previousResultCode = ResultOk;
    // Allows one jump to TestCaseContinue per opened script.
    bool testCaseContinued = false;
    // Clipboard id to value. The map is sorted by id, and this order decides which digit key
    // createPutInShortcuts() gives to an id.
    QMap<QString, QString> clipboard;
    // Keyed by slot, such as "C49" and "Ch49" for the digit 1. The shortcuts are children of a
    // display and vanish with it, which the QPointer notices.
    QMap<QString, QPointer<QShortcut>> putInShortcuts;
    QString startType;
    ZAVConfig *config = nullptr;
    // Eight values in the order of writeReportHeader()'s parameters. While the first, the host, is
    // empty, the header table is still to be written.
    QStringList reportHeaderValues = QStringList{QString(), QString(), QString(), QString(),
                                                 QString(), QString(), QString(), QString()};
    // Field name to waiting time in ms, entered at the first failed check of a field with "wait".
    // The table is handed out by getFieldWaitTable(); once an entry is down to 0, checkField()
    // treats the next failure as final.
    QHash<QString, int> waitTimes;
    bool displayHasF5Action = false;
    // The prepared step of a step-by-step replay. As long as it is set, eventFilter() keeps key
    // presses from the display.
    QPointer<QObject> nextActionObject;
    QPointer<QWidget> currentDisplay;
    QPointer<WidgetStorage> currentWindow;
    bool atMenu = false;
    bool sessionReady = false;
    bool startedWithSession = false;
    QStringList functionKeys;
    QString testXml;
    QPointer<TestManagerToolBar> toolBar;
    std::unique_ptr<QDir> scriptDir;
    SettingsSource settingsSource;

    QString module() const { return sessionId.isEmpty() ? kDefaultModule : sessionId; }
    // Where two records carry the same number the first one stays, as a search with
    // firstChildElement() would also find it.
    void indexRecords()
    {
        recordIndex.clear();
        indexedRoot = recordRoot;
        for (QDomElement e = recordRoot.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (isRecordName(e.tagName()) && !recordIndex.contains(recordNumber(e.tagName())))
                recordIndex.insert(recordNumber(e.tagName()), e);
        }
    }
    // Gives the fallback also when no configuration was handed over, as with the constructor that
    // takes just a parent.
    QVariant setting(const QString &key, const QVariant &fallback) const
    {
        return config ? config->valueDefault(key, fallback) : fallback;
    }
};

// Starts with an empty record document, so that getRecordRoot() and the writers have a root before
// any recording was started.
TestManager::TestManager(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    // Fills the list with IN01 to IN24, the number padded to two digits.
    for (int key = 1; key <= 24; ++key)
        d->functionKeys << QStringLiteral("IN%1").arg(key, 2, 10, QLatin1Char('0'));
    d->recordDocument = createScriptDocument();
    d->recordRoot = d->recordDocument.documentElement();
    connect(this, &TestManager::signalManualCheckAbort, this, &TestManager::slotOnlManualCheckAbort);
}

// Takes the session from the parameters and, when "TestXML" is among them, opens the script at
// once. parameters is changed on the way: a known StartType in the script replaces the one passed
// in, so the caller has to read it after this constructor.
TestManager::TestManager(QHash<QString, QVariant> &parameters, ZAVConfig *config, QObject *parent)
    : TestManager(parent)
{
    d->testXml = parameters.value(QStringLiteral("TestXML")).toString();
    d->sessionId = parameters.value(QStringLiteral("SessionID")).toString();
    d->startType = parameters.value(QStringLiteral("StartType")).toString();
    d->config = config;
    const QString profileBase = parameters.value(QStringLiteral("ProfilePath")).toString() + QStringLiteral("/ZAVTSTOUT/");
    // Scripts and reports share the one setting TestScriptPath and differ in the subfolder alone,
    // so changing it moves both.
    d->scriptDirectory = d->setting(QStringLiteral("TestManager/TestScriptPath"), profileBase).toString()
        + QStringLiteral("/TESTSCRIPTS/");
    d->reportDirectory = d->setting(QStringLiteral("TestManager/TestScriptPath"), profileBase).toString()
        + QStringLiteral("/TESTREPORTS/");

    if (parameters.contains(QStringLiteral("TestXML"))) {
        // Only "0", "1" and "2" are taken from the parameters. Anything else, a missing entry
        // included, falls back to the setting, and without that to "1", the automatic replay.
        QString modeText = parameters.value(QStringLiteral("Testmodus")).toString();
        if (modeText != QLatin1String("0") && modeText != QLatin1String("1") && modeText != QLatin1String("2"))
            modeText = d->setting(QStringLiteral("TestManager/StartType"), QStringLiteral("1")).toString();
        // The parameter may list several scripts: of "a.xml;b.xml" just a.xml is opened here,
        // while getTestXml() still returns the whole list.
        const QString first = d->testXml.split(QLatin1Char(';'), Qt::KeepEmptyParts).value(0);
        if (openTestScript(first, modeText, true)) {
            const QString scriptStartType = d->scriptRoot.firstChildElement(QStringLiteral("StartType")).text();
            static const QStringList known{QStringLiteral("KRT"), QStringLiteral("MDE"), QStringLiteral("MFS"),
                                           QStringLiteral("ONT")};
            // A start type that is not in the list leaves both the member and the parameter as the
            // caller gave them.
            if (known.contains(scriptStartType)) {
                d->startType = scriptStartType;
                parameters.remove(QStringLiteral("StartType"));
                parameters.insert(QStringLiteral("StartType"), scriptStartType);
            }
            // With "1" the script continues with the values another script left in the session
            // file. Otherwise the clipboard, still empty at this point, is saved, which also
            // empties the stored one.
            if (d->scriptRoot.firstChildElement(QStringLiteral("TransferClipboard")).text() == QLatin1String("1"))
                loadClipboardFromSession(true);
            else
                saveClipboardToSession(true);
            if (parameters.contains(QStringLiteral("TestSequenz"))) {
                bool ok = false;
                const int sequence = parameters.value(QStringLiteral("TestSequenz")).toString().toInt(&ok);
                // The sequence counts the records of the main script, and the merged script has
                // other numbers, hence the mapping. Without a readable number the replay begins at
                // record 1.
                if (ok)
                    d->currentInputNumber = d->startInputNumber = mapSequenceToUserInput(sequence);
            }
            // applyUserInputAttributes() applies the fixed parameters of the records it moves to,
            // which leaves out the one the replay starts with; that is done here.
            const QDomElement start = d->scriptRoot.firstChildElement(userInputName(d->currentInputNumber));
            if (!start.isNull())
                applyFixClipboardParameters(start);
        }
    }
    ZAVLOG(DEBUG, d->module()) << "Create Object Test Manager Session finished";
}

// The tool bar is created without a parent. If a window took it over and has deleted it already,
// the guarded pointer is null and the delete does nothing.
TestManager::~TestManager()
{
    delete d->toolBar.data();
}

int TestManager::getState() const
{
    return d->testMode;
}

void TestManager::setState(int state)
{
    d->testMode = state;
}

bool TestManager::isRecording() const
{
    return d->testMode == RecordingState;
}

QString TestManager::getSessionId() const
{
    return d->sessionId;
}

QString TestManager::getStartType() const
{
    return d->startType;
}

QString TestManager::getTestXml() const
{
    return d->testXml;
}

QString TestManager::getScriptDirectory() const
{
    return d->scriptDirectory;
}

QString TestManager::getReportDirectory() const
{
    return d->reportDirectory;
}

QStringList TestManager::getFunctionKeys() const
{
    return d->functionKeys;
}

int TestManager::getCurrentInputNumber() const
{
    return d->currentInputNumber;
}

void TestManager::setCurrentInputNumber(int number)
{
    d->currentInputNumber = number;
}

int TestManager::getStartInputNumber() const
{
    return d->startInputNumber;
}

bool TestManager::isStartedWithSession() const
{
    return d->startedWithSession;
}

// A failure before the jump to TestCaseContinue outweighs the result after it: a display error
// followed by a clean remainder still returns the display error.
int TestManager::getResultCode() const
{
    return d->previousResultCode != ResultOk ? d->previousResultCode : d->resultCode;
}

// The result of the present part alone; after a jump to TestCaseContinue it counts from the jump.
int TestManager::getCurrentResultCode() const
{
    return d->resultCode;
}

QObject *TestManager::getNextActionObject() const
{
    return d->nextActionObject.data();
}

void TestManager::setNextActionObject(QObject *object)
{
    d->nextActionObject = object;
}

// Hands out the map itself, so a change is seen by the next check or put-in. The digit shortcuts
// follow only when createPutInShortcuts() runs again.
QMap<QString, QString> &TestManager::getClipboard()
{
    return d->clipboard;
}

const QMap<QString, QString> &TestManager::getClipboard() const
{
    return d->clipboard;
}

bool TestManager::getF5Display() const
{
    return d->displayHasF5Action;
}

void TestManager::setF5Display(bool on)
{
    d->displayHasF5Action = on;
}

void TestManager::setStartInputNumber(int number)
{
    d->startInputNumber = number;
}

void TestManager::setTestXml(const QString &list)
{
    d->testXml = list;
}

QVariant TestManager::getSetting(const QString &key, const QVariant &fallback) const
{
    return d->setting(key, fallback);
}

void TestManager::setScriptFileName(const QString &fileName)
{
    d->scriptFileName = fileName;
}

QString TestManager::getScriptFileName() const
{
    return d->scriptFileName;
}

// --- The test-script document --------------------------------------------------------------

QString TestManager::formatUserInputNumber(int number)
{
    // 12 becomes "000012"; a number with more than six digits is not cut.
    return QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

// Many lookups compare the whole tag name, so number 12 finds "UserInput_000012" and not
// "UserInput_12".
QString TestManager::userInputName(int number)
{
    return kRecordPrefix + formatUserInputNumber(number);
}

QDomDocument TestManager::createScriptDocument()
{
    return ZAVXml::createDomDocument(kDocumentType, QStringLiteral("Root"), QStringLiteral("utf-8"));
}

// Tests the name without its '#', so "#QTY" is valid and "#1A" is not, as a digit may not come
// first. An empty name fails too. A caller that cannot accept '#' has to look for it separately,
// as addClipboardInputField() does.
bool TestManager::isValidEntryName(const QString &name)
{
    const QString tag = entryName(name);
    if (tag.isEmpty() || !isNameStart(tag.at(0)))
        return false;
    for (const QChar c : tag) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

// XML forbids "--" inside a comment and '-' at its end. One replacement pass can leave a new pair,
// therefore the loop: "a---" becomes "a- --", then "a- - -", and the blank added at the end makes
// it "a- - - ".
QString TestManager::commentText(const QString &text)
{
    QString out = text;
    while (out.contains(QLatin1String("--")))
        out.replace(QLatin1String("--"), QLatin1String("- -"));
    if (out.endsWith(QLatin1Char('-')))
        out += QLatin1Char(' ');
    return out;
}

bool TestManager::writeScript(const QString &fileName, const QDomDocument &document, QString *errorString)
{
    // QSaveFile writes to a temporary file and puts it in place with commit(), so an existing
    // script stays whole when writing fails half way.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    ZAVProgramFolder::saveWithStartUmask(file);
    // The encoding follows the XML declaration of the document, which createScriptDocument() sets
    // to utf-8.
    ZAVXml::writeXML(file, document, 2, QDomNode::EncodingFromDocument);
    // An error during the writing above shows up here as well, because commit() refuses after a
    // failed write.
    if (!file.commit()) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    return true;
}

// Reads one value of a script file without touching the open script. With an empty choice it
// returns the text of the element at path, with any other choice the element's "display"
// attribute; what choice says does not matter. A missing file, element or value gives false and
// leaves value as it was.
bool TestManager::readTestScriptValue(const QString &fileName, const QString &path, QString *value,
                                      const QString &choice)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!parseScript(file, document, nullptr, nullptr, nullptr))
        return false;
    const QDomElement element = ZAVXml::getElementByPath(document.documentElement(), path);
    if (element.isNull())
        return false;
    const QString found = choice.isEmpty() ? element.text() : element.attribute(QStringLiteral("display"));
    if (found.isEmpty())
        return false;
    if (value)
        *value = found;
    return true;
}

// Looks into the current replay record. An element without text counts as found here, in contrast
// to readTestScriptValue().
bool TestManager::getUserInputValue(const QString &path, QString *value) const
{
    const QDomElement record = d->scriptRoot.firstChildElement(userInputName(d->currentInputNumber));
    if (record.isNull())
        return false;
    const QDomElement element = ZAVXml::getElementByPath(record, path);
    if (element.isNull())
        return false;
    if (value)
        *value = element.text();
    return true;
}

QDomElement TestManager::getScriptRoot() const
{
    return d->scriptRoot;
}

// The document being recorded, whereas getScriptRoot() belongs to the replay.
QDomDocument TestManager::getScript() const
{
    return d->recordDocument;
}

QDomElement TestManager::getRecordRoot() const
{
    return d->recordRoot;
}

// The writers ask this before they create a record or an entry, so a refused name leaves no trace
// in the document besides the log line.
bool TestManager::checkEntryName(const QString &name, const QString &what) const
{
    if (isValidEntryName(name))
        return true;
    ZAVLOG(WARNING, d->module()) << what << " not recorded: \"" << name << "\" is no element name";
    return false;
}

// --- Report ---------------------------------------------------------------------------------

void TestManager::writeReport(const QString &text)
{
    // Without an open report the text is dropped, so the checks need not ask first. The text goes
    // out as finished HTML: escaping values is up to the caller.
    if (d->reportStream)
        *d->reportStream << text;
}

// For errors while a script is loaded, when no record is current: no number, no time, and text is
// not escaped. reportError() adds all three.
void TestManager::writeReportError(const QString &text)
{
    writeReport(QStringLiteral("<div class=\"error\"><span>") + text + QStringLiteral("</span></div>\n"));
}

bool TestManager::isReportOpen() const
{
    return d->reportStream && d->reportFile;
}

QString TestManager::getReportFileName() const
{
    return d->reportFile ? d->reportFile->fileName() : QString();
}

// Ends the report and puts the outcome into its name: "..._OK.html" or "..._FAILED.html". Returns
// false when no report is open. ipcText, which may be null, receives the name under which the file
// can be found afterwards.
bool TestManager::finishReport(QString *ipcText)
{
    if (!d->reportStream || !d->reportFile)
        return false;
    writeStampedEntry(QStringLiteral("<div class=\"ok\">"), QStringLiteral("| <b>Testscript finished</b></div>\n"));
    writeReport(QStringLiteral("</body>"));
    d->reportStream->flush();
    // The stream writes through a plain pointer to the file and therefore has to go first. The
    // file name is read before the file object is released.
    d->reportStream.reset();
    const QString current = d->reportFile->fileName();
    d->reportFile->close();
    d->reportFile.reset();
    // Failed if either part of the test case failed, the one before the jump to TestCaseContinue
    // or the one after it.
    const QString target = current
        + (d->resultCode != ResultOk || d->previousResultCode != ResultOk ? QStringLiteral("_FAILED.html")
                                                                        : QStringLiteral("_OK.html"));
    QString existing = target;
    // QFile::rename() does not overwrite, so a report of the same name has to be removed
    // beforehand.
    QFile::remove(target);
    if (!QFile::rename(current, target)) {
        ZAVLOG(ERROR, d->module()) << "Test report " << current << " cannot be renamed to " << target;
        // The report stays under its working name, and this is the name passed on.
        existing = current;
    }
    if (ipcText)
        *ipcText = QStringLiteral("WRITE=STDOUT=") + existing;
    return true;
}

// "1" stands for AutoMode and "2" for AutoMessageMode; any other text, "0" and an empty one
// included, means StepMode.
bool TestManager::openTestScript(const QString &scriptFile, const QString &replayModeText, bool autoStarted)
{
    int mode = StepMode;
    if (replayModeText == QLatin1String("1"))
        mode = AutoMode;
    else if (replayModeText == QLatin1String("2"))
        mode = AutoMessageMode;
    return openTestScript(scriptFile, mode, autoStarted);
}

// Resets the state, starts the report and loads the script with its external procedures. Each
// failure sets ResultOpenFailed and returns false. When the script and not the report is at fault,
// the report stays open with the error in it, and finishReport() can still close it as failed.
bool TestManager::openTestScript(const QString &scriptFile, int replayMode, bool autoStarted)
{
    // A report still open is closed first, so that none is left without its end.
    if (isReportOpen()) {
        QString text;
        finishReport(&text);
    }
    d->startedWithSession = autoStarted;
    d->testMode = replayMode;
    d->scriptFileName = scriptFile;
    // These resets have to come after finishReport() above, which names the old report by the old
    // result codes.
    d->resultCode = ResultOk;
    d->previousResultCode = ResultOk;
    d->testCaseContinued = false;
    // An empty host tells writeReportHeader() that the new report still needs its header table.
    for (QString &value : d->reportHeaderValues)
        value.clear();
    d->scriptDocument = QDomDocument();
    d->mergedDocument = QDomDocument();
    d->scriptRoot = QDomElement();

    QDir().mkpath(d->reportDirectory);
    const QDateTime now = TestManagerInternal::currentDateTime();
    // "order.xml" gives "order_" with date and time to the second. No extension yet:
    // finishReport() appends it together with the outcome. Both parts come from one reading of the
    // clock, so they belong to the same moment.
    const QString reportName = QFileInfo(scriptFile).completeBaseName() + QLatin1Char('_')
        + now.toString(QStringLiteral("yyyy-MM-dd-")) + now.toString(QStringLiteral("hhmmss"));
    auto report = std::make_unique<QFile>(QDir(d->reportDirectory).filePath(reportName));
    if (!report->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ZAVLOG(DEBUG, d->module()) << "Can not open Test Manager Report file.";
        d->resultCode = ResultOpenFailed;
        return false;
    }
    // The file moves into its member before the stream is made on it; the stream keeps a plain
    // pointer and needs the object to live as long as itself.
    d->reportFile = std::move(report);
    d->reportStream = std::make_unique<QTextStream>(d->reportFile.get());
    // Without a codec QTextStream would write in the encoding of the locale, while the page
    // declares UTF-8.
    d->reportStream->setCodec(QTextCodec::codecForName("UTF-8"));
    writeReport(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                               "\"http://www.w3.org/TR/html4/loose.dtd\">\n"
                               "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                               "<style type=\"text/css\">*{font-family:'courier new';} \nh1{font-size:20px;} \n"
                               "h2{font-size:16px;} "
                               "div.ok span {color:#005311; background-color:#FFFFFF;} \n"
                               "div.error span{ color:#cc181f; background-color:#FDD;}\n"
                               "div.okfield span {color:#0761b3; background-color:#C3E4FF;} </style>\n")
                + QStringLiteral("<title>") + QDir::toNativeSeparators(reportName).toHtmlEscaped()
                + QStringLiteral("</title></head><body>") + QStringLiteral("<h1>Testscript XML: ")
                + scriptFile.toHtmlEscaped() + QStringLiteral("</h1>\n"));

    QFile file(scriptFile);
    if (!file.open(QIODevice::ReadOnly)) {
        writeReportError(QStringLiteral("Error: Open xml file"));
        // Puts the error on disk at once, also if the report is not finished for a long time.
        d->reportStream->flush();
        d->resultCode = ResultOpenFailed;
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (!parseScript(file, d->scriptDocument, &message, &line, &column)) {
        ZAVLOG(DEBUG, d->module()) << "Parse error at line" << line << ", column " << column << " \n" << message;
        writeReportError(QStringLiteral("Parse error at line %1, column %2 \n").arg(line).arg(column)
                         + message.toHtmlEscaped());
        d->reportStream->flush();
        d->resultCode = ResultOpenFailed;
        return false;
    }
    file.close();
    // Has to be set before importExternalProcedure(), which reads scriptRoot as its source and
    // replaces it with the merged tree.
    d->scriptRoot = d->scriptDocument.documentElement();
    if (!importExternalProcedure()) {
        ZAVLOG(DEBUG, d->module()) << "Error: importExternalProcedure()";
        writeReportError(QStringLiteral("Error: importExternalProcedure()"));
        d->reportStream->flush();
        d->resultCode = ResultOpenFailed;
        return false;
    }
    // The replay walks the merged copy only: the parsed tree goes, which keeps a long script
    // from being held twice.
    d->scriptDocument = QDomDocument();
    d->reportStream->flush();
    return true;
}

// --- Report entries, continuation, checks ------------------------------------------------------

void TestManager::writeStampedEntry(const QString &opening, const QString &tail)
{
    // The line consists of opening, prefix, six-digit number, '|', time and tail. Record 3 of an
    // external procedure thus begins with "#000003|". The caller closes in tail the tags it opened
    // in opening.
    if (!d->reportStream)
        return;
    writeReport(opening + d->reportLinePrefix + formatUserInputNumber(d->startInputNumber) + QLatin1Char('|')
                + TestManagerInternal::currentTimeText() + tail);
}

void TestManager::writeReportHeader(const QString &host, const QString &user, const QString &language,
                                    const QString &holding, const QString &company, const QString &session,
                                    const QString &pluginName, const QString &pluginVersion)
{
    // The table is written once per script, with the first call that finds the host empty. Later
    // calls just replace the stored values.
    if (d->reportStream && d->reportHeaderValues.at(0).isEmpty()) {
        const auto row = [](const char *name, const QString &value) {
            return QStringLiteral("<tr><td><b>") + QLatin1String(name) + QStringLiteral(":</b></td><td>")
                + value.toHtmlEscaped() + QStringLiteral("</td></tr>\n");
        };
        QString text = QStringLiteral("<hr/><table>\n")
            + row("Timestamp", TestManagerInternal::currentDateTime().toString(Qt::TextDate))
            + row("SessionID", d->sessionId) + row("StartType", d->startType)
            + row("Description", d->scriptRoot.firstChildElement(QStringLiteral("Description")).text())
            + QStringLiteral("</table><hr/><table>\n") + row("Plugin", pluginName + QLatin1Char(' ') + pluginVersion)
            + row("System", host + QLatin1Char('/') + session);
        // Optional rows: user and language have to be filled, holding and company need more than
        // two characters to be shown.
        if (!user.isEmpty())
            text += row("User", user);
        if (!language.isEmpty())
            text += row("Language", language);
        if (holding.size() > 2)
            text += row("Holding", holding);
        if (company.size() > 2)
            text += row("Company", company);
        writeReport(text + QStringLiteral("</table><hr/>"));
    }
    d->reportHeaderValues = QStringList{host, user, language, holding, company, session, pluginName, pluginVersion};
}

QStringList TestManager::getReportHeaderValues() const
{
    return d->reportHeaderValues;
}

// Adds a stamped line in the style of an error and escapes the message. The result code does not
// change, so this alone does not make a report fail.
void TestManager::reportError(const QString &message)
{
    writeStampedEntry(QStringLiteral("<div class=\"error\">"),
                      QStringLiteral("| <b>Info: </b><span>") + message.toHtmlEscaped() + QStringLiteral("</span></div>\n"));
}

void TestManager::flushReport()
{
    if (d->reportStream)
        d->reportStream->flush();
}

void TestManager::setResultCode(int code)
{
    d->resultCode = code;
}

// Decides after a record whether the replay goes on: true means continue, false means end. On the
// way it may move currentInputNumber to the record named in TestCaseContinue, so the caller has to
// read the number again afterwards.
bool TestManager::reportContinueTestCase()
{
    const int code = d->resultCode;
    // After the jump nothing but a wrong display ends the replay; other errors are noted and the
    // test runs on.
    if (d->testCaseContinued)
        return code != ResultDisplayCheck;
    const QString cancel = d->setting(QStringLiteral("TestManager/Cancel"), QStringLiteral("0")).toString();
    // With the setting "1" errors do not stop the replay and no jump is made. A wrong display is
    // the exception, since the following input would go to the wrong place.
    if (cancel == QLatin1String("1") && code != ResultDisplayCheck)
        return true;
    bool ok = false;
    // Counts in merged numbers, because importExternalProcedure() has already shifted the text. An
    // empty or unreadable element counts as 0, meaning no target.
    int target = d->scriptRoot.firstChildElement(QStringLiteral("TestCaseContinue")).text().toInt(&ok, 10);
    if (!ok)
        target = 0;
    if (cancel == QLatin1String("0") && target == 0 && code != ResultOk)
        return false;
    // Jumps go forward or stay where they are: a failure at record 5 with target 9 continues at 9,
    // one at record 12 ends the test. With target 0 this ends it too.
    if (d->currentInputNumber > target)
        return false;
    d->currentInputNumber = target;
    // Saved before resultCode starts anew, so that getResultCode() and finishReport() still know
    // about the failure.
    d->previousResultCode = code;
    d->resultCode = ResultOk;
    d->testCaseContinued = true;
    // startInputNumber has not moved yet: the line is stamped with the record that failed and
    // names the new one in its text.
    writeStampedEntry(QStringLiteral("<div class=\"okfield\">"),
                      QStringLiteral("| <b>Display: </b><span>Continue Test Case at Sequenz: ")
                          + formatUserInputNumber(target) + QStringLiteral("</span></div>\n"));
    return true;
}

// Null once the number is past the last record. Reading attributes or children of a null element
// gives empty results, so the checks can go on without a test of their own.
QDomElement TestManager::replayRecord() const
{
    return d->scriptRoot.firstChildElement(userInputName(d->currentInputNumber));
}

// Returns true when the display shown is not the recorded one, and also when no report is open.
// Both outcomes are written to the report.
bool TestManager::checkDisplay()
{
    if (!d->reportStream)
        return true;
    const QDomElement record = replayRecord();
    const QString expected = record.attribute(QStringLiteral("display"));
    auto *display = qobject_cast<ZAVSubDisplay *>(d->currentDisplay.data());
    const QString shown = display ? display->getDisplayFileName() + QLatin1Char('|') + display->getFormatName()
                                        + QLatin1Char(' ') + display->getTitle()
                                  : QString();
    bool differs = false;
    // The recorded attribute has the form "file|format", the display name has no separator:
    // "ORDERS|HEAD" matches "ORDERSHEAD". The removal works on a copy, since the full text is
    // still needed for the report.
    if (display && display->getDisplayName() == QString(expected).remove(QLatin1Char('|'))) {
        writeStampedEntry(QStringLiteral("<div class=\"ok\">"), QStringLiteral("| <b>Display: </b><span>")
                                                                   + shown.toHtmlEscaped()
                                                                   + QStringLiteral("</span></div>\n"));
    } else {
        writeStampedEntry(QStringLiteral("<div class=\"error\">"), QStringLiteral("| <b>Received Display: </b><span>")
                                                                      + shown.toHtmlEscaped()
                                                                      + QStringLiteral("</span></div>\n"));
        writeStampedEntry(QStringLiteral("<div class=\"error\">"), QStringLiteral("| <b> Expected Display: </b>")
                                                                      + expected.toHtmlEscaped()
                                                                      + QStringLiteral("</div>\n"));
        d->resultCode = ResultDisplayCheck;
        differs = true;
    }
    // Looks at the first comment of the record and no further. appendExternalProcedure() puts its
    // "PRINT:" comment in front of the others for this reason, which makes the report name the
    // procedure as it begins.
    for (QDomNode child = record.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isComment())
            continue;
        const QString text = child.nodeValue();
        if (text.startsWith(QLatin1String("PRINT:")))
            writeStampedEntry(QStringLiteral("<div class=\"ok\">"), QStringLiteral("| <span>")
                                                                       + text.mid(6).toHtmlEscaped()
                                                                       + QStringLiteral("</span></div>\n"));
        break;
    }
    return differs;
}

// Reports the checks of the current record that nothing has carried out, for instance because the
// field was not on the display. It relies on the "checkflag" set by checkField(), checkTable() and
// checkPopUp(), so it belongs after them and before the number moves on.
void TestManager::reportMissedChecks()
{
    // Parts of a record that are no checks. PopUp is missing from the list on purpose of the loop
    // below: a recorded pop-up that did not appear has no flag and is reported.
    static const QStringList structural{
        QStringLiteral("LGDSP"),          QStringLiteral("SubDisplay"),         QStringLiteral("DataIn"),
        QStringLiteral("DisplayWait"),    QStringLiteral("Stop"),               QStringLiteral("Restart"),
        QStringLiteral("Control"),        QStringLiteral("TableSelection"),     QStringLiteral("FixClipboardParameters"),
        QStringLiteral("ClipboardInput"), QStringLiteral("ClipboardOutput")};
    const QDomElement record = replayRecord();
    const auto missed = [this](const char *kind, const QString &name) {
        writeStampedEntry(QStringLiteral("<div class=\"error\">"), QStringLiteral("| <b>") + QLatin1String(kind)
                                                                      + QStringLiteral(": </b><span>")
                                                                      + name.toHtmlEscaped()
                                                                      + QStringLiteral("</span></div>\n"));
        d->resultCode = ResultMissedChecks;
    };
    for (QDomNode child = record.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isComment() || structural.contains(child.nodeName()))
            continue;
        if (child.nodeName() == QLatin1String("TableCheck")) {
            // Each table check has a flag of its own, so one that was missed is named even if its
            // neighbours ran.
            for (QDomNode check = child.firstChild(); !check.isNull(); check = check.nextSibling()) {
                if (check.isComment())
                    continue;
                if (check.toElement().attribute(QStringLiteral("checkflag")) != QLatin1String("1"))
                    missed("Missed Table Field check", check.nodeName());
            }
        } else if (child.toElement().attribute(QStringLiteral("checkflag")) != QLatin1String("1")) {
            missed("Missed Field check", child.nodeName());
        }
    }
}

// Collects the recorded row selections as "part-key" with the chosen value: a Record with ID 4 in
// part SFL1 and the last AUSW "2" gives "SFL1-4" with "2". Without AUSW the value is "1".
// selections may be null when only the answer whether there are any is wanted.
bool TestManager::getRecordSelections(QHash<QString, QString> *selections) const
{
    bool found = false;
    const QDomElement data = replayRecord().firstChildElement(QStringLiteral("DataIn"));
    for (QDomElement part = data.firstChildElement(); !part.isNull(); part = part.nextSiblingElement()) {
        for (QDomElement record = part.firstChildElement(QStringLiteral("Record")); !record.isNull();
             record = record.nextSiblingElement(QStringLiteral("Record"))) {
            // ID comes before TextID; a record with neither cannot be assigned to a row and is
            // passed over.
            QString key = record.attribute(QStringLiteral("ID"));
            if (key.isEmpty())
                key = record.attribute(QStringLiteral("TextID"));
            if (key.isEmpty())
                continue;
            const QDomElement choice = record.lastChildElement(QStringLiteral("AUSW"));
            if (selections)
                selections->insert(part.nodeName() + QLatin1Char('-') + key,
                                   choice.isNull() ? QStringLiteral("1") : choice.text());
            found = true;
        }
    }
    return found;
}

namespace {

// Keeps the first child of each name, as firstChildElement(name) would return it, so checkField()
// finds the same element with and without an index.
QHash<QString, QDomElement> firstChildrenByName(const QDomElement &parent)
{
    QHash<QString, QDomElement> children;
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.nodeName();
        if (!children.contains(name))
            children.insert(name, child);
    }
    return children;
}

} // namespace

// Walks the current record once, so that the fields of a display can be checked without searching
// it again for each. The index holds elements of this record and is of no use after
// currentInputNumber has moved.
TestManager::FieldCheckIndex TestManager::fieldCheckIndex() const
{
    FieldCheckIndex index;
    index.record = replayRecord();
    // indexed stays false here; checkField() sees the null record and returns 0 at once.
    if (index.record.isNull())
        return index;
    index.indexed = true;
    index.checks = firstChildrenByName(index.record);
    index.clipboardInput = firstChildrenByName(index.checks.value(QStringLiteral("ClipboardInput")));
    index.clipboardOutput = firstChildrenByName(index.checks.value(QStringLiteral("ClipboardOutput")));
    return index;
}

// For a single field: the index holds just the record, and the lookups below go to the document
// directly.
int TestManager::checkField(const QString &name, const QString &fieldValue)
{
    FieldCheckIndex index;
    index.record = replayRecord();
    return checkField(name, fieldValue, index);
}

// Does up to three things with a field: stores its value under a clipboard id, compares it with a
// clipboard value and compares it with the recorded value. Returns 0 when nothing was compared, 1
// when it passed and 2 when it failed or is still waiting.
int TestManager::checkField(const QString &name, const QString &fieldValue, const FieldCheckIndex &index)
{
    const QString field = entryName(name);
    const QString value = fieldValue.trimmed();
    int result = 0;
    QDomElement record = index.record;
    if (record.isNull() || !isValidEntryName(field))
        return result;

    const QDomElement input = index.indexed
        ? index.clipboardInput.value(field)
        : record.firstChildElement(QStringLiteral("ClipboardInput")).firstChildElement(field);
    // The text of the entry is the clipboard id. With NumericInputOnly just the digits are stored,
    // so "AB-12" is kept as "12", the same reduction addClipboardInputField() made while
    // recording.
    if (!input.isNull()) {
        QString stored = value;
        if (input.attribute(QStringLiteral("NumericInputOnly")) == QLatin1String("1")) {
            stored.clear();
            for (const QChar c : value) {
                if (c.isNumber())
                    stored += c;
            }
        }
        d->clipboard.insert(input.text(), stored);
    }

    const QDomElement output = index.indexed
        ? index.clipboardOutput.value(field)
        : record.firstChildElement(QStringLiteral("ClipboardOutput")).firstChildElement(field);
    // Entries without "compare" are values to be typed in and are handled by
    // getReplayFieldValue().
    if (!output.isNull() && output.hasAttribute(QStringLiteral("compare"))) {
        const QString compare = output.attribute(QStringLiteral("compare"));
        const QString stored = d->clipboard.value(output.text());
        QString expression;
        bool ok = false;
        if (compare.startsWith(QLatin1Char('='))) {
            expression = stored + QStringLiteral("==") + value;
            ok = stored == value;
        } else if ((compare.startsWith(QLatin1Char('+')) || compare.startsWith(QLatin1Char('-'))) && compare.size() > 1) {
            // Both through the numeric form of a field, read in the C locale: the outcome does
            // not depend on the workstation's language.
            ZAVDataFormater numeric;
            numeric.setFieldTypes(ZAVDataFormater::NumericField);
            numeric.setFieldTypeSettings(ZAVDataFormater::SignedEditCode);
            const QLocale c = QLocale::c();
            bool okStored = false;
            bool okValue = false;
            bool okOffset = false;
            const double from = c.toDouble(numeric.formatText(stored, true, false, c), &okStored);
            const double to = c.toDouble(numeric.formatText(value, true, false, c), &okValue);
            const double offset = c.toDouble(compare.mid(1), &okOffset);
            // A text that is no number leaves ok false, and the entry is reported as an error with
            // an empty expression. With 100 on the clipboard, compare "+5" and 105 in the field,
            // the expression reads "(100+5)==105" and passes; with "-5" the field would have to
            // show 95.
            if (okStored && okValue && okOffset) {
                const bool plus = compare.startsWith(QLatin1Char('+'));
                expression = QLatin1Char('(') + QString::number(from, 'g', 6) + (plus ? QLatin1Char('+') : QLatin1Char('-'))
                    + QString::number(offset, 'g', 6) + QStringLiteral(")==") + QString::number(to, 'g', 6);
                ok = plus ? to == from + offset : to == from - offset;
            }
        }
        if (ok) {
            writeStampedEntry(QStringLiteral("<div class=\"okfield\">"),
                              QStringLiteral("| <b>Field check: </b><span>") + field.toHtmlEscaped() + QStringLiteral(": ")
                                  + expression.toHtmlEscaped() + QStringLiteral("</span></div>\n"));
            result = 1;
        } else {
            writeStampedEntry(QStringLiteral("<div class=\"error\">"),
                              QStringLiteral("| <b>Field check Error: </b><span>") + field.toHtmlEscaped()
                                  + QStringLiteral(": ") + expression.toHtmlEscaped() + QStringLiteral("</span></div>\n"));
            d->resultCode = ResultFieldCheck;
            // Kept to the end: a recorded value that matches below does not turn this failure into
            // a pass.
            result = 2;
        }
    }

    QDomElement check = index.indexed ? index.checks.value(field) : record.firstChildElement(field);
    if (check.isNull())
        return result;
    // Marks the check as carried out, whether it passes or not, so that reportMissedChecks() names
    // just the fields that did not turn up. The flag is set in the replay tree in memory.
    check.setAttribute(QStringLiteral("checkflag"), QStringLiteral("1"));
    const int kind = check.attribute(QStringLiteral("check")).toInt();
    const int wait = check.attribute(QStringLiteral("wait")).toInt();
    QString expected = check.text();
    bool passed = false;
    if (kind == ValueFilled) {
        passed = !value.isEmpty();
        if (passed)
            writeStampedEntry(QStringLiteral("<div class=\"okfield\">"), QStringLiteral("| <b>Field check: </b><span>")
                                  + field.toHtmlEscaped() + QStringLiteral(" is not empty - OK</span></div>\n"));
        else
            writeStampedEntry(QStringLiteral("<div class=\"error\">"), QStringLiteral("| <b>Field check: </b><span>")
                                  + field.toHtmlEscaped() + QStringLiteral(" not empty - Error it is empty</span></div>\n"));
    } else if (kind == ValueTheSame) {
        QString actual = value;
        // "substr" holds start and length, counted from 1, and cuts both sides: with "3,2" a field
        // "ABCDE" and an expected "XXCDX" both give "CD" and match. An attribute without exactly
        // two parts is ignored.
        const QStringList range = check.attribute(QStringLiteral("substr")).split(QLatin1Char(','));
        if (range.size() == 2) {
            const int start = range.at(0).trimmed().toInt();
            const int length = range.at(1).trimmed().toInt();
            actual = actual.mid(start - 1, length);
            expected = expected.mid(start - 1, length);
        }
        passed = actual == expected;
        if (passed)
            writeStampedEntry(QStringLiteral("<div class=\"okfield\">"), QStringLiteral("| <b>Field check: </b><span>")
                                  + field.toHtmlEscaped() + QLatin1Char('=') + expected.toHtmlEscaped()
                                  + QStringLiteral(" - OK</span></div>\n"));
        else
            writeStampedEntry(QStringLiteral("<div class=\"error\">"), QStringLiteral("| <b>Field check: </b><span>")
                                  + field.toHtmlEscaped() + QLatin1Char('=') + expected.toHtmlEscaped()
                                  + QStringLiteral(" - Error value: ") + actual.toHtmlEscaped()
                                  + QStringLiteral("</span></div>\n"));
    } else {
        // For any other kind there is no value to compare, and the outcome of the clipboard
        // comparison is the answer.
        return result;
    }

    if (!passed) {
        // A field with "wait" gets time before the failure counts. With wait 3000 the first
        // failure enters 3000 in the table and returns 2 without setting a result code for it;
        // this repeats while the entry is above 0. When the holder of the table has brought it to
        // 0, the next failure goes on below.
        if (wait > 0 && (!d->waitTimes.contains(field) || d->waitTimes.value(field) > 0)) {
            if (!d->waitTimes.contains(field))
                d->waitTimes.insert(field, wait);
            writeStampedEntry(QStringLiteral("<div>"), QStringLiteral("| <b>Field wait timer: </b><span>")
                                                          + QString::number(d->waitTimes.value(field))
                                                          + QStringLiteral(" ms</span></div>\n"));
            return 2;
        }
        // The time is over: the entry goes, so that a later record can wait for the field anew,
        // and the prepared step is dropped along with it.
        d->waitTimes.remove(field);
        d->nextActionObject.clear();
        d->resultCode = ResultFieldCheck;
        return 2;
    }
    // The value came in time. The entry is removed, and the prepared step belongs to the waiting
    // state and is dropped too.
    if (d->waitTimes.value(field) > 0) {
        d->waitTimes.remove(field);
        d->nextActionObject.clear();
    }
    // Leaves a DisplayWait element in the replay record, created if it was not recorded. The
    // script file does not change.
    if (wait > 0)
        setText(childOnce(record, QStringLiteral("DisplayWait")), QStringLiteral("2000"));
    return result == 2 ? 2 : 1;
}

QHash<QString, int> &TestManager::getFieldWaitTable()
{
    return d->waitTimes;
}

// Compares just the part before the first ':', because the rest may vary: "E100: row 1" matches a
// recorded "E100: row 2". A text without ':' is compared as a whole. A pop-up for which nothing
// was recorded is an error.
bool TestManager::checkPopUp(const QString &popUpText)
{
    const auto key = [](const QString &text) { return text.section(QLatin1Char(':'), 0, 0); };
    const auto line = [this](bool ok, const char *title, const QString &text) {
        writeStampedEntry(ok ? QStringLiteral("<div class=\"ok\">") : QStringLiteral("<div class=\"error\">"),
                          QStringLiteral("| <b>") + QLatin1String(title) + QStringLiteral(": </b><span>")
                              + text.toHtmlEscaped() + QStringLiteral("</span></div>\n"));
    };
    QDomElement recorded = replayRecord().firstChildElement(QStringLiteral("PopUp"));
    if (recorded.isNull()) {
        line(false, "PopUp", popUpText);
        d->resultCode = ResultPopUpCheck;
        return false;
    }
    // Set before comparing, so that a different pop-up is not also reported as a missed check.
    recorded.setAttribute(QStringLiteral("checkflag"), QStringLiteral("1"));
    const QString expected = recorded.text();
    if (key(popUpText) == key(expected)) {
        line(true, "PopUp", expected);
        return true;
    }
    line(false, "Received PopUp", popUpText);
    line(false, "Expected PopUp", expected);
    d->resultCode = ResultPopUpCheck;
    return false;
}

// Returns false, with both results untouched, for more than 20 significant digits or any other
// character. Example: 12345 gives the check digit 7 and the check number 26, traced below.
bool TestManager::computeCheckDigits(const QString &number, int &checkDigit, int &checkNumber)
{
    // The rules weigh the 20 positions in front of the check value: any digit string whose
    // significant digits fit them (an EAN-13 or SSCC-18 without its check digit as well as a
    // small number); an empty text counts as 0.
    int first = 0;
    // Leading zeros do not change the result and do not count against the limit.
    while (first < number.size() && number.at(first) == QLatin1Char('0'))
        ++first;
    if (number.size() - first > 20)
        return false;
    for (const QChar c : number) {
        // Compares with '0' to '9' and does not ask isDigit(), which would also accept digits of
        // other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const QString significant = number.mid(first);
    // Padding to 21 characters makes index 0 a zero that is not used, so positions run from 1 to
    // 20 and the last digit is at 20 whatever the length.
    const QString padded = QString(21 - significant.size(), QLatin1Char('0')) + significant;
    const auto digit = [&padded](int position) { return padded.at(position).digitValue(); };
    const auto group = [&digit](int position) { return digit(position) * 10 + digit(position + 1); };
    // a and b take alternate pairs of digits. For 12345 the last pairs are 01, 23 and 45: a is 1 +
    // 45 = 46 and b is 23.
    const int a = group(3) + group(7) + group(11) + group(15) + group(19);
    const int b = group(1) + group(5) + group(9) + group(13) + group(17);
    int even = 0;
    int odd = 0;
    // Even positions, the last digit among them, weigh three, odd ones weigh one. 12345 gives even
    // 1+3+5 = 9 and odd 2+4 = 6.
    for (int position = 1; position <= 20; ++position)
        (position % 2 == 0 ? even : odd) += digit(position);
    // 3*9 + 6 = 33 leaves 3, so the check digit is 10 - 3 = 7. A remainder of 0 has to give 0, as
    // 10 would be no digit.
    const int last = (3 * even + odd) % 10;
    // 31*46 + 17*23 = 1817 leaves 71 modulo 97, hence 26. The result lies between 1 and 97, with
    // 97 for a remainder of 0.
    checkNumber = 97 - ((31 * a + 17 * b) % 97);
    checkDigit = last == 0 ? 0 : 10 - last;
    return true;
}

// --- Table checks -------------------------------------------------------------------------------

namespace {

// Null for a missing model and for any position outside it, so row and column numbers from a
// script can be passed in unchecked.
ZAVDataItem *tableItem(ZAVDataModel *model, int row, int column)
{
    if (!model || row < 0 || column < 0 || row >= model->rowCount() || column >= model->columnCount())
        return nullptr;
    return model->itemFromIndex(model->index(row, column));
}

bool isNumericItem(ZAVDataItem *item)
{
    return item->getFieldTypes().testFlag(ZAVDataFormater::NumericField);
}

// The text a cell shows, unformatted always or only for numeric cells.
QString cellValue(ZAVDataItem *item, bool unformatAll)
{
    const QString text = item->childText(true);
    return unformatAll || isNumericItem(item) ? item->unFormatText(text, QLocale::system()) : text;
}

// Field name of every column of the table, and for each name its last column.
struct TableColumns
{
    QStringList names;
    QHash<QString, int> lastColumn;

    TableColumns(ZAVTableView *table, ZAVDataModel *model)
    {
        // Without a model there are no columns, and without a table the names stay empty; in both
        // cases lookups in lastColumn find nothing and the callers skip the field.
        const int columns = model ? model->columnCount() : 0;
        for (int column = 0; column < columns; ++column) {
            const QString name = table ? table->getColumnFieldNames(0, column) : QString();
            // Columns without a name are listed as well, which keeps the position in names equal
            // to the column number.
            names << name;
            if (!name.isEmpty())
                lastColumn.insert(name, column);
        }
    }
};

// The values of one row by field name, a later column of the same name replacing an earlier one.
QHash<QString, QString> rowValues(ZAVDataModel *model, const TableColumns &columns, int row, bool unformatAll)
{
    QHash<QString, QString> values;
    for (int column = 0; column < columns.names.size(); ++column) {
        if (columns.names.at(column).isEmpty())
            continue;
        if (ZAVDataItem *item = tableItem(model, row, column))
            values.insert(columns.names.at(column), cellValue(item, unformatAll));
    }
    return values;
}

// A missing or blank attribute, "0" and "false" in any case mean off, any other text means on. The
// recorder writes "1".
bool attributeFlag(const QDomElement &element, const QString &name)
{
    const QString text = element.attribute(name).trimmed().toLower();
    return !(text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("false"));
}

void setTargetText(ZAVDataItem *target, const QString &recorded)
{
    target->setMarked(true, 0);
    target->setCellText(target->formatText(recorded, true, false, QLocale::c()));
}

} // namespace

// Colours a cell by the outcome: 1 green, 2 red, anything else dark blue, which
// replayTableSelection() uses for selected cells. item may be null.
void TestManager::markTableItem(ZAVDataItem *item, int result)
{
    if (!item)
        return;
    const QColor colour = result == 1 ? QColor(Qt::green) : result == 2 ? QColor(Qt::red) : QColor(Qt::darkBlue);
    // An item can hold several cells of its own. Green and red then go to each child cell, dark
    // blue to the item as a whole.
    const int cells = item->data(item->getColumn(), ZAVDataItem::LineCountRole).toInt();
    if (cells <= 0) {
        item->setData(item->getColumn(), Qt::BackgroundRole, QBrush(colour));
        return;
    }
    for (int i = 0; i < cells; ++i) {
        if (result == 1 || result == 2) {
            if (QTreeWidgetItem *cell = item->child(i))
                cell->setData(0, Qt::BackgroundRole, QBrush(colour));
        } else {
            item->setData(item->getColumn(), Qt::BackgroundRole, QBrush(colour));
        }
    }
}

// Tests one row against "FIELD=value" or "substr(FIELD,start,length)=value". An empty condition
// fits each row. With fromClipboard the right side is a clipboard id, and the value stored under
// it is compared.
bool TestManager::matchRowCondition(const QHash<QString, QString> *values, const QString &condition,
                                    bool fromClipboard) const
{
    if (condition.isEmpty())
        return true;
    const int equals = condition.indexOf(QLatin1Char('='));
    QString name = equals < 0 ? QString() : condition.left(equals);
    QString expected = equals < 0 ? QString() : condition.mid(equals + 1);
    int start = -1;
    int length = 0;
    if (name.startsWith(QLatin1String("substr("))) {
        // "substr(" has seven characters and the closing bracket one, hence size - 8.
        // "substr(ITEM,2,3)=BCD" gives ITEM, start 1 and length 3; a row with "ABCDE" then yields
        // "BCD" and fits. The script counts from 1, mid() from 0.
        const QStringList parts = name.mid(7, name.size() - 8).split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() == 3) {
            name = parts.at(0);
            start = parts.at(1).trimmed().toInt() - 1;
            length = parts.at(2).trimmed().toInt();
        }
    }
    if (fromClipboard)
        expected = d->clipboard.value(expected);
    // A field the table does not have gives an empty text, which fits only an empty expectation.
    QString actual = values ? values->value(name) : QString();
    if (start >= 0 && length != 0)
        actual = actual.mid(start, length);
    return actual == expected;
}

// Checks one cell and, when no selection rules were recorded, puts the recorded text into it.
void TestManager::replayTableCell(ZAVTableView *table, ZAVDataModel *model, const QDomElement &field, int row,
                                  int column, bool noSelectionRecorded)
{
    ZAVDataItem *item = tableItem(model, row, column);
    if (!item)
        return;
    const QString value = cellValue(item, false);
    const QString recorded = field.text();
    // Cells go through the same check as fields, under a name made of row and column: row 0 of QTY
    // is looked up as "row_1_col_QTY". The row in the name counts from 1.
    const int result = checkField(QStringLiteral("row_%1_col_").arg(row + 1) + field.tagName(), value);
    if (result == 1 || result == 2)
        markTableItem(item, result);
    // With recorded selections replayTableSelection() fills the cells, so nothing is entered here,
    // and neither is anything in a cell that cannot be edited.
    if (!noSelectionRecorded || !item->itemFlags(0).testFlag(Qt::ItemIsEditable))
        return;
    ZAVDataItemCache *cache = table ? table->getDataItemCache() : nullptr;
    ZAVDataItemCache::ItemTypes types;
    int cacheColumn = 0;
    int number = 0;
    if (!cache || !cache->getItemData(QString(), field.tagName(), types, cacheColumn, number))
        return;
    ZAVDataItem *target = item;
    // A field that is one of several cells within the item is reached by its number; if there is
    // no such child, the text goes to the item itself.
    if (types.testFlag(ZAVDataItemCache::SubItem) && number >= 0 && number < item->childCount()) {
        if (auto *cell = dynamic_cast<ZAVDataItem *>(item->child(number)))
            target = cell;
    }
    setTargetText(target, recorded);
}

// Replays both recorded forms: SelectionModel lists single cells, as addTableSelection() wrote
// them, and any other child is a rule that fills a column, as addTableSelectionParameter() wrote
// it. selection may be null and collects the single cells.
void TestManager::replayTableSelection(ZAVTableView *table, ZAVDataModel *model, const QDomElement &tableSelection,
                                       QList<QModelIndex> *selection)
{
    const TableColumns columns(table, model);
    const int rows = model ? model->rowCount() : 0;
    for (QDomElement child = tableSelection.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("SelectionModel")) {
            for (QDomElement index = child.firstChildElement(); !index.isNull(); index = index.nextSiblingElement()) {
                const int row = index.firstChildElement(QStringLiteral("Row")).text().toInt();
                const int column = index.firstChildElement(QStringLiteral("Col")).text().toInt();
                // A position the table does not have, for instance because it shows fewer rows
                // today, is passed over without an error.
                if (ZAVDataItem *item = tableItem(model, row, column)) {
                    markTableItem(item, 0);
                    if (selection)
                        selection->append(model->index(row, column));
                }
            }
            continue;
        }
        const QString field = child.tagName();
        const int column = columns.lastColumn.value(field, -1);
        const QString condition = child.attribute(QStringLiteral("sel"));
        const bool fromClipboard = attributeFlag(child, QStringLiteral("ClipboardID"));
        bool ok = false;
        // count limits how many rows a rule fills, from the top. A missing, unreadable or
        // non-positive count becomes 10000.
        int count = child.attribute(QStringLiteral("count")).toInt(&ok);
        if (!ok || count <= 0)
            count = 10000;
        if (column < 0)
            continue;
        for (int row = 0; row < rows && count > 0; ++row) {
            ZAVDataItem *target = tableItem(model, row, column);
            if (!target)
                continue;
            const QHash<QString, QString> values = rowValues(model, columns, row, false);
            // Rows that do not fit or cannot be edited do not use up the count: with count 2 the
            // first two rows that qualify are filled.
            if (!matchRowCondition(&values, condition, fromClipboard) || !target->itemFlags(0).testFlag(Qt::ItemIsEditable))
                continue;
            setTargetText(target, child.text());
            --count;
        }
    }
}

// Stores table cells on the clipboard. The child's tag names the column, its text is the clipboard
// id and "sel" picks the rows. If several rows fit, each replaces the one before, and the last of
// them stays.
void TestManager::replayTableClipboardInput(ZAVTableView *table, ZAVDataModel *model, const QDomElement &tableView)
{
    const TableColumns columns(table, model);
    const int rows = model ? model->rowCount() : 0;
    for (QDomElement child = tableView.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const int column = columns.lastColumn.value(child.tagName(), -1);
        if (column < 0)
            continue;
        const QString condition = child.attribute(QStringLiteral("sel"));
        for (int row = 0; row < rows; ++row) {
            ZAVDataItem *target = tableItem(model, row, column);
            if (!target)
                continue;
            const QHash<QString, QString> values = rowValues(model, columns, row, true);
            if (matchRowCondition(&values, condition, false))
                d->clipboard.insert(child.text(), cellValue(target, false));
        }
    }
}

// Carries out the entries of a TableCheck. Without "count" each row that fits the condition must
// show the expected value; with it, exactly that many rows must. Cells are coloured by the
// outcome, and each failure sets ResultTableCheck.
void TestManager::checkTable(ZAVTableView *table, ZAVDataModel *model, QDomElement tableCheck)
{
    const TableColumns columns(table, model);
    const int rows = model ? model->rowCount() : 0;
    // The values of every row, read once for all checks of the pass.
    std::vector<QHash<QString, QString>> values;
    const auto rowValuesOf = [&](int row) -> const QHash<QString, QString> & {
        // Filled at the first row that is needed, so a pass that asks for nothing but the row
        // count reads no cells.
        if (values.empty()) {
            values.reserve(size_t(rows));
            for (int r = 0; r < rows; ++r)
                values.push_back(rowValues(model, columns, r, true));
        }
        return values[size_t(row)];
    };
    const QString okOpening = QStringLiteral("<div class=\"okfield\">");
    const QString errorOpening = QStringLiteral("<div class=\"error\">");
    for (QDomNode node = tableCheck.firstChild(); !node.isNull(); node = node.nextSibling()) {
        QDomElement check = node.toElement();
        if (check.isNull())
            continue;
        const QString name = check.tagName();
        const QString expected = check.text();
        const QString condition = check.attribute(QStringLiteral("sel"));
        const bool countMode = check.hasAttribute(QStringLiteral("count"));
        const int count = check.attribute(QStringLiteral("count")).toInt();
        const bool fromClipboard = attributeFlag(check, QStringLiteral("ClipboardID"));
        // SubfileRows names no column but the number of rows. It is handled before the test for an
        // empty table, so that a count of 0 can be checked too.
        if (name == QLatin1String("SubfileRows")) {
            if (rows == count) {
                writeStampedEntry(okOpening, QStringLiteral("| <b>Table row check: </b><span>Count is %1 </span></div>\n")
                                                 .arg(count));
            } else {
                writeStampedEntry(errorOpening,
                                  QStringLiteral("| <b>Table row check: </b><span> Count is %1 and not %2</span></div>\n")
                                      .arg(rows)
                                      .arg(count));
                d->resultCode = ResultTableCheck;
            }
            check.setAttribute(QStringLiteral("checkflag"), QStringLiteral("1"));
            continue;
        }
        // The flag is not set yet at this point: a field check on an empty table, or one whose
        // column is missing, is left for reportMissedChecks().
        if (rows == 0)
            continue;
        const int column = columns.lastColumn.value(name, -1);
        if (column < 0)
            continue;
        check.setAttribute(QStringLiteral("checkflag"), QStringLiteral("1"));
        const QStringList cut = check.attribute(QStringLiteral("substr")).split(QLatin1Char(','));
        QStringList pending;
        int remaining = count;
        int matched = 0;
        // Stays false when the column has no cell in any row; the count is then not judged.
        bool targetFound = false;
        const QString conditionText = condition.toHtmlEscaped();
        for (int row = 0; row < rows; ++row) {
            ZAVDataItem *target = tableItem(model, row, column);
            if (!target)
                continue;
            targetFound = true;
            const QHash<QString, QString> &rowValue = rowValuesOf(row);
            if (!matchRowCondition(&rowValue, condition, fromClipboard))
                continue;
            QString actual = cellValue(target, false);
            // Start and length count from 1. Just the shown text is cut, so the expected text has
            // to hold the cut part alone, in contrast to checkField().
            if (cut.size() == 2)
                actual = actual.mid(cut.at(0).trimmed().toInt() - 1, cut.at(1).trimmed().toInt());
            const QString line = QStringLiteral("| <b>Table Field check: </b><span>Selection: ") + conditionText
                + QStringLiteral(" Value: ") + name + QLatin1Char('=') + actual.toHtmlEscaped()
                + QStringLiteral(" </span></div>\n");
            if (actual == expected) {
                if (countMode) {
                    --remaining;
                    ++matched;
                }
                markTableItem(target, 1);
                writeStampedEntry(okOpening, line);
            } else if (countMode) {
                // Held back: with a count, a row of another value is no error by itself and
                // matters only if the total is wrong.
                pending << line;
            } else {
                markTableItem(target, 2);
                writeStampedEntry(errorOpening, QStringLiteral("| <b>Table Field check: </b><span> Field: ") + name
                                                    + QStringLiteral(" Selection: ") + conditionText
                                                    + QStringLiteral(" Value: ") + target->childText(true).toHtmlEscaped()
                                                    + QStringLiteral(" is not ") + expected.toHtmlEscaped()
                                                    + QStringLiteral(" </span></div>\n"));
                d->resultCode = ResultTableCheck;
            }
        }
        // With values A, A and B and A expected, count 2 leaves remaining at 0 and the line for B
        // is not written. Count 3 leaves 1, so that line appears as an error together with "Count
        // is 2 and not 3". Too many matches make remaining negative and fail as well; a count of 0
        // is not judged.
        if (countMode && targetFound && remaining != 0 && count != 0) {
            for (const QString &line : qAsConst(pending))
                writeStampedEntry(errorOpening, line);
            writeStampedEntry(errorOpening, QStringLiteral("| <b>Table Field check: </b><span> Field: ") + name
                                                + QStringLiteral(" Selection: ") + conditionText
                                                + QStringLiteral(" Value: ") + expected.toHtmlEscaped()
                                                + QStringLiteral(" Count is %1 and not %2</span></div>\n")
                                                      .arg(matched)
                                                      .arg(count));
            d->resultCode = ResultTableCheck;
        }
    }
}

// --- Loading ----------------------------------------------------------------------------------

bool TestManager::importExternalProcedure()
{
    // Builds the script the replay walks, with the records of each external procedure in front of
    // the record that names it and all numbered through. If record 2 of three names a procedure of
    // three records, these become 2 to 4, the old record 2 becomes 5 and the old 3 becomes 6.
    // scriptRoot is replaced at the very end, so a failure leaves it as parsed.
    QDomDocument merged = createScriptDocument();
    QDomElement mergedRoot = merged.documentElement();
    QString mainPrevious;
    int newNumber = 0;
    QDomElement continuation;
    int continuationNumber = 0;

    for (QDomNode node = d->scriptRoot.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // Comments and text directly below the root are not carried over.
        if (!node.isElement())
            continue;
        const QDomElement child = node.toElement();
        const QString name = child.tagName();
        if (isRecordName(name)) {
            // Records must run 1, 2, 3 without a gap, because the replay finds the next one by
            // adding 1. The empty start value reads as 0 and so demands 1 first.
            if (recordNumber(name) != mainPrevious.toInt() + 1) {
                writeReportError(QStringLiteral("Error: UserInput Sequence Error ") + name.toHtmlEscaped());
                return false;
            }
            mainPrevious = name.mid(10);
            if (!child.firstChildElement(QStringLiteral("ExternalProcedure")).isNull()) {
                int importedCount = 0;
                if (!appendExternalProcedure(child, mergedRoot, newNumber, importedCount))
                    return false;
                // newNumber already includes the imported records, so the difference is the last
                // number before them. A target behind it moves: target 2 with one record ahead and
                // three imported satisfies 2 > 4 - 3 and becomes 5, the new place of record 2.
                // This needs TestCaseContinue to stand before the records, where
                // testStartRecording() puts it.
                if (continuationNumber > 0 && importedCount > 0 && continuationNumber > newNumber - importedCount)
                    continuationNumber += importedCount;
            }
            ++newNumber;
            QDomElement record = merged.createElement(userInputName(newNumber));
            if (child.hasAttribute(QStringLiteral("display")))
                record.setAttribute(QStringLiteral("display"), child.attribute(QStringLiteral("display")));
            // Keeps the number the record has in its own file, for the report and for
            // mapSequenceToUserInput().
            record.setAttribute(QStringLiteral("ui"), mainPrevious);
            for (QDomNode part = child.firstChild(); !part.isNull(); part = part.nextSibling()) {
                // Both have done their work: the procedure is merged, and its fixed parameters
                // went along with its first record.
                const QString partName = part.nodeName();
                if (part.isElement()
                    && (partName == QLatin1String("ExternalProcedure") || partName == QLatin1String("FixClipboardParameters")))
                    continue;
                record.appendChild(merged.importNode(part, true));
            }
            mergedRoot.appendChild(record);
            continue;
        }
        QDomElement copy = merged.importNode(child, true).toElement();
        if (name == QLatin1String("TestCaseContinue")) {
            continuation = copy;
            continuationNumber = child.text().toInt();
        }
        mergedRoot.appendChild(copy);
    }
    // The shifted number goes into the merged copy; the script file keeps its own.
    if (continuationNumber > 0 && !continuation.isNull())
        setText(continuation, QString::number(continuationNumber));
    d->mergedDocument = merged;
    d->scriptRoot = mergedRoot;
    return true;
}

// Appends the records of the procedure named in hostRecord to mergedRoot. newNumber comes in as
// the last number given and goes out as the new last one; importedCount returns how many records
// were added. Failures are written to the report, and the records appended before one stay in
// mergedRoot, which the caller then discards.
bool TestManager::appendExternalProcedure(const QDomElement &hostRecord, QDomElement mergedRoot, int &newNumber,
                                          int &importedCount)
{
    const QString fileName = hostRecord.firstChildElement(QStringLiteral("ExternalProcedure")).text();
    const QDomElement fixed = hostRecord.firstChildElement(QStringLiteral("FixClipboardParameters"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        writeReportError(QStringLiteral("Error: External Procedure can not open file."));
        return false;
    }
    QDomDocument external;
    int line = 0;
    int column = 0;
    if (!parseScript(file, external, nullptr, &line, &column)) {
        writeReportError(QStringLiteral("Error: External Procedure Parse error at line %1, column %2").arg(line).arg(column));
        return false;
    }
    file.close();
    QDomDocument merged = mergedRoot.ownerDocument();
    QString previous;
    importedCount = 0;
    for (QDomElement record = external.documentElement().firstChildElement(); !record.isNull();
         record = record.nextSiblingElement()) {
        const QString name = record.tagName();
        if (!isRecordName(name))
            continue;
        // The same rule as in the main script: numbered from 1 without a gap.
        if (recordNumber(name) != previous.toInt() + 1) {
            writeReportError(QStringLiteral("Error: External Procedure UserInput Sequence Error ") + name.toHtmlEscaped());
            return false;
        }
        previous = name.mid(10);
        ++importedCount;
        ++newNumber;
        QDomElement copy = merged.createElement(userInputName(newNumber));
        if (record.hasAttribute(QStringLiteral("display")))
            copy.setAttribute(QStringLiteral("display"), record.attribute(QStringLiteral("display")));
        copy.setAttribute(QStringLiteral("ui"), previous);
        // Marks the record as imported; applyUserInputAttributes() turns this into the "#" before
        // the number.
        copy.setAttribute(QStringLiteral("ext"), QStringLiteral("1"));
        // The fixed parameters join the first record, so that they are on the clipboard before any
        // later record of the procedure uses them. The "PRINT:" comment is added ahead of the
        // record's own parts, because checkDisplay() reads just the first comment.
        if (previous == QLatin1String("000001")) {
            if (!fixed.isNull())
                copy.appendChild(merged.importNode(fixed, true));
            copy.appendChild(merged.createComment(commentText(QStringLiteral("PRINT:") + QFileInfo(fileName).fileName())));
        }
        // An external procedure's own "ExternalProcedure" is copied, not followed.
        for (QDomNode part = record.firstChild(); !part.isNull(); part = part.nextSibling())
            copy.appendChild(merged.importNode(part, true));
        mergedRoot.appendChild(copy);
    }
    return true;
}

// Numbers the records of a script file anew in the order in which they stand and writes the file
// back: 1, 3, 7 become 1, 2, 3, and a TestCaseContinue of 7 becomes 3. On failure the file keeps
// its content and errorString, which may be null, says why.
bool TestManager::renumberTestScript(const QString &fileName, QString *errorString)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    QDomDocument source;
    QString message;
    int line = 0;
    int column = 0;
    if (!parseScript(file, source, &message, &line, &column)) {
        ZAVLOG(DEBUG, d->module()) << "Parse error at line" << line << ", column " << column << " \n" << message;
        if (errorString)
            *errorString = QStringLiteral("Parse error at line %1, column %2: %3").arg(line).arg(column).arg(message);
        return false;
    }
    file.close();

    QDomDocument renumbered = createScriptDocument();
    QDomElement root = renumbered.documentElement();
    QDomElement continuation;
    int counter = 0;
    for (QDomElement child = source.documentElement().firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        if (isRecordName(name)) {
            ++counter;
            // The target is compared with the old number of the record. Clearing the handle
            // afterwards keeps a later record, whose old number happens to equal the new text,
            // from changing it a second time. It takes effect if TestCaseContinue stands before
            // the records.
            if (!continuation.isNull() && name.mid(10) == formatUserInputNumber(continuation.text().toInt())) {
                setText(continuation, QString::number(counter));
                continuation = QDomElement();
            }
            QDomElement record = renumbered.createElement(userInputName(counter));
            if (child.hasAttribute(QStringLiteral("display")))
                record.setAttribute(QStringLiteral("display"), child.attribute(QStringLiteral("display")));
            for (QDomNode part = child.firstChild(); !part.isNull(); part = part.nextSibling())
                record.appendChild(renumbered.importNode(part, true));
            root.appendChild(record);
            continue;
        }
        QDomElement copy = renumbered.importNode(child, true).toElement();
        if (name == QLatin1String("TestCaseContinue"))
            continuation = copy;
        root.appendChild(copy);
    }
    QString error;
    if (!writeScript(fileName, renumbered, &error)) {
        ZAVLOG(ERROR, d->module()) << "Test script " << fileName << " not renumbered: " << error;
        if (errorString)
            *errorString = error;
        return false;
    }
    return true;
}

// Turns a record number of the main script into one of the merged script. If main record 2 names a
// procedure of three records, sequence 3 gives 6. An unknown number comes back unchanged.
int TestManager::mapSequenceToUserInput(int sequence) const
{
    const QString wanted = formatUserInputNumber(sequence);
    for (QDomElement record = d->scriptRoot.firstChildElement(); !record.isNull(); record = record.nextSiblingElement()) {
        const QString name = record.tagName();
        if (!isRecordName(name))
            continue;
        const bool external = record.attribute(QStringLiteral("ext")) == QLatin1String("1");
        const QString ui = record.attribute(QStringLiteral("ui"));
        // The first half finds the beginning of a procedure: in the example sequence 2 gives 2,
        // its first imported record, and not 5, so the procedure runs before the record it belongs
        // to.
        if ((external && ui == QLatin1String("000001") && name.mid(10) == wanted) || (!external && ui == wanted))
            return recordNumber(name);
    }
    return sequence;
}

// --- Clipboard, session file -------------------------------------------------------------------

QString TestManager::sessionFilePath() const
{
    // A configured script path takes precedence; the private cache folder is made only when there
    // is none. An empty result means that there is no place for the file, and the callers then do
    // without it.
    const QString base = d->setting(QStringLiteral("TestManager/TestScriptPath"), QString()).toString();
    if (!base.isEmpty())
        return QDir(base).filePath(kSessionFileName);
    QString error;
    const QString folder = privateCacheFolder(&error);
    if (folder.isEmpty()) {
        ZAVLOG(ERROR, d->module()) << "No place for the test session file: " << error;
        return QString();
    }
    return QDir(folder).filePath(kSessionFileName);
}

// Writes the clipboard to the session file, from which another script or session can load it. The
// clipboard in memory is cleared on request even if writing failed; the return value tells about
// the file alone.
bool TestManager::saveClipboardToSession(bool clearAfterwards)
{
    bool written = false;
    const QString path = sessionFilePath();
    if (path.isEmpty()) {
        ZAVLOG(ERROR, d->module()) << "Test clipboard not written: no test session file";
    } else if (isLink(path)) {
        ZAVLOG(ERROR, d->module()) << "Test clipboard not written: " << path << " is a link";
    } else {
        {
            ZAVConfig session(path);
            session.beginGroup(kClipboardGroup);
            // Old entries go first, otherwise an id deleted from the clipboard would come back
            // with the next load.
            session.clear();
            for (auto it = d->clipboard.constBegin(); it != d->clipboard.constEnd(); ++it)
                session.setValue(it.key(), it.value());
            session.endGroup();
            // The status tells about the file only after the values were written out, hence sync()
            // first.
            session.sync();
            written = session.status() == QSettings::NoError;
        }
        // Runs after the inner block, so the settings object is gone by the time the messages are
        // logged.
        ZAVConfig::logLastMessages(d->module());
        if (!written)
            ZAVLOG(ERROR, d->module()) << "Test clipboard not written to " << path;
    }
    if (clearAfterwards) {
        d->clipboard.clear();
        // Just the references are dropped; the shortcut objects remain children of their display.
        d->putInShortcuts.clear();
    }
    return written;
}

// With clear the file replaces the clipboard; without it the values are merged in, where an id
// present in both takes the value from the file. A missing file is no error.
void TestManager::loadClipboardFromSession(bool clear)
{
    if (clear)
        d->clipboard.clear();
    const QString path = sessionFilePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (isLink(path)) {
        ZAVLOG(ERROR, d->module()) << "Test clipboard not read: " << path << " is a link";
        return;
    }
    ZAVConfig session(path);
    const QStringList keys = session.allKeys();
    for (const QString &key : keys) {
        // Keys come with their group, "Clipboard/" being ten characters: "Clipboard/ORDER" is
        // stored as "ORDER". Other groups of the file are left alone.
        if (key.left(10) == QLatin1String("Clipboard/"))
            d->clipboard.insert(key.mid(10), session.value(key).toString());
    }
}

// The tag of each child is a clipboard id, its text the value, and it replaces a value already
// there. A record without fixed parameters changes nothing.
void TestManager::applyFixClipboardParameters(const QDomElement &record)
{
    const QDomElement fixed = record.firstChildElement(QStringLiteral("FixClipboardParameters"));
    for (QDomElement parameter = fixed.firstChildElement(); !parameter.isNull();
         parameter = parameter.nextSiblingElement()) {
        d->clipboard.remove(parameter.tagName());
        d->clipboard.insert(parameter.tagName(), parameter.text());
    }
}

// --- Life cycle ---------------------------------------------------------------------------------

bool TestManager::eventFilter(QObject *watched, QEvent *event)
{
    // A step-by-step replay that waits with a prepared step takes every key for itself.
    if (d->testMode == StepMode && event->type() == QEvent::KeyPress && d->nextActionObject) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            triggerTestNextAction();
        else if (key == Qt::Key_Escape)
            emit signalManualCheckAbort();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Ends whatever is running: a recording is saved, an open report is finished. text receives the
// message of finishReport().
void TestManager::shutdown(QString *text)
{
    ZAVLOG(DEBUG, d->module()) << "TestManager shutdown";
    if (d->testMode == RecordingState) {
        // Set before the call, since testStopRecording() recognises by it that it must show no
        // dialog and resume no replay.
        d->testMode = ShutdownState;
        testStopRecording();
    }
    d->testMode = ShutdownState;
    if (d->reportStream && d->reportFile)
        finishReport(text);
}

namespace {

QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

// Elements below node named like a password field lose their text.
void blankPasswordFields(QDomElement node, const QStringList &names, const QString &module)
{
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // The element stays, just without content, so the record still names the field.
        if (names.contains(child.tagName())) {
            while (child.hasChildNodes())
                child.removeChild(child.firstChild());
            ZAVLOG(INFO, module) << "Field " << child.tagName() << " hides its input: recorded empty";
            continue;
        }
        blankPasswordFields(child, names, module);
    }
}

} // namespace

// Creates the one tool bar and returns the same one on later calls, unless it has been deleted in
// the meantime.
TestManagerToolBar *TestManager::createTestManagerToolBar()
{
    if (d->toolBar)
        return d->toolBar;
    d->toolBar = new TestManagerToolBar();
    d->toolBar->setProperty("Area", 4);
    connect(d->toolBar->getStartRecordingAction(), &QAction::triggered, this, &TestManager::testStartRecording);
    connect(d->toolBar->getStopRecordingAction(), &QAction::triggered, this, [this] { testStopRecording(); });
    connect(d->toolBar->getTestManagerAction(), &QAction::triggered, this, &TestManager::testStartExecution);
    connect(d->toolBar->getInformationAction(), &QAction::triggered, this, &TestManager::testInformationDialog);
    // A replay opened by the constructor is already under way when the bar is made, so the
    // information action is added here.
    if (d->testMode == StepMode || d->testMode == AutoMode || d->testMode == AutoMessageMode)
        d->toolBar->addAction(d->toolBar->getInformationAction());
    return d->toolBar;
}

TestManagerToolBar *TestManager::getToolBar() const
{
    return d->toolBar.data();
}

void TestManager::setStartActionDisabled(bool disabled)
{
    if (d->toolBar)
        d->toolBar->setStartActionDisabled(disabled);
}

void TestManager::setCurrentWindow(WidgetStorage *window)
{
    d->currentWindow = window;
}

WidgetStorage *TestManager::getCurrentWindow() const
{
    return d->currentWindow.data();
}

void TestManager::setAtMenu(bool atMenu)
{
    d->atMenu = atMenu;
}

bool TestManager::isAtMenu() const
{
    return d->atMenu;
}

int TestManager::getRecordInsertNumber() const
{
    return d->recordInsertNumber;
}

QString TestManager::getReportLinePrefix() const
{
    return d->reportLinePrefix;
}

// Completes the current record with the data sent and moves on to the next number. sent is a
// handle to the caller's document: the blanked password fields and the removal of the data part at
// the end show there as well.
void TestManager::recordReturnData(QDomDocument sent, const QStringList &passwordFields)
{
    QDomElement record = inputRecord();
    auto *display = qobject_cast<ZAVSubDisplay *>(d->currentDisplay.data());
    record.setAttribute(QStringLiteral("display"), display ? display->getDisplayFileName() + QLatin1Char('|')
                                                                 + display->getFormatName()
                                                           : QStringLiteral("|"));
    QDomElement root = sent.documentElement();
    QDomElement data = root.firstChildElement(QStringLiteral("DataIn"));
    // A document without DataIn is recorded from its root.
    if (data.isNull())
        data = root;
    if (!data.isNull()) {
        if (!passwordFields.isEmpty())
            blankPasswordFields(data, passwordFields, d->module());
        record.appendChild(d->recordDocument.importNode(data, true));
        data.parentNode().removeChild(data);
    }
    // The record is closed by this: the next writer finds none under the new number and starts it.
    ++d->currentInputNumber;
    d->displayHasF5Action = false;
    // Merges in what was saved to the session file in the meantime, for example by an external
    // procedure run during the recording.
    loadClipboardFromSession(false);
}

// Moves the replay to the next record and takes over what belongs to it: the number for the
// report, the mark for an imported record and the fixed clipboard parameters.
void TestManager::applyUserInputAttributes()
{
    // One flush per record: what the record's checks wrote is in the file before the next one.
    flushReport();
    ++d->currentInputNumber;
    d->startInputNumber = 0;
    const QDomElement record = d->scriptRoot.firstChildElement(userInputName(d->currentInputNumber));
    if (!record.isNull()) {
        d->startInputNumber = record.attribute(QStringLiteral("ui")).toInt();
        d->reportLinePrefix = record.attribute(QStringLiteral("ext")) == QLatin1String("1") ? QStringLiteral("#")
                                                                                           : QString();
        applyFixClipboardParameters(record);
    }
    // Records without "ui", as those recorded a moment ago, and a number past the end are reported
    // under the current number.
    if (d->startInputNumber == 0)
        d->startInputNumber = d->currentInputNumber;
}

// Starts a recording after asking for its data. Outside a replay the script begins empty at record
// 1. Inside a step-by-step replay the records up to the present one are taken over, and
// testStopRecording() later appends the remaining ones.
void TestManager::testStartRecording()
{
    const bool insideReplay = d->testMode == StepMode;
    QString sessionId;
    QString description;
    if (insideReplay) {
        sessionId = d->scriptRoot.firstChildElement(QStringLiteral("SessionID")).text();
        description = d->scriptRoot.firstChildElement(QStringLiteral("Description")).text();
    } else if (d->setting(QStringLiteral("SessionIDAutomatic"), QString()).toString() == QLatin1String("0")) {
        sessionId = d->setting(QStringLiteral("SessionID"), QString()).toString();
    }
    // Nothing has been changed up to here, so a cancelled dialog leaves the replay and the last
    // recording as they are.
    TestStartRecDialog dialog(d->scriptDirectory, sessionId, description, dialogParent());
    if (TestManagerInternal::runDialog(&dialog) != QDialog::Accepted)
        return;

    d->recordDocument = createScriptDocument();
    d->recordRoot = d->recordDocument.documentElement();
    setText(ZAVXml::createElement(d->recordRoot, QStringLiteral("SessionID")), dialog.getValue(QStringLiteral("SessionID")));
    setText(ZAVXml::createElement(d->recordRoot, QStringLiteral("Description")),
            dialog.getValue(QStringLiteral("Description")));
    setText(ZAVXml::createElement(d->recordRoot, QStringLiteral("StartType")), d->startType);
    // Created empty, which means no target, and ahead of all records: importExternalProcedure()
    // and renumberTestScript() expect it there.
    ZAVXml::createElement(d->recordRoot, QStringLiteral("TestCaseContinue"));
    d->scriptFileName = dialog.getValue(QStringLiteral("Filename"));
    const QString transfer = dialog.getValue(QStringLiteral("TransferClipboard"));
    setText(ZAVXml::createElement(d->recordRoot, QStringLiteral("TransferClipboard")), transfer);
    // With "1" the recording starts with the stored clipboard. Otherwise the present one is saved
    // to the session file and then cleared.
    if (transfer == QLatin1String("1"))
        loadClipboardFromSession(true);
    else
        saveClipboardToSession(true);
    d->recordInsertNumber = 0;
    ZAVLOG(DEBUG, d->module()) << "TestStartRecording";

    if (insideReplay) {
        const int current = d->currentInputNumber;
        // Remembers where the replay was left; this is the number proposed when the recording
        // ends.
        d->recordInsertNumber = current;
        for (int k = 1; k <= current; ++k) {
            const QDomElement replayed = d->scriptRoot.firstChildElement(userInputName(k));
            if (!replayed.isNull())
                d->recordRoot.appendChild(d->recordDocument.importNode(replayed, true));
        }
        // The record of the display shown keeps only what belongs to the display, not its input.
        QDomElement open = d->recordRoot.firstChildElement(userInputName(current));
        if (!open.isNull()) {
            static const QStringList kept{QStringLiteral("DisplayWait"), QStringLiteral("TableSelection"),
                                          QStringLiteral("TableCheck"), QStringLiteral("ClipboardInput"),
                                          QStringLiteral("ClipboardOutput")};
            QDomNode child = open.firstChild();
            while (!child.isNull()) {
                // Fetched before the removal, since a removed node has no sibling any more.
                const QDomNode next = child.nextSibling();
                if (!child.isComment() && !(child.isElement() && kept.contains(child.nodeName())))
                    open.removeChild(child);
                child = next;
            }
            // An empty shell is not kept; inputRecord() creates the record again as soon as
            // something is written.
            if (!open.hasChildNodes())
                d->recordRoot.removeChild(open);
        }
        // The records were appended without the index, so a null root makes currentUserInput()
        // build it from the new tree.
        d->indexedRoot = QDomElement();
        // The display leaves the replay's control: its fields and actions take the new input.
        performNextAction(true);
        checkFieldValues(true);
    } else {
        d->currentInputNumber = 1;
    }
    // Set after the two calls above, which therefore still run in StepMode.
    d->testMode = RecordingState;
    if (d->toolBar) {
        d->toolBar->removeAction(d->toolBar->getStartRecordingAction());
        d->toolBar->addAction(d->toolBar->getStopRecordingAction());
        d->toolBar->addAction(d->toolBar->getInformationAction());
    }
}

// Saves the recording and either resumes the replay it was started from or goes back to the idle
// state. Returns whether the script was written. After false outside a shutdown, be it a cancelled
// question or a failed write, the recording is still running.
bool TestManager::testStopRecording()
{
    ZAVLOG(DEBUG, d->module()) << "TestStopRecording";
    const bool ending = d->testMode == ShutdownState;
    auto *display = qobject_cast<ZAVSubDisplay *>(d->currentDisplay.data());
    // Asks at which record of the old script the replay should go on. The question comes again
    // until the display recorded there is the one now shown, or the answer is 0, which ends the
    // recording without a continuation.
    if (d->recordInsertNumber > 0 && !ending) {
        for (;;) {
            QInputDialog question(dialogParent());
            question.setInputMode(QInputDialog::IntInput);
            question.setWindowTitle(tr("PGM3317"));
            question.setLabelText(QStringLiteral("UserInput-") + tr("PGM3209") + QLatin1Char(':'));
            question.setIntRange(0, 2147483647);
            question.setIntStep(1);
            question.setIntValue(d->recordInsertNumber);
            if (TestManagerInternal::runDialog(&question) != QDialog::Accepted)
                return false;
            const int answer = question.intValue();
            d->recordInsertNumber = answer;
            if (answer <= 0)
                break;
            const QString expected
                = d->scriptRoot.firstChildElement(userInputName(answer)).attribute(QStringLiteral("display"));
            const QString shown = display ? display->getDisplayName() : QString();
            // The recorded form "file|format" loses its separator to match the display name, as in
            // checkDisplay().
            if (QString(expected).remove(QLatin1Char('|')) == shown)
                break;
            QMessageBox box(QMessageBox::Information, tr("PGM3317"),
                            tr("KRT0642") + QStringLiteral(" (") + expected + QStringLiteral(" <> ")
                                + (display ? display->getDisplayFileName() + QLatin1Char('|') + display->getFormatName()
                                           : QStringLiteral("|"))
                                + QLatin1Char(')'),
                            QMessageBox::Ok, dialogParent());
            TestManagerInternal::runDialog(&box);
        }
    }

    // The script is put together on a copy: when it cannot be written the recording goes on
    // unchanged and the replayed script keeps all its records.
    const bool resume = d->recordInsertNumber > 0 && !ending;
    // Without a continuation this is the same document under a second handle. It is copied below
    // only when records are to be added.
    QDomDocument document = d->recordDocument;
    if (resume) {
        document = d->recordDocument.cloneNode(true).toDocument();
        QDomElement root = document.documentElement();
        const int open = d->currentInputNumber;
        const QDomElement unfinished = root.firstChildElement(userInputName(open));
        // The open record has no input yet. It makes room for the replayed record of the same
        // display, which has one.
        if (!unfinished.isNull())
            root.removeChild(unfinished);
        for (int k = d->recordInsertNumber;; ++k) {
            const QDomElement replayed = d->scriptRoot.firstChildElement(userInputName(k));
            if (replayed.isNull())
                break;
            QDomElement moved = document.importNode(replayed, true).toElement();
            // The remaining records are numbered on from the open one: with open record 7 and
            // continuation at 4, the old 4 becomes 7 and the old 5 becomes 8. The loop ends at the
            // first number the old script lacks.
            moved.setTagName(userInputName(open + k - d->recordInsertNumber));
            root.appendChild(moved);
        }
    }

    QString directory = d->scriptDirectory;
    // Trailing slashes go, but a path that is just "/" stays.
    while (directory.size() > 1 && directory.endsWith(QLatin1Char('/')))
        directory.chop(1);
    const QString path = TestStartRecDialog::resolveScriptPath(directory, d->scriptFileName);
    QString error;
    bool written = false;
    if (d->scriptFileName.isEmpty())
        error = QStringLiteral("no file name");
    else if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        error = QStringLiteral("folder %1 cannot be made").arg(QFileInfo(path).absolutePath());
    else
        written = writeScript(path, document, &error);
    if (!written) {
        ZAVLOG(ERROR, d->module()) << "Test script " << path << " not written: " << error;
        // At shutdown there is nobody to answer and nothing to return to, so the failure is logged
        // and the state is still cleaned up.
        if (!ending) {
            QMessageBox box(QMessageBox::Warning, tr("PGM3317"), tr("KRT2091").replace(QStringLiteral("%1"), path),
                            QMessageBox::Ok, dialogParent());
            TestManagerInternal::runDialog(&box);
            return false;
        }
    }

    if (resume) {
        // Only now, with the file written, does the extended copy become the recorded document.
        d->recordDocument = document;
        d->recordRoot = document.documentElement();
        d->testMode = StepMode;
        QFile file(path);
        d->scriptDocument = QDomDocument();
        if (file.open(QIODevice::ReadOnly)) {
            QString message;
            int line = 0;
            int column = 0;
            if (!parseScript(file, d->scriptDocument, &message, &line, &column))
                ZAVLOG(DEBUG, d->module()) << "Parse error at line" << line << ", column " << column << " \n"
                                           << message;
        }
        d->mergedDocument = QDomDocument();
        // The new tree holds the recorded records followed by the moved ones. currentInputNumber
        // stays at the open number, which the first moved record now has.
        d->scriptRoot = d->scriptDocument.documentElement();
        // The step-by-step replay goes on with the merged script at the open record.
        performNextAction(false);
        checkFieldValues(false);
    } else {
        // In a shutdown the state must remain, because shutdown() has set it and the report is
        // still to be finished.
        if (d->testMode != ShutdownState)
            d->testMode = IdleState;
        if (d->toolBar)
            d->toolBar->removeAction(d->toolBar->getInformationAction());
        // Leaves the values for the next script in the session file and empties the clipboard.
        saveClipboardToSession(true);
        d->currentInputNumber = 1;
        d->startInputNumber = 1;
    }
    if (d->toolBar) {
        d->toolBar->removeAction(d->toolBar->getStopRecordingAction());
        d->toolBar->addAction(d->toolBar->getStartRecordingAction());
    }
    return written;
}

// --- The recorder's writers ----------------------------------------------------------------------

void TestManager::startUserInput()
{
    // Begins the record for a new display. If the current number is taken, the next one is used;
    // after recordReturnData() the number is already free and is kept, so no number is skipped.
    if (!currentUserInput().isNull())
        ++d->currentInputNumber;
    inputRecord();
}

// Finds the record of the current number and returns a null element if there is none. It creates
// nothing, which inputRecord() does.
QDomElement TestManager::currentUserInput() const
{
    // Through the index: a write costs the same at the first record and at the ten-thousandth.
    // Records are never renamed in place: one still below the root is the one indexed.
    const auto valid = [this](const QDomElement &record) {
        // A record taken out of the tree has no parent, and one of an earlier recording has
        // another root.
        return !record.isNull() && record.parentNode() == d->recordRoot;
    };
    if (d->indexedRoot != d->recordRoot)
        d->indexRecords();
    QDomElement record = d->recordIndex.value(d->currentInputNumber);
    if (valid(record))
        return record;
    const QString name = userInputName(d->currentInputNumber);
    if (!record.isNull()) {
        // Removed or renamed behind the index's back.
        d->indexRecords();
        // The new index was read from the tree itself, so if the record is missing here as well,
        // it does not exist.
        record = d->recordIndex.value(d->currentInputNumber);
        return valid(record) ? record : QDomElement();
    }
    // Appended by hand through getRecordRoot(): it stands last.
    record = d->recordRoot.lastChildElement();
    if (record.tagName() == name) {
        d->recordIndex.insert(d->currentInputNumber, record);
        return record;
    }
    return QDomElement();
}

// Returns the record to write to and creates it at the end of the root on first use. The lookup
// has just brought the index up to date for this root, so adding the one new entry is enough.
QDomElement TestManager::inputRecord()
{
    QDomElement record = currentUserInput();
    if (record.isNull()) {
        record = d->recordDocument.createElement(userInputName(d->currentInputNumber));
        d->recordRoot.appendChild(record);
        d->recordIndex.insert(d->currentInputNumber, record);
    }
    return record;
}

// Adds one selected cell. Row and column count from 0, as replayTableSelection() hands them to the
// model unchanged.
void TestManager::addTableSelection(int row, int column)
{
    QDomElement model = childOnce(childOnce(inputRecord(), QStringLiteral("TableSelection")),
                                  QStringLiteral("SelectionModel"));
    QDomElement index = ZAVXml::createElement(model, QStringLiteral("Index"));
    setText(ZAVXml::createElement(index, QStringLiteral("Row")), QString::number(row));
    setText(ZAVXml::createElement(index, QStringLiteral("Col")), QString::number(column));
}

// Stores a field's value under a new clipboard id and notes in the record that replay has to do
// the same. Returns false, with nothing stored or recorded, if the id or the field name is
// refused.
bool TestManager::addClipboardInputField(const QString &name, const QString &id, const QString &value,
                                         bool numericOnly)
{
    const QString key = id.trimmed();
    const QString field = fieldName(name);
    // An id already in use is refused, so that two fields do not overwrite each other. It must
    // also be an element name, as fixed parameters use ids as tags. '#' is tested separately
    // because isValidEntryName() ignores it.
    if (key.isEmpty() || key.contains(QLatin1Char('#')) || d->clipboard.contains(key) || !isValidEntryName(key)) {
        ZAVLOG(WARNING, d->module()) << "Clipboard id refused for field " << field;
        return false;
    }
    if (!checkEntryName(field, QStringLiteral("Clipboard input")))
        return false;
    QString stored;
    // Keeps the digits alone, "A-17" as "17"; checkField() does the same at replay when the entry
    // carries NumericInputOnly.
    if (numericOnly) {
        for (const QChar c : value)
            if (c.isNumber())
                stored += c;
    } else {
        stored = value;
    }
    d->clipboard.insert(key, stored);
    // A new id can sort before others and shift their digits, so the keys are assigned anew.
    createPutInShortcuts();
    // Each id of a field is stored again at replay: a field taken twice has two entries.
    QDomElement entry = ZAVXml::createElement(childOnce(inputRecord(), QStringLiteral("ClipboardInput")), field);
    if (numericOnly)
        entry.setAttribute(QStringLiteral("NumericInputOnly"), QStringLiteral("1"));
    setText(entry, key);
    return true;
}

// Records that a clipboard value goes into a field or is compared with it, and returns the new
// text of the field. text is what the field holds already. With "AB" in the field and "123" on the
// clipboard the entry gets pos 2 and len 3, and "AB123" is returned.
QString TestManager::addClipboardOutput(const QString &kind, const QString &name, const QString &id,
                                        const QString &text, const QString &compare)
{
    const bool parameter = kind == QLatin1String("TestClipboardParameter");
    // A parameter that already has a value is just read; no second entry is recorded for it.
    if (parameter && d->clipboard.contains(id))
        return d->clipboard.value(id);
    const QString field = entryName(name);
    if (!checkEntryName(field, QStringLiteral("Clipboard output")))
        return parameter ? QString() : text;
    // A script with parameters needs the clipboard of whoever starts it, and this flag makes the
    // start load it from the session file.
    if (parameter)
        setText(childOnce(d->recordRoot, QStringLiteral("TransferClipboard")), QStringLiteral("1"));
    QDomElement entry = ZAVXml::createElement(childOnce(inputRecord(), QStringLiteral("ClipboardOutput")), field);
    setText(entry, id);
    if (!text.isEmpty()) {
        // pos is where the inserted part begins behind the present text; getReplayFieldValue()
        // replaces exactly this stretch. len is provisional and is set below, where the length of
        // the part is known.
        entry.setAttribute(QStringLiteral("pos"), text.size());
        entry.setAttribute(QStringLiteral("len"), 2);
    }
    if (parameter)
        entry.setAttribute(QStringLiteral("parameter"), QStringLiteral("1"));
    const QString stored = d->clipboard.value(id);
    if (kind == QLatin1String("add_checkdigit") || kind == QLatin1String("add_checkdigit2")) {
        int digit = 0;
        int number = 0;
        if (!computeCheckDigits(stored, digit, number))
            return text;
        const bool two = kind == QLatin1String("add_checkdigit2");
        entry.setAttribute(QStringLiteral("checkdigit"), two ? QStringLiteral("2") : QStringLiteral("1"));
        if (!text.isEmpty())
            entry.setAttribute(QStringLiteral("len"), two ? 2 : 1);
        // Just the computed check value is appended, not the clipboard value it comes from: one
        // digit, or the check number for add_checkdigit2.
        return text + QString::number(two ? number : digit);
    }
    // This attribute turns the entry into a check: checkField() evaluates it and
    // getReplayFieldValue() passes it over.
    if (kind == QLatin1String("TestClipboardCompare") || kind == QLatin1String("TestClipboardComparePlusMinus"))
        entry.setAttribute(QStringLiteral("compare"), compare);
    if (!text.isEmpty())
        entry.setAttribute(QStringLiteral("len"), stored.size());
    if (kind == QLatin1String("TestClipboardSystem"))
        return text + getSystemValue(id);
    return text + stored;
}

// Cuts off the four characters of the prefix, so "SYS_UserName" asks the display for its user. Any
// other name, or no display, gives an empty text.
QString TestManager::getSystemValue(const QString &key) const
{
    auto *display = qobject_cast<ZAVSubDisplay *>(d->currentDisplay.data());
    if (!display)
        return QString();
    const QString name = key.mid(4);
    if (name == QLatin1String("UserName"))
        return display->getUser();
    if (name == QLatin1String("SessionID"))
        return display->getSessionID();
    if (name == QLatin1String("HoldingNumber"))
        return display->getHolding();
    if (name == QLatin1String("CompanyNumber"))
        return display->getFirm();
    return QString();
}

// Works out what replay types into a field. The recorded input comes first, a Control entry for
// the field replaces it, and the clipboard outputs then replace parts of the result or all of it.
// Returns false and leaves value alone if none of them knows the field.
bool TestManager::getReplayFieldValue(const QString &fieldName, QString &value) const
{
    const QString field = entryName(fieldName);
    const QDomElement record = d->scriptRoot.firstChildElement(userInputName(d->currentInputNumber));
    QString result;
    bool found = false;
    if (record.isNull() || field.isEmpty())
        return false;
    // The return data as recorded: the first field of that name in any part.
    const QDomElement dataIn = record.firstChildElement(QStringLiteral("DataIn"));
    for (QDomElement part = dataIn.firstChildElement(); !part.isNull() && !found; part = part.nextSiblingElement()) {
        const QDomElement entry = part.firstChildElement(field);
        if (!entry.isNull()) {
            result = entry.text();
            found = true;
        }
    }
    const QDomElement control = record.firstChildElement(QStringLiteral("Control"));
    if (!control.isNull() && control.attribute(QStringLiteral("fld")) == field) {
        result = control.attribute(QStringLiteral("T"));
        found = true;
    }
    const QDomElement outputs = record.firstChildElement(QStringLiteral("ClipboardOutput"));
    // Several outputs of one field are applied one after the other to the same result, each at its
    // own position.
    for (QDomElement entry = outputs.firstChildElement(field); !entry.isNull(); entry = entry.nextSiblingElement(field)) {
        if (entry.hasAttribute(QStringLiteral("compare")))
            continue;
        QString key = entry.text();
        int position = 0;
        int length = 0;
        if (key.startsWith(QLatin1String("substr("))) {
            // "substr(ORDER,2,3)" takes part of a value. The position goes to mid() as it is: from
            // "ABCDEF" this gives "CDE". Position 0 takes the whole value.
            const QStringList parts = key.mid(7, key.size() - 8).split(QLatin1Char(','));
            if (parts.size() == 3) {
                key = parts.at(0);
                position = parts.at(1).trimmed().toInt();
                length = parts.at(2).trimmed().toInt();
            }
        }
        // An id that is not on the clipboard leaves the recorded text as it is.
        if (!d->clipboard.contains(key))
            continue;
        const QString stored = d->clipboard.value(key);
        QString part = position <= 0 ? stored : stored.mid(position, length > 0 ? length : -1);
        // System ids stored without a value are asked from the current display, so the replay uses
        // its own user or session and not the recorded one.
        if (part.isEmpty() && key.startsWith(QLatin1String("SYS_")))
            part = getSystemValue(key);
        const int at = entry.attribute(QStringLiteral("pos")).toInt();
        const int width = entry.attribute(QStringLiteral("len")).toInt();
        const int checkDigit = entry.attribute(QStringLiteral("checkdigit")).toInt();
        int digit = 0;
        int number = 0;
        // The value itself is replaced by its check value: attribute 1 means the digit, any higher
        // one the check number. If it cannot be computed, the value stays.
        if (checkDigit > 0 && computeCheckDigits(part, digit, number))
            part = QString::number(checkDigit == 1 ? digit : number);
        // The recorded "AB123" with pos 2, len 3 and "987" on the clipboard becomes "AB987". A
        // position behind the end is drawn back to it, so the part is appended. Without len the
        // part replaces everything.
        if (width > 0)
            result.replace(qBound(0, at, result.size()), width, part);
        else
            result = part;
        found = true;
    }
    if (found)
        value = result;
    return found;
}

void TestManager::addPopUp(const QString &text)
{
    if (!isRecording())
        return;
    // One pop-up per record: a later one replaces the earlier.
    setText(childOnce(inputRecord(), QStringLiteral("PopUp")), text);
}

// Reads a check of the current record for display or editing. It creates no record, and on false
// the three output values are unchanged.
bool TestManager::getTestValue(const QString &name, QString &value, int &check, int &wait)
{
    const QString tag = fieldName(name);
    if (tag.isEmpty())
        return false;
    const QDomElement entry = currentUserInput().firstChildElement(tag);
    if (entry.isNull())
        return false;
    value = entry.text();
    check = entry.attribute(QStringLiteral("check")).toInt();
    wait = entry.attribute(QStringLiteral("wait")).toInt();
    return true;
}

// Removes all elements called name below the path entry within the current record. Steps are
// separated by '#': entry "TableCheck" and name "#QTY" remove each QTY below TableCheck. If a step
// of the path is missing, nothing happens.
void TestManager::removeTestValue(const QString &entry, const QString &name)
{
    QDomElement parent = currentUserInput();
    if (parent.isNull())
        return;
    QStringList steps = (entry + QLatin1Char('#') + name).split(QLatin1Char('#'), Qt::SkipEmptyParts);
    for (QString &step : steps)
        step = step.trimmed();
    // Steps of blanks alone are empty after trimming and would otherwise be searched as tags.
    steps.removeAll(QString());
    if (steps.isEmpty())
        return;
    const QString last = steps.takeLast();
    for (const QString &step : qAsConst(steps)) {
        parent = parent.firstChildElement(step);
        if (parent.isNull())
            return;
    }
    QDomElement child = parent.firstChildElement(last);
    while (!child.isNull()) {
        // The next match has to be fetched while the child is still in the tree.
        const QDomElement next = child.nextSiblingElement(last);
        parent.removeChild(child);
        child = next;
    }
}

// Sets the check for a field, one per field and record: a former one is removed first. The numbers
// correspond to what checkField() reads from "check", "wait" and "substr".
void TestManager::setTestValue(const QString &name, const QString &value, int check, int wait,
                               const QString &substring)
{
    const QString tag = fieldName(name);
    if (!checkEntryName(tag, QStringLiteral("Field check")))
        return;
    QDomElement record = inputRecord();
    const QDomElement former = record.firstChildElement(tag);
    if (!former.isNull())
        record.removeChild(former);
    // Not required: the expected value goes; filled: only whether there is a value counts.
    if (check == ValueNotRequired)
        return;
    QDomElement entry = ZAVXml::createElement(record, tag);
    entry.setAttribute(QStringLiteral("check"), check);
    if (wait > 0)
        entry.setAttribute(QStringLiteral("wait"), wait);
    if (!substring.isEmpty())
        entry.setAttribute(QStringLiteral("substr"), substring);
    // Trimmed, since checkField() trims the shown value before it compares the two.
    if (check != ValueFilled)
        setText(entry, value.trimmed());
    ZAVLOG(DEBUG, d->module()) << "setTestValue Name:" << tag;
}

// Adds a table check that checkTable() carries out. A field may have several with different
// conditions; the row count exists once and is replaced.
bool TestManager::addTableCheck(const QString &name, const QString &selection, const QString &value, int count,
                                bool clipboard)
{
    const QString tag = entryName(name);
    if (!checkEntryName(tag, QStringLiteral("Table check")))
        return false;
    QDomElement checks = childOnce(inputRecord(), QStringLiteral("TableCheck"));
    const bool rowCount = tag == QLatin1String("SubfileRows");
    if (rowCount) {
        const QDomElement former = checks.firstChildElement(tag);
        if (!former.isNull())
            checks.removeChild(former);
    }
    QDomElement entry = ZAVXml::createElement(checks, tag);
    if (!value.isEmpty())
        setText(entry, value);
    if (!selection.isEmpty())
        entry.setAttribute(QStringLiteral("sel"), selection);
    if (clipboard)
        entry.setAttribute(QStringLiteral("ClipboardID"), QStringLiteral("1"));
    // For the row count 0 is a proper expectation, an empty table, and is written. For a field the
    // attribute is left out, which makes each fitting row subject to the check.
    if (count > 0 || rowCount)
        entry.setAttribute(QStringLiteral("count"), count);
    return true;
}

// Adds a rule for filling a table column, which replayTableSelection() applies. There is one rule
// per column: a new one replaces the former with its condition and count.
bool TestManager::addTableSelectionParameter(const QString &kind, const QString &name, const QString &selection,
                                             const QString &value, const QString &defaultValue, int count,
                                             bool clipboard)
{
    const QString tag = entryName(name);
    if (!checkEntryName(tag, QStringLiteral("Table selection")))
        return false;
    QDomElement rules = childOnce(inputRecord(), QStringLiteral("TableSelection"));
    const QDomElement former = rules.firstChildElement(tag);
    if (!former.isNull())
        rules.removeChild(former);
    QDomElement entry = ZAVXml::createElement(rules, tag);
    if (!value.isEmpty())
        setText(entry, value);
    if (!selection.isEmpty())
        entry.setAttribute(QStringLiteral("sel"), selection);
    if (clipboard)
        entry.setAttribute(QStringLiteral("ClipboardID"), QStringLiteral("1"));
    if (kind == QLatin1String("TestClipboardParameter")) {
        // As with parameters of fields, the script has to load the clipboard of its caller.
        setText(childOnce(d->recordRoot, QStringLiteral("TransferClipboard")), QStringLiteral("1"));
        entry.setAttribute(QStringLiteral("parameter"), QStringLiteral("1"));
        entry.setAttribute(QStringLiteral("defaultValue"), defaultValue);
    }
    if (count > 0)
        entry.setAttribute(QStringLiteral("count"), count);
    return true;
}

// Stores a table value under an id and records where it came from. False is returned if the id is
// taken or the name refused, but also if the value was kept without a record because name is
// empty.
bool TestManager::addClipboardInput(const QString &name, const QString &selection, const QString &parameter,
                                    const QString &value)
{
    if (d->clipboard.contains(parameter))
        return false;
    const QString tag = entryName(name);
    // A name that could not be written keeps nothing; an empty one keeps the value all the same.
    if (!tag.isEmpty() && !checkEntryName(tag, QStringLiteral("Clipboard input")))
        return false;
    d->clipboard.insert(parameter, value);
    if (tag.isEmpty())
        return false;
    // Table sources go below a TableView element of their own, apart from the entries of single
    // fields, which checkField() looks up by name directly below ClipboardInput.
    QDomElement view = childOnce(childOnce(inputRecord(), QStringLiteral("ClipboardInput")), QStringLiteral("TableView"));
    QDomElement entry = ZAVXml::createElement(view, tag);
    if (!selection.isEmpty())
        entry.setAttribute(QStringLiteral("sel"), selection);
    setText(entry, parameter);
    return true;
}

void TestManager::setCurrentDisplay(QWidget *display)
{
    d->currentDisplay = display;
}

QWidget *TestManager::getCurrentDisplay() const
{
    return d->currentDisplay.data();
}

// Makes a display the current one and gives its widgets access to this object. Widgets are
// searched at the time of the call, so those added later are not reached until it is called again.
void TestManager::connectDisplayObjects(QWidget *display)
{
    if (!display)
        return;
    setCurrentDisplay(display);
    for (ZAVComboBox *combo : display->findChildren<ZAVComboBox *>())
        combo->setTestManager(this);
    for (ZAVCheckBox *check : display->findChildren<ZAVCheckBox *>())
        check->setTestManager(this);
    for (ZAVLineEdit *edit : display->findChildren<ZAVLineEdit *>())
        edit->setTestManager(this);
    for (ZAVTreeView *tree : display->findChildren<ZAVTreeView *>())
        tree->setTestManager(this);
    const QList<ZAVTableView *> tables = display->findChildren<ZAVTableView *>();
    for (ZAVTableView *table : tables) {
        table->setTestManager(this);
        // While recording, single cells must be selectable, because checks and selections are
        // recorded for one column of a row.
        if (isRecording())
            table->setSelectionBehavior(QAbstractItemView::SelectItems);
        ZAVDataModel *model = table->getDataModel();
        if (!model)
            continue;
        // Only sections the host described: the model would add a header item for any other.
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->getHeaderItem(column, Qt::Horizontal))
                model->setHeaderData(column, Qt::Horizontal, table->getColumnFieldNames(0, column), Qt::ToolTipRole);
    }
}

// Serves all recorder shortcuts: the object name of the sender is the command, and the widget with
// the focus carries it out. A line edit also gets "Modifier", the clipboard id of a put-in key.
// Called directly, without a sender, it does nothing.
void TestManager::slotForwardTestManagerShortCut()
{
    QObject *source = sender();
    const QString command = source ? source->objectName() : QString();
    if (command.isEmpty())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (auto *edit = qobject_cast<ZAVLineEdit *>(focus))
        edit->testManagerMenuAction(command, source->property("Modifier").toString());
    else if (auto *combo = qobject_cast<ZAVComboBox *>(focus))
        combo->testManagerMenuAction(command);
    else if (auto *check = qobject_cast<ZAVCheckBox *>(focus))
        check->testManagerMenuAction(command);
    else if (auto *table = qobject_cast<ZAVTableView *>(focus))
        table->testManagerMenuAction(command);
}

// --- Recorder shortcuts -------------------------------------------------------------------------

namespace {

// One recorder key, pressed with Ctrl+Alt, and the command that becomes the object name of its
// shortcut.
struct FixedShortcut
{
    int key;
    const char *command;
};

// In the order they are made; the put-in keys come after the sixth.
const FixedShortcut kFixedShortcuts[] = {
    {Qt::Key_N, "TestValueNotRequired"},  {Qt::Key_I, "TestValueTheSame"},
    {Qt::Key_G, "TestValueFilled"},       {Qt::Key_H, "TestAddToClipboard"},
    {Qt::Key_F, "TestAddToClipboard(0-9)"}, {Qt::Key_P, "TestClipboardParameter"},
    {Qt::Key_W, "TestAddToWaiting"},      {Qt::Key_E, "TestRemoveWaiting"},
    {Qt::Key_C, "TestCheckRecordCount"},  {Qt::Key_V, "TestCheckRemove"},
    {Qt::Key_D, "TestSelectRemove"},      {Qt::Key_A, "TestSelectAll"},
    {Qt::Key_S, "TestSelectCount"},       {Qt::Key_B, "TestCheckAddCount"},
};

// Property set on the display itself, so the mark disappears together with the display and its
// shortcuts.
const char *const kShortcutsMade = "testManagerShortcutsMade";

} // namespace

// Creates the recorder keys on the current display. For a display that has them already just the
// put-in keys are renewed, as the clipboard may have changed.
void TestManager::createShortCuts()
{
    QWidget *display = d->currentDisplay.data();
    if (!display)
        return;
    // A display handed over again keeps the set it has.
    const bool made = display->property(kShortcutsMade).toBool();
    display->setProperty(kShortcutsMade, true);
    int row = 0;
    for (const FixedShortcut &fixed : kFixedShortcuts) {
        if (row++ == 6)
            createPutInShortcuts();
        if (made)
            continue;
        auto *shortcut = new QShortcut(QKeySequence(int(Qt::CTRL | Qt::ALT) | fixed.key), display, nullptr, nullptr,
                                       Qt::WindowShortcut);
        shortcut->setObjectName(QLatin1String(fixed.command));
        connect(shortcut, &QShortcut::activated, this, &TestManager::slotForwardTestManagerShortCut);
    }
}

// Gives the first nine ids, in sorted order, the digits 1 to 9: Ctrl+Alt puts the value in, Ctrl
// alone adds the check digit. With ids A and C, C is on 2; once B is added, it takes 2 and C moves
// to 3. Each slot's former shortcut is replaced.
void TestManager::createPutInShortcuts()
{
    QWidget *display = d->currentDisplay.data();
    if (!display)
        return;
    const auto make = [this, display](const QString &slot, int keys, const QString &command, const QString &id) {
        // A shortcut gone with its display is only forgotten.
        if (QShortcut *former = d->putInShortcuts.take(slot).data())
            delete former;
        auto *shortcut = new QShortcut(QKeySequence(keys), display, nullptr, nullptr, Qt::WindowShortcut);
        shortcut->setObjectName(command);
        shortcut->setProperty("Modifier", id);
        connect(shortcut, &QShortcut::activated, this, &TestManager::slotForwardTestManagerShortCut);
        d->putInShortcuts.insert(slot, shortcut);
    };
    int digit = 1;
    for (auto it = d->clipboard.cbegin(); it != d->clipboard.cend() && digit <= 9; ++it, ++digit) {
        const int key = Qt::Key_0 + digit;
        const QString code = QString::number(key);
        // The code is the key value, 49 for the digit 1, so its two slots are "C49" and "Ch49".
        make(QStringLiteral("C") + code, int(Qt::CTRL | Qt::ALT) | key, QStringLiteral("TestPutInFromClipboard"),
             it.key());
        make(QStringLiteral("Ch") + code, int(Qt::CTRL) | key, QStringLiteral("TestPutInFromClipboard_add_checkdigit"),
             it.key());
    }
}

void TestManager::setSettingsSource(SettingsSource source)
{
    d->settingsSource = std::move(source);
}

QHash<QString, QVariant> TestManager::sessionSettings() const
{
    return d->settingsSource ? d->settingsSource() : QHash<QString, QVariant>();
}

// --- Test information ---------------------------------------------------------------------------

void TestManager::testInformationDialog()
{
    using TestManagerInternal::runDialog;
    // State and number are taken once, so all changes below go to the record that was current when
    // the dialog opened.
    const int state = d->testMode;
    const int number = d->currentInputNumber;
    const bool replaying = state == StepMode || state == AutoMode || state == AutoMessageMode;
    QDomElement root;
    if (replaying)
        root = d->scriptRoot;
    else if (state == RecordingState)
        root = d->recordRoot;
    QDomElement record;
    bool continueChecked = false;
    if (!root.isNull()) {
        bool ok = false;
        const int continuation = root.firstChildElement(QStringLiteral("TestCaseContinue")).text().toInt(&ok, 10);
        // The box is ticked if this very record is the target; the old answer is needed again
        // below, when the tick is taken away.
        continueChecked = ok && continuation == number;
        if (state == RecordingState) {
            record = currentUserInput();
            if (record.isNull()) {
                // Made now, so that it stays also when the dialog is cancelled.
                record = inputRecord();
                if (auto *display = qobject_cast<ZAVSubDisplay *>(d->currentDisplay.data()))
                    record.setAttribute(QStringLiteral("display"),
                                        display->getDisplayFileName() + QLatin1Char('|') + display->getFormatName());
            }
        } else {
            record = root.firstChildElement(userInputName(number));
        }
    }
    // Kept between calls, so that the file chooser begins in the folder used last.
    if (!d->scriptDir)
        d->scriptDir = std::make_unique<QDir>(d->scriptDirectory);

    TestInformationDialog dialog(record, state, continueChecked, d->atMenu && d->currentDisplay, d->scriptDir.get(),
                                 record.firstChildElement(QStringLiteral("FixClipboardParameters")),
                                 QApplication::activeWindow());
    // Comes round again when the chosen procedure is no file. The dialog object keeps its entries,
    // and the steps below replace what an earlier round wrote, so repeating them does no harm.
    for (;;) {
        // The record changes only with an accepted dialog during a recording; in a replay the
        // dialog just shows.
        if (runDialog(&dialog) != QDialog::Accepted || state != RecordingState || record.isNull())
            return;

        // Replaces the first comment and leaves others alone. The loop has to end after the
        // removal, because the removed node leads to no sibling.
        for (QDomNode node = record.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.isComment()) {
                record.removeChild(node);
                break;
            }
        }
        const QString comment = dialog.getValue(QStringLiteral("Comments"));
        if (!comment.isEmpty())
            record.appendChild(d->recordDocument.createComment(commentText(comment)));

        QDomElement continuation = childOnce(root, QStringLiteral("TestCaseContinue"));
        const QString continueTest = dialog.getValue(QStringLiteral("ContinueTest"));
        // A tick makes this record the target. Taking it away writes 0 only if this record was the
        // target, so the mark of another record survives.
        if (continueTest == QLatin1String("1"))
            setText(continuation, QString::number(number));
        else if (continueTest == QLatin1String("0") && continueChecked)
            setText(continuation, QStringLiteral("0"));

        QDomElement fixed = record.firstChildElement(QStringLiteral("FixClipboardParameters"));
        if (fixed.isNull()) {
            fixed = ZAVXml::createElement(record, QStringLiteral("FixClipboardParameters"));
        } else {
            // The ids of the former parameters leave the clipboard too, otherwise a parameter
            // deleted in the dialog would still have a value.
            while (fixed.hasChildNodes()) {
                const QDomNode child = fixed.firstChild();
                if (child.isElement())
                    d->clipboard.remove(child.nodeName());
                fixed.removeChild(child);
            }
        }
        QStandardItemModel *parameters = dialog.getParameterModel();
        for (int row = 0; row < parameters->rowCount(); ++row) {
            const QString id = parameters->index(row, 0).data().toString();
            // The table keeps an empty row for new entries, which is not recorded.
            if (id.isEmpty())
                continue;
            // The id becomes a tag, so it must be an element name; '#' needs its own test, as
            // isValidEntryName() overlooks it. A refused id is reported and the others are still
            // stored.
            if (!isValidEntryName(id) || id.contains(QLatin1Char('#'))) {
                ZAVLOG(WARNING, d->module()) << "Fixed clipboard parameter \"" << id << "\" skipped: no element name";
                QMessageBox box(QMessageBox::Warning, QDialog::tr("PGM3317"),
                                QDialog::tr("KRT0504") + QStringLiteral(" (") + id + QLatin1Char(')'), QMessageBox::Ok,
                                QApplication::activeWindow());
                runDialog(&box);
                continue;
            }
            setText(ZAVXml::createElement(fixed, id), parameters->index(row, 1).data().toString());
        }
        // Puts the values on the clipboard at once, so the recording can use them.
        applyFixClipboardParameters(record);

        const QString procedure = dialog.getValue(QStringLiteral("ExternalProcedure"));
        const QDomElement former = record.firstChildElement(QStringLiteral("ExternalProcedure"));
        // An empty entry or the same file means there is nothing to run; a recorded procedure
        // stays as it is.
        if (procedure.isEmpty() || procedure == former.text())
            return;
        if (!QFileInfo(procedure).isFile()) {
            QMessageBox box(QMessageBox::Information, QDialog::tr("PGM3317"), QDialog::tr("KRT0693"), QMessageBox::Ok,
                            QApplication::activeWindow());
            runDialog(&box);
            continue;
        }
        // A record names one procedure, so the former goes before the new one is written.
        if (!former.isNull())
            record.removeChild(former);
        setText(ZAVXml::createElement(record, QStringLiteral("ExternalProcedure")), procedure);

        TestExecutionDialog execution(QApplication::activeWindow(), procedure, d->scriptDir.get(), true);
        if (runDialog(&execution) == QDialog::Accepted) {
            // The new session reads its clipboard from the session file. It is not cleared here,
            // as the recording goes on with it.
            saveClipboardToSession(false);
            // The settings may hold credentials: they go to the plug-in host by signal only.
            QHash<QString, QVariant> request = sessionSettings();
            request.remove(QStringLiteral("TestXML"));
            request.insert(QStringLiteral("TestXML"), procedure);
            request.remove(QStringLiteral("Testmodus"));
            // The mode chosen in the dialog decides how the new session replays the procedure.
            request.insert(QStringLiteral("Testmodus"), execution.getValue(QStringLiteral("objStarttyp")));
            emit createTestSession(request);
        }
        return;
    }
}
