#pragma once
// An attribute value chosen from a list: the chosen entry and its position in the list. Two
// values are equal when their texts are; the position is not compared.

#include <QMetaType>
#include <QString>

class ListAttribute
{
public:
    ListAttribute() = default;
    ListAttribute(const QString &text, int index)
        : mText(text)
        , mIndex(index)
    {
    }

    QString getText() const { return mText; }
    int getIndex() const { return mIndex; }

    bool operator==(const ListAttribute &other) const { return mText == other.mText; }
    bool operator!=(const ListAttribute &other) const { return !(*this == other); }

private:
    QString mText;
    int mIndex = 0;
};

Q_DECLARE_METATYPE(ListAttribute)
