#pragma once
// Lets the user drag a row item of a host table onto a table that has a drop handler. The display
// places a "TableDragHandler" element inside the table's element; its "DDE" children name the
// fields of the dragged row that travel with the drag. A left press on a data item followed by a
// move of at least the start distance builds the drag data (a "DragMimeData" XML document under
// the handler's MIME type) and runs a move drag with a translucent picture of the item. Nothing is
// sent to the host and nothing is removed from the table.

#include "zavwidgetparser_export.h"

#include "abstractdragdrophandler.h"
#include "assignmentstring.h"

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QStringList>

#include <functional>

class QDrag;
class QMimeData;

class ZAVWIDGETPARSER_EXPORT TableDragHandler : public QObject, public AbstractDragDropHandler
{
    Q_OBJECT

public:
    explicit TableDragHandler(QObject *parent = nullptr);
    ~TableDragHandler() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings, QString sessionId,
                          QObject *requester) override;
    // From here on the handler watches the mouse on the table and the widgets it holds now.
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The drag data of the item at a position; null when its class may not be dragged or no table
    // is bound. The caller owns the result.
    QMimeData *startDrag(ZAVDataItemCache::ItemTypes types, int column, int row, int subItem) const;
    // The field picture of the item at a position; null when there is none.
    QPixmap dragIcon(ZAVDataItemCache::ItemTypes types, int column, int row, int subItem) const;

    QPoint getPressPos() const;
    AssignmentString getIconField() const;
    QStringList getAllowedClasses() const;
    QPoint getIconHotSpot() const;

    // Runs a prepared drag. The drag blocks until the user drops; tests replace it so that nothing
    // blocks. An empty function restores QDrag::exec with the move action.
    using DragRunner = std::function<void(QDrag *drag)>;
    static void setDragRunner(DragRunner runner);

private:
    QPoint pressPos;
    AssignmentString iconField;
    QStringList allowedClasses;
    QPoint iconHotSpot;
};
