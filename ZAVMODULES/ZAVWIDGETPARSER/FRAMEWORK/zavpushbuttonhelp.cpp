/*
 * Keeps the state of a host button and turns a click into return data. applyButtonAttributes()
 * fills the private record from the XML attributes; later the helper's slot or a direct call runs
 * click(), which sets the clicked mark. appendButtonData() reads that mark, the type and the
 * caller's flag to choose between the button value, the default value and nothing. No code here
 * takes the mark back, so a button once clicked stays clicked for the life of the object.
 */
#include "zavpushbuttonhelp.h"

#include "duravo.h"
#include "objectsettings.h"
#include "zavconfig.h"
#include "zavxml.h"

#include <QRegExp>
#include <QXmlAttributes>

// Mutes deprecation warnings, for Qt classes such as QRegExp, up to the QT_WARNING_POP at the end;
// the two must stay paired.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class ZAVPushButtonHelpPrivate
{
public:
    // Not deleted with this record: the mix-in's destructor hands it to deleteLater().
    ZAVPushButtonHelp_Helper *helper = nullptr;
    QString defaultValue = QStringLiteral("0");
    QString buttonValue = QStringLiteral("1");
    QString buttonName;
    int type = ZAVPushButtonHelp::CA;
    QString shortcut;
    int errorState = 0;
    QString link;
    bool showShortcut = false;
    // Matters only for an unclicked AB button; with false ("retpval") such a button writes nothing
    // instead of its default value.
    bool sendDefaultValue = true;
    bool clicked = false;
    bool doNotSend = false;
    // Holds the raw "fix" number; the accessors reduce it to 0 or 1 and turn it round.
    int fixed = 0;
    QString menuNumber;
    QString logId;
};

ZAVPushButtonHelp_Helper::ZAVPushButtonHelp_Helper(ZAVPushButtonHelp *help) : mHelp(help) {}

ZAVPushButtonHelp_Helper::~ZAVPushButtonHelp_Helper() = default;

void ZAVPushButtonHelp_Helper::slotClientClick()
{
    // The pointer is null once the mix-in has been destroyed while the helper still waits for its
    // deferred deletion.
    if (mHelp)
        mHelp->click();
}

ZAVPushButtonHelp::ZAVPushButtonHelp() : d(new ZAVPushButtonHelpPrivate)
{
    d->helper = new ZAVPushButtonHelp_Helper(this);
}

ZAVPushButtonHelp::~ZAVPushButtonHelp()
{
    // A click being delivered to the helper may still be on the stack: the helper goes later and
    // no longer reaches this mix-in.
    d->helper->mHelp = nullptr;
    d->helper->deleteLater();
}

QString ZAVPushButtonHelp::getButtonValue() const
{
    return d->buttonValue;
}

QString ZAVPushButtonHelp::getDefaultValue() const
{
    return d->defaultValue;
}

QString ZAVPushButtonHelp::getButtonName() const
{
    return d->buttonName;
}

void ZAVPushButtonHelp::setButtonName(const QString &name)
{
    d->buttonName = name;
}

QString ZAVPushButtonHelp::getMenuNumber() const
{
    return d->menuNumber;
}

void ZAVPushButtonHelp::setMenuNumber(const QString &number)
{
    d->menuNumber = number;
}

bool ZAVPushButtonHelp::hasMenuNumber() const
{
    return !d->menuNumber.isEmpty();
}

int ZAVPushButtonHelp::getButtonType() const
{
    return d->type;
}

void ZAVPushButtonHelp::setButtonType(int type)
{
    d->type = type;
}

bool ZAVPushButtonHelp::isTransmittingType() const
{
    return d->type == CF || d->type == OB || d->type == AB;
}

bool ZAVPushButtonHelp::getDoNotSendReturnData() const
{
    return d->doNotSend;
}

void ZAVPushButtonHelp::setDoNotSendReturnData(bool doNotSend)
{
    d->doNotSend = doNotSend;
}

int ZAVPushButtonHelp::getNoFixedBtn() const
{
    return d->fixed ? 0 : 1;
}

// Only zero or non-zero counts: setNoFixedBtn(5) stores fixed 0, and getNoFixedBtn() then gives 1,
// not 5.
void ZAVPushButtonHelp::setNoFixedBtn(int noFixed)
{
    d->fixed = noFixed ? 0 : 1;
}

QString ZAVPushButtonHelp::getShortcut() const
{
    return d->shortcut;
}

bool ZAVPushButtonHelp::getShowShortcut() const
{
    return d->showShortcut;
}

void ZAVPushButtonHelp::setShowShortcut(bool show)
{
    d->showShortcut = show;
}

int ZAVPushButtonHelp::getErrorState() const
{
    return d->errorState;
}

void ZAVPushButtonHelp::setErrorState(int state)
{
    d->errorState = state;
}

QString ZAVPushButtonHelp::getLink() const
{
    return d->link;
}

bool ZAVPushButtonHelp::getSendDefaultValue() const
{
    return d->sendDefaultValue;
}

bool ZAVPushButtonHelp::isClicked() const
{
    return d->clicked;
}

void ZAVPushButtonHelp::click()
{
    // Set before the link is tried, so the button counts as clicked even when mayOpenLink()
    // refuses or the link is empty.
    d->clicked = true;
    if (d->type == LN && !d->link.isEmpty() && mayOpenLink(d->link))
        GetDuravo()->openUrlByDesktopService(d->link, d->logId);
}

// The base class allows every link; the restriction is left to overriding classes.
bool ZAVPushButtonHelp::mayOpenLink(const QString &) const
{
    return true;
}

QObject *ZAVPushButtonHelp::getHelper() const
{
    return d->helper;
}

bool ZAVPushButtonHelp::appendButtonData(QDomNode node, bool flag, int record, const QString &format,
                                         const QString &field)
{
    // An unclicked button gets past this test only as type AB with flag set. With flag true, an
    // unclicked CF button leaves here, while an unclicked AB button with untouched defaults goes
    // on to write "0".
    if (!d->clicked && !(d->type == AB && flag))
        return true;
    if (d->type == OB)
        return true;
    if (field.isEmpty())
        return true;
    QString value;
    // The click outranks flag: a clicked AB button returns its button value, "1" by default, even
    // when asked with flag.
    if (d->clicked)
        value = d->buttonValue;
    else if (d->sendDefaultValue)
        value = d->defaultValue;
    else
        return true;

    // A button without a format name writes straight below the node.
    QDomNode target = format.isEmpty() ? node : QDomNode(ZAVXml::createElementOnce(node, format));
    // Any negative record number skips this level. With format "FMT", record 2, field "X" and
    // value "1", the value goes to X below the Record with R=2, which itself sits below FMT; with
    // an empty format the Record hangs directly below the node.
    if (record > -1) {
        QDomElement recordElement = ZAVXml::createElement(target, QStringLiteral("Record"));
        recordElement.setAttribute(QStringLiteral("R"), record);
        target = recordElement;
    }
    ZAVXml::appendValue(target, field, value);
    return true;
}

void ZAVPushButtonHelp::applyButtonAttributes(const QString &, const QXmlAttributes &attributes,
                                              ObjectSettings *settings, const QString &logId)
{
    d->logId = logId;
    // Must come before the type is read, because an OB or BA button takes its name from this
    // value.
    ZAVXml::getAttribute(QStringList{QStringLiteral("aval"), QStringLiteral("buttonValue")}, attributes,
                         d->buttonValue);
    QString type;
    if (ZAVXml::getAttribute(QStringLiteral("type"), attributes, type)) {
        if (type == QLatin1String("CA")) {
            d->type = CA;
        } else if (type == QLatin1String("CF")) {
            d->type = CF;
        } else if (type == QLatin1String("OB") || type == QLatin1String("BA")) {
            d->type = OB;
            d->buttonName = d->buttonValue;
        } else if (type == QLatin1String("AB")) {
            d->type = AB;
        } else if (type == QLatin1String("LN")) {
            d->type = LN;
        } else {
            // An unknown type text falls back to CA, while a missing attribute keeps the type set
            // before.
            d->type = CA;
        }
    }
    ZAVXml::getAttribute(QStringList{QStringLiteral("pval"), QStringLiteral("defaultValue")}, attributes,
                         d->defaultValue);
    QString state;
    // Only the text "error" has an effect; another state does not clear an error state that is
    // already set.
    if (ZAVXml::getAttribute(QStringLiteral("state"), attributes, state) && state == QLatin1String("error"))
        d->errorState = 1;
    ZAVXml::getAttribute(QStringLiteral("shortcut"), attributes, d->shortcut);
    ZAVXml::getAttribute(QStringLiteral("showShortcut"), attributes, d->showShortcut);
    ZAVXml::getAttribute(QStringLiteral("retpval"), attributes, d->sendDefaultValue);
    // Has to follow the type: a link overrides it, so type="CF" together with lnk ends as LN and
    // isTransmittingType() answers false.
    if (ZAVXml::getAttribute(QStringLiteral("lnk"), attributes, d->link))
        d->type = LN;

    bool shortText = false;
    bool symbolicIcons = false;
    // Without settings or an instance config both switches stay false, which makes the shortcut
    // visible below.
    if (settings && settings->getInstanceConfig()) {
        ZAVConfig *config = settings->getInstanceConfig();
        shortText = config->valueDefault(QStringLiteral("Styles/Objects/Control/ShortText"), false).toBool();
        symbolicIcons = config->valueDefault(QStringLiteral("ShowSymbolicIcons"), false).toBool();
    }
    // The attribute showShortcut="false" survives only when ShortText is on and the button is not
    // an OB or AB button with symbolic icons; otherwise it is overridden here.
    if (!shortText)
        d->showShortcut = true;
    else if ((d->type == OB || d->type == AB) && symbolicIcons)
        d->showShortcut = true;

    // Read through a local that starts as false, so a missing attribute resets what
    // setDoNotSendReturnData() stored earlier.
    bool doNotSend = false;
    ZAVXml::getAttribute(QStringLiteral("DoNotSendReturnData"), attributes, doNotSend);
    d->doNotSend = doNotSend;
    ZAVXml::getAttribute(QStringLiteral("fix"), attributes, d->fixed);
}

QList<QKeySequence> ZAVPushButtonHelp::getShortcutList(const QString &shortcut)
{
    // exactMatch() needs the whole text to fit, so "F25" or "Ctrl+F1" is left to the general
    // parsing at the end.
    static const QRegExp functionKey(QStringLiteral("F([1-9]|1[0-9]|2[0-4])"));
    if (functionKey.exactMatch(shortcut)) {
        const int number = functionKey.cap(1).toInt();
        if (number <= 12)
            return {QKeySequence(Qt::Key_F1 + number - 1)};
        // F13 gives Shift+F1 (offset 13 - 13 = 0) and F13 itself (offset 12); F24 gives Shift+F12
        // and F24.
        return {QKeySequence(Qt::SHIFT + Qt::Key_F1 + number - 13), QKeySequence(Qt::Key_F1 + number - 1)};
    }
    if (shortcut == QLatin1String("ENTER"))
        return {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
    const QKeySequence sequence = QKeySequence::fromString(shortcut, QKeySequence::PortableText);
    // An empty text ends here with an empty list, so callers must not count on a first entry.
    if (sequence.isEmpty())
        return {};
    return {sequence};
}

QT_WARNING_POP
