#include "zavstatusbar.h"

#include "zavlabel.h"

#include <QLayout>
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
    connect(this, &QStatusBar::messageChanged, this, &ZAVStatusBar::makeRoomForMessage);
}

void ZAVStatusBar::makeRoomForMessage(const QString &message)
{
    if (message.isEmpty()) {
        const QList<QPointer<ZAVLabel>> aside = mLabelsAside;
        mLabelsAside.clear();
        for (const QPointer<ZAVLabel> &label : aside) {
            if (label && !label->text().isEmpty())
                label->show();
        }
        return;
    }
    // The message takes the bar from its left end to the first permanent widget shown (the
    // bar's other widgets give way to it): the standard labels, left of the bar's indicators,
    // give theirs from the first on until it is enough.
    auto room = [this]() {
        if (layout())
            layout()->activate();
        int right = width();
        for (QWidget *widget : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!widget->isWindow() && widget->isVisibleTo(this))
                right = qMin(right, widget->x());
        }
        return right;
    };
    const int needed = fontMetrics().horizontalAdvance(message) + 4 * fontMetrics().averageCharWidth();
    for (const StandardLabel &row : kStandardLabels) {
        if (room() >= needed)
            break;
        auto *label = findChild<ZAVLabel *>(QLatin1String(row.name), Qt::FindDirectChildrenOnly);
        if (!label || !label->isVisibleTo(this) || mLabelsAside.contains(label))
            continue;
        label->hide();
        mLabelsAside << label;
    }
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
