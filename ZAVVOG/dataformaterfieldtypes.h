#pragma once
// The value of a field-type attribute: the field-type flags and the flags of its setting, as the
// field formatter of host tables reads them. Equal when both words are.

#include <QMetaType>

class DataFormaterFieldTypes
{
public:
    DataFormaterFieldTypes() = default;
    DataFormaterFieldTypes(int fieldType, int fieldSetting)
        : mFieldType(fieldType)
        , mFieldSetting(fieldSetting)
    {
    }

    int getFieldType() const { return mFieldType; }
    int getFieldSetting() const { return mFieldSetting; }

    bool operator==(const DataFormaterFieldTypes &other) const
    {
        return mFieldType == other.mFieldType && mFieldSetting == other.mFieldSetting;
    }
    bool operator!=(const DataFormaterFieldTypes &other) const { return !(*this == other); }

private:
    qint32 mFieldType = 0;
    qint32 mFieldSetting = 0;
};

Q_DECLARE_METATYPE(DataFormaterFieldTypes)
