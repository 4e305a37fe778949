/*
 * Reads the mapping attributes of a parameter's cells, tests their trigger conditions and writes
 * the parameter's data for the host. While the XML is read, the base container handles each
 * element first and this class then adds mapped name and condition to the current cell as item
 * roles. Output takes one of two paths, chosen by mSerializeMapFormat: the base container's form
 * or the mapped form.
 */
#include "zavparameter.h"

#include "zavxml.h"

#include <QDomElement>
#include <QRegularExpression>
#include <QXmlAttributes>

ZAVParameter::ZAVParameter(QObject *parent)
    : ZAVDataContainer(parent)
{
}

ZAVParameter::~ZAVParameter() = default;

void ZAVParameter::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == QLatin1String("I")) {
        ZAVDataContainer::applyXMLAttributes(nodeName, attributes, settings, sessionId);
        // Read only after the base has handled the element; without a valid current cell the
        // mapping attributes are dropped.
        const QModelIndex cell = getCurrentIndex();
        if (!cell.isValid())
            return;
        QString value;
        // The role is written only when the attribute was found, so the shared string never
        // carries one attribute's text into the other's role.
        if (ZAVXml::getAttribute(QStringLiteral("mapFld"), attributes, value))
            setData(cell, value, ZAVGenericTableItem::MappedFieldNameRole);
        if (ZAVXml::getAttribute(QStringLiteral("triggerCondition"), attributes, value))
            setData(cell, value, ZAVGenericTableItem::TriggerConditionRole);
    } else if (isOwnElement(nodeName)) {
        ZAVDataContainer::applyXMLAttributes(nodeName, attributes, settings, sessionId);
        QString format;
        if (ZAVXml::getAttribute(QStringLiteral("mapFMT"), attributes, format))
            mMapFormat = format;
    }
}

bool ZAVParameter::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                    QString sessionId, QObject *requester)
{
    // Returns before the serialize level is raised, so the mapped form leaves the level as it was.
    if (mSerializeMapFormat)
        return appendMappedData(node);
    // The host expects every parameter field, modified or not.
    setSerializeLevel(30);
    // A cell without format leaves its text in errors; the parameter request goes out anyway.
    ZAVDataContainer::appendObjectData(node, flag, errors, settings, sessionId, requester);
    return true;
}

bool ZAVParameter::appendMappedData(QDomNode node)
{
    // Without a mapped format there is no element to write into; nothing is written and the call
    // still succeeds.
    if (mMapFormat.isEmpty())
        return true;
    QDomElement formatElement = ZAVXml::createElementOnce(node, mMapFormat);
    // A single row puts its fields straight into the format element. Two rows give two Record
    // children with R set to 1 and 2, since the row role counts from 1.
    const bool records = rowCount() > 1;
    for (int row = 0; row < rowCount(); ++row) {
        QDomElement target = formatElement;
        if (records) {
            target = ZAVXml::createElement(formatElement, QStringLiteral("Record"));
            ZAVXml::appendAttribute(target, QStringLiteral("R"),
                                    data(row, 0, ZAVGenericTableItem::RowRole).toString());
        }
        for (int column = 0; column < columnCount(); ++column) {
            const QString name = data(row, column, ZAVGenericTableItem::MappedFieldNameRole).toString();
            // A cell that maps to no field has no element to go into.
            if (name.isEmpty())
                continue;
            ZAVXml::appendValue(target, name, data(row, column, ZAVGenericTableItem::RawTextRole).toString());
        }
    }
    return true;
}

QString ZAVParameter::getMapFormat() const
{
    return mMapFormat;
}

void ZAVParameter::serializeMapFmtEnabled(bool enabled)
{
    mSerializeMapFormat = enabled;
}

bool ZAVParameter::isSerializeMapFmtEnabled()
{
    return mSerializeMapFormat;
}

bool ZAVParameter::checkCondition(const QModelIndex &index, bool &outcome)
{
    // The anchors make the pattern cover the whole text: "000" counts as zeros, "0.0" does not.
    // Text of length zero matches neither pattern, so "notempty" and "notzero" hold for it.
    static const QRegularExpression blanks(QStringLiteral("\\A +\\z"));
    static const QRegularExpression zeros(QStringLiteral("\\A0+\\z"));
    const QString raw = data(index, ZAVGenericTableItem::RawTextRole).toString();
    const QString condition = data(index, ZAVGenericTableItem::TriggerConditionRole).toString().toLower();
    if (condition == QLatin1String("empty"))
        outcome = blanks.match(raw).hasMatch();
    else if (condition == QLatin1String("notempty"))
        outcome = !blanks.match(raw).hasMatch();
    else if (condition == QLatin1String("zero"))
        outcome = zeros.match(raw).hasMatch();
    else if (condition == QLatin1String("notzero"))
        outcome = !zeros.match(raw).hasMatch();
    else
        return false;
    return true;
}
