/*
 * Holds the quadrants, storage places and transport means of a company in three hashes by key, and
 * deletes whatever they still contain when it is destroyed. A change to the set of quadrants calls
 * structureChanged(), and where a quadrant is deleted the call comes before the delete. The
 * current quadrant is not a member but a key in the plug-in configuration, looked up anew on each
 * request.
 */
#include "company.h"

#include "krttlsses.h"
#include "quadrant.h"
#include "stockplace.h"
#include "transportmean.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QRegularExpression>

Company::Company(TLSObject *parent)
    : TLSObject(parent)
{
}

Company::~Company()
{
    // Called while the quadrants still exist; the deletes below invalidate every pointer to them.
    structureChanged();
    qDeleteAll(mQuadrants);
    mQuadrants.clear();
    qDeleteAll(mTransportMeans);
    qDeleteAll(mStockPlaces);
}

bool Company::removeChild(const QString &key)
{
    Quadrant *quadrant = mQuadrants.take(key);
    if (!quadrant)
        return false;
    structureChanged();
    delete quadrant;
    return true;
}

bool Company::addQuadrant(Quadrant *quadrant)
{
    if (!quadrant)
        return false;
    if (mQuadrants.contains(quadrant->key())) {
        setErrorMessage(QCoreApplication::translate("ZAV", "KRT0965"));
        return false;
    }
    structureChanged();
    quadrant->setParent(this);
    mQuadrants.insert(quadrant->key(), quadrant);
    return true;
}

Quadrant *Company::createQuadrant()
{
    // Numeric keys only, compared as numbers: Q1000 follows Q999, and a key such as "QA12"
    // counts for nothing.
    static const QRegularExpression numeric(QStringLiteral("^Q(\\d{3,})$"));
    qlonglong highest = 0;
    for (auto it = mQuadrants.cbegin(); it != mQuadrants.cend(); ++it) {
        const QRegularExpressionMatch match = numeric.match(it.key());
        if (!match.hasMatch())
            continue;
        // A number too long for qlonglong fails the conversion and is skipped. Q001, Q007 and QA12
        // give a highest of 7, so the new key is Q008.
        bool ok = false;
        const qlonglong number = match.captured(1).toLongLong(&ok);
        if (ok && number > highest)
            highest = number;
    }
    auto *quadrant = new Quadrant(this);
    quadrant->setKey(QStringLiteral("Q%1").arg(highest + 1, 3, 10, QLatin1Char('0')));
    if (!addQuadrant(quadrant)) {
        delete quadrant;
        return nullptr;
    }
    return quadrant;
}

bool Company::takeQuadrant(Quadrant *quadrant)
{
    // The lookup uses the quadrant's present key, so it must be taken out before that key is
    // changed. Afterwards the caller owns it, as the destructor deletes only what the map holds.
    if (!quadrant || mQuadrants.value(quadrant->key()) != quadrant)
        return false;
    structureChanged();
    mQuadrants.remove(quadrant->key());
    return true;
}

void Company::addStockPlace(StockPlace *place)
{
    if (!place)
        return;
    // Fetched before insert() overwrites the entry. Adding the same object again must not delete
    // it, hence the comparison below.
    StockPlace *old = mStockPlaces.value(place->key());
    mStockPlaces.insert(place->key(), place);
    if (old && old != place)
        delete old;
}

void Company::addTransportMean(TransportMean *mean)
{
    if (!mean)
        return;
    TransportMean *old = mTransportMeans.value(mean->key());
    mTransportMeans.insert(mean->key(), mean);
    if (old && old != mean)
        delete old;
}

Quadrant *Company::currentQuadrant() const
{
    const ZAVConfig *config = KRTTLSSes::pluginConfig();
    if (!config)
        return nullptr;
    // One entry serves all companies, so a key stored for another company gives null unless this
    // one has the same key.
    const QString key = config->value(QStringLiteral("quadrant"), QString()).toString();
    return mQuadrants.value(key);
}

void Company::setCurrentQuadrant(const QString &key)
{
    if (ZAVConfig *config = KRTTLSSes::pluginConfig())
        config->setValue(QStringLiteral("quadrant"), key);
}
