#pragma once
// A storage location: in the company's master list (location, area, description) or assigned to
// a waypoint, where it holds the waypoint's racks with their level ranges.

#include "tlsobject.h"

#include <QMap>

// One rack of a waypoint's storage location: rack number (WPREG) with its from and to level
// (WPVHOR, WPNHOR). Its key is the rack number in decimal.
class Shelf : public TLSObject
{
public:
    Shelf() = default;

    int rack() const { return mRack; }
    void setRack(int rack) { mRack = rack; }
    int fromPosition() const { return mFrom; }
    void setFromPosition(int level) { mFrom = level; }
    int toPosition() const { return mTo; }
    void setToPosition(int level) { mTo = level; }
    // The row of the waypoint dialog's stock-place table that shows the rack.
    int row() const { return mRow; }
    void setRow(int row) { mRow = row; }

private:
    int mRack = 0;
    int mFrom = 0;
    int mTo = 0;
    int mRow = -1;
};

class StockPlace : public TLSObject
{
public:
    StockPlace() = default;
    ~StockPlace() override;
    StockPlace(const StockPlace &) = delete;
    StockPlace &operator=(const StockPlace &) = delete;

    QString location() const { return mLocation; }
    void setLocation(const QString &location) { mLocation = location; }
    QString area() const { return mArea; }
    void setArea(const QString &area) { mArea = area; }
    // Owned racks by rack number, ascending.
    const QMap<int, Shelf *> &racks() const { return mRacks; }
    // Stores the shelf under its rack number; a shelf held there before is deleted.
    void addShelf(Shelf *shelf);
    // Takes the rack out and deletes it; false when there is none.
    bool removeShelf(int rack);
    // Takes the rack out and hands it to the caller; null when there is none.
    Shelf *takeShelf(int rack)
    {
        structureChanged();
        return mRacks.take(rack);
    }

private:
    QString mLocation;
    QString mArea;
    QMap<int, Shelf *> mRacks;
};
