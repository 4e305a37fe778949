/*
 * Keeps several definitions for one on-screen key and picks one by language and active modifiers.
 * The XML callbacks fill mDefinitions and queue picture references; finishElement() then resolves
 * the pictures and shows a first definition. Changes of language or modifiers go through
 * refreshKey(), which sets mActiveKey, and slotClicked() turns that definition into key events for
 * the focused widget. Pictures from the web are stored in their definitions as they arrive and
 * shown once none is pending.
 */
#include "zavkeyboardbutton.h"

#include "picturenamecheck.h"

#include "defaultcominstance.h"
#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "webaccess.h"
#include "zavxml.h"

#include <QApplication>
#include <QKeyEvent>
#include <QNetworkRequest>
#include <QPixmap>
#include <QRegExp>
#include <QStyleOptionButton>
#include <QXmlAttributes>

namespace {

const QString kKeyboardModule = QStringLiteral("Scenor");

// Language "de" with condition 1 gives "de1". Since refreshKey() builds the same text from the
// active modifiers, a condition has to equal their combined value: 3 matches only while bits 1 and
// 2 are both set.
QString definitionKey(const QString &language, int condition)
{
    return language + QString::number(condition);
}

} // namespace

ZAVKeyboardButton::ZAVKeyboardButton(QWidget *parent)
    : QPushButton(parent)
{
    // Without this a click would move the focus to the key itself, and slotClicked() would send
    // the events there instead of to the input field.
    setFocusPolicy(Qt::NoFocus);
    QPushButton::setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setIconSize(QSize(32, 32));
    connect(this, &QPushButton::clicked, this, &ZAVKeyboardButton::slotClicked);
}

ZAVKeyboardButton::~ZAVKeyboardButton() = default;

QSet<QString> ZAVKeyboardButton::getObjectNodeNames()
{
    return {QStringLiteral("Key")};
}

QVariantMap ZAVKeyboardButton::activeDefinition() const
{
    return definition(mActiveKey);
}

QVariantMap ZAVKeyboardButton::definition(const QString &key) const
{
    const auto it = mDefinitions.find(key);
    return it == mDefinitions.end() ? QVariantMap() : it->second;
}

QStringList ZAVKeyboardButton::definitionKeys() const
{
    QStringList keys;
    for (const auto &entry : mDefinitions)
        keys << entry.first;
    return keys;
}

// Lists references as written in the XML until finishElement() replaces them with resolved
// addresses for the web requests.
QStringList ZAVKeyboardButton::pendingPictures() const
{
    return mPendingPictures.keys();
}

void ZAVKeyboardButton::addPicture(const QString &reference, const QString &key)
{
    if (reference.isEmpty())
        return;
    if (!PictureNameCheck::checkAndLog(reference, objectName(), kKeyboardModule))
        return;
    // Several definitions may share one picture, so each reference keeps a list of the definitions
    // waiting for it and is loaded once for all of them.
    QStringList &waiting = mPendingPictures[reference];
    if (!waiting.contains(key))
        waiting << key;
}

// Handles two forms: each "Key" node adds one definition, while a "Key" attribute on the button's
// own node gives a single definition that serves any language.
void ZAVKeyboardButton::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                           ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == QLatin1String("Key")) {
        QString value;
        ZAVXml::getAttribute(QStringLiteral("value"), attributes, value);
        QString text = value;
        ZAVXml::getAttribute(QStringLiteral("T"), attributes, text);
        int condition = 0;
        ZAVXml::getAttribute(QStringLiteral("condition"), attributes, condition);
        QString language;
        ZAVXml::getAttribute(QStringLiteral("lang"), attributes, language);
        QString picture;
        ZAVXml::getAttribute(QStringLiteral("ic"), attributes, picture);
        setText(text);
        // Without a language only the caption is set: no definition is stored and no picture is
        // queued.
        if (language.isEmpty())
            return;
        const QString key = definitionKey(language, condition);
        // A later node with the same language and condition replaces the earlier definition.
        mDefinitions[key] = QVariantMap{{QStringLiteral("KeySequence"), value},
                                        {QStringLiteral("Text"), text},
                                        {QStringLiteral("Condition"), condition},
                                        {QStringLiteral("Language"), language}};
        addPicture(picture, key);
        return;
    }
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    ZAVXml::getAttribute(QStringLiteral("defaultLang"), attributes, mDefaultLanguage);
    QString single;
    if (ZAVXml::getAttribute(QStringLiteral("Key"), attributes, single)) {
        QString text = single;
        ZAVXml::getAttribute(QStringLiteral("T"), attributes, text);
        QString picture;
        ZAVXml::getAttribute(QStringList{QStringLiteral("Img"), QStringLiteral("Url"), QStringLiteral("ImgUrl")},
                             attributes, picture);
        // Making "Old" the default language lets the fallback in refreshKey() find "Old0" whatever
        // the current language is, as long as no modifier is active. It overrides a defaultLang
        // attribute read above.
        mDefaultLanguage = QStringLiteral("Old");
        const QString key = definitionKey(mDefaultLanguage, 0);
        mDefinitions[key] = QVariantMap{{QStringLiteral("KeySequence"), single},
                                        {QStringLiteral("Text"), text},
                                        {QStringLiteral("Condition"), 0},
                                        {QStringLiteral("Language"), mDefaultLanguage}};
        addPicture(picture, key);
    }
}

void ZAVKeyboardButton::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVKeyboardButton::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVKeyboardButton::finishElement(const QString &nodeName, ObjectSettings *settings, const QString &)
{
    if (nodeName != getNodeName())
        return;
    if (settings && !settings->getLanguage().isEmpty())
        mCurrentLanguage = settings->getLanguage();
    mWebAccess = GetDefaultComInstance()->getWebAccess();

    // Pictures available locally are settled here. The iterator advances only past entries that
    // stay, because erase() already returns the next one.
    for (auto it = mPendingPictures.begin(); it != mPendingPictures.end();) {
        const QIcon icon = GetDuravo()->createIcon(it.key(), QString());
        if (icon.isNull()) {
            ++it;
            continue;
        }
        for (const QString &key : it.value()) {
            auto found = mDefinitions.find(key);
            if (found != mDefinitions.end())
                found->second.insert(QStringLiteral("Icon"), icon);
        }
        it = mPendingPictures.erase(it);
    }

    if (!mPendingPictures.isEmpty() && mWebAccess) {
        connect(mWebAccess, &WebAccess::signalDataReceived, this, &ZAVKeyboardButton::slotPictureDataReceived,
                Qt::UniqueConnection);
        connect(mWebAccess, &WebAccess::signalError, this, &ZAVKeyboardButton::slotPictureDataError,
                Qt::UniqueConnection);
        // The table is rebuilt under resolved addresses, since the answers are matched by address.
        // Two references that resolve to the same address have their waiting definitions joined.
        const QHash<QString, QStringList> byReference = mPendingPictures;
        mPendingPictures.clear();
        QList<QUrl> addresses;
        for (auto it = byReference.cbegin(); it != byReference.cend(); ++it) {
            const QUrl address = mWebAccess->resolveUrl(QUrl(it.key()));
            mPendingPictures[address.toString()] += it.value();
            addresses << address;
        }
        // Requests start only after the table is complete; otherwise an early answer could find it
        // empty too soon and refresh the key before the other pictures are in.
        for (const QUrl &address : addresses)
            mWebAccess->requestFile(address, QUuid::createUuid(), QNetworkRequest::PreferCache);
    }
    // Shows the caption at once, even while pictures are still on their way.
    refreshKey(false);
}

void ZAVKeyboardButton::showDefinition(const QVariantMap &definition)
{
    setText(definition.value(QStringLiteral("Text")).toString());
    // A definition without an icon yields a null one, which removes the icon of the definition
    // shown before.
    setIcon(definition.value(QStringLiteral("Icon")).value<QIcon>());
}

// Tries the current language with the active modifiers first, then, after a language change only,
// a disabled preview, and last the default language. If nothing fits, the key keeps its last look
// but is disabled.
void ZAVKeyboardButton::refreshKey(bool languageChanged)
{
    const QString current = definitionKey(mCurrentLanguage, mActiveModifiers);
    if (mDefinitions.count(current)) {
        // Remembers the modifiers of the last exact match, for the preview after a language
        // change.
        mShownModifiers = mActiveModifiers;
        setEnabled(true);
        mActiveKey = current;
        showDefinition(mDefinitions.at(current));
        return;
    }
    mActiveKey.clear();
    const QString shown = definitionKey(mCurrentLanguage, mShownModifiers);
    // With "en0" and "de0" defined and modifier 1 active, switching from "en" to "de" finds no
    // "de1" but shows "de0" disabled. mActiveKey stays empty, so a click sends nothing.
    if (languageChanged && mDefinitions.count(shown)) {
        showDefinition(mDefinitions.at(shown));
        setEnabled(false);
        return;
    }
    const QString fallback = definitionKey(mDefaultLanguage, mActiveModifiers);
    if (mDefinitions.count(fallback)) {
        mActiveKey = fallback;
        showDefinition(mDefinitions.at(fallback));
        setEnabled(true);
        return;
    }
    setEnabled(false);
}

QKeySequence ZAVKeyboardButton::parseKeySequence(const QString &text)
{
    // QRegExp matches leftmost-longest: a lone digit takes the first branch, a longer number the
    // second.
    QRegExp pattern(QStringLiteral(
        "(\\d)|((0x)?(\\d+)(?:#SEP#(0x)?(\\d+))?(?:#SEP#(0x)?(\\d+))?(?:#SEP#(0x)?(\\d+))?)|(.+)"));
    pattern.indexIn(text, 0);
    // A lone digit is the character on the key, not a key code: "7" is the 7 key, while "65" is
    // code 65, the letter A.
    if (!pattern.cap(1).isEmpty())
        return QKeySequence(pattern.cap(1));
    if (!pattern.cap(11).isEmpty())
        return QKeySequence(pattern.cap(11), QKeySequence::NativeText);
    int codes[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        // Captures 3 to 10 are four pairs of an optional 0x prefix and a number: i = 0 reads 3 and
        // 4, i = 3 reads 9 and 10. With the prefix, "41" becomes 65.
        const QString number = pattern.cap(4 + 2 * i);
        const bool hex = !pattern.cap(3 + 2 * i).isEmpty();
        codes[i] = number.isEmpty() ? 0 : number.toInt(nullptr, hex ? 16 : 10);
    }
    // A code of 0 marks an unused place, so count() stops at the first one. A number too large for
    // an int also becomes 0.
    return QKeySequence(codes[0], codes[1], codes[2], codes[3]);
}

void ZAVKeyboardButton::slotClicked()
{
    if (mActiveKey.isEmpty() || !mDefinitions.count(mActiveKey))
        return;
    // The on-screen keys refuse the focus, so this is still the widget the user was typing in.
    QWidget *target = QApplication::focusWidget();
    const QKeySequence sequence =
        parseKeySequence(mDefinitions.at(mActiveKey).value(QStringLiteral("KeySequence")).toString());
    if (!target)
        return;
    for (int i = 0; i < sequence.count(); ++i) {
        const int code = sequence[i];
        QString text;
        // Space needs its own case because its portable text is the word "Space". Codes from
        // 0x1000000 up are Qt's special keys, such as Escape; their text stays empty so that their
        // names are not typed.
        if (code == Qt::Key_Space)
            text = QStringLiteral(" ");
        else if (code < 0x1000000)
            text = QKeySequence(code).toString(QKeySequence::PortableText);
        // The event queue takes ownership of both events and delivers them later, the press before
        // the release.
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, code, Qt::NoModifier, text, false, 1));
        QCoreApplication::postEvent(target,
                                    new QKeyEvent(QEvent::KeyRelease, code, Qt::NoModifier, text, false, 1));
    }
}

void ZAVKeyboardButton::slotPictureDataReceived(QUuid, QUrl xUrl, QByteArray xData)
{
    const QString address = xUrl.toString();
    // Matching goes by address, not by request id, so an answer to another key's request for the
    // same picture serves this key too.
    if (!mPendingPictures.contains(address))
        return;
    // Taking the entry out makes a second answer for the same address have no effect.
    const QStringList waiting = mPendingPictures.take(address);
    QPixmap pixmap;
    if (pixmap.loadFromData(xData)) {
        const QIcon icon(pixmap);
        for (const QString &key : waiting) {
            auto found = mDefinitions.find(key);
            if (found != mDefinitions.end())
                found->second.insert(QStringLiteral("Icon"), icon);
        }
    } else {
        ZAVLOG(ERROR, kKeyboardModule) << "KeyboardButton unable to load image : " << address;
    }
    // The key is redrawn only when the last picture is settled, whether it loaded or not.
    if (mPendingPictures.isEmpty())
        refreshKey(false);
}

void ZAVKeyboardButton::slotPictureDataError(QUuid, QUrl xUrl, QNetworkReply::NetworkError xNetworkError)
{
    const QString address = xUrl.toString();
    if (!mPendingPictures.contains(address))
        return;
    ZAVLOG(ERROR, kKeyboardModule) << "KeyboardButton unable to load image. " << address << " | Reqest Error: "
                                   << int(xNetworkError);
    mPendingPictures.remove(address);
    // Pictures that arrived before this failure are shown now.
    if (mPendingPictures.isEmpty())
        refreshKey(false);
}

void ZAVKeyboardButton::slotSetFunctionKey(bool xActivate, int xModifier)
{
    // Modifiers are bits and add up: switching on 1 and 2 gives 3, and switching off 1 leaves 2.
    if (xActivate)
        mActiveModifiers |= xModifier;
    else
        mActiveModifiers &= ~xModifier;
    refreshKey(false);
}

void ZAVKeyboardButton::slotSetLanguage(QString xLanguage)
{
    mCurrentLanguage = xLanguage;
    // Passing true allows the disabled preview, so the key already shows the new language when no
    // definition fits the active modifiers.
    refreshKey(true);
}

// Starts from the same style option as paintEvent(), so the reported fit belongs to the key's
// present size and state.
KeyCaption::Fit ZAVKeyboardButton::captionFit() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return KeyCaption::fit(this, option);
}

void ZAVKeyboardButton::paintEvent(QPaintEvent *event)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!KeyCaption::paint(this, option))
        QPushButton::paintEvent(event);
}
