// Screen XML from the host into the object parser, with the library's own creator (containers,
// sub-displays, controls, parameters), read through the system's one XML reader with the options
// and bounds of the screen conversation (a reply that cannot be read leaves nothing it built). Up to three replies separated by blank lines: the first
// builds a display, the later ones update it the way dynamic replies do (or feed its objects
// incrementally, when a reply's "SubDisplay" asks for it). Then the display is used the way a
// screen uses it: its return data and its print are written and every model cell is read (within
// a bound), before it is deleted.

#include "fuzzsupport.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "zavcommonobject.h"
#include "zavxmlreader.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDomDocument>
#include <QPointer>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// As the screen conversation reads a reply into its parser.
void parse(ObjectParser &parser, const QByteArray &xml)
{
    if (!ZAVXmlReader::read(&parser, xml).ok)
        parser.deleteRootObject();
}

// Reads every role of the model's cells, breadth first, at most limit cells in all.
void readModel(const QAbstractItemModel &model, int limit)
{
    static const int roles[] = {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole, Qt::BackgroundRole,
                                Qt::ForegroundRole, Qt::FontRole, Qt::TextAlignmentRole, Qt::UserRole};
    QList<QModelIndex> parents{QModelIndex()};
    qint64 seen = 0;
    for (int column = 0; column < qMin(model.columnCount(), 64); ++column)
        seen += model.headerData(column, Qt::Horizontal).toString().size();
    while (!parents.isEmpty() && limit > 0) {
        const QModelIndex parent = parents.takeFirst();
        const int rows = qMin(model.rowCount(parent), limit);
        const int columns = qMin(model.columnCount(parent), 64);
        for (int row = 0; row < rows && limit > 0; ++row) {
            for (int column = 0; column < columns && limit > 0; ++column, --limit) {
                const QModelIndex index = model.index(row, column, parent);
                for (int role : roles)
                    seen += model.data(index, role).toString().size();
                seen += int(model.flags(index));
                if (column == 0 && model.hasChildren(index))
                    parents << index;
            }
        }
    }
    (void)seen;
}

void useDisplay(QObject *display, ObjectSettings *settings)
{
    if (!display)
        return;
    QList<QObject *> objects = display->findChildren<QObject *>();
    objects.prepend(display);
    for (QObject *object : qAsConst(objects)) {
        if (auto *model = qobject_cast<QAbstractItemModel *>(object))
            readModel(*model, 2000);
    }
    if (auto *screenObject = dynamic_cast<ZAVCommonObject *>(display)) {
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("DataIn"));
        document.appendChild(root);
        QStringList errors;
        screenObject->appendObjectData(root, false, errors, settings, QStringLiteral("FUZZ"), nullptr);
        QDomDocument print;
        QDomElement body = print.createElement(QStringLiteral("body"));
        print.appendChild(body);
        screenObject->appendHtmlPrintData(body);
        (void)document.toByteArray().size();
    }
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
        QCoreApplication::processEvents();
        for (const QPointer<QObject> &display : qAsConst(displays))
            useDisplay(display.data(), &settings);
        for (const QPointer<QObject> &display : qAsConst(displays))
            delete display.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}

QT_WARNING_POP
