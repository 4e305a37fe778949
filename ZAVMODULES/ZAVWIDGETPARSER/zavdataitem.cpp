/*
 * Holds the attribute names that table and tree cells understand and filters XML attributes by
 * them. filterItemAttributes asks attributeSetFor for the set that belongs to the element and
 * copies the matching name and value pairs into the caller's hash. The sets are constants with
 * static storage, so the references handed out stay valid while the library is loaded, but static
 * initialisers in other translation units must not rely on them being built yet.
 */
#include "zavdataitem.h"

#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// Built in this order when the library is loaded (one translation unit keeps the order).
const QSet<QString> ZAVDataItem::staticAttributeSets = {
    QStringLiteral("ddclasses"), QStringLiteral("expand"), QStringLiteral("MenuRequest"), QStringLiteral("CO"),
    QStringLiteral("Values"), QStringLiteral("Range"), QStringLiteral("cop"), QStringLiteral("scp"),
    QStringLiteral("lc"), QStringLiteral("l"), QStringLiteral("ec"), QStringLiteral("decs"), QStringLiteral("d"),
    QStringLiteral("type"), QStringLiteral("ft"), QStringLiteral("dsz"), QStringLiteral("maxLen"),
    QStringLiteral("size"), QStringLiteral("sz"), QStringLiteral("bgFillOrientation"), QStringLiteral("BC-FO"),
    QStringLiteral("bgFillState"), QStringLiteral("BC-FS"), QStringLiteral("BC-FL"), QStringLiteral("frm"),
    QStringLiteral("ovl"), QStringLiteral("fct"), QStringLiteral("ID"), QStringLiteral("TextID"),
    QStringLiteral("SortGroupKey"), QStringLiteral("ast"), QStringLiteral("qm"), QStringLiteral("fd"),
    QStringLiteral("icon"), QStringLiteral("ic"), QStringLiteral("icScale"), QStringLiteral("icSize"),
    QStringLiteral("icVis"), QStringLiteral("sp"), QStringLiteral("br"), QStringLiteral("MDT"),
    QStringLiteral("format"), QStringLiteral("fld"), QStringLiteral("T"), QStringLiteral("DR"), QStringLiteral("ro"),
    QStringLiteral("tT"), QStringLiteral("ld"), QStringLiteral("BS"), QStringLiteral("FCS"), QStringLiteral("FCT"),
    QStringLiteral("FCL"), QStringLiteral("BCS"), QStringLiteral("BCT"), QStringLiteral("BCL"), QStringLiteral("BC"),
    QStringLiteral("so"), QStringLiteral("fs"), QStringLiteral("font"), QStringLiteral("bl"), QStringLiteral("css"),
    QStringLiteral("align"), QStringLiteral("al"), QStringLiteral("a"), QStringLiteral("FC"), QStringLiteral("b"),
    QStringLiteral("u"), QStringLiteral("da"), QStringLiteral("i"), QStringLiteral("showWithSelCol"),
    QStringLiteral("en"), QStringLiteral("v")};
// Names are compared with case, here and in the other sets: "value" and "Name" are accepted for an
// "Arg", "Value" and "name" are not.
const QSet<QString> ZAVDataItem::staticActionAttributeSet = {QStringLiteral("trigger"), QStringLiteral("op")};
const QSet<QString> ZAVDataItem::staticArgAttributeSet = {QStringLiteral("value"), QStringLiteral("Name")};
const QSet<QString> ZAVDataItem::staticValueEntryAttributeSet = {QStringLiteral("value")};

// The type is fixed at construction and is what type() reports later, so code walking a tree can
// tell these cells from plain items.
ZAVDataItem::ZAVDataItem(int type) : QTreeWidgetItem(type) {}

ZAVDataItem::~ZAVDataItem() = default;

const QSet<QString> &ZAVDataItem::attributeSetFor(const QString &elementName)
{
    if (elementName == QLatin1String("Action"))
        return staticActionAttributeSet;
    if (elementName == QLatin1String("Arg"))
        return staticArgAttributeSet;
    if (elementName == QLatin1String("VE"))
        return staticValueEntryAttributeSet;
    // An unknown or empty element name is not an error; it is treated as an item and gets the
    // large set.
    return staticAttributeSets;
}

void ZAVDataItem::filterItemAttributes(const QXmlAttributes &attributes, QHash<QString, QString> &target,
                                       const QString &elementName)
{
    // For elementName "Arg" with the attributes Name="x", op="1" and value="5", the target
    // receives Name and value; op belongs to the "Action" set and is dropped.
    const QSet<QString> &names = attributeSetFor(elementName);
    for (int i = 0; i < attributes.count(); ++i) {
        // The local name is empty when the reader does no namespace processing; the qualified name
        // then takes its place. With a prefix and namespace processing, the prefix is thus ignored
        // in the comparison.
        QString name = attributes.localName(i);
        if (name.isEmpty())
            name = attributes.qName(i);
        // The target is not cleared beforehand: entries already in it survive unless an accepted
        // attribute of the same name overwrites them.
        if (names.contains(name))
            target.insert(name, attributes.value(i));
    }
}

QT_WARNING_POP
