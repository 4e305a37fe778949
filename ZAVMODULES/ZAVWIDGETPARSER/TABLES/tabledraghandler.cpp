/*
 * Starts a drag from a table cell and packs the row's mapped fields as XML. Parsing fills the icon
 * field, the allowed classes and the hot spot; finishElement() then hooks the handler into the
 * table and its child widgets. From there eventFilter() drives the work: a left press stores the
 * position, and a move far enough away looks up the cell pressed, lets startDrag() check the class
 * and build the data, and shows the picture from dragIcon() or a grab of the cell.
 */
#include "tabledraghandler.h"

#include "logmodule.h"
#include "zavdataitem.h"
#include "zavtableview.h"
#include "zavxml.h"

#include <QApplication>
#include <QDomDocument>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QXmlAttributes>

namespace {

const QString kDragModule = QStringLiteral("Scenor");

QString dragQuoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// One runner serves all handlers of the process. While it is empty, drags run through
// QDrag::exec(), so setting an empty runner brings that back.
TableDragHandler::DragRunner &dragRunner()
{
    static TableDragHandler::DragRunner runner;
    return runner;
}

} // namespace

TableDragHandler::TableDragHandler(QObject *parent) : QObject(parent), AbstractDragDropHandler(parent) {}

TableDragHandler::~TableDragHandler() = default;

void TableDragHandler::setDragRunner(DragRunner runner)
{
    dragRunner() = std::move(runner);
}

void TableDragHandler::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                          ObjectSettings *settings, const QString &sessionId)
{
    const bool entry = nodeName == QLatin1String("DDE");
    if (!entry && nodeName != getNodeName())
        return;
    if (entry) {
        // The picture of a drag comes from the element's own "fmt"/"fld"; such an entry is no field.
        QString name;
        if (ZAVXml::getAttribute(QStringLiteral("name"), attributes, name) && name == QLatin1String("ddicon"))
            return;
    }
    AbstractDragDropHandler::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (entry)
        return;

    QString value;
    if (ZAVXml::getAttribute(QStringLiteral("fmt"), attributes, value))
        iconField.setFormat(value);
    if (ZAVXml::getAttribute(QStringLiteral("fld"), attributes, value))
        iconField.setField(value);
    if (ZAVXml::getAttribute(QStringLiteral("ddclasses"), attributes, value)) {
        // With "#SEP#" in the text, commas stay part of the names. "A B, C" has none, so it splits
        // at the comma and gives "AB" and "C" once the blanks are removed.
        const QString separator =
            value.contains(QLatin1String("#SEP#")) ? QStringLiteral("#SEP#") : QStringLiteral(",");
        allowedClasses = value.split(separator, Qt::SkipEmptyParts);
        for (QString &name : allowedClasses)
            name.remove(QLatin1Char(' '));
    }
    if (ZAVXml::getAttribute(QStringLiteral("iconhs"), attributes, value)) {
        // "8" gives the point (8, 8) and "4#SEP#12" gives (4, 12); three or more parts leave the
        // hot spot as it was.
        const QStringList parts = value.split(QStringLiteral("#SEP#"));
        // A part that is no decimal number counts as 0 (toInt answers 0 then).
        if (parts.size() == 1)
            iconHotSpot = QPoint(parts.at(0).toInt(), parts.at(0).toInt());
        else if (parts.size() == 2)
            iconHotSpot = QPoint(parts.at(0).toInt(), parts.at(1).toInt());
    }
}

void TableDragHandler::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool TableDragHandler::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void TableDragHandler::finishElement(const QString &, ObjectSettings *, const QString &)
{
    ZAVTableView *table = getTableView();
    if (!table)
        return;
    // Mouse events go to the child widget under the pointer, such as the viewport, so a filter on
    // the table alone would miss them.
    table->installEventFilter(this);
    const QList<QWidget *> widgets = table->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        widget->installEventFilter(this);
}

bool TableDragHandler::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched)
    // Only mouse presses and moves concern the drag; other events also come while the table is
    // being destroyed, when it is no longer a table view.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove)
        return false;
    ZAVTableView *table = getTableView();
    if (!table)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The event may come from any watched child, so its global position is brought into
            // table coordinates; press and move can then be compared.
            pressPos = table->mapFromGlobal(mouse->globalPos());
            // The table still handles the press (selection, editing).
            event->accept();
        }
        return false;
    }
    if (event->type() != QEvent::MouseMove)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // During a move button() is NoButton; the held buttons are in buttons().
    if (!(mouse->buttons() & Qt::LeftButton))
        return false;
    const QPoint current = table->mapFromGlobal(mouse->globalPos());
    // With a start distance of 10, a move by (6, 3) counts 9 and is ignored, while (6, 4) counts
    // 10 and starts the drag.
    if ((current - pressPos).manhattanLength() < QApplication::startDragDistance())
        return false;

    // Row, column and class come from where the button went down, not from where the pointer is.
    QRect cellRect;
    QRect subRect;
    ZAVDataItemCache::ItemTypes types;
    ZAVDataItemCache::ItemTypes subTypes;
    int column = -1;
    int row = -1;
    int subItem = -1;
    if (!table->getItemRect(pressPos, cellRect, subRect, types, subTypes, column, row, subItem))
        return false;
    if (!types.testFlag(ZAVDataItemCache::CellItem) || types.testFlag(ZAVDataItemCache::FooterItem)
        || types.testFlag(ZAVDataItemCache::HeaderItem))
        return false;
    // Null means no cache or a class that is not allowed. Returning false leaves the move to the
    // table, and since pressPos stays, further moves with the button held try again.
    QMimeData *data = startDrag(types, column, row, subItem);
    if (!data)
        return false;

    auto *drag = new QDrag(table);
    drag->setMimeData(data);
    const QRect area = subRect.isValid() ? subRect : cellRect.isValid() ? cellRect : table->rect();
    QPixmap picture = table->grab(area);
    // Pointer (130, 45) and area corner (100, 40) give (30, 5), so the grabbed picture first
    // appears exactly over its place in the table.
    QPoint hotSpot = current - area.topLeft();
    const QPixmap icon = dragIcon(types, column, row, subItem);
    if (!icon.isNull()) {
        picture = icon;
        hotSpot = iconHotSpot;
    }
    // The picture keeps 150/255 of its opacity.
    QPixmap translucent(picture.size());
    translucent.fill(Qt::transparent);
    {
        // Source copies the picture with its alpha; DestinationIn then multiplies that by the
        // fill's alpha and ignores the black. An opaque pixel goes from 255 to 150, one at 128 to
        // about 75. The inner block ends the painter before the pixmap is handed on.
        QPainter painter(&translucent);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(0, 0, picture);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(translucent.rect(), QColor(0, 0, 0, 150));
    }
    drag->setPixmap(translucent);
    drag->setHotSpot(hotSpot);
    // Whatever the drop answers, nothing leaves this table.
    if (dragRunner())
        dragRunner()(drag);
    else
        drag->exec(Qt::MoveAction);
    // Deletion waits for the event loop, so a runner may use the drag during its call but must not
    // keep the pointer.
    drag->deleteLater();
    event->accept();
    return true;
}

// The caller owns the returned data, which has no parent; eventFilter() passes it on to the QDrag.
QMimeData *TableDragHandler::startDrag(ZAVDataItemCache::ItemTypes types, int column, int row, int subItem) const
{
    if (!getDataItemCache())
        return nullptr;
    const QString dragClass = dragDropClass(types, column, row, subItem);
    // An empty list allows every class, even none. Otherwise case is ignored, so "bed" passes a
    // list with "BED".
    if (!allowedClasses.isEmpty() && !allowedClasses.contains(dragClass, Qt::CaseInsensitive)) {
        ZAVLOG(DEBUG, kDragModule) << "Draghandler: Abort creation of new Drag, DragDropClass " << dragQuoted(dragClass)
                                   << " don't match allowed classes: "
                                   << dragQuoted(allowedClasses.join(QLatin1Char(',')));
        return nullptr;
    }
    ZAVLOG(DEBUG, kDragModule) << "Draghandler: Proceed creation of new Drag, DragDropClass " << dragQuoted(dragClass)
                               << " match allowed classes: " << dragQuoted(allowedClasses.join(QLatin1Char(',')));

    QDomDocument document =
        ZAVXml::createDomDocument(QStringLiteral("DragMimeData"), QStringLiteral("ROOT"), QStringLiteral("utf-8"));
    QDomElement root = ZAVXml::getRootElement(document);
    const QString classKey = getClassKey();
    const QMap<QString, AssignmentString> fields = getFieldMap();
    for (auto entry = fields.constBegin(); entry != fields.constEnd(); ++entry) {
        QString value;
        // This entry takes the class worked out above, not its own field, so the data agree with
        // the class just checked even when that came from the column or a fixed text.
        if (entry.key() == classKey) {
            value = dragClass;
        } else {
            const QVariant shown = fieldValue(row, entry.value(), Qt::DisplayRole);
            if (shown.isValid())
                value = shown.toString();
        }
        // Null and empty differ here: a field without a value is left out, while an empty but
        // non-null text still makes an element.
        if (value.isNull()) {
            ZAVLOG(DEBUG, kDragModule) << "Draghandler: Mapping failed, Key: " << dragQuoted(entry.key())
                                       << " Sourcefield: " << dragQuoted(entry.value().getDisplayString());
            continue;
        }
        if (entry.key() == classKey)
            ZAVLOG(DEBUG, kDragModule) << "Draghandler: Mapping succesful, Key: " << dragQuoted(entry.key())
                                       << " Sourcefield: DragDropClass Value: " << dragQuoted(dragClass);
        ZAVXml::setValue(ZAVXml::createElement(root, entry.key()), value);
    }
    ZAVLOG(DEBUG, kDragModule) << "Draghandler: Mapping finish. Start New Drag Object with SessionID: "
                               << dragQuoted(getHandlerSessionId());

    auto *data = new QMimeData;
    data->setData(getMimeType(), document.toByteArray(1));
    // As properties of the object, class and session can be read without parsing the XML, and also
    // when no entry carries the class.
    data->setProperty("DragDropClass", dragClass);
    data->setProperty("SessionID", getHandlerSessionId());
    return data;
}

// Without a valid icon field, the icon is read from the dragged cell's own field. A failed lookup
// gives a null pixmap, and eventFilter() then keeps the grabbed picture.
QPixmap TableDragHandler::dragIcon(ZAVDataItemCache::ItemTypes types, int column, int row, int subItem) const
{
    AssignmentString field = iconField;
    if (!field.isValid()) {
        ZAVDataItemCache *cache = getDataItemCache();
        QString format;
        QString name;
        if (!cache || !cache->getItemData(types, column, subItem < 0 ? 0 : subItem, format, name))
            return QPixmap();
        field = AssignmentString(format, name);
    }
    return fieldValue(row, field, ZAVDataItem::IconRole).value<QPixmap>();
}

QPoint TableDragHandler::getPressPos() const { return pressPos; }
AssignmentString TableDragHandler::getIconField() const { return iconField; }
QStringList TableDragHandler::getAllowedClasses() const { return allowedClasses; }
QPoint TableDragHandler::getIconHotSpot() const { return iconHotSpot; }
