#pragma once
// What one user customised on one table of one display (sort columns, search texts, empty values
// last, default selection, header state, Excel targets), read from and written to the
// "TABLEPROFILE" element of the profile document, and the table's temporary view state that goes
// to the host as "TemporaryData" before a display's return data. Created and owned by UserProfile.

#include "userprofile_export.h"

#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class UserProfile;
class ZAVDataItemCache;

// One Excel export target of a table.
class USERPROFILE_EXPORT ExcelWorkbookInfo
{
public:
    ExcelWorkbookInfo();
    ExcelWorkbookInfo(const QString &workbook, const QString &worksheet, const QString &fileName);

    QString workbook;
    QString fileName;
    QString worksheet;
    bool newWorkbook = true;
};

// The sort state that the table's proxy model gives the profile when it is written. The proxy
// model derives from it as well as from its model base.
class USERPROFILE_EXPORT TableSortSource
{
public:
    virtual ~TableSortSource();
    virtual QList<QPair<int, Qt::SortOrder>> getSortColumns() const = 0;
    virtual bool isSortGroupActive() const = 0;
    // 0 ascending.
    virtual int getSortGroupOrder() const = 0;
    virtual bool isEmptyAsLast() const = 0;
};

class USERPROFILE_EXPORT TableProfile : public QObject
{
    Q_OBJECT

public:
    TableProfile(UserProfile *userProfile, const QString &sessionId, QDomElement element);
    ~TableProfile() override;

    void readProfile(const QDomElement &element);
    void writeProfile(QDomElement parent);
    bool hasSettings() const;
    void clearSettings();
    // The proxy model: a QObject that is also a TableSortSource (others are taken as none).
    void setProxyModel(QObject *proxyModel);
    void setSortGroups(ZAVDataItemCache *itemCache);
    void clearSortSettings();
    void setSflFormat(const QString &format);
    QString getSflFormat() const;
    void setRows(const QList<QModelIndex> &rows);
    void clearRows();
    QList<QModelIndex> getRows() const;
    int getLastRow() const;
    void setLastRow(int row);
    void resetTemporaryData();
    void writeFormatData();

    void setDisplayName(const QString &name);
    QString getDisplayName() const;
    void setUserName(const QString &name);
    QString getUserName() const;
    void setTableName(const QString &name);
    QString getTableName() const;
    void setDisplayFormat(const QString &format);
    QString getDisplayFormat() const;
    void setRestoring(bool restoring);
    bool isRestoring() const;

    QMap<int, QString> getFilterColumnMap() const;
    QMap<int, QString> getSearchColumnMap() const;
    QList<QPair<int, Qt::SortOrder>> getSortColumns() const;
    QString getSortFieldText() const;
    int getDefaultSortOrder() const;
    bool isEmptyAsLast() const;
    void setEmptyAsLast(bool on);
    bool isOverrideDefaultSelection() const;
    void setOverrideDefaultSelection(bool on);
    QString getDefaultSelection() const;
    void setDefaultSelection(const QString &selection);
    QByteArray getHeaderState() const;
    void setHeaderState(const QByteArray &state);
    QByteArray getBaseHeaderState() const;
    void setBaseHeaderState(const QByteArray &state);
    QList<ExcelWorkbookInfo> getExcelWorkbooks() const;
    void setExcelWorkbooks(const QList<ExcelWorkbookInfo> &workbooks);

    QModelIndex getCurrentIndex() const;
    void setCurrentIndex(const QModelIndex &index);
    int getViewKind() const;
    void setViewKind(int kind);
    bool hadFocus() const;
    void setHadFocus(bool focus);
    double getHorizontalScroll() const;
    double getVerticalScroll() const;
    void setScrollPositions(double horizontal, double vertical);
    int getStoredRows() const;
    int getStoredColumns() const;
    void setStoredSize(int rows, int columns);

signals:
    void sendControlTelegram(QString type, QHash<QString, QString> values, QByteArray data);

public slots:
    void sendSettings();
    void removeSettings();
    void setFilterColumnMap(QMap<int, QString> filters);
    void setSearchColumnMap(QMap<int, QString> searches);

private:
    TableSortSource *sortSource() const;

    QString mDisplayName;
    QString mUserName;
    QString mTableName;
    QString mSflFormat;
    QString mDisplayFormat;
    bool mRestoring = false;
    QString mSessionId;
    QPointer<QObject> mProxyModel;
    QPointer<ZAVDataItemCache> mItemCache;
    QString mSortFieldText;
    bool mEmptyAsLast = true;
    int mDefaultSortOrder = 0;
    QMap<int, QString> mFilters;
    QMap<int, QString> mSearches;
    QList<QPair<int, Qt::SortOrder>> mSortColumns;
    QByteArray mHeaderState;
    QByteArray mBaseHeaderState;
    QList<ExcelWorkbookInfo> mExcelWorkbooks;
    UserProfile *mUserProfile = nullptr;
    bool mOverrideDefaultSelection = false;
    QString mDefaultSelection;
    QList<QModelIndex> mRows;
    QModelIndex mCurrentIndex;
    int mViewKind = 0;
    bool mHadFocus = false;
    double mHorizontalScroll = -1.0;
    double mVerticalScroll = -1.0;
    int mLastRow = -1;
    int mStoredRows = -1;
    int mStoredColumns = -1;
};
