/*
 * Keeps the process-wide sink in a static QPointer made on first use, so getDefault gives null
 * again once the installed object is destroyed, even if nobody resets it.
 */
#include "zavscreenrequestsink.h"

#include <QPointer>

namespace LogonInternal {
namespace {

QPointer<ZAVScreenRequestSink> &defaultSink()
{
    static QPointer<ZAVScreenRequestSink> sink;
    return sink;
}

} // namespace
} // namespace LogonInternal

ZAVScreenRequestSink::ZAVScreenRequestSink(QObject *parent)
    : QObject(parent)
{
}

ZAVScreenRequestSink::~ZAVScreenRequestSink() = default;

ZAVScreenRequestSink *ZAVScreenRequestSink::getDefault()
{
    return LogonInternal::defaultSink();
}

void ZAVScreenRequestSink::setDefault(ZAVScreenRequestSink *sink)
{
    LogonInternal::defaultSink() = sink;
}
