// A display telegram of the host read the way the GUI session reads it: the system's XML reader,
// its bounds counted as it reads, driving an object parser with the session's creator of screen
// widgets. Up to two telegrams separated by a blank line: the second one is laid over the
// display of the first as a dynamic display is. Then the display is deleted, as the session
// deletes a display it replaces.

#include "fuzzsupport.h"
#include "guiobjectcreator.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "zavxmlreader.h"

#include <QApplication>
#include <QPointer>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QApplication>();
    // One creator for the process, registered the way the session registers it.
    static GuiObjectCreator *const creator = new GuiObjectCreator();
    ObjectParser::addObjectCreateInterface(creator, QString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> telegrams = FuzzSupport::partsBetweenBlankLines(FuzzSupport::bytes(data, size), 2);
    QList<QPointer<QObject>> displays;
    {
        ObjectSettings settings;
        ObjectParser parser(&settings);
        parser.setSessionID(QStringLiteral("FUZZ"));
        settings.setEventFilterHash(&parser.getEventFilterList());
        for (int i = 0; i < telegrams.size(); ++i) {
            if (i == 1)
                parser.setState(ObjectParser::Dynamic);
            else
                parser.setRootObject(nullptr);
            ZAVXmlReader::read(&parser, telegrams.at(i));
            displays << parser.getRootObject() << settings.getRootObject();
        }
        parser.removeState(ObjectParser::Dynamic);
        QCoreApplication::processEvents();
        for (const QPointer<QObject> &display : qAsConst(displays))
            delete display.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}

QT_WARNING_POP
