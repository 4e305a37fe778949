#pragma once
// A value that a widget returns to the host besides its visible content (the cursor position of
// a table, the selection of a text box). Its owner creates one for each of its "VAR" child
// elements, writes the current value into it whenever its state changes, and lets it append
// that value to the display's return data. It has no widget and shows nothing.

#include "zavwidgetparser_export.h"

#include "zavcommonobject.h"
#include "zavdataformater.h"

#include <QObject>
#include <QString>

class ZAVWIDGETPARSER_EXPORT ZAVDataVariable : public QObject, public ZAVCommonObject, public ZAVDataFormater
{
    Q_OBJECT

public:
    explicit ZAVDataVariable(QObject *parent = nullptr);
    ~ZAVDataVariable() override;

    // Own node only: the common object attributes, the format attributes, then "T" as the value
    // in display form.
    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // With flag set, an input field type, a return field name and a value written by the owner:
    // the value without display formatting below the format element. Always true.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // Called by the owner: the value in display form; marks the variable modified.
    void setValue(const QString &value);
    QString getValue() const;
    bool isModified() const;

private:
    QString mValue;
    bool mModified = false;
};
