#include "zavxmlnesting.h"

#include <QTextCodec>
#include <QXmlStreamReader>

#include <cstring>

namespace ZavXmlInternal {

namespace {

// The first occurrence of the text at or after from, or null.
const char *nestingFind(const char *from, const char *end, const char *text)
{
    const size_t length = std::strlen(text);
    while (from < end && size_t(end - from) >= length) {
        const char *hit = static_cast<const char *>(std::memchr(from, text[0], size_t(end - from)));
        if (!hit || size_t(end - hit) < length)
            return nullptr;
        if (std::memcmp(hit, text, length) == 0)
            return hit;
        from = hit + 1;
    }
    return nullptr;
}

bool nestingStartsWith(const char *at, const char *end, const char *text)
{
    const size_t length = std::strlen(text);
    return size_t(end - at) >= length && std::memcmp(at, text, length) == 0;
}

// The '>' that ends a tag or declaration, quoted values skipped; null when there is none. With
// subset, a '[' outside quotes (a document type's internal subset) also ends the search.
const char *nestingTagEnd(const char *from, const char *end, bool *subset = nullptr)
{
    char quote = 0;
    for (const char *p = from; p < end; ++p) {
        const char c = *p;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return p;
        } else if (c == '[' && subset) {
            *subset = true;
            return p;
        }
    }
    return nullptr;
}

void nestingPlace(const char *begin, const char *at, XmlNesting *result)
{
    qint64 line = 1;
    const char *lineStart = begin;
    for (const char *p = begin; p < at; ++p) {
        if (*p == '\n') {
            ++line;
            lineStart = p + 1;
        }
    }
    result->line = line;
    result->column = at - lineStart;
}

// Counts the levels from the markup alone, for a document the stream reader stopped in. Every
// '<' that opens no comment, CDATA section, processing instruction, declaration or end tag
// counts as a start tag, so a malformed tag counts one level more, never one less; whatever
// follows a malformed spot the DOM parser never reads.
XmlNesting countMarkupLevels(const QByteArray &xml, int maxLevels, const XmlNesting &streamError)
{
    QByteArray text = xml;
    // Markup is counted on bytes; a document in UTF-16 or UTF-32 is read as UTF-8 first.
    if (QTextCodec *codec = QTextCodec::codecForUtfText(xml, nullptr)) {
        if (codec->mibEnum() != 106)
            text = codec->toUnicode(xml).toUtf8();
    }
    XmlNesting result;
    const char *begin = text.constData();
    const char *end = begin + text.size();
    int depth = 0;
    for (const char *p = begin; p < end;) {
        const char *open = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!open)
            break;
        const char *after = open + 1;
        const char *close = nullptr;
        if (nestingStartsWith(after, end, "!--")) {
            close = nestingFind(after + 3, end, "-->");
            p = close ? close + 3 : end;
        } else if (nestingStartsWith(after, end, "![CDATA[")) {
            close = nestingFind(after + 8, end, "]]>");
            p = close ? close + 3 : end;
        } else if (after < end && *after == '?') {
            close = nestingFind(after + 1, end, "?>");
            p = close ? close + 2 : end;
        } else if (after < end && *after == '!') {
            bool subset = false;
            close = nestingTagEnd(after + 1, end, &subset);
            if (subset)
                return streamError;
            p = close ? close + 1 : end;
        } else if (after < end && *after == '/') {
            if (depth > 0)
                --depth;
            close = nestingTagEnd(after + 1, end);
            p = close ? close + 1 : end;
        } else {
            close = nestingTagEnd(after, end);
            if (depth + 1 > maxLevels) {
                result.verdict = XmlNesting::TooDeep;
                nestingPlace(begin, open, &result);
                return result;
            }
            if (!close || close[-1] != '/')
                ++depth;
            p = close ? close + 1 : end;
        }
    }
    return result;
}

} // namespace

XmlNesting measureXmlNesting(const QByteArray &xml, int maxLevels)
{
    XmlNesting result;
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > maxLevels) {
                result.verdict = XmlNesting::TooDeep;
                result.line = reader.lineNumber();
                result.column = reader.columnNumber();
                return result;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (!reader.hasError())
        return result;
    XmlNesting streamError;
    streamError.verdict = XmlNesting::Unmeasured;
    streamError.errorString = reader.errorString();
    streamError.line = reader.lineNumber();
    streamError.column = reader.columnNumber();
    return countMarkupLevels(xml, maxLevels, streamError);
}

} // namespace ZavXmlInternal
