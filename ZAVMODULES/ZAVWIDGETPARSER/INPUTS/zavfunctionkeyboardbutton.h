#pragma once
// A modifier key of the on-screen keyboard ("FunctionKeyboardButton"): each click moves it off,
// on (for the next key only) and locked, in that order. Switching on and off is announced with
// signalStateChanged and its modifier value; the screen connects that to the keys, and the keys'
// clicks to slotTryUncheck, through its signal mapper. The dynamic property "locked" lets style
// sheets show the locked state.

#include "zavwidgetparser_export.h"

#include "keycaption.h"
#include "zavobject.h"

#include <QNetworkReply>
#include <QPushButton>
#include <QUrl>
#include <QUuid>

class ZAVWIDGETPARSER_EXPORT ZAVFunctionKeyboardButton : public QPushButton, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QPushButton)

    explicit ZAVFunctionKeyboardButton(QWidget *parent = nullptr);
    ~ZAVFunctionKeyboardButton() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // 0 off, 1 on for the next key, 2 locked.
    int lockState() const { return mLockState; }
    int modifier() const { return mModifier; }
    QString caption() const { return mCaption; }
    QString pictureReference() const { return mPictureReference; }
    // The caption as the key draws it at its present size (see KeyCaption).
    KeyCaption::Fit captionFit() const;

signals:
    void signalStateChanged(bool xActive, int xModifiers);

public slots:
    void slotTryUncheck();
    void slotRefreshText();
    virtual void slotToggled(bool xState);
    void slotPictureDataReceived(QUuid xRequestID, QUrl xUrl, QByteArray xData);
    void slotPictureDataError(QUuid xRequestID, QUrl xUrl, QNetworkReply::NetworkError xNetworkError);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent *event) override;

private:
    int mLockState = 0;
    QString mCaption;
    QString mPictureReference;
    int mModifier = 0;
    // The one picture request of this key; answers to other requests are not its own.
    QUuid mPictureRequest;
};
