// Translation entries of text attributes: a phrase of the text catalogue dropped onto a text
// attribute becomes a numbered "TR" entry of the owning object, with its texts and arguments,
// and the attribute refers to it.

#include "objectfixtures.h"
#include "zavtreemodel.h"
#include "zavtreemultiattributeitem.h"

#include <QMimeData>
#include <QUndoStack>
#include <QtTest>

#include <algorithm>

using A = ZAVTreeAttributeItem;

namespace {

// The object types and attributes the tests work with. TR and Arg are object types of their own,
// whereas the Text elements of an entry are not listed. VE has no Name, so
// valueEntryTranslatesIntoItsChoice has to search for its attribute by value.
const QByteArray kCatalogue = R"(<ROOT><ObjectAttributes>
 <Display><Groups><General><Attribute name="Name" type="string"/></General></Groups></Display>
 <Label><Groups><General><Attribute name="Name" type="string"/><Attribute name="T" type="string"/>
  <Attribute name="tip" type="string"/><Attribute name="w" type="int"/></General></Groups></Label>
 <ComboBox><Groups><General><Attribute name="Name" type="string"/><Attribute name="w" type="int"/>
  </General></Groups></ComboBox>
 <VE><Groups><General><Attribute name="T" type="string"/><Attribute name="value" type="string"/>
  </General></Groups></VE>
 <TR><Groups><General><Attribute name="textid" type="string"/><Attribute name="maxsize" type="string"/>
  </General></Groups></TR>
 <Arg><Groups><General><Attribute name="id" type="string"/></General></Groups></Arg>
 <UnknownObject><Groups><General><Attribute name="Name" type="string"/></General></Groups></UnknownObject>
</ObjectAttributes></ROOT>)";

// Each object stands for one case: Plain has no entry, Only has entry 1 with a single user, Shared
// has entry 1 used by both T and tip, and Choice has its texts in VE children. widthFollowsTheText
// replaces the text w="10" literally, so it must occur just once.
const char *kDisplay = "<Display Name=\"D\">"
                       "<Label Name=\"Plain\" T=\"plain\" w=\"10\"/>"
                       "<Label Name=\"Only\" T=\"#tr#1\"><TR id=\"1\" maxsize=\"5\" textid=\"OLD\">"
                       "<Text lang=\"DEU\">Alt</Text></TR></Label>"
                       "<Label Name=\"Shared\" T=\"#tr#1\" tip=\"#tr#1\"><TR id=\"1\" maxsize=\"5\" textid=\"OLD\">"
                       "<Text lang=\"DEU\">Alt</Text></TR></Label>"
                       "<ComboBox Name=\"Choice\" w=\"8\"><VE T=\"yes\" value=\"Y\"/><VE T=\"no\" value=\"N\"/></ComboBox>"
                       "</Display>";

using Phrase = QList<QPair<QString, QString>>;

// Builds a drop as key#=#value pairs joined by #SEP#, for example
// PHR-ID#=#KRT0007#SEP#PHR-TXT#=#Hallo. Nothing is escaped here, so keys and values must not
// contain these marks. The caller owns the returned object.
QMimeData *phraseMime(const Phrase &phrase)
{
    QStringList entries;
    for (const auto &entry : phrase)
        entries << entry.first + QStringLiteral("#=#") + entry.second;
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("ZAVTreeTextItem"), ZAVTreeModel::encodeMimeText(entries.join(QStringLiteral("#SEP#"))));
    return mime;
}

// The object's entries: "id maxsize=.. [lang=..] textid=.. {lang:text,...} args=1,2", texts in
// language order (the table has no order of its own).
QString entries(const QDomElement &owner)
{
    QStringList result;
    for (QDomElement tr = owner.firstChildElement(QStringLiteral("TR")); !tr.isNull();
         tr = tr.nextSiblingElement(QStringLiteral("TR"))) {
        QString text = tr.attribute(QStringLiteral("id")) + QStringLiteral(" maxsize=") + tr.attribute(QStringLiteral("maxsize"));
        // Shown only when the attribute exists, so a row can tell that none was written. A missing
        // maxsize or textid, in contrast, prints just like an empty one.
        if (tr.hasAttribute(QStringLiteral("defaultLanguage")))
            text += QStringLiteral(" lang=") + tr.attribute(QStringLiteral("defaultLanguage"));
        text += QStringLiteral(" textid=") + tr.attribute(QStringLiteral("textid"));
        QStringList texts;
        QStringList args;
        // Texts are sorted later, but the arguments keep their document order, so args=1,2 also
        // checks the order in which they were written.
        for (QDomElement c = tr.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            if (c.tagName() == QLatin1String("Text"))
                texts << c.attribute(QStringLiteral("lang")) + QLatin1Char(':') + c.text();
            else if (c.tagName() == QLatin1String("Arg"))
                args << c.attribute(QStringLiteral("id"));
        }
        std::sort(texts.begin(), texts.end());
        text += QStringLiteral(" {") + texts.join(QLatin1Char(',')) + QLatin1Char('}');
        if (!args.isEmpty())
            text += QStringLiteral(" args=") + args.join(QLatin1Char(','));
        result << text;
    }
    return result.join(QStringLiteral(" | "));
}

// A document, the model built on it and an undo stack. Members are destroyed in reverse order, so
// the stack deletes its commands while the model and the document still exist; keep the stack
// last.
struct Display
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QUndoStack stack;
    explicit Display(const QString &text = QLatin1String(kDisplay))
    {
        doc.setContent(text);
        model.setUndoStack(&stack);
        // A QDomElement is a handle on the node, not a copy, so what the model writes through its
        // items shows up in doc, where the tests read it.
        model.getRootItem()->setDomElement(doc.documentElement());
        model.buildFromElement(model.getRootItem(), doc.documentElement());
    }
    A *attribute(const QString &object, const QString &name) const
    {
        ZAVTreeObjectItem *item = model.findObjectItem(object);
        return item ? A::findAttributeByName(item, name) : nullptr;
    }
    QDomElement element(const QString &object) const
    {
        ZAVTreeObjectItem *item = model.findObjectItem(object);
        return item ? item->getDomElement() : QDomElement();
    }
    // The whole drop as the designer runs it: table, then size and entry inside one macro.
    bool translate(A *target, const QMimeData *mime)
    {
        // An empty table means the drop is refused. Returning before the macro opens keeps an
        // empty command off the stack.
        const QHash<QString, QString> table = model.translationsFromMime(target, mime);
        if (table.isEmpty())
            return false;
        const QString macro = QStringLiteral("Add Translation: test");
        model.beginCommandMacro(macro);
        // The size comes first, and a failure there skips the entry. The macro is closed in either
        // case, because a QUndoStack with an open macro cannot undo.
        const bool ok = model.adaptSizeToText(target, mime) && model.applyTranslation(target, mime, table);
        model.endCommandMacro(macro);
        return ok;
    }
};

const Phrase kGreeting{{"PHR-ID", "KRT0007"}, {"PHR-TXT", "Hallo"}, {"PHR-LANG", "DEU"}, {"PHR-DEU", "Hallo"},
                       {"BaseLang", "DEU"}, {"MaxSize", "12"}, {"BaseSize", "4"}};

} // namespace

// Each test works on a Display of its own, so undo stacks and documents do not leak from one to
// the next; the catalogue, loaded once in initTestCase, is what they share.
class TstTranslationEntries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void entries_data();
    void entries();
    void valueEntryTranslatesIntoItsChoice();
    void widthFollowsTheText_data();
    void widthFollowsTheText();
    void undoTakesTheWholeDropBack();
    void noOwnerRefusesTheDrop();
    void multipleSelectionReportsAFailedAttribute();

private:
    QTemporaryDir mDir;
};

void TstTranslationEntries::initTestCase()
{
    // When this fails, Qt Test runs none of the test slots.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstTranslationEntries::entries_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<Phrase>("phrase");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("shape");

    QTest::newRow("a first entry of a German phrase holds one text")
        << "Plain" << "T" << kGreeting << "#tr#1" << "1 maxsize=12 lang=DEU textid=KRT0007 {DEU:Hallo}";
    // PHR-TXT goes under PHR-LANG and PHR-DEU under DEU, giving two texts. No BaseLang is sent, so
    // the entry has no default language.
    QTest::newRow("another language brings the German text beside it")
        << "Plain" << "T"
        << Phrase{{"PHR-ID", "KRT0008"}, {"PHR-TXT", "Hello"}, {"PHR-LANG", "ENG"}, {"PHR-DEU", "Hallo"},
                  {"MaxSize", "9"}}
        << "#tr#1" << "1 maxsize=9 textid=KRT0008 {DEU:Hallo,ENG:Hello}";
    // The English text has two marks and the German one has one; the larger count, 2, gives the
    // arguments 1 and 2.
    QTest::newRow("the largest count of argument marks over the texts")
        << "Plain" << "T"
        << Phrase{{"PHR-ID", "KRT0009"}, {"PHR-TXT", "Menge &1 von &2"}, {"PHR-LANG", "ENG"}, {"PHR-DEU", "Menge &1"},
                  {"MaxSize", "20"}}
        << "#tr#1" << "1 maxsize=20 textid=KRT0009 {DEU:Menge &1,ENG:Menge &1 von &2} args=1,2";
    QTest::newRow("missing size, base language and text id stay empty")
        << "Plain" << "T" << Phrase{{"PHR-TXT", "Hallo"}, {"PHR-LANG", "DEU"}} << "#tr#1"
        << "1 maxsize= textid= {DEU:Hallo}";
    QTest::newRow("a size that is no number counts as missing")
        << "Plain" << "T" << Phrase{{"PHR-ID", "K1"}, {"PHR-TXT", "Hallo"}, {"PHR-LANG", "DEU"}, {"MaxSize", "12x"}}
        << "#tr#1" << "1 maxsize= textid=K1 {DEU:Hallo}";
    // The reference reads #tr#1 before and after, but the entry is a new one: textid OLD and
    // maxsize 5 are gone, and the freed number 1 is used again.
    QTest::newRow("the only user of entry 1 gets a fresh entry 1")
        << "Only" << "T" << kGreeting << "#tr#1" << "1 maxsize=12 lang=DEU textid=KRT0007 {DEU:Hallo}";
    // The tip attribute still refers to #tr#1, so removing entry 1 would leave it pointing at
    // nothing. The new entry takes the next number, and T moves on to #tr#2.
    QTest::newRow("an entry still used elsewhere stays and the new one takes 2")
        << "Shared" << "T" << kGreeting << "#tr#2"
        << "1 maxsize=5 textid=OLD {DEU:Alt} | 2 maxsize=12 lang=DEU textid=KRT0007 {DEU:Hallo}";
    // The DOM escapes such characters itself when it writes the document, so escaping them
    // beforehand would change the text that is read back.
    QTest::newRow("texts are stored as they are, markup characters included")
        << "Plain" << "T"
        << Phrase{{"PHR-ID", "K<1>"}, {"PHR-TXT", "a < b & \"c\""}, {"PHR-LANG", "DEU"}, {"MaxSize", "3"}}
        << "#tr#1" << "1 maxsize=3 textid=K<1> {DEU:a < b & \"c\"}";
}

void TstTranslationEntries::entries()
{
    QFETCH(QString, object);
    QFETCH(QString, attribute);
    QFETCH(Phrase, phrase);
    QFETCH(QString, reference);
    QFETCH(QString, shape);

    Display display;
    A *target = display.attribute(object, attribute);
    QVERIFY(target);
    QScopedPointer<QMimeData> mime(phraseMime(phrase));
    QVERIFY(display.translate(target, mime.data()));
    QCOMPARE(target->data(1, Qt::EditRole).toString(), reference);
    // The leading :: is needed: inside the class, the test slot of the same name hides the free
    // function.
    QCOMPARE(::entries(display.element(object)), shape);
    // The description reads back the same: the entry's item is bound to the entry written.
    QDomDocument reread;
    QVERIFY(reread.setContent(display.doc.toString()));
    const QDomNodeList labels = reread.documentElement().elementsByTagName(QStringLiteral("Label"));
    for (int i = 0; i < labels.size(); ++i) {
        if (labels.at(i).toElement().attribute(QStringLiteral("Name")) == object)
            QCOMPARE(::entries(labels.at(i).toElement()), shape);
    }
    // mid(4) cuts #tr# off the reference, so #tr#2 looks for a TR child whose id is 2. This checks
    // the model's tree, where the comparisons above check the document.
    bool entryItem = false;
    for (ZAVTreeObjectItem *child : ZAVTreeObjectItem::collectChildObjects(display.model.findObjectItem(object), true))
        entryItem = entryItem || (child->getTypeName() == QLatin1String("TR")
                                  && child->getDomElement().attribute(QStringLiteral("id")) == reference.mid(4));
    QVERIFY(entryItem);
}

void TstTranslationEntries::valueEntryTranslatesIntoItsChoice()
{
    Display display;
    ZAVTreeObjectItem *choice = display.model.findObjectItem(QStringLiteral("Choice"));
    QVERIFY(choice);
    A *entryText = nullptr;
    // Both VE children have a T attribute, so the value "no" picks the second one, and the owner
    // check rules out an attribute of the ComboBox itself.
    for (A *a : choice->findChildren<A *>()) {
        if (a->getAttributeName() == QLatin1String("T") && a->getOwnerObjectItem() != choice
            && a->data(1, Qt::EditRole).toString() == QLatin1String("no"))
            entryText = a;
    }
    QVERIFY(entryText);
    // getOwnerObjectItem gave an item other than the choice, whereas ownerObjectItem leads to the
    // choice, which is the object that has to hold the entry.
    QCOMPARE(ZAVTreeObjectModel::ownerObjectItem(entryText), choice);
    QScopedPointer<QMimeData> mime(phraseMime(kGreeting));
    QVERIFY(display.translate(entryText, mime.data()));
    QCOMPARE(entryText->data(1, Qt::EditRole).toString(), QStringLiteral("#tr#1"));
    QCOMPARE(::entries(display.element(QStringLiteral("Choice"))),
             QStringLiteral("1 maxsize=12 lang=DEU textid=KRT0007 {DEU:Hallo}"));
    // The value entries themselves hold no entry.
    for (QDomElement ve = display.element(QStringLiteral("Choice")).firstChildElement(QStringLiteral("VE"));
         !ve.isNull(); ve = ve.nextSiblingElement(QStringLiteral("VE")))
        QVERIFY(ve.firstChildElement(QStringLiteral("TR")).isNull());
}

void TstTranslationEntries::widthFollowsTheText_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("baseSize");
    QTest::addColumn<QString>("after");

    QTest::newRow("a narrower object is widened") << "10" << "T" << "25" << "25";
    QTest::newRow("a wider object stays") << "30" << "T" << "25" << "30";
    // Width 0 is kept although 25 is larger; a plain comparison of the two numbers would give the
    // object a fixed size.
    QTest::newRow("width 0 means sized by itself") << "0" << "T" << "25" << "0";
    QTest::newRow("a base size that is no number counts as missing") << "10" << "T" << "2x5" << "10";
    QTest::newRow("a missing base size never enlarges") << "10" << "T" << QString() << "10";
    QTest::newRow("an attribute that is no text leaves the width") << "10" << "tip" << "25" << "10";
}

void TstTranslationEntries::widthFollowsTheText()
{
    QFETCH(QString, width);
    QFETCH(QString, attribute);
    QFETCH(QString, baseSize);
    QFETCH(QString, after);

    Display display(QString::fromLatin1(kDisplay).replace(QStringLiteral("w=\"10\""),
                                                          QStringLiteral("w=\"%1\"").arg(width)));
    Phrase phrase = kGreeting;
    // removeAll drops only an exactly equal pair, so the 4 here must follow the value in
    // kGreeting; otherwise the old size would stay in the phrase.
    phrase.removeAll({QStringLiteral("BaseSize"), QStringLiteral("4")});
    if (!baseSize.isNull())
        phrase << qMakePair(QStringLiteral("BaseSize"), baseSize);
    QScopedPointer<QMimeData> mime(phraseMime(phrase));
    // adaptSizeToText reports success even when it leaves the width alone; it gives false for an
    // attribute without an owner, as noOwnerRefusesTheDrop checks.
    QVERIFY(display.model.adaptSizeToText(display.attribute(QStringLiteral("Plain"), attribute), mime.data()));
    QCOMPARE(display.element(QStringLiteral("Plain")).attribute(QStringLiteral("w"), QStringLiteral("0")), after);
}

void TstTranslationEntries::undoTakesTheWholeDropBack()
{
    Display display;
    const QString before = display.doc.toString();
    A *target = display.attribute(QStringLiteral("Only"), QStringLiteral("T"));
    Phrase phrase = kGreeting;
    phrase << qMakePair(QStringLiteral("BaseSize"), QStringLiteral("40"));
    QScopedPointer<QMimeData> mime(phraseMime(phrase));
    QVERIFY(display.translate(target, mime.data()));
    QCOMPARE(display.stack.count(), 1);
    QCOMPARE(display.stack.text(0), QStringLiteral("Add Translation: test"));
    const QString after = display.doc.toString();
    // The reference is #tr#1 before the drop, after it and after undo, so it cannot show whether
    // anything happened; the document text and the entry's contents do.
    QVERIFY(after != before);

    display.stack.undo();
    QCOMPARE(display.doc.toString(), before);
    QCOMPARE(target->data(1, Qt::EditRole).toString(), QStringLiteral("#tr#1"));
    display.stack.redo();
    QCOMPARE(target->data(1, Qt::EditRole).toString(), QStringLiteral("#tr#1"));
    QCOMPARE(::entries(display.element(QStringLiteral("Only"))),
             QStringLiteral("1 maxsize=12 lang=DEU textid=KRT0007 {DEU:Hallo}"));
}

void TstTranslationEntries::noOwnerRefusesTheDrop()
{
    Display display;
    A loose(QStringLiteral("T"));
    QScopedPointer<QMimeData> mime(phraseMime(kGreeting));
    const QString before = display.doc.toString();
    QVERIFY(display.model.translationsFromMime(&loose, mime.data()).isEmpty());
    QVERIFY(!display.model.adaptSizeToText(&loose, mime.data()));
    // The table is filled here, so the refusal comes from the missing owner and not from an empty
    // table.
    QVERIFY(!display.model.applyTranslation(&loose, mime.data(), {{QStringLiteral("DEU"), QStringLiteral("x")}}));
    QCOMPARE(display.doc.toString(), before);
    QCOMPARE(display.stack.count(), 0);
}

void TstTranslationEntries::multipleSelectionReportsAFailedAttribute()
{
    Display display;
    A *first = display.attribute(QStringLiteral("Plain"), QStringLiteral("T"));
    A *second = display.attribute(QStringLiteral("Only"), QStringLiteral("T"));
    QVERIFY(first && second);
    QScopedPointer<QMimeData> mime(phraseMime(kGreeting));

    ZAVTreeMultiAttributeItem both(*first);
    both.addAttributeItem(first);
    both.addAttributeItem(second);
    // The table is empty, yet the entry below must hold DEU:Hallo: for a multiple selection the
    // texts come from the phrase itself.
    QVERIFY(display.model.applyTranslation(&both, mime.data(), {}));
    // Entry numbers count within each object, so both attributes get #tr#1 although they are
    // translated in one go.
    QCOMPARE(first->data(1, Qt::EditRole).toString(), QStringLiteral("#tr#1"));
    QCOMPARE(second->data(1, Qt::EditRole).toString(), QStringLiteral("#tr#1"));
    QCOMPARE(::entries(display.element(QStringLiteral("Plain"))),
             QStringLiteral("1 maxsize=12 lang=DEU textid=KRT0007 {DEU:Hallo}"));

    // An object that lost its element cannot take an entry: that attribute fails, the other is
    // still translated, and the row reports the failure.
    Display other;
    A *good = other.attribute(QStringLiteral("Plain"), QStringLiteral("T"));
    A *broken = other.attribute(QStringLiteral("Shared"), QStringLiteral("tip"));
    QVERIFY(good && broken);
    other.model.findObjectItem(QStringLiteral("Shared"))->setDomElement(QDomElement());
    ZAVTreeMultiAttributeItem mixed(*good);
    // The broken attribute goes in first, so stopping at the first failure would leave good
    // untranslated and fail the last check.
    mixed.addAttributeItem(broken);
    mixed.addAttributeItem(good);
    QVERIFY(!other.model.applyTranslation(&mixed, mime.data(), {}));
    QCOMPARE(good->data(1, Qt::EditRole).toString(), QStringLiteral("#tr#1"));
}

QTEST_MAIN(TstTranslationEntries)
#include "tst_translationentries.moc"
