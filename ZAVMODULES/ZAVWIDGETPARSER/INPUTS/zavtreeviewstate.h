#pragma once
// The memory that lets a host tree come back as the user left it. A tree view is rebuilt for
// every display the host sends; this memory keeps, per state key, the Row numbers of the rows the
// user opened (in the order of opening) and the Row number of the current row, so that the next
// build of the same tree re-opens those rows and makes that row current again.
//
// The key is the session id joined with the tree element's "keyID". Every operation names its
// key: each tree works on its own entry, so two trees of one display, or the same tree in two
// sessions, never see each other's rows. A tree without "keyID" has no key and keeps nothing.
//
// The memory holds a bounded number of keys; when a new key would exceed the bound, the key used
// least recently goes. One instance per process, used from the GUI thread only.

#include "zavwidgetparser_export.h"

#include <QHash>
#include <QList>
#include <QString>

class ZAVWIDGETPARSER_EXPORT ZAVTreeViewState
{
public:
    static constexpr int DefaultMaxKeys = 500;

    static ZAVTreeViewState &instance();

    // The rows stored under key (empty when none); the key keeps an empty list in their place.
    QList<int> takeExpandedRows(const QString &key);
    void addExpandedRow(const QString &key, int row);
    // Removes the first occurrence of row.
    void removeExpandedRow(const QString &key, int row);
    void setCurrentRow(const QString &key, int row);
    // 0 when key holds no current row.
    int currentRow(const QString &key) const;
    // True when key is not empty and holds both an expanded-rows list and a current row.
    bool hasRestoreInfo(const QString &key) const;

    // At least 1; keys above the bound are dropped at once, least recently used first.
    void setMaxKeys(int count);
    int maxKeys() const;
    int keyCount() const;
    void clear();

private:
    ZAVTreeViewState() = default;
    struct Entry
    {
        QList<int> expanded;
        int current = 0;
        bool hasExpanded = false;
        bool hasCurrent = false;
        quint64 lastUse = 0;
    };
    // The entry of key, made when missing; an empty key gives null.
    Entry *touch(const QString &key);
    void trim();

    QHash<QString, Entry> mEntries;
    quint64 mClock = 0;
    int mMaxKeys = DefaultMaxKeys;
};
