#pragma once
// The footer row of a host list: one section per column under the data rows, showing the footer
// items the host sent (totals and the like). It follows the list's horizontal header in count,
// order and width, and paints each section from the footer item of its column; a footer item
// divided into lines paints each line as a small section of its own.

#include "zavwidgetparser_export.h"

#include <QHeaderView>

class ZAVDataItem;

class ZAVWIDGETPARSER_EXPORT ZAVFooterView : public QHeaderView
{
    Q_OBJECT

public:
    // What paintItemSection draws.
    enum SectionPart { LabelPart = 1, SectionFramePart = 2, FillPart = 4 };

    ZAVFooterView(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~ZAVFooterView() override;

public slots:
    void slotGeometriesChanged();
    void slotSectionAutoResize(int logicalIndex, QHeaderView::ResizeMode mode);
    void slotSectionCountChanged(int oldCount, int newCount);
    void slotSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void slotSectionResized(int logicalIndex, int oldSize, int newSize);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintItemSection(QPainter *painter, const QRect &rect, int logicalIndex, ZAVDataItem *item, int parts) const;
};
