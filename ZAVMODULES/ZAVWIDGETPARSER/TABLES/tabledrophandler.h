#pragma once
// Lets a host table receive what the drag handler of a table drags onto it. The display places a
// "TableDropHandler" element inside the table's element; its "DDE" children map the entry names
// of the drag data onto fields of this table. A drag is taken over a cell only when its data has
// the handler's MIME type and the dragged item's drag-drop class is allowed there; the cell is
// marked with an overlay meanwhile. A drop either writes the values into the row under it (marked,
// so that they reach the host with the table's next return data, all or none) or keeps them and
// asks the session for a display request, whose return data then carries them as one record.

#include "zavwidgetparser_export.h"

#include "abstractdragdrophandler.h"
#include "assignmentstring.h"
#include "zavcommonobject.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QDropEvent>

class Overlay;

class ZAVWIDGETPARSER_EXPORT TableDropHandler : public QObject, public AbstractDragDropHandler
{
    Q_OBJECT

public:
    explicit TableDropHandler(QObject *parent = nullptr);
    ~TableDropHandler() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // The values of the last drop when they go to the host: under the format of the first
    // destination field, as the record of the row dropped on.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings, QString sessionId,
                          QObject *requester) override;

    // Whether the class may be dropped on the cell at (row, column) as the table shows it.
    bool acceptDrag(int row, int column, const QString &sourceClass) const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    Overlay *getOverlay() const;
    bool isReturnOnDrop() const;
    AssignmentString getClassField() const;
    // The last drop: dropped text -> destination field.
    QMap<QString, AssignmentString> getDroppedData() const;
    int getDropRow() const;
    int getDropColumn() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type = ZAVCommonObject::NormalRequest);

private:
    void hideOverlay();
    bool dropEvent(QObject *watched, QDropEvent *event);
    void writeIntoTable(QDropEvent *event);
    // The data-model index of a cell as the table shows it (of the input row when inputRow);
    // invalid when there is none.
    QModelIndex sourceIndex(int row, int column, bool inputRow = false) const;

    QPointer<Overlay> overlay;
    bool returnOnDrop = true;
    QMap<QString, AssignmentString> droppedData;
    int dropRow = -1;
    int dropColumn = -1;
    bool dropOnInputRow = false;
    AssignmentString classField;
};
