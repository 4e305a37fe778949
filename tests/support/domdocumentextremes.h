#pragma once
// Documents at the extremes of what the DOM routes meet (drag and paste data, dynamic displays,
// test scripts, keyboard descriptions, clipboard data): markup that only the declared encoding
// turns into markup, text that becomes markup when it is read a second time, declarations that
// end beyond the first kilobyte, entities that expand without end, tens of thousands of
// attributes on one start tag, thousands of namespace prefixes. Made here rather than kept as
// files: each is hundreds of kilobytes of one repeated pattern.

#include <QByteArray>
#include <QPair>
#include <QVector>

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

// A document whose XML declaration names encoding (UTF-16, say) and then runs on with blanks
// past the first kilobyte, before a root element root holding a comment and levels elements "e"
// nested: plain ASCII bytes, which a reader that gives up looking for the declaration reads as
// UTF-8.
inline QByteArray longDeclarationDocument(const QByteArray &encoding, int blanks, const QByteArray &root,
                                          const QByteArray &comment, int levels)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"" + QByteArray(blanks, ' ') + "?><" + root + "><!-- "
        + comment + " -->" + QByteArray("<e>").repeated(levels) + QByteArray("</e>").repeated(levels) + "</" + root
        + ">";
}

// A document in UTF-7 of the elements outer (name and Name attribute, each inside the one before),
// whose innermost holds the text lead and then count start tags and as many end tags of the
// element tag, written as literal characters ("+-" is a plus sign in UTF-7): elements with text,
// read once; as many more nested elements, read again as UTF-8 under the old declaration.
inline QByteArray utf7TextThatLooksLikeMarkup(const QVector<QPair<QByteArray, QByteArray>> &outer,
                                              const QByteArray &lead, const QByteArray &tag, int count)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>";
    for (const auto &element : outer)
        text += "+ADw-" + element.first + " Name=+ACI-" + element.second + "+ACI-+AD4-";
    text += lead + ("+-ADw-" + tag + "+-AD4-").repeated(count) + ("+-ADw-/" + tag + "+-AD4-").repeated(count);
    for (int i = outer.size() - 1; i >= 0; --i)
        text += "+ADw-/" + outer.at(i).first + "+AD4-";
    return text;
}

// Entities that each refer ten times to the next, declared from the last (l<levels>) to the
// first (l0, "lol"), and a root r that refers to the last: 10^levels times "lol".
inline QByteArray entitiesDeclaredBackwards(int levels)
{
    QByteArray text = "<!DOCTYPE r [";
    for (int i = levels; i > 0; --i)
        text += "<!ENTITY l" + QByteArray::number(i) + " \""
            + ("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    return text + "<!ENTITY l0 \"lol\">]><r>&l" + QByteArray::number(levels) + ";</r>";
}

// count short entity declarations e0 "v0" ... and a root r that refers to every tenth.
inline QByteArray entityDeclarations(int count)
{
    QByteArray text = "<!DOCTYPE r [";
    for (int i = 0; i < count; ++i)
        text += "<!ENTITY e" + QByteArray::number(i) + " \"v" + QByteArray::number(i) + "\">";
    text += "]><r>";
    for (int i = 0; i < count; i += 10)
        text += "&e" + QByteArray::number(i) + ";";
    return text + "</r>";
}

// The start tags of levels elements named name, then their end tags.
inline QByteArray nested(const QByteArray &name, int levels)
{
    return ("<" + name + ">").repeated(levels) + ("</" + name + ">").repeated(levels);
}

} // namespace ZavTest
