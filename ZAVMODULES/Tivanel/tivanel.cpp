#include "tivanel.h"

#include "analyticscontrol.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "zavconfig.h"
#include "zavxml.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QUrl>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#define TIVANELLOG(level) ZAVLOG(level, QStringLiteral("Tivanel"))

namespace {
const char RequiredVersion[] = "9.0";
const char BaseKey[] = "Server/QANDOCS/Path";
} // namespace

class TivanelPrivate
{
public:
    QPointer<AnalyticsControl> control;
    QLabel *errorLabel = nullptr;
    QString path;
};

Tivanel::Tivanel(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), d(new TivanelPrivate)
{
    if (createOCXComponent())
        return;
    // No control: the widget tells the user which version is needed.
    const QString text = tr("PGM3238").replace(QLatin1String("%1"), QLatin1String(RequiredVersion));
    auto *layout = new QGridLayout(this);
    d->errorLabel = new QLabel(text, this);
    d->errorLabel->setObjectName(QStringLiteral("errorLabel"));
    d->errorLabel->setFont(QFont(QStringLiteral("Arial"), 16));
    layout->addWidget(d->errorLabel);
    TIVANELLOG(ERROR) << text;
}

Tivanel::~Tivanel()
{
    if (d->control && d->control->hasOpenDocument()) {
        if (AnalyticsDocument *document = d->control->activeDocument())
            document->closeDoc();
    }
}

bool Tivanel::createOCXComponent()
{
    if (!d->control) {
        AnalyticsControl *control = AnalyticsControl::make(this);
        if (control && !control->create(QString::fromLatin1(AnalyticsControl::ClassId))) {
            delete control;
            control = nullptr;
        }
        d->control = control;
    }
    return !d->control.isNull();
}

QString Tivanel::resolvePath(const QString &path, const QString &base)
{
    if (path.startsWith(QLatin1String("qvp:")))
        return path;
    QString relative = path;
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return QUrl(base).resolved(QUrl(relative)).toString();
}

bool Tivanel::isBelowBase(const QString &resolved, const QString &base)
{
    const QUrl target(resolved);
    if (base.isEmpty()) {
        // Without a base only a relative path that does not climb is acceptable.
        if (!target.isRelative() || target.path().startsWith(QLatin1Char('/')))
            return false;
        const QStringList parts = target.path().split(QLatin1Char('/'));
        return !parts.contains(QStringLiteral(".."));
    }
    QUrl folder(base);
    if (!folder.isValid() || folder.isRelative())
        return false;
    QString folderPath = folder.path();
    folderPath.truncate(folderPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (folderPath.isEmpty())
        folderPath = QStringLiteral("/");
    folder.setPath(folderPath);
    folder.setQuery(QString());
    folder.setFragment(QString());
    return folder.isParentOf(target);
}

int Tivanel::setQlikViewPath(QString &path, ZAVConfig *config)
{
    d->path = path;
    if (!path.startsWith(QLatin1String("qvp:"))) {
        const QString base = config ? config->valueDefault(QLatin1String(BaseKey), QString()).toString() : QString();
        d->path = resolvePath(path, base);
    }
    TIVANELLOG(DEBUG) << "QlikView path: " << d->path;
    if (!d->control)
        return 0;
    return d->control->openDocument(d->path, QString(), QString()) ? 0 : -1;
}

int Tivanel::openScreenDocument(const QString &path, ZAVConfig *config)
{
    if (!path.startsWith(QLatin1String("qvp:"))) {
        const QString base = config ? config->valueDefault(QLatin1String(BaseKey), QString()).toString() : QString();
        // Resolution drops dot segments: without a base, the path as written must not climb.
        QString checked = base.isEmpty() ? path : resolvePath(path, base);
        if (base.isEmpty() && checked.startsWith(QLatin1Char('/')))
            checked.remove(0, 1);
        if (!isBelowBase(checked, base)) {
            TIVANELLOG(ERROR) << "Refused the document \"" << path << "\": it lies outside the document folder \""
                              << base << "\".";
            return -1;
        }
    }
    QString own = path;
    return setQlikViewPath(own, config);
}

QString Tivanel::qlikViewPath() const
{
    return d->path;
}

AnalyticsControl *Tivanel::control() const
{
    return d->control.data();
}

QLabel *Tivanel::errorLabel() const
{
    return d->errorLabel;
}

void Tivanel::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                                 const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    QString path;
    if (ZAVXml::getAttribute(QStringLiteral("path"), attributes, path))
        openScreenDocument(path, settings ? settings->getGlobalConfig() : nullptr);
}

void Tivanel::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool Tivanel::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void Tivanel::finishElement(const QString &, ObjectSettings *, const QString &) {}

void Tivanel::resizeEvent(QResizeEvent *event)
{
    if (d->control)
        d->control->resize(size());
    event->accept();
}

QT_WARNING_POP
