#pragma once
// The planning board of host screens ("TimeTable"): on the left a lane table with one row per lane,
// on the right a zoomable board on which each task is a bar placed by its start and end in its
// lane, under a day and hour ruler. The element carries layout and colours; the data arrive later
// as a tree container from a service object of the same screen, and the child elements
// "MappingRuleROOT", "MappingRuleGROUP" and "MappingRuleITEM" say which tree levels hold lanes,
// groups and tasks and which fields give titles, times, texts, colours and tool tips.
//
// Display only: it adds nothing to the return data and never asks for a display. Ctrl++ / Ctrl+P
// zoom in, Ctrl+- / Ctrl+M zoom out, Ctrl+0 resets. Hiding and showing keeps both scroll positions.

#include "zavwidgetparser_export.h"

#include "timetablemapping.h"
#include "zavobject.h"

#include <QPolygonF>
#include <QWidget>

#include <memory>

class QScrollArea;
class QSortFilterProxyModel;
class QTableView;
class ZAVTimeTableHeader;
class ZAVTimeTablePrivate;
class ZAVTimeTableScale;
class ZAVTimeTableScene;
class ZAVTimeTableView;
class ZAVTreeContainer;

class ZAVWIDGETPARSER_EXPORT ZAVTimeTable : public QWidget, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    explicit ZAVTimeTable(QWidget *parent = nullptr);
    ~ZAVTimeTable() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    // Lane heights and column visibility of the lane table after a height change or new data.
    void updateRowTable();

    // A date of the element: "dd.MM.yy" with years below 60 in this century, others in the last;
    // anything else is invalid.
    static QDate readDate(const QString &text);
    static QTime readTime(const QString &text);

    QTableView *rowTable() const;
    ZAVTimeTableView *view() const;
    ZAVTimeTableScene *scene() const;
    ZAVTimeTableScale *scale() const;
    ZAVTimeTableHeader *header() const;
    QScrollArea *headerArea() const;
    QSortFilterProxyModel *proxy() const;
    ZAVTreeContainer *model() const;
    TimeTableMapping mapping() const;
    double vHeaderWidth() const;
    double rowHeight() const;
    int headerHeight() const;
    QDateTime requestStart() const;
    QDateTime requestEnd() const;

signals:
    void signalTimeTableFilled();
    void signalViewportRectChanged(QPointF topLeft, QPointF bottomRight);

public slots:
    void slotIncomingObject(QObject *source);
    void slotZoomYChanged(qreal factor);
    void slotZoomXChanged(qreal factor);
    void slotZoomReset();
    void slotSetBarMax();
    void slotSetViewport(QPointF point);
    void slotFitInViewport(QPolygonF polygon);
    void updateHeader();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyTimeTableAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                  const QString &sessionId);
    void applyRowGeometry();
    void resolveMapping();
    void placeHeader();

    const std::unique_ptr<ZAVTimeTablePrivate> d;
};
