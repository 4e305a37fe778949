/*
 * Offers a fixed list of colours and returns the picked one to the host. The constructor fills the
 * list, with each colour kept under the decoration role; selection, tooltip, painting and return
 * data all read it from there. Attributes are only stored while the element is parsed, and
 * finishElement applies the preset and then starts listening for changes. From then on a change
 * sets the modified flag, without which appendObjectData writes nothing.
 */
#include "zavcolorcombobox.h"

#include "zavxml.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// For example "red : #FF0000".
QString colorToolTip(const QString &text, const QColor &color)
{
    return QStringLiteral("%1 : %2").arg(text, color.name().toUpper());
}

} // namespace

class ZAVColorComboBoxPrivate
{
public:
    // Set by "MDT" or by a change of selection; appendObjectData returns nothing while it is
    // false.
    bool modified = false;
    bool autoSend = false;
    // Number of characters of "#rrggbb" to return; negative means no cut.
    int size = -1;
    QString presetColor;
    // Keeps a second finishElement from connecting the change slot again, which would run it twice
    // per change.
    bool changeConnected = false;
};

ZAVColorComboBox::ZAVColorComboBox(QWidget *parent) : QComboBox(parent), d(new ZAVColorComboBoxPrivate)
{
    setEditable(false);
    const QStringList names = QColor::colorNames();
    for (const QString &name : names) {
        const QColor color(name);
        addItem(name);
        setItemData(count() - 1, color, Qt::DecorationRole);
        setItemData(count() - 1, colorToolTip(name, color), Qt::ToolTipRole);
    }
    // The usual host colours come first, in this order from the top.
    const struct
    {
        QString text;
        QColor color;
        QString toolTip;
    } top[] = {
        {QStringLiteral("magenta"), QColor(Qt::magenta), QString()},
        {QStringLiteral("cyan"), QColor(Qt::cyan), QString()},
        {QStringLiteral("yellow"), QColor(Qt::yellow), QString()},
        {QStringLiteral("yellow (hight contrast)"), QColor(QStringLiteral("#B1B700")),
         QStringLiteral("yellow (hight contrast) : #B1B700")},
        {QStringLiteral("green"), QColor(QStringLiteral("green")), QString()},
        {QStringLiteral("red"), QColor(Qt::red), QString()},
        {QCoreApplication::translate("ZAVColorComboBox", "blue"), QColor(Qt::blue), QString()},
    };
    // Inserting at row 0 pushes the earlier rows down, so the table ends up reversed: blue is
    // highest and magenta lowest of these seven.
    for (const auto &entry : top) {
        insertItem(0, entry.text);
        setItemData(0, entry.color, Qt::DecorationRole);
        setItemData(0, entry.toolTip.isEmpty() ? colorToolTip(entry.text, entry.color) : entry.toolTip,
                    Qt::ToolTipRole);
    }
    // The blank entry ends up above all colours. It has no decoration colour, so reading its
    // colour gives an invalid QColor, which appendObjectData returns as an empty value.
    insertItem(0, QString());
    setItemData(0, 0, Qt::BackgroundRole);
    // QComboBox selects the first row added to an empty box by itself; this takes that selection
    // back.
    setCurrentIndex(-1);
}

ZAVColorComboBox::~ZAVColorComboBox() = default;

void ZAVColorComboBox::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                          ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    // Elements other than the box's own reach the translation part above but must not change the
    // settings below.
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    if (ZAVObject::isReadOnly())
        setEnabled(false);
    bool flag = false;
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("sel"), QStringLiteral("s")}, attributes, flag))
        setProperty("setFocus", flag);
    if (ZAVXml::getAttribute(QStringLiteral("ro"), attributes, flag) && flag) {
        setEnabled(false);
        setFocusPolicy(Qt::ClickFocus);
    }
    // With "MDT" set, the box counts as modified from the start, so the preset goes back even if
    // the user changes nothing.
    if (ZAVXml::getAttribute(QStringLiteral("MDT"), attributes, flag))
        d->modified = flag;
    if (ZAVXml::getAttribute(QStringLiteral("auto"), attributes, flag))
        d->autoSend = flag;
    ZAVXml::getAttribute(QStringLiteral("sz"), attributes, d->size);
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, text))
        d->presetColor = text.trimmed();
}

void ZAVColorComboBox::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

void ZAVColorComboBox::finishElement(const QString &, ObjectSettings *, const QString &)
{
    // The preset is selected before the slot is connected, so on the first run this selection
    // neither marks the box as modified nor triggers a request.
    setCurrentColor(d->presetColor);
    if (!d->changeConnected) {
        connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &ZAVColorComboBox::slotCurrentIndexChanged);
        d->changeConnected = true;
    }
    // Leaves room for the swatch of paintEvent, which starts at x = 5 and is 15 wide, so the text
    // begins to the right of it.
    setPaddingLeft(25);
}

void ZAVColorComboBox::setCurrentColor(QString color)
{
    // A colour name and "#rrggbb" are both accepted, since colours and not texts are compared:
    // "#0000ff" selects the "blue" entry near the top. A text that is no colour leaves the index
    // at -1 and clears the selection.
    QColor wanted;
    wanted.setNamedColor(color);
    int index = -1;
    if (wanted.isValid()) {
        for (int i = 0; i < count(); ++i) {
            if (itemData(i, Qt::DecorationRole).value<QColor>() == wanted) {
                index = i;
                break;
            }
        }
    }
    setCurrentIndex(index);
}

void ZAVColorComboBox::setPaddingLeft(int pixels)
{
    // Must stay identical to the beginning of the rule below, or an earlier rule is not found
    // again and each call adds another one.
    static const QString head = QStringLiteral("ZAVColorComboBox{padding-left:");
    const QString rule = QStringLiteral("ZAVColorComboBox{padding-left:  %1px;}").arg(pixels);
    QString sheet = styleSheet();
    // An earlier rule is replaced in place, from its head through the closing ";}" (hence end +
    // 2), and the rest of the style sheet is kept.
    const int start = sheet.indexOf(head);
    const int end = start >= 0 ? sheet.indexOf(QLatin1String(";}"), start) : -1;
    if (start >= 0 && end >= 0)
        sheet.replace(start, end + 2 - start, rule);
    else
        sheet += rule;
    setStyleSheet(sheet);
}

void ZAVColorComboBox::slotCurrentIndexChanged(int index)
{
    // Clearing the selection is not a change to send back, so the modified flag and the tooltip
    // stay as they are.
    if (index < 0)
        return;
    const QColor color = itemData(index, Qt::DecorationRole).value<QColor>();
    QComboBox::setToolTip(QStringLiteral("%1 : %2").arg(itemText(index), color.isValid()
                                                                              ? color.name().toUpper()
                                                                              : QStringLiteral("#000000")));
    // Set before the signal, because a directly connected receiver that collects the return data
    // would otherwise find the box unmodified.
    d->modified = true;
    if (d->autoSend)
        emit triggerDisplayRequest(NormalRequest);
}

// Adds the colour under the return field name, inside an element named after the return format if
// there is one. It reports success on every path, so this box never stops a request.
bool ZAVColorComboBox::appendObjectData(QDomNode node, bool flag, QStringList &, ObjectSettings *, QString,
                                        QObject *)
{
    if (!flag || !d->modified)
        return true;
    const QString format = getReturnFormatName();
    const QString field = getReturnFieldName();
    if (field.isEmpty())
        return true;
    QDomNode parent = format.isEmpty() ? node : QDomNode(ZAVXml::createElementOnce(node, format));
    // No selection and the blank entry both give an invalid colour, and the field is then written
    // with an empty value.
    const QColor color = currentIndex() >= 0 ? itemData(currentIndex(), Qt::DecorationRole).value<QColor>() : QColor();
    QString value;
    if (color.isValid()) {
        // name() gives lower case, such as "#ff8000"; with size 4 the host gets "#ff8".
        value = color.name();
        // Without a size the whole "#rrggbb" goes back.
        if (d->size >= 0)
            value.truncate(d->size);
    }
    ZAVXml::appendValue(parent, field, value);
    return true;
}

bool ZAVColorComboBox::isModified() const
{
    return d->modified;
}

int ZAVColorComboBox::getSize() const
{
    return d->size;
}

bool ZAVColorComboBox::isAutoSend() const
{
    return d->autoSend;
}

void ZAVColorComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    emit signalLostFocus(event->reason());
}

void ZAVColorComboBox::paintEvent(QPaintEvent *event)
{
    // The base class paints first, otherwise it would cover the swatch.
    QComboBox::paintEvent(event);
    if (currentIndex() < 0)
        return;
    const QColor color = itemData(currentIndex(), Qt::DecorationRole).value<QColor>();
    if (!color.isValid())
        return;
    QPainter painter(this);
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    painter.drawRect(QRect(5, 2, 15, 15));
}

void ZAVColorComboBox::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

QT_WARNING_POP
