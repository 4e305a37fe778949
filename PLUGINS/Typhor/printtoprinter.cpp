#include "printtoprinter.h"

#include "prtjob.h"

#include "logmodule.h"

#include <QTcpSocket>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

PrintToPrinter::PrintToPrinter(QObject *parent)
    : QObject(parent)
{
}

PrintToPrinter::~PrintToPrinter() = default;

bool PrintToPrinter::printPdf(PrtJob &job, const QString &printerName, const QString &documentName, bool fromMemory)
{
    Q_UNUSED(fromMemory)
    const QString text = QStringLiteral("No PDF print kit available to print %1 on %2.").arg(documentName, printerName);
    TYPHORLOG(FATAL) << job.getIdText() << text;
    job.setError(PrtJob::PrintError, text);
    return false;
}

bool PrintToPrinter::printPLang(PrtJob &job, const QString &printerName, const QString &documentName)
{
    const QString text = QStringLiteral("No spooler available to print %1 on %2.").arg(documentName, printerName);
    TYPHORLOG(FATAL) << job.getIdText() << text;
    job.setError(PrtJob::PrintError, text);
    return false;
}

bool PrintToPrinter::sendPLang(PrtJob &job, const QString &host, quint32 port)
{
    const QString tag = job.getIdText();
    auto fail = [&](const QString &logText, const QString &jobText) {
        TYPHORLOG(FATAL) << tag << logText;
        job.setError(PrtJob::PrintError, jobText);
        job.writeLastErrorToJobLog();
        return false;
    };
    if (port == 0 || port > 65535) {
        const QString text = QStringLiteral("Send rawprint, port not valid for host: %1:%2").arg(host).arg(port);
        return fail(text, text);
    }
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    if (!socket.waitForConnected(mSendTimeout)) {
        return fail(QStringLiteral("Send rawprint, unable to connect to host:%1:%2error:%3").arg(host).arg(port).arg(socket.errorString()),
                    QStringLiteral("Send rawprint, unable to connect data to host: %1:%2 error: %3").arg(host).arg(port).arg(socket.errorString()));
    }
    TYPHORLOG(INFO) << tag << "Send rawprint, connection estalished:" << host << ":" << port;
    auto writeFailed = [&]() {
        return fail(QStringLiteral("Send rawprint, unable to send data to host:%1:%2error:%3").arg(host).arg(port).arg(socket.errorString()),
                    QStringLiteral("Send rawprint, unable to send data to host: %1:%2 error: %3").arg(host).arg(port).arg(socket.errorString()));
    };
    // Every byte goes out, zero bytes included; the job counts as sent only when all have left.
    const QByteArray data = job.getResultData().data();
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = socket.write(data.constData() + written, data.size() - written);
        if (n < 0)
            return writeFailed();
        written += n;
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(mSendTimeout))
                return writeFailed();
        }
    }
    TYPHORLOG(INFO) << tag << "Send rawprint:" << host << ":" << port;
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState && !socket.waitForDisconnected(mSendTimeout)) {
        TYPHORLOG(FATAL) << tag << "Send rawprint, disconnection error host:" << host << ":" << port << "error:"
                         << socket.errorString();
    }
    return true;
}
