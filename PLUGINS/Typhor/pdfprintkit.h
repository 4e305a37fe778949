#pragma once
// The PDF print kit behind the printer access: printer and document handling of one print, and
// the spooler road for raw printer data. Calls return true (or a non-zero count) on success;
// the last error of the current print is read with errorCode and errorText.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

class PdfPrintKit
{
public:
    virtual ~PdfPrintKit() = default;

    // The kit's name for windows and log lines, its printers and its default renderer flags.
    virtual QString kitName() const = 0;
    virtual QStringList printers() = 0;
    virtual int defaultRendererOptions() const = 0;

    virtual void initialize() = 0;
    virtual void uninitialize() = 0;
    virtual void createObject() = 0;
    virtual void destroyObject() = 0;
    virtual bool openPrinter(const QByteArray &printer) = 0;
    virtual void setDataType(const QByteArray &type) = 0;
    virtual bool openMem(const QByteArray &pdf) = 0;
    virtual bool openFile(const QByteArray &path) = 0;
    virtual bool beginDocument(const QByteArray &name) = 0;
    virtual void setOptions(int flags) = 0;
    virtual void setDevMode(const QByteArray &devMode) = 0;
    virtual void setCopies(int copies) = 0;
    virtual void setDuplex(int duplex) = 0;
    virtual void setOrientation(int orientation) = 0;
    virtual void setRotateMode(int rotate) = 0;
    virtual void setFitPage(int fit) = 0;
    virtual void setPaperSize(int paperSize) = 0;
    virtual int pageCount() = 0;
    virtual bool printPage(int page) = 0;
    virtual bool endDocument() = 0;
    virtual bool closeDocument() = 0;
    virtual bool closePrinter() = 0;
    virtual int errorCode() = 0;
    virtual QByteArray errorText(int code) = 0;

    // The spooler road for raw data: one document holding pages of raw bytes.
    virtual bool rawOpenPrinter(const QByteArray &printer) = 0;
    virtual bool rawStartDocument(const QByteArray &name) = 0;
    virtual bool rawStartPage() = 0;
    virtual bool rawWrite(const QByteArray &data) = 0;
    virtual bool rawEndPage() = 0;
    virtual bool rawEndDocument() = 0;
    virtual void rawClosePrinter() = 0;
    // The spooler's last error as "%1 ID: %2", empty when there is none.
    virtual QString lastSpoolerErrorText() = 0;

    // The settings editor of the printer opened last, modal to parent: it starts from the block
    // handed over with setDevMode (or the printer's own settings) and returns true when the user
    // confirmed; the confirmed block is then read with getDevMode. A kit without one says no.
    virtual bool editDevMode(QWidget *parent)
    {
        Q_UNUSED(parent)
        return false;
    }
    virtual QByteArray getDevMode() { return QByteArray(); }
};
