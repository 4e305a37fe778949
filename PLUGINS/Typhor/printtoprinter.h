#pragma once
// The printer access of a transformation thread: PDF results through the PDF print kit, raw
// printer data through the kit's spooler road or straight to a printer's TCP port. Every
// failure is logged here and recorded on the job with its dump; callers only see the result.

#include <QObject>
#include <QString>

class PdfPrintKit;
class PrtJob;

class PrintToPrinter : public QObject
{
    Q_OBJECT
public:
    // kit: the print kit to use, not owned (none: PDF and spooler printing fail).
    explicit PrintToPrinter(QObject *parent = nullptr, PdfPrintKit *kit = nullptr);
    ~PrintToPrinter() override;

    void setKit(PdfPrintKit *kit) { mKit = kit; }
    PdfPrintKit *kit() const { return mKit; }

    static bool isLocalPrinter(const QString &printerName);
    // Whether a print session's stored printer block is printer option text ("name=value ...").
    static bool isOptionText(const QByteArray &block);

    // Waits of the TCP road (connect, write, disconnect), 30000 ms unless a test shortens them.
    void setSendTimeout(int ms) { mSendTimeout = ms; }

public slots:
    QString getLastWindowsErrorText();
    QString getErrorText();
    // fromMemory true: the job's result data under the document name; false: the PDF file
    // named by the document name.
    virtual bool printPdf(PrtJob &job, const QString &printerName, const QString &documentName, bool fromMemory);
    bool printPdf(PrtJob &job, const QString &printerName, const QString &documentName);
    bool printPdf(PrtJob &job, const QString &printerName);
    // The job's result data unchanged as one spooler document, once per copy.
    virtual bool printPLang(PrtJob &job, const QString &printerName, const QString &documentName);
    bool printPLang(PrtJob &job, const QString &printerName);
    // The job's result data unchanged over TCP; true when every byte has left the socket.
    virtual bool sendPLang(PrtJob &job, const QString &host, quint32 port);
    void initPdf();
    void deInitPdf();

private:
    PdfPrintKit *mKit = nullptr;
    int mSendTimeout = 30000;
};
