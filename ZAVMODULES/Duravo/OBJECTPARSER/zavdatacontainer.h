#pragma once
// Table-shaped host data of a screen ("DataContainer" with one "I" child per cell) and of
// requests that programs assemble in code. It is a ZAVGenericTableModel, so widgets and service
// objects read and change its cells by field name, and a screen object, so it writes its cells
// into the request document when the display goes back to the host: under an element named after
// its format, with a "Record" element per row when it has several rows. Which cells go back is
// chosen by the serialize level: 10 the modified cells, 20 every cell of a row that has a
// modified cell, 30 every cell.
//
// The host's rows and columns are bounded before any cell is made: by the instance setting
// "ObjectParser/MaxDataContainerCells", else by the process default (setDefaultMaxHostCells).

#include "duravo_export.h"
#include "zavcommonobject.h"
#include "zavdataformater.h"
#include "zavgenerictablemodel.h"

#include <QHash>
#include <QSet>
#include <QVariantHash>
#include <QVector>

class DURAVO_EXPORT ZAVDataContainer : public ZAVGenericTableModel, public ZAVCommonObject
{
    Q_OBJECT

public:
    explicit ZAVDataContainer(QObject *parent = nullptr);
    // A model of rows by columns empty cells; with 0 rows it still holds one row.
    ZAVDataContainer(int rows, int columns, QObject *parent = nullptr);
    ~ZAVDataContainer() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // False after a cell without format; the error text is in errors.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    int getColumns() const;
    int getRows() const;
    QString getFormat() const;
    void setFormat(const QString &format);
    // Writes the cells inside a "Record" element also when there is only one row.
    void forceRecordElement(bool force);
    int getSerializeLevel() const;
    // Takes 10, 20 or 30; any other level is ignored.
    void setSerializeLevel(int level);

    void addRow();
    // Sets one cell (row and column from 0): field name, value, host size, modified mark and
    // field types. Nothing happens outside the model.
    void setColumnData(int row, int column, const QString &fieldName, const QVariant &value, int size, bool mdt,
                       QFlags<ZAVDataFormater::FieldType> fieldTypes);

    // Limit of rows x columns that a host element may ask for, when the instance settings name
    // none (250,000).
    static void setDefaultMaxHostCells(qint64 cells);
    static qint64 getDefaultMaxHostCells();

signals:
    void signalValueAdded();

public slots:
    void slotEditFieldData(const QString &fieldName, const QVariant &value, int row);
    void slotEditFieldData(const QString &fieldName, const QVariant &value);
    void slotEditFieldDataHash(const QVariantHash &values, int row);
    void slotEditFieldDataHash(const QVariantHash &values);

protected:
    // The cell of the "I" element read last (invalid when it named none).
    QModelIndex getCurrentIndex() const;
    // Whether nodeName is the container's own element rather than a child element.
    bool isOwnElement(const QString &nodeName) const;

private:
    void applyOwnAttributes(const QXmlAttributes &attributes, ObjectSettings *settings);
    void applyItemAttributes(const QXmlAttributes &attributes, ObjectSettings *settings);
    void sizeModel(int rows, int columns);
    QString logModule() const;

    int mColumns = 0;
    int mRows = 0;
    QString mFormat;
    int mSerializeLevel = 20;
    QModelIndex mCurrentIndex;
    bool mForceRecordElement = false;
    // Every row names the same fields: the cells share one copy of each name.
    QSet<QString> mFieldNames;
    // The name each column got last, one of those copies.
    QVector<QString> mColumnNames;
    // The formatters made so far, by their format attributes (at most kSharedFormats).
    static constexpr int kSharedFormats = 256;
    QHash<QString, QVariant> mFormats;
    // The formatter of the cells without format attributes (most of them), once made.
    QVariant mPlainFormat;
};
