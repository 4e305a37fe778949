/*
 * Builds a tree view from the elements of a host screen, lets the user mark rows, and writes the
 * marked rows back as "Record" elements. Elements arrive through applyXMLAttributes and fill the
 * data model while the view is still detached from it; finishElement attaches the model, restores
 * expansion and current row, and connects the signals. State carried from element to element
 * decides where a row lands, so the order of arrival matters. Options typed with Ctrl held, or
 * given by a button, mark rows, and appendObjectData reads those marks. Selection and filtering by
 * value compare the IDs stored with the rows.
 */
#include "zavtreeview.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "picturenamecheck.h"
#include "testmanager.h"
#include "zavaction.h"
#include "zavconfig.h"
#include "zavcontextmenu.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdatamodel.h"
#include "zavfiledownloaderinterface.h"
#include "zavtreeviewstate.h"
#include "zavxml.h"

#include <QApplication>
#include <QClipboard>
#include <QDomElement>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QXmlAttributes>

#include <algorithm>
#include <functional>
#include <iterator>

const QString ZAVTreeView::MaxColumnsKey = QStringLiteral("Misc/TreeView/MaxColumns");
const QString ZAVTreeView::MaxIconSizeKey = QStringLiteral("Misc/TreeView/MaxIconSize");
const QString ZAVTreeView::StateKeysKey = QStringLiteral("Misc/TreeView/StateKeys");

namespace {

const QString kTreeModule = QStringLiteral("Scenor");
// Separates the parts of a row's ID and also joins several IDs in one selection signal. Splitting
// in filterKeysOf and selectItemsByValue and joining in slotSelectionChanged must keep using the
// same text.
const QString kSep = QStringLiteral("#SEP#");
constexpr int kDefaultMaxColumns = 1000;
constexpr int kDefaultMaxIconSize = 1024;

// Drops a namespace prefix by cutting after the last colon, so "x:TI" and "TI" both give "TI". A
// name without a colon comes back unchanged.
QString localNameOf(const QString &nodeName)
{
    const int colon = nodeName.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? nodeName : nodeName.mid(colon + 1);
}

// Limits read here end up above zero: a missing configuration, text that is no number, 0 and
// negative values give the fallback. Callers use the result as an upper bound without checking it
// again.
int configInt(ZAVConfig *config, const QString &key, int fallback)
{
    if (!config)
        return fallback;
    bool ok = false;
    const int value = config->valueDefault(key, fallback).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// Reads the first of names that is present as a number; false when none is or it is no number.
bool intAttribute(const QStringList &names, const QXmlAttributes &attributes, int &value)
{
    QString text;
    if (!ZAVXml::getAttribute(names, attributes, text))
        return false;
    bool ok = false;
    // The number is parsed into a local first, so on failure the caller's variable keeps the
    // default it was set to.
    const int number = text.trimmed().toInt(&ok);
    if (ok)
        value = number;
    return ok;
}

// The attributes of a row or header element that the tree reads itself, found in one pass over
// the element's attributes: the place of the first attribute of each name, as a look-up by name
// would find it.
class ElementAttributes
{
public:
    // NameCount has two jobs: it is the size of mPlace, and as an "alternative" argument it means
    // that there is no second name. New names must therefore go before it.
    enum Name { Col, C, Row, R, Fmt, Fld, Title, Level, Expand, Sel, S, SelCol, Ausw, NameCount };

    explicit ElementAttributes(const QXmlAttributes &attributes) : mAttributes(attributes)
    {
        // -1 marks a name as absent. Place 0 is a real attribute position, so zero could not serve
        // for that.
        std::fill(std::begin(mPlace), std::end(mPlace), -1);
        const int count = attributes.count();
        for (int i = 0; i < count; ++i) {
            const int name = nameOf(attributes.qName(i));
            // The check for a place already taken keeps the first of several attributes with the
            // same name.
            if (name >= 0 && mPlace[name] < 0)
                mPlace[name] = i;
        }
    }

    // The first of the names that is present, as text; false when none is.
    bool text(Name name, QString &value, Name alternative = NameCount) const
    {
        const int place = placeOf(name, alternative);
        if (place < 0)
            return false;
        value = mAttributes.value(place);
        return true;
    }
    // The same as a whole number; false when none is present or it is no number.
    bool number(Name name, int &value, Name alternative = NameCount) const
    {
        QString text;
        if (!this->text(name, text, alternative))
            return false;
        bool ok = false;
        // Presence decides before content does: with Col="x" and C="3", text() picks Col, the
        // parse fails and the result is false. C is not tried, and the caller's value stays as it
        // was.
        const int number = text.trimmed().toInt(&ok);
        if (ok)
            value = number;
        return ok;
    }
    // The same as a flag, read as every attribute of the screens is.
    bool flag(Name name, bool &value, Name alternative = NameCount) const
    {
        const int place = placeOf(name, alternative);
        if (place < 0)
            return false;
        // Goes back through the general attribute reader by name, so that the spellings accepted
        // for a flag are the same as elsewhere. The place found here supplies just the name that
        // was really sent.
        return ZAVXml::getAttribute(mAttributes.qName(place), mAttributes, value);
    }

private:
    // Where the first present of the two names stands among the attributes; -1 when neither does.
    int placeOf(Name name, Name alternative) const
    {
        const int place = mPlace[name];
        return place < 0 && alternative != NameCount ? mPlace[alternative] : place;
    }

    static int nameOf(const QString &name)
    {
        // Branching on the length first means that a name is compared with the few candidates of
        // its own length. A new attribute needs its enum value and an entry under the right
        // length; otherwise it is treated as unknown and gets -1. The comparison is
        // case-sensitive: "s" is known, "S" is not.
        switch (name.size()) {
        case 1:
            switch (name.at(0).unicode()) {
            case 'C':
                return C;
            case 'R':
                return R;
            case 'T':
                return Title;
            case 's':
                return S;
            default:
                return -1;
            }
        case 3:
            if (name == QLatin1String("Col"))
                return Col;
            if (name == QLatin1String("Row"))
                return Row;
            if (name == QLatin1String("fmt"))
                return Fmt;
            if (name == QLatin1String("fld"))
                return Fld;
            if (name == QLatin1String("sel"))
                return Sel;
            return -1;
        case 4:
            return name == QLatin1String("Ausw") ? Ausw : -1;
        case 5:
            return name == QLatin1String("level") ? Level : -1;
        case 6:
            if (name == QLatin1String("expand"))
                return Expand;
            if (name == QLatin1String("selCol"))
                return SelCol;
            return -1;
        default:
            return -1;
        }
    }

    // A reference, not a copy: the object must not outlive the attributes it was made from.
    // applyElement keeps it as a local for one element.
    const QXmlAttributes &mAttributes;
    int mPlace[NameCount];
};

} // namespace

// State of one tree, in three groups: what the build carries from element to element, what the
// keyboard and mouse handling remembers until the next display request, and the lookup tables for
// icons and filtering. The tables can be rebuilt from the model or the image path check; the rest
// cannot.
class ZAVTreeViewPrivate
{
public:
    ZAVDataModel *model = nullptr;
    // Found among the actions of the context menu in setContextMenu. The guarded pointer turns
    // null when that action is destroyed, and appendObjectData tests for null before using it.
    QPointer<ZAVAction> defaultAction;
    ZAVAction *menuAction = nullptr;
    QString buttonAreaName;
    // Set by a double click on a leaf outside a menu and read by appendObjectData, which then uses
    // the default action. It stays set until a call there finds an item at the current index.
    bool leafDoubleClicked = false;
    // True from the press of Ctrl until its release or until a key that is no option character.
    // While it is true, key presses go into quickText instead of moving through the tree.
    bool quickEdit = false;
    bool menu = false;
    // The row last written at each level, with the level as position. A row of level n is put
    // under the entry n - 1, so this list is what turns the flat sequence of elements into a tree.
    QList<QModelIndex> levelPath;
    QLineEdit *quickEditField = nullptr;
    // Zero-based columns whose header carried a true "selCol" or "Ausw". An empty list turns off
    // the quick entry by keyboard, and passesSelectionFilter then rejects every index.
    QList<int> selectionColumns;
    QString quickText;
    QPointer<ZAVContextMenu> contextMenu;
    // Row numbers counted from 1, as the host sends them, not model rows. They are compared with r
    // + 1 while the rows are being read.
    QList<int> restoredExpandedRows;
    // Collected during the build because the view cannot expand rows of a model it does not have
    // yet. Plain indexes do not follow moved rows; they hold here because the build adds rows at
    // the end of their parent, and finishElement empties the list.
    QList<QModelIndex> pendingExpansions;
    QModelIndex indexToMakeCurrent;
    QPointer<TestManager> testManager;
    // Like fieldName, keeps the value of the last element that named one. An element without "fmt"
    // or "fld" therefore inherits it from an earlier element.
    QString formatName;
    QString fieldName;
    int currentColumn = 0;
    // The item that the last header or row element wrote to. Translation attributes and "Text"
    // characters that follow are applied to it, so they depend on coming directly after their
    // element.
    ZAVDataItem *currentItem = nullptr;

    // Session id followed by the host's "keyID". It stays empty when the host sends no "keyID".
    QString stateKey;
    int maxColumns = kDefaultMaxColumns;
    int maxIconSize = kDefaultMaxIconSize;
    int selectedRow = 0;
    bool tdc = false;
    // Set once by finishElement. Besides blocking a second run, it tells the filter functions that
    // the rows are complete and their keys may be cached.
    bool finished = false;
    // Menu-icon lookups of this build: picture name -> path found (empty: none).
    QHash<QString, QString> menuIconPaths;
    // The same by the row text's trimmed prefix: its length and up to four characters below
    // 0x8000, 15 bits each.
    QHash<quint64, QString> menuIconsByPrefix;
    // Filter keys of the rows (the parts of the ID, then the TextID, of column 0), made on the
    // first filtering: the keys are fixed once the tree is built.
    QHash<const ZAVDataItem *, QStringList> filterKeys;
    // Cleared by each applied element and set at the start of a top-level filtering once the tree
    // is finished. The table is keyed by item address, so entries must not be trusted while this
    // is false.
    bool filterKeysValid = false;
    // The same for a filtering of the whole finished tree, made on its first filtering: every row
    // the filter visits, in the order a walk down the tree meets them (each row before its child
    // rows), with its keys, its place and whether the filter left it hidden. Hiding rows is the
    // filter's business alone; a change of the model's rows makes the list again.
    struct FilterRow
    {
        QStringList keys;
        int parent = -1; // place of the parent row in filterRows; -1 for a top-level row
        int row = 0;     // row under the parent
        bool hidden = false;
    };
    QVector<FilterRow> filterRows;
    // Work area of filterWholeTree, one byte per entry of filterRows at the same position. It is a
    // member so that repeated filterings can reuse its memory; its content has no meaning between
    // calls.
    QVector<char> filterVisible;
    bool filterRowsValid = false;
    // The item attributes of the element being applied. Kept from element to element, emptied
    // after each: its table is made once instead of once per element.
    QHash<QString, QString> elementAttributes;
};

ZAVTreeView::ZAVTreeView(QWidget *parent) : QTreeView(parent), d(new ZAVTreeViewPrivate)
{
    // Registering the type lets triggerDisplayRequest carry its argument through queued
    // connections, which need it known to the meta-object system by name.
    qRegisterMetaType<ZAVCommonObject::RequestType>("ZAVCommonObject::RequestType");

    // The model exists from the start but is handed to the view in finishElement, so inserting
    // rows during the build causes no view updates.
    d->model = new ZAVDataModel(ZAVDataModel::TreeMode, getSessionID(), this);
    d->elementAttributes.reserve(16);
    // The slot for level 0. With it in place, applyElement can assign levelPath[0] directly and
    // find a list of size 1 when the first child row arrives.
    d->levelPath.append(QModelIndex());
    d->menuAction = new ZAVAction(this);

    d->quickEditField = new QLineEdit(this);
    d->quickEditField->hide();
    d->quickEditField->setObjectName(QStringLiteral("TreeQuickEdit"));
    d->quickEditField->move(10, 10);
    // The field merely shows the typed option. Without focus of its own, the key events keep going
    // to the tree, whose handlers fill it.
    d->quickEditField->setFocusPolicy(Qt::NoFocus);

    connect(this, &QAbstractItemView::doubleClicked, this, &ZAVTreeView::doubleClick);

    setAnimated(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSelectionBehavior(QAbstractItemView::SelectRows);

    // The downloader serves the whole process, so pixmaps requested elsewhere arrive too;
    // slotSetItemIcon drops ids it does not know. requestIcon repeats this connection for a
    // downloader that appears later, and the unique connection keeps that from doubling the slot
    // calls.
    if (ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader())
        connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this, &ZAVTreeView::slotSetItemIcon,
                Qt::UniqueConnection);
}

ZAVTreeView::~ZAVTreeView()
{
    // The menu belongs to the tree once setContextMenu has given it this parent. The guarded
    // pointer is null if the menu was destroyed earlier, so it is not deleted twice.
    if (d->contextMenu)
        delete d->contextMenu.data();
}

// ---------------------------------------------------------------------------------------------
// Building

void ZAVTreeView::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                     ObjectSettings *settings, const QString &sessionId)
{
    const QString element = localNameOf(nodeName);
    // Any element may add a row or change an ID, so both filter caches are given up before it is
    // applied.
    d->filterKeysValid = false;
    d->filterRowsValid = false;
    if (element == QLatin1String("TreeView") || (!getNodeName().isEmpty() && nodeName == getNodeName()))
        applyTreeAttributes(attributes, settings, sessionId);
    else if (element == QLatin1String("TI") || element == QLatin1String("I"))
        applyElement(attributes, ZAVTreeItemRoles::RowItemType, settings, sessionId);
    else if (element == QLatin1String("HeaderItem") || element == QLatin1String("H"))
        applyElement(attributes, ZAVTreeItemRoles::HeaderItemType, settings, sessionId);
    else if ((element == QLatin1String("TR") || element == QLatin1String("Text")) && d->currentItem)
        d->currentItem->applyTranslationAttributes(element, attributes, settings, sessionId);
}

void ZAVTreeView::applyTreeAttributes(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &ns)
{
    // Common attributes come first: the log messages below use the object name, and the state key
    // uses the session id.
    interpretXMLAttributes(attributes, settings, ns);

    ZAVConfig *config = settings ? settings->getInstanceConfig() : nullptr;
    // Both limits must be set before "cols" is read and before the first row or header element,
    // since applyElement and slotSetItemIcon check against them.
    d->maxColumns = configInt(config, MaxColumnsKey, kDefaultMaxColumns);
    d->maxIconSize = configInt(config, MaxIconSizeKey, kDefaultMaxIconSize);

    int columns = 1;
    // A missing or unreadable "cols" leaves one column. With the default limit, cols=0 gives 1 and
    // cols=5000 gives 1000, each with a warning.
    if (intAttribute({QStringLiteral("cols")}, attributes, columns)) {
        if (columns < 1) {
            ZAVLOG(WARNING, kTreeModule) << "Tree " << objectName() << ": cols=" << columns << " taken as 1";
            columns = 1;
        } else if (columns > d->maxColumns) {
            ZAVLOG(WARNING, kTreeModule) << "Tree " << objectName() << ": cols=" << columns << " cut to "
                                         << d->maxColumns;
            columns = d->maxColumns;
        }
    }
    d->model->insertColumns(0, 1);
    d->model->setHeaderData(0, Qt::Horizontal, QVariant(), Qt::DisplayRole);
    if (columns > 1) {
        d->model->insertColumns(1, columns - 1);
        for (int column = 1; column < columns; ++column)
            d->model->setHeaderData(column, Qt::Horizontal, QVariant(), Qt::DisplayRole);
    }

    bool flag = false;
    // "alt" wins when both attributes are present; "altOff" has the opposite sense and is looked
    // at when "alt" cannot be read.
    if (ZAVXml::getAttribute(QStringLiteral("alt"), attributes, flag))
        setAlternatingRowColors(flag);
    else if (ZAVXml::getAttribute(QStringLiteral("altOff"), attributes, flag))
        setAlternatingRowColors(!flag);

    if (ZAVXml::getAttribute(QStringLiteral("isMenu"), attributes, flag) && flag) {
        d->menu = true;
        header()->hide();
        if (settings)
            QWidget::setFont(settings->getBaseFont());
    }

    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("keyID"), attributes, text)) {
        // Each tree keeps its own entry; the session id keeps sessions apart.
        ZAVTreeViewState &state = ZAVTreeViewState::instance();
        // The limit on stored keys is applied before the state of this tree is fetched, so the
        // store already works with the configured size.
        state.setMaxKeys(configInt(config, StateKeysKey, ZAVTreeViewState::DefaultMaxKeys));
        d->stateKey = getSessionID() + text;
        d->restoredExpandedRows = state.takeExpandedRows(d->stateKey);
    }

    int number = 0;
    // The host counts rows from 1, so selY=3 is kept as 2.
    if (intAttribute({QStringLiteral("selY")}, attributes, number))
        d->selectedRow = number - 1;
    if (ZAVXml::getAttribute(QStringLiteral("btnArea"), attributes, text))
        d->buttonAreaName = text;
    if (ZAVXml::getAttribute(QStringLiteral("TDC"), attributes, flag))
        d->tdc = flag;
    if (ZAVXml::getAttribute(QStringLiteral("HighlightSections"), attributes, flag))
        header()->setHighlightSections(flag);
}

void ZAVTreeView::applyElement(const QXmlAttributes &attributes, int itemType, ObjectSettings *settings,
                               const QString &ns)
{
    const bool rowElement = itemType == ZAVTreeItemRoles::RowItemType;
    const ElementAttributes own(attributes);

    int columnNumber = 1;
    // Without a column attribute the element belongs to column 1, which is c = 0. An unreadable
    // number has the same effect because the default is left alone.
    own.number(ElementAttributes::Col, columnNumber, ElementAttributes::C);
    const int c = columnNumber - 1;
    // Ignoring the element here, before any member is changed, keeps the current item and column
    // of the previous element intact.
    if (c < 0 || c >= d->maxColumns) {
        ZAVLOG(WARNING, kTreeModule) << "Tree " << objectName() << ": element with column " << columnNumber
                                     << " outside 1.." << d->maxColumns << " ignored";
        return;
    }
    d->currentColumn = c;

    int rowNumber = 0;
    // -2 stands for "no row given" and is below the number of any real row. A header may go on
    // without a row; a row element without one is dropped, because its number is what the host
    // gets back.
    int r = -2;
    if (own.number(ElementAttributes::Row, rowNumber, ElementAttributes::R))
        r = rowNumber - 1;
    else if (rowElement)
        return;

    QString text;
    if (own.text(ElementAttributes::Fmt, text))
        d->formatName = text;
    if (own.text(ElementAttributes::Fld, text))
        d->fieldName = text;

    ZAVTreeViewState &state = ZAVTreeViewState::instance();
    QModelIndex index;
    int level = 0;
    if (!rowElement) {
        // From here on header and row elements share the same code: both store their values under
        // column c of the item chosen in this branch.
        d->currentItem = d->model->getHeaderItem(c, Qt::Horizontal);
        QString title;
        own.text(ElementAttributes::Title, title);
        d->model->setHeaderData(c, Qt::Horizontal, title, Qt::DisplayRole);
        d->model->setHeaderData(c, Qt::Horizontal, font(), Qt::FontRole);
    } else {
        own.number(ElementAttributes::Level, level);
        level = qMax(0, level);
        // A new row gets at once the room for as many values as the element before it left on
        // its item: the rows of a tree are alike, so its values go in without regrowing.
        const int cellHint = c == 0 && d->currentItem ? d->currentItem->cellCount() : 0;
        // Column 0 starts a new row, and a later column is added to the last row of the same
        // parent. Elements of one row must therefore arrive together with column 0 first. The
        // index names column 0 in both cases, so the values of the whole row gather on that one
        // item, kept apart by c.
        if (level == 0) {
            if (c == 0)
                d->model->insertRows(d->model->rowCount(), 1);
            const int rows = d->model->rowCount();
            index = rows > 0 ? d->model->index(rows - 1, 0) : QModelIndex();
            d->currentItem = d->model->itemFromIndex(index);
            if (c == 0 && d->currentItem)
                d->currentItem->reserveCells(cellHint);
            // Replaces the parent for the level 1 rows that follow.
            d->levelPath[0] = index;
        } else if (level <= d->levelPath.size()) {
            // Example with rows A, B, C, D of levels 0, 1, 1, 2: A gives the path [A]; B goes
            // under A and is appended, [A, B]; C also goes under A and replaces B, [A, C]; D goes
            // under C, [A, C, D].
            const QModelIndex parentIndex = d->levelPath.at(level - 1);
            if (c == 0)
                d->model->insertRows(d->model->rowCount(parentIndex), 1, parentIndex);
            const int rows = d->model->rowCount(parentIndex);
            index = rows > 0 ? d->model->index(rows - 1, 0, parentIndex) : QModelIndex();
            d->currentItem = d->model->itemFromIndex(index);
            if (c == 0 && d->currentItem)
                d->currentItem->reserveCells(cellHint);
            if (level == d->levelPath.size())
                d->levelPath.append(index);
            else
                d->levelPath[level] = index;
        }
        bool expand = false;
        if (own.flag(ElementAttributes::Expand, expand) && expand) {
            state.removeExpandedRow(d->stateKey, rowNumberOf(index));
            // The view has no model yet, so the wish is noted and carried out in finishElement.
            d->pendingExpansions.append(index);
        }
        bool selected = false;
        if (own.flag(ElementAttributes::Sel, selected, ElementAttributes::S) && selected && d->selectedRow == 0)
            d->selectedRow = r;
    }

    ZAVDataItem *item = d->currentItem;
    if (!item)
        return;

    // The type first: it decides whether the values that follow are kept per column.
    if (!d->menu)
        item->setData(c, ZAVTreeItemRoles::ItemTypeRole, itemType);
    if (rowElement)
        item->setData(c, ZAVTreeItemRoles::LevelRole, level);

    // r is 0 for the host's row 1 and -2 for a header without a row. Format and field name are
    // registered once per column from these, under row 0; appendObjectData later asks for the
    // entry of row type, column 0.
    if (r <= 0) {
        getDataItemCache()->setDataItemInformation(ZAVDataItemCache::ItemTypes(itemType), c, 0, d->formatName,
                                                   d->fieldName);
        // The first such row names the element that encloses the returned records, unless a name
        // has been set already.
        if (rowElement && getReturnFormatName().isEmpty())
            setReturnFormatName(d->formatName);
    }
    item->setReadOnly(true, 0);

    // Restoring compares host row numbers, hence r + 1. The same row may be noted once per column;
    // expanding a row that is already open changes nothing.
    if (state.hasRestoreInfo(d->stateKey)) {
        if (d->restoredExpandedRows.contains(r + 1))
            d->pendingExpansions.append(index);
        if (state.currentRow(d->stateKey) == r + 1 && index.isValid())
            d->indexToMakeCurrent = index;
    }

    item->setFont(c, font());
    if (d->menu)
        item->setTextAlignment(item->getColumn(), Qt::AlignLeft | Qt::AlignVCenter);
    else
        item->setTextAlignment(c, Qt::AlignLeft | Qt::AlignTop);

    // A reference to the shared member, so the steps below consume attributes directly from it.
    // Whatever is left must be gone before the next element, or one row's attributes would leak
    // into the next.
    QHash<QString, QString> &hash = d->elementAttributes;
    // Emptied entry by entry: clear() would give the table back as well.
    struct Emptied
    {
        QHash<QString, QString> &hash;
        ~Emptied()
        {
            // erase() does not make QHash shrink its table, so the room reserved in the
            // constructor is kept. Being in a destructor, the loop runs on whichever way the
            // function is left.
            for (auto it = hash.begin(); it != hash.end();)
                it = hash.erase(it);
        }
    } emptied{hash};
    ZAVDataItem::filterItemAttributes(attributes, hash, QStringLiteral("ITEMS"));
    // Taken out here: a copy of the whole hash would be detached by the first attribute the
    // item consumes.
    IconNames icon;
    const auto fd = hash.constFind(QStringLiteral("fd"));
    // Presence and value are kept apart: an empty "fd" still counts as a host file and stops
    // requestIcon from falling back to another icon.
    if ((icon.hostFile = fd != hash.cend()))
        icon.fd = *fd;
    const auto iconName = hash.constFind(QStringLiteral("icon"));
    if ((icon.iconGiven = iconName != hash.cend()))
        icon.icon = *iconName;
    icon.ic = hash.value(QStringLiteral("ic"));
    icon.text = hash.value(QStringLiteral("T"));
    // The item is set as the target just for interpretCommonAttributes and taken away right after,
    // so later common attributes of the tree itself do not end up on this row.
    setDataItem(item, c);
    interpretCommonAttributes(hash, settings, getSessionID(), c);
    setDataItem(nullptr);
    // Stored counting from 1. rowNumberOf, the saved state and the returned "R" attribute all use
    // this value, not the position in the model.
    item->setData(c, ZAVTreeItemRoles::RowNumberRole, r + 1);
    item->applyItemAttributes(hash, d->menu ? int(ZAVTreeItemRoles::MenuItemType) : itemType, d->fieldName, settings,
                              ns, c, 0, -1, d->selectionColumns.contains(c));

    // A host sends tree texts without a display size: the text itself gives it.
    const QString &shownText = icon.text;
    // A size that came with the attributes has priority. Otherwise the text "Sales" gets a display
    // size of 5.
    if (!shownText.isEmpty() && item->itemData(c, ZAVDataItemRoleNames::DisplaySizeRole).toInt() <= 0)
        item->setData(c, ZAVDataItemRoleNames::DisplaySizeRole, shownText.length());

    // Comes after the item attributes have been applied, because a menu icon is set at once and
    // slotSetItemIcon reads the icon size and scale roles from the item.
    requestIcon(icon, index, rowElement, c);

    bool selectionColumn = false;
    // A header must come before the rows it governs: whether a column is a selection column is
    // passed to applyItemAttributes when each row is read, and rows already read are not updated.
    if (!rowElement
        && own.flag(ElementAttributes::SelCol, selectionColumn, ElementAttributes::Ausw)
        && selectionColumn && !d->selectionColumns.contains(c))
        d->selectionColumns.append(c);
}

// Tries three sources in a fixed order: the host file "fd", then "icon" or "ic", then for rows a
// menu icon derived from the text. The first source that is given decides, even if it yields no
// picture. The first two answer later through the downloader; the menu icon is set before the
// function returns.
void ZAVTreeView::requestIcon(const IconNames &names, const QModelIndex &index, bool rowElement, int column)
{
    if (!index.isValid())
        return;
    ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader();
    const QString *fd = names.hostFile ? &names.fd : nullptr;
    if (fd) {
        // A host file: the downloader keeps it inside its cache folder.
        if (!downloader) {
            ZAVLOG(WARNING, kTreeModule) << "Tree " << objectName() << ": no file downloader, host file "
                                         << fd->trimmed() << " is not shown";
            return;
        }
        connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this, &ZAVTreeView::slotSetItemIcon,
                Qt::UniqueConnection);
        const QUuid id = downloader->requestFileWithFileDownloader(ZAVFileDownloaderInterface::Pixmap, fd->trimmed(),
                                                                   getSessionID());
        // The persistent index follows the row if others are inserted before it while the picture
        // is on its way, and becomes invalid if the row is removed.
        if (!id.isNull())
            mPendingIcons.insert(id, QPersistentModelIndex(index));
        return;
    }
    // A present "icon" beats "ic" even when it is empty; an empty name then leads on to the menu
    // icon.
    const QString name = (names.iconGiven ? names.icon : names.ic).trimmed();
    if (!name.isEmpty()) {
        if (PictureNameCheck::isEmptyPictureField(name) || !PictureNameCheck::checkAndLog(name, objectName(), kTreeModule))
            return;
        if (!downloader) {
            ZAVLOG(WARNING, kTreeModule) << "Tree " << objectName() << ": no file downloader, " << name
                                         << " is not shown";
            return;
        }
        connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this, &ZAVTreeView::slotSetItemIcon,
                Qt::UniqueConnection);
        const QUuid id = downloader->requestFileWithWebAccess(ZAVFileDownloaderInterface::Pixmap, name, getSessionID(),
                                                              QNetworkRequest::PreferNetwork);
        if (!id.isNull())
            mPendingIcons.insert(id, QPersistentModelIndex(index));
        return;
    }
    if (!rowElement)
        return;

    // The menu icon, named after the first four characters of the row text.
    auto lookUp = [this](const QString &pictureName) -> QString {
        const auto known = d->menuIconPaths.constFind(pictureName);
        if (known != d->menuIconPaths.cend())
            return *known;
        QString path;
        if (PictureNameCheck::checkAndLog(pictureName, objectName(), kTreeModule))
            path = GetDuravo()->checkImagePath(pictureName, QString());
        d->menuIconPaths.insert(pictureName, path);
        return path;
    };
    const QString &text = names.text;
    // Rows share few prefixes: the trimmed prefix packed into a number finds an earlier lookup
    // without building the picture name again.
    const QStringRef prefix = text.leftRef(4).trimmed();
    // The length sits above bit 59 and each character takes 15 bits below it. For "10  Sales" the
    // trimmed prefix is "10": length 2 in the upper bits, 49 for "1" in the lowest 15 bits, and 48
    // for "0" shifted by 15. The picture looked for is MenuIcon_10.png.
    quint64 packed = quint64(prefix.size()) << 60;
    bool packable = true;
    for (int i = 0; packable && i < prefix.size(); ++i) {
        const ushort code = prefix.at(i).unicode();
        // A code of 0x8000 or more would spill into the bits of the next character and could
        // collide with another prefix. Such texts skip this table and go through the name lookup
        // each time.
        packable = code != 0 && code < 0x8000;
        packed |= quint64(code) << (15 * i);
    }
    QString path;
    const auto known = packable ? d->menuIconsByPrefix.constFind(packed) : d->menuIconsByPrefix.cend();
    if (known != d->menuIconsByPrefix.cend()) {
        path = *known;
    } else {
        // The result is stored before the folder icon is considered. That fallback applies to
        // column 0 alone, so putting its path under the prefix would show it in other columns too.
        path = lookUp(QStringLiteral("MenuIcon_") + prefix + QStringLiteral(".png"));
        if (packable)
            d->menuIconsByPrefix.insert(packed, path);
    }
    if (path.isEmpty() && column == 0) {
        static const QString folder = QStringLiteral("MenuIcon_Folder.png");
        path = lookUp(folder);
    }
    if (path.isEmpty())
        return;
    const QPixmap pixmap = GetDuravo()->createPixmap(path, QString());
    if (pixmap.isNull())
        return;
    // An id made up here lets the ready pixmap take the same way as a downloaded one, with the
    // same scaling and size limit.
    const QUuid id = QUuid::createUuid();
    mPendingIcons.insert(id, QPersistentModelIndex(index));
    slotSetItemIcon(id, pixmap);
}

void ZAVTreeView::slotSetItemIcon(QUuid id, QPixmap pixmap)
{
    const QList<QPersistentModelIndex> indexes = mPendingIcons.values(id);
    if (indexes.isEmpty())
        return;
    // Removed before the pixmap is applied, so a second signal with this id finds nothing.
    mPendingIcons.remove(id);
    for (const QPersistentModelIndex &index : indexes) {
        // The row may have gone since the request; its persistent index is then invalid and is
        // skipped.
        if (!index.isValid() || index.model() != d->model)
            continue;
        const QVariant scale = index.data(ZAVTreeItemRoles::IconScaleRole);
        // Out-of-range numbers from the host are replaced before the cast to the enum, so scaled()
        // gets one of its three known modes.
        int mode = scale.isValid() ? scale.toInt() : int(Qt::IgnoreAspectRatio);
        if (mode < Qt::IgnoreAspectRatio || mode > Qt::KeepAspectRatioByExpanding)
            mode = Qt::IgnoreAspectRatio;
        // The icon's own size comes first, then the size hint. When neither is stored, toSize()
        // gives -1 by -1 and the pixmap keeps its original size.
        QSize size = index.data(ZAVTreeItemRoles::IconSizeRole).toSize();
        if (size.width() < 0 || size.height() < 0)
            size = index.data(Qt::SizeHintRole).toSize();
        if (size.width() > d->maxIconSize || size.height() > d->maxIconSize) {
            ZAVLOG(WARNING, kTreeModule) << "Tree " << objectName() << ": icon size " << size.width() << "x"
                                         << size.height() << " cut to " << d->maxIconSize << " a side";
            // Each side is cut on its own: with a limit of 1024, 4000x50 becomes 1024x50.
            size = size.boundedTo(QSize(d->maxIconSize, d->maxIconSize));
        }
        QPixmap shown = pixmap;
        if (size.width() >= 0 && size.height() >= 0 && !pixmap.isNull())
            shown = pixmap.scaled(size, Qt::AspectRatioMode(mode), Qt::SmoothTransformation);
        d->model->setData(index, shown, Qt::DecorationRole);
    }
}

void ZAVTreeView::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                     const QString &sessionId)
{
    const QString element = localNameOf(nodeName);
    if (element == QLatin1String("Text") && d->currentItem)
        d->currentItem->applyItemCharacters(element, characters, settings, sessionId, d->currentColumn);
}

void ZAVTreeView::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    const QString element = localNameOf(nodeName);
    if (element != QLatin1String("TreeView") && !(!getNodeName().isEmpty() && nodeName == getNodeName()))
        return;
    // The steps below are meant for one run: the connections to lambdas cannot be made unique, so
    // a second pass would add them again.
    if (d->finished)
        return;
    d->finished = true;

    // Has to come first. Expanding rows needs the model, and selectionModel() exists from this
    // point on.
    setModel(d->model);
    if (!d->menu)
        header()->setStretchLastSection(true);
    for (const QModelIndex &index : qAsConst(d->pendingExpansions))
        expand(index);
    if (d->indexToMakeCurrent.isValid())
        selectionModel()->setCurrentIndex(d->indexToMakeCurrent, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    d->pendingExpansions.clear();
    // Done after expanding, so that the column widths can take the opened child rows into account.
    const int columns = d->model->columnCount();
    for (int column = 0; column < columns; ++column)
        resizeColumnToContents(column);
    // The layout learns the width the items' texts need.
    updateGeometry();

    // Connected after the restoring above. Otherwise the restored expansions would be written back
    // to the state store, and the restored current row would be announced to the outside as a
    // selection by the user.
    connect(this, &QTreeView::expanded, this, &ZAVTreeView::newExpand);
    connect(this, &QTreeView::collapsed, this, &ZAVTreeView::newCollapse);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ZAVTreeView::slotSelectionChanged);
    // Rows that come or go, or move, take the filter's list of rows with them.
    const auto rowsChanged = [this] { d->filterRowsValid = false; };
    connect(d->model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(d->model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(d->model, &QAbstractItemModel::rowsMoved, this, rowsChanged);
    connect(d->model, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    connect(d->model, &QAbstractItemModel::modelReset, this, rowsChanged);
}

QSet<QString> ZAVTreeView::getObjectNodeNames()
{
    // "HeaderItem" too: the long name of "H", which the tree reads as well.
    return {QStringLiteral("TI"), QStringLiteral("H"), QStringLiteral("I"), QStringLiteral("HeaderItem")};
}

void ZAVTreeView::setSessionID(const QString &sessionId)
{
    ZAVObject::setSessionID(sessionId);
}

// ---------------------------------------------------------------------------------------------
// Accessors

QString ZAVTreeView::getButtonAreaName() const
{
    return d->buttonAreaName;
}

bool ZAVTreeView::isMenu() const
{
    return d->menu;
}

void ZAVTreeView::setTestManager(TestManager *manager)
{
    d->testManager = manager;
}

TestManager *ZAVTreeView::getTestManager() const
{
    return d->testManager;
}

ZAVDataModel *ZAVTreeView::dataModel() const
{
    return d->model;
}

QString ZAVTreeView::stateKey() const
{
    return d->stateKey;
}

QList<int> ZAVTreeView::selectionColumns() const
{
    return d->selectionColumns;
}

ZAVAction *ZAVTreeView::getDefaultAction() const
{
    return d->defaultAction;
}

ZAVAction *ZAVTreeView::getMenuAction() const
{
    return d->menuAction;
}

ZAVContextMenu *ZAVTreeView::getContextMenu() const
{
    return d->contextMenu;
}

// Gives the host's row number of an index. An invalid index, or one from another model, gives -1;
// the model is compared first because itemFromIndex is meant for this model's indexes. An item
// without a stored number gives 0.
int ZAVTreeView::rowNumberOf(const QModelIndex &index) const
{
    ZAVDataItem *item = index.model() == d->model ? d->model->itemFromIndex(index) : nullptr;
    if (!item)
        return -1;
    return item->itemData(index.column(), ZAVTreeItemRoles::RowNumberRole).toInt();
}

bool ZAVTreeView::isTestManagerState012() const
{
    return d->testManager && d->testManager->getState() >= 0 && d->testManager->getState() <= 2;
}

// ---------------------------------------------------------------------------------------------
// Interaction

void ZAVTreeView::doubleClick(QModelIndex index)
{
    ZAVDataItem *item = d->model->itemFromIndex(index);
    // A parent row is left to the view's own double-click handling, which opens or closes it; a
    // leaf asks for a display.
    if (!item || item->childCount() > 0)
        return;
    if (d->menu) {
        const QString text = item->childText(false);
        // The menu number is taken from the first four characters of the row text, so "10  Sales"
        // gives "10". requestIcon cuts the text in the same way for the icon name.
        const QString number = text.left(4).trimmed();
        d->menuAction->setMenuNumber(number);
        d->menuAction->setObjectName(number);
        d->menuAction->setText(text);
        d->menuAction->setToolTip(text);
        d->menuAction->setStatusTip(text);
        // Reset before the action is activated, because slots connected to it may run at once and
        // reach appendObjectData, where the flag would select the default action instead.
        d->leafDoubleClicked = false;
        d->menuAction->activate(QAction::Trigger);
    } else {
        d->leafDoubleClicked = true;
    }
    emit triggerDisplayRequest(NormalRequest);
}

// Turns a key into the character it adds to the quick entry; an empty result means that the key
// ends the entry. Letters come out in upper case, whatever the state of Shift.
QString ZAVTreeView::keyToOptionText(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar('0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Ctrl is held during the entry, and with these letters it forms the usual shortcuts for
        // select all, copy, find, paste and cut. They are passed on to the view instead of being
        // taken as options.
        if (key == Qt::Key_A || key == Qt::Key_C || key == Qt::Key_F || key == Qt::Key_V || key == Qt::Key_X)
            return QString();
        return QString(QChar('A' + (key - Qt::Key_A)));
    }
    return QString();
}

void ZAVTreeView::keyPressEvent(QKeyEvent *event)
{
    if (d->selectionColumns.isEmpty()) {
        QTreeView::keyPressEvent(event);
        return;
    }
    if (!d->quickEdit) {
        // The key that starts the entry adds no character itself. A cell being edited keeps its
        // keys.
        if (state() != QAbstractItemView::EditingState
            && (event->modifiers().testFlag(Qt::ControlModifier) || event->key() == Qt::Key_Control)) {
            d->quickEdit = true;
            d->quickEditField->show();
            event->accept();
            return;
        }
        QTreeView::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        // chop() on an empty text does nothing, so Backspace may be pressed more often than
        // characters were typed.
        d->quickText.chop(1);
    } else {
        const QString typed = keyToOptionText(event->key());
        if (typed.isEmpty()) {
            // The unfinished text is thrown away before the key goes to the view, so releasing
            // Ctrl later does not apply half an option.
            d->quickEdit = false;
            d->quickEditField->clear();
            d->quickEditField->hide();
            d->quickText.clear();
            QTreeView::keyPressEvent(event);
            return;
        }
        d->quickText += typed;
    }
    d->quickEditField->setText(d->quickText);
    event->accept();
}

void ZAVTreeView::keyReleaseEvent(QKeyEvent *event)
{
    if (d->selectionColumns.isEmpty()) {
        QTreeView::keyReleaseEvent(event);
        return;
    }
    // Qt reports the modifiers of a modifier key's own event with that key's bit flipped, so the
    // release of Ctrl comes without the Ctrl bit: the key alone, no other modifier, ends the entry.
    const bool ctrlLetGo = event->key() == Qt::Key_Control
                           && (event->modifiers() & ~Qt::ControlModifier) == Qt::NoModifier;
    if (!d->quickEdit || !ctrlLetGo) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    d->quickEdit = false;
    if (!d->quickText.isEmpty()) {
        bool marked = false;
        // Acts on the selected rows whose item contains the typed option as a value; others are
        // passed over. "marked" reports whether a row really got the option, so opening or closing
        // a parent with "1" does not ask for a new display.
        applyOption(d->quickText, false, true, &marked);
        if (marked)
            emit triggerDisplayRequest(NormalRequest);
        // Cleared after the signal on purpose: appendObjectData compares quickText with the button
        // names of the context menu, and a directly connected slot gets there before emit returns.
        d->quickEditField->clear();
        d->quickText.clear();
    }
    d->quickEditField->hide();
    event->accept();
}

// Writes an option to the selected rows, or opens and closes parents when the option is "1".
// "filter" limits it to selection columns and "onlyAllowed" to items that contain the option. The
// result is true when a parent was toggled, which appendObjectData takes as a reason to send
// nothing; "marked" is only ever set to true, so the caller must initialise it.
bool ZAVTreeView::applyOption(const QString &option, bool filter, bool onlyAllowed, bool *marked)
{
    bool toggled = false;
    if (!selectionModel())
        return false;
    // A parent row opens or closes once, however many of its column indexes are selected.
    QSet<ZAVDataItem *> toggledRows;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (filter && !passesSelectionFilter(index))
            continue;
        ZAVDataItem *item = d->model->itemFromIndex(index);
        if (!item)
            continue;
        if (onlyAllowed && !item->containsValue(option))
            continue;
        if (item->childCount() > 0 && option == QLatin1String("1")) {
            toggled = true;
            // Whole rows are selected, so a parent in a tree of two columns can come up twice.
            // Without the set it would open and close again at once.
            if (toggledRows.contains(item))
                continue;
            toggledRows.insert(item);
            const QModelIndex rowIndex = index.sibling(index.row(), 0);
            setExpanded(rowIndex, !isExpanded(rowIndex));
            continue;
        }
        d->model->setData(index, option, ZAVTreeItemRoles::OptionValueRole);
        // The mark always goes on column 0, where collectMarkedIndexes looks for it.
        item->setMarked(true, 0);
        update(index);
        if (marked)
            *marked = true;
    }
    return toggled;
}

// Without selection columns nothing passes. With one, the index must be in that column. With
// several, it must also not lie to the right of the current column: for selection columns 0 and 2
// and current column 0, an index in column 2 is refused.
bool ZAVTreeView::passesSelectionFilter(const QModelIndex &index) const
{
    if (d->selectionColumns.isEmpty() || !d->selectionColumns.contains(index.column()))
        return false;
    return d->selectionColumns.size() <= 1 || index.column() <= currentIndex().column();
}

void ZAVTreeView::setContextMenu(ZAVContextMenu *menu)
{
    d->contextMenu = menu;
    if (!menu)
        return;
    // setParent() without flags would turn the menu into an embedded child widget. Passing its own
    // window flags keeps it a popup.
    menu->setParent(this, menu->windowFlags());
    const QList<QAction *> actions = menu->actions();
    for (QAction *entry : actions) {
        auto *action = qobject_cast<ZAVAction *>(entry);
        // If several actions are marked as default, the last one in the menu is kept. If none is,
        // the previous default action stays.
        if (action && action->isDefault())
            d->defaultAction = action;
    }
    // Once: a second connection would open the menu twice.
    connect(this, &QWidget::customContextMenuRequested, this, &ZAVTreeView::showContextMenu, Qt::UniqueConnection);
}

void ZAVTreeView::showContextMenu(QPoint position)
{
    // The signal's position is relative to the viewport, not to the widget with its header, so the
    // viewport has to do the conversion.
    if (d->contextMenu)
        d->contextMenu->exec(viewport()->mapToGlobal(position));
}

void ZAVTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Keeps the stored current row in step with each change, whether by user or program. When the
    // current index becomes invalid, -1 is stored.
    ZAVTreeViewState::instance().setCurrentRow(d->stateKey, rowNumberOf(current));
    QTreeView::currentChanged(current, previous);
}

void ZAVTreeView::newExpand(QModelIndex index)
{
    ZAVTreeViewState::instance().addExpandedRow(d->stateKey, rowNumberOf(index));
}

void ZAVTreeView::newCollapse(QModelIndex index)
{
    ZAVTreeViewState::instance().removeExpandedRow(d->stateKey, rowNumberOf(index));
    if (!index.isValid() || !selectionModel())
        return;
    d->indexToMakeCurrent = index;
    // The selection moves to the collapsed row, so no hidden child row stays selected and receives
    // an option later. That also triggers currentChanged, which stores the row as current.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QSize ZAVTreeView::sizeHint() const
{
    QSize hint = QTreeView::sizeHint();
    if (!model() || !header())
        return hint;
    // From the contents, not from the sections' present sizes: the last one stretches to the
    // width the tree was given.
    int width = 0;
    for (int column = 0; column < header()->count(); ++column) {
        if (!header()->isSectionHidden(column))
            width += qMax(header()->sectionSizeHint(column), sizeHintForColumn(column));
    }
    // Room for the vertical scroll bar is reserved even while it is hidden, so its appearance does
    // not cover the texts.
    width += 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    // Contents count up to 60 average characters, and the base hint is the lower bound. With 7
    // pixels per character the cap is 420: contents of 500 pixels and a base hint of 256 give 420,
    // contents of 300 give 300.
    hint.setWidth(qMax(hint.width(), qMin(width, fontMetrics().averageCharWidth() * 60)));
    return hint;
}

void ZAVTreeView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    // A smaller tree could push the current row out of sight. Without a current index the call has
    // no effect.
    scrollTo(currentIndex(), QAbstractItemView::EnsureVisible);
}

void ZAVTreeView::copyAction()
{
    QApplication::clipboard()->setText(currentIndex().data(Qt::DisplayRole).toString(), QClipboard::Clipboard);
}

// ---------------------------------------------------------------------------------------------
// Return data

QModelIndexList ZAVTreeView::collectMarkedIndexes() const
{
    QModelIndexList marked;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        const int rows = d->model->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = d->model->index(row, 0, parent);
            ZAVDataItem *item = d->model->itemFromIndex(index);
            if (item && item->isMarked(0))
                marked.append(index);
            if (item && item->childCount() > 0)
                walk(index);
        }
    };
    walk(QModelIndex());
    return marked;
}

// Works out which action asked for the data, lets an option button mark rows, and then writes one
// "Record" per marked row below an element with the return format name. It returns false, with
// nothing written, when the option opened or closed a parent row.
bool ZAVTreeView::appendObjectData(QDomNode node, bool, QStringList &, ObjectSettings *, QString, QObject *requester)
{
    // Stores the current row once more under the state key, so that it is up to date when the
    // display is sent.
    currentChanged(currentIndex(), currentIndex());

    ZAVAction *action = qobject_cast<ZAVAction *>(requester);
    if (!action) {
        // Without an action as requester, the user's last input decides: a double click on a leaf
        // stands for the default action, otherwise the typed text selects the menu entry. "OB" is
        // taken out of the name first, so a button "OB2" answers to "2".
        if (d->leafDoubleClicked) {
            action = d->defaultAction;
        } else if (d->contextMenu) {
            QAction *match = nullptr;
            const QList<QAction *> actions = d->contextMenu->actions();
            for (QAction *entry : actions) {
                if (entry->property("buttonName").toString().remove(QStringLiteral("OB")) == d->quickText)
                    match = entry;
            }
            action = qobject_cast<ZAVAction *>(match);
        }
    }
    // Enter pressed in the tree means the default action if there is one. In test manager states 0
    // to 2 the replacement is made without asking for the focus.
    if (action && action->objectName() == QLatin1String("enterAction") && hasFocus() && d->defaultAction)
        action = d->defaultAction;
    if (action && action->objectName() == QLatin1String("enterAction") && isTestManagerState012())
        action = d->defaultAction;

    if (action && action->getButtonType() == 2) {
        const QString option = action->property("buttonName").toString().remove(QStringLiteral("OB"));
        // The rows are marked here, before collectMarkedIndexes runs, so the option of a button
        // goes out with the same request.
        if (applyOption(option, true, false, nullptr))
            return false;
    }

    const bool recording = d->testManager && d->testManager->getState() == TestManager::RecordingState;
    QString formatName;
    QString fieldName;
    getDataItemCache()->getItemData(ZAVDataItemCache::ItemTypes(int(ZAVTreeItemRoles::RowItemType)), 0, 0,
                                    formatName, fieldName);
    QDomElement formatElement;
    QDomElement record;
    int previous = -1;
    const QModelIndexList marked = collectMarkedIndexes();
    for (const QModelIndex &index : marked) {
        // The indexes come from column 0, so rows are returned when column 0 is a selection
        // column.
        if (!passesSelectionFilter(index))
            continue;
        ZAVDataItem *item = d->model->itemFromIndex(index);
        if (!item)
            continue;
        const int rowNumber = item->itemData(0, ZAVTreeItemRoles::RowNumberRole).toInt();
        // The null check is needed for the first row: its number could equal the start value -1,
        // and there would be no record to write to.
        if (rowNumber != previous || record.isNull()) {
            // Created with the first record, so a tree without rows to return leaves no empty
            // element in the answer.
            if (formatElement.isNull())
                formatElement = ZAVXml::createElement(node, getReturnFormatName());
            record = ZAVXml::createElement(formatElement, QStringLiteral("Record"));
            record.setAttribute(QStringLiteral("R"), rowNumber);
            if (recording) {
                const QString textId = item->itemData(0, ZAVTreeItemRoles::TextIdRole).toString();
                if (!textId.isEmpty())
                    record.setAttribute(QStringLiteral("TextID"), textId);
                else
                    record.setAttribute(QStringLiteral("ID"), item->itemData(0, ZAVTreeItemRoles::IdRole).toString());
            }
            previous = rowNumber;
        }
        QString value = d->model->data(index, ZAVTreeItemRoles::OptionValueRole).toString();
        // Copies a stored role into "out" and reports whether there was one. The setters below run
        // just for stored values; the other settings of the item stay as they are.
        auto loadInt = [item](int role, int &out) {
            const QVariant stored = item->itemData(0, role);
            if (stored.isValid())
                out = stored.toInt();
            return stored.isValid();
        };
        int number = 0;
        if (loadInt(ZAVDataItemRoleNames::FieldTypesRole, number))
            item->setFieldTypes(ZAVDataFormater::FieldTypes(number));
        if (loadInt(ZAVDataItemRoleNames::MaxSizeRole, number))
            item->setMaxSize(number);
        if (loadInt(ZAVDataItemRoleNames::OriginalSizeRole, number))
            item->setOriginalSize(number);
        if (loadInt(ZAVDataItemRoleNames::DecimalsRole, number))
            item->setDecimalDigitNumber(number);
        const QVariant editCode = item->itemData(0, ZAVDataItemRoleNames::EditCodeRole);
        if (editCode.isValid())
            item->setEditCode(editCode.toString());
        if (loadInt(ZAVDataItemRoleNames::FieldTypeSettingsRole, number))
            item->setFieldTypeSettings(ZAVDataFormater::FieldTypeSettings(number));
        if (loadInt(ZAVDataItemRoleNames::DisplaySizeRole, number))
            item->setDisplaySize(number);
        // The item's format settings must be in place by now, since the item itself turns the
        // shown text back into the host's form.
        value = item->unFormatText(value, QLocale::system());
        ZAVXml::appendValue(record, fieldName, value);
    }

    if (d->model->itemFromIndex(currentIndex()))
        d->leafDoubleClicked = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Selection announcements, selection and filtering by value

void ZAVTreeView::slotSelectionChanged(QItemSelection selected, QItemSelection deselected)
{
    // Joins the IDs of the selected indexes: two rows with the IDs 7 and 9 in a tree of one column
    // give "7#SEP#9". A result with no ID in it is empty, and the signal is then left out.
    auto idsOf = [this](const QItemSelection &selection) {
        QString ids;
        const QModelIndexList indexes = selection.indexes();
        for (const QModelIndex &index : indexes) {
            ZAVDataItem *item = d->model->itemFromIndex(index);
            const QString id = item ? item->itemData(index.column(), ZAVTreeItemRoles::IdRole).toString() : QString();
            if (!ids.isEmpty())
                ids += kSep;
            ids += id;
        }
        return ids;
    };
    // Deselected rows are reported before newly selected ones, so a receiver that keeps one
    // current value ends up with the new one.
    const QString gone = idsOf(deselected);
    if (!gone.isEmpty())
        emit signalSelectionItem(gone, false);
    const QString added = idsOf(selected);
    if (!added.isEmpty())
        emit signalSelectionItem(added, true);
    if (!selected.isEmpty())
        emit signalSelectionChanged();
}

void ZAVTreeView::slotSelection(QString value, bool)
{
    QHash<QString, QString> values;
    values.insert(value, QStringLiteral("1"));
    clearSelection();
    // The entry's value "1" just has to be non-empty to count as a match. Leaves are neither
    // marked nor disabled in this mode, so the call changes the selection without disabling rows.
    selectItemsByValue(QModelIndex(), values, false, true);
}

void ZAVTreeView::makeCurrentAndSelect(const QModelIndex &index, QItemSelectionModel::SelectionFlags flags)
{
    // Before finishElement the view does not have this model and the call does nothing; marks set
    // on items by the caller still take effect.
    if (selectionModel() && model() == d->model)
        selectionModel()->setCurrentIndex(index, flags);
}

// Searches the rows below "parent" for keys that have a non-empty entry in "values". An entry is
// looked up as the return format name, a hyphen and the key; with matchPlainKey, the key alone
// will do. For format LST and key 12 these are "LST-12" and "12". With markLeaves, matching leaves
// are marked and enabled and leaves with other keys are disabled. The result says whether a leaf
// matched.
bool ZAVTreeView::selectItemsByValue(const QModelIndex &parent, QHash<QString, QString> values, bool markLeaves,
                                     bool matchPlainKey)
{
    bool found = false;
    const QString prefix = getReturnFormatName() + QLatin1Char('-');
    const int rows = d->model->rowCount(parent);
    const int columns = d->model->columnCount();
    ZAVTreeViewState &state = ZAVTreeViewState::instance();
    for (int row = 0; row < rows; ++row) {
        // Reset per row, not per column: a parent's children are searched once, although several
        // columns and keys may lead to them.
        bool searched = false;
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = d->model->index(row, column, parent);
            ZAVDataItem *item = d->model->itemFromIndex(index);
            if (!item)
                continue;
            // Keys with their kind: the first part of the ID, then the TextID (which takes the
            // ID's place when both are equal).
            QList<QPair<QString, bool>> keys; // key, kind is "ID"
            const QString id = item->itemData(column, ZAVTreeItemRoles::IdRole).toString();
            const QString textId = item->itemData(column, ZAVTreeItemRoles::TextIdRole).toString();
            // Just the part before the first separator counts here, while the filter compares
            // every part of the ID.
            const QString idPart = id.isEmpty() ? QString() : id.section(kSep, 0, 0);
            if (!id.isEmpty() && idPart != textId)
                keys.append({idPart, true});
            if (!textId.isEmpty())
                keys.append({textId, false});
            const bool hasChildren = item->childCount() > 0;
            auto matches = [&](const QString &key) {
                return !values.value(prefix + key).isEmpty() || (matchPlainKey && !values.value(key).isEmpty());
            };
            if (!hasChildren) {
                // A leaf matches by any of its keys; a key that does not match must not disable a
                // leaf that another key selected.
                if (keys.isEmpty())
                    continue;
                bool match = false;
                for (const auto &key : qAsConst(keys))
                    match = match || matches(key.first);
                if (match) {
                    // Stored directly as well, since makeCurrentAndSelect causes no currentChanged
                    // while the view has no model.
                    state.setCurrentRow(d->stateKey, rowNumberOf(index));
                    // Select without Clear adds to the selection, so several matches stay selected
                    // together and the last one becomes the current row.
                    makeCurrentAndSelect(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                    if (markLeaves) {
                        item->setDisabled(false);
                        item->setMarked(true, 0);
                        expand(parent);
                    }
                    found = true;
                } else if (markLeaves) {
                    item->setDisabled(true);
                }
                continue;
            }
            for (const auto &key : qAsConst(keys)) {
                const bool match = matches(key.first);
                {
                    // In test manager states 0 to 2 a parent is not selected through its TextID,
                    // though its children are still searched.
                    if (match && !(isTestManagerState012() && !key.second)) {
                        makeCurrentAndSelect(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                        item->setMarked(true, 0);
                    }
                    // The child rows give the same answer for every key: searched once.
                    if (searched)
                        continue;
                    searched = true;
                    if (selectItemsByValue(index, values, markLeaves, matchPlainKey)) {
                        // A match below is handed up level by level, and each call opens the row
                        // above its own rows. The branch is thus opened from the inside out.
                        expand(parent);
                        found = true;
                    }
                }
            }
        }
    }
    // Making an index current can scroll the view sideways to its column; this brings the first
    // column back into sight.
    horizontalScrollBar()->setValue(0);
    return found;
}

void ZAVTreeView::slotVisibleRows(QString value, bool show)
{
    if (show)
        filterRowsByValue(QModelIndex(), value);
}

bool ZAVTreeView::filterRowsByValue(const QModelIndex &parent, const QString &value)
{
    // An empty value leaves the rows as they are; it does not show the hidden ones again.
    if (value.isEmpty())
        return false;
    if (!parent.isValid() && d->finished && model() == d->model)
        return filterWholeTree(value);
    // Rows hidden or shown here are not in the whole tree's list of states.
    d->filterRowsValid = false;
    if (!d->filterKeysValid && !parent.isValid()) {
        // Emptied at the top level alone, so the recursive calls can use and extend the same
        // table. Before the tree is finished the flag stays false, and the keys are worked out
        // anew for each row.
        d->filterKeys.clear();
        d->filterKeysValid = d->finished;
    }
    bool found = false;
    const int rows = d->model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = d->model->index(row, 0, parent);
        ZAVDataItem *item = d->model->itemFromIndex(index);
        bool visible = false;
        if (item) {
            auto known = d->filterKeysValid ? d->filterKeys.constFind(item) : d->filterKeys.cend();
            if (known == d->filterKeys.cend())
                known = d->filterKeys.insert(item, filterKeysOf(item));
            // Refers into the table that the recursive call below may add to, so the keys are read
            // before that call and not after it.
            const QStringList &keys = *known;
            if (keys.contains(value))
                visible = true;
            // The child rows of a row with a key are visited once (their result does not depend
            // on which key of the parent is looked at).
            if (!keys.isEmpty() && item->childCount() > 0 && filterRowsByValue(index, value))
                visible = true;
            found = found || visible;
        }
        // Only changes reach the view: each one costs it a persistent index and a new layout.
        if (isRowHidden(row, parent) == visible)
            setRowHidden(row, parent, !visible);
    }
    return found;
}

// Lists what a row can be found by: an ID "A#SEP#B" with TextID "T1" gives A, B and T1. A row with
// neither gives an empty list, and the filter then does not visit its children.
QStringList ZAVTreeView::filterKeysOf(ZAVDataItem *item) const
{
    const QString id = item->itemData(0, ZAVTreeItemRoles::IdRole).toString();
    const QString textId = item->itemData(0, ZAVTreeItemRoles::TextIdRole).toString();
    QStringList keys;
    if (!id.isEmpty())
        keys = id.split(kSep);
    if (!textId.isEmpty())
        keys.append(textId);
    return keys;
}

// Filters the finished tree from a flat list instead of walking the model each time. The list also
// mirrors which rows are hidden, so repeated filterings touch the view just where the state
// changes.
bool ZAVTreeView::filterWholeTree(const QString &value)
{
    if (!d->filterRowsValid) {
        d->filterRows.clear();
        // The rows the filter visits: every top-level row, and the child rows of each visited row
        // that has a key.
        std::function<void(const QModelIndex &, int)> collect = [&](const QModelIndex &parent, int parentPlace) {
            const int rows = d->model->rowCount(parent);
            for (int row = 0; row < rows; ++row) {
                const QModelIndex index = d->model->index(row, 0, parent);
                ZAVDataItem *item = d->model->itemFromIndex(index);
                ZAVTreeViewPrivate::FilterRow entry;
                entry.parent = parentPlace;
                entry.row = row;
                entry.hidden = isRowHidden(row, parent);
                if (item)
                    entry.keys = filterKeysOf(item);
                const bool descend = item && !entry.keys.isEmpty() && item->childCount() > 0;
                // The parent is appended before its children are collected. Its place is therefore
                // the last one in the list at that moment, which is what the call below passes on.
                d->filterRows.append(entry);
                if (descend)
                    collect(index, d->filterRows.size() - 1);
            }
        };
        collect(QModelIndex(), -1);
        d->filterRowsValid = true;
    }

    // A row is shown when one of its keys is the value or one of its visited child rows is shown;
    // child rows follow their parent in the list, so one walk from the end decides every row.
    const int count = d->filterRows.size();
    // fill() with a size also adjusts the length, so the bytes match the list after it was
    // rebuilt.
    d->filterVisible.fill(0, count);
    char *visible = d->filterVisible.data();
    bool found = false;
    // Take P with key A, its child C with key 7, and Q with key B, at places 0, 1 and 2. The value
    // 7 misses Q, hits C, and C then shows P. The value A shows P alone, because a hit is passed
    // up and not down.
    for (int i = count - 1; i >= 0; --i) {
        const ZAVTreeViewPrivate::FilterRow &entry = d->filterRows.at(i);
        if (!visible[i] && entry.keys.contains(value))
            visible[i] = 1;
        if (!visible[i])
            continue;
        if (entry.parent >= 0)
            visible[entry.parent] = 1;
        else
            found = true;
    }

    // Only changes reach the view: each one costs it a persistent index and a new layout.
    std::function<QModelIndex(int)> indexAt = [&](int place) {
        if (place < 0)
            return QModelIndex();
        const ZAVTreeViewPrivate::FilterRow &entry = d->filterRows.at(place);
        return d->model->index(entry.row, 0, indexAt(entry.parent));
    };
    for (int i = 0; i < count; ++i) {
        ZAVTreeViewPrivate::FilterRow &entry = d->filterRows[i];
        const bool hide = !visible[i];
        if (entry.hidden == hide)
            continue;
        setRowHidden(entry.row, indexAt(entry.parent), hide);
        // Keeps the list equal to the view; without it the next filtering would compare with an
        // outdated state and skip rows that need changing.
        entry.hidden = hide;
    }
    return found;
}
