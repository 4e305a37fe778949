#pragma once
// One object of a desktop application driven by automation: the spreadsheet application, its
// workbooks, sheets, ranges, fonts and borders. The table's spreadsheet export talks to it by call
// strings, as an automation client does: querySubObject gives the object a call string names (or
// none), dynamicCall runs a method or writes a property, setProperty writes a property of the
// object itself.
//
// Objects are owned by whoever queried them and released when that owner is done with them; the
// application outlives none of the objects it handed out.

#include "zavwidgetparser_export.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

class ZAVWIDGETPARSER_EXPORT ZAVAutomationObject
{
public:
    virtual ~ZAVAutomationObject();

    // Null when the object has no such sub-object.
    virtual std::unique_ptr<ZAVAutomationObject> querySubObject(const QString &call,
                                                                const QVariantList &arguments = {}) = 0;
    virtual QVariant dynamicCall(const QString &call, const QVariantList &arguments = {}) = 0;
    virtual bool setProperty(const QString &name, const QVariant &value) = 0;
};
