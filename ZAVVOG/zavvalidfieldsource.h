#pragma once
// What an attribute editor may offer as record fields: the formats of the display description
// with their fields or indicators. The record model of a display answers it; a display tree that
// is linked to no record model offers nothing.

#include "zavvog_export.h"

#include <QHash>
#include <QString>
#include <QStringList>

class ZAVVOG_EXPORT ZAVValidFieldSource
{
public:
    // Masks: 0x1 every format, 0x2 "CTL" formats, 0x4 formats other than "SFL", 0x8 "SFL" formats;
    // 0x10 list the output and both-way fields, 0x20 list only those indicators.
    enum FieldMask {
        SubfileFormats = 0x8,
        FormatsWithFields = 0x11,
        FormatsWithIndicators = 0x21
    };

    virtual ~ZAVValidFieldSource() = default;
    virtual QHash<QString, QStringList> getValidFields(int mask) const = 0;
};
