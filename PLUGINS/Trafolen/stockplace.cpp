/*
 * Owns the racks it maps by number, so each path that replaces, removes or drops one deletes it.
 */
#include "stockplace.h"

StockPlace::~StockPlace()
{
    qDeleteAll(mRacks);
}

void StockPlace::addShelf(Shelf *shelf)
{
    if (!shelf)
        return;
    structureChanged();
    Shelf *old = mRacks.value(shelf->rack());
    mRacks.insert(shelf->rack(), shelf);
    // Adding the shelf already held must not delete it.
    if (old && old != shelf)
        delete old;
}

bool StockPlace::removeShelf(int rack)
{
    structureChanged();
    Shelf *shelf = mRacks.take(rack);
    delete shelf;
    return shelf != nullptr;
}
