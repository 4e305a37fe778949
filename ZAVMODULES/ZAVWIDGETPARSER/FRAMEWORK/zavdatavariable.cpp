/*
 * Holds one value in display form that its owner keeps current, and hands it to the display's
 * return data with the display formatting removed. The screen's XML may preset the value, once the
 * format attributes have been applied; the owner replaces it through setValue, which also raises
 * the modified flag. Nothing here lowers that flag again, so one write by the owner is enough for
 * later collections of return data as well.
 */
#include "zavdatavariable.h"

#include "zavxml.h"

#include <QLocale>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

ZAVDataVariable::ZAVDataVariable(QObject *parent) : QObject(parent) {}

ZAVDataVariable::~ZAVDataVariable() = default;

void ZAVDataVariable::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                         ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVCommonObject::interpretXMLAttributes(attributes, settings, sessionId);
    applyFormatAttribute(attributes, settings, sessionId);
    QString text;
    // Assigned directly instead of through setValue: a preset leaves mModified false, so a
    // variable the owner never writes adds nothing to the return data.
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, text))
        mValue = formatText(text, false, false, QLocale::c());
}

void ZAVDataVariable::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVDataVariable::appendObjectData(QDomNode node, bool flag, QStringList &, ObjectSettings *, QString,
                                       QObject *)
{
    if (!flag || !(getFieldTypes() & ZAVDataFormater::InputField) || getReturnFieldName().isEmpty() || !mModified)
        return true;
    QDomElement format = ZAVXml::createElementOnce(node, getReturnFormatName());
    ZAVXml::appendValue(format, getReturnFieldName(), unFormatText(mValue, QLocale::system()));
    return true;
}

void ZAVDataVariable::finishElement(const QString &, ObjectSettings *, const QString &) {}

void ZAVDataVariable::setValue(const QString &value)
{
    mValue = value;
    mModified = true;
}

QString ZAVDataVariable::getValue() const
{
    return mValue;
}

bool ZAVDataVariable::isModified() const
{
    return mModified;
}

QT_WARNING_POP
