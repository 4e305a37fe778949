#pragma once
// The frame that carries a host list: made for the screen elements "Table" and "Table4", it
// constructs one ZAVTableView and passes the element, its children and its text on to it.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QFrame>

class ZAVTableView;

class ZAVWIDGETPARSER_EXPORT ZAVTableFrame : public QFrame, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QFrame)

    explicit ZAVTableFrame(QWidget *parent = nullptr);
    ~ZAVTableFrame() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;
    void setNodeName(const QString &nodeName) override;
    void setNamespace(const QString &nameSpace) override;
    void setSessionID(const QString &sessionId) override;

    // The table's font, which the frame takes too.
    void setTableFont(const QFont &font);
    ZAVTableView *getTableView() const;

public slots:
    void updateStatusBarMessage(int count, bool memoryLow);

private:
    ZAVTableView *const mTable;
};
