/*
 * Holds a tab's caption and removal mark while the screen is built: attributes and text fill the
 * page, finishElement settles the caption, and the tab widget then reads getText and isRemoved
 * while adopting the page. Return data and cleanup are passed to the shared container helpers with
 * the page as starting point. Painting draws the styled background first and the layout's grid on
 * top of it.
 */
#include "zavtabpage.h"

#include "zavcontainer_p.h"

#include "objectsettings.h"
#include "zavstructureobject.h"
#include "zavxml.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QXmlAttributes>
#include <QLayout>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ZAVWidgetParserInternal;

ZAVTabPage::ZAVTabPage(QWidget *parent) : QWidget(parent)
{
    // Repeats the signal without arguments as a normal request, so receivers need to connect only
    // to the typed overload.
    connect(this, qOverload<>(&ZAVTabPage::triggerDisplayRequest), this,
            [this]() { emit triggerDisplayRequest(ZAVCommonObject::NormalRequest); });
}

ZAVTabPage::~ZAVTabPage() = default;

void ZAVTabPage::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                    ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    ZAVXml::getAttribute(QStringLiteral("T"), attributes, mText);
}

void ZAVTabPage::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                    const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVTabPage::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                  QString sessionId, QObject *requester)
{
    return handOnData(this, node, flag, errors, settings, sessionId, requester);
}

void ZAVTabPage::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    // Must run before the tab widget's finishElement, which copies the caption into the tab.
    // Without settings the language is empty.
    mText = resolveTranslation(mText, settings ? settings->getLanguage() : QString());
}

void ZAVTabPage::cleanupObject()
{
    handOnCleanup(this);
}

void ZAVTabPage::setObjectVisible(const bool &visible)
{
    if (!visible)
        mRemoved = true;
}

QString ZAVTabPage::getText() const
{
    return mText;
}

bool ZAVTabPage::isRemoved() const
{
    return mRemoved;
}

bool ZAVTabPage::isGridShown() const
{
    return mGridShown;
}

void ZAVTabPage::setGridShown(bool shown)
{
    mGridShown = shown;
    update();
}

void ZAVTabPage::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

void ZAVTabPage::paintEvent(QPaintEvent *)
{
    // A QWidget subclass shows its style sheet background only when its paint event draws
    // PE_Widget itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (!mGridShown)
        return;
    // The cast gives null when the page has no layout or one that is not a structure object; then
    // no grid is painted.
    if (auto *grid = dynamic_cast<ZAVStructureObject *>(layout()))
        grid->paintGrid(&painter);
}

QT_WARNING_POP
