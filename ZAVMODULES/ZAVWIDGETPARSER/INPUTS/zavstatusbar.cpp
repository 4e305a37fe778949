#include "zavstatusbar.h"

#include "zavlabel.h"

#include <QSizeGrip>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

struct StandardLabel
{
    const char *name;
    bool bold;
    bool outsideWindowsOnly;
};

const StandardLabel kStandardLabels[] = {
    {"HoldingLabel", true, false},  {"CompanyLabel", true, false}, {"UserNameLabel", false, false},
    {"LanguageLabel", false, false}, {"SessionLabel", false, false}, {"DisplayLabel", false, false},
    {"HostNameLabel", false, true}, {"DateTimeLabel", false, true}};

void collectStatusBarWidgets(QObject *parent, const QWidget *skip, QList<QWidget *> &found)
{
    const QObjectList kids = parent->children();
    for (QObject *kid : kids) {
        auto *widget = qobject_cast<QWidget *>(kid);
        if (!widget || widget == skip)
            continue;
        found << widget;
        collectStatusBarWidgets(widget, skip, found);
    }
}

} // namespace

ZAVStatusBar::ZAVStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("statusBar"));
}

ZAVStatusBar::~ZAVStatusBar() = default;

void ZAVStatusBar::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == getNodeName())
        ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
}

void ZAVStatusBar::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVStatusBar::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVStatusBar::finishElement(const QString &, ObjectSettings *, const QString &)
{
    // The bar's own size grip is no host widget.
    QList<QWidget *> widgets;
    collectStatusBarWidgets(this, findChild<QSizeGrip *>(QString(), Qt::FindDirectChildrenOnly), widgets);
    for (QWidget *widget : qAsConst(widgets)) {
        if (auto *label = qobject_cast<ZAVLabel *>(widget))
            label->setAutoHide(true);
        addPermanentWidget(widget, 0);
    }
}

ZAVStatusBar *ZAVStatusBar::createLabels(bool isWindow, const QString &sessionText, QWidget *parent)
{
    auto *bar = new ZAVStatusBar(parent);
    for (const StandardLabel &row : kStandardLabels) {
        if (row.outsideWindowsOnly && isWindow)
            continue;
        auto *label = new ZAVLabel(bar);
        label->setObjectName(QString::fromLatin1(row.name));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        label->setAutoHide(true);
        if (row.bold) {
            QFont font = label->font();
            font.setWeight(75);
            label->setFont(font);
        }
        if (QByteArray(row.name) == "SessionLabel")
            label->setText(sessionText);
        bar->addPermanentWidget(label, 0);
    }
    return bar;
}

QT_WARNING_POP
