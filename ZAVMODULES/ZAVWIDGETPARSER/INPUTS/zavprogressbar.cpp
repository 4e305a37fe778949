/*
 * Turns the attributes of a host node into the range, text, look and value of a Qt progress bar.
 * The value is kept twice: the bar shows it limited to the maximum, while the private data records
 * the number exactly as the host sent it. The range has to be set before the value, because the
 * limit is taken from the maximum in force at that moment.
 */
#include "zavprogressbar.h"

#include "zavxml.h"

#include <QColor>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class ZAVProgressBarData
{
public:
    int value = 0;
};

ZAVProgressBar::ZAVProgressBar(QWidget *parent) : QProgressBar(parent), d(new ZAVProgressBarData)
{
    setMinimum(0);
    setMaximum(100);
    connect(this, &QProgressBar::valueChanged, this, &ZAVProgressBar::slotValueChanged);
}

ZAVProgressBar::~ZAVProgressBar()
{
    delete d;
}

void ZAVProgressBar::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                        ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    int number = 0;
    bool flag = false;
    QString text;
    // Numbers other than 1 and 2 leave the orientation as it is.
    if (ZAVXml::getAttribute(QStringLiteral("orientation"), attributes, number) && (number == 1 || number == 2))
        setOrientation(number == 1 ? Qt::Horizontal : Qt::Vertical);
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("s"), QStringLiteral("sel")}, attributes, flag))
        setProperty("setFocus", flag);
    if (ZAVXml::getAttribute(QStringLiteral("minV"), attributes, number))
        setMinimum(number);
    if (ZAVXml::getAttribute(QStringLiteral("maxV"), attributes, number))
        setMaximum(number);
    if (ZAVXml::getAttribute(QStringLiteral("textFormat"), attributes, text))
        setFormat(text);
    // Visible is the default, restored on each pass before the attribute can override it.
    setTextVisible(true);
    if (ZAVXml::getAttribute(QStringLiteral("textVisible"), attributes, flag))
        setTextVisible(flag);
    if (ZAVXml::getAttribute(QStringLiteral("invertedAppearance"), attributes, flag))
        setInvertedAppearance(flag);
    if (ZAVXml::getAttribute(QStringLiteral("value"), attributes, number)) {
        // Recorded before any limiting. With a maximum of 100 and a value of 150, getRecordedValue
        // gives 150 while the bar stands at 100: the first setValue fills it, and QProgressBar
        // ignores the second because 150 is out of range.
        d->value = number;
        if (number > maximum())
            setValue(maximum());
        setValue(number);
    }
    QColor colour;
    // Appended so that rules already in the style sheet survive; red, for example, adds a chunk
    // background of #ff0000.
    if (ZAVXml::getAttribute(QStringLiteral("chunkcolor"), attributes, colour) && colour.isValid())
        setStyleSheet(styleSheet() + QStringLiteral("QProgressBar::chunk{ background: %1; }").arg(colour.name()));
}

void ZAVProgressBar::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVProgressBar::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

// Setting the maximum emits valueChanged again, but the nested call finds the value equal to the
// maximum and stops there.
void ZAVProgressBar::slotValueChanged(int value)
{
    if (value > maximum())
        setValue(maximum());
}

int ZAVProgressBar::getRecordedValue() const
{
    return d->value;
}

QT_WARNING_POP
