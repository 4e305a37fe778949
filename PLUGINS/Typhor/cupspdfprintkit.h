#pragma once
// The PDF print kit on CUPS: printers are the CUPS destinations; a document is checked and its
// pages counted with qpdf; the printed pages go out at the end of the document as one CUPS job
// streamed from memory. Raw data goes out as one raw CUPS job. Errors are CUPS's last error.

#include "pdfprintkit.h"

#include <QSet>

class CupsPdfPrintKit : public PdfPrintKit
{
public:
    CupsPdfPrintKit();
    ~CupsPdfPrintKit() override;

    QString kitName() const override;
    QStringList printers() override;
    int defaultRendererOptions() const override { return 0x284; }

    void initialize() override;
    void uninitialize() override;
    void createObject() override;
    void destroyObject() override;
    bool openPrinter(const QByteArray &printer) override;
    void setDataType(const QByteArray &type) override;
    bool openMem(const QByteArray &pdf) override;
    bool openFile(const QByteArray &path) override;
    bool beginDocument(const QByteArray &name) override;
    void setOptions(int flags) override;
    void setDevMode(const QByteArray &devMode) override;
    void setCopies(int copies) override;
    void setDuplex(int duplex) override;
    void setOrientation(int orientation) override;
    void setRotateMode(int rotate) override;
    void setFitPage(int fit) override;
    void setPaperSize(int paperSize) override;
    int pageCount() override;
    bool printPage(int page) override;
    bool endDocument() override;
    bool closeDocument() override;
    bool closePrinter() override;
    int errorCode() override;
    QByteArray errorText(int code) override;

    bool rawOpenPrinter(const QByteArray &printer) override;
    bool rawStartDocument(const QByteArray &name) override;
    bool rawStartPage() override;
    bool rawWrite(const QByteArray &data) override;
    bool rawEndPage() override;
    bool rawEndDocument() override;
    void rawClosePrinter() override;
    QString lastSpoolerErrorText() override;
    // A small dialog of the common CUPS options (media, sides, orientation); the block is CUPS
    // option text ("media=A4 sides=two-sided-long-edge").
    bool editDevMode(QWidget *parent) override;
    QByteArray getDevMode() override;

    // The CUPS options of the print in progress, as "name=value" texts.
    QStringList options() const;

private:
    bool printerExists(const QByteArray &printer);
    bool openDocument(const QByteArray &pdf);
    void setOption(const QByteArray &name, const QByteArray &value);
    void setOwnError(int code, const QByteArray &text);

    struct Option {
        QByteArray name;
        QByteArray value;
    };
    QList<Option> mOptions;
    QByteArray mPrinter;
    QByteArray mDocumentName;
    QByteArray mPdf;
    QByteArray mDataType;
    int mRendererOptions = 0x284;
    int mPages = 0;
    QSet<int> mPrinted;
    bool mBegun = false;
    int mJobId = 0;
    int mOwnCode = 0;
    QByteArray mOwnText;
    QByteArray mEditedDevMode;
    bool mRotateLogged = false;
};
