#pragma once
// One key of the on-screen keyboard ("KeyboardButton"). It holds a caption, a picture and a key
// sequence per keyboard language and modifier combination ("Key" children, or the single-key form
// with the attribute "Key"), shows the one that fits the current language and the modifier keys
// that are on, and types it into the widget that has the focus by posting key events to it. The
// key itself never takes the focus. Pictures come from the local picture cache or are downloaded
// through the shared web access. A caption that does not fit the key is drawn smaller (KeyCaption).

#include "zavwidgetparser_export.h"

#include "keycaption.h"
#include "zavobject.h"

#include <QHash>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <map>

class WebAccess;

class ZAVWIDGETPARSER_EXPORT ZAVKeyboardButton : public QPushButton, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QPushButton)

    explicit ZAVKeyboardButton(QWidget *parent = nullptr);
    ~ZAVKeyboardButton() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    QString currentLanguage() const { return mCurrentLanguage; }
    QString defaultLanguage() const { return mDefaultLanguage; }
    int activeModifiers() const { return mActiveModifiers; }
    int shownModifiers() const { return mShownModifiers; }
    // The definition a click sends; empty when there is none.
    QVariantMap activeDefinition() const;
    // Definitions by language followed by the decimal condition ("DE1").
    QVariantMap definition(const QString &key) const;
    QStringList definitionKeys() const;
    QStringList pendingPictures() const;
    // The caption as the key draws it at its present size (see KeyCaption).
    KeyCaption::Fit captionFit() const;

    // The key codes a key-sequence text stands for (a digit, up to four numbers joined by
    // "#SEP#", or a key-sequence text).
    static QKeySequence parseKeySequence(const QString &text);

public slots:
    void slotClicked();
    void slotPictureDataReceived(QUuid xRequestID, QUrl xUrl, QByteArray xData);
    void slotPictureDataError(QUuid xRequestID, QUrl xUrl, QNetworkReply::NetworkError xNetworkError);
    void slotSetFunctionKey(bool xActivate, int xModifier);
    void slotSetLanguage(QString xLanguage);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshKey(bool languageChanged);
    void showDefinition(const QVariantMap &definition);
    void addPicture(const QString &reference, const QString &key);

    QString mCurrentLanguage;
    QString mDefaultLanguage;
    int mActiveModifiers = 0;
    int mShownModifiers = 0;
    QString mActiveKey;
    WebAccess *mWebAccess = nullptr;
    std::map<QString, QVariantMap> mDefinitions;
    QHash<QString, QStringList> mPendingPictures;
};
