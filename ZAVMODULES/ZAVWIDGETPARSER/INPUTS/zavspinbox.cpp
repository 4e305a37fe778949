/*
 * Shows a host number in a spin box and hands it back once it has changed. The XML attributes set
 * range, step and decimals and then the value; finishElement adds prefix and suffix and connects
 * slotValueChanged. event() notes the last key, mouse or wheel input, and slotValueChanged reads
 * that note to tell a step from typing. The field formatter's text travels through the shared data
 * object to textFromValue, which Qt calls when it writes the number into the edit.
 */
#include "zavspinbox.h"

#include "objectsettings.h"
#include "zavxml.h"

#include <QDomNode>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class ZAVSpinBoxData
{
public:
    double value = 0.0;
    bool changed = false;
    QString suffixText;
    QString prefixText;
    bool prefixSpace = true;
    bool suffixSpace = true;
    // textFromValue returns this as it stands while showFormattedText is set, whatever value it is
    // asked for, so it has to be renewed before setValue runs.
    QString formattedText;
    bool showFormattedText = false;
    // Type of the last mouse press, key press or wheel event, 0 before the first one; it stays
    // until the next such event.
    int lastEventType = 0;
    int lastKey = 0;
    int lastMouseButton = 0;
    bool connected = false;
};

ZAVSpinBox::ZAVSpinBox(QWidget *parent) : QDoubleSpinBox(parent), d(new ZAVSpinBoxData)
{
    setAlignment(Qt::AlignRight);
    setMinimum(0.0);
    setMaximum(100.0);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

ZAVSpinBox::~ZAVSpinBox()
{
    delete d;
}

bool ZAVSpinBox::event(QEvent *e)
{
    // The input is noted before the base class handles it, because the base may change the value
    // in there and slotValueChanged then reads the note.
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        d->lastEventType = e->type();
        d->lastMouseButton = static_cast<QMouseEvent *>(e)->button();
        break;
    case QEvent::KeyPress:
        d->lastEventType = e->type();
        d->lastKey = static_cast<QKeyEvent *>(e)->key();
        break;
    case QEvent::Wheel:
        d->lastEventType = e->type();
        break;
    default:
        break;
    }
    return QDoubleSpinBox::event(e);
}

QString ZAVSpinBox::textFromValue(double value) const
{
    if (d->showFormattedText)
        return d->formattedText;
    return QDoubleSpinBox::textFromValue(value);
}

void ZAVSpinBox::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                    ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName())
        return;
    applyFormatAttribute(attributes, settings, sessionId);
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    // Without any field type, the three lowest flags (1 + 2 + 4) are set.
    if (int(getFieldTypes()) == 0)
        setFieldTypes(FieldTypes(7));

    bool flag = false;
    double number = 0.0;
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("s"), QStringLiteral("sel")}, attributes, flag))
        setProperty("setFocus", flag);
    bool readOnly = ZAVObject::isReadOnly();
    ZAVXml::getAttribute(QStringLiteral("ro"), attributes, readOnly);
    setReadOnly(readOnly);
    if (readOnly)
        setFocusPolicy(Qt::ClickFocus);
    // The host can hand over a field as already changed; it is then returned even if the user does
    // not touch it.
    if (ZAVXml::getAttribute(QStringLiteral("MDT"), attributes, flag))
        d->changed = flag;
    // Range and decimals come before the value, as setValue clamps and rounds to them: with the
    // constructor's maximum of 100, a value of 250 would end at 100 if maxV were read later.
    if (ZAVXml::getAttribute(QStringLiteral("minV"), attributes, number))
        setMinimum(number);
    if (ZAVXml::getAttribute(QStringLiteral("maxV"), attributes, number))
        setMaximum(number);
    if (ZAVXml::getAttribute(QStringLiteral("step"), attributes, number))
        setSingleStep(number);
    ZAVXml::getAttribute(QStringLiteral("suffix"), attributes, d->suffixText);
    ZAVXml::getAttribute(QStringLiteral("prefix"), attributes, d->prefixText);
    if (ZAVXml::getAttribute(QStringLiteral("wrapping"), attributes, flag))
        setWrapping(flag);
    setDecimals(getDecimalDigitNumber());
    ZAVXml::getAttribute(QStringLiteral("prefixSpace"), attributes, d->prefixSpace);
    ZAVXml::getAttribute(QStringLiteral("suffixSpace"), attributes, d->suffixSpace);
    double value = 0.0;
    ZAVXml::getAttribute(QStringLiteral("value"), attributes, value);
    setHostValue(value);
}

void ZAVSpinBox::setHostValue(double value)
{
    d->value = value;
    QString text;
    // The text is put in place before setValue, which builds the shown text through textFromValue.
    if (setFormatedValue(value, text) && !getEditCode().isEmpty()) {
        d->formattedText = text;
        d->showFormattedText = true;
    }
    setValue(value);
}

void ZAVSpinBox::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                    const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

void ZAVSpinBox::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    // The connection waits for the end of the element, so that the first host value does not mark
    // the field as changed; the flag keeps a second call from connecting twice.
    if (!d->connected) {
        connect(this, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ZAVSpinBox::slotValueChanged);
        d->connected = true;
    }
    const QString language = settings ? settings->getLanguage() : QString();
    d->prefixText = resolveTranslation(d->prefixText, language);
    d->suffixText = resolveTranslation(d->suffixText, language);
    setPrefix(d->prefixSpace && !d->prefixText.isEmpty() ? d->prefixText + QLatin1Char(' ') : d->prefixText);
    setSuffix(d->suffixSpace && !d->suffixText.isEmpty() ? QLatin1Char(' ') + d->suffixText : d->suffixText);
}

void ZAVSpinBox::slotValueChanged(double value)
{
    d->changed = true;
    d->value = value;
    if (getEditCode().isEmpty())
        return;
    const bool stepped = d->lastEventType == QEvent::Wheel
                         || (d->lastEventType == QEvent::KeyPress
                             && (d->lastKey == Qt::Key_Up || d->lastKey == Qt::Key_Down))
                         || (d->lastEventType == QEvent::MouseButtonPress && d->lastMouseButton == Qt::LeftButton);
    if (stepped) {
        if (setFormatedValue(value, d->formattedText))
            d->showFormattedText = true;
        // Shows the formatted text of the new value.
        const bool blocked = blockSignals(true);
        // Signals are blocked here so that this call cannot enter the slot again.
        setValue(value);
        blockSignals(blocked);
        lineEdit()->setText(prefix() + textFromValue(value) + suffix());
    } else {
        // Typed input: the formatted text is renewed, but the edit is left alone, so that the
        // typing is not overwritten.
        setFormatedValue(value, d->formattedText);
    }
}

bool ZAVSpinBox::appendObjectData(QDomNode node, bool flag, QStringList &, ObjectSettings *, QString, QObject *)
{
    // Up to 15 significant digits without trailing zeros: 1234.50 goes out as 1234.5.
    if (flag && d->changed)
        ZAVXml::appendValue(ZAVXml::createElementOnce(node, getReturnFormatName()), getReturnFieldName(),
                            QString::number(value(), 'g', 15));
    return true;
}

bool ZAVSpinBox::isChanged() const
{
    return d->changed;
}

bool ZAVSpinBox::showsFormattedText() const
{
    return d->showFormattedText;
}

QString ZAVSpinBox::formattedText() const
{
    return d->formattedText;
}

QT_WARNING_POP
