#pragma once
// Base of every object creator: turns a screen element's name and attributes into a screen
// object. Creators are registered per namespace prefix with the object parser; the GUI session
// registers its widget creator under the empty prefix, object plug-ins serve their own prefix.
// The subclass's constructor fills the set of element names it handles.

#include "duravo_export.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class ObjectSettings;
class QXmlAttributes;
class ZAVCommonObject;
class ZAVStructureObject;

class DURAVO_EXPORT ZAVObjectCreateInterface : public QObject
{
    Q_OBJECT

public:
    explicit ZAVObjectCreateInterface(QObject *parent = nullptr);
    ~ZAVObjectCreateInterface() override;

    // The object for the element as a child of parent, or null when the creator makes none.
    virtual ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &attributes,
                                          ObjectSettings *settings, const QString &sessionId,
                                          QObject *parent) const = 0;
    // The layout objects the element's attributes ask for on parent, the object just created.
    virtual QList<ZAVStructureObject *> createStructureObject(const QString &name, const QXmlAttributes &attributes,
                                                              ObjectSettings *settings, const QString &sessionId,
                                                              QObject *parent) = 0;
    // True when the name is one of the handled element names (exact, case-sensitive).
    virtual bool checkObjectCreation(const QString &name) const;

    QSet<QString> getObjectNames() const;

protected:
    // Element names this creator handles; filled by the subclass's constructor.
    QSet<QString> mObjectNames;
};
