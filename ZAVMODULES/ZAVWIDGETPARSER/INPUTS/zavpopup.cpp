/*
 * Collects a host message from the attributes of its own node and hands it out as a message box,
 * while the widget itself stays hidden. Parsing appends each line twice, once as markup and once
 * as plain text; finishElement then translates title and markup, and createMessageBox builds the
 * box from them. A box made before finishElement would show the untranslated texts.
 */
#include "zavpopup.h"

#include "objectsettings.h"
#include "zavxml.h"

#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

ZAVPopUp::ZAVPopUp(QWidget *parent) : QWidget(parent)
{
    hide();
}

ZAVPopUp::~ZAVPopUp() = default;

// Every node goes to the translation base first; the message is read only from the widget's own
// node. Lines are appended to what is already there, so a second call for that node extends the
// message instead of replacing it.
void ZAVPopUp::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                  ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    // The message itself never shows as a widget, whatever "v" said.
    hide();

    QString title;
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("titel"), QStringLiteral("title"), QStringLiteral("Titel")},
                             attributes, title))
        mTitle = title.simplified();

    QString line;
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, line) && !line.isEmpty()) {
        mText += QStringLiteral("<H3>") + line + QStringLiteral("</H3><br>");
        mPlainText += line;
    }
    ZAVXml::getAttribute(QStringLiteral("type"), attributes, mType);
    line.clear();
    if (ZAVXml::getAttribute(QStringLiteral("Text"), attributes, line) && !line.isEmpty()) {
        mText += QStringLiteral("<H3>") + line + QStringLiteral("</H3><br>");
        mPlainText += line;
    }
    // Text1 opens an H4 block that the next two attributes continue; an empty Text2, or Text3 with
    // or without content, closes it. With Text1 "a", Text2 "b" and Text3 "c" the markup gains one
    // H4 block holding abc, and the plain text gains abc without separators.
    line.clear();
    if (ZAVXml::getAttribute(QStringLiteral("Text1"), attributes, line) && !line.isEmpty()) {
        mText += QStringLiteral("<H4>") + line;
        mPlainText += line;
    }
    line.clear();
    if (ZAVXml::getAttribute(QStringLiteral("Text2"), attributes, line)) {
        if (line.isEmpty()) {
            mText += QStringLiteral("</H4>");
        } else {
            mText += line;
            mPlainText += line;
        }
    }
    line.clear();
    if (ZAVXml::getAttribute(QStringLiteral("Text3"), attributes, line)) {
        if (!line.isEmpty()) {
            mText += line;
            mPlainText += line;
        }
        mText += QStringLiteral("</H4>");
    }
    mText += QStringLiteral("<br>");
}

void ZAVPopUp::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                  const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVPopUp::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVPopUp::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    // The parser shows every widget it builds; the message is shown by the session as a box.
    hide();
    // Without settings the language is an empty string. Only title and markup are resolved; the
    // plain text keeps the lines as they were received.
    const QString language = settings ? settings->getLanguage() : QString();
    mTitle = resolveTranslation(mTitle, language).simplified();
    mText = resolveTranslation(mText, language).simplified();
}

QString ZAVPopUp::getTitle() const
{
    return mTitle;
}

QString ZAVPopUp::getText() const
{
    return mText;
}

QString ZAVPopUp::getPlainText() const
{
    return mPlainText;
}

int ZAVPopUp::getType() const
{
    return mType;
}

QMessageBox::Icon ZAVPopUp::getMessageBoxIcon() const
{
    switch (mType) {
    case 0:
        return QMessageBox::Information;
    case 1:
        return QMessageBox::Question;
    case 2:
        return QMessageBox::Warning;
    case 3:
        return QMessageBox::Critical;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox *ZAVPopUp::createMessageBox(QWidget *parent) const
{
    auto *box = new QMessageBox(getMessageBoxIcon(), mTitle, mText, QMessageBox::Ok, parent);
    // The text is built with heading tags, so the format is fixed here instead of leaving Qt to
    // detect it.
    box->setTextFormat(Qt::RichText);
    box->setModal(true);
    return box;
}

QT_WARNING_POP
