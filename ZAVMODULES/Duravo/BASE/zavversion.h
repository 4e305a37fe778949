#pragma once
// The version text every program and plug-in reports (about boxes, the plug-in lists the host
// reads, the "%VERSION%" field of print jobs): "<number> F <word size> (Rev. <revision>)". The
// word size is the build's own, so that a 64-bit build never calls itself 32-bit.

#include "duravo_export.h"

#include <QString>

class DURAVO_EXPORT ZAVVersion
{
public:
    // "1.6.10.24 F 64-bit (Rev. 15603)" for number "1.6.10.24" on a 64-bit build.
    static QString text(const QString &number);
    // "64-bit" or "32-bit".
    static QString wordSizeText();
    // The revision all deliverables of this release share ("15603").
    static QString revision();
};
