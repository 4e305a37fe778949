/*
 * Builds a two-column tree from the title and entry nodes of a screen description and reports
 * clicks as display requests. Column 0 shows the text; column 1 is hidden and carries the value
 * that goes into the return data. Nodes must arrive in document order, because each entry is
 * placed relative to the one before it, and finishElement() must follow them to connect the
 * signals and set the opening state. mCurrentItem has two roles: the last entry placed while
 * building, and the entry last clicked afterwards.
 */
#include "zavbuttontree.h"

#include "zavxml.h"

#include <QDomNode>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

ZAVButtonTreeHeader::ZAVButtonTreeHeader(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
}

void ZAVButtonTreeHeader::enterEvent(QEvent *event)
{
    QHeaderView::enterEvent(event);
    emit signalHeaderEntered();
}

void ZAVButtonTreeHeader::leaveEvent(QEvent *event)
{
    QHeaderView::leaveEvent(event);
    emit signalHeaderLeaved();
}

ZAVButtonTree::ZAVButtonTree(QWidget *parent) : QTreeWidget(parent)
{
    auto *header = new ZAVButtonTreeHeader(Qt::Horizontal, this);
    setHeader(header);
    setColumnCount(2);
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionsMovable(false);
    // A header view made by hand is not clickable by default, and sectionClicked, which reports
    // clicks on the title, would then not be emitted.
    header->setSectionsClickable(true);
    setRootIsDecorated(false);
    setHeaderHidden(true);
}

ZAVButtonTree::~ZAVButtonTree() = default;

void ZAVButtonTree::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                       ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == getNodeName()) {
        ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
        int types = 0;
        if (ZAVXml::getAttribute(QStringLiteral("expandTypes"), attributes, types))
            mExpandTypes = types;
        bool decorated = false;
        if (ZAVXml::getAttribute(QStringLiteral("RootDecorated"), attributes, decorated))
            setRootIsDecorated(decorated);
        return;
    }
    if (nodeName == QLatin1String("H")) {
        auto *entry = new QTreeWidgetItem;
        applyEntryAttributes(entry, attributes);
        setHeaderItem(entry); // the tree deletes the previous header item
        // The constructor hides the header, so it appears only for trees that have a title.
        setHeaderHidden(false);
        return;
    }
    if (nodeName == QLatin1String("I"))
        placeItem(attributes);
}

// Turns the flat sequence of levels into nesting. The first level seen becomes the base: levels 2,
// 3, 4, 3 have depths 0, 1, 2, 1, so the last entry becomes a sibling of the second.
void ZAVButtonTree::placeItem(const QXmlAttributes &attributes)
{
    int level = 0;
    ZAVXml::getAttribute(QStringLiteral("level"), attributes, level);
    if (mBaseLevel < 0)
        mBaseLevel = level;
    const int depth = level - mBaseLevel;

    QTreeWidgetItem *entry = nullptr;
    if (depth <= 0) {
        // A level above the first item's counts as top level too.
        entry = new QTreeWidgetItem(this);
    } else if (!mCurrentItem) {
        // The base level outlives finishElement() but the current item does not, so a nested entry
        // that arrives before a new top-level one has no parent and is dropped.
        return;
    } else if (depth > mCurrentDepth) {
        // A jump of several levels still nests only one step below the previous entry.
        entry = new QTreeWidgetItem(mCurrentItem);
    } else {
        QTreeWidgetItem *parentEntry = mCurrentItem;
        // Climbs until the entry is shallower than the new one. From depth 2 to a new depth of 1
        // it takes two steps, ending at depth 0. The parent() test stops at the top level where
        // skipped levels made the count larger than the real nesting.
        while (mCurrentDepth >= depth && parentEntry->parent()) {
            parentEntry = parentEntry->parent();
            --mCurrentDepth;
        }
        entry = new QTreeWidgetItem(parentEntry);
    }
    applyEntryAttributes(entry, attributes);
    mCurrentItem = entry;
    // Clamped to 0 so that a following entry of depth 1 still nests under this one.
    mCurrentDepth = depth < 0 ? 0 : depth;
}

void ZAVButtonTree::applyEntryAttributes(QTreeWidgetItem *entry, const QXmlAttributes &attributes)
{
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, text))
        entry->setText(0, text);
    QString value;
    if (ZAVXml::getAttribute(QStringLiteral("buttonValue"), attributes, value))
        entry->setText(1, value);
    QString tip;
    if (ZAVXml::getAttribute(QStringLiteral("toolTip"), attributes, tip) && !tip.isEmpty())
        entry->setToolTip(0, tip);
    Qt::Alignment horizontal = Qt::AlignLeft;
    QString align;
    if (ZAVXml::getAttribute(QStringLiteral("al"), attributes, align)) {
        if (align == QLatin1String("center") || align == QLatin1String("c"))
            horizontal = Qt::AlignHCenter;
        else if (align == QLatin1String("right") || align == QLatin1String("r"))
            horizontal = Qt::AlignRight;
    }
    // Set even without an "al" attribute, so left and vertically centred is the default.
    entry->setTextAlignment(0, int(horizontal | Qt::AlignVCenter));
}

void ZAVButtonTree::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVButtonTree::appendObjectData(QDomNode node, bool, QStringList &, ObjectSettings *, QString,
                                     QObject *requester)
{
    // Data is added only when this tree itself made the request and an entry has been chosen;
    // otherwise the call succeeds without adding anything.
    if (requester != this || !mCurrentItem)
        return true;
    QDomElement record = ZAVXml::createElementOnce(node, getReturnFormatName());
    ZAVXml::appendValue(record, getReturnFieldName(), mCurrentItem->text(1));
    return true;
}

void ZAVButtonTree::finishElement(const QString &, ObjectSettings *, const QString &)
{
    // The cast relies on the header the constructor installed; replacing it with another class
    // would break this.
    auto *treeHeader = static_cast<ZAVButtonTreeHeader *>(header());
    const bool hover = mExpandTypes & (Accordion | OpenOnHover);
    if (!mBuilt) {
        if (hover) {
            // itemEntered is emitted only while mouse tracking is on.
            setMouseTracking(true);
            connect(treeHeader, &ZAVButtonTreeHeader::signalHeaderEntered, this, &ZAVButtonTree::slotHeaderEntered,
                    Qt::UniqueConnection);
            connect(this, &QTreeWidget::itemEntered, this, &ZAVButtonTree::slotItemEntered, Qt::UniqueConnection);
        }
        connect(this, &QTreeWidget::itemClicked, this, &ZAVButtonTree::slotItemClicked, Qt::UniqueConnection);
        connect(treeHeader, &QHeaderView::sectionClicked, this, &ZAVButtonTree::slotHeaderClicked,
                Qt::UniqueConnection);
        mBuilt = true;
    }
    if (hover)
        collapseAll();
    // Comes after collapseAll(), so with expandTypes 5 (1 + 4) the tree starts fully open and
    // closes only through the accordion.
    if (mExpandTypes & OpenAll)
        expandAll();
    treeHeader->hideSection(1);
    // Ends the building role, so the last entry placed is not returned as if the user had clicked
    // it.
    mCurrentItem = nullptr;
}

QSet<QString> ZAVButtonTree::getObjectNodeNames()
{
    return {QStringLiteral("H"), QStringLiteral("I")};
}

int ZAVButtonTree::getExpandTypes() const
{
    return mExpandTypes;
}

QTreeWidgetItem *ZAVButtonTree::getCurrentEntry() const
{
    return mCurrentItem;
}

void ZAVButtonTree::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

void ZAVButtonTree::slotItemClicked(QTreeWidgetItem *item, int)
{
    // Must be set before the signal, since appendObjectData() takes the value from this item.
    mCurrentItem = item;
    emit triggerDisplayRequest(ZAVCommonObject::NormalRequest);
}

void ZAVButtonTree::slotHeaderClicked(int)
{
    if (isHeaderHidden())
        return;
    mCurrentItem = headerItem();
    emit triggerDisplayRequest(ZAVCommonObject::NormalRequest);
}

void ZAVButtonTree::slotItemEntered(QTreeWidgetItem *item, int)
{
    if (!item)
        return;
    // Tested first: with expandTypes 3 entries open under the mouse without closing the others.
    if (mExpandTypes & OpenOnHover) {
        item->setExpanded(true);
        return;
    }
    // Nested entries and an already open branch are left alone, so moving inside a branch does not
    // close it.
    if ((mExpandTypes & Accordion) && !item->parent() && !item->isExpanded()) {
        collapseAll();
        item->setExpanded(true);
    }
}

void ZAVButtonTree::slotHeaderEntered()
{
    if (mExpandTypes & Accordion)
        collapseAll();
}

void ZAVButtonTree::leaveEvent(QEvent *event)
{
    if (mExpandTypes & Accordion)
        collapseAll();
    QTreeWidget::leaveEvent(event);
}

QT_WARNING_POP
