/*
 * Cycles a checkable button through three lock states and gets its picture locally or over the
 * web. The XML callbacks collect caption, picture reference and modifier first, and
 * finishElement() then looks for the picture. nextCheckState() and slotTryUncheck() both set
 * mLockState before they call setChecked(), whose toggled signal leads through slotToggled() to
 * signalStateChanged. The step from on to locked leaves the button checked, so it emits nothing.
 */
#include "zavfunctionkeyboardbutton.h"

#include "picturenamecheck.h"

#include "defaultcominstance.h"
#include "duravo.h"
#include "logmodule.h"
#include "webaccess.h"
#include "zavxml.h"

#include <QNetworkRequest>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QXmlAttributes>

namespace {

const QString kFunctionKeyModule = QStringLiteral("Scenor");

} // namespace

ZAVFunctionKeyboardButton::ZAVFunctionKeyboardButton(QWidget *parent)
    : QPushButton(parent)
{
    setCheckable(true);
    // The key must not take the focus, or the input field being typed into would lose it.
    setFocusPolicy(Qt::NoFocus);
    QPushButton::setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setIconSize(QSize(32, 32));
    connect(this, &QPushButton::toggled, this, &ZAVFunctionKeyboardButton::slotToggled);
}

ZAVFunctionKeyboardButton::~ZAVFunctionKeyboardButton() = default;

void ZAVFunctionKeyboardButton::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                                   ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, mCaption))
        setText(tr(mCaption.toUtf8().constData()));
    ZAVXml::getAttribute(QStringLiteral("ic"), attributes, mPictureReference);
    ZAVXml::getAttribute(QStringLiteral("modifier"), attributes, mModifier);
}

void ZAVFunctionKeyboardButton::applyXMLCharacters(const QString &, const QString &, ObjectSettings *,
                                                   const QString &)
{
}

bool ZAVFunctionKeyboardButton::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString,
                                                 QObject *)
{
    return true;
}

void ZAVFunctionKeyboardButton::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    if (nodeName != getNodeName() || mPictureReference.isEmpty())
        return;
    // The reference is checked before either the local lookup or the web request uses it.
    if (!PictureNameCheck::checkAndLog(mPictureReference, objectName(), kFunctionKeyModule))
        return;
    const QIcon icon = GetDuravo()->createIcon(mPictureReference, QString());
    if (!icon.isNull()) {
        setIcon(icon);
        return;
    }
    WebAccess *web = GetDefaultComInstance()->getWebAccess();
    if (!web)
        return;
    // A unique connection keeps a repeated finishElement() from running the slot twice for one
    // answer.
    connect(web, &WebAccess::signalDataReceived, this, &ZAVFunctionKeyboardButton::slotPictureDataReceived,
            Qt::UniqueConnection);
    connect(web, &WebAccess::signalError, this, &ZAVFunctionKeyboardButton::slotPictureDataError,
            Qt::UniqueConnection);
    // Stored before the request starts, so that even an immediate answer is recognised. A newer
    // request replaces the id, and late answers to the older one are then ignored.
    mPictureRequest = QUuid::createUuid();
    web->requestFile(web->resolveUrl(QUrl(mPictureReference)), mPictureRequest, QNetworkRequest::PreferCache);
}

// Replaces Qt's plain toggle. Three clicks from off give state 1 checked, state 2 still checked
// with "locked" true, and state 0 unchecked.
void ZAVFunctionKeyboardButton::nextCheckState()
{
    setProperty("locked", false);
    if (mLockState == 0) {
        mLockState = 1;
        setChecked(true);
    } else if (mLockState == 1) {
        mLockState = 2;
        setProperty("locked", true);
    } else {
        mLockState = 0;
        setChecked(false);
    }
    // A style sheet does not react to a changed dynamic property by itself; polishing again makes
    // it evaluate "locked".
    style()->unpolish(this);
    style()->polish(this);
}

void ZAVFunctionKeyboardButton::slotToggled(bool xState)
{
    emit signalStateChanged(xState, mModifier);
}

void ZAVFunctionKeyboardButton::slotTryUncheck()
{
    // Only the state for one key ends here; a locked key stays on until it is clicked.
    if (mLockState != 1)
        return;
    mLockState = 0;
    setChecked(false);
}

void ZAVFunctionKeyboardButton::slotRefreshText()
{
    // Translates the stored source caption again, not the text on show, which is already a
    // translation.
    setText(tr(mCaption.toUtf8().constData()));
}

void ZAVFunctionKeyboardButton::slotPictureDataReceived(QUuid xRequestID, QUrl xUrl, QByteArray xData)
{
    if (mPictureRequest.isNull() || xRequestID != mPictureRequest)
        return;
    // Clearing the id makes the null test above drop a repeated answer.
    mPictureRequest = QUuid();
    QPixmap pixmap;
    if (pixmap.loadFromData(xData))
        setIcon(QIcon(pixmap));
    else
        ZAVLOG(ERROR, kFunctionKeyModule) << "FunctionKeyboardButton unable to load image : " << xUrl.toString();
}

void ZAVFunctionKeyboardButton::slotPictureDataError(QUuid xRequestID, QUrl xUrl,
                                                     QNetworkReply::NetworkError xNetworkError)
{
    // Failures of other requests are ignored; for its own, the key just keeps the icon it has.
    if (mPictureRequest.isNull() || xRequestID != mPictureRequest)
        return;
    mPictureRequest = QUuid();
    ZAVLOG(ERROR, kFunctionKeyModule) << "FunctionKeyboardButton unable to load image. " << xUrl.toString()
                                      << " | Reqest Error: " << int(xNetworkError);
}

KeyCaption::Fit ZAVFunctionKeyboardButton::captionFit() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return KeyCaption::fit(this, option);
}

void ZAVFunctionKeyboardButton::paintEvent(QPaintEvent *event)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // When KeyCaption declines to draw the key, the normal button painting takes over.
    if (!KeyCaption::paint(this, option))
        QPushButton::paintEvent(event);
}
