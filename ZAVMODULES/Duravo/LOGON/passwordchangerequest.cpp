/*
 * Sends one password change request to the host and turns the reply into a result the caller can
 * show. The connection string and language come from the configuration, the passwords go out in a
 * structured request, and the call returns only after a reply, an error or the time-out. Because
 * events are still processed during the wait, slots of the calling form can run before the
 * function returns. The time-out is shared by the whole process and atomic, so it can be changed
 * from another thread.
 */
#include "passwordchangerequest.h"

#include "comservicerequest.h"
#include "comsrvdata.h"
#include "logmodule.h"
#include "zavconfig.h"
#include "zavxml.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <atomic>

namespace LogonInternal {

namespace {

// Read when a request is sent, so a change does not affect one already waiting. It must not be
// negative, as it is cast to an unsigned number.
std::atomic<int> timeoutMs{10000};

// The wait cursor shows while the host is asked, in GUI processes only.
class WaitCursor
{
public:
    // The outcome of the test is stored, so the destructor restores exactly what the constructor
    // set. Qt stacks override cursors, and an unpaired call would leave the wrong one showing.
    WaitCursor()
        : mActive(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (mActive)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (mActive)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    const bool mActive;
};

} // namespace

QString withArgument(const QString &text, const QString &argument)
{
    // arg() on a text without a placeholder prints a Qt warning, hence the test first.
    return text.contains(QLatin1String("%1")) ? text.arg(argument) : text;
}

void setPasswordChangeTimeout(int ms)
{
    timeoutMs = ms;
}

int getPasswordChangeTimeout()
{
    return timeoutMs;
}

QString convertHostLineMarkers(QString text)
{
    // "one&N two" becomes two lines; a marker without its blank, as in "one&Ntwo", stays as it is.
    text.replace(QLatin1String("&N "), QLatin1String("\n"));
    text.replace(QLatin1String("&P "), QLatin1String("\n"));
    text.replace(QLatin1String("&B "), QLatin1String("\n"));
    return text;
}

PasswordChangeResult sendPasswordChange(const QString &user, const QString &oldPassword, const QString &newPassword,
                                        ZAVConfig *config, const char *translationContext)
{
    PasswordChangeResult result;
    // Lives until the function returns, so both the error path and the normal path restore the
    // cursor.
    const WaitCursor waitCursor;

    // With host "h1", port "6000" and SSL on, this gives "HOST=h1 PORT=6000 SRVCLDJOB SSL". The
    // leading blank of " SSL" keeps the words apart.
    QString connection = QStringLiteral("HOST=%1 PORT=%2 SRVCLDJOB")
                             .arg(config->valueDefault(QStringLiteral("MLTSRVHOST1")).toString(),
                                  config->valueDefault(QStringLiteral("MLTSRVPORT1")).toString());
    if (config->valueDefault(QStringLiteral("UseSSL")).toBool())
        connection += QStringLiteral(" SSL");
    // The language is an absolute key, whatever default group the settings object has.
    const QString language = config->value(QStringLiteral("General/Language")).toString().toUpper();

    COMSRVData request;
    QDomElement requestElement =
        request.createRequest(QStringLiteral("LGPGM2727"), QStringLiteral("CHGUSRPWD"), QStringLiteral("V01R01M01"),
                              language, QString(), QString(), QString(), QString(), QString(), QStringLiteral("utf-8"));
    QDomElement parm = request.createStruct(requestElement, QStringLiteral("PARM"));
    request.appendValue(parm, QStringLiteral("USER"), user);
    request.appendValue(parm, QStringLiteral("OLDPASS"), oldPassword);
    request.appendValue(parm, QStringLiteral("NEWPASS"), newPassword);
    request.appendValue(parm, QStringLiteral("LANGUAGE"), language);

    COMServiceRequest channel(COMChannel::COMOptions(COMChannel::ServiceRequest), connection);
    // The request carries both passwords in clear: it must never reach a telegram dump.
    channel.setBlockDataLogging(true);
    channel.start(QThread::InheritPriority);
    const COMSRVData reply = channel.sendData(request, ulong(timeoutMs.load()), QEventLoop::AllEvents);
    // Closed before the reply is examined, so neither return below leaves the channel open.
    channel.closeChannel(2000, false);

    // No usable answer: answered and success stay false, longMessage stays empty, and message
    // holds the channel's error.
    if (reply.testDataState(COMDataContainer::DataError)) {
        result.message = reply.getMessage();
        return result;
    }

    result.answered = true;
    const QDomElement answer = ZAVXml::getElementByPath(reply.getResponseElement(), QStringLiteral("PARM"));
    const QString code = ZAVXml::getElementString(answer, QStringLiteral("RETCODE"));
    result.message = ZAVXml::getElementString(answer, QStringLiteral("RETMESSAGE"));
    result.longMessage = convertHostLineMarkers(ZAVXml::getElementString(answer, QStringLiteral("RETMESSAGELONG")));

    // Any other code counts as a failure, and its message is passed on even if empty. Only a
    // success without a text gets a default one.
    if (code == QLatin1String("*CHG_SUCCESS")) {
        result.success = true;
        if (result.message.isEmpty())
            result.message = QCoreApplication::translate(translationContext, "PGM3343");
        DURAVOLOG(INFO) << "Change password finished. Message: " << result.message;
    } else {
        DURAVOLOG(ERROR) << "Error while changing password. Message: " << result.message;
    }
    return result;
}

} // namespace LogonInternal
