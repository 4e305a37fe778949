#pragma once
// The character raster of host screens: a container with "rows" and "col" and no "layout". Host
// screens come from fixed-pitch terminals and place their elements in character cells; a cell is
// as wide as the letter "n" and as high as a text line of the container's font (the foundation's
// raster size). The container gets exactly the size of its raster plus margins, and every child
// screen widget sits at the pixel rectangle of its cell rectangle, mirrored in a right-to-left
// container. As a design aid the layout draws the raster with numbered rulers.

#include "zavwidgetparser_export.h"

#include "zavstructureobject.h"

#include <QLayout>
#include <QList>
#include <QSizeF>
#include <QTransform>

class ZAVWIDGETPARSER_EXPORT ZAVFontBasedLayout : public QLayout, public ZAVStructureObject
{
    Q_OBJECT

public:
    ZAVFontBasedLayout(const QXmlAttributes &attributes, QWidget *container);
    ~ZAVFontBasedLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect &rect) override;

    void analyzeChildObject(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId, QObject *child) override;
    void paintGrid(QPainter *painter) override;

    // One cell in pixels.
    QSizeF getRasterSize() const;
    // Columns and rows.
    QSize getGridSize() const;
    // The container's size in pixels, margins included.
    QSizeF getTotalSize() const;
    // Cell coordinates (column, row) to pixels of the container.
    QTransform getRasterTransform() const;

private:
    QList<QLayoutItem *> mItems;
    QSizeF mTotalSize;
    QSizeF mCellSize;
    QSize mGridSize;
    QTransform mTransform;
    QWidget *mContainer = nullptr;
};
