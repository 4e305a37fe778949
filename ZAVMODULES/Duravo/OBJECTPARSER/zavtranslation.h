#pragma once
// Host texts in several languages. The host writes placeholders "#tr#<n>" into an element's
// texts (captions, labels, column headers) and sends, as child elements, the text of each
// placeholder in every language:
//
//   <TR id="3" textid="KRT1234"><Text lang="DEU">...</Text><Text lang="ENU">...</Text>
//       <Arg id="1" T="..."/></TR>
//
// Translatable screen elements inherit this mix-in, forward those child elements to it while the
// screen is parsed, and resolve their texts for the screen's language. Arguments replace the
// markers "&<n>" of a text. Table items file the texts per column (setCurrentColumn).

#include "duravo_export.h"

#include <QString>
#include <QStringList>

class ObjectSettings;
class QXmlAttributes;

class DURAVO_EXPORT ZAVTranslation
{
public:
    ZAVTranslation();
    ~ZAVTranslation();
    // Each object owns its texts; nothing in the system copies them.
    ZAVTranslation(const ZAVTranslation &) = delete;
    ZAVTranslation &operator=(const ZAVTranslation &) = delete;

    // Takes the child elements "TR", "Text", "Arg" and "VArg"; other names are ignored.
    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &nameSpace);
    // Takes the character data of a "Text" element.
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &nameSpace);

    // The text with every placeholder replaced by its text in language (empty when there is
    // none). Placeholders that a text brings in are resolved too, but a placeholder inside its
    // own text (directly or through others) is left as it stands.
    QString resolveTranslation(const QString &text, QString language);
    // Replaces the argument markers "&<n>" of placeholder number in text.
    void resolveArguments(QString &text, int number) const;
    // The host's text id of a placeholder number; empty when unknown.
    QString getEDTID(int number) const;
    // The text ids of all placeholders in text, in their order.
    QStringList getEDTIDs(const QString &text) const;
    bool hasTranslation();
    void setCurrentColumn(int column);

private:
    class Private;
    // Made on the first text, argument or column: most table cells never carry a translation,
    // and a table holds many thousand of them.
    Private *data() const;
    mutable Private *d = nullptr;
};
