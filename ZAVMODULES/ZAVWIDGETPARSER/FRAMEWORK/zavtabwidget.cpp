/*
 * Turns parsed pages into tabs and decides which page data go back to the host. Attributes are
 * read first, finishElement then adopts the pages and selects the start tab, and only after that
 * are tab changes watched. With automatic requests, slotCurrentChanged sets a pending mark and
 * emits the request, and the next appendObjectData consumes the mark and sends the tab number
 * instead of page data. The active and last index differ only while such a change is pending, once
 * the element has ended.
 */
#include "zavtabwidget.h"

#include "zavcontainer_p.h"
#include "zavtabpage.h"

#include "objectsettings.h"
#include "zavxml.h"

#include <QPointer>
#include <QRegExp>
#include <QTabBar>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ZAVWidgetParserInternal;

namespace {

const char *const kTransparentProperty = "VOG:DontSetTransparentForMouseEvents";
const QString kCurrentIndex = QStringLiteral("CurrentIndex");

} // namespace

class ZAVTabWidgetPrivate
{
public:
    // Guarded pointers, because a page can be destroyed while the list still names it; the loops
    // over the list skip null entries.
    QList<QPointer<ZAVTabPage>> pages;
    // Counted from 1 as long as it holds the attribute, from 0 after finishElement has replaced it
    // with the current tab.
    int activeIndex = 0;
    int lastIndex = 0;
    bool activeDataOnly = false;
    bool autoRequest = false;
    bool requestTriggered = false;
};

ZAVTabWidget::ZAVTabWidget(QWidget *parent) : QTabWidget(parent), d(new ZAVTabWidgetPrivate)
{
    connect(this, qOverload<>(&ZAVTabWidget::triggerDisplayRequest), this,
            [this]() { emit triggerDisplayRequest(ZAVCommonObject::NormalRequest); });
}

ZAVTabWidget::~ZAVTabWidget() = default;

void ZAVTabWidget::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    ZAVXml::getAttribute(QStringLiteral("activeIndex"), attributes, d->activeIndex);
    ZAVXml::getAttribute(QStringLiteral("auto"), attributes, d->autoRequest);
    ZAVXml::getAttribute(QStringLiteral("activeDataOnly"), attributes, d->activeDataOnly);
}

void ZAVTabWidget::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVTabWidget::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                    QString sessionId, QObject *requester)
{
    // Remembered in a local because the mark is cleared below but still decides at the end whether
    // the tab number is written.
    const bool triggered = d->requestTriggered;
    // The tab change is on its way with these data; later sends return the pages' data again.
    if (triggered) {
        d->requestTriggered = false;
        // The new tab counts as the last shown one from here on, so the next collection with
        // activeDataOnly asks its page.
        d->lastIndex = d->activeIndex;
    } else {
        for (const QPointer<ZAVTabPage> &page : qAsConst(d->pages)) {
            if (!page)
                continue;
            // Compares tab positions, not places in the page list. With three pages of which the
            // second is removed, the third has list place 2 but tab index 1.
            if (d->activeDataOnly && indexOf(page) != d->lastIndex)
                continue;
            // The first page that refuses ends the collection; later pages are not asked.
            if (!page->appendObjectData(node, flag, errors, settings, sessionId, requester))
                return false;
        }
    }

    const QString field = getReturnFieldName();
    const QString format = getReturnFormatName();
    if (triggered && !field.isEmpty() && !format.isEmpty()) {
        QDomElement record = ZAVXml::createElementOnce(node, format);
        // The host counts tabs from 1, so the tab with index 2 is sent as "3".
        ZAVXml::appendValue(record, field, QString::number(d->activeIndex + 1));
    }
    return true;
}

void ZAVTabWidget::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    tabBar()->setProperty(kTransparentProperty, true);
    if (QObject *stack = findChild<QObject *>(QStringLiteral("qt_tabwidget_stackedwidget")))
        stack->setProperty(kTransparentProperty, true);

    static const QRegExp colorPattern(
        QStringLiteral("color:[ ]*rgba\\((\\d*)[, ]*(\\d*)[, ]*(\\d*)[, ]*(\\d*)\\)"), Qt::CaseSensitive);
    // Iterates over a copy of the child list, because addTab moves each page to the internal
    // stacked widget and so changes the list.
    const QObjectList kids = children();
    for (QObject *child : kids) {
        auto *page = qobject_cast<ZAVTabPage *>(child);
        if (!page)
            continue;
        d->pages << page;
        const int index = addTab(page, page->getText());
        // Matching stores its captures in the expression object, so each page works on a copy of
        // the shared static pattern.
        QRegExp pattern(colorPattern);
        if (pattern.indexIn(page->styleSheet()) >= 0) {
            // A style sheet with "color: rgba(255, 0, 0, 255)" gives the captures 255, 0, 0 and
            // 255, an opaque red caption.
            const QColor color(pattern.cap(1).toInt(), pattern.cap(2).toInt(), pattern.cap(3).toInt(),
                               pattern.cap(4).toInt());
            tabBar()->setTabTextColor(index, color);
        }
        // removeTab does not delete the page, so it stays in the page list while its contents are
        // scheduled for deletion. The next page added takes over the freed tab index.
        if (page->isRemoved()) {
            removeTab(index);
            const QList<QObject *> descendants = page->findChildren<QObject *>();
            for (QObject *descendant : descendants)
                descendant->deleteLater();
        }
    }

    // A tab named by the host takes precedence over a remembered one, so the stored index is
    // dropped.
    if (d->activeIndex > 0 && settings)
        settings->remove(objectName(), kCurrentIndex);
    // With five tabs, attribute 3 selects index 2, while 0 or 6 falls back to the first tab.
    if (d->activeIndex < 1 || d->activeIndex > count())
        setCurrentIndex(0);
    else
        setCurrentIndex(d->activeIndex - 1);
    d->activeIndex = currentIndex();
    d->lastIndex = currentIndex();
    // Connected only after the start tab is set, so that this selection does not count as a tab
    // change and trigger a request.
    connect(this, &QTabWidget::currentChanged, this, &ZAVTabWidget::slotCurrentChanged, Qt::UniqueConnection);
}

void ZAVTabWidget::slotCurrentChanged(int index)
{
    d->activeIndex = index;
    // Without automatic requests the change is complete at once. Otherwise lastIndex keeps the tab
    // being left until the data are collected.
    if (!d->autoRequest) {
        d->lastIndex = index;
        return;
    }
    // The mark must be set before the signal, since a directly connected receiver may collect the
    // data during the emit.
    d->requestTriggered = true;
    emit triggerDisplayRequest(ZAVCommonObject::NormalRequest);
}

void ZAVTabWidget::cleanupObject()
{
    handOnCleanup(this);
    // Adopted pages are children of the internal stacked widget and no longer direct children of
    // this one, so they are cleaned up through the list.
    for (const QPointer<ZAVTabPage> &page : qAsConst(d->pages)) {
        if (page)
            page->cleanupObject();
    }
}

void ZAVTabWidget::saveObjectSettings(ObjectSettings *settings, const QString &displayName,
                                      const QString &formatName)
{
    if (settings)
        settings->save(displayName, formatName, objectName(), kCurrentIndex, currentIndex());
    handOnSave(this, settings, displayName, formatName);
}

void ZAVTabWidget::restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                                         const QString &formatName)
{
    if (settings) {
        const int index = settings->restore(displayName, formatName, objectName(), kCurrentIndex, false, -1).toInt();
        if (index > -1) {
            setCurrentIndex(index);
            // Read back instead of taking the stored number, because setCurrentIndex ignores an
            // index for which there is no tab.
            d->activeIndex = currentIndex();
            d->lastIndex = currentIndex();
        }
    }
    handOnRestore(this, settings, displayName, formatName);
}

QList<ZAVTabPage *> ZAVTabWidget::getPages() const
{
    QList<ZAVTabPage *> out;
    for (const QPointer<ZAVTabPage> &page : qAsConst(d->pages)) {
        if (page)
            out << page.data();
    }
    return out;
}

int ZAVTabWidget::getActiveIndex() const
{
    return d->activeIndex;
}

int ZAVTabWidget::getLastIndex() const
{
    return d->lastIndex;
}

bool ZAVTabWidget::isActiveDataOnly() const
{
    return d->activeDataOnly;
}

bool ZAVTabWidget::isAuto() const
{
    return d->autoRequest;
}

bool ZAVTabWidget::isRequestTriggered() const
{
    return d->requestTriggered;
}

void ZAVTabWidget::slotSetEnabled()
{
    setEnabled(true);
}

void ZAVTabWidget::slotSetDisabled()
{
    setEnabled(false);
}

void ZAVTabWidget::slotSetCurrentTabByName(const QString &name)
{
    // Pages of nested tab widgets are theirs to show; this widget switches only its own tabs.
    const QList<ZAVTabPage *> matches = findChildren<ZAVTabPage *>(name);
    for (ZAVTabPage *page : matches) {
        const int index = indexOf(page);
        if (index >= 0)
            setCurrentIndex(index);
    }
}

void ZAVTabWidget::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

QT_WARNING_POP

