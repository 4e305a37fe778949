/*
 * Turns the element names of the DIAGREL namespace into objects and answers questions about the
 * plug-in's name, version and pictures. createObject tests a name against the two widget kinds
 * first and then the four series kinds. Widgets also get linked to the display's title, series do
 * not. The same name constants fill mObjectNames in the constructor, so a new element needs a
 * constant, an entry there and a branch in createObject.
 */
#include "diagrelplugin.h"

#include "diagreleditor.h"
#include "duravo.h"
#include "objectsettings.h"
#include "zavareaseries.h"
#include "zavbarseries.h"
#include "zavdiagrel.h"
#include "zavpieseries.h"
#include "zavsubdisplay.h"
#include "zavversion.h"
#include "zavxyseries.h"

#include <QWidget>

namespace {

const char *const kDiagrel = "Diagrel";
const char *const kDiagrelEditor = "DiagrelEditor";
const char *const kXYSeries = "XYSeries";
const char *const kBarSeries = "BarSeries";
const char *const kPieSeries = "PieSeries";
const char *const kAreaSeries = "AreaSeries";

bool sameName(const QString &name, const char *known)
{
    return name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
}

// The display's sub-display announces its title; a chart takes it as long as it has none.
template<typename Target>
void connectDisplayTitle(ObjectSettings *settings, Target *target)
{
    // A missing settings object, a null root and a root of another class come out as null here,
    // and the target then stays unconnected.
    auto *root = qobject_cast<ZAVSubDisplay *>(settings ? settings->getRootObject() : nullptr);
    if (root)
        QObject::connect(root, &ZAVSubDisplay::displayTitle, target, &Target::setPlaceholderTitle);
}

} // namespace

DiagrelPlugin::DiagrelPlugin()
{
    mObjectNames << QLatin1String(kDiagrel) << QLatin1String(kDiagrelEditor) << QLatin1String(kXYSeries)
                 << QLatin1String(kBarSeries) << QLatin1String(kPieSeries) << QLatin1String(kAreaSeries);
}

DiagrelPlugin::~DiagrelPlugin() = default;

ZAVCommonObject *DiagrelPlugin::createObject(const QString &name, const QXmlAttributes &, ObjectSettings *settings,
                                             const QString &sessionId, QObject *parent) const
{
    if (sameName(name, kDiagrel)) {
        // A parent that is not a widget casts to null, so the chart starts without one and is
        // attached in the next step.
        auto *chart = new ZAVDiagrel(qobject_cast<QWidget *>(parent));
        if (parent && !parent->isWidgetType())
            chart->QObject::setParent(parent);
        chart->setSessionID(sessionId);
        connectDisplayTitle(settings, chart);
        return chart;
    }
    if (sameName(name, kDiagrelEditor)) {
        auto *editor = new DiagrelEditor(qobject_cast<QWidget *>(parent));
        if (parent && !parent->isWidgetType())
            editor->QObject::setParent(parent);
        editor->setSessionID(sessionId);
        connectDisplayTitle(settings, editor);
        return editor;
    }
    // A series is a QObject but no widget, so the parent goes in without a cast. The pointer stays
    // null when no name matches, hence the check before the session id is set.
    ZAVAbstractSeries *series = nullptr;
    if (sameName(name, kXYSeries))
        series = new ZAVXYSeries(parent);
    else if (sameName(name, kBarSeries))
        series = new ZAVBarSeries(parent);
    else if (sameName(name, kPieSeries))
        series = new ZAVPieSeries(parent);
    else if (sameName(name, kAreaSeries))
        series = new ZAVAreaSeries(parent);
    if (series)
        series->setSessionID(sessionId);
    return series;
}

QList<ZAVStructureObject *> DiagrelPlugin::createStructureObject(const QString &, const QXmlAttributes &,
                                                                 ObjectSettings *, const QString &, QObject *)
{
    return {};
}

QString DiagrelPlugin::getPluginName()
{
    return QStringLiteral("Diagrel Plugin");
}

QString DiagrelPlugin::getModuleName()
{
    return QStringLiteral("DIAGREL");
}

QString DiagrelPlugin::getVersion()
{
    return ZAVVersion::text(QStringLiteral("1.6.10.24"));
}

QString DiagrelPlugin::getFileVersion()
{
    const QLatin1Char zero('0');
    return QStringLiteral("%1.%2.%3.%4")
        .arg(1, 2, 10, zero)
        .arg(6, 2, 10, zero)
        .arg(10, 2, 10, zero)
        .arg(24, 2, 10, zero);
}

QString DiagrelPlugin::getDescription()
{
    return QStringLiteral("Diagrel Plugin");
}

QPixmap DiagrelPlugin::getIcon()
{
    // The file name is built from the module name, here "DIAGREL_icon.png", so changing
    // getModuleName also changes which pictures are looked up.
    return GetDuravo()->createPixmap(getModuleName() + QStringLiteral("_icon.png"), QString());
}

QPixmap DiagrelPlugin::getLogo()
{
    return GetDuravo()->createPixmap(getModuleName() + QStringLiteral("_logo.png"), QString());
}
