// The session's user and table profiles: profile documents from the host in, "UserProfile" and
// "TemporaryData" telegrams out, the "TABLEPROFILE" element read and written, the sort field text
// resolved against a table's field names.

#include "tableprofile.h"
#include "userprofile.h"
#include "zavdataitemcache.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QtTest>
#include "testsupport.h"

namespace {

using Telegram = QHash<QString, QString>;

// Stands in for the table's sort model. A test sets the public fields directly and the getters
// hand them back unchanged, so what a profile writes can be traced to known values.
// writeReadBack() empties columns between two writes and sees the second one change, so the
// profile asks for the sort state at write time.
class FakeProxy : public QObject, public TableSortSource
{
public:
    // Pairs of column number and direction in sort priority, not in column order.
    QList<QPair<int, Qt::SortOrder>> columns;
    bool group = false;
    // Same numbering as Qt::SortOrder: 1 is written as SORTGROUP:DESC.
    int groupOrder = 0;
    bool emptyLast = true;
    QList<QPair<int, Qt::SortOrder>> getSortColumns() const override { return columns; }
    bool isSortGroupActive() const override { return group; }
    int getSortGroupOrder() const override { return groupOrder; }
    bool isEmptyAsLast() const override { return emptyLast; }
};

// Field names of cell items per column, as a table's item cache holds them.
void fillFields(ZAVDataItemCache &cache, const QList<QPair<QString, int>> &fields)
{
    // Items are numbered in list order, while the column comes from the pair, so two field names
    // may share one column.
    int number = 0;
    for (const auto &field : fields)
        cache.setDataItemInformation(ZAVDataItemCache::CellItem, field.second, number++, QStringLiteral("SFL"), field.first);
}

// The caller supplies the document because a QDomElement only refers to nodes inside its tree;
// with a local document the returned element would lose its content. Text that does not parse
// yields a null element, not a test failure.
QDomElement element(QDomDocument &document, const QString &xml)
{
    document.setContent(xml);
    return document.documentElement();
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot ending in _data first to
// supply the rows for its namesake. The tests build their own profiles, so apart from the type
// registration in initTestCase() none relies on an earlier one.
class TstUserProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyIsThirtyCharacters();
    void receivedDocumentFillsCache();
    void bareRootIsOneProfile();
    void laterDocumentChangesNothing();
    void brokenDocumentChangesNothing();
    void unnamedProfileGoesToOneTable();
    void removeSendsDeleteOrSet();
    void documentSizeLimit();
    void temporaryDataTelegram_data();
    void temporaryDataTelegram();
    void sortFieldTextResolves_data();
    void sortFieldTextResolves();
    void searchAttribute_data();
    void searchAttribute();
    void writeReadBack();
    void dropFreesProfiles();
};

void TstUserProfile::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant and finds their type by name, so the hash is
    // registered under its spelled-out name, not the alias. The value<Telegram>() calls below
    // depend on it.
    qRegisterMetaType<Telegram>("QHash<QString,QString>");
}

void TstUserProfile::keyIsThirtyCharacters()
{
    const QString key = UserProfile::profileKey(QStringLiteral("USER"), QStringLiteral("DISPLAYFILE01"), QStringLiteral("CTL"));
    QCOMPARE(key.size(), 30);
    // Each of the three parts is padded with blanks or cut to ten characters: USER gains six
    // blanks, DISPLAYFILE01 loses its last three characters, CTL gains seven blanks.
    QCOMPARE(key, QStringLiteral("USER      DISPLAYFILCTL       "));
    // Displays that differ only after the tenth character therefore share one key.
    QCOMPARE(UserProfile::profileKey(QStringLiteral("USER"), QStringLiteral("DISPLAYFILE02"), QStringLiteral("CTL")), key);
}

void TstUserProfile::receivedDocumentFillsCache()
{
    UserProfile profile(QStringLiteral("S1"), nullptr);
    // A carries its format in fmt and B in sfl; both spellings must end up in getSflFormat().
    profile.setUserProfileData(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"),
                               "<USRPRF><TABLEPROFILE name=\"A\" fmt=\"SFLA\"><COLSORT defSel=\"x\"/></TABLEPROFILE>"
                               "<TABLEPROFILE name=\"B\" sfl=\"SFLB\"/></USRPRF>");
    TableProfile *a = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("SFLA"), QStringLiteral("A"));
    QCOMPARE(a->getDefaultSelection(), QStringLiteral("x"));
    QCOMPARE(a->getSflFormat(), QStringLiteral("SFLA"));
    // The name decides the match. Asking with format X still finds B, and the stored SFLB is not
    // overwritten by the argument.
    TableProfile *b = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("X"), QStringLiteral("B"));
    QCOMPARE(b->getSflFormat(), QStringLiteral("SFLB"));
    // An unknown name gives a new profile, never null, and an empty format falls back to FMT02.
    TableProfile *c = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QString(), QStringLiteral("C"));
    QVERIFY(c != a && c != b);
    QCOMPARE(c->getSflFormat(), QStringLiteral("FMT02"));
    QCOMPARE(c->getTableName(), QStringLiteral("C"));
    // The same lookup gives the same object.
    QCOMPARE(profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("SFLA"), QStringLiteral("A")), a);
}

void TstUserProfile::bareRootIsOneProfile()
{
    UserProfile profile(QStringLiteral("S1"), nullptr);
    // With a root other than USRPRF, the root element itself is read as the profile, whatever its
    // tag.
    profile.setUserProfileData(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"),
                               "<ANY name=\"T\"><COLSORT defSel=\"bare\"/></ANY>");
    TableProfile *t = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("T"));
    QCOMPARE(t->getDefaultSelection(), QStringLiteral("bare"));
    // The element names no format, so it has the fallback FMT02, and the F passed to the lookup
    // does not replace it.
    QCOMPARE(t->getSflFormat(), QStringLiteral("FMT02"));
}

void TstUserProfile::laterDocumentChangesNothing()
{
    UserProfile profile(QStringLiteral("S1"), nullptr);
    profile.setUserProfileData(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"),
                               "<USRPRF><TABLEPROFILE name=\"A\"><COLSORT defSel=\"first\"/></TABLEPROFILE></USRPRF>");
    // Same user, display and control as before: the first document has already filled this key, so
    // "second" must not show up.
    profile.setUserProfileData(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"),
                               "<USRPRF><TABLEPROFILE name=\"A\"><COLSORT defSel=\"second\"/></TABLEPROFILE></USRPRF>");
    // A document without user is ignored.
    profile.setUserProfileData(QString(), QStringLiteral("D"), QStringLiteral("C"),
                               "<USRPRF><TABLEPROFILE name=\"Z\"><COLSORT defSel=\"z\"/></TABLEPROFILE></USRPRF>");
    QCOMPARE(profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("A"))->getDefaultSelection(),
             QStringLiteral("first"));
    // The lookup with an empty user still returns a usable object, but a fresh one without the "z"
    // of the ignored document.
    QVERIFY(profile.getTableProfile(QString(), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("Z"))->getDefaultSelection().isEmpty());
}

void TstUserProfile::brokenDocumentChangesNothing()
{
    UserProfile profile(QStringLiteral("S1"), nullptr);
    // TABLEPROFILE is never closed, so parsing fails as a whole and even the intact COLSORT before
    // the error must leave no trace.
    profile.setUserProfileData(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"),
                               "<USRPRF><TABLEPROFILE name=\"A\"><COLSORT defSel=\"x\"/></USRPRF>");
    QVERIFY(profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("A"))->getDefaultSelection().isEmpty());
}

void TstUserProfile::unnamedProfileGoesToOneTable()
{
    UserProfile profile(QStringLiteral("S1"), nullptr);
    profile.setUserProfileData(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"),
                               "<USRPRF><TABLEPROFILE fmt=\"SFL\"><COLSORT defSel=\"u\"/></TABLEPROFILE></USRPRF>");
    // The first table to ask claims the unnamed profile and stamps its own name and format on it:
    // SFL becomes SFL1. From then on it is an ordinary named profile, so T2 gets an empty one and
    // a repeated lookup for T1 finds the same object.
    TableProfile *first = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("SFL1"), QStringLiteral("T1"));
    QCOMPARE(first->getDefaultSelection(), QStringLiteral("u"));
    QCOMPARE(first->getTableName(), QStringLiteral("T1"));
    QCOMPARE(first->getSflFormat(), QStringLiteral("SFL1"));
    TableProfile *second = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("SFL2"), QStringLiteral("T2"));
    QVERIFY(second != first);
    QVERIFY(second->getDefaultSelection().isEmpty());
    QCOMPARE(profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("SFL1"), QStringLiteral("T1")), first);
}

void TstUserProfile::removeSendsDeleteOrSet()
{
    UserProfile profile(QStringLiteral("S1"), nullptr);
    QSignalSpy spy(&profile, &UserProfile::sendControlTelegram);
    TableProfile *a = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("SA"), QStringLiteral("A"));
    TableProfile *b = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("SB"), QStringLiteral("B"));
    // Both profiles need something worth keeping, because the action depends on what is left after
    // a removal. Clearing A leaves B's override, so the rest is sent with "set"; clearing B then
    // leaves nothing, which turns into "delete".
    a->setHeaderState("state-a");
    b->setOverrideDefaultSelection(true);

    a->removeSettings();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("UserProfile"));
    // The signal's arguments are the telegram name, its values and the document bytes, in that
    // order.
    Telegram values = spy.at(0).at(1).value<Telegram>();
    QCOMPARE(values.value(QStringLiteral("action")), QStringLiteral("set"));
    QCOMPARE(values.value(QStringLiteral("display")), QStringLiteral("D"));
    QCOMPARE(values.value(QStringLiteral("user")), QStringLiteral("U"));
    // This fmt is the third part of the lookup key, not the table format SA.
    QCOMPARE(values.value(QStringLiteral("fmt")), QStringLiteral("C"));
    QDomDocument document;
    QVERIFY(document.setContent(spy.at(0).at(2).toByteArray()));
    QCOMPARE(document.doctype().name(), QStringLiteral("UserProfile"));
    QCOMPARE(document.documentElement().tagName(), QStringLiteral("USRPRF"));
    // The cleared profile A is still written as an element; removal resets its settings but does
    // not take it out of the document.
    QCOMPARE(document.documentElement().elementsByTagName(QStringLiteral("TABLEPROFILE")).count(), 2);
    QVERIFY(a->getHeaderState().isEmpty());

    b->removeSettings();
    QCOMPARE(spy.count(), 2);
    values = spy.at(1).at(1).value<Telegram>();
    QCOMPARE(values.value(QStringLiteral("action")), QStringLiteral("delete"));
    // A delete carries no document.
    QVERIFY(spy.at(1).at(2).toByteArray().isEmpty());

    // A restoring profile sends nothing.
    a->setRestoring(true);
    a->sendSettings();
    QCOMPARE(spy.count(), 2);
    a->setRestoring(false);
    // Sends skipped while restoring are not caught up later: this call adds exactly one telegram.
    a->sendSettings();
    QCOMPARE(spy.count(), 3);
}

void TstUserProfile::documentSizeLimit()
{
    // The document is sent whatever its size; only a log line marks the large one.
    UserProfile profile(QStringLiteral("S1"), nullptr);
    QSignalSpy spy(&profile, &UserProfile::sendControlTelegram);
    TableProfile *a = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("SA"), QStringLiteral("A"));
    // The header state is written as Base64, so 6000 bytes become 8000 characters, well past the
    // 4096 checked below.
    a->setHeaderState(QByteArray(6000, 'x'));
    a->sendSettings();
    QCOMPARE(spy.count(), 1);
    QVERIFY(spy.at(0).at(2).toByteArray().size() > 4096);
}

void TstUserProfile::temporaryDataTelegram_data()
{
    QTest::addColumn<int>("lastRow");
    QTest::addColumn<QString>("sent");
    // Rows count from 0 here and from 1 in the telegram, so -1 for no row is sent as 0 and row 41
    // as 42.
    QTest::newRow("none") << -1 << "0";
    QTest::newRow("row 41") << 41 << "42";
}

void TstUserProfile::temporaryDataTelegram()
{
    QFETCH(int, lastRow);
    QFETCH(QString, sent);
    UserProfile profile(QStringLiteral("S1"), nullptr);
    QSignalSpy spy(&profile, &UserProfile::sendControlTelegram);
    // The blank after D1 here and the one before it in the send call are deliberate: displays are
    // compared without surrounding blanks.
    TableProfile *a = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D1 "), QStringLiteral("C"), QStringLiteral("SA"), QStringLiteral("A"));
    profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D2"), QStringLiteral("C"), QStringLiteral("SB"), QStringLiteral("B"));
    a->setLastRow(lastRow);
    profile.sendTemporaryData(QStringLiteral(" D1"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("TemporaryData"));
    const Telegram values = spy.at(0).at(1).value<Telegram>();
    // Name carries the table's format SA, not its name A.
    QCOMPARE(values.value(QStringLiteral("FormatData/Name")), QStringLiteral("SA"));
    QCOMPARE(values.value(QStringLiteral("FormatData/lastRow")), sent);
    // An empty display selects the tables of both displays, which adds two telegrams to the first
    // one.
    profile.sendTemporaryData(QString());
    QCOMPARE(spy.count(), 3);
    profile.cleanupTemporaryData(QStringLiteral("D1"));
    QCOMPARE(a->getLastRow(), -1);
}

void TstUserProfile::sortFieldTextResolves_data()
{
    QTest::addColumn<QString>("fld");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("expected");
    // SORTGROUP describes the grouping and yields no column. NAME has its own direction, giving
    // 1D; CITY has none and takes the order attribute, where 1 means descending, giving 2D.
    QTest::newRow("default descending") << "SORTGROUP:ASC#SEP#NAME:DESC#SEP#CITY" << "1" << "1D,2D";
    QTest::newRow("default ascending") << "SORTGROUP:ASC#SEP#NAME:DESC#SEP#CITY" << "0" << "1D,2A";
    // NAME and NAME2 both lie in column 1. The first entry wins, so the later DESC is dropped.
    QTest::newRow("one column twice") << "NAME:ASC#SEP#NAME2:DESC" << "0" << "1A";
    // A name absent from the cache is skipped without ending the list.
    QTest::newRow("unknown field") << "NOPE:ASC#SEP#CITY:DESC" << "0" << "2D";
}

void TstUserProfile::sortFieldTextResolves()
{
    QFETCH(QString, fld);
    QFETCH(QString, order);
    QFETCH(QString, expected);
    QDomDocument document;
    TableProfile profile(nullptr, QStringLiteral("S"),
                         element(document, QStringLiteral("<TABLEPROFILE><COLSORT fld=\"%1\" order=\"%2\"/></TABLEPROFILE>").arg(fld, order)));
    ZAVDataItemCache fields;
    fillFields(fields, {{QStringLiteral("NAME"), 1}, {QStringLiteral("NAME2"), 1}, {QStringLiteral("CITY"), 2}});
    // The attribute holds field names only; column numbers come from this cache, so it has to be
    // set before the columns are read.
    profile.setSortGroups(&fields);
    QStringList got;
    for (const auto &column : profile.getSortColumns())
        got << QString::number(column.first) + (column.second == Qt::AscendingOrder ? "A" : "D");
    QCOMPARE(got.join(QLatin1Char(',')), expected);
}

void TstUserProfile::searchAttribute_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("columnTwo");
    // The text is a run of column number and search text, each closed by the separator. A column
    // with an empty text still counts as an entry, whereas a number without a separator gives
    // none.
    QTest::newRow("one text") << "2#SEP#abc#SEP#" << 1 << "abc";
    QTest::newRow("no text") << "2#SEP#" << 1 << "";
    QTest::newRow("number only") << "2" << 0 << "";
}

void TstUserProfile::searchAttribute()
{
    QFETCH(QString, search);
    QFETCH(int, count);
    QFETCH(QString, columnTwo);
    QDomDocument document;
    TableProfile profile(nullptr, QStringLiteral("S"),
                         element(document, QStringLiteral("<TABLEPROFILE><COLSORT search=\"%1\"/></TABLEPROFILE>").arg(search)));
    QCOMPARE(profile.getSearchColumnMap().size(), count);
    // value(2) is empty for a missing entry as well as for an empty text; only the size check
    // above tells the two apart.
    QCOMPARE(profile.getSearchColumnMap().value(2), columnTwo);
}

void TstUserProfile::writeReadBack()
{
    QDomDocument source;
    TableProfile profile(nullptr, QStringLiteral("S"),
                         element(source, QStringLiteral("<TABLEPROFILE name=\"T\" sfl=\"OLD\" fmt=\"SFL\">"
                                                        "<COLSORT emptyAsLast=\"0\" ovrDefSel=\"true\" defSel=\"d\" order=\"1\"/>"
                                                        "<HEADERSTATE>@BASE64()</HEADERSTATE>"
                                                        "<EXCEL workbook=\"w.xlsx\" worksheet=\"s1\" filename=\"f\"/></TABLEPROFILE>")));
    // When both attributes are present, fmt wins over sfl.
    QCOMPARE(profile.getSflFormat(), QStringLiteral("SFL"));
    QVERIFY(!profile.isEmptyAsLast());
    QVERIFY(profile.isOverrideDefaultSelection());
    QVERIFY(profile.getHeaderState().isEmpty());
    // The list starts with an entry for a new workbook, followed by the one read from the EXCEL
    // element. Only the latter is written back, hence the single EXCEL element expected further
    // down.
    QCOMPARE(profile.getExcelWorkbooks().size(), 2);
    QVERIFY(profile.getExcelWorkbooks().first().newWorkbook);
    QCOMPARE(profile.getExcelWorkbooks().at(1).worksheet, QStringLiteral("s1"));

    FakeProxy proxy;
    proxy.columns = {{2, Qt::DescendingOrder}, {1, Qt::AscendingOrder}};
    proxy.group = true;
    proxy.groupOrder = 1;
    // Opposite to the emptyAsLast="0" just read, so the "1" expected in the output can only come
    // from the proxy.
    proxy.emptyLast = true;
    ZAVDataItemCache fields;
    fillFields(fields, {{QStringLiteral("NAME"), 1}, {QStringLiteral("CITY"), 2}});
    profile.setProxyModel(&proxy);
    profile.setSortGroups(&fields);
    // The explicit length covers two control bytes and four letters. XML text cannot hold such
    // control characters, which is why the state travels as Base64.
    profile.setHeaderState(QByteArray("\x01\x02head", 6));
    QMap<int, QString> searches;
    // Inserted out of order on purpose: QMap iterates by key, so column 1 comes first in the
    // written text.
    searches.insert(3, QStringLiteral("x"));
    searches.insert(1, QStringLiteral("y"));
    profile.setSearchColumnMap(searches);

    QDomDocument target;
    QDomElement root = target.createElement(QStringLiteral("USRPRF"));
    target.appendChild(root);
    profile.writeProfile(root);
    const QDomElement written = root.firstChildElement(QStringLiteral("TABLEPROFILE"));
    const QDomElement sort = written.firstChildElement(QStringLiteral("COLSORT"));
    QCOMPARE(written.attribute(QStringLiteral("fmt")), QStringLiteral("SFL"));
    // Group order 1 gives SORTGROUP:DESC, then the columns follow in the proxy's priority, 2
    // before 1, translated back to names through the cache.
    QCOMPARE(sort.attribute(QStringLiteral("fld")), QStringLiteral("SORTGROUP:DESC#SEP#CITY:DESC#SEP#NAME:ASC"));
    QCOMPARE(sort.attribute(QStringLiteral("search")), QStringLiteral("1#SEP#y#SEP#3#SEP#x#SEP#"));
    QCOMPARE(sort.attribute(QStringLiteral("order")), QStringLiteral("1"));
    QCOMPARE(sort.attribute(QStringLiteral("emptyAsLast")), QStringLiteral("1"));
    QCOMPARE(sort.attribute(QStringLiteral("ovrDefSel")), QStringLiteral("1"));
    QCOMPARE(written.elementsByTagName(QStringLiteral("EXCEL")).count(), 1);

    TableProfile back(nullptr, QStringLiteral("S"), written);
    QCOMPARE(back.getHeaderState(), QByteArray("\x01\x02head", 6));
    QCOMPARE(back.getSearchColumnMap(), searches);
    back.setSortGroups(&fields);
    // No proxy is set on this one, so its columns come from the written text alone, with priority
    // and directions kept.
    QCOMPARE(back.getSortColumns(), proxy.columns);

    // Without sort columns the order is -1, read back as ascending; an empty header state is
    // written as an empty Base64 text.
    proxy.columns.clear();
    profile.setHeaderState(QByteArray());
    QDomDocument again;
    QDomElement root2 = again.createElement(QStringLiteral("USRPRF"));
    again.appendChild(root2);
    profile.writeProfile(root2);
    const QDomElement second = root2.firstChildElement();
    QCOMPARE(second.firstChildElement(QStringLiteral("COLSORT")).attribute(QStringLiteral("order")), QStringLiteral("-1"));
    QCOMPARE(second.firstChildElement(QStringLiteral("HEADERSTATE")).text(), QStringLiteral("@BASE64()"));
    QCOMPARE(TableProfile(nullptr, QString(), second).getDefaultSortOrder(), 0);
}

void TstUserProfile::dropFreesProfiles()
{
    UserProfile profile(QStringLiteral("S1"), nullptr);
    // QPointer turns null by itself when its object is destroyed, which makes the release visible;
    // a raw pointer would just dangle.
    QPointer<TableProfile> a = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("SA"), QStringLiteral("A"));
    QPointer<TableProfile> other = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("E"), QStringLiteral("C"), QStringLiteral("SA"), QStringLiteral("A"));
    profile.dropTableProfiles(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"));
    ZAV_TRY_VERIFY(a.isNull());
    // Differs from the dropped key only in the display, so it must survive.
    QVERIFY(!other.isNull());
    // Dropping does not block the key: the next lookup builds a new profile. Its address is not
    // compared with the old one, since freed memory may be reused.
    TableProfile *fresh = profile.getTableProfile(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("SA"), QStringLiteral("A"));
    QVERIFY(fresh);
}

// The Q_OBJECT class is declared in this source file, not in a header, so its moc output has to be
// included after it.
QTEST_MAIN(TstUserProfile)
#include "tst_userprofile.moc"
