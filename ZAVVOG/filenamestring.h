#pragma once
// An attribute value that is a file name: a text with a type of its own, so that an attribute editor
// can offer a fitting widget. Equal when the texts are.

#include <QMetaType>
#include <QString>

class FileNameString
{
public:
    FileNameString() = default;
    FileNameString(const QString &text)
        : mText(text)
    {
    }

    QString getText() const { return mText; }

    bool operator==(const FileNameString &other) const { return mText == other.mText; }
    bool operator!=(const FileNameString &other) const { return !(*this == other); }

private:
    QString mText;
};

Q_DECLARE_METATYPE(FileNameString)
