#pragma once
// The splitter of host screens ("layout" "hs"/"hSplitter" side by side, "vs"/"vSplitter" one
// above the other). Unlike the other layouts it is a widget that fills its container and takes
// the container's children as its panes; it is also a screen object that hands return data,
// clean-up and object settings on to the panes. The pane sizes are kept per display in the
// screen's object settings ("splitterPosition"); a kept block never turns the splitter. With
// "fullscreen" naming one pane, every other pane is hidden.

#include "zavwidgetparser_export.h"

#include "zavcommonobject.h"
#include "zavstructureobject.h"

#include <QSplitter>

class ZAVWIDGETPARSER_EXPORT ZAVSplitterLayout : public QSplitter, public ZAVStructureObject, public ZAVCommonObject
{
    Q_OBJECT

public:
    ZAVSplitterLayout(const QXmlAttributes &attributes, Qt::Orientation orientation, QWidget *container);
    ~ZAVSplitterLayout() override;

    void analyzeChildObject(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId, QObject *child) override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void cleanupObject() override;
    void saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName) override;
    void restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                               const QString &formatName) override;

private:
    // The first pane of that name.
    QWidget *findPane(const QString &name) const;
    // The panes that are screen objects, in pane order. Qt keeps a splitter's child list in
    // stacking order, not in pane order, so the panes are walked by their index.
    QList<ZAVCommonObject *> screenPanes() const;
    QString settingsName() const;
};
