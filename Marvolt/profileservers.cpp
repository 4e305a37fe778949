// The further servers of a profile: the product wiki, the analytics portal and the two servers of
// the log collector. Their paths are keys of the profile; the host can supply them through the
// process's screen-request pool, and a path the user entered by hand ("CustomEntry") stays.

#include "profile.h"

#include "comuixmlparam.h"
#include "defaultcominstance.h"
#include "marvolt.h"
#include "multicomuixml.h"
#include "zavconfig.h"
#include "zavdatacontainer.h"
#include "zavdataformater.h"

namespace {

struct FurtherServer
{
    const char *id;
    const char *pathTemplate; // empty: none
    const char *oldHostKey;
    const char *oldPortKey;
};

const FurtherServer kFurtherServers[] = {
    {"KRTWIKI", "http://<server>/krtwiki/", "Server/WikiSrvHost", "Server/WikiSrvPort"},
    {"QANHUB", "qvp://<server>/", "Server/QANSrvHost", "Server/QANSrvPort"},
    {"LOGCOLAPP", "", "Server/LogCollectAppSrvHost", "Server/LogCollectAppSrvPort"},
    {"LOGCOLDTA", "", "Server/LogCollectDBSrvHost", "Server/LogCollectDBSrvPort"},
};

const int kFieldTypeFlags = 10;

// "CustomEntry" read as a flag: set unless missing, empty, "0" or "false".
bool isCustomEntry(const QString &text)
{
    return !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// An old host or port value that holds something: older versions wrote "0" for an empty port,
// and a key they never wrote reads as "0" too.
bool holdsValue(const QString &text)
{
    return !text.isEmpty() && text != QLatin1String("0");
}

} // namespace

QStringList Profile::getFurtherServerIds()
{
    QStringList ids;
    for (const FurtherServer &server : kFurtherServers)
        ids << QLatin1String(server.id);
    return ids;
}

void Profile::migrateServerKeys()
{
    ZAVConfig *config = Marvolt::getGlobalConfig();
    if (!config->contains(mProfileKey + QStringLiteral("Server/WikiSrvHost")))
        return;
    for (const FurtherServer &server : kFurtherServers) {
        const QString hostKey = mProfileKey + QLatin1String(server.oldHostKey);
        const QString portKey = mProfileKey + QLatin1String(server.oldPortKey);
        const QString host = config->value(hostKey, QStringLiteral("0")).toString();
        const QString port = config->value(portKey, QStringLiteral("0")).toString();
        const QString pathTemplate = QLatin1String(server.pathTemplate);
        const bool custom = holdsValue(port) || (holdsValue(host) && host != pathTemplate);
        const QString id = QLatin1String(server.id);
        if (custom) {
            QUrl url(holdsValue(host) ? host : QString());
            if (holdsValue(port))
                url.setPort(port.toInt(nullptr, 10));
            setServerPath(id, url.toString());
            setServerCustomEntry(id, QStringLiteral("true"));
        } else {
            setServerPath(id, QString());
            setServerCustomEntry(id, QStringLiteral("false"));
        }
        config->remove(hostKey);
        config->remove(portKey);
    }
    config->remove(mProfileKey + QStringLiteral("Server/HTTPSrvHost"));
    config->remove(mProfileKey + QStringLiteral("Server/HTTPSrvPort"));
}

void Profile::sendExternalServerRequest()
{
    migrateServerKeys();

    QUrl hostUrl;
    hostUrl.setHost(getServerHost());
    hostUrl.setPort(getServerPort().toInt(nullptr, 10));
    requestPool = GetDefaultComInstance()->getMultiCOMUIXML();
    // A profile without a host cannot stand for the process's pool.
    if (!requestPool && !getServerHost().isEmpty()) {
        COMUIXMLParam param(hostUrl, isUseSSL(), true, 30);
        requestPool = GetDefaultComInstance()->initMultiCOMUIXML(param, nullptr, nullptr, 1);
    }
    if (!requestPool)
        return;
    connect(requestPool.data(), &MultiCOMUIXML::responseCOMUIXML, this, &Profile::slotResponseCOMUIXML,
            Qt::UniqueConnection);

    auto *container = new ZAVDataContainer(1, 1, nullptr);
    container->setObjectName(QStringLiteral("EXTSRV_CTL"));
    container->setFormat(QStringLiteral("EXTSRV_CTL"));
    container->setColumnData(0, 0, QStringLiteral("EXTSRV"), QStringLiteral("ALL"), 3, true,
                             QFlags<ZAVDataFormater::FieldType>(kFieldTypeFlags));
    COMUIXMLData request(QStringLiteral("LGPGM2753"), QStringLiteral("EXTSRV_CTL"), container,
                         QStringLiteral("COMUIXML"), QStringLiteral("QUSER"));
    request.setCustomUrl(hostUrl);
    pendingServerRequest = requestPool->requestCOMUIXML(request);
}

void Profile::slotResponseCOMUIXML(COMUIXMLData response)
{
    if (pendingServerRequest.isNull() || response.getUuid() != pendingServerRequest)
        return;
    QObject *object = response.getObject();
    if (!object)
        return;
    auto *list = qobject_cast<ZAVDataContainer *>(object);
    if (!list || list->objectName() != QLatin1String("EXTSRV_SFL"))
        list = object->findChild<ZAVDataContainer *>(QStringLiteral("EXTSRV_SFL"));
    if (!list)
        return;
    const QStringList ids = getFurtherServerIds();
    for (int row = 0; row < list->rowCount(); ++row) {
        const QString id = list->getTextValueByFieldName(QStringLiteral("SERVER"), row).toString();
        const QString path = list->getTextValueByFieldName(QStringLiteral("PATH"), row).toString();
        if (!ids.contains(id) || isCustomEntry(getServerCustomEntry(id)))
            continue;
        setServerPath(id, path);
    }
}
