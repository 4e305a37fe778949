/*
 * Remembers opened and current rows per tree key. The writing calls and takeExpandedRows() go
 * through touch(), which creates a missing entry and stamps it from a running counter; trim()
 * drops the entries with the lowest stamps. The const lookups leave the stamps alone, so merely
 * asking does not keep an entry longer.
 */
#include "zavtreeviewstate.h"

#include <algorithm>
#include <vector>

ZAVTreeViewState &ZAVTreeViewState::instance()
{
    static ZAVTreeViewState state;
    return state;
}

ZAVTreeViewState::Entry *ZAVTreeViewState::touch(const QString &key)
{
    if (key.isEmpty())
        return nullptr;
    auto it = mEntries.find(key);
    if (it == mEntries.end()) {
        it = mEntries.insert(key, Entry());
        it->lastUse = ++mClock;
        // The new entry already has the highest stamp, so with a bound of at least 1 it survives
        // trim(). Removal can invalidate the iterator, hence the second find.
        trim();
        it = mEntries.find(key);
        if (it == mEntries.end())
            return nullptr;
    }
    it->lastUse = ++mClock;
    return &it.value();
}

void ZAVTreeViewState::trim()
{
    if (mEntries.size() <= mMaxKeys)
        return;
    std::vector<std::pair<quint64, QString>> byAge;
    byAge.reserve(size_t(mEntries.size()));
    for (auto it = mEntries.cbegin(); it != mEntries.cend(); ++it)
        byAge.emplace_back(it->lastUse, it.key());
    std::sort(byAge.begin(), byAge.end());
    // Stamps are distinct, so age alone decides the order. With 502 keys and a bound of 500, the 2
    // oldest go.
    const int excess = mEntries.size() - mMaxKeys;
    for (int i = 0; i < excess; ++i)
        mEntries.remove(byAge[size_t(i)].second);
}

QList<int> ZAVTreeViewState::takeExpandedRows(const QString &key)
{
    Entry *entry = touch(key);
    if (!entry)
        return {};
    QList<int> rows;
    // The swap empties the stored list, so rows must be added again to be there for another take.
    rows.swap(entry->expanded);
    entry->hasExpanded = true;
    return rows;
}

void ZAVTreeViewState::addExpandedRow(const QString &key, int row)
{
    if (Entry *entry = touch(key)) {
        entry->expanded.append(row);
        entry->hasExpanded = true;
    }
}

void ZAVTreeViewState::removeExpandedRow(const QString &key, int row)
{
    if (Entry *entry = touch(key)) {
        entry->expanded.removeOne(row);
        entry->hasExpanded = true;
    }
}

void ZAVTreeViewState::setCurrentRow(const QString &key, int row)
{
    if (Entry *entry = touch(key)) {
        entry->current = row;
        entry->hasCurrent = true;
    }
}

int ZAVTreeViewState::currentRow(const QString &key) const
{
    const auto it = mEntries.constFind(key);
    return it != mEntries.cend() && it->hasCurrent ? it->current : 0;
}

bool ZAVTreeViewState::hasRestoreInfo(const QString &key) const
{
    if (key.isEmpty())
        return false;
    const auto it = mEntries.constFind(key);
    return it != mEntries.cend() && it->hasExpanded && it->hasCurrent;
}

void ZAVTreeViewState::setMaxKeys(int count)
{
    mMaxKeys = qMax(1, count);
    trim();
}

int ZAVTreeViewState::maxKeys() const
{
    return mMaxKeys;
}

int ZAVTreeViewState::keyCount() const
{
    return mEntries.size();
}

void ZAVTreeViewState::clear()
{
    mEntries.clear();
    mClock = 0;
}
