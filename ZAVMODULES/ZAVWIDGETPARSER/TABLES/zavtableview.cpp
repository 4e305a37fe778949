/*
 * Reads a table's XML elements into the items of a data model and shows them through a sort and
 * filter proxy. The table's own element creates the cells, so it has to come before the item
 * elements, which fill existing items; sub-items, texts and arguments go to the item read last.
 * The end of the table element closes a block: the first block builds the footer and the input row
 * view, later ones add rows and select again what was selected. Positions from the host are
 * one-based, those of the models zero-based, and an input row takes row 0 of the data model and
 * shifts the other rows by one. View rows and data model rows differ once the list is sorted or
 * filtered, so code that crosses over maps the index through the proxy.
 */
#include "zavtableview.h"

#include "logmodule.h"
#include "objectsettings.h"
#include "duravo.h"
#include "zavconfig.h"
#include "zavdatadelegate.h"
#include "zavfiledownloaderinterface.h"
#include "zavfooterview.h"
#include "zavfrozenitemproxymodel.h"
#include "zavfrozentableview.h"
#include "zavheaderview.h"
#include "zavtablecornerbutton.h"
#include "zavkeyboardbuffer.h"
#include "zavlabel.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdatamodel.h"
#include "zavdatavariable.h"
#include "zavitemroles.h"
#include "zavproxymodel.h"
#include "zavproxysortsource.h"
#include "tableprofile.h"
#include "zavtableviewscrollbar.h"
#include "zavxml.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QXmlAttributes>
#include <QAction>

namespace {

const QString kStartTypeKey = QStringLiteral("StartType");
const QString kMaxCellsKey = QStringLiteral("Misc/TableView/MaxCells");
// Applies to rows times columns when the configuration names no usable limit. A table of 40
// columns reaches it at 100000 rows; exactly that many cells are still accepted.
constexpr qint64 kDefaultMaxCells = 4000000;

// Reads a switch that may be stored as a boolean or as text. "1" and "true" switch on, "0" and
// "false" off, whatever the case and the blanks around them; any other text, such as "yes", and a
// missing configuration give the fallback.
bool configBool(ZAVConfig *config, const QString &key, bool fallback)
{
    if (!config)
        return fallback;
    const QVariant value = config->valueDefault(key, fallback);
    if (value.type() == QVariant::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("1") || text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("0") || text == QLatin1String("false"))
        return false;
    return fallback;
}

// A picture asked for a cell: the cell, the element item that asked and, for a line of the
// cell, that line.
struct ZAVTablePendingPicture
{
    // A persistent index follows its cell when rows are inserted or removed before the picture
    // arrives, and turns invalid when the cell goes.
    QPersistentModelIndex index;
    // Plain pointers to items of the data model. They are followed only after the index above has
    // proved valid, because the items go with their cell.
    ZAVDataItem *cellItem = nullptr;
    ZAVDataItem *subItem = nullptr;
};

// The cells paint their selection themselves (the delegate decides which cells show it), so the
// row panel under a cell is never filled with the selection colour.
class ZAVTableCellStyle : public QProxyStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelItemViewRow && option && (option->state & State_Selected)) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
                // The option is const and the caller goes on using it, so the selected state is
                // taken from a copy. Text and decoration of the cell can still be drawn as
                // selected.
                QStyleOptionViewItem copy(*item);
                copy.state &= ~State_Selected;
                QProxyStyle::drawPrimitive(element, &copy, painter, widget);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Tells the item views that a selection covers the decoration of a cell as well as its
        // text, whatever the platform style would answer.
        if (hint == SH_ItemView_ShowDecorationSelected)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

class ZAVTableViewPrivate
{
public:
    ZAVDataDelegate *delegate = nullptr;
    QPointer<QWidget> buttonArea;
    QPointer<TableProfile> profile;
    QList<QMetaObject::Connection> profileConnections;
    ZAVFooterView *footerView = nullptr;
    ZAVFrozenTableView *frozenView = nullptr;
    ZAVFrozenItemProxyModel *frozenProxy = nullptr;
    bool downKeyPressed = false;
    // Heights of the data model's rows over the visible columns, kept between sorts: a sort
    // only reorders rows, it does not change them.
    QHash<int, int> rowHeights;
    // Cells waiting for a picture, by the id the downloader gave the request. It is a multimap
    // because one id may stand for several cells, and one answer then serves them all.
    QMultiMap<QUuid, ZAVTablePendingPicture> pendingPictures;
    // Set once an input row element has found its cell. The input row view is made only if this
    // happened, not on the table's announcement alone.
    bool inputApplied = false;
    bool footerWanted = false;
    bool inputRowViewWanted = false;
    ZAVDataModel *dataModel = nullptr;
    ZAVProxyModel *proxyModel = nullptr;
    QLineEdit *quickEdit = nullptr;
    QTimer *sizeStoreTimer = nullptr;
    QAbstractButton *cornerButton = nullptr;
    ZAVTableCornerButton *footerCorner = nullptr;
    ZAVTableCornerButton *frozenCorner = nullptr;
    int sizeStoreDelay = 500;
    QPointer<TableProfile> headerProfile; // the profile the header's maps go to
    QPointer<QWidget> lastFocus;          // the widget that held the focus last
    ZAVConfig *instanceConfig = nullptr;

    // Rows announced by the host, raised by one when the first input row element arrives. Whoever
    // compares it with loadedRows has to allow for that extra row.
    int announcedRows = 0;
    int columns = 0;
    QString subfileFormat;
    QString buttonAreaName;
    bool footer = false;
    bool input = false;
    bool verticalHeader = false;
    int tableType = 0;
    // Zero-based start selection, -1 for none. The first source wins: selX and selY of the table
    // element are read before any cell, and a selected cell counts only while startSelection is
    // still false.
    int selectionRow = -1;
    int selectionColumn = -1;
    bool startSelection = false;
    bool catchFocus = false;
    bool noSelection = false;
    bool avoidResize = false;
    bool stretch = false;
    bool uniformSize = false;
    bool showSelectionColumns = false;
    bool plainTextImport = false;
    bool defaultActionOnEnter = false;
    bool signalImagePath = false;
    bool signalSelectedItems = false;
    bool descendingRowIndex = false;
    bool images = false;
    bool imagesPaintText = false;
    bool imagesRemoveChar = false;
    QString imagesPrefix;
    int tableFunctions = 0;
    QString subfileXField;
    QString subfileYField;

    // Becomes true at the end of the first block. From then on the table element only adds rows,
    // and header, footer and input row elements are passed over.
    bool finishedOnce = false;

    // The item that following Action, Arg, VE, TR and Text elements apply to. While sub-items are
    // read it is the sub-item, whereas elementItem stays the item they hang under.
    ZAVDataItem *currentItem = nullptr;
    ZAVDataItem *elementItem = nullptr;
    // The ItemTypes of elementItem as an int; a sub-item takes them over to know whether it
    // belongs to a cell, a header or a footer.
    int elementTypes = 0;
    int cellRow = -1;
    int cellColumn = -1;
    int elementColumn = -1; // the column of the last element of any kind
    // The data model row counted last in rowsAdded. It lets the cells of one row, which follow
    // each other, count as a single row.
    int lastCountedRow = -1;
    // The highest one-based row number read so far, without the input row, which contributes 0.
    int loadedRows = 0;
    // Rows read since the last incremental pass; checkIncrementalLoading uses it to find the rows
    // to size and then sets it to zero.
    int rowsAdded = 0;
    int highestEditable = -1;
    int largestRecord = 0;
    QList<int> selectionColumns;
    // Key is the column and the position in the footer cell: 0 for the cell itself, the line's
    // one-based number for a sub-item.
    QMap<QPair<int, int>, int> footerFunctions;
    ZAVDataVariable *selectionColumnVariable = nullptr;
    ZAVDataVariable *selectionRowVariable = nullptr;
    ZAVDataVariable *dcVariable = nullptr;
    bool inputSeen = false;
    bool footerSeen = false;
    bool verticalHeaderSeen = false;
    bool quickEditInUse = false;
    bool delegateLostFocus = false;
    // Guarded, because the view whose editor lost the focus may be gone by the time the window
    // becomes active again.
    QPointer<QTableView> editorView;
    bool loadingFinished = false;
    bool inFocusIn = false;
    bool closingEditor = false;
    // The count of the last finished pass, kept because rowsAdded is back at zero when
    // getRowsAddedInPass is asked between two passes.
    int lastPassRows = 0;
};

ZAVTableView::ZAVTableView(QWidget *parent)
    : QTableView(parent)
    , d(std::make_unique<ZAVTableViewPrivate>())
{
    // Registered by name so that the types can travel in queued connections and in slots looked up
    // by their text signature. The second one goes by its short name, without the class.
    qRegisterMetaType<ZAVCommonObject::RequestType>("ZAVCommonObject::RequestType");
    qRegisterMetaType<ZAVTableView::TextClipboardConf>("TextClipboardConf");
    QTableView::setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Both models are children of the table. They exist before the header is set up, since the
    // header's filter and search signals are connected to the proxy right away.
    d->dataModel = new ZAVDataModel(ZAVDataModel::CellMode, getSessionID(), this);
    d->proxyModel = new ZAVProxyModel(getSessionID(), this);

    auto *header = new ZAVHeaderView(Qt::Horizontal, this);
    header->setObjectName(QStringLiteral("HorizontalHeader"));
    header->setTextElideMode(Qt::ElideRight);
    // The replacement comes before setModel and setSortingEnabled, so that both work on this
    // header and not on the one the table view brought along.
    setHorizontalHeader(header);
    header->setHighlightSections(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    // No section carries the sort mark. setSortingEnabled further down sorts at once by the marked
    // section, so a section left marked here would sort a table nobody asked to sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);

    // The cast picks the overload without arguments; the section and order the signal carries are
    // not needed, as all rows are gone through.
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            static_cast<void (ZAVTableView::*)()>(&ZAVTableView::resizeRowsToContents));
    connect(header, &ZAVHeaderView::filterColumnMapChanged, d->proxyModel, &ZAVProxyModel::setFilterColumnMap);
    connect(header, &ZAVHeaderView::searchColumnMapChanged, d->proxyModel, &ZAVProxyModel::setSearchColumnMap);
    connect(header, &ZAVHeaderView::searchInColumn, this, &ZAVTableView::searchInColumn);
    connect(header, &ZAVHeaderView::removeUserSettings, this,
            static_cast<void (ZAVTableView::*)(int)>(&ZAVTableView::removeUserSettings));
    connect(this, &QAbstractItemView::doubleClicked, this, &ZAVTableView::doubleClick);
    connect(this, &QWidget::customContextMenuRequested, this, &ZAVTableView::showContextMenu);

    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setProperty("searchAllowed", true);

    // A typed option that was not sent must not reach a later request: it goes with the focus,
    // also when the focus sat in a cell editor.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // isAncestorOf takes in cell editors and the input row view, so a move of the focus
        // between the table's own widgets leaves the typed option alone.
        const bool wasInside = old && (old == this || isAncestorOf(old));
        const bool isInside = now && (now == this || isAncestorOf(now));
        if (wasInside && !isInside)
            setQuickEntryText(QString());
        d->lastFocus = now;
    });

    // Only displays the option being typed. The keys reach it through the table's keyPressEvent,
    // so it takes no focus itself; otherwise showing it would count as the table losing the focus
    // and would clear the option.
    d->quickEdit = new QLineEdit(this);
    d->quickEdit->hide();
    d->quickEdit->setObjectName(QStringLiteral("TableQuickEdit"));
    d->quickEdit->move(10, 10);
    d->quickEdit->setFocusPolicy(Qt::NoFocus);

    // The corner button is a private class of the toolkit and has no accessor, so it is found
    // among the children by its class name. If none is found the pointer stays null, and each use
    // of it checks for that.
    const QList<QAbstractButton *> buttons = findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (QLatin1String(button->metaObject()->className()) == QLatin1String("QTableCornerButton")) {
            d->cornerButton = button;
            break;
        }
    }
    if (d->cornerButton) {
        // The button comes connected to selecting the whole table. That connection has to go
        // first, or a click would select everything and reset the user's settings at once.
        disconnect(d->cornerButton, &QAbstractButton::clicked, nullptr, nullptr);
        connect(d->cornerButton, &QAbstractButton::clicked, this,
                static_cast<void (ZAVTableView::*)()>(&ZAVTableView::removeUserSettings));
    }

    // Single shot and restarted by each column resize, so that dragging a column edge sends the
    // settings once, after the last movement.
    d->sizeStoreTimer = new QTimer(this);
    connect(d->sizeStoreTimer, &QTimer::timeout, this, &ZAVTableView::reallyStoreSizeColumn);
    d->sizeStoreTimer->setSingleShot(true);

    verticalHeader()->show();
    verticalHeader()->setMinimumWidth(20);
    verticalHeader()->setHighlightSections(false);

    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);

    // The proxy gets its source before the view gets the proxy, so the view never sees a proxy
    // without a model behind it.
    d->proxyModel->setSourceModel(d->dataModel);
    setModel(d->proxyModel);
    setSortingEnabled(true);
    // A default for tables that never read their own element; applyTableAttributes sets the
    // behaviour again from the configuration and the attributes.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The vertical scroll bar counts rows, not pixels. scrollTo relies on this when it steps back
    // by one from the end.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // While this type stands, the end of each block runs checkIncrementalLoading, which asks for
    // the next block or switches to a normal request.
    setRequestType(ZAVCommonObject::IncrementalRequest);
    setIconSize(QSize(24, 24));

    auto *cellStyle = new ZAVTableCellStyle;
    // A widget does not own the style it is given. As a child of the table the style is deleted
    // with it.
    cellStyle->setParent(this);
    setStyle(cellStyle);

    d->delegate = new ZAVDataDelegate(this, this);
    setItemDelegate(d->delegate);
    connect(d->delegate, &ZAVDataDelegate::signalLostFocus, this, &ZAVTableView::slotDelegateLostFocus);
    connect(this, &ZAVTableView::signalInvertBlinkProperty, d->delegate, &ZAVDataDelegate::slotInvertBlinkProperty);

    // A process may run without a downloader. requestPictures asks for the same object and then
    // makes no requests, so nothing waits for an answer that cannot come.
    if (ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader())
        connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this,
                &ZAVTableView::slotOnPixmapReceived);
    // Entries of cells that go away are dropped with them.
    auto dropPending = [this]() {
        // Removed cells leave an invalid persistent index behind, by which their entries are
        // known. erase returns the following entry, so the iterator advances by hand only when
        // nothing was erased.
        for (auto it = d->pendingPictures.begin(); it != d->pendingPictures.end();) {
            if (!it->index.isValid())
                it = d->pendingPictures.erase(it);
            else
                ++it;
        }
    };
    connect(d->dataModel, &QAbstractItemModel::rowsRemoved, this, dropPending);
    connect(d->dataModel, &QAbstractItemModel::columnsRemoved, this, dropPending);
    // A reset drops all cells together, so there is no entry to keep.
    connect(d->dataModel, &QAbstractItemModel::modelReset, this, [this]() { d->pendingPictures.clear(); });

    // The heights are kept by data model row. A row inserted at 3 makes the old row 3 row 4, so
    // the numbers no longer fit and the whole store goes. Only changes of the data model do this;
    // a sort changes the proxy's order and leaves the store valid.
    auto forgetHeights = [this]() { d->rowHeights.clear(); };
    connect(d->dataModel, &QAbstractItemModel::rowsInserted, this, forgetHeights);
    connect(d->dataModel, &QAbstractItemModel::rowsRemoved, this, forgetHeights);
    connect(d->dataModel, &QAbstractItemModel::columnsInserted, this, forgetHeights);
    connect(d->dataModel, &QAbstractItemModel::columnsRemoved, this, forgetHeights);
    connect(d->dataModel, &QAbstractItemModel::modelReset, this, forgetHeights);
    connect(d->dataModel, &QAbstractItemModel::layoutChanged, this, forgetHeights);
    // Changed contents can change the height, but just of the rows touched: a change from row 3 to
    // 5 drops three entries and the rest stay known.
    connect(d->dataModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (d->rowHeights.isEmpty())
                    return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    d->rowHeights.remove(row);
            });
    // A column shown or hidden changes which cells count.
    connect(header, &QHeaderView::sectionResized, this, [this](int, int oldSize, int newSize) {
        // Only a change between zero and some width matters, such as 80 to 0 when a column is
        // hidden. Dragging from 80 to 95 leaves the stored heights as they are.
        if ((oldSize == 0) != (newSize == 0))
            d->rowHeights.clear();
    });
}

ZAVTableView::~ZAVTableView()
{
    // The widget's own destruction moves the focus away, after the private state is gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// Sends each element to the method that reads it. The order of the tests matters for IR and F:
// with the table's flag set they are read, and without it they fall through to the branch that
// resets the reader.
void ZAVTableView::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId)
{
    using Cache = ZAVDataItemCache;
    // These flags record that the element came at all, whether or not the table uses it.
    // finishElement and the lookup of field names ask for them later.
    if (nodeName == QLatin1String("IR"))
        d->inputSeen = true;
    else if (nodeName == QLatin1String("F"))
        d->footerSeen = true;
    else if (nodeName == QLatin1String("VI"))
        d->verticalHeaderSeen = true;

    if (nodeName == QLatin1String("I")) {
        applyItemAttributes(attributes, Cache::CellItem, settings, sessionId);
    } else if (nodeName == QLatin1String("SI")) {
        applyItemAttributes(attributes, Cache::SubItem, settings, sessionId);
    } else if (nodeName == QLatin1String("H")) {
        applyItemAttributes(attributes, Cache::HeaderItem, settings, sessionId);
    } else if (nodeName == QLatin1String("IR") && d->input) {
        applyItemAttributes(attributes, Cache::InputRowItem, settings, sessionId);
    } else if (nodeName == QLatin1String("F") && d->footer) {
        applyItemAttributes(attributes, Cache::FooterItem, settings, sessionId);
    } else if (nodeName == QLatin1String("IR") || nodeName == QLatin1String("F")) {
        // A row the table does not use still has child elements. Without the reset they would be
        // added to the cell read before it.
        resetReaderState();
    } else if (nodeName == QLatin1String("VI")) {
        if (d->verticalHeader)
            applyItemAttributes(attributes, Cache::VerticalHeaderItem, settings, sessionId);
    } else if (nodeName == QLatin1String("AutoHeader")) {
        applyAutoHeaderAttributes(attributes, settings, sessionId);
    } else if (nodeName == QLatin1String("Action")) {
        applyActionAttributes(attributes, settings, sessionId);
    } else if (nodeName == QLatin1String("Arg")) {
        applyArgumentAttributes(attributes, settings, sessionId);
    } else if (nodeName == QLatin1String("VE")) {
        applyValueEntry(attributes, settings, sessionId);
    } else if (nodeName == QLatin1String("VAR")) {
        applyVariable(attributes, settings, sessionId);
    } else if (nodeName == getNodeName()) {
        applyTableAttributes(attributes, settings, sessionId);
    } else if ((nodeName == QLatin1String("TR") || nodeName == QLatin1String("Text")) && d->currentItem
               && d->currentItem->itemData(d->currentItem->getColumn(), ZAVDataItemRoleNames::ValueListRole).toStringList().isEmpty()) {
        // Texts and translations go to an item only while it has no value list; applyXMLCharacters
        // keeps the same rule.
        d->currentItem->applyTranslationAttributes(nodeName, attributes, settings, sessionId);
    }
}

// Forgets the item being read, so that child elements which follow find no target and are dropped.
void ZAVTableView::resetReaderState()
{
    d->elementItem = nullptr;
    d->currentItem = nullptr;
    d->elementTypes = 0;
    d->cellRow = -1;
    d->cellColumn = -1;
}

// Finds the model item for one item element, makes it the current item and applies the attributes
// to it. Header, footer, input row, cell and sub-item all pass through here and differ by their
// types. An element without its position, or whose item does not exist, ends early.
void ZAVTableView::applyItemAttributes(const QXmlAttributes &attributes, ZAVDataItemCache::ItemTypes types,
                                       ObjectSettings *settings, const QString &nameSpace)
{
    using Cache = ZAVDataItemCache;
    // A sub-item names no place of its own and takes over the types of its parent: one inside a
    // header becomes SubItem and HeaderItem together. This is why the tests below ask for SubItem
    // before they ask for the other types.
    if (types.testFlag(Cache::SubItem) && d->elementItem)
        types |= Cache::ItemTypes(d->elementTypes);

    const Cache::ItemTypes elementTypes(d->elementTypes);
    // After the first block the header, input row and footer keep what they have; the host may
    // send them again with each block.
    if (d->finishedOnce) {
        const Cache::ItemTypes blocked = Cache::HeaderItem | Cache::InputRowItem | Cache::FooterItem;
        // A sub-item follows the element it belongs to; other elements stand for themselves.
        if (types.testFlag(Cache::SubItem) && (elementTypes & blocked))
            return;
        if (types & blocked) {
            // Its sub-items must not land on the element read before it.
            d->elementItem = nullptr;
            d->currentItem = nullptr;
            d->elementTypes = int(types);
            return;
        }
    }

    // Two spellings of the attribute are accepted, and the short one is asked first. -1 marks a
    // column that was not given.
    int column = -1;
    if (!ZAVXml::getAttribute(QStringLiteral("C"), attributes, column)
        && !ZAVXml::getAttribute(QStringLiteral("Col"), attributes, column))
        column = -1;
    if (column == -1 && !types.testFlag(Cache::VerticalHeaderItem) && !types.testFlag(Cache::SubItem))
        return;
    int row = -1;
    if (!ZAVXml::getAttribute(QStringLiteral("R"), attributes, row))
        row = -1;
    // A cell and a row header cannot be placed without a row. A sub-item can, since it sits where
    // its parent sits.
    if (row == -1
        && (types.testFlag(Cache::VerticalHeaderItem)
            || (types.testFlag(Cache::CellItem) && !types.testFlag(Cache::SubItem))))
        return;

    QString format;
    QString field;
    ZAVXml::getAttribute(QStringLiteral("fmt"), attributes, format);
    ZAVXml::getAttribute(QStringLiteral("fld"), attributes, field);
    // If the table element named no format, the first cell that has one supplies it; later cells
    // do not change it.
    if (d->subfileFormat.isEmpty() && !format.isEmpty() && types.testFlag(Cache::CellItem))
        d->subfileFormat = format;

    // The first input row element turns row 0 of the data model into the input row and raises the
    // announced rows to match. Its own row number is set to 0, so whatever the host sent for it
    // has no effect.
    if (types.testFlag(Cache::InputRowItem)) {
        if (!d->dataModel->hasInputRow()) {
            d->dataModel->setInputRow(true);
            ++d->announcedRows;
        }
        row = 0;
    }
    // Taken before the shift below, so the number stays one-based and free of the input row.
    d->loadedRows = qMax(d->loadedRows, row);

    // From the host's counting to the model's. Without an input row, row 1 becomes 0. With one it
    // goes to 0 and back to 1, below the input row; the input row itself, set to 0 above, goes to
    // -1 and returns to 0.
    --column;
    --row;
    if (d->input && d->dataModel->hasInputRow())
        ++row;

    // In a table of type 2 a cell that is neither visible nor enabled is left out altogether and
    // its item stays untouched. One of the two is enough to have it read.
    if (d->tableType == 2 && types.testFlag(Cache::CellItem)) {
        bool visible = true;
        bool enabled = true;
        ZAVXml::getAttribute(QStringLiteral("v"), attributes, visible);
        ZAVXml::getAttribute(QStringLiteral("en"), attributes, enabled);
        if (!visible && !enabled)
            return;
    }

    bool selected = false;
    bool selectedGiven = false;
    int subItemNumber = 0;
    if (types.testFlag(Cache::SubItem)) {
        if (!d->elementItem)
            return;
        column = d->cellColumn;
        // Taken before the new line is made, so the lines count from 0. The first line gets number
        // 0, and the line count stored on the parent afterwards is 1.
        subItemNumber = d->elementItem->childCount();
        // The parent item owns the line. Its line count has to be written anew each time, since
        // painting, measuring and hit tests go by that role.
        auto *sub = new ZAVDataItem(d->elementItem);
        d->elementItem->setData(d->elementItem->getColumn(), ZAVDataItemRoleNames::LineCountRole,
                                d->elementItem->childCount());
        d->currentItem = sub;
        selectedGiven = ZAVXml::getAttribute(QStringLiteral("s"), attributes, selected)
                        || ZAVXml::getAttribute(QStringLiteral("sel"), attributes, selected);
    } else if (types.testFlag(Cache::CellItem) || types.testFlag(Cache::InputRowItem)) {
        // Counts a row when the row number changes, not per cell: cells in rows 4, 4, 4, 5 add
        // two.
        if (row != d->lastCountedRow) {
            ++d->rowsAdded;
            d->lastCountedRow = row;
        }
        d->currentItem = d->dataModel->getItem(row, column);
        // The cell may not exist, for example when the cell limit refused the table's size. The
        // element is then ignored; only a missing input cell is logged.
        if (!d->currentItem) {
            if (types.testFlag(Cache::InputRowItem))
                ZAVLOG(ERROR, getSessionID()) << "Input item not found, row/col: " << row << "/" << column;
            return;
        }
        d->elementItem = d->currentItem;
        d->elementTypes = int(types);
        if (types.testFlag(Cache::InputRowItem))
            d->inputApplied = true;
        d->cellRow = row;
        d->cellColumn = column;
        selectedGiven = ZAVXml::getAttribute(QStringLiteral("s"), attributes, selected)
                        || ZAVXml::getAttribute(QStringLiteral("sel"), attributes, selected);
    } else if (types.testFlag(Cache::HeaderItem)) {
        d->currentItem = d->elementItem = d->dataModel->getHeaderItem(column, Qt::Horizontal);
        d->elementTypes = int(types);
    } else if (types.testFlag(Cache::FooterItem)) {
        d->currentItem = d->elementItem = d->dataModel->getFooterItem(column, Qt::Horizontal);
        d->elementTypes = int(types);
    } else if (types.testFlag(Cache::VerticalHeaderItem)) {
        d->currentItem = d->elementItem = d->dataModel->getHeaderItem(row, Qt::Vertical);
        d->elementTypes = int(types);
        bool sortGroup = false;
        // The sort-group keys stand in the row header, so a table that sorts by them shows the row
        // header even if it did not ask for one.
        if (ZAVXml::getAttribute(QStringLiteral("SortGroupKey"), attributes, sortGroup) && sortGroup) {
            d->proxyModel->setSortGroupActive(true);
            d->verticalHeader = true;
            verticalHeader()->show();
            int order = 0;
            if (ZAVXml::getAttribute(QStringLiteral("SortGroupOrder"), attributes, order))
                d->proxyModel->setSortGroupOrder(order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
    }

    d->elementColumn = column;
    // Only the first selected element sets the start selection; later ones, and those after a selX
    // or selY of the table, change nothing.
    if (selectedGiven && selected && !d->startSelection) {
        d->selectionRow = row;
        d->selectionColumn = column;
        d->startSelection = true;
    }
    if (!d->currentItem)
        return;

    // Format and field names are the same in each row, so they are noted from the first list row
    // alone: row 0, or row 1 below an input row. Sub-items are noted under their line number.
    if ((d->cellRow == 0 || (d->cellRow == 1 && d->inputSeen)) && !format.isEmpty() && !field.isEmpty())
        getDataItemCache()->setDataItemInformation(types, d->cellColumn,
                                                   types.testFlag(Cache::SubItem) ? subItemNumber : 0, format,
                                                   field);

    const bool cell = types.testFlag(Cache::CellItem) || types.testFlag(Cache::InputRowItem);
    // In a table of type 1 the element of the first column speaks for its whole row: its
    // attributes go to each cell there, and elements of further columns come later and can change
    // their own cell.
    if (d->tableType == 1 && cell && !types.testFlag(Cache::SubItem) && column == 0) {
        for (int c = 0; c < d->dataModel->columnCount(); ++c) {
            ZAVDataItem *item = d->dataModel->getItem(row, c);
            if (!item)
                continue;
            d->currentItem = item;
            applyElementToItem(item, attributes, int(types), settings, nameSpace);
        }
    } else {
        applyElementToItem(d->currentItem, attributes, int(types), settings, nameSpace);
    }

    ZAVDataItem *item = d->currentItem;
    int function = 0;
    if (types.testFlag(Cache::HeaderItem) && !types.testFlag(Cache::SubItem)) {
        // Marks a column for selection and option entry; the list must hold each column once. With
        // a second such column the choice of the column matters, so single cells become selectable
        // in place of whole rows.
        if (attributes.index(QStringLiteral("selCol")) >= 0 || attributes.index(QStringLiteral("Ausw")) >= 0) {
            if (!d->selectionColumns.contains(column))
                d->selectionColumns.append(column);
            if (d->selectionColumns.size() > 1)
                setSelectionBehavior(QAbstractItemView::SelectItems);
        }
        int moveTo = 0;
        if (ZAVXml::getAttribute(QStringLiteral("moveCol"), attributes, moveTo))
            horizontalHeader()->moveSection(horizontalHeader()->visualIndex(column), moveTo);
        // With function 1 the header shows its own one-based number in place of a text: model
        // column 0 reads "1".
        if (ZAVXml::getAttribute(QStringLiteral("fct"), attributes, function) && function == 1)
            item->setData(0, Qt::EditRole, QString::number(column + 1));
    } else if (types.testFlag(Cache::VerticalHeaderItem)) {
        int height = 0;
        if (ZAVXml::getAttribute(QStringLiteral("height"), attributes, height))
            verticalHeader()->resizeSection(row, height);
        if (ZAVXml::getAttribute(QStringLiteral("fct"), attributes, function) && function == 1) {
            item->setData(0, Qt::EditRole, QString::number(row + 1));
            // Widened once, at the first row, for the largest number that will come, so the row
            // header does not grow as the numbers get longer.
            if (row == 0)
                adjustVerticalHeaderWidth(d->announcedRows);
        }
    } else if (types.testFlag(Cache::FooterItem)) {
        if (ZAVXml::getAttribute(QStringLiteral("fct"), attributes, function) && function != 0) {
            // The footer's own function gets position 0. For a line the count of children is taken
            // after the line was added, so the first line gets 1 and does not collide with the
            // cell itself.
            const int position = types.testFlag(Cache::SubItem) && d->elementItem ? d->elementItem->childCount() : 0;
            d->footerFunctions.insert(qMakePair(column, position), function);
        }
    }
}

// Puts defaults and then the element's attributes on one item. The order matters: font and
// alignment come first so that attributes can replace them, and pictures come last because one
// kind is chosen by the text the attributes set.
void ZAVTableView::applyElementToItem(ZAVDataItem *item, const QXmlAttributes &attributes, int types,
                                      ObjectSettings *settings, const QString &nameSpace)
{
    using Cache = ZAVDataItemCache;
    // A cell answers for its own column; the footer row is read by its section.
    const int column = (types & Cache::FooterItem) && !(types & Cache::SubItem) ? qMax(0, d->elementColumn)
                                                                                : item->getColumn();
    item->setFont(column, font());
    item->setTextAlignment(column, Qt::AlignLeft | Qt::AlignTop);

    QHash<QString, QString> hash;
    ZAVDataItem::filterItemAttributes(attributes, hash, QStringLiteral("ITEMS"));
    // Between the two setDataItem calls the common attributes are read for this item. Clearing it
    // afterwards keeps attributes read later from landing on this cell.
    setDataItem(item, column);
    interpretCommonAttributes(hash, settings, getSessionID(), column);
    setDataItem(nullptr);
    const bool selectionColumn = d->selectionColumns.contains(d->cellColumn);
    item->applyItemAttributes(hash, types, QStringLiteral("ITEMS"), settings, nameSpace, column, 0, -1,
                              selectionColumn);

    // Remembers the highest record number among the cells; bumpLargestRecordNumber continues from
    // it, so a number handed out there exceeds those read here.
    if (types & Cache::CellItem)
        d->largestRecord = qMax(d->largestRecord, item->itemData(column, ZAVDataItemRoleNames::DisplayRowRole).toInt());
    // Uses the column of the cell being read, so a line that can be edited counts for the cell it
    // lies in.
    if (item->itemFlags(column) & Qt::ItemIsEditable)
        d->highestEditable = qMax(d->highestEditable, d->cellColumn);

    requestPictures(item, attributes, types, column);
    applyImages(item, types, column);

    // Links open on the user's click only: a screen cannot make the workstation open anything.
    QString link;
    if (ZAVXml::getAttribute(QStringLiteral("link"), attributes, link)) {
        setAttribute(Qt::WA_MouseTracking);
        item->setData(column, ZAVDataItemRoleNames::LinkRole, link.trimmed());
    }
    // The attribute opens nothing. It is only written to the log when a link is stored, so that a
    // host that expects the opening can be traced.
    bool autoOpen = false;
    if (ZAVXml::getAttribute(QStringLiteral("linkAutoOpen"), attributes, autoOpen) && autoOpen) {
        const QString stored = item->itemData(column, ZAVDataItemRoleNames::LinkRole).toString();
        if (!stored.isEmpty())
            ZAVLOG(INFO, getSessionID()) << "Link of table " << objectName()
                                         << " opens on the user's click only: " << stored;
    }
}

// Like the arguments and value entries below, an action belongs to the item read last. With no
// current item, as after a skipped header or an unused input row, it is dropped.
void ZAVTableView::applyActionAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                         const QString &nameSpace)
{
    if (d->currentItem)
        d->currentItem->applyActionAttributes(QStringLiteral("Action"), attributes, settings, nameSpace);
}

void ZAVTableView::applyArgumentAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                           const QString &nameSpace)
{
    if (d->currentItem)
        d->currentItem->applyArgumentAttributes(QStringLiteral("Arg"), attributes, settings, nameSpace);
}

void ZAVTableView::applyValueEntry(const QXmlAttributes &attributes, ObjectSettings *settings,
                                   const QString &nameSpace)
{
    if (d->currentItem)
        d->currentItem->applyValueEntry(QStringLiteral("VE"), attributes, settings, nameSpace);
}

// Makes a variable owned by the table; without a type none is made. Of the types, selX, selY and
// DC are remembered, and a later variable of the same type takes the place of the earlier one.
void ZAVTableView::applyVariable(const QXmlAttributes &attributes, ObjectSettings *settings,
                                 const QString &nameSpace)
{
    QString type;
    if (!ZAVXml::getAttribute(QStringLiteral("type"), attributes, type))
        return;
    const QString node = QStringLiteral("VAR");
    auto *variable = new ZAVDataVariable(this);
    variable->setNodeName(node);
    variable->applyXMLAttributes(node, attributes, settings, nameSpace);
    // Finished here at once, because the end of a VAR element is not passed on: the table's
    // finishElement reacts to its own node name only.
    variable->finishElement(node, settings, nameSpace);
    if (type == QLatin1String("selX"))
        d->selectionColumnVariable = variable;
    else if (type == QLatin1String("selY"))
        d->selectionRowVariable = variable;
    else if (type == QLatin1String("DC"))
        d->dcVariable = variable;
}

// Numbers the column and row headers from a start value and a step, forwards or backwards. It
// reads the model's counts, so the cells must have been created before.
void ZAVTableView::applyAutoHeaderAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                             const QString &nameSpace)
{
    Q_UNUSED(settings)
    Q_UNUSED(nameSpace)
    auto firstInt = [&attributes](const QStringList &names, int fallback) {
        // The names are tried in the order given and the first one present wins. With both incHor
        // and inc set, incHor decides; with none the fallback stands.
        int value = 0;
        for (const QString &name : names) {
            if (ZAVXml::getAttribute(name, attributes, value))
                return value;
        }
        return fallback;
    };
    const int step = firstInt({QStringLiteral("incHor"), QStringLiteral("inc"), QStringLiteral("incValue")}, 1);
    const int startHorizontal =
        firstInt({QStringLiteral("startHor"), QStringLiteral("start"), QStringLiteral("startValue")}, 1);
    const int startVertical = firstInt({QStringLiteral("startVer")}, 1);
    const int horizontalSize = firstInt({QStringLiteral("horSz")}, 2);
    const int verticalSize = firstInt({QStringLiteral("verSz")}, 2);
    bool invertHorizontal = false;
    // Rows of a table of type 1 count backwards unless invVer says otherwise; an attribute that is
    // missing leaves this value alone.
    bool invertVertical = d->tableType == 1;
    ZAVXml::getAttribute(QStringLiteral("invHor"), attributes, invertHorizontal);
    ZAVXml::getAttribute(QStringLiteral("invVer"), attributes, invertVertical);

    // Only tables of type 0 let the user move sections; the call also undoes the movable setting
    // made at construction for the other types.
    horizontalHeader()->setSectionsMovable(d->tableType == 0);
    verticalHeader()->setSectionsMovable(d->tableType == 0);

    // Counting backwards runs from the last number down to the first: with start 5 and step 5
    // over three columns 15, 10, 5 become 11, 6, 1 (columns - n + 1 for the usual start 1, step 1).
    auto number = [step](int start, int count, int index, bool invert) {
        // Reckoned in 64 bits, since a large start or step sent by the host times the section
        // index could exceed an int.
        const qint64 n = qint64(start) + qint64(index) * step;
        if (!invert)
            return n;
        const qint64 last = qint64(start) + qint64(count - 1) * step;
        return last - n + 1;
    };
    auto fill = [this](ZAVDataItem *item, int size, qint64 n) {
        const int column = item->getColumn();
        // The header being filled becomes the current item, so after the loops elements that
        // follow would apply to the last header filled.
        d->currentItem = item;
        item->setData(column, ZAVDataItemRoleNames::ItemTypesRole, int(ZAVDataItemCache::HeaderItem));
        item->setDisplaySize(size);
        item->setData(column, ZAVDataItemRoleNames::DisplaySizeRole, size);
        item->setCellText(QString::number(n));
        item->setFont(column, font());
        item->setTextAlignment(column, Qt::AlignCenter);
    };
    const int columns = d->dataModel->columnCount();
    for (int c = 0; c < columns; ++c) {
        if (ZAVDataItem *item = d->dataModel->getHeaderItem(c, Qt::Horizontal))
            fill(item, horizontalSize, number(startHorizontal, columns, c, invertHorizontal));
    }
    // The rows made, not the rows the host announced: the cell bound may have refused those.
    const int rows = qMin(d->announcedRows, d->dataModel->rowCount());
    for (int r = 0; r < rows; ++r) {
        if (ZAVDataItem *item = d->dataModel->getHeaderItem(r, Qt::Vertical))
            fill(item, verticalSize, number(startVertical, rows, r, invertVertical));
    }
    // The width is measured for the number of rows, not for the largest number shown.
    adjustVerticalHeaderWidth(rows);
}

// Only the text of a Text element counts, and only for an item without a value list. Characters
// between other elements, such as line breaks in the XML, are ignored.
void ZAVTableView::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                      const QString &sessionId)
{
    if (nodeName != QLatin1String("Text") || !d->currentItem)
        return;
    if (!d->currentItem->itemData(d->currentItem->getColumn(), ZAVDataItemRoleNames::ValueListRole).toStringList().isEmpty())
        return;
    d->currentItem->applyItemCharacters(nodeName, characters, settings, sessionId, d->currentItem->getColumn());
}

// Closes a block of the table; the ends of its child elements are ignored. On the first block it
// builds what needs all columns and rows, on later ones it only puts the added rows into the
// existing order and selection.
void ZAVTableView::finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(settings)
    Q_UNUSED(sessionId)
    if (nodeName != getNodeName())
        return;
    // The element item belongs to the block just read.
    d->elementItem = nullptr;
    d->elementTypes = 0;
    // Comes before the sorting below, because it decides whether another block is asked for and
    // sets loadingFinished, which the export actions are enabled by.
    if (getRequestType() == ZAVCommonObject::IncrementalRequest)
        checkIncrementalLoading();
    if (d->finishedOnce) {
        // A further block: sort and select as before.
        QList<QPair<int, int>> kept;
        // Normally each selected row is kept once, by its first column. Under NoSelection there
        // are no whole rows to ask for, so the single cells are kept.
        const QModelIndexList selected = selectionMode() == NoSelection ? selectionModel()->selectedIndexes()
                                                                        : selectionModel()->selectedRows(0);
        for (const QModelIndex &index : selected)
            kept << qMakePair(index.row(), index.column());
        // The proxy does not sort or filter added rows by itself, so it has to be told after each
        // block. This may move rows, which is why the selection was noted before.
        d->proxyModel->invalidate();
        // Row index order is asked for anew after each block; the newest rows, which have the
        // highest index, then stand at the top.
        if (d->descendingRowIndex) {
            d->proxyModel->setSortByRowIndex(true);
            d->proxyModel->sort(0, Qt::DescendingOrder);
        }
        const QItemSelectionModel::SelectionFlags flags =
            selectionMode() == NoSelection
                ? QItemSelectionModel::Select | QItemSelectionModel::Current
                : QItemSelectionModel::Select | QItemSelectionModel::Current | QItemSelectionModel::Rows;
        // By position: the kept view rows are selected again, whatever rows the sort put there.
        // All in one selection: a "current" selection made entry by entry keeps only the last.
        selectionModel()->clearSelection();
        QItemSelection again;
        for (const auto &position : kept) {
            const QModelIndex index = model()->index(position.first, position.second);
            if (index.isValid())
                again.select(index, index);
        }
        selectionModel()->select(again, flags);
        slotRowsFiltered(0);
        return;
    }
    {
        // Has to come before the loop, which looks the export actions up by name and skips those
        // it does not find.
        initTransfer();
        // The exports offer the whole list only.
        for (const char *name : {"excelexport", "opencsvfile", "savecsvfile"}) {
            // A list still loading keeps its exports disabled. checkIncrementalLoading enables
            // them as soon as the list is complete or loading is given up.
            if (QAction *action = getTransferAction(QLatin1String(name)))
                action->setEnabled(isLoadingComplete() || d->loadingFinished);
        }
        if (d->descendingRowIndex) {
            d->proxyModel->setSortByRowIndex(true);
            d->proxyModel->sort(0, Qt::DescendingOrder);
        } else if (d->proxyModel->isSortColumn(-1)) {
            // The sort the table's attributes asked for came before its rows, which the proxy
            // does not sort as they arrive: the rows take the order the header's marks show.
            d->proxyModel->sortBySortColumns();
        }
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ZAVTableView::slotSelectionChanged,
                Qt::UniqueConnection);
        // Both are needed: the table must announce the row and an element for it must have come. A
        // footer announced but never sent gets no view.
        d->footerWanted = d->footer && d->footerSeen;
        d->inputRowViewWanted = d->input && d->inputApplied;
        // Made only now, at the end of the first block, because both views copy order, width and
        // visibility of the header's sections as they stand.
        if (d->footerWanted)
            createFooter();
        if (d->inputRowViewWanted)
            createFrozenTableView();
        finishColumns();
        slotRowsFiltered(0);
        connect(d->proxyModel, &ZAVProxyModel::rowsFiltered, this, &ZAVTableView::slotRowsFiltered,
                Qt::UniqueConnection);
    }
    d->finishedOnce = true;
}

namespace {
// One probe for the whole process, held in a function so that it is constructed on first use. An
// empty one means that the real memory is measured.
std::function<qint64()> &memoryProbe()
{
    static std::function<qint64()> probe;
    return probe;
}
// Compared with the process's working set: 1610612736, which is 1.5 GiB for a size in bytes.
constexpr qint64 kIncrementalMemoryLimit = 0x60000000;
} // namespace

// Replaces the memory measurement for all tables, for instance by a fixed number to reach the low
// memory branch. An empty function brings the real measurement back.
void ZAVTableView::setMemoryProbe(std::function<qint64()> probe)
{
    memoryProbe() = std::move(probe);
}

// An input row is part of announcedRows but not of loadedRows. With 100 rows and an input row the
// announcement stands at 101, and loading is complete at 100 because 100 + 1 reaches it.
bool ZAVTableView::isLoadingComplete() const
{
    const bool inputRow = d->input && d->dataModel->hasInputRow();
    return d->loadedRows >= d->announcedRows || (inputRow && d->loadedRows + 1 >= d->announcedRows);
}

bool ZAVTableView::isLoadingFinished() const
{
    return d->loadingFinished;
}

// Lets a caller end the waiting for rows from outside. It changes the flag only; no request is
// stopped and the export actions are not touched.
void ZAVTableView::setLoadingFinished()
{
    d->loadingFinished = true;
}

void ZAVTableView::sendDisplayRequest()
{
    emit triggerDisplayRequest(ZAVCommonObject::IncrementalRequest);
}

// Decides after each block whether to ask for the next one, then sizes the rows that came. Loading
// ends when the rows are complete, when none came at all or when memory runs low.
void ZAVTableView::checkIncrementalLoading()
{
    auto enableExports = [this]() {
        for (const char *name : {"excelexport", "opencsvfile", "savecsvfile"}) {
            if (QAction *action = getTransferAction(QLatin1String(name)))
                action->setEnabled(true);
        }
    };
    const bool inputRow = d->input && d->dataModel->hasInputRow();
    // No row read counts as the end too. Otherwise a list that stays empty would ask for its rows
    // again and again.
    if (isLoadingComplete() || d->loadedRows == 0) {
        ZAVLOG(INFO, getSessionID()) << "Finished incremental request";
        // With the normal type, finishElement no longer calls this method, which ends the chain of
        // requests.
        setRequestType(ZAVCommonObject::NormalRequest);
        enableExports();
        d->loadingFinished = true;
    } else {
        qint64 workingSet = 0;
        // The inner call fetches the stored function, the second pair of brackets runs it.
        if (memoryProbe())
            workingSet = memoryProbe()();
        else
            workingSet = Duravo::retrieveProcessMemoryInfo().value(QStringLiteral("WorkingSetSize"));
        if (workingSet > kIncrementalMemoryLimit) {
            // The rows held so far stay; the list counts as loaded so that nobody waits for more.
            ZAVLOG(ERROR, getSessionID()) << "Memory is low, stop incremental request.";
            emit signalUpdateStatusBarMessage(-1, true);
            enableExports();
            d->loadingFinished = true;
        } else {
            ZAVLOG(INFO, getSessionID()) << "Call incremental request: " << d->loadedRows << "/"
                                         << (inputRow ? d->announcedRows - 1 : d->announcedRows);
            // Sent from the event loop after a short pause, so the block in hand is finished and
            // the user's input is handled between two blocks.
            QTimer::singleShot(20, this, &ZAVTableView::sendDisplayRequest);
        }
    }
    const int count = d->rowsAdded;
    // The model row where this pass began. After 60 rows with 20 new ones it is 40; with an input
    // row it is 41, as that row sits above them. In a first pass of an input row and 20 rows the
    // count is 21, and the start comes out as 0.
    const int start = d->loadedRows - count + (inputRow ? 1 : 0);
    if (count > 0)
        resizeRowsToContents(start, count);
    // Saved before the counter is cleared, since getRowsAddedInPass falls back on it.
    d->lastPassRows = count;
    d->rowsAdded = 0;
}

// The child elements of a table; each of them has its branch in applyXMLAttributes, and a new
// element belongs in both places.
QSet<QString> ZAVTableView::getObjectNodeNames()
{
    return {QStringLiteral("VAR"), QStringLiteral("AutoHeader"), QStringLiteral("Action"), QStringLiteral("Arg"),
            QStringLiteral("VI"),  QStringLiteral("VE"),         QStringLiteral("H"),      QStringLiteral("F"),
            QStringLiteral("SI"),  QStringLiteral("IR"),         QStringLiteral("I")};
}

void ZAVTableView::setSessionID(const QString &sessionId)
{
    ZAVObject::setSessionID(sessionId);
    // The proxy was made with the session id known at construction and keeps it as its node name,
    // so a later id has to be handed on.
    d->proxyModel->setNodeName(sessionId);
}

// Checks a size before cells are made for it, so that a wrong or huge number from the host does
// not exhaust memory. Counts are 64 bits wide, because the product of two ints could overflow and
// look small.
bool ZAVTableView::withinCellBound(qint64 rows, qint64 columns) const
{
    qint64 bound = kDefaultMaxCells;
    if (d->instanceConfig) {
        bool ok = false;
        const qint64 configured = d->instanceConfig->valueDefault(kMaxCellsKey, bound).toLongLong(&ok);
        // Text that is no number and negative values leave the default in force. Zero is taken as
        // it is and refuses any table that has a cell.
        if (ok && configured >= 0)
            bound = configured;
    }
    // The limit itself is still allowed: at 4000000 cells and 50 columns, 80000 rows pass and
    // 80001 are refused.
    if (rows < 0 || columns < 0 || rows * columns > bound) {
        ZAVLOG(ERROR, getSessionID()) << "Table " << objectName() << ": " << rows << " rows of " << columns
                                      << " columns exceed the limit of " << bound << " cells; refused";
        return false;
    }
    return true;
}

// Reads the table's own element. The first time it takes defaults from the configuration, lets the
// attributes override them and creates the cells; on later blocks it only appends rows. Some
// settings, such as descending row index, are just noted here and take effect in finishElement.
void ZAVTableView::applyTableAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                        const QString &nameSpace)
{
    int incRows = -1;
    if (!ZAVXml::getAttribute(QStringLiteral("incRows"), attributes, incRows))
        incRows = -1;

    // A further block adds incRows rows at the end and reads nothing else, so a user's changes to
    // sorting, columns and grid are kept. If the cell limit refuses the growth, the block's cells
    // find no item and are dropped.
    if (d->finishedOnce) {
        if (incRows > 0) {
            const qint64 rowsAfter = qint64(d->dataModel->rowCount()) + incRows;
            if (!withinCellBound(rowsAfter, d->dataModel->columnCount()))
                return;
            // Adding rows changes the range of the scroll bars; the values are put back so the
            // user's place in the list does not move.
            const int h = horizontalScrollBar()->value();
            const int v = verticalScrollBar()->value();
            d->dataModel->insertRows(d->dataModel->rowCount(), incRows);
            // rowCount already holds the new rows here, so taking incRows off gives the first of
            // them: 100 rows plus 50 makes 150, and the header items start at 100.
            if (d->verticalHeader)
                d->dataModel->insertVerticalHeaderItems(d->dataModel->rowCount() - incRows, incRows);
            horizontalScrollBar()->setValue(h);
            verticalScrollBar()->setValue(v);
        }
        return;
    }

    d->instanceConfig = settings ? settings->getInstanceConfig() : nullptr;
    if (settings && settings->getEventFilterHash()) {
        // Looks among the event filters for the keyboard buffer and hands it to the delegate
        // together with its expression. The first one found is taken.
        const QHash<QObject *, QRegExp> *filters = settings->getEventFilterHash();
        for (auto it = filters->cbegin(); it != filters->cend(); ++it) {
            if (qobject_cast<ZAVKeyboardBuffer *>(it.key())) {
                d->delegate->setKeyboardBufferFilter(it.key(), it.value());
                break;
            }
        }
    }
    ZAVConfig *config = d->instanceConfig;

    // Without a configuration the start type counts as KRT. It only decides the default of the
    // next switch: Enter runs the default action for the other start types.
    const QString startType =
        config ? config->valueDefault(kStartTypeKey, QStringLiteral("KRT")).toString() : QStringLiteral("KRT");
    d->defaultActionOnEnter = configBool(config, QStringLiteral("Misc/TableView/defaultActionOnEnter"),
                                         startType != QLatin1String("KRT"));
    d->showSelectionColumns = configBool(config, QStringLiteral("Misc/TableView/showSelectionColumns"), false);
    // The user functions are bits of one number and each is on unless the configuration switches
    // it off. A tableFunctions attribute further down replaces the whole number.
    int functions = 0;
    if (configBool(config, QStringLiteral("Misc/TableView/functionSortColumn"), true))
        functions |= SortColumnFunction;
    if (configBool(config, QStringLiteral("Misc/TableView/functionMoveColumn"), true))
        functions |= MoveColumnFunction;
    if (configBool(config, QStringLiteral("Misc/TableView/functionResizeColumn"), true))
        functions |= ResizeColumnFunction;
    if (configBool(config, QStringLiteral("Misc/TableView/functionHideColumn"), true))
        functions |= HideColumnFunction;
    if (configBool(config, QStringLiteral("Misc/TableView/functionChangeDefaultAction"), true))
        functions |= ChangeDefaultActionFunction;
    d->tableFunctions = functions;
    setSelectionBehavior(configBool(config, QStringLiteral("Misc/TableView/cellSelection"), false)
                             ? QAbstractItemView::SelectItems
                             : QAbstractItemView::SelectRows);

    // The general attributes are read after the configuration and before the table's own, so what
    // the host sends has the last word.
    ZAVObject::interpretXMLAttributes(attributes, settings, nameSpace);

    int intValue = 0;
    bool boolValue = false;
    QString text;

    if (ZAVXml::getAttribute(QStringLiteral("rows"), attributes, intValue))
        d->announcedRows = intValue;
    if (ZAVXml::getAttribute(QStringLiteral("cols"), attributes, intValue))
        d->columns = intValue;
    if (ZAVXml::getAttribute(QStringLiteral("sflfmt"), attributes, text))
        d->subfileFormat = text;
    if (ZAVXml::getAttribute(QStringLiteral("footer"), attributes, boolValue))
        d->footer = boolValue;
    if (ZAVXml::getAttribute(QStringLiteral("input"), attributes, boolValue))
        d->input = boolValue;
    if (ZAVXml::getAttribute(QStringLiteral("btnArea"), attributes, text))
        d->buttonAreaName = text;
    if (ZAVXml::getAttribute(QStringLiteral("vertHeader"), attributes, boolValue)) {
        d->verticalHeader = boolValue;
        verticalHeader()->setVisible(boolValue);
    }
    if (ZAVXml::getAttribute(QStringLiteral("tableType"), attributes, intValue))
        d->tableType = intValue;
    if (ZAVXml::getAttribute(QStringLiteral("header"), attributes, boolValue))
        horizontalHeader()->setVisible(boolValue);
    // The host counts from 1, and 0 means no selection. A value of 3 becomes column 2 and also
    // blocks the start selection by a selected cell.
    if (ZAVXml::getAttribute(QStringLiteral("selX"), attributes, intValue) && intValue > 0) {
        d->selectionColumn = intValue - 1;
        d->startSelection = true;
    }
    if (ZAVXml::getAttribute(QStringLiteral("selY"), attributes, intValue) && intValue > 0) {
        d->selectionRow = intValue - 1;
        d->startSelection = true;
    }

    // The model: the input row comes first; a table of type 2 has exactly the announced rows.
    int rowsToCreate = incRows >= 0 ? incRows : d->announcedRows;
    // The input row needs a row of its own: 20 rows become 21, and an empty list still gets 1.
    if (d->input)
        rowsToCreate = rowsToCreate < 1 ? 1 : rowsToCreate + 1;
    // Overrides the numbers above, so neither incRows nor an input row changes the size of a table
    // of type 2.
    if (d->tableType == 2)
        rowsToCreate = d->announcedRows;
    // When the size is refused the model is not set up, and the cells that follow find no item.
    // Loops below take the smaller of the announced and the real counts for that reason.
    if (withinCellBound(rowsToCreate, d->columns))
        d->dataModel->setupCells(rowsToCreate, d->columns, d->footer, d->verticalHeader);

    if (ZAVXml::getAttribute(QStringLiteral("rowHeight"), attributes, intValue)) {
        // Bounded by the rows really made: with incRows the model may hold fewer rows than were
        // announced.
        const int rows = qMin(d->announcedRows, d->dataModel->rowCount());
        for (int row = 0; row < rows; ++row)
            setRowHeight(row, intValue);
    }
    if (ZAVXml::getAttribute(QStringLiteral("colWidth"), attributes, intValue)) {
        const int columns = qMin(d->columns, d->dataModel->columnCount());
        for (int column = 0; column < columns; ++column)
            setColumnWidth(column, intValue);
    }
    // Two attributes with opposite meaning are accepted. showGrid is asked first, gridOff is read
    // only without it, and with neither the grid is drawn.
    if (ZAVXml::getAttribute(QStringLiteral("showGrid"), attributes, boolValue))
        setShowGrid(boolValue);
    else if (ZAVXml::getAttribute(QStringLiteral("gridOff"), attributes, boolValue))
        setShowGrid(!boolValue);
    else
        setShowGrid(true);
    // The same pattern as for the grid, except that the configuration decides when the host says
    // nothing.
    if (ZAVXml::getAttribute(QStringLiteral("alt"), attributes, boolValue))
        setAlternatingRowColors(boolValue);
    else if (ZAVXml::getAttribute(QStringLiteral("altOff"), attributes, boolValue))
        setAlternatingRowColors(!boolValue);
    else
        setAlternatingRowColors(configBool(config, QStringLiteral("Misc/TableView/alternativeColor"), false));

    // A table of type 1 is not sorted. The mark is taken off the header before sorting is
    // disabled, so no arrow is left that stands for nothing.
    if (d->tableType == 1) {
        horizontalHeader()->setSortIndicatorShown(false);
        horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        horizontalHeader()->setSectionsMovable(false);
        setSortingEnabled(false);
    }
    if (ZAVXml::getAttribute(QStringLiteral("AvoidResizeToContents"), attributes, boolValue))
        d->avoidResize = boolValue;
    if (ZAVXml::getAttribute(QStringLiteral("selBehavior"), attributes, intValue)
        || ZAVXml::getAttribute(QStringLiteral("selBeh"), attributes, intValue)) {
        // The number is cast to the toolkit's enumeration, which has the values 0 to 2; anything
        // else keeps the behaviour set before.
        if (intValue >= 0 && intValue <= 2)
            setSelectionBehavior(QAbstractItemView::SelectionBehavior(intValue));
    }
    if (ZAVXml::getAttribute(QStringLiteral("catchFocus"), attributes, boolValue))
        d->catchFocus = boolValue;
    if (ZAVXml::getAttribute(QStringLiteral("NoSel"), attributes, boolValue))
        d->noSelection = boolValue;
    // The attribute is worded negatively, so it is inverted, and it takes precedence over the
    // configuration.
    if (ZAVXml::getAttribute(QStringLiteral("NoDefActionOnEnter"), attributes, boolValue))
        d->defaultActionOnEnter = !boolValue;
    if (ZAVXml::getAttribute(QStringLiteral("StretchLastSection"), attributes, boolValue))
        d->stretch = boolValue;
    if (ZAVXml::getAttribute(QStringLiteral("sortEmptyAsLast"), attributes, boolValue))
        d->proxyModel->setEmptyAsLast(boolValue);
    // Switching sorting off also takes the sort mark away and makes the header ignore clicks;
    // disabling sorting alone would leave both.
    if (ZAVXml::getAttribute(QStringLiteral("sortAllowChange"), attributes, boolValue)) {
        setSortingEnabled(boolValue);
        if (!boolValue) {
            horizontalHeader()->setSortIndicatorShown(false);
            horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
            horizontalHeader()->setSectionsClickable(false);
        }
    }
    int sortColumn = 0;
    int sortOrder = 0;
    // Needs both attributes; order 1 means descending, any other number ascending. No rows have
    // been filled yet, so finishElement puts them in this order once they are there.
    if (ZAVXml::getAttribute(QStringLiteral("sortCol"), attributes, sortColumn)
        && ZAVXml::getAttribute(QStringLiteral("sortOrder"), attributes, sortOrder))
        d->proxyModel->sort(sortColumn, sortOrder == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (ZAVXml::getAttribute(QStringLiteral("HighlightSections"), attributes, boolValue)) {
        horizontalHeader()->setHighlightSections(boolValue);
        verticalHeader()->setHighlightSections(boolValue);
    }
    if (ZAVXml::getAttribute(QStringLiteral("SortGroupKeyCheck"), attributes, boolValue) && boolValue) {
        // Group sorting needs the row header, where the keys stand. Column -1 asks the proxy for
        // an order without a sort column of the user's, so only the group keys decide.
        d->proxyModel->setSortGroupActive(true);
        d->verticalHeader = true;
        verticalHeader()->show();
        int groupOrder = 0;
        if (!ZAVXml::getAttribute(QStringLiteral("SortGroupOrder"), attributes, groupOrder))
            groupOrder = 0;
        const Qt::SortOrder order = groupOrder == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
        d->proxyModel->setSortGroupOrder(order);
        d->proxyModel->sort(-1, order);
    }
    if (ZAVXml::getAttribute(QStringLiteral("sortDescByRowIndex"), attributes, boolValue) && boolValue)
        d->descendingRowIndex = true;
    if (ZAVXml::getAttribute(QStringLiteral("images"), attributes, boolValue)) {
        // The other picture attributes are read only along with this one. The prefix is the name
        // the picture files begin with, "palette" if none is given.
        d->images = boolValue;
        if (!ZAVXml::getAttribute(QStringLiteral("imagesPrefix"), attributes, d->imagesPrefix))
            d->imagesPrefix = QStringLiteral("palette");
        if (ZAVXml::getAttribute(QStringLiteral("imagesPaintText"), attributes, boolValue))
            d->imagesPaintText = boolValue;
        if (ZAVXml::getAttribute(QStringLiteral("imagesRemoveChar"), attributes, boolValue))
            d->imagesRemoveChar = boolValue;
    }
    if (ZAVXml::getAttribute(QStringLiteral("plaintTextImport"), attributes, boolValue))
        d->plainTextImport = boolValue;
    // The mask drops bits that stand for no function, so unknown ones sent by the host have no
    // effect.
    if (ZAVXml::getAttribute(QStringLiteral("tableFunctions"), attributes, intValue))
        d->tableFunctions = intValue & AllTableFunctions;
    if (ZAVXml::getAttribute(QStringLiteral("ugsz"), attributes, boolValue))
        d->uniformSize = boolValue;
    if (ZAVXml::getAttribute(QStringLiteral("signalSelectedImagePath"), attributes, boolValue))
        d->signalImagePath = boolValue;
    if (ZAVXml::getAttribute(QStringLiteral("signalSelectedItems"), attributes, boolValue))
        d->signalSelectedItems = boolValue;
    if (ZAVXml::getAttribute(QStringLiteral("sflFldX"), attributes, text))
        d->subfileXField = text;
    if (ZAVXml::getAttribute(QStringLiteral("sflFldY"), attributes, text))
        d->subfileYField = text;
}

void ZAVTableView::setTableFont(const QFont &font)
{
    // The qualified call sets the table's font alone; the two headers are given theirs separately,
    // so they follow even where they had a font of their own.
    QTableView::setFont(font);
    horizontalHeader()->setFont(font);
    verticalHeader()->setFont(font);
}

ZAVDataModel *ZAVTableView::getDataModel() const { return d->dataModel; }
ZAVDataDelegate *ZAVTableView::getDataDelegate() const { return d->delegate; }
// Counts waiting cells, not requests: one request that serves three cells counts three.
int ZAVTableView::getPendingPictureCount() const { return d->pendingPictures.size(); }
bool ZAVTableView::isFooterWanted() const { return d->footerWanted; }
bool ZAVTableView::isInputRowViewWanted() const { return d->inputRowViewWanted; }
ZAVConfig *ZAVTableView::getInstanceConfig() const { return d->instanceConfig; }
ZAVProxyModel *ZAVTableView::getProxyModel() const { return d->proxyModel; }
QLineEdit *ZAVTableView::getQuickEditLine() const { return d->quickEdit; }
int ZAVTableView::getAnnouncedRows() const { return d->announcedRows; }
int ZAVTableView::getColumns() const { return d->columns; }
QString ZAVTableView::getSubfileFormat() const { return d->subfileFormat; }
QString ZAVTableView::getButtonAreaName() const { return d->buttonAreaName; }
bool ZAVTableView::hasFooter() const { return d->footer; }
bool ZAVTableView::hasInputRow() const { return d->input; }
bool ZAVTableView::hasVerticalHeader() const { return d->verticalHeader; }
int ZAVTableView::getTableType() const { return d->tableType; }
int ZAVTableView::getSelectionRow() const { return d->selectionRow; }
int ZAVTableView::getSelectionColumn() const { return d->selectionColumn; }
bool ZAVTableView::isStartSelection() const { return d->startSelection; }
bool ZAVTableView::isCatchFocus() const { return d->catchFocus; }
bool ZAVTableView::isNoSelection() const { return d->noSelection; }
bool ZAVTableView::isAvoidResize() const { return d->avoidResize; }
bool ZAVTableView::isStretchLastSection() const { return d->stretch; }
bool ZAVTableView::isUniformSize() const { return d->uniformSize; }
bool ZAVTableView::isShowSelectionColumns() const { return d->showSelectionColumns; }
bool ZAVTableView::isPlainTextImport() const { return d->plainTextImport; }
bool ZAVTableView::isDefaultActionOnEnter() const { return d->defaultActionOnEnter; }
bool ZAVTableView::isSignalImagePath() const { return d->signalImagePath; }
bool ZAVTableView::isSignalSelectedItems() const { return d->signalSelectedItems; }
bool ZAVTableView::isDescendingRowIndex() const { return d->descendingRowIndex; }
bool ZAVTableView::hasImages() const { return d->images; }
bool ZAVTableView::isImagesPaintText() const { return d->imagesPaintText; }
bool ZAVTableView::isImagesRemoveChar() const { return d->imagesRemoveChar; }
QString ZAVTableView::getImagesPrefix() const { return d->imagesPrefix; }
int ZAVTableView::getTableFunctions() const { return d->tableFunctions; }
QString ZAVTableView::getSubfileXFieldName() const { return d->subfileXField; }
QString ZAVTableView::getSubfileYFieldName() const { return d->subfileYField; }
bool ZAVTableView::isFinishedOnce() const { return d->finishedOnce; }
ZAVDataItem *ZAVTableView::getCurrentDataItem() const { return d->currentItem; }
ZAVDataVariable *ZAVTableView::getSelectionColumnVariable() const { return d->selectionColumnVariable; }
ZAVDataVariable *ZAVTableView::getSelectionRowVariable() const { return d->selectionRowVariable; }
ZAVDataVariable *ZAVTableView::getDCVariable() const { return d->dcVariable; }
int ZAVTableView::getLoadedRows() const { return d->loadedRows; }
// During a pass this is the running count, and after it the count of the pass just ended.
int ZAVTableView::getRowsAddedInPass() const { return d->rowsAdded > 0 ? d->rowsAdded : d->lastPassRows; }
int ZAVTableView::getHighestEditableColumn() const { return d->highestEditable; }
int ZAVTableView::getLargestRecordNumber() const { return d->largestRecord; }
// Raises first and returns the new number: after records up to 12 the answer is 13.
int ZAVTableView::bumpLargestRecordNumber() { return ++d->largestRecord; }
QList<int> ZAVTableView::getSelectionColumns() const { return d->selectionColumns; }
QMap<QPair<int, int>, int> ZAVTableView::getFooterFunctions() const { return d->footerFunctions; }

// Slots whose behaviour comes with later work on the table; they exist so that connections and
// screen-declared signal/slot pairs resolve.
void ZAVTableView::resizeRowsToContents(int first, int count)
{
    // Goes over view rows from first on and gives each the height its tallest visible cell asks
    // for. Heights already measured are taken from the store, so that after a sort rows only get
    // their known height at their new place.
    QAbstractItemModel *view = model();
    if (!view || count <= 0)
        return;
    const int rows = view->rowCount();
    const int columns = view->columnCount();
    QHeaderView *header = horizontalHeader();
    // Each height the row header takes while it paints makes it work out where the row now
    // lies, from all rows above it: held until the last row, a long list (all of whose heights
    // a sort sets again) costs one such pass instead of one per row.
    QHeaderView *rowHeader = verticalHeader();
    bool held = false;
    auto setHeight = [&](int row, int height) {
        // The updates are held only when a height really changes and more than one row is gone
        // through. If a caller holds them already they are left alone, as switching them on at the
        // end would undo the caller's hold.
        if (!held && count > 1 && rowHeader->updatesEnabled()) {
            rowHeader->setUpdatesEnabled(false);
            held = true;
        }
        setRowHeight(row, height);
    };
    int tallest = 0;
    // A negative start is raised to 0, and the end is the smaller of the range and the rows the
    // view has, so a count that is too large does no harm.
    for (int row = qMax(0, first); row < first + count && row < rows; ++row) {
        // The store goes by data model row, so the view row is mapped back first. -1 means that
        // there is no such row; the height is then measured each time and not stored.
        const int sourceRow = view == d->proxyModel ? d->proxyModel->mapToSource(view->index(row, 0)).row() : -1;
        auto known = sourceRow >= 0 ? d->rowHeights.constFind(sourceRow) : d->rowHeights.constEnd();
        int height = 0;
        // A stored height of 0 counts as known too, so a row whose cells give no size is not
        // measured again.
        if (known != d->rowHeights.constEnd()) {
            height = known.value();
        } else {
            for (int visual = 0; visual < columns; ++visual) {
                const int column = header->logicalIndex(visual);
                // Hidden columns do not count. That is why the store is cleared when a column is
                // shown or hidden.
                if (column < 0 || header->isSectionHidden(column))
                    continue;
                height = qMax(height, view->index(row, column).data(Qt::SizeHintRole).toSize().height());
            }
            if (sourceRow >= 0)
                d->rowHeights.insert(sourceRow, height);
        }
        // With uniform size the rows of the range only supply the largest height; the loop below
        // then gives it to the whole view. Heights of 18, 30 and 22 make each row 30 high.
        if (d->uniformSize)
            tallest = qMax(tallest, height);
        else if (height != 0 && rowHeight(row) != height)
            setHeight(row, height);
    }
    if (d->uniformSize && tallest != 0) {
        for (int row = 0; row < rows; ++row) {
            if (rowHeight(row) != tallest)
                setHeight(row, tallest);
        }
    }
    if (held) {
        // The header painted nothing while it was held, so it needs one repaint for all the
        // heights set.
        rowHeader->setUpdatesEnabled(true);
        rowHeader->viewport()->update();
    }
}

// Takes the row count of the data model, which may exceed that of a filtered view; the other
// overload stops at the last view row.
void ZAVTableView::resizeRowsToContents()
{
    resizeRowsToContents(0, d->dataModel->rowCount());
}

// Widens header items to the width of their column. An item without lines is widened as a whole;
// one with lines has only the last line of each printed row widened, since the others have a
// neighbour to their right.
void ZAVTableView::updateSizeHintForHeaderSubitems()
{
    using Roles = ZAVDataItemRoleNames;
    QHeaderView *header = horizontalHeader();
    for (int visual = header->count() - 1; visual >= 0; --visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        ZAVDataItem *item = d->dataModel->getHeaderItem(logical, Qt::Horizontal);
        if (!item)
            continue;
        const int width = sizeHintForColumn(visual);
        const int column = item->getColumn();
        const int lines = item->itemData(column, Roles::LineCountRole).toInt();
        if (lines <= 0) {
            QRect rect = item->itemData(column, Roles::RectRole).toRect();
            rect.setRight(width);
            item->setData(column, Roles::RectRole, rect);
            continue;
        }
        auto lineValue = [item, column](int line, int role) {
            // An item answers line by line: the role picks the line that the following reads and
            // writes are for. It has to go back to -1, or later calls would read that line in
            // place of the whole item.
            item->setData(column, Roles::CurrentLineRole, line);
            const int value = item->itemData(column, role).toInt();
            item->setData(column, Roles::CurrentLineRole, -1);
            return value;
        };
        // An input line or one with a fill bar keeps its width.
        auto stretchable = [&lineValue](int line) {
            return !(lineValue(line, Roles::FieldTypesRole) & 0x2) && !(lineValue(line, Roles::StateRole) & 0x1000000);
        };
        QList<int> ends;
        auto collect = [&](int line) {
            // A break after one line and a break before the next both name the same line, so it is
            // checked for being in the list.
            if (!ends.contains(line) && stretchable(line))
                ends.append(line);
        };
        for (int i = 0; i < lines; ++i) {
            const int state = lineValue(i, Roles::StateRole);
            if (i == lines - 1)
                collect(i);
            if ((state & ZAVDataItem::BreakBefore) && i > 0)
                collect(i - 1);
            if (state & ZAVDataItem::BreakAfter)
                collect(i);
        }
        for (int line : qAsConst(ends)) {
            item->setData(column, Roles::CurrentLineRole, line);
            QRect rect = item->itemData(column, Roles::RectRole).toRect();
            rect.setRight(width);
            item->setData(column, Roles::RectRole, rect);
            item->setData(column, Roles::CurrentLineRole, -1);
        }
    }
}

// Makes room for the largest row number plus 8 pixels. It only ever widens: a later call for fewer
// rows leaves the width as it is.
void ZAVTableView::adjustVerticalHeaderWidth(int rows)
{
    const int width = QFontMetrics(font()).horizontalAdvance(QString::number(rows)) + 8;
    verticalHeader()->setMinimumWidth(qMax(verticalHeader()->minimumWidth(), width));
}

// Gives the rectangle of an item, or of one of its lines, in the coordinates of the table widget.
// Headers, footer, input row and list each lie in a widget of their own, so each branch maps from
// that one. False means there is no such item, or no footer view.
bool ZAVTableView::getItemRect(int column, int subItem, int row, ZAVDataItemCache::ItemTypes type,
                               ZAVDataItemCache::ItemTypes subType, QRect &rect)
{
    using Cache = ZAVDataItemCache;
    ZAVDataItem *item = nullptr;
    if (type.testFlag(Cache::HeaderItem)) {
        item = d->dataModel->getHeaderItem(column, Qt::Horizontal);
        if (!item)
            return false;
        QHeaderView *header = horizontalHeader();
        // The place is that of the section and the size is what the contents ask for, so the
        // rectangle can be narrower or wider than the section.
        rect = QRect(header->mapTo(this, QPoint(header->sectionViewportPosition(column), 0)),
                     item->calculateSizeHint(item->getColumn()));
    } else if (type.testFlag(Cache::VerticalHeaderItem)) {
        item = d->dataModel->getHeaderItem(row, Qt::Vertical);
        if (!item)
            return false;
        QHeaderView *header = verticalHeader();
        rect = QRect(header->mapTo(this, QPoint(0, header->sectionViewportPosition(row))),
                     item->calculateSizeHint(item->getColumn()));
    } else if (type.testFlag(Cache::FooterItem)) {
        item = d->dataModel->getFooterItem(column, Qt::Horizontal);
        if (!item || !d->footerView)
            return false;
        rect = QRect(d->footerView->mapTo(this, QPoint(d->footerView->sectionViewportPosition(column), 0)),
                     item->calculateSizeHint(item->getColumn()));
    } else if (type.testFlag(Cache::InputRowItem) && d->frozenView) {
        // The input row view works on its own proxy, so its index must be made there and not by
        // the list's proxy.
        const QModelIndex index = d->frozenProxy->index(row, column);
        item = d->frozenProxy->getItem(index);
        if (!item)
            return false;
        rect = d->frozenView->visualRect(index).translated(d->frozenView->viewport()->mapTo(this, QPoint(0, 0)));
    } else {
        // Without an input row view the cell of the list answers.
        const QModelIndex index = d->proxyModel->index(row, column);
        item = ZAVDataDelegate::itemFromIndex(index);
        if (!item)
            return false;
        rect = visualRect(index).translated(viewport()->mapTo(this, QPoint(0, 0)));
    }
    // Line rectangles are kept relative to their cell. For a cell at 100, 40 and a line at 4, 16
    // the result starts at 104, 56. Without lines the rectangle of the whole cell stands.
    if (subType != 0 && item->itemData(item->getColumn(), ZAVDataItemRoleNames::LineCountRole).toInt() > 0) {
        const int column0 = item->getColumn();
        item->setData(column0, ZAVDataItemRoleNames::CurrentLineRole, subItem);
        const QRect line = item->itemData(column0, ZAVDataItemRoleNames::RectRole).toRect();
        // Back to the whole item before anything else reads it.
        item->setData(column0, ZAVDataItemRoleNames::CurrentLineRole, -1);
        rect = line.translated(rect.topLeft());
    }
    return true;
}

// The way back: from a point in the table to the item under it and, if it has lines, the line. For
// an item with lines it returns true only when a line was hit; a point between the lines returns
// false although type and cell rectangle are already filled in.
bool ZAVTableView::getItemRect(QPoint pos, QRect &cellRect, QRect &subRect, ZAVDataItemCache::ItemTypes &type,
                               ZAVDataItemCache::ItemTypes &subType, int &column, int &row, int &subItem)
{
    using Cache = ZAVDataItemCache;
    type = Cache::ItemTypes();
    subType = Cache::ItemTypes();
    const QPoint inViewport = viewport()->mapFrom(this, pos);
    // The headers and the footer scroll with the cells, so the viewport's x gives the right column
    // for them too.
    column = columnAt(inViewport.x());
    ZAVDataItem *item = nullptr;
    if (horizontalHeader()->isVisible() && horizontalHeader()->geometry().contains(pos) && column >= 0) {
        row = 0;
        item = d->dataModel->getHeaderItem(column, Qt::Horizontal);
        type |= Cache::HeaderItem;
        if (item)
            getItemRect(column, -1, 0, Cache::HeaderItem, Cache::ItemTypes(), cellRect);
    } else if (verticalHeader()->isVisible() && verticalHeader()->geometry().contains(pos)) {
        row = 0;
        item = d->dataModel->getHeaderItem(0, Qt::Vertical);
        type |= Cache::VerticalHeaderItem;
        if (item)
            getItemRect(column, -1, 0, Cache::VerticalHeaderItem, Cache::ItemTypes(), cellRect);
    } else if (d->footerView && d->footerView->isVisible() && d->footerView->geometry().contains(pos)
               && column >= 0) {
        row = 0;
        item = d->dataModel->getFooterItem(column, Qt::Horizontal);
        type |= Cache::FooterItem;
        if (item)
            getItemRect(column, -1, 0, Cache::FooterItem, Cache::ItemTypes(), cellRect);
    } else if (column >= 0) {
        QModelIndex index;
        // With an input row the point is tried there first. If it lies elsewhere the index stays
        // invalid and the list below is asked; as long as the input row has no view, nothing is
        // found.
        if (d->input && d->dataModel->hasInputRow()) {
            if (!d->frozenView)
                return false;
            if (d->frozenView->geometry().contains(pos)) {
                row = 0;
                index = d->frozenProxy->index(0, column);
                item = d->frozenProxy->getItem(index);
                if (item)
                    cellRect = d->frozenView->visualRect(index).translated(
                        d->frozenView->viewport()->mapTo(this, QPoint(0, 0)));
            }
        }
        if (!index.isValid()) {
            // Rows below the last one give -1: empty space under a short list belongs to no cell.
            row = rowAt(inViewport.y());
            if (row < 0)
                return false;
            index = d->proxyModel->index(row, column);
            item = ZAVDataDelegate::itemFromIndex(index);
            if (item)
                cellRect = visualRect(index).translated(viewport()->mapTo(this, QPoint(0, 0)));
        }
        // Headers and footer set their type by where the point lies; a cell's type is the one
        // stored on the item when it was read.
        if (item)
            type |= Cache::ItemTypes(item->itemData(item->getColumn(), ZAVDataItemRoleNames::ItemTypesRole).toInt());
    }
    if (!item) {
        type = Cache::ItemTypes();
        subType = Cache::ItemTypes();
        return false;
    }
    const int column0 = item->getColumn();
    const int lines = item->itemData(column0, ZAVDataItemRoleNames::LineCountRole).toInt();
    if (lines <= 0)
        return true;
    subType |= type;
    bool hit = false;
    // Asks the lines one after the other for their rectangle and stops at the first that holds the
    // point.
    for (int i = 0; i < lines && !hit; ++i) {
        item->setData(column0, ZAVDataItemRoleNames::CurrentLineRole, i);
        const QRect line = item->itemData(column0, ZAVDataItemRoleNames::RectRole).toRect().translated(cellRect.topLeft());
        if (line.contains(pos)) {
            subRect = line;
            // A line may be laid out wider than its cell; what is reported ends at the cell's
            // right edge.
            if (subRect.right() > cellRect.right())
                subRect.setRight(cellRect.right());
            subItem = i;
            subType |= Cache::SubItem;
            hit = true;
        }
    }
    // Also reached after a hit, since the loop ends through its condition and not by a return that
    // would leave the line selected.
    item->setData(column0, ZAVDataItemRoleNames::CurrentLineRole, -1);
    return hit;
}

// Takes a one-based column, unlike getItemRect, and gives a rectangle from the header down to the
// bottom of the list. It is as wide as the widest of header text, first row's cell and footer
// text.
bool ZAVTableView::getColumnRect(int column, QRect &rect)
{
    const int c = column - 1;
    ZAVDataItem *headerItem = d->dataModel->getHeaderItem(c, Qt::Horizontal);
    if (!headerItem)
        return false;
    const QSize headerHint = headerItem->calculateSizeHint(headerItem->getColumn());
    int width = headerHint.width();
    QRect cell;
    if (getItemRect(c, -1, 0, ZAVDataItemCache::CellItem, ZAVDataItemCache::ItemTypes(), cell))
        width = qMax(width, cell.width());
    if (d->footer) {
        if (ZAVDataItem *footerItem = d->dataModel->getFooterItem(c, Qt::Horizontal))
            width = qMax(width, footerItem->calculateSizeHint(footerItem->getColumn()).width());
    }
    QHeaderView *header = horizontalHeader();
    const int x = header->sectionViewportPosition(c);
    // Both corners lie inside a QRect, hence the -1: a width of 80 from x 10 ends at 89.
    rect = QRect(header->mapTo(this, QPoint(x, 0)), header->mapTo(this, QPoint(x + width - 1, headerHint.height() - 1)));
    // Without a footer view the column reaches down to the bottom of the list.
    int bottom = rect.top() + height() - 2;
    if (horizontalScrollBar()->isVisible())
        bottom -= horizontalScrollBar()->height();
    rect.setBottom(bottom);
    return true;
}

// Lets the base scroll and then corrects two things: a centred scroll must not move the columns
// more than needed, and the list should not stop exactly at its end.
void ZAVTableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    QScrollBar *horizontal = horizontalScrollBar();
    QScrollBar *vertical = verticalScrollBar();
    const int horizontalBefore = horizontal->value();
    const int verticalBefore = vertical->value();
    QTableView::scrollTo(index, hint);
    if (hint == PositionAtCenter && horizontalScrollMode() == ScrollPerPixel) {
        // Centring is wanted for rows only, so the horizontal move is taken back and redone as far
        // as the column needs.
        horizontal->setValue(horizontalBefore);
        const int x = columnViewportPosition(index.column());
        const int w = columnWidth(index.column());
        if (x < 0)
            horizontal->setValue(horizontal->value() + x);
        else if (x + w > viewport()->width())
            horizontal->setValue(horizontal->value() + qMin(x, x + w - viewport()->width()));
    }
    if (verticalScrollMode() == ScrollPerItem && vertical->value() != verticalBefore) {
        // One step back from the end, unless the user got there with Down or Page Down, when the
        // end is where he wants to be. The flag is used up by the scroll it was set for.
        if (d->downKeyPressed)
            d->downKeyPressed = false;
        else if (vertical->maximum() > vertical->minimum() && vertical->value() >= vertical->maximum())
            vertical->setValue(vertical->maximum() - 1);
    }
    viewport()->update(visualRect(index));
}

namespace {

// The option a key types in the quick option entry; empty for keys that end the entry.
QString quickOptionText(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar('0' + (key - Qt::Key_0)));
    if (key < Qt::Key_A || key > Qt::Key_Z)
        return QString();
    // With Ctrl held, these letters commonly mean select all, copy, find, paste and cut. They give
    // no option, so the entry ends and the key keeps that meaning.
    switch (key) {
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_F:
    case Qt::Key_V:
    case Qt::Key_X:
        return QString();
    default:
        return QString(QChar('A' + (key - Qt::Key_A)));
    }
}

// Names of dynamic properties on the table. A valid value means set, and storing an empty QVariant
// removes the property again.
const char *const kAvoidRecursion = "AvoidKeyPressEventRecursion";
// moveCursor sets this to tell the key press that is running that its event is to be accepted,
// because the focus was moved on.
const char *const kAcceptByKeyPress = "AcceptEventByKeyPress";

} // namespace

// Handles a key in steps, each of which may end it: the quick option entry, the move between lines
// of an edited cell, the step up into the input row, and finally the base's handling, which calls
// moveCursor.
void ZAVTableView::keyPressEvent(QKeyEvent *event)
{
    // The base's handling can lead the same key back here through a widget it passes the event to.
    // The inner call is then taken as done, so that the key is not handled twice.
    if (property(kAvoidRecursion).isValid()) {
        event->accept();
        return;
    }
    // Noted for scrollTo, which may run while this key is handled. Each path that reaches the base
    // clears it again, so a later scroll does not mistake itself for a key press.
    d->downKeyPressed = event->key() == Qt::Key_Down || event->key() == Qt::Key_PageDown;
    if (d->tableType == 2) {
        QTableView::keyPressEvent(event);
        d->downKeyPressed = false;
        return;
    }
    if (!d->selectionColumns.isEmpty()) {
        if (!d->quickEditInUse && state() != EditingState) {
            // Pressing Ctrl opens the option entry; digits and letters typed while it is held
            // collect in it, and releasing Ctrl applies them. While a cell is being edited, Ctrl
            // belongs to the editor.
            if (event->modifiers().testFlag(Qt::ControlModifier) || event->key() == Qt::Key_Control) {
                d->quickEdit->show();
                d->quickEditInUse = true;
                event->accept();
                return;
            }
        } else if (d->quickEditInUse) {
            QString text = getQuickEntryText();
            if (event->key() == Qt::Key_Backspace) {
                // Shortening an empty text is harmless, so Backspace keeps the entry open even
                // with nothing left in it.
                text.chop(1);
            } else {
                const QString option = quickOptionText(event->key());
                if (option.isEmpty()) {
                    // A key without an option ends the entry and keeps its own meaning (Ctrl+C).
                    d->quickEditInUse = false;
                    d->quickEdit->clear();
                    setQuickEntryText(QString());
                    d->quickEdit->hide();
                    QTableView::keyPressEvent(event);
                    d->downKeyPressed = false;
                    return;
                }
                text += option;
            }
            // The text is kept twice: the inherited quick entry text is what gets sent, the line
            // edit only displays it.
            setQuickEntryText(text);
            d->quickEdit->setText(text);
            event->accept();
            return;
        }
    }
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Right || event->key() == Qt::Key_Backtab
         || event->key() == Qt::Key_Left)
        && current.isValid() && state() == EditingState) {
        // Counts the lines of the edited cell that can be edited. With two or more, the keys first
        // walk through them; if the delegate finds no further line, the key goes on to the next
        // cell.
        ZAVDataItem *item = d->proxyModel->getItem(current);
        int editableLines = 0;
        for (int k = 0; item && k < item->childCount(); ++k) {
            auto *line = dynamic_cast<ZAVDataItem *>(item->child(k));
            if (line && (line->itemFlags(line->getColumn()) & Qt::ItemIsEditable))
                ++editableLines;
        }
        const bool forward = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Right;
        if (editableLines >= 2
            && d->delegate->focusSubItem(forward ? ZAVDataDelegate::NextSubItem : ZAVDataDelegate::PreviousSubItem)) {
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Up && d->input && d->frozenView && current.isValid()) {
        // From the first list row Up leads into the input row, in the same column. The list gives
        // up its current cell first, so that two rows do not show a cursor.
        if (current.row() == 0) {
            const QModelIndex cell = d->frozenView->model()->index(0, current.column());
            if (cell.isValid()) {
                selectionModel()->clearCurrentIndex();
                clearFocus();
                d->frozenView->setFocus(Qt::OtherFocusReason);
                d->frozenView->setCurrentIndex(cell);
            }
            event->accept();
            return;
        }
        if (current.row() == 1)
            verticalScrollBar()->setValue(0);
    }
    // The cursor movement of this key press may ask for the event to be accepted; the wish lasts
    // for this key press only.
    setProperty(kAcceptByKeyPress, QVariant());
    // Cleared below, after the base has returned, so the guard covers just this one key.
    setProperty(kAvoidRecursion, true);
    QTableView::keyPressEvent(event);
    setProperty(kAvoidRecursion, QVariant());
    if (property(kAcceptByKeyPress).isValid())
        event->accept();
    setProperty(kAcceptByKeyPress, QVariant());
    d->downKeyPressed = false;
}

// Letting go of Ctrl applies the typed option to the selected rows and sends the display. In all
// other cases the key goes to the base.
void ZAVTableView::keyReleaseEvent(QKeyEvent *event)
{
    if (d->selectionColumns.isEmpty() || d->tableType == 2 || !d->quickEditInUse || event->key() != Qt::Key_Control) {
        QTableView::keyReleaseEvent(event);
        return;
    }
    d->quickEditInUse = false;
    const QString text = getQuickEntryText();
    if (!text.isEmpty()) {
        // Where cells are selected, each one leads to its own selection column; where rows are,
        // each row counts once.
        const QModelIndexList selected = selectionBehavior() == SelectItems ? selectionModel()->selectedIndexes()
                                                                            : selectionModel()->selectedRows(0);
        bool taken = false;
        for (const QModelIndex &index : selected) {
            // The option goes into a selection column, not into the cell that happens to be
            // selected; a negative answer means the table has none to offer.
            const int column = nearestSelectionColumn(d->proxyModel->mapToSource(index).column());
            if (column < 0)
                continue;
            const QModelIndex cell = d->proxyModel->mapToSource(d->proxyModel->index(index.row(), column));
            ZAVDataItem *item = d->dataModel->getItem(cell.row(), cell.column());
            // A text that is none of the cell's values is not taken. If no row takes it, nothing
            // is sent and the entry is just cleared.
            if (!item || !item->containsValue(text))
                continue;
            item->setCellText(text);
            item->setMarked(true, item->getColumn());
            viewport()->update(visualRect(index));
            taken = true;
        }
        // Any row that took the option sends the display; the return data reads the typed option
        // to find the button it stands for, so the text goes only after the request.
        if (taken)
            emit triggerDisplayRequest(ZAVCommonObject::NormalRequest);
        d->quickEdit->clear();
        setQuickEntryText(QString());
    }
    d->quickEdit->hide();
    event->accept();
}

// Decides where the cursor goes when the list gets the focus, by the way it came: into the input
// row if there is one, by Tab to the first editable cell, by Shift+Tab to the last row, and after
// a window change back to the current cell.
void ZAVTableView::focusInEvent(QFocusEvent *event)
{
    // The item view's own focus handling asks for a cursor movement when there is no current
    // cell; that is not the user's Tab and must not hand the focus on.
    auto standard = [this, event]() {
        // The earlier value is restored, not simply cleared, so a nested call does not end the
        // outer one's protection.
        const bool was = d->inFocusIn;
        d->inFocusIn = true;
        QTableView::focusInEvent(event);
        d->inFocusIn = was;
    };
    // The focus that a closing editor hands back does not open an editor again.
    if (property("FocusInDisabled").isValid() || d->closingEditor) {
        standard();
        return;
    }
    const Qt::FocusReason reason = event->reason();
    // A list with an input row is entered through that row.
    if (d->input && d->frozenView && d->frozenView->focusPolicy() != Qt::NoFocus) {
        // The list hands the focus straight on and does not run its own focus handling. An
        // editable current cell of the input row is opened again; otherwise only Tab looks for
        // one.
        d->frozenView->setFocus(Qt::OtherFocusReason);
        const QModelIndex current = d->frozenView->currentIndex();
        if (current.isValid() && (current.flags() & Qt::ItemIsEditable)) {
            if (!d->frozenView->isEditing())
                d->frozenView->edit(current);
        } else if (reason == Qt::TabFocusReason) {
            d->frozenView->focusEditableCell(true);
        }
        event->accept();
        return;
    }
    if (reason == Qt::TabFocusReason && model()) {
        QHeaderView *header = horizontalHeader();
        int visual = 0;
        // Skips columns hidden at the left edge, so the search starts at a cell the user can see.
        while (visual < header->count() && header->isSectionHidden(header->logicalIndex(visual)))
            ++visual;
        const QModelIndex first = model()->index(0, header->logicalIndex(visual));
        if (first.isValid()) {
            if (first.flags() & Qt::ItemIsEditable) {
                setCurrentIndex(first);
            } else {
                const QModelIndex next = nextEditableIndex(first, true, this);
                // nextEditableIndex returns its start when nothing can be edited. The first cell
                // then becomes current without an editor, as the check below asks for an editable
                // cell.
                if (next.isValid() && ((next.flags() & Qt::ItemIsEditable) || next == first))
                    setCurrentIndex(next);
            }
        }
        if (currentIndex().isValid() && (currentIndex().flags() & Qt::ItemIsEditable))
            edit(currentIndex());
    } else if (reason == Qt::BacktabFocusReason) {
        focusEditableCell(false);
    } else if (reason == Qt::OtherFocusReason || reason == Qt::ActiveWindowFocusReason) {
        // The user comes back to a cell he was in, so its editor opens again, unless it is still
        // open.
        if (currentIndex().isValid() && (currentIndex().flags() & Qt::ItemIsEditable)
            && state() != EditingState)
            edit(currentIndex());
    }
    // Comes last, when the current cell is already chosen; with a current cell the base has no
    // reason to look for one.
    standard();
}

// Closing an editor gives the focus back to the list, and focusInEvent would at once open the
// editor again. The flag stops that, and the earlier value is restored for nested calls.
void ZAVTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool was = d->closingEditor;
    d->closingEditor = true;
    QTableView::closeEditor(editor, hint);
    d->closingEditor = was;
}

// Adapts the cursor's moves. Arrow keys go through the base and are only touched up; Tab and
// Shift+Tab jump between editable cells and, at either end of the list, hand the focus to the
// input row or to the neighbouring widget. An invalid result means that no cell of the list
// becomes current.
QModelIndex ZAVTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (d->inFocusIn)
        return QTableView::moveCursor(cursorAction, modifiers);
    if (cursorAction != MoveNext && cursorAction != MovePrevious) {
        const QModelIndex result = QTableView::moveCursor(cursorAction, modifiers);
        if (cursorAction == MoveUp && d->input && d->frozenView && result.row() > 0) {
            const int top = visualRect(result).top();
            const int inputHeight = d->frozenView->rowHeight(0);
            if (top < inputHeight)
                verticalScrollBar()->setValue(verticalScrollBar()->value() + top - inputHeight);
        } else if (cursorAction == MoveLeft && result.data(ZAVDataItem::LineCountRole).toInt() != 0) {
            // A cell with lines that is entered from the right should start at its last line, so
            // the editor opened next is told by this property.
            setProperty("FocusLastSubItem", true);
        }
        // The first row becomes current, so the list is scrolled to its very top.
        if (result.row() == 0)
            verticalScrollBar()->setValue(verticalScrollBar()->minimum());
        return result;
    }
    const bool forward = cursorAction == MoveNext;
    // The input row has the focus already and the user goes backwards: there is no list cell to go
    // to, and the list gives up its cursor.
    if (d->input && d->frozenView && QApplication::focusWidget() == d->frozenView && !forward) {
        selectionModel()->clearCurrentIndex();
        return QModelIndex();
    }
    bool wrapped = false;
    // With the flag passed in, the search stops at the end of the list and does not start over,
    // which is how leaving the list is noticed.
    const QModelIndex next = nextEditableIndex(currentIndex(), forward, this, &wrapped);
    if (!wrapped && next.isValid()) {
        if (next.row() == 0)
            verticalScrollBar()->setValue(verticalScrollBar()->minimum());
        if (!forward && next.data(ZAVDataItem::LineCountRole).toInt() != 0)
            setProperty("FocusLastSubItem", true);
        return next;
    }
    // Read before the focus moves, as clearing the current cell can close the editor and change
    // the state.
    const bool editing = state() == EditingState;
    // Leaving the list: the focus goes back to it without the focus-in rules, then on to the
    // neighbouring widget when an editor was open.
    auto leave = [this](bool moveOn, bool forwardMove) {
        selectionModel()->clearCurrentIndex();
        clearFocus();
        setProperty("FocusInDisabled", true);
        setFocus(Qt::OtherFocusReason);
        setProperty("FocusInDisabled", QVariant());
        if (moveOn)
            focusNextPrevChild(forwardMove);
    };
    // Backwards past the first editable cell leads into the input row, to its last editable cell.
    // Without an open editor the key press is told to accept the event, so the key is not used a
    // second time.
    if (!forward && d->input && d->frozenView && d->frozenView->focusPolicy() != Qt::NoFocus) {
        if (editing)
            selectionModel()->clearCurrentIndex();
        else
            setProperty(kAcceptByKeyPress, true);
        d->frozenView->setFocus(Qt::OtherFocusReason);
        d->frozenView->focusEditableCell(false);
        return QModelIndex();
    }
    if (!forward && !(d->input && d->frozenView)) {
        leave(editing, false);
        return QModelIndex();
    }
    if (d->input && d->frozenView && d->frozenView->focusPolicy() != Qt::NoFocus) {
        const Qt::FocusPolicy policy = d->frozenView->focusPolicy();
        // The input row view is taken out of the Tab order for a moment. Otherwise going forward
        // from the last cell could land in the input row of the same table and not in the next
        // widget.
        d->frozenView->setFocusPolicy(Qt::NoFocus);
        focusNextPrevChild(forward);
        d->frozenView->setFocusPolicy(policy);
        if (!editing)
            setProperty(kAcceptByKeyPress, true);
        return QModelIndex();
    }
    leave(editing, forward);
    return QModelIndex();
}

// Shows a hand over a link, but only where the cell has text: an empty cell gives the user nothing
// to click on.
void ZAVTableView::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->pos());
    const bool link = index.isValid() && !index.data(Qt::DisplayRole).toString().isEmpty()
                      && !index.data(ZAVDataItemRoleNames::LinkRole).toString().isEmpty();
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Goes to an editable cell in one row: from the left in the first row, or from the right in the
// last. Other rows are not searched. If there is none, the first visible cell of the first row
// becomes current and the list just takes the focus.
void ZAVTableView::focusEditableCell(bool first)
{
    QAbstractItemModel *view = model();
    if (!view || view->rowCount() == 0)
        return;
    QHeaderView *header = horizontalHeader();
    const int row = first ? 0 : view->rowCount() - 1;
    const int columns = view->columnCount();
    QModelIndex found;
    for (int n = 0; n < columns && !found.isValid(); ++n) {
        // The search from the right mirrors the position: of 5 columns, n = 0 gives visual column
        // 4. Visual columns are used because the user may have moved them.
        const int column = header->logicalIndex(first ? n : columns - 1 - n);
        if (column < 0 || isColumnHidden(column))
            continue;
        const QModelIndex index = view->index(row, column);
        if (index.flags() & Qt::ItemIsEditable)
            found = index;
    }
    if (found.isValid()) {
        setCurrentIndex(found);
        if (state() != QAbstractItemView::EditingState)
            edit(currentIndex());
        if (found.data(ZAVDataItemRoleNames::LineCountRole).toInt() > 0) {
            // Going forwards the first line gets the focus at once. Going backwards the last one
            // gets it a little later, through the event loop.
            if (first)
                d->delegate->setFocusToSubItem(0);
            else
                QTimer::singleShot(10, d->delegate, &ZAVDataDelegate::setFocusToLastSubItem);
        }
    } else {
        int column = 0;
        while (column < columns && isColumnHidden(header->logicalIndex(column)))
            ++column;
        if (column < columns)
            setCurrentIndex(view->index(0, header->logicalIndex(column)));
        // Without the property this setFocus would run the rules of focusInEvent, which could
        // change the current cell just chosen.
        setProperty("FocusInDisabled", true);
        setFocus(Qt::OtherFocusReason);
        setProperty("FocusInDisabled", QVariant());
        // A cell that cannot be edited opens no editor.
        if (state() != QAbstractItemView::EditingState && (currentIndex().flags() & Qt::ItemIsEditable))
            edit(currentIndex());
    }
    if (currentIndex().row() == 0)
        verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

// Notes a changed column width in the profile. Changes made while the profile is being restored
// are not the user's and are left out.
void ZAVTableView::storeSizeColumn(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize)
    Q_UNUSED(newSize)
    TableProfile *profile = getTableProfile();
    if (!profile || profile->isRestoring())
        return;
    // The last column of a stretching table takes its width from the space left over, so its
    // changes say nothing about the user's wish.
    if (d->stretch && logicalIndex == horizontalHeader()->count() - 1)
        return;
    // The profile knows the new state at once; only the sending waits for the timer, which each
    // further change restarts.
    profile->setHeaderState(horizontalHeader()->saveState());
    d->sizeStoreTimer->start(d->sizeStoreDelay);
}

void ZAVTableView::reallyStoreSizeColumn()
{
    TableProfile *profile = getTableProfile();
    // Read when the timer fires, so a table whose functions forbid sending to the host keeps the
    // change in the profile only.
    if (profile && !(d->tableFunctions & NoSettingsToHostFunction))
        profile->sendSettings();
}

// Connects the header's changes to the stores that the allowed functions call for. It removes its
// own connections first, so it can be called again after the profile or the functions change
// without storing twice.
void ZAVTableView::connectHeader(bool on)
{
    auto *header = getHeaderView();
    if (!header)
        return;
    disconnect(header, &QHeaderView::sectionMoved, this, &ZAVTableView::storeMoveColumn);
    disconnect(header, &QHeaderView::sectionResized, this, &ZAVTableView::storeSizeColumn);
    if (!on)
        return;
    if (d->tableFunctions & MoveColumnFunction)
        connect(header, &QHeaderView::sectionMoved, this, &ZAVTableView::storeMoveColumn);
    if (d->tableFunctions & ResizeColumnFunction)
        connect(header, &QHeaderView::sectionResized, this, &ZAVTableView::storeSizeColumn);
    TableProfile *profile = getTableProfile();
    // A profile bound before no longer hears of the header's filters and searches.
    if (d->headerProfile && d->headerProfile != profile)
        disconnect(header, nullptr, d->headerProfile, nullptr);
    d->headerProfile = profile;
    if (profile) {
        header->setSortFunctionEnabled(d->tableFunctions & SortColumnFunction);
        header->setUserFunctionsEnabled(d->tableFunctions != 0);
        // A table without sorting shows no sort indicator, whatever the functions say.
        if (d->tableType == 1)
            header->showSortIndicator(false);
        connect(header, &ZAVHeaderView::filterColumnMapChanged, profile, &TableProfile::setFilterColumnMap,
                Qt::UniqueConnection);
        connect(header, &ZAVHeaderView::searchColumnMapChanged, profile, &TableProfile::setSearchColumnMap,
                Qt::UniqueConnection);
    } else {
        // Without a profile there is nowhere to keep a user's choice, so the header offers no
        // functions.
        header->setSortFunctionEnabled(false);
        header->setUserFunctionsEnabled(false);
    }
}

void ZAVTableView::setSizeStoreDelay(int milliseconds) { d->sizeStoreDelay = milliseconds; }

// Sends a waiting change of column widths now and not after the delay, for a moment when the timer
// might come too late. Without a waiting change nothing is sent.
void ZAVTableView::storePendingColumnSizes()
{
    if (!d->sizeStoreTimer->isActive())
        return;
    d->sizeStoreTimer->stop();
    reallyStoreSizeColumn();
}
ZAVHeaderView *ZAVTableView::getHeaderView() const { return qobject_cast<ZAVHeaderView *>(horizontalHeader()); }
QAbstractButton *ZAVTableView::getCornerButton() const { return d->cornerButton; }
QAbstractButton *ZAVTableView::getFooterCornerButton() const { return d->footerCorner; }
QAbstractButton *ZAVTableView::getFrozenCornerButton() const { return d->frozenCorner; }

void ZAVTableView::slotInvertBlinkProperty()
{
    // The delegate gets the signal first and changes its blink state; the repaint then shows the
    // new state.
    emit signalInvertBlinkProperty();
    viewport()->update();
}

void ZAVTableView::slotDelegateLostFocus(Qt::FocusReason reason)
{
    // Only a change of the active window is remembered. If the user moves to another field, the
    // editor should not come back.
    if (reason != Qt::ActiveWindowFocusReason)
        return;
    d->delegateLostFocus = true;
    // The parent of the sending delegate is its view, either the list or the input row. On a
    // direct call there is no sender, and the view stays null.
    QObject *source = sender() ? sender()->parent() : nullptr;
    d->editorView = qobject_cast<QTableView *>(source);
}

// Opens the editor again that was closed by leaving the window, and returns whether it did. The
// mark is used up by the first call. If the remembered view is gone or has no current cell, the
// input row is tried.
bool ZAVTableView::restoreEditorAfterActivation()
{
    if (!d->delegateLostFocus)
        return false;
    d->delegateLostFocus = false;
    QTableView *view = d->editorView.data();
    if (!view || !view->currentIndex().isValid())
        view = (d->input && d->frozenView && d->frozenView->currentIndex().isValid()) ? d->frozenView : nullptr;
    if (!view)
        return false;
    // The list's focus rules would choose a cell by themselves; here the current one is wanted.
    // The input row view is not concerned by this property of the list.
    if (view == this)
        setProperty("FocusInDisabled", true);
    view->setFocus(Qt::OtherFocusReason);
    setProperty("FocusInDisabled", QVariant());
    view->edit(view->currentIndex());
    return true;
}

// Leaving the list ends the option entry and drops the wish to bring an editor back, so neither
// takes effect when the focus returns later.
void ZAVTableView::focusOutEvent(QFocusEvent *event)
{
    if (d->quickEditInUse) {
        d->quickEdit->hide();
        d->quickEditInUse = false;
    }
    // A typed option that was not sent must not reach a later request.
    setQuickEntryText(QString());
    d->quickEdit->clear();
    d->delegateLostFocus = false;
    QTableView::focusOutEvent(event);
}

void ZAVTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Sent after the base has laid out its parts, so receivers find the new geometry.
    emit signalResize();
}

// --- pictures ----------------------------------------------------------------------------------

void ZAVTableView::requestPictures(ZAVDataItem *item, const QXmlAttributes &attributes, int types, int column)
{
    QString fileName;
    QString url;
    const bool hasFile = ZAVXml::getAttribute(QStringLiteral("fd"), attributes, fileName);
    const bool hasUrl = ZAVXml::getAttribute(QStringLiteral("ic"), attributes, url);
    // The path is noted even if no downloader exists, as it may be reported on selection. When
    // both are given, the address goes before the file.
    if (d->signalImagePath && (hasFile || hasUrl))
        item->setData(column, ZAVDataItemRoleNames::ImagePathRole, hasUrl ? url : fileName);
    ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader();
    if (!downloader || (!hasFile && !hasUrl))
        return;
    // A hidden item shows no picture, so none is fetched for it.
    if (item->itemData(column, ZAVDataItemRoleNames::HiddenRole).toBool())
        return;
    // Links a request to the cell it was made for. A null id means that no answer will come, and
    // nothing is kept.
    auto remember = [this, item, types](const QUuid &id) {
        if (id.isNull())
            return;
        ZAVTablePendingPicture entry;
        entry.index = QPersistentModelIndex(d->dataModel->index(d->cellRow, d->cellColumn));
        const bool sub = types & ZAVDataItemCache::SubItem;
        // A line's picture changes the size of its cell as well, so for a sub-item both items are
        // remembered.
        entry.cellItem = sub ? d->elementItem : item;
        entry.subItem = sub ? item : nullptr;
        d->pendingPictures.insert(id, entry);
    };
    // File and address may both be asked for. Each answer sets the decoration, so the picture that
    // arrives last is the one that stays.
    if (hasFile)
        remember(downloader->requestFileWithFileDownloader(ZAVFileDownloaderInterface::Pixmap, fileName.trimmed(),
                                                           getSessionID()));
    if (hasUrl)
        remember(downloader->requestFileWithWebAccess(ZAVFileDownloaderInterface::Pixmap, url.trimmed(),
                                                      getSessionID(), QNetworkRequest::PreferCache));
}

// Gives cells a picture chosen by the first character of their text. Without text or without such
// a picture the cell stays as it is.
void ZAVTableView::applyImages(ZAVDataItem *item, int types, int column)
{
    if (!d->images || !(types & (ZAVDataItemCache::CellItem | ZAVDataItemCache::InputRowItem)))
        return;
    const QString text = item->itemData(column, Qt::DisplayRole).toString().simplified();
    if (text.isEmpty())
        return;
    const QChar first = text.at(0);
    // A small letter or "-" picks the file ending in "_lower.png", anything else the plain one.
    // With the prefix "palette", "b7" gives palette_lower.png, while "B7" and "7" give
    // palette.png.
    const bool lower = first == QLatin1Char('-') || first.isLower();
    QPixmap picture =
        GetDuravo()->createPixmap(d->imagesPrefix + (lower ? QStringLiteral("_lower.png") : QStringLiteral(".png")),
                                  QString());
    if (picture.isNull())
        return;
    if (d->imagesPaintText) {
        QString painted = text;
        // The choosing character leaves the text painted onto the picture only.
        if (d->imagesRemoveChar)
            painted.remove(painted.indexOf(first), 1);
        QFont font = this->font();
        font.setPointSize(10);
        font.setWeight(75);
        QPainter painter(&picture);
        painter.setFont(font);
        // A strip 12 pixels high near the top, 5 pixels in from either side: on a picture 80 wide
        // it is 70 wide. The text's box is centred on it and can reach beyond it if the text is
        // long.
        const QRect area(5, 2, picture.width() - 10, 12);
        QRect box = painter.fontMetrics().boundingRect(painted);
        box.moveCenter(area.center());
        painter.setPen(Qt::black);
        painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        painter.drawRoundedRect(box, 4, 4, Qt::AbsoluteSize);
        painter.drawText(box, Qt::AlignCenter, painted);
    }
    item->setData(column, Qt::DecorationRole, picture);
    // The cell keeps its whole text, with the choosing character, beside the picture.
    item->setCellText(text);
    item->setData(column, ZAVDataItemRoleNames::NoTextRole, true);
}

// Puts an arrived picture into the cells that asked for it and measures them anew. Cells that have
// gone since are skipped.
void ZAVTableView::slotOnPixmapReceived(const QUuid &requestId, const QPixmap &pixmap)
{
    const QList<ZAVTablePendingPicture> entries = d->pendingPictures.values(requestId);
    // Removed before the picture is looked at, so a failed download, which gives a null picture,
    // leaves no entry waiting.
    d->pendingPictures.remove(requestId);
    if (pixmap.isNull() || entries.isEmpty())
        return;
    QPixmap picture = pixmap;
    // values() lists the latest insertion first; the entries are served in request order.
    for (int i = entries.size() - 1; i >= 0; --i) {
        const ZAVTablePendingPicture &entry = entries.at(i);
        if (!entry.index.isValid())
            continue;
        ZAVDataItem *target = entry.subItem ? entry.subItem : entry.cellItem;
        if (!target)
            continue;
        const int column = target->getColumn();
        const QSize wanted = target->itemData(column, ZAVDataItemRoleNames::IconSizeRole).toSize();
        // Scaled only if the cell names a size of at least 1 by 1 and the picture does not have it
        // already.
        if (wanted.width() >= 1 && wanted.height() >= 1 && wanted != picture.size()) {
            const auto mode =
                Qt::AspectRatioMode(target->itemData(column, ZAVDataItemRoleNames::IconScaleRole).toInt());
            picture = picture.scaled(wanted, mode, Qt::SmoothTransformation);
        }
        target->setData(column, Qt::DecorationRole, picture);
        // The stored size was measured without the picture. -1, -1 marks it as unknown, so the
        // next line works it out again.
        target->storeSizeHint(column, QSize(-1, -1));
        target->calculateSizeHint(column);
        if (entry.subItem && entry.cellItem) {
            // A line is measured under its cell's column.
            const int cellColumn = entry.cellItem->getColumn();
            // The line comes before its cell, because the cell's size is made up of the sizes of
            // its lines.
            entry.subItem->storeSizeHint(cellColumn, QSize(-1, -1));
            entry.subItem->calculateSizeHint(cellColumn);
            entry.cellItem->storeSizeHint(cellColumn, QSize(-1, -1));
            entry.cellItem->calculateSizeHint(cellColumn);
        }
        // Must go before the row is sized, or the old height from the store would still count.
        d->rowHeights.remove(entry.index.row());
        const QModelIndex shown = d->proxyModel->mapFromSource(entry.index);
        // A row that is filtered out has no place in the view and gets its size when it is shown.
        if (shown.isValid()) {
            resizeColumnToContents(shown.column());
            resizeRowToContents(shown.row());
        }
    }
    viewport()->update();
}

// --- painting ----------------------------------------------------------------------------------

void ZAVTableView::paintEvent(QPaintEvent *event)
{
    // The cells are painted first; the frame of the current cell and the column lines are then
    // drawn over them.
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    QPen pen = painter.pen();
    pen.setColor(Qt::darkBlue);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setWidth(1);
    painter.setPen(pen);

    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const int x = columnViewportPosition(current.column());
        const int y = rowViewportPosition(current.row());
        const int w = columnWidth(current.column());
        const int h = rowHeight(current.row());
        // A one pixel pen draws one pixel more than the rectangle's size, so in a cell 100 wide
        // the frame covers 98 and stays clear of the right and lower grid lines.
        painter.drawRect(QRect(x, y, w - 3, h - 3));
    }

    if (d->selectionColumns.isEmpty() || !model())
        return;
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0)
        return;
    // Rows outside the viewport draw nothing that could be seen.
    int firstRow = rowAt(0);
    int lastRow = rowAt(viewport()->height() - 1);
    // rowAt gives -1 where no row lies. At the bottom this is usual for a list shorter than its
    // viewport, and the last row is then the end.
    if (firstRow < 0)
        firstRow = 0;
    if (lastRow < 0)
        lastRow = rows - 1;
    for (int column : qAsConst(d->selectionColumns)) {
        // The line marks the left edge of a selection column; the first column's left edge is that
        // of the list and needs none.
        if (column == 0)
            continue;
        const int x = columnViewportPosition(column);
        for (int row = firstRow; row <= lastRow; ++row) {
            const int top = rowViewportPosition(row);
            const int height = rowHeight(row);
            if (height <= 0)
                continue;
            painter.drawLine(QPoint(x, top), QPoint(x, top + height - 1));
        }
    }
}

// Makes the footer as a second header over the same model, once. It first copies the header's
// layout and is then connected to follow it, so it starts out equal and stays so.
void ZAVTableView::createFooter()
{
    if (d->footerView)
        return;
    auto *footer = new ZAVFooterView(Qt::Horizontal, this);
    footer->setObjectName(QStringLiteral("FooterView"));
    footer->setSectionResizeMode(QHeaderView::Fixed);
    // A click into the footer gives the focus to the list, which handles the keys.
    footer->setFocusProxy(this);
    footer->hide();
    footer->setFont(font());
    footer->setModel(model());
    d->footerView = footer;
    // This scroll bar reports when it appears or goes, which moves the footer. It has to be in
    // place before connectFooter, which looks for it and skips that connection otherwise.
    setHorizontalScrollBar(new ZAVTableViewScrollBar(this));
    // The footer starts as the header stands.
    QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // Filled from the left, so the places before this one are already right and a move takes a
        // section only from further right. For the order 2, 0, 1 a single move of section 2 to the
        // front is enough.
        const int from = footer->visualIndex(logical);
        if (from != visual)
            footer->moveSection(from, visual);
        footer->resizeSection(logical, header->sectionSize(logical));
    }
    connectFooter(true);
    footer->show();
    footer->setMinimumHeight(int(QFontMetrics(font()).height() * 1.5));
    d->footerCorner = new ZAVTableCornerButton(this);
    d->footerCorner->setObjectName(QStringLiteral("FooterCornerButton"));
    d->footerCorner->setFocusPolicy(Qt::NoFocus);
    // Reserves the footer's space and places it; until then it has no geometry of its own.
    updateGeometries();
}

// Ties the footer to the header's layout and to the proxy's footer data, or unties it. With unique
// connections a repeated call adds nothing.
void ZAVTableView::connectFooter(bool on)
{
    ZAVFooterView *footer = d->footerView;
    if (!footer)
        return;
    QHeaderView *header = horizontalHeader();
    auto *bar = qobject_cast<ZAVTableViewScrollBar *>(horizontalScrollBar());
    if (on) {
        connect(header, &QHeaderView::geometriesChanged, footer, &ZAVFooterView::slotGeometriesChanged,
                Qt::UniqueConnection);
        connect(header, &QHeaderView::sectionCountChanged, footer, &ZAVFooterView::slotSectionCountChanged,
                Qt::UniqueConnection);
        connect(header, &QHeaderView::sectionMoved, footer, &ZAVFooterView::slotSectionMoved, Qt::UniqueConnection);
        connect(header, &QHeaderView::sectionResized, footer, &ZAVFooterView::slotSectionResized,
                Qt::UniqueConnection);
        if (bar)
            connect(bar, &ZAVTableViewScrollBar::visiblityChanged, footer, &ZAVFooterView::slotGeometriesChanged,
                    Qt::UniqueConnection);
        connect(d->proxyModel, &ZAVProxyModel::footerDataChanged, footer, &QHeaderView::headerDataChanged,
                Qt::UniqueConnection);
    } else {
        disconnect(header, nullptr, footer, nullptr);
        if (bar)
            disconnect(bar, nullptr, footer, nullptr);
        disconnect(d->proxyModel, nullptr, footer, nullptr);
    }
}

// Asks for enough height to show a few rows together with all the extra parts: header, input row,
// footer and scroll bar.
QSize ZAVTableView::minimumSizeHint() const
{
    const QSize base = QTableView::minimumSizeHint();
    int height = 2 * frameWidth() + LeastVisibleRows * verticalHeader()->defaultSectionSize();
    if (!horizontalHeader()->isHidden())
        height += qMin(qMax(horizontalHeader()->minimumHeight(), horizontalHeader()->sizeHint().height()),
                       horizontalHeader()->maximumHeight());
    // The same sum as in updateGeometries; both have to agree, or the rows counted here would not
    // fit.
    if (d->frozenView)
        height += d->frozenView->rowHeight(0) + d->frozenView->frameWidth() - 1;
    if (d->footerView && d->footer)
        height += d->footerView->minimumHeight();
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        height += horizontalScrollBar()->sizeHint().height();
    return QSize(base.width(), qMax(base.height(), height));
}

// Makes room around the cells for the input row above and the footer below, and places both
// together with the corner buttons. Without them the base's layout stands.
void ZAVTableView::updateGeometries()
{
    QTableView::updateGeometries();
    ZAVFooterView *footer = d->footerView && d->footer ? d->footerView : nullptr;
    ZAVFrozenTableView *frozen = d->frozenView;
    if (!footer && !frozen)
        return;
    const int footerHeight = footer ? footer->minimumHeight() : 0;
    const int frozenHeight = frozen ? frozen->rowHeight(0) + frozen->frameWidth() - 1 : 0;
    // The margins the base gives the headers, with the input row's and the footer's added; the
    // same every time, so that the resizes they cause settle at once.
    int rowHeaderWidth = 0;
    if (!verticalHeader()->isHidden())
        rowHeaderWidth = qMin(qMax(verticalHeader()->minimumWidth(), verticalHeader()->sizeHint().width()),
                              verticalHeader()->maximumWidth());
    int headerHeight = 0;
    if (!horizontalHeader()->isHidden())
        headerHeight = qMin(qMax(horizontalHeader()->minimumHeight(), horizontalHeader()->sizeHint().height()),
                            horizontalHeader()->maximumHeight());
    const QMargins wanted = isRightToLeft() ? QMargins(0, headerHeight + frozenHeight, rowHeaderWidth, footerHeight)
                                            : QMargins(rowHeaderWidth, headerHeight + frozenHeight, 0, footerHeight);
    // Setting the margins resizes the viewport, which calls this method again. The second time the
    // margins are equal, and the chain ends.
    if (viewportMargins() != wanted)
        setViewportMargins(wanted);
    // Read after the margins are set, since everything below is placed against the cells' new
    // area.
    const QRect area = viewport()->geometry();
    if (frozen) {
        // The header stands above the input row, the row above the cells.
        if (!horizontalHeader()->isHidden())
            horizontalHeader()->setGeometry(area.left(), area.top() - frozenHeight - headerHeight, area.width(),
                                            headerHeight);
        // Zero unless the input row shows a row header of its own. Where it does, the view starts
        // that much further left, so its cells stay in line with the list's.
        const int rowHeaderWidth = frozen->verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
        frozen->verticalHeader()->setFixedWidth(rowHeaderWidth);
        frozen->setGeometry(area.left() - rowHeaderWidth, area.top() - frozenHeight, area.width() + rowHeaderWidth,
                            frozenHeight);
        // The input row shows its own row header where it has one; otherwise a corner button
        // fills the row header's column.
        if (d->frozenCorner) {
            const bool corner = rowHeaderWidth == 0 && !verticalHeader()->isHidden();
            d->frozenCorner->setVisible(corner);
            if (corner)
                d->frozenCorner->setGeometry(verticalHeader()->x(), frozen->y(), verticalHeader()->width(),
                                             frozenHeight);
        }
    }
    if (footer) {
        // bottom() is the last pixel line inside the area, so the footer starts one below it.
        footer->setGeometry(area.left(), area.bottom() + 1, area.width(), footerHeight);
        // Takes over the horizontal scroll position, which the footer does not follow through a
        // connection of its own.
        footer->setOffset(horizontalHeader()->offset());
        if (d->footerCorner) {
            d->footerCorner->setVisible(!verticalHeader()->isHidden());
            d->footerCorner->setGeometry(verticalHeader()->x(), footer->y(), verticalHeader()->width(), footerHeight);
        }
    }
    // The corner above the row header stands beside the header, wherever the input row put it.
    if (d->cornerButton && !d->cornerButton->isHidden())
        d->cornerButton->setGeometry(verticalHeader()->x(), horizontalHeader()->y(), verticalHeader()->width(),
                                     horizontalHeader()->height());
}

// Makes the view for the input row, which stays in place above the list while the list scrolls. It
// is made once and needs the header's final column layout.
void ZAVTableView::createFrozenTableView()
{
    if (d->frozenView)
        return;
    auto *frozen = new ZAVFrozenTableView(this);
    frozen->setObjectName(QStringLiteral("FrozenTableView"));
    d->frozenProxy = new ZAVFrozenItemProxyModel(getSessionID(), this);
    // It reads the data model directly and not through the list's proxy, so sorting and filtering
    // the list leave the input row where it is.
    d->frozenProxy->setSourceModel(d->dataModel);
    frozen->setModel(d->frozenProxy);
    // The input row is row 0 of the same data model and would otherwise be shown a second time as
    // the first list row.
    d->proxyModel->setHideFirstRow(true);
    d->frozenView = frozen;
    viewport()->stackUnder(frozen);

    // The input row paints its cells as the list does.
    frozen->setStyle(style());
    frozen->setSelectionBehavior(QAbstractItemView::SelectItems);
    frozen->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                            | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    // The header is hidden but still in use: it holds the order and width of the input row's
    // columns.
    frozen->horizontalHeader()->hide();
    frozen->horizontalHeader()->setStretchLastSection(false);
    frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    frozen->setFont(font());
    const int height = int(QFontMetrics(font()).height() * 1.6);
    frozen->setMinimumHeight(height);
    frozen->setRowHeight(0, height);
    frozen->verticalHeader()->setVisible(verticalHeader()->isVisible());
    frozen->verticalHeader()->setMinimumWidth(verticalHeader()->minimumWidth());
    frozen->verticalHeader()->setHighlightSections(verticalHeader()->highlightSections());

    // The row keeps the list's columns.
    QHeaderView *header = horizontalHeader();
    QHeaderView *frozenHeader = frozen->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const int from = frozenHeader->visualIndex(logical);
        if (from != visual)
            frozenHeader->moveSection(from, visual);
        frozen->setColumnWidth(logical, header->sectionSize(logical));
        frozen->setColumnHidden(logical, header->isSectionHidden(logical));
    }
    connect(header, &QHeaderView::sectionResized, this, &ZAVTableView::updateFrozenSectionWidth);
    connect(verticalHeader(), &QHeaderView::sectionResized, this, &ZAVTableView::updateFrozenSectionHeight);
    connect(header, &QHeaderView::sectionMoved, this, &ZAVTableView::frozenSectionMoved);
    // The two scroll bars move each other. This does not run in circles, because setting a value a
    // scroll bar already has sends no signal.
    connect(frozen->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(), &QScrollBar::setValue);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, frozen->horizontalScrollBar(), &QScrollBar::setValue);
    connect(frozen->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ZAVTableView::slotFrozenTableSelectionChanged);
    // Without an editable cell the input row takes no focus; the focus rules of the list ask for
    // this policy before they turn to it.
    if (!frozen->hasEditableCell())
        frozen->setFocusPolicy(Qt::NoFocus);
    d->frozenCorner = new ZAVTableCornerButton(this);
    d->frozenCorner->setObjectName(QStringLiteral("FrozenCornerButton"));
    d->frozenCorner->setFocusPolicy(Qt::NoFocus);
    d->frozenCorner->hide();
    frozen->show();
    updateGeometries();
}

ZAVFrozenTableView *ZAVTableView::getFrozenTableView() const
{
    return d->frozenView;
}

// Searches from a cell for the next one that is visible and editable, in the order shown on
// screen. With the flag passed in, it stops at the end of the table, sets the flag and returns an
// invalid index; without it, it starts over from the other end. It returns the start if nothing
// else qualifies.
QModelIndex nextEditableIndex(const QModelIndex &current, bool forward, QTableView *view, bool *wrapped)
{
    if (wrapped)
        *wrapped = false;
    QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model)
        return QModelIndex();
    const int rows = model->rowCount(view->rootIndex());
    const int columns = model->columnCount(view->rootIndex());
    if (rows == 0 || columns == 0)
        return QModelIndex();
    QHeaderView *header = view->horizontalHeader();
    auto cellAt = [&](int row, int visual) { return model->index(row, header->logicalIndex(visual), view->rootIndex()); };
    auto qualifies = [&](const QModelIndex &index) {
        return index.isValid() && !header->isSectionHidden(index.column()) && (index.flags() & Qt::ItemIsEditable);
    };
    QModelIndex start = current;
    // Without a current cell the search begins in the corner it would enter by: top left going
    // forwards, bottom right going backwards. That cell is itself a candidate.
    if (!start.isValid()) {
        start = forward ? cellAt(0, 0) : cellAt(rows - 1, columns - 1);
        if (qualifies(start))
            return start;
        if (!start.isValid())
            return QModelIndex();
    }
    if (rows == 1 && columns == 1)
        return start;
    ZAVDataItem *item = ZAVDataDelegate::itemFromIndex(start);
    // Bit 8 of the start cell's field behaviours makes the search run down the columns in place of
    // along the rows.
    const bool byColumn = item && (int(item->getFieldBehaviors()) & 8);
    int row = start.row();
    int visual = header->visualIndex(start.column());
    const int step = forward ? 1 : -1;
    // One step more than there are cells, so each is seen at most once before the search gives up
    // even if the start is never met again.
    for (int n = 0; n < rows * columns + 1; ++n) {
        if (byColumn) {
            row += step;
            if (row >= rows || row < 0) {
                row = forward ? 0 : rows - 1;
                visual += step;
            }
        } else {
            // Along the rows: from visual column 2 of 3 in row 0, a step forwards gives 3, which
            // is too far and becomes column 0 of row 1.
            visual += step;
            if (visual >= columns || visual < 0) {
                visual = forward ? 0 : columns - 1;
                row += step;
            }
        }
        // Past the last or before the first cell of the whole table, not just of a row.
        if (row >= rows || row < 0 || visual >= columns || visual < 0) {
            if (wrapped) {
                *wrapped = true;
                return QModelIndex();
            }
            row = forward ? 0 : rows - 1;
            visual = forward ? 0 : columns - 1;
        }
        const QModelIndex index = cellAt(row, visual);
        if (index == start)
            return start;
        if (qualifies(index))
            return index;
    }
    return start;
}

// Vertical scrolling does not concern the footer, so only a horizontal move is handed on.
void ZAVTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (d->footerView && dx != 0)
        d->footerView->setOffset(horizontalHeader()->offset());
}

// Binds a user's profile to the table and restores header layout, sorting, filters and searches
// from it. The same profile a second time changes nothing. With no functions allowed the profile
// is bound, but nothing is restored.
void ZAVTableView::applyUserProfileSettings(TableProfile *profile)
{
    if (!profile || d->profile == profile)
        return;
    // The profile bound before no longer hears of sorts and filters.
    for (const QMetaObject::Connection &connection : qAsConst(d->profileConnections))
        disconnect(connection);
    d->profileConnections.clear();
    d->profile = profile;
    // The clipboard and export functions offer the profile's workbooks.
    setTableProfile(profile);
    // The profile reads the user's sort columns through the proxy's sort source.
    profile->setProxyModel(ZAVProxySortSource::of(d->proxyModel));
    // A sort or filter change shows up as a layout change of the proxy, and the profile sends its
    // settings then. The connection is kept so that the next profile can replace it.
    d->profileConnections << connect(d->proxyModel, &QAbstractItemModel::layoutChanged, profile,
                                     &TableProfile::sendSettings);
    connect(d->proxyModel, &QAbstractItemModel::layoutChanged, this, &ZAVTableView::slotRefreshCornerButton,
            Qt::UniqueConnection);
    profile->setSortGroups(getDataItemCache());
    if (profile->hasSettings())
        ZAVLOG(DEBUG, getSessionID()) << "Customized user profile settings found, apply settings.";
    if (!getReturnFormatName().isEmpty())
        profile->setSflFormat(getReturnFormatName());
    if (d->tableFunctions == 0)
        return;

    // While this is set, storeSizeColumn ignores the size changes that the restoring below causes,
    // so they are not stored as the user's. It has to be cleared on the way out.
    profile->setRestoring(true);
    QHeaderView *header = horizontalHeader();
    // Taken before the stored state is applied, so it holds the layout the host sent and not the
    // user's. A base state from an earlier time is kept.
    if (profile->getBaseHeaderState().isEmpty())
        profile->setBaseHeaderState(header->saveState());
    const QByteArray state = profile->getHeaderState();
    if (!state.isEmpty() && !applyHeaderState(state)) {
        // A state of another toolkit version or a broken one: the host's layout stays.
        ZAVLOG(DEBUG, getSessionID()) << "Table " << objectName()
                                      << ": stored header state not restored, layout of the display kept";
    }
    if (d->tableType != 1) {
        const QList<QPair<int, Qt::SortOrder>> columns = profile->getSortColumns();
        if (!columns.isEmpty()) {
            // The place of empty values and the sort list have to be set before the sort, which
            // reads both.
            d->proxyModel->setEmptyAsLast(profile->isEmptyAsLast());
            d->proxyModel->setSortColumns(columns);
            // The proxy orders by its whole sort list; its own sort would rebuild the list.
            d->proxyModel->setSortRole(Qt::DisplayRole);
            d->proxyModel->QSortFilterProxyModel::sort(0, columns.first().second);
            d->proxyModel->setFilterColumnMap(profile->getFilterColumnMap());
            d->proxyModel->setSearchColumnMap(profile->getSearchColumnMap());
        }
    }
    // Also reached by a profile that has filters but no sort columns, which the block above leaves
    // out.
    if (!profile->getFilterColumnMap().isEmpty())
        d->proxyModel->setFilterColumnMap(profile->getFilterColumnMap());
    setSortIndicatorVisible(d->tableType != 1 && d->proxyModel->isSortColumn(-1));
    // Selection columns are shown or hidden by the configuration, whatever the restored state
    // says. List and footer are switched together to keep their columns in line.
    for (int column : qAsConst(d->selectionColumns)) {
        if (d->showSelectionColumns) {
            showColumn(column);
            if (d->footerView)
                d->footerView->showSection(column);
            resizeColumnToContents(column);
        } else {
            if (d->footerView)
                d->footerView->hideSection(column);
            hideColumn(column);
        }
    }
    // Connected at the end, so that the header's changes during the restoring reach neither store.
    connectHeader(true);
    profile->setRestoring(false);
}

void ZAVTableView::setButtonArea(QWidget *area)
{
    if (d->buttonArea == area)
        return;
    // Held by a guarded pointer, as the table does not own the area. Taking the area away with
    // null collects no actions.
    d->buttonArea = area;
    if (area)
        collectButtonAreaActions();
}

QWidget *ZAVTableView::getButtonArea() const
{
    return d->buttonArea;
}

void ZAVTableView::setCornerButtonCustomized(bool customized)
{
    if (!d->cornerButton)
        return;
    d->cornerButton->setProperty("customized", customized);
    // A style rule that depends on the property is only looked at again when the widget is
    // polished anew; update alone would paint the old look.
    d->cornerButton->style()->unpolish(d->cornerButton);
    d->cornerButton->style()->polish(d->cornerButton);
    d->cornerButton->update();
}

// Shows or hides the sort arrow. The sort order of the proxy stays as it is in both cases.
void ZAVTableView::setSortIndicatorVisible(bool visible)
{
    QHeaderView *header = horizontalHeader();
    if (!header)
        return;
    header->setSortIndicatorShown(visible);
    if (!visible) {
        // Only the arrow goes: the view must not take the change as a new sort order.
        const QSignalBlocker blocker(header);
        header->setSortIndicator(-1, Qt::AscendingOrder);
    }
    header->style()->unpolish(header);
    header->style()->polish(header);
    header->update();
}

// Lets the base handle the press first, which selects the cell or opens its editor, and then opens
// a link if the left button hit one.
void ZAVTableView::mousePressEvent(QMouseEvent *event)
{
    // The editor that this press opens learns where it was pressed.
    d->delegate->setClickPosition(event->globalPos());
    QTableView::mousePressEvent(event);
    // Cleared right away, so an editor opened later by a key does not take this place for its own
    // click.
    d->delegate->setClickPosition(QPoint());
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    const QString link = index.data(ZAVDataItemRoleNames::LinkRole).toString();
    if (link.isEmpty())
        return;
    // The address comes from the host, so it is checked before it goes to the desktop; a refused
    // one is only logged.
    if (!ZAVLabel::isOpenableLink(link)) {
        ZAVLOG(WARNING, getSessionID()) << "Table " << objectName()
                                        << ": link refused, only http, https and mailto addresses open: " << link;
        return;
    }
    GetDuravo()->openUrlByDesktopService(link, getSessionID());
}

// --- focus -------------------------------------------------------------------------------------

int ZAVTableView::getFocusType(const QString &fieldName, Qt::FocusReason &reason)
{
    if (!fieldName.isEmpty()) {
        // The field's cell is made current in the input row's own view.
        if (!d->input || !d->frozenView)
            return 0;
        ZAVDataItemCache::ItemTypes types;
        int column = -1;
        int number = 0;
        // Looks the field up among the names noted while the cells were read; it fills in the
        // column, and the row is known to be the input row.
        if (!getDataItemCache()->getItemData(QString(), fieldName.simplified(), types, column, number))
            return 0;
        const QModelIndex cell = d->dataModel->index(0, column);
        if (!cell.isValid())
            return 0;
        // Row 0 of the data model is the input row, but the view needs the index of its own proxy.
        d->frozenView->setCurrentIndex(d->frozenProxy->mapFromSource(cell));
        reason = Qt::TabFocusReason;
        return 1;
    }
    // The focus kept by a table profile is restored by the profile's view.
    return 0;
}

int ZAVTableView::checkFocusTarget(const QString &name, Qt::FocusReason &reason)
{
    // The table's own cells go first; the general rule is asked only if none of them matched.
    const int answer = getFocusType(name, reason);
    if (answer != 0)
        return answer;
    return ZAVObject::checkFocusTarget(name, reason);
}
