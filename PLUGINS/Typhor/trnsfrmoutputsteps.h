#pragma once
// The output steps of a transformation thread: text helpers on job XML, raw and external PDF
// data taken out of a job, attached PDFs merged into the result, printing, storing and mailing
// results. The transformation thread derives from this class and reports status changes
// through statusChanged.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class PrtJob;
class PrintToPrinter;

class TrnsfrmOutputSteps
{
public:
    using Attachment = QPair<QString, QByteArray>;
    using AttachmentList = QList<Attachment>;

    TrnsfrmOutputSteps();
    virtual ~TrnsfrmOutputSteps();

    // --- text helpers ------------------------------------------------------------------------
    static QString replacePlaceholders(QString text, const PrtJob &job);
    // Content of the next element whose start tag begins with "<" and tag; position in: where
    // the search starts, out: offset of the closing tag, or -1 (no start tag), -2 (no closing
    // tag), -3 (attribute or its closing quote missing).
    static QByteArray getXmlElementData(QByteArray data, QString tag, int &position, QString attributeName,
                                        QString &attributeValue, bool decode);
    static QByteArray getXmlTagData(QByteArray data, QString tag, int &position, bool decode);
    static QByteArray getXmlTagData(QByteArray data, QString tag);
    static QString getXmlTagText(QByteArray data, QString tag);
    static bool readFile(QString path, QByteArray &data);
    // The five predefined entities, each reference replaced once.
    static QByteArray decodeXmlEntities(const QByteArray &data);

    // --- results without a formatter ----------------------------------------------------------
    bool extractRawPrintData(PrtJob &job);
    bool extractExtPdfData(PrtJob &job);

    // --- output steps -------------------------------------------------------------------------
    bool mergeAttachedPdf(PrtJob &job, QByteArray attachment);
    bool printPrtJob(PrtJob &job, AttachmentList attachments);
    bool saveResultFile(QString &fileName, QString saveDir, QByteArray data, int outputFormat,
                        AttachmentList attachments);
    bool sendMailAttachment(const PrtJob &job, AttachmentList attachments);

    // The printer access; owned by the caller (the transformation thread).
    void setPrinter(PrintToPrinter *printer) { mPrinter = printer; }
    PrintToPrinter *printer() const { return mPrinter; }

    // Wait of every SMTP step (5000 ms); tests shorten it.
    void setMailTimeout(int ms) { mMailTimeout = ms; }

    // Whether the process has a desktop to open stored PDFs on (a GUI application by default).
    using DesktopCheck = std::function<bool()>;
    static void setDesktopCheck(DesktopCheck check);

    // The base name of a job's result file: CPYTOFILE trimmed or the id text trimmed, with
    // ".pdf" for PDF results and ".txt" for raw data.
    static QString resultFileName(const PrtJob &job);

protected:
    // Called with the job whenever a step starts (the thread emits signChangePrtJobStatus).
    virtual void statusChanged(const PrtJob &job);

private:
    PrintToPrinter *mPrinter = nullptr;
    int mMailTimeout = 5000;
};
