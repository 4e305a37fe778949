#pragma once
// The printer access of a transformation thread: PDF results through the PDF print kit, raw
// printer data through the spooler or straight to a printer's TCP port. Every failure is
// logged here and recorded on the job; the callers only see the result.

#include <QObject>
#include <QString>

class PrtJob;

class PrintToPrinter : public QObject
{
    Q_OBJECT
public:
    explicit PrintToPrinter(QObject *parent = nullptr);
    ~PrintToPrinter() override;

    // fromMemory true: the job's result data under the document name; false: the PDF file
    // named by the document name.
    virtual bool printPdf(PrtJob &job, const QString &printerName, const QString &documentName, bool fromMemory);
    // The job's result data unchanged as one document through the spooler.
    virtual bool printPLang(PrtJob &job, const QString &printerName, const QString &documentName);
    // The job's result data unchanged over TCP; true when every byte has left the socket.
    virtual bool sendPLang(PrtJob &job, const QString &host, quint32 port);

    // Waits of the TCP road (connect and write), 30000 ms unless a test shortens them.
    void setSendTimeout(int ms) { mSendTimeout = ms; }

private:
    int mSendTimeout = 30000;
};
