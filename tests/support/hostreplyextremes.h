#pragma once
// Host replies at the extremes of what the screen readers meet: nesting far beyond any screen,
// many namespace declarations, tens of thousands of distinct names or of attributes on one tag,
// a prefix declared after the attribute that uses it, and markup that once talked the bounds
// round (a comment written <!--> with a quote in it, declarations right after a quote), entities
// that expand without end and a part written in a comment. Made
// here rather than kept as files: most are hundreds of kilobytes of one repeated pattern. Each
// says whether the readers refuse it (beyond their bounds) or read it, and whether it is a
// display a session shows.

#include "domdocumentextremes.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace ZavTest {

struct HostReplyExtreme
{
    const char *name;
    QByteArray reply;
    bool refused;
    bool shownDisplay = false;
};

inline QVector<HostReplyExtreme> hostReplyExtremes()
{
    auto repeated = [](const QByteArray &part, int times) { return part.repeated(times); };
    auto declarations = [](int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += " xmlns:p" + QByteArray::number(i) + "=\"u\"";
        return text;
    };
    auto withoutSpace = [](int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += "xmlns:p" + QByteArray::number(i) + "=\"urn:" + QByteArray::number(i) + "\"";
        return text;
    };
    auto numbered = [](const char *before, const char *after, int from, int count) {
        QByteArray text;
        for (int i = from; i < from + count; ++i)
            text += before + QByteArray::number(i) + after;
        return text;
    };
    const QByteArray crDeclaration = "<?xml version=\"1.0\"?>\r\n";
    // A comment that ends at the next "-->", not at its own ">", with a quote in its text; a
    // quote below the nesting closes that quote for a scanner that took it for an attribute's.
    const QByteArray comment = "<!--><x y=\"-->";
    const QByteArray hidden30000 = "<r>" + comment + repeated("<e>", 30000) + "\"/>" + repeated("</e>", 30000) + "</r>";
    return {
        {"30,000 nested elements", repeated("<e>", 30000) + repeated("</e>", 30000), true},
        {"30,000 nested elements after a line ending in a carriage return",
         crDeclaration + repeated("<e>", 30000) + repeated("</e>", 30000), true},
        {"1,000 prefixes on the root with as many children, and a carriage return",
         crDeclaration + "<r" + declarations(1000) + ">" + repeated("<e/>", 1000) + "</r>", true},
        {"2,000 prefixes on the root with as many children, and a carriage return",
         crDeclaration + "<r" + declarations(2000) + ">" + repeated("<e/>", 2000) + "</r>", true},
        {"10,000 nested panels of a display",
         "<SubDisplay Name=\"d\">" + repeated("<Panel>", 10000) + repeated("</Panel>", 10000) + "</SubDisplay>", true},
        {"80,000 distinct element names", "<r>" + numbered("<n", "/>", 0, 80000) + "</r>", false},
        // More attributes on one start tag than the reading allows (1,024).
        {"20,000 attributes on one element", "<r" + numbered(" a", "=\"1\"", 1000000, 20000) + "/>", true},
        {"a prefix declared after the attribute that uses it", "<a p:x=\"1\" xmlns:p=\"urn:u\"/>", false},
        {"30,000 nested elements behind a comment written <!-->", hidden30000, true},
        {"the same after a line ending in a carriage return", crDeclaration + hidden30000, true},
        {"an entity of 30,000 nested elements behind the same comment",
         "<!DOCTYPE r [<!--> \" --><!ENTITY e \"" + repeated("<a>", 30000) + repeated("</a>", 30000)
             + "\"><!-- \" -->]><r>&e;</r>",
         true},
        {"10,000 nested panels of a display behind the same comment",
         "<SubDisplay Name=\"d\">" + comment + repeated("<Panel>", 10000) + "\"/>" + repeated("</Panel>", 10000) + "</SubDisplay>",
         true},
        {"2,000 prefixes declared right after quotes, with as many children",
         "<r a=\"1\"" + withoutSpace(2000) + ">" + repeated("<e/>", 2000) + "</r>",
         true},
        // More attributes on one start tag than the reading allows (1,024).
        {"a display whose sub-display tag has 80,000 attributes",
         "<SubDisplay Name=\"d\" dds=\"LGDSP001\" fmt=\"F9\"" + numbered(" a", "=\"1\"", 0, 80000)
             + "><Panel Name=\"p\"/></SubDisplay>",
         true},
        // Entities that each refer ten times to the next, declared from the last to the first,
        // escaped Qt's own expansion limit (3 x 10^7 and 3 x 10^9 characters); thousands of
        // declarations were read in time growing with their square.
        {"entities declared backwards, 10^7 times their text", ZavTest::entitiesDeclaredBackwards(7), true},
        {"entities declared backwards, 10^9 times their text", ZavTest::entitiesDeclaredBackwards(9), true},
        {"16,000 entity declarations", ZavTest::entityDeclarations(16000), true},
        // Attribute defaults of the document type are never reported: the parameters are read as
        // written, without the 262,144 characters their value defaults to.
        {"16,000 parameters whose value defaults to 262,144 characters",
         "<!DOCTYPE SubDisplay [<!ATTLIST Param value CDATA \"" + QByteArray(262144, 'a') + "\">]>\n<SubDisplay Name=\"root\">"
             + numbered("<Param Name=\"p", "\"/>", 0, 16000) + "</SubDisplay>",
         false, true},
        // The elements an entity brings count against a bound of their own (10,000).
        {"an entity of 8,000 parameters used 100 times",
         "<!DOCTYPE SubDisplay [<!ENTITY a \"" + repeated("<Param/>", 8000) + "\">]><SubDisplay Name=\"root\">"
             + repeated("&a;", 100) + "</SubDisplay>",
         true},
        {"an entity of 8,000 parameters used 25 times",
         "<!DOCTYPE SubDisplay [<!ENTITY a \"" + repeated("<Param/>", 8000) + "\">]><SubDisplay Name=\"root\">"
             + repeated("&a;", 25) + "</SubDisplay>",
         true},
        // A display whose user profile lies in a comment: a display like any other, with no
        // profile (a text search cut the profile's 30,000 levels out of the comment).
        {"a display with a user profile of 30,000 levels in a comment",
         "<SubDisplay Name=\"D\" dds=\"DSPP\" fmt=\"FMTP\" user=\"USER\"><!--<USRPRF>" + ZavTest::nested("a", 30000)
             + "</USRPRF>--><Label Name=\"L\"/></SubDisplay>",
         false, true},
    };
}

} // namespace ZavTest
