#include "tstbrokenplugin.h"

// Defined nowhere; a data reference is bound when the library loads, unlike a lazy call.
extern "C" int zavTestSymbolThatDoesNotExist;

TstBrokenPlugin::TstBrokenPlugin()
{
    setObjectName(QString::number(zavTestSymbolThatDoesNotExist));
}
