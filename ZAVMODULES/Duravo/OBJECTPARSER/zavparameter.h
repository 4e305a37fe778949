#pragma once
// The screen object of a "Param" element: a data container whose cells take their values from
// other fields of the display (the mapped field name of each cell) and whose request goes to the
// host when a cell's trigger condition holds. The GUI session's service object copies the mapped
// fields in, asks checkCondition and sends the parameter's data in a request of its own.
//
// Trigger conditions (case-insensitive): "empty" (the raw text is one or more blanks),
// "notempty", "zero" (one or more zeros), "notzero".

#include "duravo_export.h"
#include "zavdatacontainer.h"

class DURAVO_EXPORT ZAVParameter : public ZAVDataContainer
{
public:
    explicit ZAVParameter(QObject *parent = nullptr);
    ~ZAVParameter() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    // Writes every cell of every row, whatever the serialize level; always true.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;

    QString getMapFormat() const;
    // Writes the cells under the mapped format and mapped field names instead.
    void serializeMapFmtEnabled(bool enabled);
    bool isSerializeMapFmtEnabled();

    // Tests the trigger condition of the cell; false when the cell has no known condition
    // (outcome untouched), else true with the result in outcome.
    bool checkCondition(const QModelIndex &index, bool &outcome);

private:
    bool appendMappedData(QDomNode node);

    QString mMapFormat;
    bool mSerializeMapFormat = false;
};
