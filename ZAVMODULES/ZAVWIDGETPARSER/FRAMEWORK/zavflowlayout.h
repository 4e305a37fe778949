#pragma once
// The flow layout of host screens ("layout" "hflow"/"horizontalFlow"): the container's children
// left to right like words of a paragraph, a new line when the next one would pass the right
// edge. The container's height follows its width. Child elements may ask for spacers before or
// after them ("spacer" 1 and 2) and for a place after or before a sibling ("insertAfter",
// "insertBefore"); such a request rebuilds the order of all widgets from the container's children.

#include "zavwidgetparser_export.h"

#include "zavstructureobject.h"

#include <QLayout>
#include <QList>
#include <QStyle>

class ZAVWIDGETPARSER_EXPORT ZAVFlowLayout : public QLayout, public ZAVStructureObject
{
    Q_OBJECT

public:
    // direction: 0 left to right, the only one screens use.
    ZAVFlowLayout(const QXmlAttributes &attributes, int direction, QWidget *container);
    ~ZAVFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

    int getHorizontalSpacing() const;
    int getVerticalSpacing() const;

    void analyzeChildObject(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId, QObject *child) override;

private:
    // Places the items into rect (or only measures); the height needed.
    int doLayout(const QRect &rect, bool testOnly) const;
    int effectiveSpacing(int spacing, QStyle::PixelMetric metric, QWidget *widget, Qt::Orientation orientation) const;
    // Rebuilds the widget order from the container's children with child after (or before) the
    // last sibling named name.
    void rebuildWithChild(QWidget *child, const QString &name, bool after);

    QList<QLayoutItem *> mItems;
    int mHorizontalSpacing = 0;
    int mVerticalSpacing = 0;
    int mDirection = 0;
};
