/*
 * Turns the XML attributes of a host element into calls on the SVG dial gauge it derives from, and
 * keeps no state of its own. Skin and needle geometry are set first, then the range, the value and
 * the overlay.
 */
#include "zavsvgdialgauge.h"

#include "zavxml.h"

#include <QLocale>
#include <QXmlAttributes>

namespace {

// A number in the C locale; a text that is no number gives 0.
double number(const QString &text)
{
    // The C locale keeps the decimal point independent of the user's settings, and trimming lets a
    // padded " 12.5 " count as 12.5.
    return QLocale::c().toDouble(text.trimmed());
}

} // namespace

ZAVSvgDialGauge::ZAVSvgDialGauge(QWidget *parent) : QtSvgDialGauge(parent)
{
}

ZAVSvgDialGauge::~ZAVSvgDialGauge() = default;

void ZAVSvgDialGauge::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                         ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != QLatin1String("Data") && nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    QString type;
    if (!ZAVXml::getAttribute(QStringLiteral("Type"), attributes, type)) {
        setNeedleOrigin(0.486, 0.466);
        setStartAngle(-130);
        setEndAngle(133);
        setSkin(QStringLiteral("Tachometer"));
    } else if (type.startsWith(QLatin1String("Thermometer"))) {
        // Origin and angles belong to the picture of the skin, so they change together with it.
        // Only the beginning of the type picks the geometry, while setSkin() gets the whole text.
        // A skin family whose needle sits elsewhere needs a branch of its own before the last one,
        // which takes any other type.
        setNeedleOrigin(0.456, 0.459);
        setStartAngle(-90);
        setEndAngle(150);
        setSkin(type);
    } else if (type.startsWith(QLatin1String("Amperemeter"))) {
        setNeedleOrigin(0.5, 0.8359659);
        setStartAngle(-42);
        setEndAngle(42);
        setSkin(type);
    } else {
        setNeedleOrigin(0.486, 0.466);
        setStartAngle(-130);
        setEndAngle(133);
        setSkin(type);
    }

    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("MinValue"), attributes, text))
        setMinimum(number(text));
    text.clear();
    if (ZAVXml::getAttribute(QStringLiteral("MaxValue"), attributes, text))
        setMaximum(number(text));
    text.clear();
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("value"), QStringLiteral("Value")}, attributes, text))
        setValue(number(text));
    // The initial value is not applied by itself: without the attribute the overlay stays as it
    // was.
    bool overlay = true;
    if (ZAVXml::getAttribute(QStringLiteral("showOverlay"), attributes, overlay))
        setShowOverlay(overlay);
}

void ZAVSvgDialGauge::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &)
{
}

bool ZAVSvgDialGauge::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVSvgDialGauge::finishElement(const QString &, ObjectSettings *, const QString &)
{
}

void ZAVSvgDialGauge::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}
