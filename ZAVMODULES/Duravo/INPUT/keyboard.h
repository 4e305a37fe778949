#pragma once
// Soft input panel and the function keys of hand-held terminals. Neither exists on this platform;
// the calls are kept so that code written for those devices builds unchanged.

#include "duravo_export.h"

class DURAVO_EXPORT Keyboard
{
public:
    static void showSIP(bool show);
    static void unregisterCEFunctionKeys();
};
