/*
 * Keeps the dynamic part of a display as a DOM document with a tree model built over it, lets a
 * panel edit it by object name, and exchanges it with the host. One document is current at a time;
 * others wait compressed in a cache keyed by display file and format. A document arrives with a
 * display, from the host's load answer or from a template file, and each time a new model is built
 * for it. Edits go through the model to the document and raise the modified flag, which an
 * accepted save telegram lowers again.
 */
#include "dynamicdisplay.h"

#include "defaultcominstance.h"
#include "logmodule.h"
#include "multicomuixml.h"
#include "objectsettings.h"
#include "scenor.h"
#include "xslmodule.h"
#include "zavcomcontrol.h"
#include "zavconfig.h"
#include "zavdatacontainer.h"
#include "zavsubdisplay.h"
#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavxml.h"
#include "zavxmlreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>

// Needs d in scope, so it works in the members of DynamicDisplay only; the free functions above
// them log through ZAVLOG with a fixed name.
#define DYNLOG(level) ZAVLOG(level, d->sessionId)

namespace {

const char *const kTemplateFile = "templateDynDSP.xml";
// initFromTemplate replaces each occurrence of this mark in the template text with the name of the
// sub display, before the text is parsed.
const char *const kSubDisplayMark = "#SubDSPXXX#";

QString cacheKey(const QString &displayFileName, const QString &formatName)
{
    // "ORDERS" and "MAIN" give "ORDERS-MAIN". The letter case stays as given, so the cache tells
    // "orders" from "ORDERS", although the telegrams carry both in upper case.
    return QStringLiteral("%1-%2").arg(displayFileName, formatName);
}

// A document made from bytes (the host's, the cache's), read within the bounds of DOM documents;
// one that is refused or does not parse gives an empty document.
QDomDocument documentOf(const QByteArray &bytes)
{
    QDomDocument document;
    const ZAVXmlReader::Result read = ZAVXmlReader::readDom(document, bytes);
    if (!read) {
        ZAVLOG(WARNING, QStringLiteral("Scenor")) << "Dynamic display document refused: " << read.errorString;
        // Empty, yet a document, as one that did not parse always was.
        return QDomDocument(QString());
    }
    return document;
}

// The document as UTF-8 under a declaration that says so (the host's document may have declared
// another encoding): each reading gives the tree that was written, however often it goes round.
QByteArray bytesOf(const QDomDocument &document)
{
    return ZAVXmlReader::toUtf8(document, 1);
}

// Tag and attribute names that the panel may set: an XML name with at most one prefix, so that
// a saved document always parses.
bool isXmlName(const QString &name)
{
    // "DIAGREL:PieSeries" and "layout" pass; "a:b:c", "1st" and the empty string do not.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_.\\-]*(:[A-Za-z_][A-Za-z0-9_.\\-]*)?$"));
    return pattern.match(name).hasMatch();
}

// The chart editor wraps the chart while it is open; the panel writes it with the plug-in's
// prefix, which older descriptions spell in another letter case.
bool isChartEditor(const QDomElement &element)
{
    const QString tag = element.tagName();
    const int colon = tag.indexOf(QLatin1Char(':'));
    // For "DIAGREL:DiagrelEditor" the colon is at 7: the part behind it must match exactly, the
    // part before it in any letter case. A tag without a prefix, or with an empty one, is no
    // editor.
    return colon > 0 && tag.mid(colon + 1) == QLatin1String("DiagrelEditor")
           && tag.left(colon).compare(QLatin1String("Diagrel"), Qt::CaseInsensitive) == 0;
}

void collectEditors(const QDomElement &element, QList<QDomElement> &editors)
{
    // Walks depth first and also looks inside an editor it has found, so nested editors are
    // counted too. The element passed in is not tested itself, and a null element simply has no
    // children.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (isChartEditor(child))
            editors << child;
        collectEditors(child, editors);
    }
}

DynamicDisplay::QuestionRunner &questionRunner()
{
    // One runner for the whole process, shared by every instance. It is handed out by reference so
    // that setQuestionRunner can assign to it in place.
    static DynamicDisplay::QuestionRunner runner;
    return runner;
}

} // namespace

// State behind one DynamicDisplay. The model is built over the nodes of document, so whoever
// replaces the document must replace the model too. Model, settings and queue are guarded pointers
// that turn null when their object is deleted, hence the checks before each use.
class DynamicDisplayPrivate
{
public:
    QDomDocument document;
    QString displayFileName;
    QString formatName;
    QString folder;
    QPointer<ZAVTreeObjectModel> model;
    QString user;
    QString sessionId;
    QPointer<ObjectSettings> settings;
    QPointer<MultiCOMUIXML> queue;
    // Names the load request whose answer is awaited; while it is null, slotResponseCOMUIXML
    // ignores every response.
    QUuid loadRequestId;
    // Holds the document bytes compressed by qCompress, with the folder they belong to; read the
    // data through qUncompress only.
    QMap<QString, DynDSPEntry> cache;
    // Guards unsaved edits: a load answer is not taken while it is set, and a save to the current
    // folder is sent only if it is set.
    bool modified = false;
    QString templateFolder;
    std::function<QString()> deviceSetting;

    bool isSuperUser() const
    {
        // Without settings or global parameters the answer is no, and then neither sendSave nor
        // deleteDynDSP sends anything.
        if (!settings || !settings->getGlobalParams())
            return false;
        return settings->getGlobalParams()->value(QStringLiteral("IsSuperUser")).toBool();
    }
};

DynamicDisplay::DynamicDisplay(ObjectSettings *settings, const QString &sessionId, QObject *parent)
    : QObject(parent), d(new DynamicDisplayPrivate)
{
    d->settings = settings;
    d->sessionId = sessionId;
    if (DefaultComInstance *instance = GetDefaultComInstance())
        d->queue = instance->getMultiCOMUIXML();
    // Without a default instance or its queue nothing is connected here; the cache and the edits
    // work all the same, but load answers do not arrive by this way.
    if (d->queue)
        connect(d->queue.data(), &MultiCOMUIXML::responseCOMUIXML, this, &DynamicDisplay::slotResponseCOMUIXML);
}

DynamicDisplay::~DynamicDisplay()
{
    // The guarded pointer is null if there is no model or it is already gone, and deleting null
    // does nothing.
    delete d->model.data();
}

void DynamicDisplay::setQuestionRunner(QuestionRunner runner)
{
    // Takes effect for all instances at once. With an empty runner deleteDynDSP runs the message
    // box itself.
    questionRunner() = std::move(runner);
}

QString DynamicDisplay::getFolder() const
{
    return d->folder;
}

QString DynamicDisplay::getDisplayFileName() const
{
    return d->displayFileName;
}

QString DynamicDisplay::getFormatName() const
{
    return d->formatName;
}

QString DynamicDisplay::getUser() const
{
    return d->user;
}

QDomDocument DynamicDisplay::getDocument() const
{
    // QDomDocument is a shared handle: a caller that changes the returned document changes the
    // current one, without raising the modified flag.
    return d->document;
}

ZAVTreeObjectModel *DynamicDisplay::getModel() const
{
    // Do not keep this pointer: loading, clearing, the template and even a change of an element's
    // tag put another model in its place.
    return d->model;
}

bool DynamicDisplay::isCached(const QString &displayFileName, const QString &formatName) const
{
    return d->cache.contains(cacheKey(displayFileName, formatName));
}

QByteArray DynamicDisplay::cachedDocument(const QString &displayFileName, const QString &formatName) const
{
    const auto it = d->cache.constFind(cacheKey(displayFileName, formatName));
    // Empty bytes stand for a missing entry as well as for one stored empty; isCached tells the
    // two apart.
    return it == d->cache.constEnd() ? QByteArray() : qUncompress(it->data);
}

QString DynamicDisplay::cachedFolder(const QString &displayFileName, const QString &formatName) const
{
    // A missing key gives a default entry, and so an empty folder, without adding anything to the
    // map.
    return d->cache.value(cacheKey(displayFileName, formatName)).folder;
}

int DynamicDisplay::cacheSize() const
{
    return d->cache.size();
}

qint64 DynamicDisplay::cacheBytes() const
{
    qint64 bytes = 0;
    // Counts two bytes for each character of key and folder, and the data as compressed: key
    // "A-B", 100 bytes of data and folder "USER" make 6 + 100 + 8 = 114. The map's own overhead is
    // left out.
    for (auto it = d->cache.constBegin(); it != d->cache.constEnd(); ++it)
        bytes += it.key().size() * 2 + it->data.size() + it->folder.size() * 2;
    return bytes;
}

void DynamicDisplay::setTemplateFolder(const QString &folder)
{
    d->templateFolder = folder;
}

void DynamicDisplay::setLoadRequestId(const QUuid &id)
{
    d->loadRequestId = id;
}

QUuid DynamicDisplay::getLoadRequestId() const
{
    return d->loadRequestId;
}

void DynamicDisplay::setDeviceSetting(std::function<QString()> setting)
{
    d->deviceSetting = std::move(setting);
}

// ---------------------------------------------------------------------------------------------
// Document, model and cache

namespace {

// A model of the document; the old one goes (nothing outside holds its items).
ZAVTreeObjectModel *buildModel(QObject *owner, const QDomDocument &document, bool setDisplayRoot)
{
    // The caller has to pass the previous model to deleteLater and store the new one; nothing of
    // that happens here.
    auto *model = new ZAVTreeObjectModel(owner);
    ZAVTreeItem *root = model->getRootItem();
    if (root) {
        const QDomElement top = document.documentElement();
        // A QDomElement is a handle on its node, not a copy, so the root item works on the
        // document itself. For an empty document the element is null, the loop below does not run
        // and the model has no objects.
        root->setDomElement(top);
        // The document element is the container of the dynamic display; its elements are the
        // objects, looked up below the root.
        for (QDomElement child = top.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            model->buildFromElement(root, child);
        model->setDisplayRootItem(root);
    }
    Q_UNUSED(setDisplayRoot)
    return model;
}

} // namespace

bool DynamicDisplay::insertDynDSPDocument(const QByteArray &document, const QString &displayFileName,
                                          const QString &formatName, const QString &folder, bool replace)
{
    // Without replace the first document stored for a key wins, and false tells the caller that
    // nothing was stored. The bytes are not parsed here; a document that cannot be read shows only
    // when loadDynDSP takes it from the cache.
    const QString key = cacheKey(displayFileName, formatName);
    if (!replace && d->cache.contains(key))
        return false;
    d->cache.insert(key, DynDSPEntry{qCompress(document), folder});
    return true;
}

bool DynamicDisplay::insertDynDSPDocument(const QByteArray &document, const QString &displayFileName,
                                          const QString &formatName, const QString &folder)
{
    // An entry already cached is kept.
    return insertDynDSPDocument(document, displayFileName, formatName, folder, false);
}

void DynamicDisplay::setModified(bool modified)
{
    // The signal goes out only when the state really changes, and after the flag is set, so a
    // receiver that asks slotGetModelModified gets the new value.
    if (d->modified == modified)
        return;
    d->modified = modified;
    emit signalDynDSPModified(modified);
}

void DynamicDisplay::setModified()
{
    setModified(true);
}

bool DynamicDisplay::slotGetModelModified()
{
    return d->modified;
}

void DynamicDisplay::clearDynDSP()
{
    // Must come first: the key is made of the two names that are cleared below.
    d->cache.remove(cacheKey(d->displayFileName, d->formatName));
    d->folder.clear();
    d->displayFileName.clear();
    d->formatName.clear();
    d->document = QDomDocument();
    if (d->model)
        d->model->deleteLater();
    // deleteLater deletes only when control is back in the event loop, and until then the guarded
    // pointer would still lead to the old model. It is therefore reset by hand.
    d->model = nullptr;
}

DynamicDisplay::DisplayKey DynamicDisplay::displayKeyOf(const QByteArray &displayText)
{
    // The key is found in the bytes of the text, without reading it as XML: the element is the
    // one XSLModule::getXmlElementPart cuts with its tags, from the first "<SubDisplay" (a longer
    // name that begins with it too) to the first end tag of that name behind it; each attribute
    // is the first double-quoted one of its name in there (XSLModule::getXmlAttribute), nested
    // elements included, its value as written (no entity replaced). A text in UTF-16 holds none.
    // The element is looked at where it stands: for a display it is most of the text.
    static const QByteArray startTag = QByteArrayLiteral("<SubDisplay");
    static const QByteArray endTag = QByteArrayLiteral("</SubDisplay>");
    const int start = displayText.indexOf(startTag);
    const int close = start < 0 ? -1 : displayText.indexOf(endTag, start);
    // Without a complete element the key stays empty, and processIncomingDisplay answers such a
    // key with empty bytes.
    if (close < 0)
        return DisplayKey();
    // Refers to the bytes of displayText without copying them, so it must not outlive that
    // argument. With the start tag at 10 and the end tag at 200, the 13 bytes of the end tag are
    // added: 200 + 13 - 10 = 203 bytes.
    const QByteArray subDisplay =
        QByteArray::fromRawData(displayText.constData() + start, close + endTag.size() - start);
    auto attribute = [&subDisplay](const char *name) {
        // Starts at 0 for each attribute, so their order in the element does not matter; a
        // negative position after the call means that the attribute was not found.
        int position = 0;
        const QByteArray value = XSLModule::getXmlAttribute(subDisplay, QLatin1String(name), position);
        // All of its bytes, a NUL byte too.
        return position < 0 ? QString() : QString::fromUtf8(value.constData(), value.size());
    };
    return DisplayKey{attribute("dds"), attribute("fmt"), attribute("user")};
}

QByteArray DynamicDisplay::processIncomingDisplay(const QByteArray &displayText, const QByteArray &dynamicDocument,
                                                  const QString &folder)
{
    // The text serves only to find the key; what comes back is the dynamic document, not the
    // display.
    return processIncomingDisplay(displayKeyOf(displayText), dynamicDocument, folder);
}

QByteArray DynamicDisplay::processIncomingDisplay(const DisplayKey &key, const QByteArray &dynamicDocument,
                                                  const QString &folder)
{
    // Only a key with both names empty is turned away; one of them is enough to go on.
    if (key.displayFileName.isEmpty() && key.formatName.isEmpty())
        return QByteArray();
    // A document that comes with a display never replaces one cached for the same key.
    if (!dynamicDocument.isEmpty())
        insertDynDSPDocument(dynamicDocument, key.displayFileName, key.formatName, folder, false);
    // Also reached without a dynamic document: the result is then the current document or one
    // cached earlier for this key.
    return loadDynDSP(key.displayFileName, key.formatName, key.user);
}

// Makes the document of the given key the current one and returns it as UTF-8. If it is current
// already, its present state is returned, unsaved edits included. Otherwise the current one is put
// away first and the wanted one taken from the cache; if it is not cached, the result is empty.
QByteArray DynamicDisplay::loadDynDSP(const QString &displayFileName, const QString &formatName, const QString &user)
{
    // The first user that is not empty stays; later displays do not change it.
    if (d->user.isEmpty() && !user.isEmpty())
        d->user = user;
    if (!d->displayFileName.isEmpty() && !d->formatName.isEmpty()) {
        if (d->displayFileName == displayFileName && d->formatName == formatName) {
            const QByteArray bytes = bytesOf(d->document);
            // The document may have been edited since it was cached, so the older entry is
            // overwritten.
            insertDynDSPDocument(bytes, d->displayFileName, d->formatName, d->folder, true);
            return bytes;
        }
        if (d->model) {
            // Caching comes before saving because the save may be refused or fail; the edits then
            // live on in the cache. Both need the document and the names, which are cleared only
            // afterwards.
            insertDynDSPDocument(bytesOf(d->document), d->displayFileName, d->formatName, d->folder, true);
            // Passing the display's own folder means that a telegram is sent only if there are
            // changes.
            saveDynDSP(d->folder);
            d->folder.clear();
            d->displayFileName.clear();
            d->formatName.clear();
            d->document = QDomDocument();
            d->model->deleteLater();
            d->model = nullptr;
        }
    }
    const auto it = d->cache.constFind(cacheKey(displayFileName, formatName));
    if (it == d->cache.constEnd())
        return QByteArray();
    d->folder = it->folder;
    d->displayFileName = displayFileName;
    d->formatName = formatName;
    d->document = documentOf(qUncompress(it->data));
    if (d->model)
        d->model->deleteLater();
    d->model = buildModel(this, d->document, true);
    // Written anew from the parsed document instead of handing out the cached bytes, so the caller
    // gets UTF-8 whatever encoding the host declared.
    return bytesOf(d->document);
}

// ---------------------------------------------------------------------------------------------
// Save and delete

void DynamicDisplay::saveDynDSP(const QString &folder)
{
    // The result is dropped; after a failed send the log has a warning and the modified flag is
    // still set.
    sendSave(folder);
}

bool DynamicDisplay::sendSave(const QString &folderArgument)
{
    // Saving to another folder is sent even without changes. With the current folder "USER" and
    // nothing modified, "" and "USER" send nothing, while "SALES" does.
    const bool otherFolder = !folderArgument.isEmpty() && folderArgument != d->folder;
    if (!otherFolder && !d->modified)
        return false;
    if (!d->isSuperUser())
        return false;
    if (d->document.isNull() || d->displayFileName.isEmpty() || d->formatName.isEmpty()) {
        DYNLOG(WARNING) << "Dynamic display not saved: no display file and format to save it for.";
        return false;
    }
    // The folder named by the caller goes first, then the display's own, then "USER".
    QString folder = d->folder;
    if (!folderArgument.isEmpty())
        folder = folderArgument.toUpper();
    else if (folder.isEmpty())
        folder = QStringLiteral("USER");

    // The host keeps the chart, not the editor that wraps it while the user works on it.
    QDomDocument copy = d->document.cloneNode(true).toDocument();
    // All that follows works on the deep copy; the current document, and the model over it, keep
    // the editor that the user has open.
    QList<QDomElement> editors;
    collectEditors(copy.documentElement(), editors);
    // Only a single editor is unwrapped; with none or several the copy is sent as it is.
    if (editors.size() == 1) {
        QDomElement editor = editors.first();
        QDomNode parent = editor.parentNode();
        QList<QDomElement> children;
        // The children are listed first because insertAfter moves a node out of the editor, and
        // nextSiblingElement would then go on from its new place. Only elements are taken; text
        // and comments directly in the editor are dropped with it.
        for (QDomElement child = editor.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            children << child;
        for (const QDomElement &child : qAsConst(children))
            parent.insertAfter(child, editor);
        // Last, because the editor marks the place where its children are inserted.
        parent.removeChild(editor);
    }

    // Every value but the action is raised to upper case for the telegram only; the names kept in
    // d stay as they are and go on matching the cache keys.
    const QHash<QString, QString> attributes{{QStringLiteral("action"), QStringLiteral("CREATE")},
                                             {QStringLiteral("user"), d->user.toUpper()},
                                             {QStringLiteral("device"), getDeviceName().toUpper()},
                                             {QStringLiteral("folder"), folder.toUpper()},
                                             {QStringLiteral("display"), d->displayFileName.toUpper()},
                                             {QStringLiteral("format"), d->formatName.toUpper()}};
    QDomDocument data = ZAVXml::createDomDocument(QString(), QStringLiteral("DynDSP"), QStringLiteral("utf-8"));
    // Base64 lets the document, with its own XML declaration, travel as plain text inside the
    // DynDSP element; its characters all fit Latin-1.
    ZAVXml::setValue(data.documentElement(), QString::fromLatin1(bytesOf(copy).toBase64()));
    const QByteArray dataBytes = ZAVXmlReader::toUtf8(data, 1);
    DYNLOG(DEBUG) << "Send Save DynamicDisplay: START>>" << dataBytes << "<<END";
    // The signal's return value comes from the connected slot. With no slot connected it is false,
    // and the save counts as not sent.
    if (!emit sendControlTelegram(QStringLiteral("DynDisplay"), attributes, dataBytes)) {
        DYNLOG(WARNING) << "Dynamic display " << d->displayFileName << "-" << d->formatName
                        << " was not sent to the host; its changes are kept.";
        return false;
    }
    // Folder and flag change only after the telegram was accepted, so a failed save can be
    // repeated with the same state.
    d->folder = folder;
    setModified(false);
    return true;
}

// True only if the user agreed and the telegram was accepted; in every other case the document,
// its names and its cache entry stay.
bool DynamicDisplay::deleteDynDSP()
{
    if (!d->isSuperUser())
        return false;
    if (d->document.isNull() || d->displayFileName.isEmpty() || d->formatName.isEmpty())
        return false;
    QMessageBox box(QMessageBox::Question, tr("PGM2054"), tr("PGM4062"), QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(static_cast<QPushButton *>(nullptr));
    // A runner takes the place of exec and has to leave its answer in the box as the clicked
    // button, which is read below.
    if (questionRunner())
        questionRunner()(box);
    else
        box.exec();
    // Everything but Yes counts as no, a box without a clicked button included.
    if (box.standardButton(box.clickedButton()) != QMessageBox::Yes)
        return false;
    // The same fallback as in sendSave, so the delete names the folder that a save without one
    // would have used.
    const QString folder = d->folder.isEmpty() ? QStringLiteral("USER") : d->folder;
    const QHash<QString, QString> attributes{{QStringLiteral("action"), QStringLiteral("DELETE")},
                                             {QStringLiteral("user"), d->user.toUpper()},
                                             {QStringLiteral("device"), getDeviceName().toUpper()},
                                             {QStringLiteral("folder"), folder.toUpper()},
                                             {QStringLiteral("display"), d->displayFileName.toUpper()},
                                             {QStringLiteral("format"), d->formatName.toUpper()}};
    if (!emit sendControlTelegram(QStringLiteral("DynDisplay"), attributes, QByteArray())) {
        DYNLOG(WARNING) << "Delete of dynamic display " << d->displayFileName << "-" << d->formatName
                        << " was not sent to the host; it stays.";
        return false;
    }
    // Clears the cache entry as well; otherwise the next loadDynDSP of this key would bring the
    // deleted document back.
    clearDynDSP();
    return true;
}

QString DynamicDisplay::getDeviceName() const
{
    QString text;
    // A device setting that was handed in goes before the configuration, even if it returns an
    // empty text.
    if (d->deviceSetting)
        text = d->deviceSetting();
    else if (ZAVConfig *config = Scenor::globalConfig())
        text = config->valueDefault(QStringLiteral("General/Device"), QString()).toString();
    // Environment variables between percent signs are replaced: with COMPUTERNAME set to "desk7",
    // "PC-%COMPUTERNAME%" becomes "PC-desk7".
    static const QRegularExpression variable(QStringLiteral("%([A-Za-z0-9]+)%"));
    int pos = 0;
    for (QRegularExpressionMatch match = variable.match(text, pos); match.hasMatch();
         match = variable.match(text, pos)) {
        const QString name = match.captured(1);
        // An unset variable gives an empty text. Only COMPUTERNAME has a fallback, and only if it
        // is not set at all; set but empty, it stays empty.
        QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
        // The start centre sets it for the programs it starts; a program started otherwise
        // takes the host name.
        if (value.isEmpty() && name == QLatin1String("COMPUTERNAME") && !qEnvironmentVariableIsSet("COMPUTERNAME"))
            value = QSysInfo::machineHostName();
        text.replace(match.capturedStart(), match.capturedLength(), value);
        pos = match.capturedStart() + 1;
    }
    return text.isEmpty() ? QStringLiteral("NOTDEFINED") : text;
}

// ---------------------------------------------------------------------------------------------
// Load answer

void DynamicDisplay::slotResponseCOMUIXML(COMUIXMLData response)
{
    // The null check is needed because a response without an id would otherwise equal an id that
    // was never set. A match does not reset the id, so several responses to one request all get
    // through.
    if (d->loadRequestId.isNull() || response.getUuid() != d->loadRequestId)
        return;
    QObject *object = response.getObject();
    // Control messages carry no document: they are logged, or on Exit lead to caching, and end
    // here.
    if (auto *control = qobject_cast<ZAVCOMControl *>(object)) {
        const QString message = control->getMessage();
        switch (control->getType()) {
        case ZAVCOMControl::Exit:
            DYNLOG(DEBUG) << "DynamicDisplay::slotResponseCOMUIXML - ComControlType: ZAVCOMControl::Exit";
            // Puts the current state, unsaved edits included, over the older cache entry.
            if (!d->document.isNull())
                insertDynDSPDocument(bytesOf(d->document), d->displayFileName, d->formatName, d->folder, true);
            break;
        case ZAVCOMControl::ErrorSignalisation:
            DYNLOG(ERROR) << "DynamicDisplay::slotResponseCOMUIXML - ComControlType: ZAVCOMControl::Error: " << message;
            break;
        case ZAVCOMControl::MessageFatal:
            DYNLOG(FATAL) << message << " ID: " << control->getMessageId();
            break;
        case ZAVCOMControl::MessageError:
            DYNLOG(ERROR) << message << " ID: " << control->getMessageId();
            break;
        case ZAVCOMControl::MessageWarning:
            DYNLOG(WARNING) << message << " ID: " << control->getMessageId();
            break;
        case ZAVCOMControl::MessageInfo:
            DYNLOG(INFO) << message << " ID: " << control->getMessageId();
            break;
        case ZAVCOMControl::MessageDebug:
            DYNLOG(DEBUG) << message << " ID: " << control->getMessageId();
            break;
        default:
            break;
        }
        return;
    }
    if (!object)
        return;
    auto findContainer = [object](const QString &name) -> ZAVDataContainer * {
        // Searches the descendants at any depth; the first one of that name counts.
        for (ZAVDataContainer *container : object->findChildren<ZAVDataContainer *>()) {
            if (container->objectName() == name)
                return container;
        }
        return nullptr;
    };
    // Tested first, so an answer with this container is left alone even if it also holds those of
    // a load.
    if (findContainer(QStringLiteral("SETDSP_CTL")))
        return;
    ZAVDataContainer *control = findContainer(QStringLiteral("GETDSP_CTL"));
    if (!control) {
        DYNLOG(DEBUG) << "DynamicDisplay::slotResponseCOMUIXML - LoadDynDSPControl not found.";
        return;
    }
    ZAVDataContainer *rows = findContainer(QStringLiteral("GETDSP_SFL"));
    if (!rows) {
        DYNLOG(DEBUG) << "DynamicDisplay::slotResponseCOMUIXML - LoadDynDSPSFL not found.";
        return;
    }
    // Trimmed, because a field filled with blanks means that there is no error.
    const QString error = control->getTextValueByFieldName(QStringLiteral("KTRMSG"), 0).toString().trimmed();
    if (!error.isEmpty()) {
        DYNLOG(ERROR) << "DynamicDisplay::slotResponseCOMUIXML : " << error;
        return;
    }
    // The user's unsaved changes are never overwritten by an answer.
    if (d->modified) {
        DYNLOG(WARNING) << "Stored dynamic display not taken: the current one has unsaved changes.";
        return;
    }
    QString path;
    bool exists = false;
    bool faulty = false;
    QByteArray bytes;
    // The document comes in pieces, one in each row, joined in row order. A row with B64_DATA
    // "PD94", B64_SIZE 4 and REG_SIZE 3 adds the three bytes "<?x".
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QString present = rows->getTextValueByFieldName(QStringLiteral("EXIST"), row).toString().trimmed();
        // Empty, "0" and "false" in any letter case mean no; any other text, such as "1", means
        // yes.
        const bool rowExists = !present.isEmpty() && present != QLatin1String("0")
                               && present.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
        // The path is taken from the first row that says so; later rows do not change it.
        if (rowExists && !exists) {
            exists = true;
            path = rows->getTextValueByFieldName(QStringLiteral("PATH"), row).toString().trimmed();
        }
        const QByteArray base64 =
            rows->getTextValueByFieldName(QStringLiteral("B64_DATA"), row).toString().trimmed().toLatin1();
        const int base64Size = rows->getTextValueByFieldName(QStringLiteral("B64_SIZE"), row).toString().toInt();
        const int plainSize = rows->getTextValueByFieldName(QStringLiteral("REG_SIZE"), row).toString().toInt();
        const QByteArray decoded = QByteArray::fromBase64(base64);
        // Both sizes are checked because fromBase64 skips characters it does not know: damaged
        // text can have the right length and still decode to too few bytes. A text that is no
        // number counts as 0, so a row with neither data nor sizes passes and adds nothing.
        if (base64.size() != base64Size || decoded.size() != plainSize) {
            faulty = true;
            continue;
        }
        // Checked before appending, so the buffer never grows past the limit; reaching it exactly
        // is allowed.
        if (bytes.size() + decoded.size() > kMaxDocumentBytes) {
            DYNLOG(WARNING) << "Stored dynamic display refused: more than " << kMaxDocumentBytes << " bytes.";
            return;
        }
        bytes += decoded;
    }
    // One faulty row discards the whole answer. Up to here nothing in d was changed, so the
    // current display stays as it was.
    if (!exists || faulty)
        return;
    d->document = documentOf(bytes);
    // "data/sales/ORDERS-MAIN.xml" gives the folder "SALES", the display file "ORDERS" and the
    // format "MAIN". The file name is cut at its first dot, and of more than two parts the last
    // two count. Whatever the path does not supply keeps its former value.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() >= 2)
        d->folder = parts.at(parts.size() - 2).toUpper();
    if (!parts.isEmpty()) {
        const QString file = parts.last().section(QLatin1Char('.'), 0, 0);
        const QStringList names = file.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (names.size() >= 2) {
            d->displayFileName = names.at(names.size() - 2);
            d->formatName = names.last();
        }
    }
    if (d->model)
        d->model->deleteLater();
    d->model = buildModel(this, d->document, true);
}

// ---------------------------------------------------------------------------------------------
// Template and chart panel

void DynamicDisplay::initFromTemplate(const QString &subDisplayName)
{
    // Without a template folder of its own, the template is expected next to the program.
    const QString folder = d->templateFolder.isEmpty() ? QCoreApplication::applicationDirPath() : d->templateFolder;
    QFile file(QDir(folder).filePath(QLatin1String(kTemplateFile)));
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    else
        DYNLOG(WARNING) << "Template of dynamic displays not readable: " << file.fileName();
    text.replace(QLatin1String(kSubDisplayMark), subDisplayName);
    d->document = documentOf(text.toUtf8());
    // Display file and format are not set here; initFromDynamicPanel sets them before it inserts,
    // and sendSave refuses to work without them.
    d->folder = QStringLiteral("USER");
    if (d->model)
        d->model->deleteLater();
    d->model = buildModel(this, d->document, false);
}

// Builds the first chart for a table: a panel in the display, a chart in the panel, a pie series
// in the chart. Each insert looks up its parent by name, so the order from the outside in has to
// stay.
void DynamicDisplay::initFromDynamicPanel(ZAVSubDisplay *display, const QString &tableName)
{
    if (!display)
        return;
    if (d->settings)
        d->settings->setRootObject(display);
    if (d->user.isEmpty() && !display->getUser().isEmpty())
        d->user = display->getUser();
    d->displayFileName = display->getDisplayFileName();
    d->formatName = display->getFormatName();

    // Element names of the chart plug-in, which the object parser finds by this prefix.
    const QString panel = slotGetNewItemName(QStringLiteral("DynPanel"));
    // If there is no model yet, this insert creates it from the template, with the display's
    // object name in place of the mark, and so needs that name as parent.
    slotInsertToModel(QStringLiteral("DynamicPanel"), panel, display->objectName(), QString());
    slotChangeToModel(panel, QStringLiteral("layout"), QStringLiteral("hs"));
    slotChangeToModel(panel, QStringLiteral("insertBefore"), tableName);
    slotChangeToModel(panel, QStringLiteral("includeObject"), tableName);
    const QString chart = slotGetNewItemName(QStringLiteral("Diagrel"));
    slotInsertToModel(QStringLiteral("DIAGREL:Diagrel"), chart, panel, QString());
    slotChangeToModel(chart, QStringLiteral("showLegend"), QStringLiteral("true"));
    slotChangeToModel(chart, QStringLiteral("legendAlignment"), QStringLiteral("right"));
    // Declares the prefix used in the tags of the chart and of the series inside it; without it a
    // reader that honours namespaces would refuse the saved document.
    slotChangeToModel(chart, QStringLiteral("xmlns:DIAGREL"), QStringLiteral("DIAGREL"));
    slotChangeToModel(chart, QStringLiteral("seriesDisplayMode"), QStringLiteral("Combobox"));
    // The base name is a translated text. It becomes the value of an attribute, so it need not be
    // an XML name.
    const QString series = slotGetNewItemName(tr("PGM3015"));
    slotInsertToModel(QStringLiteral("DIAGREL:PieSeries"), series, chart, QString());
    slotChangeToModel(series, QStringLiteral("modelMapperType"), QStringLiteral("V"));
    slotChangeToModel(series, QStringLiteral("labelSection"), QStringLiteral("2"));
    slotChangeToModel(series, QStringLiteral("valueSection"), QStringLiteral("3"));
    slotChangeToModel(series, QStringLiteral("sliceDisplayMode"), QStringLiteral("selected"));
    slotChangeToModel(series, QStringLiteral("dataModel"), tableName);
    if (d->model)
        d->model->deleteLater();
    // Model and items fetched before this call belong to the old model and must not be used any
    // longer.
    d->model = buildModel(this, d->document, true);
}

// ---------------------------------------------------------------------------------------------
// Edits of the dynamic panel

QString DynamicDisplay::slotGetNewItemName(const QString &baseName)
{
    if (d->model)
        return d->model->uniqueObjectName(baseName);
    // Without a model no name can be taken yet: "DynPanel" becomes "DynPanel001".
    return baseName + QStringLiteral("001");
}

void DynamicDisplay::slotInsertToModel(const QString &type, const QString &objectName, const QString &parentName,
                                       const QString &before)
{
    // The void slots of this part drop the result; the bool method behind each of them tells
    // whether the edit was made.
    insertToModel(type, objectName, parentName, before);
}

void DynamicDisplay::slotInsertToModel(const QString &type, const QString &objectName, const QString &parentName)
{
    insertToModel(type, objectName, parentName, QString());
}

bool DynamicDisplay::insertToModel(const QString &type, const QString &objectName, const QString &parentName,
                                   const QString &before)
{
    if (!isXmlName(type)) {
        DYNLOG(WARNING) << "Dynamic display: no object of type " << type << " inserted; not an element name.";
        return false;
    }
    // The parent's name goes into the template as the name of the sub display, so that the lookup
    // below can find it.
    if (!d->model)
        initFromTemplate(parentName);
    if (!d->model)
        return false;
    // A failed insert still marks the display as changed.
    setModified(true);
    ZAVTreeObjectItem *parent = d->model->findObjectItem(parentName);
    if (!parent)
        return false;
    // The new object goes last unless before names a known object, whose row it then takes: with
    // three children and before at row 1 it goes to row 1, with an unknown name to row 3. Since
    // that row is counted under the sibling's own parent, before must name a child of parentName.
    int row = parent->childCount();
    if (!before.isEmpty()) {
        if (ZAVTreeObjectItem *sibling = d->model->findObjectItem(before))
            row = sibling->row();
    }
    QDomElement element = ZAVXml::createElement(parent->getDomElement(), type);
    ZAVXml::appendAttribute(element, QStringLiteral("Name"), objectName);
    ZAVTreeObjectItem *item = ZAVTreeObjectItem::createTypeItem(
        type, element, parent, d->model, false, row,
        ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::CallBeforeHook | ZAVTreeModelTypes::CallAfterHook));
    if (item)
        item->setItemName(objectName);
    return item != nullptr;
}

void DynamicDisplay::slotChangeToModel(const QString &objectName, const QString &attribute, const QString &value)
{
    changeToModel(objectName, attribute, value);
}

// Does two things: an attribute that begins with "<" asks for a new tag, given in value; any other
// attribute is set to value, and added if it is missing.
bool DynamicDisplay::changeToModel(const QString &objectName, const QString &attribute, const QString &value)
{
    if (!d->model)
        return false;
    ZAVTreeObjectItem *item = d->model->findObjectItem(objectName);
    if (!item)
        return false;
    const bool typeChange = attribute.startsWith(QLatin1Char('<'));
    // Checks the text that will become a name: the new tag, or else the attribute. An attribute's
    // value is not restricted.
    if (!isXmlName(typeChange ? value : attribute)) {
        DYNLOG(WARNING) << "Dynamic display: " << objectName << " not changed; " << (typeChange ? value : attribute)
                        << " is not a name.";
        return false;
    }
    // A chart's first shown row is no change worth saving.
    if (!attribute.contains(QLatin1String("startIndex"), Qt::CaseInsensitive))
        setModified(true);
    QDomElement element = item->getDomElement();
    if (typeChange) {
        if (item == d->model->getRootItem())
            return false;
        element.setTagName(value);
        if (d->model)
            d->model->deleteLater();
        // Items are created by type, so a new tag needs a new model. The item found above belongs
        // to the old one and must not be used from here on.
        d->model = buildModel(this, d->document, true);
        return true;
    }
    // An attribute that has an item is changed through it; a new one is written to the element
    // first, and reloadAttributes then lets the item pick it up.
    if (ZAVTreeAttributeItem *attributeItem = ZAVTreeAttributeItem::findAttributeByName(item, attribute)) {
        attributeItem->setData(1, value, Qt::EditRole);
    } else {
        ZAVXml::appendAttribute(element, attribute, value);
        item->reloadAttributes();
    }
    return true;
}

void DynamicDisplay::slotRemoveAttributeFromModel(const QString &objectName, const QString &attribute)
{
    removeAttributeFromModel(objectName, attribute);
}

bool DynamicDisplay::removeAttributeFromModel(const QString &objectName, const QString &attribute)
{
    if (!d->model)
        return false;
    ZAVTreeObjectItem *item = d->model->findObjectItem(objectName);
    if (!item)
        return false;
    setModified(true);
    if (ZAVTreeAttributeItem *attributeItem = ZAVTreeAttributeItem::findAttributeByName(item, attribute))
        d->model->removeItem(attributeItem, ZAVTreeModelTypes::NoAction);
    // Also runs when no attribute item was found; removing an attribute that the element does not
    // have does nothing.
    item->getDomElement().removeAttribute(attribute);
    item->reloadAttributes();
    return true;
}

void DynamicDisplay::slotMoveInModel(const QString &parentName, const QString &objectName)
{
    moveInModel(parentName, objectName);
}

bool DynamicDisplay::moveInModel(const QString &parentName, const QString &objectName)
{
    if (!d->model)
        return false;
    ZAVTreeObjectItem *item = d->model->findObjectItem(objectName);
    ZAVTreeObjectItem *parent = d->model->findObjectItem(parentName);
    // Both ends must exist before the display is marked as changed.
    if (!item || !parent)
        return false;
    setModified(true);
    // The object goes behind the last child of its new parent; the model decides whether the move
    // succeeds.
    return d->model->moveItem(item, parent, parent->childCount(), ZAVTreeModelTypes::NoAction);
}

void DynamicDisplay::slotRemoveFromModel(const QString &objectName)
{
    removeFromModel(objectName);
}

bool DynamicDisplay::removeFromModel(const QString &objectName)
{
    if (!d->model)
        return false;
    ZAVTreeObjectItem *item = d->model->findObjectItem(objectName);
    // The root item stands for the document element, which holds all objects, and cannot be
    // removed. Unlike in insertToModel, the flag is raised only once the object was found.
    if (!item || item == d->model->getRootItem())
        return false;
    setModified(true);
    return d->model->removeItem(item, ZAVTreeModelTypes::NoAction);
}
