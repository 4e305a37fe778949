#pragma once
// A stand-in for the dynamic display behind a dynamic panel: it logs the panel's model signals,
// answers the two questions the panel asks directly (a new item name, the modified flag), keeps
// the screen description as a DOM to which it applies the edits, and on a refresh updates the
// shown screen from that DOM through the object parser's dynamic mode.
//
// Log lines: "item:attribute=value", "unset item:attribute", "insert tag item parent before",
// "move item to parent", "remove item", "modified 0|1", "refresh", "save", "restore",
// "store scope", "clear", "reload", "close".
//
// Header only: the tests that use it link the widget library themselves.

#include "objectparser.h"
#include "zavdynamicpanel.h"

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <functional>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace ZavTest {

class DescriptionRecorder : public QObject
{
public:
    explicit DescriptionRecorder(ZAVDynamicPanel *panel, QObject *parent = nullptr) : QObject(parent)
    {
        connect(panel, &ZAVDynamicPanel::signalChangeToModel, this,
                [this](const QString &item, const QString &attribute, const QString &value) {
                    changes << item + QLatin1Char(':') + attribute + QLatin1Char('=') + value;
                    QDomElement element = findElement(item);
                    if (element.isNull())
                        return;
                    // An attribute name beginning with "<" renames the element's tag.
                    if (attribute.startsWith(QLatin1Char('<')))
                        element.setTagName(value);
                    else
                        element.setAttribute(attribute, value);
                });
        connect(panel, &ZAVDynamicPanel::signalRemoveAttribute, this,
                [this](const QString &item, const QString &attribute) {
                    changes << QStringLiteral("unset ") + item + QLatin1Char(':') + attribute;
                    QDomElement element = findElement(item);
                    if (!element.isNull())
                        element.removeAttribute(attribute);
                });
        connect(panel, &ZAVDynamicPanel::signalInsertItem, this,
                [this](const QString &tag, const QString &item, const QString &parentItem, const QString &before) {
                    changes << QStringLiteral("insert ") + tag + QLatin1Char(' ') + item + QLatin1Char(' ')
                                   + parentItem + QLatin1Char(' ') + before;
                    QDomElement parentElement = findElement(parentItem);
                    if (parentElement.isNull())
                        return;
                    QDomElement child = document.createElement(tag);
                    child.setAttribute(QStringLiteral("Name"), item);
                    QDomElement sibling = before.isEmpty() ? QDomElement() : findElement(before);
                    if (!sibling.isNull() && sibling.parentNode() == parentElement)
                        parentElement.insertBefore(child, sibling);
                    else
                        parentElement.appendChild(child);
                });
        connect(panel, &ZAVDynamicPanel::signalMoveItem, this, [this](const QString &to, const QString &item) {
            changes << QStringLiteral("move ") + item + QStringLiteral(" to ") + to;
            QDomElement target = findElement(to);
            QDomElement element = findElement(item);
            if (!target.isNull() && !element.isNull())
                target.appendChild(element);
        });
        connect(panel, &ZAVDynamicPanel::signalRemoveItem, this, [this](const QString &item) {
            changes << QStringLiteral("remove ") + item;
            QDomElement element = findElement(item);
            if (!element.isNull())
                element.parentNode().removeChild(element);
        });
        connect(panel, &ZAVDynamicPanel::signalGetModelModified, this,
                [this]() {
                    ++modifiedAsked;
                    return modifiedAnswer;
                },
                Qt::DirectConnection);
        connect(panel, &ZAVDynamicPanel::signalGetNewItemName, this,
                [this](const QString &proposal) { return nameFor ? nameFor(proposal) : uniqueName(proposal); },
                Qt::DirectConnection);
        connect(panel, &ZAVDynamicPanel::signalRefreshDynDSP, this,
                [this]() {
                    changes << QStringLiteral("refresh");
                    rebuild();
                },
                Qt::DirectConnection);
        connect(panel, &ZAVDynamicPanel::signalSetModelModified, this,
                [this](bool value) { changes << QStringLiteral("modified %1").arg(value); });
        connect(panel, &ZAVDynamicPanel::signalSaveSetting, this, [this]() { changes << QStringLiteral("save"); });
        connect(panel, &ZAVDynamicPanel::signalRestoreSetting, this,
                [this]() { changes << QStringLiteral("restore"); });
        connect(panel, &ZAVDynamicPanel::signalSaveDynDSP, this,
                [this](const QString &scope) { changes << QStringLiteral("store ") + scope; });
        connect(panel, &ZAVDynamicPanel::signalClearDynDSP, this, [this]() { changes << QStringLiteral("clear"); });
        connect(panel, &ZAVDynamicPanel::signalReload, this, [this]() { changes << QStringLiteral("reload"); });
        connect(panel, &ZAVDynamicPanel::signalCloseEditor, this, [this]() { changes << QStringLiteral("close"); });
    }

    // The description the edits apply to; false when the text is no XML.
    bool setDescription(const QString &xml) { return document.setContent(xml, false); }
    QString description() const { return document.toString(-1); }

    // The parser that built the shown screen: a refresh updates that screen in its dynamic mode.
    void setParser(ObjectParser *screenParser) { parser = screenParser; }

    QDomElement findElement(const QString &name) const
    {
        return name.isEmpty() ? QDomElement() : findBelow(document.documentElement(), name);
    }

    // As the display names new items: the proposal ("Dummy" when empty) without a trailing
    // three-digit number, followed by the lowest free three-digit number from 001.
    QString uniqueName(const QString &proposal) const
    {
        QString base = proposal.isEmpty() ? QStringLiteral("Dummy") : proposal;
        base.remove(QRegularExpression(QStringLiteral("\\d{3}$")));
        for (int n = 1; n < 1000; ++n) {
            const QString name = base + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
            if (findElement(name).isNull())
                return name;
        }
        return QString();
    }

    QStringList changes;
    bool modifiedAnswer = false;
    int modifiedAsked = 0;
    int rebuilds = 0;
    QDomDocument document;
    // Replaces the display's naming when set.
    std::function<QString(const QString &)> nameFor;

private:
    static QDomElement findBelow(const QDomElement &root, const QString &name)
    {
        if (root.isNull())
            return QDomElement();
        if (root.attribute(QStringLiteral("Name")) == name)
            return root;
        for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            const QDomElement found = findBelow(child, name);
            if (!found.isNull())
                return found;
        }
        return QDomElement();
    }

    void rebuild()
    {
        if (!parser || document.isNull())
            return;
        ++rebuilds;
        parser->setState(ObjectParser::Dynamic);
        QXmlSimpleReader reader;
        reader.setContentHandler(parser);
        reader.setErrorHandler(parser);
        QXmlInputSource source;
        source.setData(description());
        reader.parse(&source, false);
        parser->removeState(ObjectParser::Dynamic);
    }

    ObjectParser *parser = nullptr;
};

} // namespace ZavTest

QT_WARNING_POP
