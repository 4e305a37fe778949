#pragma once
// Fixtures of the screen object tests: a recording screen object (widget or plain object), a
// recording layout, a creator with a configurable set of names, a SAX run over a text and a
// reader of the product log.

#include "logfilethread.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "testsupport.h"
#include "zavcommonobject.h"
#include "zavobjectcreateinterface.h"
#include "zavstructureobject.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSplitter>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <QXmlAttributes>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace ScreenTest {

// "name=value" pairs of a SAX attribute list, in order.
inline QStringList describe(const QXmlAttributes &attributes)
{
    QStringList out;
    for (int i = 0; i < attributes.count(); ++i)
        out << attributes.qName(i) + QLatin1Char('=') + attributes.value(i);
    return out;
}

inline QXmlAttributes attributes(const QList<QPair<QString, QString>> &pairs)
{
    QXmlAttributes list;
    for (const auto &p : pairs) {
        const int colon = p.first.indexOf(QLatin1Char(':'));
        list.append(p.first, QString(), colon < 0 ? p.first : p.first.mid(colon + 1), p.second);
    }
    return list;
}

// Every call the parser makes on an object, as a line: "attr <node> a=1 b=2", "chars <node>
// <text>", "finish <node>".
class Recorder
{
public:
    QStringList calls;
};

template<typename Base>
class RecordingObjectT : public Base, public ZAVCommonObject
{
public:
    explicit RecordingObjectT(QObject *parent = nullptr) : Base(nullptr)
    {
        if (parent)
            setParentObject(parent);
    }

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override
    {
        calls << QStringLiteral("attr %1 %2").arg(nodeName, describe(attributes).join(QLatin1Char(' '))).trimmed();
        if (nodeName == getNodeName())
            interpretXMLAttributes(attributes, settings, sessionId);
    }
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *,
                            const QString &) override
    {
        calls << QStringLiteral("chars %1 %2").arg(nodeName, characters);
    }
    bool appendObjectData(QDomNode node, bool, QStringList &errors, ObjectSettings *, QString, QObject *) override
    {
        calls << QStringLiteral("data");
        if (!failData)
            node.appendChild(node.ownerDocument().createElement(this->objectName()));
        else
            errors << this->objectName();
        return !failData;
    }
    void finishElement(const QString &nodeName, ObjectSettings *, const QString &) override
    {
        calls << QStringLiteral("finish %1").arg(nodeName);
    }
    QSet<QString> getObjectNodeNames() override { return consumed; }
    void installEventFilterOnChildren(QObject *filter) override
    {
        calls << QStringLiteral("filterInwards %1").arg(filter->objectName());
    }

    QStringList calls;
    QSet<QString> consumed;
    bool failData = false;

private:
    void setParentObject(QObject *parent)
    {
        if constexpr (std::is_base_of<QWidget, Base>::value) {
            if (auto *w = qobject_cast<QWidget *>(parent)) {
                this->setParent(w);
                return;
            }
        }
        QObject::setParent(parent);
    }
};

using RecordingObject = RecordingObjectT<QObject>;
using RecordingWidget = RecordingObjectT<QWidget>;

// A layout that writes what it was told into a shared log.
class RecordingLayout : public QObject, public ZAVStructureObject
{
public:
    RecordingLayout(QStringList *log, QObject *parent) : QObject(parent), mLog(log) {}
    void analyzeChildObject(const QString &nodeName, const QXmlAttributes &, ObjectSettings *, const QString &,
                            QObject *child) override
    {
        *mLog << QStringLiteral("%1 <- %2 %3").arg(parent()->objectName(), nodeName, child->objectName());
    }

private:
    QStringList *mLog;
};

// A vertical splitter that is at the same time a layout of its widget.
class SplitterLayout : public QSplitter, public ZAVStructureObject
{
public:
    explicit SplitterLayout(QWidget *parent) : QSplitter(Qt::Vertical, parent) {}
};

// Creates RecordingWidgets (or RecordingObjects for names in plainObjects) for its names;
// "layout"="box" on an element asks for a RecordingLayout on the new object.
class TestCreator : public ZAVObjectCreateInterface
{
public:
    explicit TestCreator(const QStringList &names) { mObjectNames = QSet<QString>(names.cbegin(), names.cend()); }

    ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &, ObjectSettings *,
                                  const QString &sessionId, QObject *parent) const override
    {
        ++created;
        if (refuse.contains(name))
            return nullptr;
        ZAVCommonObject *object = nullptr;
        if (plainObjects.contains(name)) {
            auto *o = new RecordingObject(parent);
            o->consumed = consumedBy.value(name);
            object = o;
        } else {
            auto *w = new RecordingWidget(parent);
            w->consumed = consumedBy.value(name);
            object = w;
        }
        object->setSessionID(sessionId);
        return object;
    }

    QList<ZAVStructureObject *> createStructureObject(const QString &name, const QXmlAttributes &attributes,
                                                      ObjectSettings *, const QString &, QObject *parent) override
    {
        structureCalls << name;
        const QString kind = attributes.value(QStringLiteral("layout"));
        if (kind == QLatin1String("box"))
            return {new RecordingLayout(&layoutLog, parent)};
        if (kind == QLatin1String("vs")) {
            if (auto *w = qobject_cast<QWidget *>(parent))
                return {new SplitterLayout(w)};
        }
        return {};
    }

    mutable int created = 0;
    QStringList structureCalls;
    QStringList layoutLog;
    QSet<QString> refuse;
    QSet<QString> plainObjects;
    QHash<QString, QSet<QString>> consumedBy;
};

// Runs one document through the parser; true when the reader accepted it.
inline bool parse(ObjectParser &parser, const QString &xml)
{
    QXmlSimpleReader reader;
    reader.setContentHandler(&parser);
    reader.setErrorHandler(&parser);
    QXmlInputSource source;
    source.setData(xml);
    return reader.parse(&source, false);
}

template<typename T>
T *object(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return dynamic_cast<T *>(root);
    return dynamic_cast<T *>(root->findChild<QObject *>(name));
}

inline QStringList callsOf(QObject *root, const QString &name)
{
    if (auto *w = object<RecordingWidget>(root, name))
        return w->calls;
    if (auto *o = object<RecordingObject>(root, name))
        return o->calls;
    return {QStringLiteral("<no object %1>").arg(name)};
}

// The product log of the test process, written into a scratch folder at level DEBUG.
class LogReader
{
public:
    LogReader()
    {
        LogModule::init({{QStringLiteral("InstanceLogPath"), mRoot.path()}, {QStringLiteral("logLevel"), 4}});
    }
    ~LogReader() { LogModule::deInit(true); }

    QString text(const QString &module) const
    {
        LogFileThread::getInstance()->waitForFlushed();
        QDir dir(mRoot.path() + QLatin1Char('/') + module);
        QString all;
        for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
            all += QString::fromUtf8(ZavTest::readFile(f.filePath()));
        return all;
    }
    int count(const QString &module, const QString &needle) const { return text(module).count(needle); }

private:
    QTemporaryDir mRoot;
};

} // namespace ScreenTest

QT_WARNING_POP
