#pragma once
// The common part of the drag and drop handlers that a display places inside a table element: it
// binds the handler to the table it stands in (also when its parent is the table's frame), reads
// the attributes both handlers share and their "DDE" children (drag-drop entries: a name of the
// drag data mapped to a field of the table), and answers for its subclasses the value of a mapped
// field in a row as the table shows it and the drag-drop class of a dragged item.
//
// It is a screen object, not a QObject: the concrete handlers add QObject first so that they can
// filter the table's events.

#include "zavwidgetparser_export.h"

#include "zavdataitemcache.h"
#include "zavobject.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>

class AssignmentString;
class DragDropHandlerData;
class ZAVDataModel;
class ZAVTableView;

class ZAVWIDGETPARSER_EXPORT AbstractDragDropHandler : public ZAVObject
{
public:
    // Where the drag-drop class of a dragged item comes from ("ddclasssrc").
    enum ClassSource { NoClassSource = -1, EntryClassSource = 0, ColumnClassSource = 1, FixedClassSource = 2 };

    explicit AbstractDragDropHandler(QObject *parent);
    ~AbstractDragDropHandler() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings, QString sessionId,
                          QObject *requester) override;
    QSet<QString> getObjectNodeNames() override;

    // The value of a mapped field in a row as the table shows it (sorted and filtered); invalid
    // when the handler is unbound, the field unknown or the row outside the table.
    QVariant fieldValue(int row, const AssignmentString &field, int role) const;
    // The drag-drop class of the item at a position; a null text when there is none.
    QString dragDropClass(ZAVDataItemCache::ItemTypes types, int column, int row, int subItem) const;

    ZAVTableView *getTableView() const;
    ZAVDataModel *getDataModel() const;
    ZAVDataItemCache *getDataItemCache() const;
    QString getMimeType() const;
    QString getHandlerSessionId() const;
    int getClassSource() const;
    QString getFixedClass() const;
    QString getClassKey() const;
    // The drag-drop entries, ordered by name.
    QMap<QString, AssignmentString> getFieldMap() const;

private:
    std::unique_ptr<DragDropHandlerData> d;
};
