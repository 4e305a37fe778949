#pragma once
// Service replies at the extremes that the plug-ins' readers meet behind the service-request
// channel: nesting far beyond any reply, and tens of thousands of attributes on one row before
// the element the reader looks for. Made here rather than kept as files: each is hundreds of
// kilobytes of one repeated pattern. The payload is what the host puts inside its envelope; a
// test of a reader without the channel reads the payload as the whole reply.

#include "atoncetimer.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace ZavTest {

struct ServiceReplyExtreme
{
    const char *name;
    QByteArray payload;
};

// The rows inside a reply's element named by root: 30,000 levels of "e", or one row with 80,000
// attributes a0="1" ... before the element after (the one a dialog or a loader looks for).
inline QVector<ServiceReplyExtreme> serviceReplyExtremes(const QByteArray &root = "Response",
                                                         const QByteArray &after = "<SPABK>1</SPABK>")
{
    QByteArray attributes;
    attributes.reserve(80000 * 12);
    for (int i = 0; i < 80000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    return {
        {"a service reply of 30,000 nested elements",
         "<" + root + ">" + QByteArray("<e>").repeated(30000) + QByteArray("</e>").repeated(30000) + "</" + root
             + ">"},
        {"a service reply whose first row carries 80,000 attributes",
         "<" + root + "><Row" + attributes + "/>" + after + "</" + root + ">"},
    };
}

} // namespace ZavTest
