#pragma once
// An attribute value that is a font size: a text with a type of its own, so that an attribute editor
// can offer a fitting widget. Equal when the texts are.

#include <QMetaType>
#include <QString>

class FontSizeString
{
public:
    FontSizeString() = default;
    FontSizeString(const QString &text)
        : mText(text)
    {
    }

    QString getText() const { return mText; }

    bool operator==(const FontSizeString &other) const { return mText == other.mText; }
    bool operator!=(const FontSizeString &other) const { return !(*this == other); }

private:
    QString mText = QStringLiteral("0");
};

Q_DECLARE_METATYPE(FontSizeString)
