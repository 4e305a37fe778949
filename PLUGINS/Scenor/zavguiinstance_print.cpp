// Printing the display a GUI session shows last: an XHTML document of the display, printed on the
// default printer, on a chosen printer or through the print preview.

#include "zavguiinstance.h"
#include "zavguiinstance_p.h"

#include "logmodule.h"
#include "scenor.h"
#include "widgetstorage.h"
#include "zavcommonobject.h"
#include "zavconfig.h"
#include "zavsubdisplay.h"
#include "zavxml.h"

#include <QApplication>
#include <QDomDocument>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>

namespace {

// The three rules take away the facing borders of elements with the ids left, middle and right, so
// that three cells side by side print as one frame without inner vertical lines.
const char kPrintStyleSheet[] = "#left\n{\n  border-right-style:none;\n}\n#middle\n{\n  border-right-style:none;\n"
                                "  border-left-style:none;\n}\n#right\n{\n  border-left-style:none;\n}\n";

void setPrintMargins(QPrinter *printer, qreal left, qreal top, qreal right, qreal bottom)
{
    printer->setPageMargins(QMarginsF(left, top, right, bottom), QPageLayout::Millimeter);
}

} // namespace

// Builds the XHTML from the widget of the last window on the stack. Without a window, or when its
// widget is no ZAVSubDisplay, the result is a null document; its toString() is empty, so the
// callers then go on with an empty text instead of failing.
QDomDocument ZAVGUIInstance::createPrintDocument()
{
    if (d->windows.isEmpty() || !d->windows.last())
        return QDomDocument();
    auto *display = qobject_cast<ZAVSubDisplay *>(d->windows.last()->getWidget());
    if (!display)
        return QDomDocument();
    QString title = display->getTitle();
    if (title.isEmpty())
        title = display->windowTitle();

    QDomDocument document = ZAVXml::createDomDocument(QStringLiteral("xhtml"), QStringLiteral("xhtml"), QStringLiteral("utf-8"));
    QDomElement root = document.documentElement();
    root.setAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/1999/xhtml"));
    QDomElement head = document.createElement(QStringLiteral("head"));
    root.appendChild(head);
    QDomElement meta = document.createElement(QStringLiteral("meta"));
    meta.setAttribute(QStringLiteral("Content"), QStringLiteral("Text/html"));
    meta.setAttribute(QStringLiteral("charset"), QStringLiteral("UTF-8"));
    head.appendChild(meta);
    QDomElement titleElement = document.createElement(QStringLiteral("title"));
    titleElement.appendChild(document.createTextNode(title));
    head.appendChild(titleElement);
    QDomElement style = document.createElement(QStringLiteral("style"));
    style.setAttribute(QStringLiteral("type"), QStringLiteral("text/css"));
    style.appendChild(document.createTextNode(QLatin1String(kPrintStyleSheet)));
    head.appendChild(style);

    QDomElement body = document.createElement(QStringLiteral("body"));
    root.appendChild(body);
    QDomElement heading = document.createElement(QStringLiteral("h1"));
    heading.setAttribute(QStringLiteral("align"), QStringLiteral("center"));
    heading.appendChild(document.createTextNode(title));
    body.appendChild(heading);
    body.appendChild(document.createElement(QStringLiteral("br")));
    // Only direct children are asked, in the order of children(), which is therefore the order on
    // paper. A child takes part when it is also a ZAVCommonObject, and it adds its own markup to
    // the body.
    for (QObject *child : display->children()) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            object->appendHtmlPrintData(body);
    }
    return document;
}

// The document is built at the moment of the call and laid out by QTextDocument for the given
// printer. Margins are not touched here, so the caller has to set them first.
void ZAVGUIInstance::printDocumentOn(QPrinter *printer)
{
    if (!printer)
        return;
    QTextDocument text;
    text.setHtml(createPrintDocument().toString(1));
    text.print(printer);
}

void ZAVGUIInstance::printDefaultPrinter()
{
    QPrinter printer(QPrinter::ScreenResolution);
    setPrintMargins(&printer, 15, 23, 15, 23);
    printDocumentOn(&printer);
}

void ZAVGUIInstance::printChoosePrinter()
{
    QPrinter printer(QPrinter::ScreenResolution);
    setPrintMargins(&printer, 15, 23, 15, 23);
    QTextEdit editor;
    // The text is taken over before the dialog opens. A display change while the dialog waits does
    // not alter what is printed on acceptance.
    editor.setHtml(createPrintDocument().toString(1));
    auto *dialog = new QPrintDialog(&printer, nullptr);
    dialog->setObjectName(QStringLiteral("PrintDialog"));
    if (dialog->exec() == QDialog::Accepted)
        editor.document()->print(&printer);
    dialog->deleteLater();
}

void ZAVGUIInstance::printPreview()
{
    std::unique_ptr<QPrinter> printer(new QPrinter(QPrinter::ScreenResolution));
    if (printer->isValid()) {
        ZAVLOG(DEBUG, d->sessionId) << "Using default printer " << printer->printerName()
                                    << " to display the print preview dialog.";
    } else {
        // The printer made without a name stands for the default one and is not usable, so the
        // others are tried in turn and the first valid one is kept. The default name is skipped
        // because it has just failed.
        printer.reset();
        const QString defaultName = QPrinterInfo::defaultPrinterName();
        for (const QPrinterInfo &info : QPrinterInfo::availablePrinters()) {
            if (info.isNull() || info.printerName() == defaultName)
                continue;
            std::unique_ptr<QPrinter> candidate(new QPrinter(info, QPrinter::ScreenResolution));
            if (candidate->isValid()) {
                printer = std::move(candidate);
                break;
            }
        }
        if (printer)
            ZAVLOG(DEBUG, d->sessionId) << "Using printer " << printer->printerName()
                                        << " to display the print preview dialog.";
        else
            ZAVLOG(ERROR, d->sessionId) << "No valid printer available. Print preview dialog may not be displayed correctly.";
    }
    // With no valid printer at hand the dialog is made by the constructor without one and brings
    // its own printer, so the preview still opens.
    auto *dialog = printer ? new QPrintPreviewDialog(printer.get(), QApplication::activeWindow(),
                                                     Qt::Dialog | Qt::WindowMaximizeButtonHint)
                           : new QPrintPreviewDialog(QApplication::activeWindow(), Qt::Dialog | Qt::WindowMaximizeButtonHint);
    dialog->setObjectName(QStringLiteral("PrintPreviewDialog"));
    dialog->resize(800, 600);
    ZAVConfig *config = Scenor::instanceConfig();
    // The size set above is what remains when no geometry is stored, because restoreGeometry()
    // refuses empty data and changes nothing.
    if (config)
        dialog->restoreGeometry(config->valueDefault(QStringLiteral("Appearance/PrintDialog/Geometry")).toByteArray());
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, &ZAVGUIInstance::printPreviewWindow);
    // exec() runs a nested event loop in which this instance may be deleted. After it, no member
    // may be used unless the guard still holds.
    QPointer<ZAVGUIInstance> self(this);
    dialog->exec();
    if (self && config)
        config->setDefaultValue(QStringLiteral("Appearance/PrintDialog/Geometry"), dialog->saveGeometry());
    dialog->deleteLater();
}

// Runs at each paint request of the preview, so the document is built anew and the 15 mm margins
// are set again each time, also after the user changed the page setup in the dialog.
void ZAVGUIInstance::printPreviewWindow(QPrinter *printer)
{
    if (!printer)
        return;
    setPrintMargins(printer, 15, 15, 15, 15);
    printDocumentOn(printer);
}
