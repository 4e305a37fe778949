#pragma once
// A transport mean in one of three roles: the company's master record (key TMTPMI, description,
// the other master columns and the packing items), the entry on a waypoint (group limit and
// transshipment constant) or the entry on a route (comment, rating and offset). Each role uses
// its own fields; the others keep their defaults.

#include "tlsobject.h"

#include <QHash>
#include <QList>

// One packing item of a master transport mean (one PTMSUB1 row), held by value.
class PackingItem : public TLSObject
{
public:
    PackingItem() = default;

    QString quantity() const { return mQuantity; }       // TMANLM
    QString offset() const { return mOffset; }           // TMOFFS
    QString offsetConstant() const { return mOffsetConstant; } // TMOFFK
    void setTexts(const QString &quantity, const QString &offset, const QString &offsetConstant)
    {
        mQuantity = quantity;
        mOffset = offset;
        mOffsetConstant = offsetConstant;
    }

private:
    QString mQuantity;
    QString mOffset;
    QString mOffsetConstant;
};

class TransportMean : public TLSObject
{
public:
    TransportMean() = default;
    ~TransportMean() override;

    // Route entry.
    QString comment() const { return mComment; }
    void setComment(const QString &comment) { mComment = comment; }
    int rating() const { return mRating; }
    void setRating(int rating) { mRating = rating; }
    int offset() const { return mOffset; }
    void setOffset(int offset) { mOffset = offset; }
    // Waypoint entry: the group flag (WPGGNF "1") and the transshipment constant.
    bool groupLimit() const { return mGroupLimit; }
    void setGroupLimit(bool on) { mGroupLimit = on; }
    int transshipConstant() const { return mTransshipConstant; }
    void setTransshipConstant(int value) { mTransshipConstant = value; }
    // Master record.
    QString masterValue(const QString &column) const { return mMasterColumns.value(column); }
    void setMasterValue(const QString &column, const QString &text) { mMasterColumns.insert(column, text); }
    QHash<QString, QString> masterColumns() const { return mMasterColumns; }
    QList<PackingItem> packingItems() const { return mPackingItems; }
    void addPackingItem(const PackingItem &item) { mPackingItems.append(item); }
    void clearPackingItems() { mPackingItems.clear(); }

private:
    QString mComment;
    bool mGroupLimit = false;
    int mTransshipConstant = 0;
    int mRating = 100;
    int mOffset = 100;
    QHash<QString, QString> mMasterColumns;
    QList<PackingItem> mPackingItems;
};
