/*
 * Turns the attributes of an XML element into a check box, and the state of the box back into a
 * value string. The attributes are read first; finishElement then translates the label and
 * connects the change slot, so a value set during the first reading does not count as a change.
 * From then on each state change marks the box modified, and appendObjectData writes the value of
 * a modified box. The context menu and the recording branch of appendObjectData work only with a
 * TestManager that is recording.
 */
#include "zavcheckbox.h"

#include "testmanager.h"

#include "objectsettings.h"
#include "zavxml.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDomComment>
#include <QMenu>
#include <QPointer>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

QString checkBoxText(const char *id)
{
    return QCoreApplication::translate("ZAVCheckBox", id);
}

} // namespace

class ZAVCheckBoxPrivate
{
public:
    bool modified = false;
    bool autoSend = false;
    QString checkedValue = QStringLiteral("1");
    QString uncheckedValue = QStringLiteral("0");
    QString partialValue;
    // Both guarded pointers become null once their object is destroyed elsewhere, so code that
    // calls through them tests them first.
    QPointer<QMenu> contextMenu;
    QPointer<TestManager> testManager;
    int findPosition = 0;
    QString lastSearchText;
    bool connected = false;
};

ZAVCheckBox::ZAVCheckBox(QWidget *parent) : QCheckBox(parent), d(new ZAVCheckBoxPrivate)
{
    setProperty("searchAllowed", true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ZAVCheckBox::createContextMenu);
}

ZAVCheckBox::~ZAVCheckBox()
{
    // The menu is created without a parent, so no widget deletes it. If it was never built the
    // pointer is null and the delete does nothing.
    delete d->contextMenu.data();
}

void ZAVCheckBox::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                     ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName())
        return;
    int total = attributes.count();
    int used = ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    if (ZAVObject::isReadOnly())
        setEnabled(false);

    bool flag = false;
    QString text;
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("s"), QStringLiteral("sel")}, attributes, flag)) {
        setProperty("setFocus", flag);
        if (ZAVXml::countUsedAttributes(total, used))
            return;
    }
    if (ZAVXml::getAttribute(QStringLiteral("ro"), attributes, flag) && flag) {
        setEnabled(false);
        if (ZAVXml::countUsedAttributes(total, used))
            return;
    }
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, text)) {
        QCheckBox::setText(text);
        if (ZAVXml::countUsedAttributes(total, used))
            return;
    }
    if (ZAVXml::getAttribute(QStringLiteral("auto"), attributes, flag)) {
        d->autoSend = flag;
        if (ZAVXml::countUsedAttributes(total, used))
            return;
    }
    ZAVXml::getAttribute(QStringLiteral("cD"), attributes, d->checkedValue);
    ZAVXml::getAttribute(QStringLiteral("uD"), attributes, d->uncheckedValue);
    ZAVXml::getAttribute(QStringLiteral("tD"), attributes, d->partialValue);
    QString value;
    ZAVXml::getAttribute(QStringLiteral("D"), attributes, value);
    // Has to come before setCheckValue, which accepts the partial value only on a tristate box.
    if (ZAVXml::getAttribute(QStringLiteral("tri"), attributes, flag)) {
        setTristate(flag);
        if (ZAVXml::countUsedAttributes(total, used))
            return;
    }
    setCheckValue(value);
    // Read after the value is set: on a box that is already connected, a state change in
    // setCheckValue marks it modified, and this flag then has the last word.
    if (ZAVXml::getAttribute(QStringLiteral("MDT"), attributes, flag)) {
        d->modified = flag;
        ZAVXml::countUsedAttributes(total, used);
    }
}

void ZAVCheckBox::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                     const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

void ZAVCheckBox::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    QCheckBox::setText(resolveTranslation(text(), settings ? settings->getLanguage() : QString()));
    // A second connection would run the slot twice for each change and, with auto send, request
    // the display twice.
    if (!d->connected) {
        connect(this, &QCheckBox::stateChanged, this, &ZAVCheckBox::slotStateChanged);
        d->connected = true;
    }
}

QString ZAVCheckBox::getCheckValue() const
{
    // Tested first because Qt reports isChecked() as true for a partially checked box too.
    if (isTristate() && checkState() == Qt::PartiallyChecked)
        return d->partialValue;
    return isChecked() ? d->checkedValue : d->uncheckedValue;
}

// An unknown value unchecks the box: with "Y" for checked and "N" for unchecked, setting "X" on a
// two-state box leaves it unchecked, and getCheckValue then returns "N". The partial value is
// compared first, so on a tristate box it wins if it equals the checked value.
void ZAVCheckBox::setCheckValue(const QString &value)
{
    if (isTristate() && value == d->partialValue)
        setCheckState(Qt::PartiallyChecked);
    else
        setCheckState(value == d->checkedValue ? Qt::Checked : Qt::Unchecked);
}

bool ZAVCheckBox::isModified() const
{
    return d->modified;
}

void ZAVCheckBox::setModified(bool modified)
{
    d->modified = modified;
}

bool ZAVCheckBox::isAutoSend() const
{
    return d->autoSend;
}

void ZAVCheckBox::slotStateChanged(int)
{
    // Set before the signal, so that a directly connected receiver which collects the return data
    // already finds the box modified.
    d->modified = true;
    if (d->autoSend)
        emit triggerDisplayRequest(NormalRequest);
}

bool ZAVCheckBox::appendObjectData(QDomNode node, bool flag, QStringList &, ObjectSettings *, QString, QObject *)
{
    const QString field = getReturnFieldName();
    // While recording, the comment branch also runs for a modified box when the flag is false. The
    // result is true in either case, and the error list is left alone.
    if (flag && d->modified) {
        ZAVXml::appendValue(ZAVXml::createElementOnce(node, getReturnFormatName()), field, getCheckValue());
    } else if (d->testManager && d->testManager->isRecording()) {
        QDomElement format = ZAVXml::createElementOnce(node, getReturnFormatName());
        QDomComment comment = node.ownerDocument().createComment(QStringLiteral("NewFieldComment"));
        // Both placeholders are filled in one call, so a percent sequence in the field name is not
        // replaced in turn. Escaping keeps a quote in the value from ending the T attribute early.
        comment.setData(QStringLiteral(" <%1 T=\"%2\"/> ").arg(field, getCheckValue().toHtmlEscaped()));
        format.appendChild(comment);
    }
    return true;
}

void ZAVCheckBox::initializeFindText(bool) {}

bool ZAVCheckBox::findText(const QString &xText, bool xForward, bool &)
{
    if (xText != d->lastSearchText) {
        d->findPosition = 0;
        d->lastSearchText = xText;
    }
    const QString label = text();
    const int position = xForward ? label.indexOf(xText, d->findPosition, Qt::CaseInsensitive)
                                  : label.lastIndexOf(xText, -d->findPosition, Qt::CaseInsensitive);
    if (position >= 0) {
        d->findPosition = position;
        return true;
    }
    d->findPosition = 0;
    return false;
}

void ZAVCheckBox::setTestManager(TestManager *manager)
{
    d->testManager = manager;
}

TestManager *ZAVCheckBox::getTestManager() const
{
    return d->testManager;
}

QMenu *ZAVCheckBox::testMenu() const
{
    return d->contextMenu;
}

// Builds the menu on the first request made while recording and reuses it later, so the checked
// choice survives between openings. Without a recording manager the request has no effect.
void ZAVCheckBox::createContextMenu(const QPoint &position)
{
    if (!d->testManager || !d->testManager->isRecording())
        return;
    if (!d->contextMenu) {
        d->contextMenu = new QMenu;
        QMenu *sub = d->contextMenu->addMenu(checkBoxText("PGM3320"));
        auto *group = new QActionGroup(d->contextMenu);
        group->setExclusive(true);
        const struct
        {
            const char *text;
            const char *name;
            const char *shortcut;
            bool checked;
        } entries[] = {{"PGM3321", "TestValueNotRequired", "Ctrl+Alt+N", true},
                       {"PGM3322", "TestValueTheSame", "Ctrl+Alt+I", false}};
        for (const auto &entry : entries) {
            QAction *action = sub->addAction(checkBoxText(entry.text));
            // testManagerMenuAction finds the chosen entry by this object name, so the strings
            // here and there have to stay the same.
            action->setObjectName(QLatin1String(entry.name));
            action->setShortcut(QKeySequence(QLatin1String(entry.shortcut)));
            action->setCheckable(true);
            action->setChecked(entry.checked);
            group->addAction(action);
            connect(action, &QAction::triggered, this, qOverload<>(&ZAVCheckBox::testManagerMenuAction));
        }
    }
    d->contextMenu->popup(mapToGlobal(position));
}

void ZAVCheckBox::testManagerMenuAction()
{
    testManagerMenuAction(QString());
}

void ZAVCheckBox::testManagerMenuAction(const QString &command)
{
    QString name = command;
    if (name.isEmpty()) {
        // When the menu's slot leads here, sender() is the triggered action. A command passed in
        // is used as it is and needs no menu.
        if (auto *action = qobject_cast<QAction *>(sender()))
            name = action->objectName();
    }
    if (!d->testManager)
        return;
    if (name == QLatin1String("TestValueNotRequired"))
        d->testManager->setTestValue(objectName(), getCheckValue(), TestManagerInterface::ValueNotRequired, 0,
                                     QString());
    else if (name == QLatin1String("TestValueTheSame"))
        d->testManager->setTestValue(objectName(), getCheckValue(), TestManagerInterface::ValueTheSame, 0,
                                     QString());
}

QT_WARNING_POP
