/*
 * Keeps the host's number in ZAVSliderData beside the value of QSlider, which is limited to the
 * range. applyXMLAttributes records the number, finishElement connects valueChanged so that later
 * movements overwrite it, and appendObjectData returns the recorded number if the changed flag is
 * set. The signal is connected only at the end of the element, so that setting the host's value
 * while it is first read does not count as a change.
 */
#include "zavslider.h"

#include "objectsettings.h"
#include "zavxml.h"

#include <QDomNode>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class ZAVSliderData
{
public:
    int value = 0;
    bool changed = false;
    bool connected = false;
};

ZAVSlider::ZAVSlider(QWidget *parent) : QSlider(parent), d(new ZAVSliderData)
{
    setMinimum(0);
    setMaximum(100);
}

ZAVSlider::~ZAVSlider()
{
    delete d;
}

void ZAVSlider::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                   ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName())
        return;
    applyFormatAttribute(attributes, settings, sessionId);
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    int number = 0;
    bool flag = false;
    if (ZAVXml::getAttribute(QStringLiteral("orientation"), attributes, number) && (number == 1 || number == 2))
        setOrientation(number == 1 ? Qt::Horizontal : Qt::Vertical);
    // Positions 4 and 5 are mapped to 1 and 2, which Qt uses for both above and left, and for both
    // below and right; the check then admits only the enum's values 0 to 3.
    if (ZAVXml::getAttribute(QStringLiteral("tickPos"), attributes, number)) {
        if (number == 4)
            number = 1;
        else if (number == 5)
            number = 2;
        if (number >= 0 && number <= 3)
            setTickPosition(QSlider::TickPosition(number));
    }
    if (ZAVXml::getAttribute(QStringLiteral("tickInterval"), attributes, number))
        setTickInterval(number);
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("s"), QStringLiteral("sel")}, attributes, flag))
        setProperty("setFocus", flag);
    if (ZAVXml::getAttribute(QStringLiteral("ro"), attributes, flag) && flag) {
        setEnabled(false);
        setFocusPolicy(Qt::ClickFocus);
    }
    if (ZAVXml::getAttribute(QStringLiteral("MDT"), attributes, flag))
        d->changed = flag;
    // The range is set before the value, because setValue limits to it: with 0 to 100 a value of
    // 150 shows as 100, while d->value keeps 150.
    if (ZAVXml::getAttribute(QStringLiteral("minV"), attributes, number))
        setMinimum(number);
    if (ZAVXml::getAttribute(QStringLiteral("maxV"), attributes, number))
        setMaximum(number);
    if (ZAVXml::getAttribute(QStringLiteral("step"), attributes, number))
        setSingleStep(number);
    if (ZAVXml::getAttribute(QStringLiteral("value"), attributes, number)) {
        d->value = number;
        setValue(number);
    }
}

void ZAVSlider::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                   const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

void ZAVSlider::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    // The flag keeps a second finishElement from connecting the slot twice.
    if (!d->connected) {
        connect(this, &QSlider::valueChanged, this, &ZAVSlider::slotValueChanged);
        d->connected = true;
    }
    QSlider::setToolTip(resolveTranslation(toolTip(), settings ? settings->getLanguage() : QString()));
}

bool ZAVSlider::appendObjectData(QDomNode node, bool flag, QStringList &, ObjectSettings *, QString, QObject *)
{
    if (flag && d->changed)
        ZAVXml::appendValue(ZAVXml::createElementOnce(node, getReturnFormatName()), getReturnFieldName(),
                            QString::number(d->value));
    return true;
}

void ZAVSlider::slotValueChanged(int value)
{
    d->changed = true;
    d->value = value;
}

// Lowering the maximum below the current value moves the slider: with 80 and a new maximum of 50
// Qt emits valueChanged(50), and once the slot is connected the field counts as changed.
void ZAVSlider::slotSetMaximumValue(int value)
{
    setMaximum(value);
}

int ZAVSlider::getRecordedValue() const
{
    return d->value;
}

bool ZAVSlider::isChanged() const
{
    return d->changed;
}

QT_WARNING_POP
