// Screen XML from the host into the object parser, with the library's own creator (containers,
// sub-displays, controls, parameters). Up to three replies separated by blank lines: the first
// builds a display, the later ones update it the way dynamic replies do (or feed its objects
// incrementally, when a reply's "SubDisplay" asks for it). The display is deleted at the end.

#include "fuzzsupport.h"
#include "objectparser.h"
#include "objectsettings.h"

#include <QApplication>
#include <QPointer>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

void parse(ObjectParser &parser, const QByteArray &xml)
{
    QXmlSimpleReader reader;
    reader.setContentHandler(&parser);
    reader.setErrorHandler(&parser);
    QXmlInputSource source;
    source.setData(xml);
    reader.parse(&source, false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> replies = FuzzSupport::partsBetweenBlankLines(FuzzSupport::bytes(data, size), 3);
    QList<QPointer<QObject>> displays;
    {
        ObjectSettings settings;
        ObjectParser parser(&settings);
        parser.setSessionID(QStringLiteral("FUZZ"));
        for (int i = 0; i < replies.size(); ++i) {
            if (i == 1)
                parser.setState(ObjectParser::Dynamic);
            parser.setRootObject(nullptr);
            parse(parser, replies.at(i));
            displays << parser.getRootObject() << settings.getRootObject();
        }
        parser.removeState(ObjectParser::Dynamic);
        for (const QPointer<QObject> &display : qAsConst(displays))
            delete display.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}

QT_WARNING_POP
