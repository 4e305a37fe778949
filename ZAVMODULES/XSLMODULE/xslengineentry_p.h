#pragma once
// The XSLT engine (Xalan-C and Xerces-C with their companions) is a library of its own that the
// shared library loads the first time an XSLModule is made: most programs never transform a
// host reply, and the XML libraries cost every program start time and memory. The shared
// library reaches the engine only through this table of functions.

#include "xslengine_p.h"

namespace XslInternal {

// Raised whenever the table below changes, so that a stale engine file is refused.
constexpr int kEngineInterfaceVersion = 1;

struct EngineFunctions
{
    int version;
    LibraryCounters (*libraryCounters)();
    void (*setStylesheetCacheCapacity)(int capacity);
    void (*acquireLibraries)();
    void (*releaseLibraries)();
    Outcome (*transform)(const QByteArray &xml, const QByteArray &xsl, QByteArray *output);
};

// The engine's side; the shared library's functions of the same names forward to these.
namespace Engine {
LibraryCounters libraryCounters();
void setStylesheetCacheCapacity(int capacity);
void acquireLibraries();
void releaseLibraries();
Outcome transform(const QByteArray &xml, const QByteArray &xsl, QByteArray *output);
} // namespace Engine

} // namespace XslInternal

// The engine library's entry point, resolved by name: returns the table above.
#define ZAV_XSL_ENGINE_ENTRY "zavXslEngineFunctions"
#define ZAV_XSL_ENGINE_FILE "libzavxslengine.so"
