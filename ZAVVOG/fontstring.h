#pragma once
// An attribute value that is a font description: a text with a type of its own, so that an attribute editor
// can offer a fitting widget. Equal when the texts are.

#include <QMetaType>
#include <QString>

class FontString
{
public:
    FontString() = default;
    FontString(const QString &text)
        : mText(text)
    {
    }

    QString getText() const { return mText; }

    bool operator==(const FontString &other) const { return mText == other.mText; }
    bool operator!=(const FontString &other) const { return !(*this == other); }

private:
    QString mText;
};

Q_DECLARE_METATYPE(FontString)
