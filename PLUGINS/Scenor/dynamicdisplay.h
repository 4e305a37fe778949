#pragma once
// The dynamic display of a GUI session: a small screen description that a super user composes
// over a host display (typically a dynamic panel with a chart beside a table), kept per display
// file ("dds") and record format ("fmt"). The session hands every display it builds to
// processIncomingDisplay, lays the returned document over the display, lets the dynamic panels
// edit it through the slots below, and sends what the user saves or deletes to the host as
// "DynDisplay" control telegrams. One per session, a child of the session object.
//
// The current document has an object tree (ZAVTreeObjectModel) through which the panel's edits
// go; the cache keeps the compressed text of every document met in the session.

#include "comuixmldata.h"

#include <QByteArray>
#include <QDomDocument>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class MultiCOMUIXML;
class ObjectSettings;
class QMessageBox;
class ZAVSubDisplay;
class ZAVTreeObjectModel;

// A cached document: its text compressed, and the folder it is stored under on the host.
struct DynDSPEntry
{
    QByteArray data;
    QString folder;
};

class DynamicDisplayPrivate;

class DynamicDisplay : public QObject
{
    Q_OBJECT

public:
    DynamicDisplay(ObjectSettings *settings, const QString &sessionId, QObject *parent = nullptr);
    ~DynamicDisplay() override;

    // Decoded load answers above this size are refused.
    static constexpr int kMaxDocumentBytes = 16 * 1024 * 1024;

    QString getFolder() const;
    QString getDisplayFileName() const;
    QString getFormatName() const;
    QString getUser() const;
    // The current document (null when there is none) and its object tree.
    QDomDocument getDocument() const;
    ZAVTreeObjectModel *getModel() const;
    bool isCached(const QString &displayFileName, const QString &formatName) const;
    // The cached text of a key, uncompressed; empty when there is none.
    QByteArray cachedDocument(const QString &displayFileName, const QString &formatName) const;
    QString cachedFolder(const QString &displayFileName, const QString &formatName) const;
    int cacheSize() const;
    // The bytes the cache holds (compressed texts and folders).
    qint64 cacheBytes() const;

    // The key of a display: the raw values of the attributes "dds", "fmt" and "user" in the text
    // of its first "SubDisplay" element, found by a search of its bytes.
    struct DisplayKey
    {
        QString displayFileName;
        QString formatName;
        QString user;
    };
    static DisplayKey displayKeyOf(const QByteArray &displayText);

    // Takes the dynamic display that came with a host display (the "DynDisplay" element and its
    // folder) and returns the document to lay over the display, empty when there is none.
    QByteArray processIncomingDisplay(const DisplayKey &key, const QByteArray &dynamicDocument, const QString &folder);
    QByteArray processIncomingDisplay(const QByteArray &displayText, const QByteArray &dynamicDocument,
                                      const QString &folder);
    // Switches to the dynamic display of that display file and format.
    QByteArray loadDynDSP(const QString &displayFileName, const QString &formatName, const QString &user);
    // Sends the current document to the host ("DynDisplay" CREATE); true when it went out.
    bool sendSave(const QString &folder);
    // Asks, then sends a "DynDisplay" DELETE and drops the current display; true when sent.
    bool deleteDynDSP();
    // A new dynamic display from "templateDynDSP.xml" with the sub-display name put in.
    void initFromTemplate(const QString &subDisplayName);
    // Adds a dynamic panel that takes the table in, with a pie chart of its data.
    void initFromDynamicPanel(ZAVSubDisplay *display, const QString &tableName);
    // "General/Device" with %NAME% taken from the environment; "NOTDEFINED" when empty.
    QString getDeviceName() const;

    // The folder "templateDynDSP.xml" is read from; the program's folder by default.
    void setTemplateFolder(const QString &folder);
    // The id of the outstanding load request; answers of other requests are not taken.
    void setLoadRequestId(const QUuid &id);
    QUuid getLoadRequestId() const;
    // The settings that give "General/Device"; the global settings of the session by default.
    void setDeviceSetting(std::function<QString()> setting);

    // The question before a delete goes through this call; a test installs its own runner. An
    // empty function restores the modal box.
    using QuestionRunner = std::function<void(QMessageBox &box)>;
    static void setQuestionRunner(QuestionRunner runner);

signals:
    void updateDynPanel();
    void signalDynDSPModified(bool modified);
    bool signalGetModifiedStatus();
    // Connected directly to the session's sender: true when the telegram went out.
    bool sendControlTelegram(QString type, QHash<QString, QString> attributes, QByteArray data);

public slots:
    // Edits of the dynamic panel; false when nothing was changed.
    void slotChangeToModel(const QString &objectName, const QString &attribute, const QString &value);
    void slotRemoveAttributeFromModel(const QString &objectName, const QString &attribute);
    void slotInsertToModel(const QString &type, const QString &objectName, const QString &parentName,
                           const QString &before);
    void slotInsertToModel(const QString &type, const QString &objectName, const QString &parentName);
    void slotMoveInModel(const QString &parentName, const QString &objectName);
    void slotRemoveFromModel(const QString &objectName);
    QString slotGetNewItemName(const QString &baseName);
    bool slotGetModelModified();
    void saveDynDSP(const QString &folder);
    void clearDynDSP();
    void slotResponseCOMUIXML(COMUIXMLData response);
    bool insertDynDSPDocument(const QByteArray &document, const QString &displayFileName, const QString &formatName,
                              const QString &folder, bool replace);
    bool insertDynDSPDocument(const QByteArray &document, const QString &displayFileName, const QString &formatName,
                              const QString &folder);
    void setModified(bool modified);
    void setModified();

public:
    // The edits with their result (the slots above call these).
    bool changeToModel(const QString &objectName, const QString &attribute, const QString &value);
    bool removeAttributeFromModel(const QString &objectName, const QString &attribute);
    bool insertToModel(const QString &type, const QString &objectName, const QString &parentName,
                       const QString &before);
    bool moveInModel(const QString &parentName, const QString &objectName);
    bool removeFromModel(const QString &objectName);

private:
    const std::unique_ptr<DynamicDisplayPrivate> d;
};
