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

// The text with its percent escapes decoded as long as decoding changes it: what a server reads,
// however often it decodes. False when it still changes after a sane number of rounds.
bool fullyDecoded(QString text, QString *decoded)
{
    for (int round = 0; round < 8; ++round) {
        const QString next = QUrl::fromPercentEncoding(text.toUtf8());
        if (next == text) {
            *decoded = text;
            return true;
        }
        text = next;
    }
    return false;
}

// A decoded path that can leave its folder on a server or a file system: a ".." segment, a
// backslash (a separator to some servers) or a NUL (where some take the name to end).
bool climbs(const QString &decoded)
{
    if (decoded.contains(QLatin1Char('\\')) || decoded.contains(QChar(0)))
        return true;
    return decoded.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// The folder part of a decoded path: up to and including its last "/" (empty without one).
QString folderOf(const QString &decodedPath)
{
    return decodedPath.left(decodedPath.lastIndexOf(QLatin1Char('/')) + 1);
}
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
    // Whole at any window width, rather than cut at its right edge.
    d->errorLabel->setWordWrap(true);
    layout->addWidget(d->errorLabel);
    // Where the vendor's control is not installed (every installation but a Windows one with it)
    // this is the element's known state, for the operator to see, not a fault of the run.
    TIVANELLOG(WARNING) << text;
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
    QString decoded;
    if (!fullyDecoded(resolved, &decoded) || climbs(decoded))
        return false;
    const QUrl target(resolved);
    if (!target.isValid())
        return false;
    QString targetPath;
    if (!fullyDecoded(target.path(QUrl::FullyEncoded), &targetPath) || climbs(targetPath))
        return false;
    if (base.isEmpty()) {
        // Without a base only a relative path that does not climb is acceptable.
        return target.isRelative() && target.host().isEmpty() && !targetPath.startsWith(QLatin1Char('/'));
    }
    QUrl folder(base);
    if (!folder.isValid())
        return false;
    QString basePath;
    if (!fullyDecoded(folder.path(QUrl::FullyEncoded), &basePath))
        return false;
    const QString folderPath = folderOf(basePath);
    if (folder.isRelative() && folder.host().isEmpty()) {
        // A plain folder: the target is a plain path below it.
        if (!target.isRelative() || !target.host().isEmpty())
            return false;
        if (folderPath.isEmpty())
            return !targetPath.startsWith(QLatin1Char('/'));
        return targetPath.startsWith(folderPath) && targetPath.size() > folderPath.size();
    }
    folder.setPath(folderPath.isEmpty() ? QStringLiteral("/") : folderOf(folder.path(QUrl::FullyEncoded)),
                   QUrl::TolerantMode);
    folder.setQuery(QString());
    folder.setFragment(QString());
    return folder.isParentOf(target) && targetPath.startsWith(folderPath.isEmpty() ? QStringLiteral("/") : folderPath);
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
