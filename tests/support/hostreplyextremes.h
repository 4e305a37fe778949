#pragma once
// Host replies at the extremes of what the screen readers meet: nesting far beyond any screen,
// many namespace declarations, tens of thousands of distinct names or of attributes on one tag,
// and a prefix declared after the attribute that uses it. Made here rather than kept as files:
// most are hundreds of kilobytes of one repeated pattern. Each says whether the readers refuse
// it (beyond their bounds) or read it.

#include <QByteArray>
#include <QString>
#include <QVector>

namespace ZavTest {

struct HostReplyExtreme
{
    const char *name;
    QByteArray reply;
    bool refused;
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
    auto numbered = [](const char *before, const char *after, int from, int count) {
        QByteArray text;
        for (int i = from; i < from + count; ++i)
            text += before + QByteArray::number(i) + after;
        return text;
    };
    const QByteArray crDeclaration = "<?xml version=\"1.0\"?>\r\n";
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
        {"20,000 attributes on one element", "<r" + numbered(" a", "=\"1\"", 1000000, 20000) + "/>", false},
        {"a prefix declared after the attribute that uses it", "<a p:x=\"1\" xmlns:p=\"urn:u\"/>", false},
    };
}

} // namespace ZavTest
