#pragma once
// Frozen copy of how the GUI session took the parts of a display telegram at 3c2dfc8: the runtime
// information and the dynamic display cut out of the text by searching their tags, the dynamic
// display cut out of the text the object parser reads, and the user profile kept by a handler in
// front of the object parser. For the benchmark's side-by-side run only; not built into the system.

#include "zavxmlreader.h"

#include <QDomDocument>
#include <QXmlDefaultHandler>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace TelegramCut3c2dfc8 {

inline QString resolveEntities(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// The cut as it was: from the next "<" + tag at or after the offset (a prefix match) to the
// next "</" + tag + ">", with or without the tags; the offset moves to the cut's end, -1 without
// a start, -2 without an end. unescape decodes the five predefined entities once each.
inline QByteArray textCut(const QByteArray &data, const QString &tag, int &offset, bool withTags, bool unescape)
{
    const QByteArray tagBytes = tag.toUtf8();
    const int open = data.indexOf(QByteArray("<") + tagBytes, qMax(offset, 0));
    if (open < 0) {
        offset = -1;
        return QByteArray();
    }
    int begin = open;
    if (!withTags) {
        const int gt = data.indexOf('>', open);
        if (gt < 0) {
            offset = -2;
            return QByteArray();
        }
        begin = gt + 1;
    }
    const QByteArray closeTag = QByteArray("</") + tagBytes + '>';
    const int close = data.indexOf(closeTag, begin);
    if (close < 0) {
        offset = -2;
        return QByteArray();
    }
    const int end = withTags ? close + closeTag.size() : close;
    offset = end;
    QByteArray cut = data.mid(begin, end - begin);
    if (unescape && cut.contains('&')) {
        static const char *const entities[][2] = {
            {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&quot;", "\""}};
        QByteArray out;
        for (int i = 0; i < cut.size();) {
            bool decoded = false;
            for (const auto &entity : entities) {
                const int length = int(qstrlen(entity[0]));
                if (qstrncmp(cut.constData() + i, entity[0], uint(length)) == 0) {
                    out += entity[1];
                    i += length;
                    decoded = true;
                    break;
                }
            }
            if (!decoded)
                out += cut.at(i++);
        }
        cut = out;
    }
    return cut;
}

inline QByteArray rawContent(const QByteArray &data, const QString &tag)
{
    int offset = 0;
    const QByteArray part = textCut(data, tag, offset, false, false);
    return offset < 0 ? QByteArray() : part;
}

inline QByteArray rawElement(const QByteArray &data, const QString &tag)
{
    int offset = 0;
    const QByteArray part = textCut(data, tag, offset, true, false);
    return offset < 0 ? QByteArray() : part;
}

// Hands the events of a telegram on to the object parser (when there is one) and keeps the
// first "USRPRF" element, the user's profile document, as the reading met it: markup inside a
// comment or a CDATA section is no element and brings no profile. The profile is built as a DOM
// would be read (no text of white space only) and within the DOM's bounds of levels; a deeper one
// is dropped.
class TelegramHandler : public QXmlContentHandler
{
public:
    explicit TelegramHandler(QXmlContentHandler *next)
        : mNext(next)
    {
    }

    // The profile document; null when the telegram carried none (or one beyond the bounds).
    QDomDocument profile() const { return mOverflow ? QDomDocument() : mProfile; }
    bool profileTooDeep() const { return mOverflow; }

    void setDocumentLocator(QXmlLocator *locator) override
    {
        if (mNext)
            mNext->setDocumentLocator(locator);
    }
    bool startDocument() override
    {
        mProfile = QDomDocument();
        mCurrent = QDomElement();
        mText.clear();
        mDepth = 0;
        mDone = false;
        mOverflow = false;
        return !mNext || mNext->startDocument();
    }
    bool endDocument() override { return !mNext || mNext->endDocument(); }
    bool startPrefixMapping(const QString &prefix, const QString &uri) override
    {
        return !mNext || mNext->startPrefixMapping(prefix, uri);
    }
    bool endPrefixMapping(const QString &prefix) override { return !mNext || mNext->endPrefixMapping(prefix); }
    bool startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                      const QXmlAttributes &atts) override
    {
        if (mDepth > 0) {
            takeText();
            ++mDepth;
            if (mDepth > ZAVXmlReader::domBounds().levels)
                mOverflow = true;
            if (!mOverflow)
                mCurrent = mCurrent.appendChild(elementOf(qName, atts)).toElement();
        } else if (!mDone && qName == QLatin1String("USRPRF")) {
            mDepth = 1;
            mProfile = QDomDocument(QString());
            mCurrent = mProfile.appendChild(elementOf(qName, atts)).toElement();
        }
        return !mNext || mNext->startElement(namespaceURI, localName, qName, atts);
    }
    bool endElement(const QString &namespaceURI, const QString &localName, const QString &qName) override
    {
        if (mDepth > 0) {
            takeText();
            if (!mOverflow)
                mCurrent = mCurrent.parentNode().toElement();
            if (--mDepth == 0)
                mDone = true;
        }
        return !mNext || mNext->endElement(namespaceURI, localName, qName);
    }
    bool characters(const QString &text) override
    {
        // The reader may hand one text over in pieces (at an entity or a line end): it is
        // taken whole at the next tag.
        if (mDepth > 0 && !mOverflow)
            mText += text;
        return !mNext || mNext->characters(text);
    }
    bool ignorableWhitespace(const QString &text) override { return !mNext || mNext->ignorableWhitespace(text); }
    bool processingInstruction(const QString &target, const QString &data) override
    {
        return !mNext || mNext->processingInstruction(target, data);
    }
    bool skippedEntity(const QString &name) override { return !mNext || mNext->skippedEntity(name); }
    QString errorString() const override { return mNext ? mNext->errorString() : QString(); }

private:
    void takeText()
    {
        if (!mOverflow && !mText.trimmed().isEmpty())
            mCurrent.appendChild(mProfile.createTextNode(mText));
        mText.clear();
    }
    QDomElement elementOf(const QString &qName, const QXmlAttributes &atts)
    {
        QDomElement element = mProfile.createElement(qName);
        for (int i = 0; i < atts.count(); ++i)
            element.setAttribute(atts.qName(i), atts.value(i));
        return element;
    }

    QXmlContentHandler *const mNext;
    QDomDocument mProfile;
    QDomElement mCurrent;
    QString mText;
    int mDepth = 0;
    bool mDone = false;
    bool mOverflow = false;
};


// The display's text without its dynamic display: the session lays that over the built display
// itself, the object parser builds the host's objects only.
inline QByteArray withoutDynamicDisplay(const QByteArray &text, const QByteArray &dynamicElement)
{
    const int at = dynamicElement.isEmpty() ? -1 : text.indexOf(dynamicElement);
    if (at < 0)
        return text;
    QByteArray display = text;
    display.remove(at, dynamicElement.size());
    return display;
}

// XSLModule::getXmlAttribute as it was: the first name="..." from pos on.
inline QByteArray attributeOf(const QByteArray &data, const QString &name, int &pos)
{
    const QByteArray pattern = name.toUtf8() + "=\"";
    const int found = data.indexOf(pattern, qMax(pos, 0));
    if (found < 0) {
        pos = -1;
        return QByteArray();
    }
    const int begin = found + pattern.size();
    const int quote = data.indexOf('"', begin);
    if (quote < 0) {
        pos = -2;
        return QByteArray();
    }
    pos = quote;
    return data.mid(begin, quote - begin);
}

} // namespace TelegramCut3c2dfc8

QT_WARNING_POP
