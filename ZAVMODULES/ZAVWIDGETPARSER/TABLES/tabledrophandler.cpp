/*
 * Filters the mouse and drag events of a table and its child widgets and turns a drop into field
 * values for the row under it. A drag move finds the cell, checks the dragged class against it and
 * shows the overlay; the drop finds its cell anew, reads the XML and fills droppedData through the
 * field map. Then returnOnDrop decides: either a display request is emitted and appendObjectData
 * hands over the kept values, or writeIntoTable puts them into the data model at once. The drop
 * position is kept in the table's shown coordinates, and sourceIndex translates it for both paths.
 */
#include "tabledrophandler.h"

#include "logmodule.h"
#include "overlay.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdatamodel.h"
#include "zavproxymodel.h"
#include "zavtableview.h"
#include "zavxml.h"
#include "zavxmlreader.h"

#include <QDomDocument>
#include <QDropEvent>
#include <QMimeData>
#include <QXmlAttributes>

#include <vector>

namespace {

const QString kDropModule = QStringLiteral("Scenor");

QString dropQuoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The class list of a target: "#SEP#", else "," else ";" separates; blanks do not count.
QStringList dropClassList(const QString &text)
{
    // The order of the tests matters: "A#SEP#B,C" gives "A" and "B,C", while "A, B" gives "A" and
    // "B". A text with none of the separators is a single class.
    QString separator = QStringLiteral(";");
    if (text.contains(QLatin1String("#SEP#")))
        separator = QStringLiteral("#SEP#");
    else if (text.contains(QLatin1Char(',')))
        separator = QStringLiteral(",");
    QStringList classes = text.split(separator, Qt::SkipEmptyParts);
    for (QString &name : classes)
        name.remove(QLatin1Char(' '));
    return classes;
}

// For log lines only: two formats come out as "a","b", and null data as an empty text.
QString quotedFormats(const QMimeData *data)
{
    QStringList formats;
    if (data) {
        const QStringList all = data->formats();
        for (const QString &format : all)
            formats << dropQuoted(format);
    }
    return formats.join(QLatin1Char(','));
}

} // namespace

TableDropHandler::TableDropHandler(QObject *parent)
    : QObject(parent), AbstractDragDropHandler(parent), overlay(new Overlay)
{
    // The overlay has no parent until an accepted drag move puts it onto the table.
    overlay->hide();
    ZAVTableView *table = getTableView();
    if (!table)
        return;
    table->installEventFilter(this);
    table->setAcceptDrops(true);
    // Drag events arrive at the widget under the mouse, often a child such as the viewport, so the
    // children are filtered too. Only children that exist at this moment get the filter.
    const QList<QWidget *> widgets = table->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        widget->installEventFilter(this);
}

TableDropHandler::~TableDropHandler()
{
    // The pointer is null when the overlay was already destroyed, for example together with the
    // table while it was shown there.
    if (overlay)
        overlay->deleteLater();
}

void TableDropHandler::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                          ObjectSettings *settings, const QString &sessionId)
{
    const bool entry = nodeName == QLatin1String("DDE");
    if (!entry && nodeName != getNodeName())
        return;
    // The base class sees both the handler's element and its DDE children. The attributes below
    // are read from the handler's own element only, so a DDE child cannot overwrite the class
    // field.
    AbstractDragDropHandler::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (entry)
        return;
    QString value;
    if (ZAVXml::getAttribute(QStringLiteral("fmt"), attributes, value))
        classField.setFormat(value);
    if (ZAVXml::getAttribute(QStringLiteral("fld"), attributes, value))
        classField.setField(value);
    // A missing attribute keeps the default, which is to return the values; a present one with
    // other text, such as "0", switches to writing into the table.
    if (ZAVXml::getAttribute(QStringLiteral("return"), attributes, value))
        returnOnDrop = value == QLatin1String("1") || value == QLatin1String("true");
}

void TableDropHandler::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

QModelIndex TableDropHandler::sourceIndex(int row, int column, bool inputRow) const
{
    ZAVTableView *table = getTableView();
    ZAVDataModel *data = getDataModel();
    if (!table || !data)
        return QModelIndex();
    // The input row is the data model's first row; the list's proxy does not hold it, and its
    // row 0 is the first data row.
    if (inputRow)
        return table->hasInputRow() && data->hasInputRow() ? data->index(0, column) : QModelIndex();
    // With a proxy the shown row can differ from the data row: after sorting, shown row 0 may be
    // data row 7. Without one the two are taken as equal.
    if (auto *proxy = qobject_cast<ZAVProxyModel *>(table->model())) {
        const QModelIndex shown = proxy->index(row, column);
        return shown.isValid() ? proxy->mapToSource(shown) : QModelIndex();
    }
    return data->index(row, column);
}

// Finds the allowed classes in one of three ways. A table of type 2 asks the item of the cell
// itself, other tables read the class field in the same row, and without a valid class field every
// class is taken. An empty list on an item means no limit, whereas an empty class field yields an
// empty list, which matches nothing.
bool TableDropHandler::acceptDrag(int row, int column, const QString &sourceClass) const
{
    ZAVTableView *table = getTableView();
    if (!table)
        return false;
    QString classes;
    if (table->getTableType() == 2) {
        const QModelIndex index = sourceIndex(row, column);
        // A valid index implies a data model, because sourceIndex gives an invalid one without it;
        // hence no separate null check.
        ZAVDataItem *item = index.isValid() ? getDataModel()->itemFromIndex(index) : nullptr;
        if (!item)
            return false;
        classes = item->itemData(0, ZAVDataItem::DragDropClassesRole).toString();
        if (classes.isEmpty()) {
            ZAVLOG(DEBUG, kDropModule) << "Drophandler: Drag accepted, no DragDropClass limitation.";
            return true;
        }
    } else if (classField.isValid()) {
        classes = fieldValue(row, classField, Qt::DisplayRole).toString();
    } else {
        ZAVLOG(DEBUG, kDropModule) << "Drophandler: Drag accepted, no DragDropClass limitation.";
        return true;
    }
    const QStringList allowed = dropClassList(classes);
    // Case is ignored, so a dragged "PART" fits an allowed "part".
    if (allowed.contains(sourceClass, Qt::CaseInsensitive)) {
        ZAVLOG(DEBUG, kDropModule) << "Drophandler: Drag accepted, DragDropClass does match, Sourceclass: "
                                   << dropQuoted(sourceClass) << " Destinationclasses: "
                                   << dropQuoted(allowed.join(QLatin1Char(',')));
        return true;
    }
    ZAVLOG(DEBUG, kDropModule) << "Drophandler: Drag rejected, DragDropClass doesn't match, Sourceclass: "
                               << dropQuoted(sourceClass) << " Destinationclasses: "
                               << dropQuoted(allowed.join(QLatin1Char(',')));
    return false;
}

// Detaches the overlay as well as hiding it, so that the table does not own it between drags. The
// next accepted move attaches it again.
void TableDropHandler::hideOverlay()
{
    if (!overlay)
        return;
    overlay->hide();
    overlay->setParent(nullptr);
}

// Returning true ends the event here, while false lets the watched widget handle it too.
bool TableDropHandler::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        const QMimeData *data = enter->mimeData();
        // Only the MIME type can be judged on entry; the class depends on the cell and is checked
        // with each move.
        if (data && data->hasFormat(getMimeType())) {
            ZAVLOG(DEBUG, kDropModule) << "Drophandler: Dragenter accepted, type does match, Sourcetype: "
                                       << quotedFormats(data) << " Destinationtype: " << dropQuoted(getMimeType());
            enter->accept();
            return true;
        }
        ZAVLOG(DEBUG, kDropModule) << "Drophandler: Dragenter rejected, type doesnt match, Sourcetype: "
                                   << quotedFormats(data) << " Destinationtype: " << dropQuoted(getMimeType());
        enter->ignore();
        return false;
    }
    case QEvent::DragMove: {
        auto *move = static_cast<QDragMoveEvent *>(event);
        // Each refusal must also remove the overlay, or the cell accepted by an earlier move would
        // stay marked.
        auto reject = [this, move]() {
            hideOverlay();
            move->ignore();
            return false;
        };
        ZAVTableView *table = getTableView();
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!move->mimeData() || !move->mimeData()->hasFormat(getMimeType()) || !table || !widget)
            return reject();
        // Accepted for the moment only: every reject() below takes this back with ignore().
        move->accept();
        // The event position belongs to the watched widget, but the lookup works in table
        // coordinates. With a viewport at (0, 24) in the table, a move at (10, 5) becomes (10,
        // 29).
        const QPoint position = table->mapFromGlobal(widget->mapToGlobal(move->pos()));
        QRect cellRect;
        QRect subRect;
        ZAVDataItemCache::ItemTypes types;
        ZAVDataItemCache::ItemTypes subTypes;
        int column = -1;
        int row = -1;
        int subItem = -1;
        if (!table->getItemRect(position, cellRect, subRect, types, subTypes, column, row, subItem))
            return reject();
        // The flags can be combined, so a cell that is also part of a header or footer has to be
        // excluded explicitly.
        if (!types.testFlag(ZAVDataItemCache::CellItem) || types.testFlag(ZAVDataItemCache::FooterItem)
            || types.testFlag(ZAVDataItemCache::HeaderItem))
            return reject();
        // The class travels as a dynamic property of the mime data object, not inside the XML.
        // When the property is missing, the check runs with an empty class.
        if (!acceptDrag(row, column, move->mimeData()->property("DragDropClass").toString()))
            return reject();
        // Over a line of a record cell only that line is marked, otherwise the whole cell.
        const QRect target = int(subTypes) != 0 ? subRect : cellRect;
        if (target.width() == 0 && target.height() == 0)
            return reject();
        if (!overlay)
            overlay = new Overlay;
        // Equal minimum and maximum pin the size: a target of 80 by 20 gives an overlay of exactly
        // 80 by 20, whatever size it would prefer.
        overlay->setMaximumHeight(target.height());
        overlay->setMinimumHeight(target.height());
        overlay->setMaximumWidth(target.width());
        overlay->setMinimumWidth(target.width());
        overlay->moveTo(target.left(), target.top());
        overlay->setParent(table);
        overlay->show();
        move->accept();
        return true;
    }
    case QEvent::DragLeave:
        hideOverlay();
        return true;
    case QEvent::MouseButtonRelease:
        // Only tidies up after a drag that ended; the release itself still goes on to the widget.
        hideOverlay();
        return false;
    case QEvent::Drop:
        return dropEvent(watched, static_cast<QDropEvent *>(event));
    default:
        return false;
    }
}

bool TableDropHandler::dropEvent(QObject *watched, QDropEvent *event)
{
    hideOverlay();
    ZAVTableView *table = getTableView();
    auto *widget = qobject_cast<QWidget *>(watched);
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasFormat(getMimeType()) || !table || !widget) {
        event->ignore();
        return false;
    }
    // getItemRect fills these members directly, so the position of the previous drop is cleared
    // first. The previous values stay in droppedData until the new XML has been read.
    dropRow = -1;
    dropColumn = -1;
    dropOnInputRow = false;
    const QPoint position = table->mapFromGlobal(widget->mapToGlobal(event->pos()));
    QRect cellRect;
    QRect subRect;
    ZAVDataItemCache::ItemTypes types;
    ZAVDataItemCache::ItemTypes subTypes;
    int subItem = -1;
    // The class was checked by the last move: a drop comes only where that was accepted.
    if (!table->getItemRect(position, cellRect, subRect, types, subTypes, dropColumn, dropRow, subItem)) {
        event->ignore();
        return false;
    }
    // The frozen input row is reported as row 0, as is the first row of the list below it.
    dropOnInputRow = types.testFlag(ZAVDataItemCache::InputRowItem);
    // Drop data come from outside (another program may have put them there): read within the
    // bounds of DOM documents.
    QDomDocument document;
    const ZAVXmlReader::Result read = ZAVXmlReader::readDom(document, data->data(getMimeType()));
    if (!read) {
        ZAVLOG(ERROR, kDropModule) << "Couln't read mimedata type. " << read.errorString;
        event->ignore();
        return false;
    }

    // Cleared only after a successful read, so unreadable data leaves the values of an earlier
    // drop in place.
    droppedData.clear();
    ZAVLOG(DEBUG, kDropModule) << "Drophandler: Proceeding Drop.";
    const QMap<QString, AssignmentString> fields = getFieldMap();
    // Each child element of the root is one value, with its tag as the key into the field map.
    // With "Price" mapped, an element Price holding 12 gives the text "12" for that field; tags
    // without a mapping are logged and skipped.
    for (QDomElement element = document.documentElement().firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        const auto field = fields.constFind(element.tagName());
        if (field == fields.constEnd()) {
            ZAVLOG(DEBUG, kDropModule) << "Drophandler: Mapping failed, Key " << dropQuoted(element.tagName())
                                       << " not found.";
            continue;
        }
        ZAVLOG(DEBUG, kDropModule) << "Drophandler: Mapping succesful, Key: " << dropQuoted(element.tagName())
                                   << " Destinyfield: " << dropQuoted(field.value().getDisplayString())
                                   << " Value: " << dropQuoted(element.text());
        // Keyed by the text: of two entries with one text only the later one's field receives it.
        droppedData.insert(element.text(), field.value());
    }

    if (returnOnDrop) {
        ZAVLOG(DEBUG, kDropModule) << "Drophandler: Trigger send returndata.";
        // Directly connected receivers run inside this emit and may collect the return data there,
        // so the values and the drop position must be complete before it.
        emit triggerDisplayRequest(ZAVCommonObject::NormalRequest);
        event->accept();
        return true;
    }
    ZAVLOG(DEBUG, kDropModule) << "Drophandler: Write mapped data to Table.";
    // writeIntoTable accepts the event itself, and only when it was not broken off. The event
    // counts as handled either way and does not reach the widget.
    writeIntoTable(event);
    return true;
}

// Works in two passes, first resolving every target and then writing. An entry with an empty text,
// an invalid field or a field this table does not have is skipped, while a missing cell or line
// for a known field ends the whole drop before anything is changed.
void TableDropHandler::writeIntoTable(QDropEvent *event)
{
    ZAVDataItemCache *cache = getDataItemCache();
    ZAVDataModel *data = getDataModel();
    if (!cache || !data)
        return;
    struct Target
    {
        QModelIndex cell;
        ZAVDataItem *line;
        QString text;
    };
    // Every target is found before any is written: a drop lands whole or not at all.
    std::vector<Target> targets;
    for (auto entry = droppedData.constBegin(); entry != droppedData.constEnd(); ++entry) {
        const AssignmentString &field = entry.value();
        if (entry.key().isEmpty() || !field.isValid())
            continue;
        ZAVDataItemCache::ItemTypes types;
        int column = -1;
        int position = -1;
        // Gives the column of the field and, for a line inside a record cell, its position among
        // the cell's children.
        if (!cache->getItemData(field.getFormat(), field.getField(), types, column, position))
            continue;
        const QModelIndex cell = sourceIndex(dropRow, column, dropOnInputRow);
        if (!cell.isValid()) {
            ZAVLOG(WARNING, kDropModule) << "Drophandler: no cell for field " << field.getDisplayString()
                                         << " in row " << dropRow << ", nothing written.";
            return;
        }
        // Stays null for a plain cell, which tells the second pass to write through the model.
        ZAVDataItem *line = nullptr;
        if (types.testFlag(ZAVDataItemCache::SubItem)) {
            // The lines of a record cell are children of the cell's item.
            ZAVDataItem *item = data->itemFromIndex(cell);
            // The number of lines can differ from cell to cell, so the position is checked against
            // this cell's own children.
            line = item && position >= 0 && position < item->childCount()
                       ? dynamic_cast<ZAVDataItem *>(item->child(position))
                       : nullptr;
            if (!line) {
                ZAVLOG(WARNING, kDropModule) << "Drophandler: no line for field " << field.getDisplayString()
                                             << " in row " << dropRow << ", nothing written.";
                return;
            }
        }
        targets.push_back({cell, line, entry.key()});
    }
    for (const Target &target : targets) {
        if (target.line) {
            target.line->setCellData(Qt::EditRole, target.text);
            target.line->setCellData(ZAVDataItem::MarkedRole, true);
            // The line is no index of the model: the cell is repainted by hand.
            getTableView()->viewport()->update();
        } else {
            data->setData(target.cell, target.text, Qt::EditRole);
            data->setData(target.cell, true, ZAVDataItem::MarkedRole);
        }
    }
    // Also reached when every entry was skipped and there was nothing to write.
    event->accept();
}

bool TableDropHandler::appendObjectData(QDomNode node, bool, QStringList &errors, ObjectSettings *, QString,
                                        QObject *)
{
    // Nothing to add is a success: either drops are written into the table directly, or no values
    // are waiting.
    if (!returnOnDrop || droppedData.isEmpty())
        return true;
    ZAVTableView *table = getTableView();
    ZAVDataModel *data = getDataModel();
    if (!table || !data)
        return false;
    // The map is sorted by the dropped text, so "first" means the smallest text and not the first
    // element of the XML. Of "9" and "10", "10" sorts first and its field names the format.
    QDomElement formatElement = ZAVXml::createElementOnce(node, droppedData.first().getFormat());
    ZAVLOG(DEBUG, kDropModule) << "Drophandler: Append mapped data to returndata.";

    // The record is the data-model row under the drop, numbered as the table numbers its own
    // records, so that sorting and filtering do not change it.
    const QModelIndex cell = sourceIndex(dropRow, dropColumn, dropOnInputRow);
    // On failure droppedData is not cleared, so a later call can still deliver the values.
    if (!cell.isValid()) {
        errors << QStringLiteral("Dropped values without a row in table %1").arg(table->objectName());
        ZAVLOG(ERROR, kDropModule) << "Drophandler: the row of the drop (" << dropRow << ") is gone, values kept.";
        return false;
    }
    QDomElement recordElement;
    if (table->getTableType() == 2) {
        ZAVDataItem *item = data->itemFromIndex(cell);
        // Here the number comes from the item itself, as one data row can hold several records;
        // without an item it is -1.
        const int record = item ? item->itemData(item->getColumn(), ZAVDataItem::DisplayRowRole).toInt() : -1;
        recordElement = ZAVXml::createElementOnce(formatElement, QStringLiteral("Record"));
        ZAVXml::appendAttribute(recordElement, QStringLiteral("R"), record);
    } else {
        const bool inputRow = table->hasInputRow() && data->hasInputRow();
        // Values for the input row go straight into the format element, without a Record around
        // them.
        if (inputRow && cell.row() == 0) {
            recordElement = formatElement;
        } else {
            recordElement = ZAVXml::createElementOnce(formatElement, QStringLiteral("Record"));
            // Records count from 1. With an input row in data row 0 the first record is already
            // data row 1, so the row serves as the number; without one, data row 0 becomes record
            // 1.
            ZAVXml::appendAttribute(recordElement, QStringLiteral("R"), inputRow ? cell.row() : cell.row() + 1);
        }
    }
    // All values land in this one record, each under its own field name, even if their fields have
    // different formats.
    for (auto entry = droppedData.constBegin(); entry != droppedData.constEnd(); ++entry)
        ZAVXml::appendValue(recordElement, entry.value().getField(), entry.key());
    // Clearing keeps the same drop from being sent again with the next return data.
    droppedData.clear();
    return true;
}

Overlay *TableDropHandler::getOverlay() const { return overlay.data(); }
bool TableDropHandler::isReturnOnDrop() const { return returnOnDrop; }
AssignmentString TableDropHandler::getClassField() const { return classField; }
QMap<QString, AssignmentString> TableDropHandler::getDroppedData() const { return droppedData; }
int TableDropHandler::getDropRow() const { return dropRow; }
int TableDropHandler::getDropColumn() const { return dropColumn; }
