#pragma once
// The tab widget of host screens ("TabWidget"). At the element's end it adopts its "TabPage"
// children as tabs (a page marked removed is left out of the tabs but keeps its place in the page
// list), colours a tab's caption after the page's style sheet and shows the tab the host chose
// ("activeIndex", counted from 1).
//
// Return data: every page's, or with "activeDataOnly" only the page last shown. With "auto" a
// tab change by the user asks for a display; the data sent for that request carry no page data,
// only the new tab number under the widget's field name. Once sent, the widget returns its pages'
// data again. The current tab is kept per display in the screen's object settings.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QTabWidget>

#include <memory>

class ZAVTabPage;
class ZAVTabWidgetPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVTabWidget : public QTabWidget, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QTabWidget)

    explicit ZAVTabWidget(QWidget *parent = nullptr);
    ~ZAVTabWidget() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;
    void saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName) override;
    void restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                               const QString &formatName) override;

    // The adopted pages in the order they were added, removed ones included.
    QList<ZAVTabPage *> getPages() const;
    // 0-based once the element has ended (before: the attribute, counted from 1).
    int getActiveIndex() const;
    // The tab whose page returns data with "activeDataOnly".
    int getLastIndex() const;
    bool isActiveDataOnly() const;
    bool isAuto() const;
    // Set while the data of a request that a tab change asked for are still to be collected.
    bool isRequestTriggered() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void slotSetEnabled();
    void slotSetDisabled();
    void slotSetCurrentTabByName(const QString &name);
    void slotCurrentChanged(int index);
    void slotInvertBlinkProperty();

private:
    const std::unique_ptr<ZAVTabWidgetPrivate> d;
};
