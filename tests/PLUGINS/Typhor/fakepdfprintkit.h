/*
 * Takes the place of a real print kit, so a test can follow a print run without a printer or
 * spooler. The code under test drives it through the PdfPrintKit interface; each printing step
 * goes through log(), which notes it in calls and decides whether it succeeds. The test sets the
 * answers beforehand and reads calls and written afterwards.
 */
#pragma once
// A print kit that records every call in order and fails the calls named in failing.

#include "pdfprintkit.h"

#include <QStringList>

class FakePdfPrintKit : public PdfPrintKit
{
public:
    QStringList calls;
    // Names without arguments: "openPrinter" makes opening fail whatever the printer. An entry for
    // a call that returns nothing, such as setCopies, has no effect.
    QStringList failing;
    int pages = 2;
    int code = 7;
    QByteArray text = "kit says no";
    QList<QByteArray> written;
    QStringList printerNames{QStringLiteral("P1")};
    // The printer-settings editor: its answer and the block it confirms.
    bool editorConfirms = true;
    QByteArray editedDevMode = "edited";

    QString kitName() const override { return QStringLiteral("Fake"); }
    QStringList printers() override { return printerNames; }
    int defaultRendererOptions() const override { return 0x284; }

    void initialize() override { log("initialize"); }
    void uninitialize() override { log("uninitialize"); }
    void createObject() override { log("createObject"); }
    void destroyObject() override { log("destroyObject"); }
    bool openPrinter(const QByteArray &printer) override { return log("openPrinter", printer); }
    void setDataType(const QByteArray &type) override { log("setDataType", type); }
    bool openMem(const QByteArray &pdf) override { return log("openMem", pdf); }
    bool openFile(const QByteArray &path) override { return log("openFile", path); }
    bool beginDocument(const QByteArray &name) override { return log("beginDocument", name); }
    void setOptions(int flags) override { log("setOptions", QByteArray::number(flags)); }
    void setDevMode(const QByteArray &devMode) override { log("setDevMode", devMode); }
    void setCopies(int v) override { log("setCopies", QByteArray::number(v)); }
    void setDuplex(int v) override { log("setDuplex", QByteArray::number(v)); }
    void setOrientation(int v) override { log("setOrientation", QByteArray::number(v)); }
    void setRotateMode(int v) override { log("setRotateMode", QByteArray::number(v)); }
    void setFitPage(int v) override { log("setFitPage", QByteArray::number(v)); }
    void setPaperSize(int v) override { log("setPaperSize", QByteArray::number(v)); }
    int pageCount() override { log("pageCount"); return pages; }
    bool printPage(int page) override { return log("printPage", QByteArray::number(page)); }
    bool endDocument() override { return log("endDocument"); }
    bool closeDocument() override { return log("closeDocument"); }
    bool closePrinter() override { return log("closePrinter"); }
    // The questions about errors are answered but not recorded, so asking for them does not
    // disturb a comparison of calls.
    int errorCode() override { return code; }
    QByteArray errorText(int) override { return text; }

    bool rawOpenPrinter(const QByteArray &printer) override { return log("rawOpenPrinter", printer); }
    bool rawStartDocument(const QByteArray &name) override { return log("rawStartDocument", name); }
    bool rawStartPage() override { return log("rawStartPage"); }
    bool rawWrite(const QByteArray &data) override
    {
        // Stored before the result is decided, so a rawWrite that is made to fail leaves its data
        // here too.
        written << data;
        return log("rawWrite");
    }
    bool rawEndPage() override { return log("rawEndPage"); }
    bool rawEndDocument() override { return log("rawEndDocument"); }
    void rawClosePrinter() override { log("rawClosePrinter"); }
    QString lastSpoolerErrorText() override { return QStringLiteral("spooler says no ID: 5"); }
    // log() comes first, so the call is recorded even when the editor is set to decline. The
    // result is false in either case: the call is named in failing, or the user does not confirm.
    bool editDevMode(QWidget *) override { return log("editDevMode") && editorConfirms; }
    QByteArray getDevMode() override
    {
        log("getDevMode");
        return editedDevMode;
    }

private:
    // A null argument means that there is none and gives the bare name, while an empty one that is
    // not null gives empty parentheses: "endDocument" against "setDevMode()". Copies of 2 are
    // recorded as "setCopies(2)". The result depends on the name alone.
    bool log(const char *call, const QByteArray &arg = QByteArray())
    {
        const QString name = QString::fromLatin1(call);
        calls << (arg.isNull() ? name : name + QLatin1Char('(') + QString::fromLatin1(arg) + QLatin1Char(')'));
        return !failing.contains(name);
    }
};
