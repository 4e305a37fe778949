#pragma once
// One company of the transport network: its quadrants, and its master lists of storage locations
// and transport means. The host record's columns live in the values (FSKONZ, FSFIRM, ...,
// "Bytesggnf"); the key is group code and firm code, each padded to three characters.

#include "tlsobject.h"

#include <QHash>
#include <QList>

class Quadrant;
class StockPlace;
class TransportMean;

class Company : public TLSObject
{
public:
    explicit Company(TLSObject *parent = nullptr);
    ~Company() override;
    Company(const Company &) = delete;
    Company &operator=(const Company &) = delete;

    // Removes the quadrant held under key and deletes it; false when there is none.
    bool removeChild(const QString &key) override;

    Quadrant *quadrant(const QString &key) const { return mQuadrants.value(key); }
    QList<Quadrant *> quadrants() const { return mQuadrants.values(); }
    // False with the error text KRT0965 when the key is taken; otherwise the company becomes the
    // quadrant's parent and holds it.
    bool addQuadrant(Quadrant *quadrant);
    // A new quadrant under the number after the highest numeric key ("Q" and at least three
    // digits; "Q001" for none), held by the company. Null, with the error text, when the key is
    // refused.
    Quadrant *createQuadrant();
    // Takes the quadrant out of the map without deleting it; false when another object is held
    // under its key.
    bool takeQuadrant(Quadrant *quadrant);

    StockPlace *stockPlace(const QString &key) const { return mStockPlaces.value(key); }
    QList<StockPlace *> stockPlaces() const { return mStockPlaces.values(); }
    // Stores under the object's key; an object held there before is deleted.
    void addStockPlace(StockPlace *place);
    TransportMean *transportMean(const QString &key) const { return mTransportMeans.value(key); }
    QList<TransportMean *> transportMeans() const { return mTransportMeans.values(); }
    void addTransportMean(TransportMean *mean);

    // The quadrant whose key the plug-in configuration holds under "quadrant", or null.
    Quadrant *currentQuadrant() const;
    static void setCurrentQuadrant(const QString &key);

private:
    QHash<QString, Quadrant *> mQuadrants;
    QHash<QString, StockPlace *> mStockPlaces;
    QHash<QString, TransportMean *> mTransportMeans;
};
