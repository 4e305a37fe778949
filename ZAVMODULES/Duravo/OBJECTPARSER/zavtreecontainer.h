#pragma once
// Screen object of the element "TreeContainer": tree-shaped host data that the session's tree
// views show. The parser fills it while it reads the element: "H" children describe the column
// headers, each "I" child one cell (one column and one sub-column of an item) with its format,
// colours, tool tip and picture; "TR"/"Text" children carry the translations of header texts.
//
//   <TreeContainer Name="T1" cols="3">
//     <H C="1" T="#tr#1"/><TR id="1"><Text lang="DEU">Artikel</Text></TR>
//     <I R="1" C="1" ID="7" T="Lager" type="8" fld="LAGER" fmt="TRE01"/>
//     <I R="1" P="7" C="1" ID="8" T="Platz 1" type="8"/>
//   </TreeContainer>
//
// Every value of a cell is kept per role as a map from sub-column key (a one-character text whose
// code is the sub-column number) to value; data and setData read and write the entry of the
// sub-column selector, one value for the whole container. The first row under each parent supplies
// defaults (formats, colours, field names, tool tips) for its siblings.
//
// Filling from the host records nothing for undo; edits through setData afterwards are undoable,
// and undo restores the cell's whole stored value. Pictures named by a cell are fetched through the
// process's file downloader and set when they arrive.

#include "duravo_export.h"
#include "zavbasictreemodel.h"
#include "zavcommonobject.h"
#include "zavtranslation.h"

#include <QPixmap>
#include <QUuid>

#include <memory>

class ZAVFileDownloaderInterface;
class ZAVTreeContainerPrivate;

class DURAVO_EXPORT ZAVTreeContainer : public ZAVBasicTreeModel, public ZAVCommonObject, public ZAVTranslation
{
    Q_OBJECT

public:
    // The item roles of tree containers. The numbers above Qt::UserRole are the system's Qt 4 ones,
    // where Qt::UserRole was 32.
    enum Role {
        DisplayTextRole = Qt::DisplayRole,            // computed from the value and the format
        PictureRole = Qt::DecorationRole,             // QPixmap, sub-column 0
        ValueRole = Qt::EditRole,                     // typed by the cell's field type
        ToolTipRole = Qt::ToolTipRole,
        BackgroundColorRole = Qt::BackgroundRole,
        TextColorRole = Qt::ForegroundRole,
        EditCodeRole = Qt::UserRole + (33 - 32),
        DecimalsRole = Qt::UserRole + (34 - 32),
        MaxLengthRole = Qt::UserRole + (35 - 32),
        DisplaySizeRole = Qt::UserRole + (36 - 32),
        DateFormatRole = Qt::UserRole + (37 - 32),
        FieldTypesRole = Qt::UserRole + (38 - 32),
        FieldTypeSettingsRole = Qt::UserRole + (39 - 32),
        RecordFormatRole = Qt::UserRole + (40 - 32),
        FieldNameRole = Qt::UserRole + (41 - 32),
        SubColumnRole = Qt::UserRole + (42 - 32),      // the selector; not stored in cells
        SubColumnCountRole = Qt::UserRole + (43 - 32)  // entries of the cell's value map; read only
    };

    // Settings key (instance configuration) of the undo limit of a container built by the parser.
    static const char *const undoLimitKey;

    explicit ZAVTreeContainer(QObject *parent = nullptr);
    ZAVTreeContainer(int columns, QObject *parent = nullptr);
    ~ZAVTreeContainer() override;

    using ZAVBasicTreeModel::data;
    using ZAVBasicTreeModel::setData;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // The value of another sub-column; the selector is left as it is.
    QVariant data(const QModelIndex &index, int role, quint8 subColumn) const;
    // Selects subColumn (it stays selected) and writes the value there.
    bool setData(const QModelIndex &index, const QVariant &value, int role, quint8 subColumn);

    // The column in which the cells of a tree level (1: top level) carry the field name, provided
    // some cell of that level carries the format; -1 otherwise.
    int getColumn(int level, const QString &fieldName, const QString &format) const;
    // The host's id of the index's parent item; 0 for the root or an item without id.
    int getItemParentID(const QModelIndex &index) const;

    // The downloader pictures are fetched through; the process's one unless set here.
    ZAVFileDownloaderInterface *getFileDownloader() const;
    void setFileDownloader(ZAVFileDownloaderInterface *downloader);

    // --- the parser's calls ------------------------------------------------------------------

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    void applyTreeContainerAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId);
    void applyHeaderAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                               const QString &sessionId);
    void applyItemAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                             const QString &sessionId);

public slots:
    void slotReceivedPixmap(const QUuid &requestId, const QPixmap &picture);

protected:
    // Undo restores the cell's whole stored value (every sub-column), not the entry shown.
    QVariant valueForUndo(ZAVBasicTreeItem *item, int column, int role) const override;

private:
    int getItemLevel(const QModelIndex &index) const;
    // Items, columns, headers and every table of ids, names and pending pictures go.
    void clearContent();
    // A value into one sub-column of a cell. Host data goes in without undo, user edits with.
    bool storeCell(const QModelIndex &index, const QVariant &value, int role, quint8 subColumn, bool undoable);

    const std::unique_ptr<ZAVTreeContainerPrivate> d;
};
