/*
 * Converts one table's settings between XML and members, and holds its temporary view state, which
 * stays out of the XML. Sort columns are stored as field names, because column numbers are known
 * only through an item cache: readProfile keeps the text, and setSortGroups later resolves it to
 * columns. writeProfile goes the other way and takes the current sort from the proxy model, so
 * both the proxy and the item cache must be set before it can store a sort. Setters only change
 * members; sendSettings asks the user profile to save.
 */
#include "tableprofile.h"

#include "userprofile.h"
#include "zavdataitemcache.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Separates entries in both the "fld" and "search" attributes. The pattern in setSortGroups spells
// it out again, so the two must stay equal.
const QString kSep = QStringLiteral("#SEP#");
const QString kDefaultFormat = QStringLiteral("FMT02");

// "1" and "true" are true; anything else present is false; absent leaves the value.
void readBool(const QDomElement &element, const QString &name, bool &value)
{
    if (!element.hasAttribute(name))
        return;
    const QString text = element.attribute(name);
    value = text == QLatin1String("1") || text == QLatin1String("true");
}

QString orderText(Qt::SortOrder order)
{
    return order == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC");
}

} // namespace

ExcelWorkbookInfo::ExcelWorkbookInfo() = default;

// Describes a stored target, so newWorkbook becomes false and writeProfile will write it. Mind the
// argument order: the worksheet comes before the file name, unlike the members.
ExcelWorkbookInfo::ExcelWorkbookInfo(const QString &workbook, const QString &worksheet, const QString &fileName)
    : workbook(workbook)
    , fileName(fileName)
    , worksheet(worksheet)
    , newWorkbook(false)
{
}

// Defined out of line so that the class's vtable has a home in this library.
TableSortSource::~TableSortSource() = default;

// A null element leaves the class defaults, including an empty format and an empty workbook list,
// since only readProfile fills in the default format and the first workbook entry.
TableProfile::TableProfile(UserProfile *userProfile, const QString &sessionId, QDomElement element)
    : QObject(nullptr)
    , mSessionId(sessionId)
    , mUserProfile(userProfile)
{
    if (!element.isNull())
        readProfile(element);
}

TableProfile::~TableProfile() = default;

// TableSortSource is not a QObject, so the sideways step from the model needs dynamic_cast. The
// result is null when no proxy is set, when it has been destroyed, or when it is of another kind.
TableSortSource *TableProfile::sortSource() const
{
    return mProxyModel ? dynamic_cast<TableSortSource *>(mProxyModel.data()) : nullptr;
}

// Missing attributes leave the current values in place, except the sort order, which falls back to
// 0. Searches are merged into the map and workbooks are appended, so a second call adds to what
// the first one read.
void TableProfile::readProfile(const QDomElement &element)
{
    if (element.hasAttribute(QStringLiteral("sfl")))
        mSflFormat = element.attribute(QStringLiteral("sfl"));
    // "fmt" wins over "sfl" because it is read second. writeProfile writes only "fmt".
    if (element.hasAttribute(QStringLiteral("fmt")))
        mSflFormat = element.attribute(QStringLiteral("fmt"));
    if (element.hasAttribute(QStringLiteral("name")))
        mTableName = element.attribute(QStringLiteral("name"));
    if (mSflFormat.isEmpty())
        mSflFormat = kDefaultFormat;

    // A missing COLSORT gives a null element, whose attributes read as absent, so the code below
    // needs no check.
    const QDomElement sort = element.firstChildElement(QStringLiteral("COLSORT"));
    bool ok = false;
    const int order = sort.attribute(QStringLiteral("order")).toInt(&ok);
    // writeProfile stores -1 when there is no sort; that and unreadable text both become 0,
    // ascending.
    mDefaultSortOrder = ok && order == 1 ? 1 : 0;

    if (sort.hasAttribute(QStringLiteral("search"))) {
        // Column numbers and texts alternate: "2#SEP#abc#SEP#" splits into "2", "abc" and "",
        // which gives column 2 the text "abc". The loop needs a full pair, so the trailing empty
        // part is ignored. Empty parts are kept so that an empty search text does not shift the
        // pairs after it.
        const QStringList parts = sort.attribute(QStringLiteral("search")).split(kSep, Qt::KeepEmptyParts);
        for (int i = 1; i < parts.size(); i += 2)
            mSearches.insert(parts.at(i - 1).toInt(), parts.at(i));
    }
    if (sort.hasAttribute(QStringLiteral("fld")))
        mSortFieldText = sort.attribute(QStringLiteral("fld"));
    readBool(sort, QStringLiteral("emptyAsLast"), mEmptyAsLast);
    readBool(sort, QStringLiteral("ovrDefSel"), mOverrideDefaultSelection);
    if (sort.hasAttribute(QStringLiteral("defSel")))
        mDefaultSelection = sort.attribute(QStringLiteral("defSel"));

    const QString header = element.firstChildElement(QStringLiteral("HEADERSTATE")).text();
    // The prefix has 8 characters and the closing bracket 1, hence the minimum of 9. For
    // "@BASE64(QUJD)", 13 characters long, mid(8, 4) takes "QUJD", which decodes to "ABC".
    if (header.startsWith(QLatin1String("@BASE64(")) && header.size() >= 9)
        mHeaderState = QByteArray::fromBase64(header.mid(8, header.size() - 9).toLatin1());

    // The first entry keeps newWorkbook true, which makes writeProfile skip it; it is added afresh
    // on reading instead.
    ExcelWorkbookInfo fresh;
    fresh.fileName = QCoreApplication::translate("TableProfile", "PGM3036");
    mExcelWorkbooks.append(fresh);
    for (QDomElement excel = element.firstChildElement(QStringLiteral("EXCEL")); !excel.isNull();
         excel = excel.nextSiblingElement(QStringLiteral("EXCEL")))
        mExcelWorkbooks.append(ExcelWorkbookInfo(excel.attribute(QStringLiteral("workbook")),
                                                 excel.attribute(QStringLiteral("worksheet")),
                                                 excel.attribute(QStringLiteral("filename"))));
}

// Appends a new TABLEPROFILE below the parent without looking for an existing one. It also
// refreshes mSortColumns, mSortFieldText and mEmptyAsLast from the proxy, so the getters agree
// with what was written.
void TableProfile::writeProfile(QDomElement parent)
{
    QDomDocument document = parent.ownerDocument();
    QDomElement element = document.createElement(QStringLiteral("TABLEPROFILE"));
    parent.appendChild(element);
    element.setAttribute(QStringLiteral("name"), mTableName);
    element.setAttribute(QStringLiteral("fmt"), mSflFormat);
    QDomElement sort = document.createElement(QStringLiteral("COLSORT"));
    element.appendChild(sort);

    // Stays -1 unless the proxy reports sort columns; otherwise the direction of the first column,
    // 0 ascending or 1 descending.
    int firstOrder = -1;
    TableSortSource *proxy = sortSource();
    if (proxy && mItemCache) {
        mSortColumns = proxy->getSortColumns();
        if (!mSortColumns.isEmpty()) {
            firstOrder = mSortColumns.first().second == Qt::AscendingOrder ? 0 : 1;
            QStringList entries;
            for (const auto &column : qAsConst(mSortColumns)) {
                // A column can show several fields, and each gets an entry with the column's
                // direction. Column 3 descending with fields A and B gives "A:DESC#SEP#B:DESC";
                // reading it back yields column 3 once.
                const QStringList fields = mItemCache->getFieldNamesByItemTypes(ZAVDataItemCache::CellItem, column.first);
                for (const QString &field : fields)
                    entries << QStringLiteral("%1:%2").arg(field, orderText(column.second));
            }
            mSortFieldText = entries.join(kSep);
            // The group entry goes in front, as in "SORTGROUP:ASC#SEP#A:DESC". The separator is
            // added only if field entries follow.
            if (proxy->isSortGroupActive()) {
                QString group = QStringLiteral("SORTGROUP:%1")
                                    .arg(proxy->getSortGroupOrder() == 0 ? QStringLiteral("ASC") : QStringLiteral("DESC"));
                if (!mSortFieldText.isEmpty())
                    group += kSep;
                mSortFieldText.prepend(group);
            }
            sort.setAttribute(QStringLiteral("fld"), mSortFieldText);
        }
        mEmptyAsLast = proxy->isEmptyAsLast();
    }
    if (!mSearches.isEmpty()) {
        QString search;
        // Each pair ends with a separator, the last one too, which is the form readProfile
        // expects.
        for (auto it = mSearches.cbegin(); it != mSearches.cend(); ++it)
            search += QString::number(it.key()) + kSep + it.value() + kSep;
        sort.setAttribute(QStringLiteral("search"), search);
    }
    sort.setAttribute(QStringLiteral("emptyAsLast"), mEmptyAsLast ? QStringLiteral("1") : QStringLiteral("0"));
    sort.setAttribute(QStringLiteral("ovrDefSel"), mOverrideDefaultSelection ? QStringLiteral("1") : QStringLiteral("0"));
    sort.setAttribute(QStringLiteral("defSel"), mDefaultSelection);
    sort.setAttribute(QStringLiteral("order"), firstOrder);

    QDomElement header = document.createElement(QStringLiteral("HEADERSTATE"));
    header.appendChild(document.createTextNode(
        QStringLiteral("@BASE64(") + QString::fromLatin1(mHeaderState.toBase64()) + QLatin1Char(')')));
    element.appendChild(header);

    for (const ExcelWorkbookInfo &info : qAsConst(mExcelWorkbooks)) {
        if (info.newWorkbook)
            continue;
        QDomElement excel = document.createElement(QStringLiteral("EXCEL"));
        excel.setAttribute(QStringLiteral("workbook"), info.workbook);
        excel.setAttribute(QStringLiteral("worksheet"), info.worksheet);
        excel.setAttribute(QStringLiteral("filename"), info.fileName);
        element.appendChild(excel);
    }
}

// The sort is asked of the proxy, not of mSortColumns, so stored sort text alone does not count.
// Filters count although they are not written to the XML.
bool TableProfile::hasSettings() const
{
    TableSortSource *proxy = sortSource();
    return (proxy && !proxy->getSortColumns().isEmpty()) || !mSearches.isEmpty() || !mFilters.isEmpty()
        || mOverrideDefaultSelection || !mHeaderState.isEmpty();
}

// Returns the customisation to its defaults, with empty values last. Names, format, workbooks,
// base header state and temporary view data are kept.
void TableProfile::clearSettings()
{
    mSortColumns.clear();
    mEmptyAsLast = true;
    mFilters.clear();
    mSearches.clear();
    mOverrideDefaultSelection = false;
    mDefaultSelection.clear();
    mSortFieldText.clear();
    mDefaultSortOrder = 0;
    mHeaderState.clear();
}

void TableProfile::setProxyModel(QObject *proxyModel)
{
    mProxyModel = proxyModel;
}

// Resolves the stored sort text to columns, keeping the order of the entries. The old columns are
// dropped even when there is no text or no cache.
void TableProfile::setSortGroups(ZAVDataItemCache *itemCache)
{
    mItemCache = itemCache;
    mSortColumns.clear();
    if (mSortFieldText.isEmpty() || !mItemCache)
        return;
    // One entry is a field name, an optional direction, then a separator or the end of the text.
    // At least one word character is required, so each match moves the position forward and the
    // loop ends.
    static const QRegularExpression pattern(QStringLiteral("(\\w+)(?::(ASC|DESC))?(?:#SEP#|$)"),
                                            QRegularExpression::InvertedGreedinessOption);
    QList<int> seen;
    int position = 0;
    while (position <= mSortFieldText.size()) {
        const QRegularExpressionMatch match = pattern.match(mSortFieldText, position);
        if (!match.hasMatch() || match.capturedLength() == 0)
            break;
        position = match.capturedEnd();
        const QString field = match.captured(1);
        // This entry holds the group direction and names no field, so it must not reach the cache
        // lookup.
        if (field == QLatin1String("SORTGROUP"))
            continue;
        ZAVDataItemCache::ItemTypes types;
        int column = -1;
        int number = 0;
        // The lookup has to run before the duplicate test because it fills in column. Fields the
        // cache does not know are skipped, as are further fields of a column already taken, so the
        // first entry decides the direction.
        if (!mItemCache->getItemData(QString(), field, types, column, number) || seen.contains(column))
            continue;
        seen << column;
        const QString order = match.captured(2);
        Qt::SortOrder sortOrder;
        // An entry without a direction uses the default read from the "order" attribute.
        if (order.isEmpty())
            sortOrder = mDefaultSortOrder == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
        else
            sortOrder = order == QLatin1String("ASC") ? Qt::AscendingOrder : Qt::DescendingOrder;
        mSortColumns.append(qMakePair(column, sortOrder));
    }
}

void TableProfile::clearSortSettings()
{
    mSortFieldText.clear();
    mSortColumns.clear();
}

void TableProfile::setSflFormat(const QString &format) { mSflFormat = format; }
QString TableProfile::getSflFormat() const { return mSflFormat; }

// Records the highest row number among the indexes, or -1 for an empty list. These are plain model
// indexes, so they hold only until the model changes.
void TableProfile::setRows(const QList<QModelIndex> &rows)
{
    mRows = rows;
    mLastRow = -1;
    for (const QModelIndex &index : rows)
        mLastRow = qMax(mLastRow, index.row());
}

// Leaves the last row as it was, so writeFormatData can still report it.
void TableProfile::clearRows() { mRows.clear(); }
QList<QModelIndex> TableProfile::getRows() const { return mRows; }
int TableProfile::getLastRow() const { return mLastRow; }
void TableProfile::setLastRow(int row) { mLastRow = row; }

// Puts the view state back to the start values of the class, where -1 means nothing stored. The
// focus flag is not touched.
void TableProfile::resetTemporaryData()
{
    mRows.clear();
    mCurrentIndex = QModelIndex();
    mViewKind = 0;
    mHorizontalScroll = -1.0;
    mVerticalScroll = -1.0;
    mLastRow = -1;
    mStoredRows = -1;
    mStoredColumns = -1;
}

void TableProfile::writeFormatData()
{
    QHash<QString, QString> values;
    values.insert(QStringLiteral("FormatData/Name"), mSflFormat);
    // Sent counting from 1: row 4 goes out as "5", and no row (-1) as "0".
    values.insert(QStringLiteral("FormatData/lastRow"), QString::number(mLastRow + 1));
    emit sendControlTelegram(QStringLiteral("TemporaryData"), values, QByteArray());
}

// Does nothing while restoring, so that applying stored settings does not trigger a new save.
void TableProfile::sendSettings()
{
    if (mRestoring || !mUserProfile)
        return;
    mUserProfile->requestSetUserProfile(this);
}

// Clears the local values even without a user profile or while restoring.
void TableProfile::removeSettings()
{
    clearSettings();
    if (mUserProfile)
        mUserProfile->removeUserProfile(this);
}

// Both maps are replaced whole and nothing is saved until sendSettings is called.
void TableProfile::setFilterColumnMap(QMap<int, QString> filters) { mFilters = filters; }
void TableProfile::setSearchColumnMap(QMap<int, QString> searches) { mSearches = searches; }

void TableProfile::setDisplayName(const QString &name) { mDisplayName = name; }
QString TableProfile::getDisplayName() const { return mDisplayName; }
void TableProfile::setUserName(const QString &name) { mUserName = name; }
QString TableProfile::getUserName() const { return mUserName; }
void TableProfile::setTableName(const QString &name) { mTableName = name; }
QString TableProfile::getTableName() const { return mTableName; }
void TableProfile::setDisplayFormat(const QString &format) { mDisplayFormat = format; }
QString TableProfile::getDisplayFormat() const { return mDisplayFormat; }
// Must be set back to false after restoring, or sendSettings stays silent.
void TableProfile::setRestoring(bool restoring) { mRestoring = restoring; }
bool TableProfile::isRestoring() const { return mRestoring; }
QMap<int, QString> TableProfile::getFilterColumnMap() const { return mFilters; }
QMap<int, QString> TableProfile::getSearchColumnMap() const { return mSearches; }
// The columns as of the last setSortGroups or writeProfile, which may lag behind the proxy's
// current sort.
QList<QPair<int, Qt::SortOrder>> TableProfile::getSortColumns() const { return mSortColumns; }
QString TableProfile::getSortFieldText() const { return mSortFieldText; }
int TableProfile::getDefaultSortOrder() const { return mDefaultSortOrder; }
bool TableProfile::isEmptyAsLast() const { return mEmptyAsLast; }
void TableProfile::setEmptyAsLast(bool on) { mEmptyAsLast = on; }
bool TableProfile::isOverrideDefaultSelection() const { return mOverrideDefaultSelection; }
void TableProfile::setOverrideDefaultSelection(bool on) { mOverrideDefaultSelection = on; }
QString TableProfile::getDefaultSelection() const { return mDefaultSelection; }
void TableProfile::setDefaultSelection(const QString &selection) { mDefaultSelection = selection; }
QByteArray TableProfile::getHeaderState() const { return mHeaderState; }
void TableProfile::setHeaderState(const QByteArray &state) { mHeaderState = state; }
// Held in memory only: it is neither read from nor written to the XML.
QByteArray TableProfile::getBaseHeaderState() const { return mBaseHeaderState; }
void TableProfile::setBaseHeaderState(const QByteArray &state) { mBaseHeaderState = state; }
QList<ExcelWorkbookInfo> TableProfile::getExcelWorkbooks() const { return mExcelWorkbooks; }
// Replaces the list, including the entry readProfile puts first. Entries with newWorkbook set are
// left out when writing.
void TableProfile::setExcelWorkbooks(const QList<ExcelWorkbookInfo> &workbooks) { mExcelWorkbooks = workbooks; }
QModelIndex TableProfile::getCurrentIndex() const { return mCurrentIndex; }
void TableProfile::setCurrentIndex(const QModelIndex &index) { mCurrentIndex = index; }
int TableProfile::getViewKind() const { return mViewKind; }
void TableProfile::setViewKind(int kind) { mViewKind = kind; }
bool TableProfile::hadFocus() const { return mHadFocus; }
void TableProfile::setHadFocus(bool focus) { mHadFocus = focus; }
double TableProfile::getHorizontalScroll() const { return mHorizontalScroll; }
double TableProfile::getVerticalScroll() const { return mVerticalScroll; }
void TableProfile::setScrollPositions(double horizontal, double vertical)
{
    mHorizontalScroll = horizontal;
    mVerticalScroll = vertical;
}
int TableProfile::getStoredRows() const { return mStoredRows; }
int TableProfile::getStoredColumns() const { return mStoredColumns; }
void TableProfile::setStoredSize(int rows, int columns)
{
    mStoredRows = rows;
    mStoredColumns = columns;
}
