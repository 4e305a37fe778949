#include "demohost.h"

#include "screenhost.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMutexLocker>

namespace ZavHostSim {

namespace {

const char *const kScreens[] = {"main-menu.xml", "form.xml", "window.xml", "break-message.xml"};

} // namespace

DemoHost::DemoHost(const QString &folder)
    : mFolder(folder), mCurrent(QStringLiteral("main-menu.xml")), mFirst(QStringLiteral("main-menu.xml"))
{
}

bool DemoHost::setFirstScreen(const QString &name)
{
    for (const char *screen : kScreens) {
        if (name == QLatin1String(screen) && name != QLatin1String("break-message.xml")) {
            QMutexLocker locker(&mLock);
            mFirst = name;
            return true;
        }
    }
    return false;
}

bool DemoHost::load(QString *error)
{
    for (const char *name : kScreens) {
        if (!QFile::exists(QDir(mFolder).filePath(QLatin1String(name)))) {
            *error = QStringLiteral("Demo screen missing: %1").arg(QDir(mFolder).filePath(QLatin1String(name)));
            return false;
        }
    }
    QFile file(QDir(mFolder).filePath(QStringLiteral("phrases.xml")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    if (!document.setContent(&file, &message, &line)) {
        *error = QStringLiteral("%1, line %2: %3").arg(file.fileName()).arg(line).arg(message);
        return false;
    }
    for (QDomElement phrase = document.documentElement().firstChildElement(QStringLiteral("Phrase")); !phrase.isNull();
         phrase = phrase.nextSiblingElement(QStringLiteral("Phrase"))) {
        const QString id = phrase.attribute(QStringLiteral("id")).trimmed();
        if (!id.isEmpty())
            mPhrases.insert(id, phrase.text());
    }
    return true;
}

QByteArray DemoHost::screen(const QString &name) const
{
    QFile file(QDir(mFolder).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return ScreenHost::controlXml(QStringLiteral("Error"), QStringLiteral("Demo screen missing: ") + name);
    return file.readAll();
}

QHash<QString, QString> DemoHost::phrases() const
{
    return mPhrases;
}

SessionReply DemoHost::answer(const SessionTelegram &telegram)
{
    const QString type = telegram.controlType;
    if (type == QLatin1String("MenuRequest")
        && telegram.attributes.value(QStringLiteral("mnu")) == QLatin1String("--EXITSESSION--"))
        return SessionReply::control(QStringLiteral("Exit"));
    if (type == QLatin1String("FunctionCall")) {
        mCurrent = QStringLiteral("main-menu.xml");
        return SessionReply::display(screen(mCurrent));
    }
    if (type == QLatin1String("MenuRequest")) {
        mCurrent = QStringLiteral("form.xml");
        return SessionReply::display(screen(mCurrent));
    }
    if (!type.isEmpty() || !telegram.payload.contains("DataIn"))
        return SessionReply::silent();

    // Return data: the next display of the little round.
    SessionReply reply;
    if (mCurrent == QLatin1String("main-menu.xml") || mCurrent == QLatin1String("window.xml")) {
        mCurrent = QStringLiteral("form.xml");
        reply.payloads << screen(mCurrent);
    } else {
        mCurrent = QStringLiteral("window.xml");
        reply.payloads << screen(mCurrent) << screen(QStringLiteral("break-message.xml"));
    }
    return reply;
}

void DemoHost::install(SessionHost *host)
{
    auto *self = this;
    host->setLoginResponder([self](const LoginRecord &) {
        QMutexLocker locker(&self->mLock);
        self->mCurrent = self->mFirst;
        return SessionReply::display(self->screen(self->mCurrent));
    });
    host->setTelegramResponder([self](const SessionTelegram &telegram) {
        QMutexLocker locker(&self->mLock);
        return self->answer(telegram);
    });
    // As the host does, a screen request's answer ends with an "Exit" telegram before the hang-up,
    // so that the session takes the closed connection for the end of the answer, not a fault.
    host->screenHost()->setExitBeforeClose(true);
    const QHash<QString, QString> phrases = mPhrases;
    host->screenHost()->setResponder([phrases](const ScreenRequest &request) {
        if (request.program == QLatin1String("LGPGM2743")) {
            QList<QStringList> rows;
            for (auto it = phrases.constBegin(); it != phrases.constEnd(); ++it)
                rows << QStringList{it.key(), it.value()};
            return ScreenAnswer::screen(ScreenHost::document(ScreenHost::subServiceXml(
                QStringLiteral("LGPGM2743"),
                ScreenHost::dataContainerXml(QStringLiteral("GETGUI_SFL"),
                                             {QStringLiteral("PHR-ID"), QStringLiteral("PHR-TXT")}, rows))));
        }
        if (request.program == QLatin1String("LGPGM2745") && request.format == QLatin1String("GETPRF_CTL")) {
            return ScreenAnswer::screen(ScreenHost::document(ScreenHost::subServiceXml(
                QStringLiteral("PRF"),
                ScreenHost::dataContainerXml(QStringLiteral("GETPRF_CTL"),
                                             {QStringLiteral("USRINACT"), QStringLiteral("UPSUSO")},
                                             {{QStringLiteral("0"), QStringLiteral("0")}}))));
        }
        if (request.program == QLatin1String("LGPGM2753")) {
            // The further servers a start-centre profile asks for: the demo's own paths.
            const QList<QStringList> rows{{QStringLiteral("KRTWIKI"), QStringLiteral("http://localhost/krtwiki/")},
                                          {QStringLiteral("QANHUB"), QStringLiteral("qvp://localhost/")},
                                          {QStringLiteral("LOGCOLAPP"), QStringLiteral("http://localhost:8080/")},
                                          {QStringLiteral("LOGCOLDTA"), QStringLiteral("http://localhost:8081/")}};
            return ScreenAnswer::screen(ScreenHost::document(ScreenHost::subServiceXml(
                QStringLiteral("LGPGM2753"),
                ScreenHost::dataContainerXml(QStringLiteral("EXTSRV_SFL"), {QStringLiteral("SERVER"), QStringLiteral("PATH")},
                                             rows))));
        }
        return ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("The demo host does not know ") + request.program);
    });
}

} // namespace ZavHostSim
