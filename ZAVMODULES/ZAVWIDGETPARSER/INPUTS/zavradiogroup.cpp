/*
 * Builds a group of exclusive radio buttons from the VE nodes inside a host element and returns
 * the value of the checked one. Attribute parsing creates the buttons and remembers the host's
 * value; finishElement then places them in the layout, translates their texts and checks the
 * matching one. Clicks mark the group as modified and refresh the tooltip. appendObjectData writes
 * a value only for a modified group, and reports an error if no selection was ever made.
 */
#include "zavradiogroup.h"

#include "objectsettings.h"
#include "zavstructureobject.h"
#include "zavxml.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDomNode>
#include <QMap>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOption>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// QCoreApplication returns the id itself when no translation is installed for it.
QString radioGroupText(const char *id)
{
    return QCoreApplication::translate("ZAVRadioGroup", id);
}

} // namespace

class ZAVRadioGroupData
{
public:
    bool modified = false;
    QString value;
    // Sorted by button address, not by the host's order, which is why the order list is kept
    // beside it. Both hold plain pointers; the buttons belong to the widget as its children.
    QMap<QRadioButton *, QString> buttons;
    QList<QRadioButton *> order;
    QRadioButton *firstButton = nullptr;
    // Set by a matching host value or by a click, and never reset here.
    bool selectionMade = false;
    QString toolTipText;
};

ZAVRadioGroup::ZAVRadioGroup(QWidget *parent) : QWidget(parent), d(new ZAVRadioGroupData) {}

ZAVRadioGroup::~ZAVRadioGroup()
{
    delete d;
}

// Must name the same child node that applyXMLAttributes turns into buttons.
QSet<QString> ZAVRadioGroup::getObjectNodeNames()
{
    return {QStringLiteral("VE")};
}

void ZAVRadioGroup::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                       ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName == getNodeName()) {
        ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
        ZAVXml::getAttribute(QStringLiteral("MDT"), attributes, d->modified);
        ZAVXml::getAttribute(QStringLiteral("T"), attributes, d->value);
    } else if (nodeName == QLatin1String("VE")) {
        QString value;
        QString text;
        bool enabled = true;
        bool visible = true;
        ZAVXml::getAttribute(QStringLiteral("value"), attributes, value);
        ZAVXml::getAttribute(QStringLiteral("T"), attributes, text);
        ZAVXml::getAttribute(QStringLiteral("en"), attributes, enabled);
        ZAVXml::getAttribute(QStringLiteral("visible"), attributes, visible);
        // An invisible entry gets no button at all, so its value can't be matched or chosen later.
        // A disabled entry is still shown and can still be checked by the host's value.
        if (!visible)
            return;
        auto *button = new QRadioButton(text, this);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        button->show();
        button->setEnabled(enabled);
        d->buttons.insert(button, value);
        d->order.append(button);
        if (!d->firstButton)
            d->firstButton = button;
        connect(button, &QAbstractButton::clicked, this, &ZAVRadioGroup::slotSetModified);
        connect(button, &QAbstractButton::clicked, this, &ZAVRadioGroup::slotRefreshTooltip);
    }
}

void ZAVRadioGroup::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                       const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

void ZAVRadioGroup::finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId)
{
    if (auto *structure = dynamic_cast<ZAVStructureObject *>(layout())) {
        // Uses the order list so that the buttons reach the layout in the sequence the host sent
        // them.
        for (QRadioButton *button : qAsConst(d->order))
            structure->analyzeChildObject(nodeName, QXmlAttributes(), settings, sessionId, button);
        // The stretch takes up the spare room after the last button, keeping the buttons together
        // at the start of the box.
        if (auto *box = qobject_cast<QBoxLayout *>(layout()))
            box->addStretch();
    }
    const QString language = settings ? settings->getLanguage() : QString();
    for (QRadioButton *button : qAsConst(d->order))
        button->setText(resolveTranslation(button->text(), language));
    // Comes after the translation because the tooltip quotes the text of the checked button.
    applyHostValue();
}

// Checks the button whose value equals the host's. setChecked doesn't emit clicked, so this
// preselection leaves the modified flag as the host set it. With host value "2" and buttons "1"
// and "2", the second is checked and named in the tooltip; with host value "3" none is checked and
// the tooltip gets the KRT0507 text.
void ZAVRadioGroup::applyHostValue()
{
    QRadioButton *last = nullptr;
    for (auto it = d->buttons.cbegin(); it != d->buttons.cend(); ++it) {
        if (it.value() == d->value) {
            it.key()->setChecked(true);
            d->selectionMade = true;
            last = it.key();
        }
    }
    if (last)
        d->toolTipText = QStringLiteral("<b><br>") + radioGroupText("PGM3019") + QLatin1Char(' ') + last->text()
                         + QStringLiteral("</b>");
    if (!d->selectionMade)
        d->toolTipText = QStringLiteral("<b>") + radioGroupText("KRT0507") + QStringLiteral("</b>");
    QWidget::setToolTip(d->toolTipText);
}

QString ZAVRadioGroup::currentValue() const
{
    // The buttons are siblings that exclude each other: at most one is checked.
    for (auto it = d->buttons.cbegin(); it != d->buttons.cend(); ++it) {
        if (it.key()->isChecked())
            return it.value();
    }
    // With nothing checked, the host's value is handed back unchanged, even if no button carries
    // it.
    return d->value;
}

void ZAVRadioGroup::slotSetModified()
{
    d->modified = true;
    d->selectionMade = true;
}

void ZAVRadioGroup::slotRefreshTooltip()
{
    const QString value = currentValue();
    for (auto it = d->buttons.cbegin(); it != d->buttons.cend(); ++it) {
        if (it.value() == value) {
            d->toolTipText = QStringLiteral("<b><br>") + radioGroupText("PGM3019") + QLatin1Char(' ')
                             + it.key()->text() + QStringLiteral("</b>");
            QWidget::setToolTip(d->toolTipText);
            return;
        }
    }
}

bool ZAVRadioGroup::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *, QString,
                                     QObject *)
{
    // An untouched group counts as success and adds nothing to the node. The modified flag can
    // come from the host's MDT attribute as well as from a click.
    if (!flag || !d->modified)
        return true;
    // Reached when the host set MDT but its value matched no button and the user clicked none.
    // Focus moves only if no earlier object has reported an error, so the first failing input
    // keeps it.
    if (!d->selectionMade) {
        if (errors.isEmpty() && d->firstButton)
            d->firstButton->setFocus(Qt::OtherFocusReason);
        errors << QStringLiteral("<br>") + radioGroupText("PGM2417");
        return false;
    }
    ZAVXml::appendValue(ZAVXml::createElementOnce(node, getReturnFormatName()), getReturnFieldName(), currentValue());
    return true;
}

bool ZAVRadioGroup::isModified() const
{
    return d->modified;
}

bool ZAVRadioGroup::isSelectionMade() const
{
    return d->selectionMade;
}

QList<QRadioButton *> ZAVRadioGroup::buttons() const
{
    return d->order;
}

QRadioButton *ZAVRadioGroup::firstButton() const
{
    return d->firstButton;
}

// A plain QWidget subclass has to draw the PE_Widget primitive itself for style sheet backgrounds
// and borders to appear.
void ZAVRadioGroup::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

QT_WARNING_POP
