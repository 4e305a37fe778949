/*
 * Wraps one table view in a frame and lets the pair act as a single screen object. XML attributes,
 * text, object data and the end of an element are forwarded to the table, while the frame itself
 * takes just the position and size of its own element. Node name, namespace and session id are set
 * on both objects, so that they agree on which element they stand for.
 */
#include "zavtableframe.h"

#include "zavtableview.h"

#include <QHash>
#include <QStringList>
#include <QXmlAttributes>


// The table is created as a child of the frame, so Qt deletes it with the frame and the constant
// pointer stays valid for the frame's lifetime.
ZAVTableFrame::ZAVTableFrame(QWidget *parent)
    : QFrame(parent)
    , mTable(new ZAVTableView(this))
{
    mTable->setTableFont(font());
    connect(mTable, &ZAVTableView::signalUpdateStatusBarMessage, this, &ZAVTableFrame::updateStatusBarMessage);
}

ZAVTableFrame::~ZAVTableFrame() = default;

void ZAVTableFrame::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                       ObjectSettings *settings, const QString &sessionId)
{
    // The frame takes the place of the element in the display: it keeps the geometry, the table
    // reads everything.
    if (nodeName == getNodeName()) {
        // Of an element with x="2", w="40" and a font attribute, the frame interprets x and w, and
        // the table below receives the three of them.
        static const QStringList geometryKeys{QStringLiteral("x"),  QStringLiteral("y"),  QStringLiteral("w"),
                                              QStringLiteral("h"),  QStringLiteral("hl"), QStringLiteral("hr"),
                                              QStringLiteral("vt"), QStringLiteral("vb"), QStringLiteral("pt")};
        QHash<QString, QString> geometry;
        for (const QString &key : geometryKeys) {
            // index gives -1 for a missing attribute. Such a key is left out rather than passed as
            // an empty text, so the frame can tell absent from empty.
            const int index = attributes.index(key);
            if (index >= 0)
                geometry.insert(key, attributes.value(index));
        }
        ZAVObject::interpretXMLAttributes(geometry, settings, sessionId);
    }
    // Runs for child elements too; their attributes do not touch the frame's geometry.
    mTable->applyXMLAttributes(nodeName, attributes, settings, sessionId);
}

void ZAVTableFrame::applyXMLCharacters(const QString &nodeName, const QString &characters,
                                       ObjectSettings *settings, const QString &sessionId)
{
    mTable->applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVTableFrame::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                     QString sessionId, QObject *requester)
{
    // The table's result is returned unchanged, and it is handed the caller's error list itself.
    return mTable->appendObjectData(node, flag, errors, settings, sessionId, requester);
}

void ZAVTableFrame::finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId)
{
    mTable->finishElement(nodeName, settings, sessionId);
}

QSet<QString> ZAVTableFrame::getObjectNodeNames()
{
    // The names come from the table because it is the one that handles the child elements.
    return mTable->getObjectNodeNames();
}

void ZAVTableFrame::setNodeName(const QString &nodeName)
{
    // applyXMLAttributes compares against the frame's own node name, so this has to be set before
    // the attributes of the element arrive; otherwise the frame would not take its geometry.
    ZAVObject::setNodeName(nodeName);
    mTable->setNodeName(nodeName);
}

void ZAVTableFrame::setNamespace(const QString &nameSpace)
{
    ZAVObject::setNamespace(nameSpace);
    mTable->setNamespace(nameSpace);
}

void ZAVTableFrame::setSessionID(const QString &sessionId)
{
    ZAVObject::setSessionID(sessionId);
    mTable->setSessionID(sessionId);
}

void ZAVTableFrame::setTableFont(const QFont &font)
{
    mTable->setTableFont(font);
    QFrame::setFont(font);
}

ZAVTableView *ZAVTableFrame::getTableView() const
{
    return mTable;
}

// The status line of the frame comes with the graphic widgets.
void ZAVTableFrame::updateStatusBarMessage(int count, bool memoryLow)
{
    Q_UNUSED(count)
    Q_UNUSED(memoryLow)
}
