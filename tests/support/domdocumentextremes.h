#pragma once
// Documents at the extremes of what the DOM routes meet (drag and paste data, dynamic displays,
// test scripts): markup that only the declared encoding turns into markup, tens of thousands of
// attributes on one start tag, thousands of namespace prefixes. Made here rather than kept as
// files: each is hundreds of kilobytes of one repeated pattern.

#include <QByteArray>

namespace ZavTest {

// A document in UTF-7 whose markup is written "+ADw-" and "+AD4-" (no '<' or '>' in its
// bytes), with an undeclared "&nbsp;" behind the root's start tag, levels elements "e" nested
// below the root element named root.
inline QByteArray utf7NestedDocument(const QByteArray &root, int levels)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-" + root + "+AD4-&nbsp;"
        + QByteArray("+ADw-e+AD4-").repeated(levels) + QByteArray("+ADw-/e+AD4-").repeated(levels) + "+ADw-/" + root
        + "+AD4-";
}

// The text in UTF-7 with its declaration, '<' and '>' written "+ADw-" and "+AD4-"; the other
// ASCII characters of markup stand for themselves in UTF-7.
inline QByteArray utf7Markup(QByteArray ascii)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + ascii.replace('<', "+ADw-").replace('>', "+AD4-");
}

// count attributes a0="1" a1="1" ..., each behind a blank.
inline QByteArray numberedAttributes(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i) + "=\"1\"";
    return text;
}

// count namespace prefixes xmlns:p0="urn:0" ... (another letter than p as asked), each behind a
// blank.
inline QByteArray prefixDeclarations(int count, const QByteArray &letter = "p")
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += " xmlns:" + letter + QByteArray::number(i) + "=\"urn:" + QByteArray::number(i) + "\"";
    return text;
}

} // namespace ZavTest
