#pragma once
// Small fixtures of the transport-control tests: a translator that makes text ids show their
// arguments, the two configurations in a scratch folder, and builders of network objects.

#include "company.h"
#include "krttlsses.h"
#include "quadrant.h"
#include "route.h"
#include "stockplace.h"
#include "tlsmanagementdialog.h"
#include "transportmean.h"
#include "waypoint.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTranslator>

#include <memory>

namespace TrafolenTest {

// Answers a text id with the id followed by its placeholders ("KRT2046 %1|%2|%3|%4|%5"), so
// tests see which arguments went in; other texts come back unchanged.
class IdTranslator : public QTranslator
{
public:
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        static const QHash<QString, int> arguments{{"KRT0964", 1}, {"KRT2004", 2}, {"KRT2005", 2}, {"KRT2046", 5}};
        const QString id = QString::fromLatin1(sourceText);
        const int count = arguments.value(id, 0);
        if (count == 0)
            return QString();
        QStringList places;
        for (int i = 1; i <= count; ++i)
            places << QStringLiteral("%%1").arg(i);
        return id + QLatin1Char(' ') + places.join(QLatin1Char('|'));
    }
};

// The general and the plug-in configuration, handed to the plug-in while the object lives.
class Configs
{
public:
    Configs()
    {
        general = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("general.xml")));
        plugin = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("plugin.xml")));
        KRTTLSSes::setConfigs(general.get(), plugin.get());
    }
    ~Configs() { KRTTLSSes::setConfigs(nullptr, nullptr); }

    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> general;
    std::unique_ptr<ZAVConfig> plugin;
};

inline Waypoint *waypoint(Quadrant *quadrant, const QString &key, int type = 1, QPointF at = QPointF())
{
    auto *w = new Waypoint;
    w->setKey(key);
    w->setType(type);
    w->updateLabel();
    w->moveTo(at);
    if (quadrant && !quadrant->addWaypoint(w)) {
        delete w;
        return nullptr;
    }
    return w;
}

// A forward route through the points, held by the quadrant; its reverse route gets the turned
// point list and its key, as the management dialog builds them.
inline Route *route(Quadrant *quadrant, const QList<Waypoint *> &points)
{
    auto *r = new Route(quadrant);
    r->setKey(points.first()->key() + points.last()->key());
    r->setWaypoints(points);
    QList<Waypoint *> back = points;
    std::reverse(back.begin(), back.end());
    r->reverseRoute()->setWaypoints(back);
    r->updatePen();
    if (quadrant && !quadrant->addRoute(r)) {
        r->removeFromParent();
        delete r;
        return nullptr;
    }
    return r;
}

inline StockPlace *stockPlace(const QString &location, const QString &area,
                              const QList<std::tuple<int, int, int>> &racks)
{
    auto *place = new StockPlace;
    place->setLocation(location);
    place->setArea(area);
    place->setKey(location + QLatin1Char(' ') + area);
    for (const auto &rack : racks) {
        auto *shelf = new Shelf;
        shelf->setRack(std::get<0>(rack));
        shelf->setKey(QString::number(std::get<0>(rack)));
        shelf->setFromPosition(std::get<1>(rack));
        shelf->setToPosition(std::get<2>(rack));
        place->addShelf(shelf);
    }
    return place;
}

// The management dialog with its commands recorded instead of run ("addRoute:W01,W02",
// "delWaypoint", ...): for tests of the paths that lead to the dialog.
class RecordingManagementDialog : public TLSManagementDialog
{
public:
    QStringList calls() const { return mCalls; }

    void addWaypoint(QPoint point) override { mCalls << QStringLiteral("addWaypoint:%1,%2").arg(point.x()).arg(point.y()); }
    void editWaypoint() override { mCalls << QStringLiteral("editWaypoint"); }
    void delWaypoint() override { mCalls << QStringLiteral("delWaypoint"); }
    void addRoute(QList<Waypoint *> points) override
    {
        QStringList keys;
        for (Waypoint *point : points)
            keys << point->key();
        mCalls << QStringLiteral("addRoute:") + keys.join(QLatin1Char(','));
    }
    void editRoute() override { mCalls << QStringLiteral("editRoute"); }
    void delRoute() override { mCalls << QStringLiteral("delRoute"); }

private:
    QStringList mCalls;
};

} // namespace TrafolenTest
