/*
 * Shows host data as a time board with a lane table at its left and a time ruler above it, all
 * kept in step while scrolling and zooming. The XML elements come first and only store field
 * names, formats, sizes and the requested time window. When a filled tree container arrives,
 * slotIncomingObject turns the names into columns and hands the data through one shared proxy to
 * lane table, view and scene, so sorting the lanes reorders the board as well. Zoom signals from
 * the view then resize ruler and lanes, with the view's transform and scroll bars as the
 * reference.
 */
#include "zavtimetable.h"

#include "objectsettings.h"
#include "zavtimetableheader.h"
#include "zavtimetablescale.h"
#include "zavtimetablescene.h"
#include "zavtimetableview.h"
#include "zavtreecontainer.h"
#include "zavxml.h"

#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <QXmlAttributes>

namespace {

const QString kRuleRoot = QStringLiteral("MappingRuleROOT");
const QString kRuleGroup = QStringLiteral("MappingRuleGROUP");
const QString kRuleItem = QStringLiteral("MappingRuleITEM");

// The position in this array is the key in itemFields and the index in itemColumns, so the order
// has to follow the item field enumeration of TimeTableMapping. If that enumeration grows, the new
// slots here are null until a name is added.
const char *const kItemFieldNames[TimeTableMapping::ItemFieldCount] = {
    "fldTitle",      "fldStartDate",   "fldStartTime",   "fldEndDate",        "fldEndTime",     "fldNewStartDate",
    "fldNewStartTime", "fldNewEndDate", "fldNewEndTime",  "fldPercent",        "fldTextCenter",  "fldTextLeftTop",
    "fldTextLeftBottom", "fldToolTip",  "fldBC",          "fldFC"};
// The same coupling as above, with groupFields and groupColumns.
const char *const kGroupFieldNames[TimeTableMapping::GroupFieldCount] = {
    "groupFldTitle", "groupFldStartDate", "groupFldStartTime", "groupFldEndDate", "groupFldEndTime",
    "groupFldToolTip"};

// Halves go towards the larger number: 27.5 gives 28 and -27.5 gives -27.
int roundHalfUp(double value)
{
    return static_cast<int>(std::floor(value + 0.5));
}

} // namespace

// The plain widget pointers belong to the Qt parent chain below the outer splitter; scene, scale
// and proxy have no QObject parent and are owned here.
class ZAVTimeTablePrivate
{
public:
    QTableView *rowTable = nullptr;
    ZAVTimeTableView *view = nullptr;
    std::unique_ptr<ZAVTimeTableScene> scene;
    std::unique_ptr<ZAVTimeTableScale> scale;
    ZAVTimeTableHeader *header = nullptr;
    QScrollArea *headerArea = nullptr;
    QSplitter *outerSplitter = nullptr;
    QSplitter *innerSplitter = nullptr;
    QVBoxLayout *layout = nullptr;
    std::unique_ptr<QSortFilterProxyModel> proxy;
    // Owned elsewhere; the pointer becomes null by itself when the container is deleted.
    QPointer<ZAVTreeContainer> model;
    // Scroll positions kept from hideEvent to the next showEvent; 0 before the first hide.
    int savedHorizontalScroll = 0;
    int savedVerticalScroll = 0;
    double vHeaderWidth = 100;
    // The lane height at the current zoom, kept unrounded, while baseRowHeight keeps the value
    // from the XML for the zoom reset.
    double rowHeight = 100;
    double baseRowHeight = 100;
    int rowPaddingTop = 0;
    int rowPaddingBottom = 0;
    int headerHeight = 50;
    // The levels are read from the rule elements; the columns are filled in by resolveMapping once
    // a container is there.
    TimeTableMapping mapping;
    QHash<int, QString> itemFields;
    QHash<int, QString> groupFields;
    QString rootFieldToShow;
    QString itemFormat;
    QString groupFormat;
    QString rootFormat;
    QDateTime requestStart = QDateTime::currentDateTime();
    QDateTime requestEnd = QDateTime::currentDateTime().addDays(1);
};

ZAVTimeTable::ZAVTimeTable(QWidget *parent) : QWidget(parent), d(new ZAVTimeTablePrivate)
{
    // The views hold plain pointers to scene, scale and proxy: those go last, after the widgets
    // (see the destructor).
    d->outerSplitter = new QSplitter(Qt::Horizontal, this);
    d->outerSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d->outerSplitter->setHandleWidth(1);
    d->innerSplitter = new QSplitter(Qt::Vertical, d->outerSplitter);
    d->innerSplitter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    d->innerSplitter->setHandleWidth(1);

    // Proxy and scale must exist before the widgets below, which receive their plain pointers on
    // construction.
    d->proxy.reset(new QSortFilterProxyModel);
    d->scale.reset(new ZAVTimeTableScale);
    d->rowTable = new QTableView(d->outerSplitter);
    d->rowTable->setModel(d->proxy.get());
    d->rowTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->rowTable->setTabKeyNavigation(false);
    // Lanes may get lower than a text line when zoomed out; the table must still match the board.
    d->rowTable->verticalHeader()->setMinimumSectionSize(1);

    d->scene.reset(new ZAVTimeTableScene(d->scale.get()));
    d->view = new ZAVTimeTableView(d->scene.get(), d->scale.get(), d->innerSplitter);
    d->view->setScene(d->scene.get());
    d->view->setModel(d->proxy.get());

    d->header = new ZAVTimeTableHeader(d->scale.get(), d->scene.get(), d->innerSplitter);
    d->headerArea = new QScrollArea(d->innerSplitter);
    d->headerArea->setWidgetResizable(true);
    d->headerArea->setWidget(d->header);
    d->headerArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->headerArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Board and header scroll sideways together.
    d->view->setHorizontalScrollBar(d->headerArea->horizontalScrollBar());

    // The children were already in the splitters through their parent argument; adding them again
    // moves each to the end and so fixes the order. Header area and board become 0 and 1 of the
    // inner splitter, lane table and inner splitter 0 and 1 of the outer one. The setCollapsible
    // calls further down rely on these indexes.
    d->innerSplitter->addWidget(d->headerArea);
    d->innerSplitter->addWidget(d->view);
    d->outerSplitter->addWidget(d->rowTable);
    d->outerSplitter->addWidget(d->innerSplitter);

    QScrollBar *laneBar = d->rowTable->verticalScrollBar();
    QScrollBar *boardBar = d->view->verticalScrollBar();
    // The two bars drive each other without an endless loop, because setValue emits valueChanged
    // only when the value really changes.
    connect(laneBar, &QScrollBar::valueChanged, boardBar, &QScrollBar::setValue);
    connect(boardBar, &QScrollBar::valueChanged, laneBar, &QScrollBar::setValue);
    // The lane table computes a scroll range of its own; copying the board's maximum at each move
    // keeps both ranges equal.
    connect(laneBar, &QScrollBar::valueChanged, this, &ZAVTimeTable::slotSetBarMax);
    connect(d->view, &ZAVTimeTableView::signalViewportRectChanged, this, &ZAVTimeTable::signalViewportRectChanged);
    connect(d->view, &ZAVTimeTableView::signalZoomXChanged, this, &ZAVTimeTable::slotZoomXChanged);
    connect(d->view, &ZAVTimeTableView::signalZoomYChanged, this, &ZAVTimeTable::slotZoomYChanged);
    connect(d->view, &ZAVTimeTableView::signalZoomReset, this, &ZAVTimeTable::slotZoomReset);
    connect(d->view, &ZAVTimeTableView::signalNoItemSelected, d->scene.get(), &ZAVTimeTableScene::slotNoItemSelected);
    // Sorting through a column title changes the proxy's layout, and this lets the board follow
    // the new lane order.
    connect(d->proxy.get(), &QSortFilterProxyModel::layoutChanged, d->view, &ZAVTimeTableView::slotLayoutChanged);
    connect(d->innerSplitter, &QSplitter::splitterMoved, this, &ZAVTimeTable::updateHeader);

    d->outerSplitter->setCollapsible(0, false);
    d->innerSplitter->setCollapsible(0, false);
    d->innerSplitter->setCollapsible(1, false);

    // The context limits the keys to the time table that holds the focus, itself or through a
    // child, so two of them in one window do not compete for the same shortcut.
    auto shortcut = [this](const QKeySequence &keys, void (ZAVTimeTableView::*slot)()) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, d->view, slot);
    };
    shortcut(QKeySequence(Qt::CTRL + Qt::Key_Plus), &ZAVTimeTableView::slotZoomIn);
    shortcut(QKeySequence(Qt::CTRL + Qt::Key_P), &ZAVTimeTableView::slotZoomIn);
    shortcut(QKeySequence(Qt::CTRL + Qt::Key_Minus), &ZAVTimeTableView::slotZoomOut);
    shortcut(QKeySequence(Qt::CTRL + Qt::Key_M), &ZAVTimeTableView::slotZoomOut);
    shortcut(QKeySequence(Qt::CTRL + Qt::Key_0), &ZAVTimeTableView::slotZoomReset);

    d->layout = new QVBoxLayout;
    d->layout->setSpacing(0);
    d->layout->setContentsMargins(0, 0, 0, 0);
    d->layout->addWidget(d->outerSplitter);
    setLayout(d->layout);
}

ZAVTimeTable::~ZAVTimeTable()
{
    // Lane table, view and header use proxy, scene and scale: they go first.
    d->view->setModel(nullptr);
    // Lane table, board, ruler and header area are all descendants of this splitter and go with
    // it, while scene, scale and proxy still exist. Left to the QWidget destructor, they would be
    // deleted only after this class's own members are gone.
    delete d->outerSplitter;
    d->outerSplitter = nullptr;
}

void ZAVTimeTable::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == getNodeName()) {
        // An own element without attributes keeps the earlier fonts, sizes and time window instead
        // of resetting them to defaults.
        if (attributes.count() > 0)
            applyTimeTableAttributes(attributes, settings, sessionId);
        return;
    }
    if (nodeName == kRuleItem) {
        ZAVXml::getAttribute(QStringLiteral("fmt"), attributes, d->itemFormat);
        int itemHeight = 0;
        ZAVXml::getAttribute(QStringLiteral("itemHeight"), attributes, itemHeight);
        d->scene->setItemHeight(itemHeight);
        ZAVXml::getAttribute(QStringLiteral("itemLevel"), attributes, d->mapping.itemLevel);
        // Only names are stored, since the container that knows the columns comes later; a rule
        // read after the data takes effect with the next delivery. The string is new in each
        // round, so a field left out of this element clears the name stored before.
        for (int i = 0; i < TimeTableMapping::ItemFieldCount; ++i) {
            QString field;
            ZAVXml::getAttribute(QString::fromLatin1(kItemFieldNames[i]), attributes, field);
            d->itemFields[i] = field;
        }
        return;
    }
    if (nodeName == kRuleGroup) {
        ZAVXml::getAttribute(QStringLiteral("fmt"), attributes, d->groupFormat);
        int groupItemHeight = 0;
        ZAVXml::getAttribute(QStringLiteral("groupItemHeight"), attributes, groupItemHeight);
        d->scene->setGroupItemHeight(groupItemHeight);
        ZAVXml::getAttribute(QStringLiteral("groupLevel"), attributes, d->mapping.groupLevel);
        for (int i = 0; i < TimeTableMapping::GroupFieldCount; ++i) {
            QString field;
            ZAVXml::getAttribute(QString::fromLatin1(kGroupFieldNames[i]), attributes, field);
            d->groupFields[i] = field;
        }
        return;
    }
    if (nodeName == kRuleRoot) {
        ZAVXml::getAttribute(QStringLiteral("fmt"), attributes, d->rootFormat);
        int rowHeight = 100;
        ZAVXml::getAttribute(QStringLiteral("rowHeight"), attributes, rowHeight);
        // Setting both heights also drops a vertical zoom from the lanes.
        d->baseRowHeight = rowHeight;
        d->rowHeight = rowHeight;
        applyRowGeometry();
        updateRowTable();
        ZAVXml::getAttribute(QStringLiteral("rowPaddingTop"), attributes, d->rowPaddingTop);
        applyRowGeometry();
        ZAVXml::getAttribute(QStringLiteral("rowPaddingBottom"), attributes, d->rowPaddingBottom);
        // The geometry is always passed as a whole, so this last call leaves the scene with the
        // row height and both paddings.
        applyRowGeometry();
        ZAVXml::getAttribute(QStringLiteral("rootLevel"), attributes, d->mapping.rootLevel);
        ZAVXml::getAttribute(QStringLiteral("rootFldToShow"), attributes, d->rootFieldToShow);
    }
}

void ZAVTimeTable::applyTimeTableAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                            const QString &sessionId)
{
    const QFont font = settings ? settings->getBaseFont() : QWidget::font();
    d->rowTable->setFont(font);
    d->rowTable->horizontalHeader()->setFont(font);
    d->header->setHeaderFont(font);
    d->scene->setFont(font);

    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    int showVHeader = 1;
    ZAVXml::getAttribute(QStringLiteral("showVHeader"), attributes, showVHeader);
    d->rowTable->setVisible(showVHeader == 1);

    // pointSizeF is -1 for a font sized in pixels; such a font adds nothing to the sizes below.
    const double pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : 0;
    int vHeaderWidth = 100;
    ZAVXml::getAttribute(QStringLiteral("vHeaderWidth"), attributes, vHeaderWidth);
    // Leaves room for larger fonts: a width of 100 with a 10 point font gives 120, and a header
    // height of 50 gives 70 in the same way.
    d->vHeaderWidth = vHeaderWidth + 2 * pointSize;
    d->rowTable->setFixedWidth(static_cast<int>(d->vHeaderWidth));

    int headerHeight = 50;
    ZAVXml::getAttribute(QStringLiteral("headerHeight"), attributes, headerHeight);
    d->headerHeight = static_cast<int>(headerHeight + 2 * pointSize);
    d->headerArea->setFixedHeight(d->headerHeight);
    d->rowTable->horizontalHeader()->setFixedHeight(d->headerHeight + 2);

    QString text;
    // A colour name that Qt cannot read is skipped, so the header keeps the colour it has.
    if (ZAVXml::getAttribute(QStringLiteral("headerColor1"), attributes, text) && QColor(text).isValid())
        d->header->setColor1(QColor(text));
    text.clear();
    if (ZAVXml::getAttribute(QStringLiteral("headerColor2"), attributes, text) && QColor(text).isValid())
        d->header->setColor2(QColor(text));

    // One reading of the clock serves all four defaults, so a request without dates runs from now
    // to the same time tomorrow. A request with dates but no times takes the current time of day
    // at both ends.
    const QDateTime now = QDateTime::currentDateTime();
    QDate startDate = now.date();
    QTime startTime = now.time();
    QDate endDate = now.date().addDays(1);
    QTime endTime = now.time();
    text.clear();
    if (ZAVXml::getAttribute(QStringLiteral("requestStartDate"), attributes, text))
        startDate = readDate(text);
    text.clear();
    if (ZAVXml::getAttribute(QStringLiteral("requestStartTime"), attributes, text))
        startTime = readTime(text);
    text.clear();
    if (ZAVXml::getAttribute(QStringLiteral("requestEndDate"), attributes, text))
        endDate = readDate(text);
    text.clear();
    if (ZAVXml::getAttribute(QStringLiteral("requestEndTime"), attributes, text))
        endTime = readTime(text);
    // A date that cannot be read makes the whole value invalid, while an unreadable time beside a
    // valid date becomes midnight. The scene receives the window with the next delivery of data.
    d->requestStart = QDateTime(startDate, startTime);
    d->requestEnd = QDateTime(endDate, endTime);
}

// Settles the century of a two-digit year at 60. "05.03.24" has the year 24, becomes "05.03.2024"
// and is read with four digits; "05.03.75" goes to the "yy" format, which Qt places in the 1900s,
// giving 1975.
QDate ZAVTimeTable::readDate(const QString &text)
{
    bool twoDigits = false;
    const int year = text.right(2).toInt(&twoDigits);
    if (twoDigits && year < 60) {
        QString full = text;
        full.insert(full.size() - 2, QStringLiteral("20"));
        return QDate::fromString(full, QStringLiteral("dd.MM.yyyy"));
    }
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yy"));
    return date;
}

// Needs all three parts: "07:30:00" is read, "07:30" gives an invalid time.
QTime ZAVTimeTable::readTime(const QString &text)
{
    return QTime::fromString(text.trimmed(), QStringLiteral("hh:mm:ss"));
}

void ZAVTimeTable::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &)
{
}

// The time table is display only and adds nothing to the return data.
bool ZAVTimeTable::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVTimeTable::finishElement(const QString &, ObjectSettings *, const QString &)
{
}

// Child elements that applyXMLAttributes handles besides the time table's own; a new rule has to
// be added in both places.
QSet<QString> ZAVTimeTable::getObjectNodeNames()
{
    return {kRuleRoot, kRuleGroup, kRuleItem};
}

// Called for the root rule only, so the scene gets the lane column width as it stands then. The
// time table's own element, which sets that width, has to be applied before.
void ZAVTimeTable::applyRowGeometry()
{
    d->scene->setRowGeometry(static_cast<int>(d->vHeaderWidth), static_cast<int>(d->rowHeight), d->rowPaddingTop,
                             d->rowPaddingBottom);
}

// Needs a container in d->model, which is used without a check. Fields of a rule that was never
// read are looked up with an empty name.
void ZAVTimeTable::resolveMapping()
{
    const ZAVTreeContainer *container = d->model;
    for (int i = 0; i < TimeTableMapping::ItemFieldCount; ++i)
        d->mapping.itemColumns[i] = container->getColumn(static_cast<quint8>(d->mapping.itemLevel),
                                                         d->itemFields.value(i), d->itemFormat);
    for (int i = 0; i < TimeTableMapping::GroupFieldCount; ++i)
        d->mapping.groupColumns[i] = container->getColumn(static_cast<quint8>(d->mapping.groupLevel),
                                                          d->groupFields.value(i), d->groupFormat);
    d->mapping.rootColumn = container->getColumn(static_cast<quint8>(d->mapping.rootLevel), d->rootFieldToShow,
                                                 d->rootFormat);
    d->scene->setMapping(d->mapping);
}

void ZAVTimeTable::slotIncomingObject(QObject *source)
{
    if (!source)
        return;
    // Searches the descendants of the source, not the source itself, and uses the first container
    // found.
    const QList<ZAVTreeContainer *> containers = source->findChildren<ZAVTreeContainer *>();
    if (containers.isEmpty())
        return;
    ZAVTreeContainer *container = containers.first();
    // An empty container is turned away before anything changes, so the board keeps showing the
    // previous data.
    if (!container->hasChildren(QModelIndex()))
        return;
    d->model = container;

    // The scene must know the columns before it gets the model further down.
    resolveMapping();
    d->proxy->setSourceModel(container);
    d->scene->setMinimumWidth(d->view->width());
    d->scene->setModel(d->proxy.get());
    d->scene->setRequestWindow(d->requestStart, d->requestEnd);
    // Lanes keep the host's order until the user clicks a column title.
    d->rowTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the current indicator. With the indicator cleared to -1
    // just before, the proxy stays in source order.
    d->rowTable->setSortingEnabled(true);

    // Ruler width and scroll ranges depend on the scene's extent, so these steps come after the
    // scene has its model. The lane maximum is copied once more because updateSceneRect may change
    // the board's range.
    placeHeader();
    updateRowTable();
    d->view->updateSceneRect();
    d->rowTable->verticalScrollBar()->setMaximum(d->view->verticalScrollBar()->maximum());
    // Sent last, so that receivers find lanes, ruler and scroll ranges in place.
    emit signalTimeTableFilled();
}

// Brings the lane table in line with the board. It runs after each new model and each vertical
// zoom, since row heights and hidden columns belong to the table and not to the proxy.
void ZAVTimeTable::updateRowTable()
{
    const int height = roundHalfUp(d->rowHeight);
    const int rows = d->proxy->rowCount();
    for (int row = 0; row < rows; ++row)
        d->rowTable->setRowHeight(row, height);
    const int columns = d->proxy->columnCount();
    for (int column = 0; column < columns; ++column) {
        // Just the root column stays visible as the lane title; if the mapping matches no column,
        // all are hidden.
        const bool shown = column == d->mapping.rootColumn;
        d->rowTable->setColumnHidden(column, !shown);
        if (shown)
            d->rowTable->setColumnWidth(column, roundHalfUp(d->vHeaderWidth));
    }
    QScrollBar *laneBar = d->rowTable->verticalScrollBar();
    // The maximum goes first, because setValue cuts its argument to the current range.
    laneBar->setMaximum(d->view->verticalScrollBar()->maximum());
    laneBar->setValue(d->view->verticalScrollBar()->value());
    // Makes the lane bar count pixels like the board's bar; counting rows, equal values would mean
    // different positions.
    d->rowTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void ZAVTimeTable::placeHeader()
{
    const QRectF sceneRect = d->scene->sceneRect();
    // The ruler is as wide as the zoomed scene, so it scrolls with the board.
    const int width = static_cast<int>(sceneRect.right() * d->view->transform().m11()) - 1;
    // With a scene ending at 2000 and a zoom of 1.5 the ruler is 2999 wide. An empty scene would
    // give -1, which the lower bound turns into 0.
    d->header->setFixedSize(qMax(0, width), qMax(0, d->headerHeight - 1));
    d->header->update();
}

void ZAVTimeTable::updateHeader()
{
    placeHeader();
    d->view->updateSceneRect();
}

// The factor is not needed, as placeHeader reads the resulting scale from the view's transform.
void ZAVTimeTable::slotZoomXChanged(qreal)
{
    placeHeader();
    d->rowTable->verticalScrollBar()->setMaximum(d->view->verticalScrollBar()->maximum());
    d->rowTable->verticalScrollBar()->setValue(d->view->verticalScrollBar()->value());
    d->view->updateSceneRect();
}

void ZAVTimeTable::slotZoomYChanged(qreal factor)
{
    // Steps multiply on the unrounded height: 100 zoomed twice by 1.25 is 156.25, shown as 156,
    // and the next step starts from 156.25. The scene's row geometry stays unzoomed.
    d->rowHeight *= factor;
    updateRowTable();
}

void ZAVTimeTable::slotZoomReset()
{
    updateHeader();
    // Taking the stored height instead of dividing by the zoom factors leaves no rounding error
    // behind.
    d->rowHeight = d->baseRowHeight;
    updateRowTable();
}

void ZAVTimeTable::slotSetBarMax()
{
    d->rowTable->verticalScrollBar()->setMaximum(d->view->verticalScrollBar()->maximum());
}

void ZAVTimeTable::slotSetViewport(QPointF point)
{
    // The point is in scene coordinates, as QGraphicsView::centerOn expects.
    d->view->centerOn(point);
}

void ZAVTimeTable::slotFitInViewport(QPolygonF polygon)
{
    d->view->fitInPolygon(polygon);
}

void ZAVTimeTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateHeader();
}

void ZAVTimeTable::hideEvent(QHideEvent *event)
{
    // The header area's horizontal bar is also the board's, so one value covers both.
    d->savedHorizontalScroll = d->headerArea->horizontalScrollBar()->value();
    d->savedVerticalScroll = d->view->verticalScrollBar()->value();
    QWidget::hideEvent(event);
}

void ZAVTimeTable::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sizes ruler and scene first, because positions set on a range that is still too small would
    // be cut off.
    updateHeader();
    d->view->verticalScrollBar()->setValue(d->savedVerticalScroll);
    d->headerArea->horizontalScrollBar()->setValue(d->savedHorizontalScroll);
}

QTableView *ZAVTimeTable::rowTable() const
{
    return d->rowTable;
}

ZAVTimeTableView *ZAVTimeTable::view() const
{
    return d->view;
}

ZAVTimeTableScene *ZAVTimeTable::scene() const
{
    return d->scene.get();
}

ZAVTimeTableScale *ZAVTimeTable::scale() const
{
    return d->scale.get();
}

ZAVTimeTableHeader *ZAVTimeTable::header() const
{
    return d->header;
}

QScrollArea *ZAVTimeTable::headerArea() const
{
    return d->headerArea;
}

QSortFilterProxyModel *ZAVTimeTable::proxy() const
{
    return d->proxy.get();
}

// Null before the first filled container has arrived, and again after that container was deleted.
ZAVTreeContainer *ZAVTimeTable::model() const
{
    return d->model;
}

// A copy; its columns are meaningful only after a container has been taken over.
TimeTableMapping ZAVTimeTable::mapping() const
{
    return d->mapping;
}

// Includes the allowance for the font size, so it is normally larger than the XML value.
double ZAVTimeTable::vHeaderWidth() const
{
    return d->vHeaderWidth;
}

// The zoomed height before rounding; the lane table uses the rounded one.
double ZAVTimeTable::rowHeight() const
{
    return d->rowHeight;
}

int ZAVTimeTable::headerHeight() const
{
    return d->headerHeight;
}

QDateTime ZAVTimeTable::requestStart() const
{
    return d->requestStart;
}

QDateTime ZAVTimeTable::requestEnd() const
{
    return d->requestEnd;
}
