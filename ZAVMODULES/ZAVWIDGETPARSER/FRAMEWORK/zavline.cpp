/*
 * Draws a separator by setting the shape, shadow and margins of a QFrame. The constructor sets a
 * plain horizontal line, and applyXMLAttributes changes it in a fixed order: common attributes,
 * offset, type, then the single frame values, so that the later ones can override what the type
 * chose. The remaining methods have nothing to return or translate.
 */
#include "zavline.h"

#include "zavxml.h"

#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

ZAVLine::ZAVLine(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Plain);
    setMidLineWidth(1);
    setLineWidth(1);
}

ZAVLine::~ZAVLine() = default;

void ZAVLine::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                 ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    int number = 0;
    // Must be read before "type", which uses the offset as a margin. With "frameOffset" 5 a line
    // of type "l" gets a left margin of 5; without the attribute it gets 3.
    if (ZAVXml::getAttribute(QStringLiteral("frameOffset"), attributes, number))
        mFrameOffset = number;
    QString type;
    if (ZAVXml::getAttribute(QStringLiteral("type"), attributes, type)) {
        if (type == QLatin1String("h") || type == QLatin1String("horizontal")) {
            setFrameShape(QFrame::HLine);
        } else if (type == QLatin1String("v") || type == QLatin1String("vertical")) {
            setFrameShape(QFrame::VLine);
        } else {
            QMargins margins;
            if (type == QLatin1String("l") || type == QLatin1String("left"))
                margins.setLeft(mFrameOffset);
            else if (type == QLatin1String("t") || type == QLatin1String("top"))
                margins.setTop(mFrameOffset);
            else if (type == QLatin1String("r") || type == QLatin1String("right"))
                margins.setRight(mFrameOffset);
            else if (type == QLatin1String("b") || type == QLatin1String("bottom"))
                margins.setBottom(mFrameOffset);
            else
                type.clear();
            // An unknown type was cleared above and leaves shape and margins as they were.
            // setFrameStyle sets shape and shadow together, so "frameShadow" has to be applied
            // after it.
            if (!type.isEmpty()) {
                setFrameStyle(QFrame::Box);
                setContentsMargins(margins);
            }
        }
    }
    if (ZAVXml::getAttribute(QStringLiteral("frameShape"), attributes, number))
        setFrameShape(static_cast<QFrame::Shape>(number));
    if (ZAVXml::getAttribute(QStringLiteral("frameShadow"), attributes, number))
        setFrameShadow(static_cast<QFrame::Shadow>(number));
    if (ZAVXml::getAttribute(QStringLiteral("lineWidth"), attributes, number))
        setLineWidth(number);
    if (ZAVXml::getAttribute(QStringLiteral("midLineWidth"), attributes, number))
        setMidLineWidth(number);
}

void ZAVLine::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVLine::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    // True means that the line does not refuse the request; nothing is added to the node.
    return true;
}

void ZAVLine::finishElement(const QString &, ObjectSettings *, const QString &) {}

int ZAVLine::getFrameOffset() const
{
    return mFrameOffset;
}

void ZAVLine::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

QT_WARNING_POP
