#include "zavdatacontainer.h"

#include "logmodule.h"
#include "objectsettings.h"
#include "zavconfig.h"
#include "zavxml.h"

#include <QDomElement>
#include <QLocale>
#include <QXmlAttributes>

#include <atomic>

namespace {

// A host cell costs about 0.8 KiB (item, roles, format, texts): the default allows some 200 MiB.
std::atomic<qint64> defaultMaxHostCells{250000};

const QString maxCellsKey = QStringLiteral("ObjectParser/MaxDataContainerCells");

bool acceptedLevel(int level)
{
    return level == 10 || level == 20 || level == 30;
}

// How many cells a host element may ask for under these settings.
qint64 maxHostCells(ObjectSettings *settings)
{
    const qint64 fallback = defaultMaxHostCells.load();
    ZAVConfig *config = settings ? settings->getInstanceConfig() : nullptr;
    if (!config)
        return fallback;
    bool ok = false;
    const qint64 configured = config->valueDefault(maxCellsKey, fallback).toLongLong(&ok);
    return ok && configured >= 0 ? configured : fallback;
}

} // namespace

ZAVDataContainer::ZAVDataContainer(QObject *parent)
    : ZAVGenericTableModel(parent)
{
    qRegisterMetaType<ZAVDataFormater>("ZAVDataFormater");
}

ZAVDataContainer::ZAVDataContainer(int rows, int columns, QObject *parent)
    : ZAVGenericTableModel(parent)
    , mColumns(columns)
    , mRows(rows)
{
    qRegisterMetaType<ZAVDataFormater>("ZAVDataFormater");
    insertColumns(0, columns);
    // Inserting the columns made the first row.
    if (rows > 1)
        insertRows(0, rows - 1);
}

ZAVDataContainer::~ZAVDataContainer() = default;

QString ZAVDataContainer::logModule() const
{
    const QString session = getSessionID();
    return session.isEmpty() ? QStringLiteral("DURAVO") : session;
}

bool ZAVDataContainer::isOwnElement(const QString &nodeName) const
{
    if (nodeName == getNodeName())
        return true;
    // Built outside the parser the node name is not known; the child elements still are.
    static const QSet<QString> childNames{QStringLiteral("I"), QStringLiteral("Arg"), QStringLiteral("Data"),
                                          QStringLiteral("Text"), QStringLiteral("TR")};
    return getNodeName().isEmpty() && !childNames.contains(nodeName);
}

void ZAVDataContainer::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                          ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(sessionId)
    // A cell ("I") comes thousands of times per host table.
    if (nodeName.size() == 1 && nodeName.at(0) == QLatin1Char('I'))
        applyItemAttributes(attributes, settings);
    else if (isOwnElement(nodeName))
        applyOwnAttributes(attributes, settings);
}

void ZAVDataContainer::applyOwnAttributes(const QXmlAttributes &attributes, ObjectSettings *settings)
{
    interpretXMLAttributes(attributes, settings, getNamespace());

    int number = 0;
    bool sizeGiven = false;
    if (ZAVXml::getAttribute(QStringLiteral("cols"), attributes, number)) {
        mColumns = number;
        sizeGiven = true;
    }
    if (ZAVXml::getAttribute(QStringLiteral("rows"), attributes, number)) {
        mRows = number;
        sizeGiven = true;
    }
    QString format;
    if (ZAVXml::getAttribute(QStringLiteral("fmt"), attributes, format))
        mFormat = format;
    if (ZAVXml::getAttribute(QStringLiteral("serializeLevel"), attributes, number))
        setSerializeLevel(number);

    // Applied again by a dynamic update without a new size, the container keeps its cells.
    if (!sizeGiven || mRows <= 0 || mColumns <= 0)
        return;
    // Every cell is taken before a single "I" arrives: a host that announces more than the
    // workstation is set up for gets an empty container instead of exhausting memory.
    const qint64 limit = maxHostCells(settings);
    if (qint64(mRows) * qint64(mColumns) > limit) {
        ZAVLOG(ERROR, logModule())
            << QStringLiteral("DataContainer %1 refused: %2 rows x %3 columns exceed the limit of %4 cells.")
                   .arg(objectName(), QString::number(mRows), QString::number(mColumns), QString::number(limit));
        mRows = 0;
        mColumns = 0;
        clearModel();
        return;
    }
    sizeModel(mRows, mColumns);
}

void ZAVDataContainer::sizeModel(int rows, int columns)
{
    // The element is applied again when a dynamic update names an existing container; its
    // cells then come anew and must not be added beside the old ones.
    if (rowCount() > 0)
        clearModel();
    mFieldNames.clear();
    mColumnNames = QVector<QString>(columns);
    mFormats.clear();
    mPlainFormat = QVariant();
    mCurrentIndex = QModelIndex();
    insertColumns(0, columns);
    insertRows(0, rows - 1);
}

void ZAVDataContainer::applyItemAttributes(const QXmlAttributes &attributes, ObjectSettings *settings)
{
    if (mRows == 0 || mColumns == 0)
        return;
    // One pass over the attributes: a host table sends thousands of cells, each with the same
    // few attributes. The first of a name counts, as a look-up by name would find it.
    int rowAt = -1;
    int columnAt = -1;
    int fieldAt = -1;
    int textAt = -1;
    int mdtAt = -1;
    bool formatAttributes = false;
    // The format attributes in their order: cells with the same ones share one formatter.
    QString formatKey;
    const int count = attributes.count();
    for (int i = 0; i < count; ++i) {
        const QString &name = attributes.qName(i);
        int *slot = nullptr;
        if (name.size() == 1) {
            const ushort c = name.at(0).unicode();
            slot = c == 'R' ? &rowAt : c == 'C' ? &columnAt : c == 'T' ? &textAt : nullptr;
        } else if (name.size() == 3) {
            const QChar *c = name.constData();
            if (c[0] == QLatin1Char('f') && c[1] == QLatin1Char('l') && c[2] == QLatin1Char('d'))
                slot = &fieldAt;
            else if (c[0] == QLatin1Char('M') && c[1] == QLatin1Char('D') && c[2] == QLatin1Char('T'))
                slot = &mdtAt;
        }
        if (!slot) {
            formatAttributes = true;
            formatKey += name;
            formatKey += QChar(0);
            formatKey += attributes.value(i);
            formatKey += QChar(0);
        }
        if (slot && *slot < 0)
            *slot = i;
    }

    int row = 0;
    int column = 0;
    // A cell without row has no place in the table.
    if (rowAt < 0 || !ZAVXml::readAttributeInt(attributes.value(rowAt), row)) {
        mCurrentIndex = QModelIndex();
        return;
    }
    const bool hasColumn = columnAt >= 0 && ZAVXml::readAttributeInt(attributes.value(columnAt), column);
    // Rows and columns count from 1; a number below points at no cell.
    if (row < 1 || column < 1) {
        if (row < 1 || hasColumn)
            ZAVLOG(WARNING, logModule()) << QStringLiteral("DataContainer %1: cell at row %2, column %3 ignored.")
                                                .arg(objectName(), QString::number(row), QString::number(column));
        mCurrentIndex = QModelIndex();
        return;
    }
    const QModelIndex cell = index(row - 1, column - 1);
    mCurrentIndex = cell;
    // Made first: the names and the format below are used where they are kept.
    ZAVGenericTableItem *item = cell.isValid() ? cellItem(cell.row(), cell.column()) : nullptr;

    // The cells share one copy of each name (empty without "fld").
    static const QString noName;
    const QString *fieldName = &noName;
    if (fieldAt >= 0) {
        const QString given = attributes.value(fieldAt);
        // Most of the time the column's name is the one the row before gave it.
        QString *last = cell.isValid() && cell.column() < mColumnNames.size() ? &mColumnNames[cell.column()] : nullptr;
        if (last && *last == given) {
            fieldName = last;
        } else {
            fieldName = &*mFieldNames.insert(given);
            if (last)
                *last = *fieldName;
        }
    }
    const QString text = textAt >= 0 ? attributes.value(textAt) : QString();
    const bool mdt = mdtAt >= 0 && ZAVXml::readAttributeBool(attributes.value(mdtAt));
    // Most cells carry no format of their own: they share the formatter of no attributes.
    static const ZAVDataFormater plainFormater = [] {
        ZAVDataFormater formater;
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const QXmlAttributes none;
        QT_WARNING_POP
        formater.applyFormatAttribute(none, nullptr, QString());
        return formater;
    }();
    // The formatter depends on the format attributes alone; cells that repeat them share one
    // stored copy (a host table repeats a handful of formats over thousands of cells).
    QVariant ownFormat;
    const QVariant *format = &mPlainFormat;
    if (!formatAttributes) {
        if (!mPlainFormat.isValid())
            mPlainFormat = QVariant::fromValue(plainFormater);
    } else {
        ownFormat = mFormats.value(formatKey);
        if (!ownFormat.isValid()) {
            ZAVDataFormater formater = plainFormater;
            formater.applyFormatAttribute(attributes, settings, getNamespace());
            ownFormat = QVariant::fromValue(formater);
            if (mFormats.size() < kSharedFormats)
                mFormats.insert(formatKey, ownFormat);
        }
        format = &ownFormat;
    }

    if (!item)
        return;
    item->setHostCell(row, column, *fieldName, *format, text, mdt);
    emit dataChanged(cell, cell);
}

void ZAVDataContainer::applyXMLCharacters(const QString &nodeName, const QString &characters,
                                          ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(nodeName)
    Q_UNUSED(characters)
    Q_UNUSED(settings)
    Q_UNUSED(sessionId)
}

bool ZAVDataContainer::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                        QString sessionId, QObject *requester)
{
    Q_UNUSED(flag)
    Q_UNUSED(settings)
    Q_UNUSED(sessionId)
    Q_UNUSED(requester)

    const bool records = rowCount() > 1 || mForceRecordElement;
    const int columns = columnCount();
    QDomElement formatElement;

    for (int row = 0; row < rowCount(); ++row) {
        QList<int> chosen;
        bool rowModified = false;
        for (int column = 0; column < columns; ++column) {
            const QVariant modified = data(row, column, ZAVGenericTableItem::ModifiedRole);
            const bool isModified = mSerializeLevel < 30 && modified.isValid() && modified.toBool();
            rowModified = rowModified || isModified;
            if (mSerializeLevel == 30 || mSerializeLevel == 20 || isModified)
                chosen.append(column);
        }
        if (mSerializeLevel == 20 && !rowModified)
            chosen.clear();
        if (chosen.isEmpty())
            continue;

        if (formatElement.isNull()) {
            // Without a format name the cells would land in an element without name (or in any
            // element already there), which the host cannot read.
            if (mFormat.isEmpty()) {
                ZAVLOG(ERROR, logModule()) << QStringLiteral("DataContainer %1 has no format, its data is not sent.")
                                                  .arg(objectName());
                return true;
            }
            formatElement = ZAVXml::createElementOnce(node, mFormat);
        }
        QDomElement target = formatElement;
        if (records) {
            target = ZAVXml::createElement(formatElement, QStringLiteral("Record"));
            ZAVXml::appendAttribute(target, QStringLiteral("R"),
                                    data(row, 0, ZAVGenericTableItem::RowRole).toString());
        }
        for (int column : qAsConst(chosen)) {
            const QVariant format = data(row, column, ZAVGenericTableItem::FormatRole);
            if (!format.isValid()) {
                errors.append(QStringLiteral("<br>No data formater found."));
                return false;
            }
            ZAVDataFormater formater = format.value<ZAVDataFormater>();
            const QString raw = data(row, column, ZAVGenericTableItem::RawTextRole).toString();
            ZAVXml::appendValue(target, data(row, column, ZAVGenericTableItem::FieldNameRole).toString(),
                                formater.unFormatText(raw, QLocale::c()));
        }
    }
    return true;
}

void ZAVDataContainer::finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(nodeName)
    Q_UNUSED(settings)
    Q_UNUSED(sessionId)
}

QSet<QString> ZAVDataContainer::getObjectNodeNames()
{
    return QSet<QString>{QStringLiteral("I")};
}

int ZAVDataContainer::getColumns() const
{
    return columnCount();
}

int ZAVDataContainer::getRows() const
{
    return rowCount();
}

QString ZAVDataContainer::getFormat() const
{
    return mFormat;
}

void ZAVDataContainer::setFormat(const QString &format)
{
    mFormat = format;
}

void ZAVDataContainer::forceRecordElement(bool force)
{
    mForceRecordElement = force;
}

int ZAVDataContainer::getSerializeLevel() const
{
    return mSerializeLevel;
}

void ZAVDataContainer::setSerializeLevel(int level)
{
    if (acceptedLevel(level))
        mSerializeLevel = level;
}

void ZAVDataContainer::addRow()
{
    ZAVGenericTableModel::addRow();
    mRows = rowCount();
}

void ZAVDataContainer::setColumnData(int row, int column, const QString &fieldName, const QVariant &value, int size,
                                     bool mdt, QFlags<ZAVDataFormater::FieldType> fieldTypes)
{
    const QModelIndex cell = index(row, column);
    if (!cell.isValid())
        return;
    ZAVDataFormater formater;
    formater.setOriginalSize(size);
    formater.setFieldTypes(fieldTypes);
    setData(cell, row + 1, ZAVGenericTableItem::RowRole);
    setData(cell, column + 1, ZAVGenericTableItem::ColumnRole);
    setData(cell, fieldName, ZAVGenericTableItem::FieldNameRole);
    setData(cell, value.toString(), ZAVGenericTableItem::EditTextRole);
    setData(cell, QVariant::fromValue(formater), ZAVGenericTableItem::FormatRole);
    setData(cell, mdt, ZAVGenericTableItem::ModifiedRole);
}

void ZAVDataContainer::setDefaultMaxHostCells(qint64 cells)
{
    defaultMaxHostCells.store(qMax<qint64>(0, cells));
}

qint64 ZAVDataContainer::getDefaultMaxHostCells()
{
    return defaultMaxHostCells.load();
}

void ZAVDataContainer::slotEditFieldData(const QString &fieldName, const QVariant &value, int row)
{
    const int column = mapFieldNameToColumnIndex(fieldName, row);
    if (column < 0) {
        ZAVLOG(ERROR, logModule()) << QStringLiteral("DataContainer mapping fails! Fieldname: ") + fieldName
                + QStringLiteral(" not exist.");
        return;
    }
    setData(index(row, column), value.toString(), ZAVGenericTableItem::EditTextRole);
}

void ZAVDataContainer::slotEditFieldData(const QString &fieldName, const QVariant &value)
{
    slotEditFieldData(fieldName, value, 0);
}

void ZAVDataContainer::slotEditFieldDataHash(const QVariantHash &values, int row)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        slotEditFieldData(it.key(), it.value(), row);
    emit signalValueAdded();
}

void ZAVDataContainer::slotEditFieldDataHash(const QVariantHash &values)
{
    slotEditFieldDataHash(values, 0);
}

QModelIndex ZAVDataContainer::getCurrentIndex() const
{
    // The cell is asked for right after its element; should the model have shrunk meanwhile, a
    // place it no longer has is no cell.
    if (!mCurrentIndex.isValid())
        return QModelIndex();
    return index(mCurrentIndex.row(), mCurrentIndex.column());
}
