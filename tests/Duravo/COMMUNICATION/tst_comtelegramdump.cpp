// The secrets of a logged reply or telegram: the values of elements and attributes named like
// passwords, tokens or tickets and of a display's password fields masked, everything else kept as
// it came, in time linear in the text.

#include "comtelegramdump.h"

#include <QtTest>

#include <malloc.h>

#include <limits>

#include <time.h>

// Feeds texts and raw bytes to the functions that prepare received data for logs, and compares the
// exact result. maskXmlSecrets finds secrets by the names of elements and attributes and writes
// eight asterisks; maskXmlFields masks the names it is given with four. receivedForLog and
// maskReceivedBytes apply masking to bytes as they arrive, the first with a state carried from
// read to read, and logExcerpt turns a text into one bounded line. Two further tests measure
// processor time on very large inputs, built by the helpers below, to keep the masking linear.
class tst_COMTelegramDump : public QObject
{
    Q_OBJECT

private slots:
    void masksSecrets_data();
    void masksSecrets();
    void masksFields_data();
    void masksFields();
    void maskingTimeGrowsWithTheText_data();
    void maskingTimeGrowsWithTheText();
    void manyOpenFieldTagsTakeFarLessThanASecond();
    void logExcerptIsOneBoundedPrintableLine_data();
    void logExcerptIsOneBoundedPrintableLine();
    void receivedBytesDecodedMaskedAndContinued_data();
    void receivedBytesDecodedMaskedAndContinued();
    void receivedBytesDumpedAsTheyCame_data();
    void receivedBytesDumpedAsTheyCame();
};

namespace {

// What a host sent in the DataOut of a reply without a style sheet, or of a display telegram that
// could not be transformed: a start tag of a secret written over and over without its '>'.
QString openTags(int count, const QString &name = QStringLiteral("PASS"))
{
    // openTags(2) gives "<PASS <PASS ". Each PASS tag takes 6 characters, so 21,843 of them make
    // 131,058, just under 128 KB; a PIN tag takes 5, so 24,000 make 120,000.
    return (QLatin1Char('<') + name + QLatin1Char(' ')).repeated(count);
}

QString replyWith(const QString &dataOut)
{
    // DataOut gets no end tag here, unlike in telegramWith, so the end of ROOT is the first
    // complete tag behind the open ones.
    return QStringLiteral("<ROOT><DataOut>") + dataOut + QStringLiteral("</ROOT>");
}

QString telegramWith(const QString &dataOut)
{
    return QStringLiteral("<KRT><DataOut>") + dataOut + QStringLiteral("</DataOut><fileXSLtoTC>x</fileXSLtoTC></KRT>");
}

// 128 KB of such text, as the host sent it.
constexpr int kOpenTags = 21843;
// 120 KB of the start tags of a display's password field "PIN".
constexpr int kOpenFieldTags = 24000;

// A text as 16-bit bytes, little- or big-endian, with a byte-order mark if asked.
QByteArray utf16(const QString &text, bool big, bool mark = false)
{
    QByteArray bytes;
    // Works on 16-bit units, so a character beyond U+FFFF becomes two units of two bytes. The mark
    // goes through the same loop and comes out in the chosen order: FF FE for little-endian, FE FF
    // for big-endian.
    for (const QChar c : (mark ? QString(QChar(0xFEFF)) : QString()) + text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(big ? high : low);
        bytes.append(big ? low : high);
    }
    return bytes;
}

// Counts only the processor time of the calling thread, in nanoseconds, so waiting and the work of
// other processes do not enter the measurements.
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

void tst_COMTelegramDump::masksSecrets_data()
{
    QTest::addColumn<QString>("text");
    // The mask is eight asterisks whatever the length of the value, so the log does not tell how
    // long a secret was.
    QTest::addColumn<QString>("shown");

    QTest::newRow("nothing secret stays as it is")
        << "<ROOT><USER>anna</USER><LANG x=\"de\"/></ROOT>" << "<ROOT><USER>anna</USER><LANG x=\"de\"/></ROOT>";
    QTest::newRow("elements and attributes named like passwords and tickets")
        << "<PARM><PASSWORD>x</PASSWORD><USER ticket=\"abc\">bob</USER></PARM>"
        << "<PARM><PASSWORD>********</PASSWORD><USER ticket=\"********\">bob</USER></PARM>";
    // The keyword may stand anywhere in the name and in any case: OLDPASS, AuthToken_2 behind a
    // prefix, and pwd all count.
    QTest::newRow("a name with more before and behind the keyword")
        << "<ROOT><OLDPASS>old-one</OLDPASS><ns:AuthToken_2>t</ns:AuthToken_2><USER pwd=\"p2\">ANNA</USER></ROOT>"
        << "<ROOT><OLDPASS>********</OLDPASS><ns:AuthToken_2>********</ns:AuthToken_2><USER pwd=\"********\">ANNA</USER></ROOT>";
    QTest::newRow("an end tag in another case, spaces before its end")
        << "<Password>a b</PASSWORD  ><pwd>c</Pwd>" << "<Password>********</PASSWORD  ><pwd>********</Pwd>";
    // An empty element value is masked as well, so the text shown does not tell that the secret
    // was empty.
    QTest::newRow("a start tag with attributes, an empty value")
        << "<TOKEN kind=\"bearer\" n='1'>t0k</TOKEN><TICKET></TICKET>"
        << "<TOKEN kind=\"bearer\" n='1'>********</TOKEN><TICKET>********</TICKET>";
    QTest::newRow("single quotes and spaces around the equals sign")
        << "<USER token = 'abc' name='bob' NEWPASS\n=\t\"x y\"/>" << "<USER token = '********' name='bob' NEWPASS\n=\t\"********\"/>";
    QTest::newRow("the value up to its end tag: markup in it is masked with it")
        << "<PASS>a<!-- b --></PASS><PASS>c</PASS>" << "<PASS>********</PASS><PASS>********</PASS>";
    // </PASSWORD> does not close PASS, since the whole name has to match. With no end tag left,
    // everything to the end of the text counts as the value, and the PWD element disappears with
    // it.
    QTest::newRow("an end tag of another name does not end the value")
        << "<PASS>a</PASSWORD><PWD>b</PW>" << "<PASS>********";
    QTest::newRow("a value cut off by the end of the text is masked to its end")
        << "\x7f<ROOT><TICKET>T-4711-secr" << "\x7f<ROOT><TICKET>********";
    // "</PW" is not a complete end tag, so it is taken as part of the value and hidden too.
    QTest::newRow("a value cut off in its end tag") << "<A>1</A><PWD>geheim</PW" << "<A>1</A><PWD>********";
    QTest::newRow("an attribute cut off by the end of the text")
        << "<LOGIN user=\"anna\" token='T-47" << "<LOGIN user=\"anna\" token='********";
    QTest::newRow("a comment before the value, spaces before the '>' of both tags")
        << "<PASS ><!-- new -->geheim</PASS ><U>x</U>" << "<PASS >********</PASS ><U>x</U>";
    // The search for the end tag has to step over CDATA sections and processing instructions.
    // Stopping at the </TOKEN> inside the first would leave "en]]>" readable.
    QTest::newRow("a value in CDATA, an end tag in it ends nothing")
        << "<TOKEN><![CDATA[t0k</TOKEN>en]]></TOKEN><U>x</U><PWD><?x </PWD> ?>p</PWD><U>y</U>"
        << "<TOKEN>********</TOKEN><U>x</U><PWD>********</PWD><U>y</U>";
    // "/>" closes the element at once. Taken for an opening tag, it would hide the harmless
    // <U>x</U> behind it.
    QTest::newRow("an empty element has no value to mask")
        << "<PASS/><U>x</U><TICKET n=\"1\" /><U>y</U>" << "<PASS/><U>x</U><TICKET n=\"1\" /><U>y</U>";
    QTest::newRow("names of XML with letters beyond ASCII")
        << QStringLiteral("<NEUES_PASSWÖRT>a</NEUES_PASSWÖRT><ÄPWD>b</ÄPWD><X PASSWÖRT=\"c\" Ä_TOKEN='d'/>")
        << QStringLiteral("<NEUES_PASSWÖRT>********</NEUES_PASSWÖRT><ÄPWD>********</ÄPWD>"
                          "<X PASSWÖRT=\"********\" Ä_TOKEN='********'/>");
    QTest::newRow("a name that begins with a digit is no name")
        << "<1PASS>a</1PASS><x 9pwd=\"b\"/>" << "<1PASS>a</1PASS><x 9pwd=\"b\"/>";
    // The first "<PASS x" meets another "<" before any ">", so it opens nothing and stays; the
    // masking begins with the second, complete tag.
    QTest::newRow("a start tag cut off by the next '<' is none")
        << "<PASS x<PASS>y</PASS>" << "<PASS x<PASS>********</PASS>";
    // With no closing quote the value runs to the end of the text, and the PASS element behind it
    // belongs to that value.
    QTest::newRow("an attribute without its closing quote is masked to the end")
        << "<USER pwd=\"open><PASS>z</PASS>" << "<USER pwd=\"********";
    QTest::newRow("the long s and the Kelvin sign count as s and k, as Unicode folds them")
        << QString::fromUtf8("<PA\u017fS>a</pass><TO\u212aEN>b</token>")
        << QString::fromUtf8("<PA\u017fS>********</pass><TO\u212aEN>********</token>");
    // The length is given because the text holds a NUL, at which the conversion would otherwise
    // stop. The result is 7 characters longer, as eight asterisks replace one letter: 20 becomes
    // 27.
    QTest::newRow("a NUL byte and text behind it")
        << QString::fromUtf8("<A>\0</A><PWD>b</PWD>", 20) << QString::fromUtf8("<A>\0</A><PWD>********</PWD>", 27);
    // Text decoded with a 16-bit codec may hold one; it is masked like any other text.
    QTest::newRow("a surrogate without its partner")
        << QStringLiteral("<PASS>a</PASS>") + QChar(0xD800) + QStringLiteral("<X pwd='b'/>")
        << QStringLiteral("<PASS>********</PASS>") + QChar(0xD800) + QStringLiteral("<X pwd='********'/>");
    // The forms well-formed XML allows.
    QTest::newRow("a '>' or \"/>\" in a quoted value ends no tag")
        << "<PASS a=\"/>\">geheim</PASS><B c='>'>x</B>" << "<PASS a=\"/>\">********</PASS><B c='>'>x</B>";
    // The ">" in quotes belongs to TICKET's value, so the start tag ends at the second one. Both
    // the attribute and the element's own empty value are then masked.
    QTest::newRow("a secret attribute's value holding a '>', a secret attribute behind it")
        << "<PASS TICKET=\">\"></PASS><B TOKEN=\"geheim\">" << "<PASS TICKET=\"********\">********</PASS><B TOKEN=\"********\">";
    // The inner </PASS> closes the inner element, so the outer value goes on to the second one and
    // "geheim" stays hidden. The empty <pwd a='>'/> opens no level that would need an end tag.
    QTest::newRow("an element of the secret's own name in its value ends nothing")
        << "<PASS><PASS>x</PASS>geheim</PASS><U>y</U><PWD><pwd a='>'/>g2</PWD>"
        << "<PASS>********</PASS><U>y</U><PWD>********</PWD>";
    // PIN has to be the whole name behind a prefix or a hyphen, so data-PIN is masked and PIN2 is
    // not.
    QTest::newRow("a prefix does not hide a name")
        << "<x:PIN>4711</x:PIN><y:MAILAUTHPWD>m</y:MAILAUTHPWD><X data-PIN=\"1\" z:PIN='2' PIN2=\"3\"/>"
        << "<x:PIN>********</x:PIN><y:MAILAUTHPWD>********</y:MAILAUTHPWD><X data-PIN=\"********\" z:PIN='********' PIN2=\"3\"/>";
    // PIN is compared with its case, unlike the keywords, which is why <pin> keeps its value.
    QTest::newRow("the fields either program masks, as they stand")
        << "<PIN>1</PIN><MAILAUTHPWD>m</MAILAUTHPWD><pin>2</pin><X PIN=\"3\"/>"
        << "<PIN>********</PIN><MAILAUTHPWD>********</MAILAUTHPWD><pin>2</pin><X PIN=\"********\"/>";
    // The start tag may have come in an earlier piece of the data. A secret's end tag without a
    // start therefore makes all the text before it suspect.
    QTest::newRow("an end tag of a secret whose start the text does not hold masks all before it")
        << "et-SECOND</TICKET></ROOT>" << "********</TICKET></ROOT>";
    // What is left of the start tag, "PWD>", is hidden with the value, as nothing shows where the
    // value began.
    QTest::newRow("so does one cut inside the start tag's name")
        << "PWD>mailpwSECRET</MAILAUTHPWD></SETTINGS>" << "********</MAILAUTHPWD></SETTINGS>";
    // Each open tag is cut off by the next "<", and the last by </ROOT>. None is complete, so the
    // text must come back unchanged.
    QTest::newRow("a reply of 128 KB of open start tags, no style sheet")
        << replyWith(openTags(kOpenTags)) << replyWith(openTags(kOpenTags));
    QTest::newRow("a telegram of 128 KB of open start tags that cannot be transformed")
        << telegramWith(openTags(kOpenTags)) << telegramWith(openTags(kOpenTags));
    // The many unfinished tags in front must not keep the real element and attribute behind them
    // from being found.
    QTest::newRow("open start tags, then a secret element and attribute")
        << telegramWith(openTags(kOpenTags) + QStringLiteral("<PASS>geheim</PASS><USER pwd=\"p\"/>"))
        << telegramWith(openTags(kOpenTags) + QStringLiteral("<PASS>********</PASS><USER pwd=\"********\"/>"));
}

void tst_COMTelegramDump::masksSecrets()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const QString masked = ComInternal::maskXmlSecrets(text);
    if (masked != shown) {
        // The first difference, not 128 KB of text.
        int at = 0;
        // Stops at the first differing character or at the end of the shorter text, so a result
        // that merely lacks its tail is reported where it ends.
        while (at < masked.size() && at < shown.size() && masked.at(at) == shown.at(at))
            ++at;
        // Shows 60 characters, from 20 before the difference; qMax keeps the start from going
        // below 0. The two excerpts share one arg() call, so a percent sign in them is not
        // replaced.
        QFAIL(qPrintable(QStringLiteral("differs at %1: \"%2\" instead of \"%3\"")
                             .arg(at)
                             .arg(masked.mid(qMax(0, at - 20), 60), shown.mid(qMax(0, at - 20), 60))));
    }
}

// The values of a display's password fields, named as they stand: their elements, also with
// attributes in the start tag, and their attributes in double quotes.
void tst_COMTelegramDump::masksFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("shown");

    // The mask for fields is four asterisks, which tells it apart from the eight of maskXmlSecrets
    // when both have run over a text.
    const QStringList pin{QStringLiteral("PIN")};
    QTest::newRow("a field's element and attribute")
        << "<FMT><PIN>1234</PIN><USER>anna</USER><X PIN=\"5678\"/></FMT>" << pin
        << "<FMT><PIN>****</PIN><USER>anna</USER><X PIN=\"****\"/></FMT>";
    // Field names are compared with their case, whereas the keywords of maskXmlSecrets are not.
    QTest::newRow("the name as it stands: another case is another field")
        << "<pin>1</pin><Pin>2</Pin><X pin=\"3\"/>" << pin << "<pin>1</pin><Pin>2</Pin><X pin=\"3\"/>";
    QTest::newRow("a start tag with attributes, an empty value")
        << "<PIN kind=\"x\" n='1'>1</PIN><PIN></PIN>" << pin << "<PIN kind=\"x\" n='1'>****</PIN><PIN>****</PIN>";
    // The last tag has a single quote inside double quotes behind the field. It must not be taken
    // for the end of PIN's value or the start of another.
    QTest::newRow("spaces around the equals sign, single quotes")
        << "<X PIN = \"a b\" y='1'/><Y PIN\n=\t\"c\"/><Z PIN='d' w=\"'\"/>" << pin
        << "<X PIN = \"****\" y='1'/><Y PIN\n=\t\"****\"/><Z PIN='****' w=\"'\"/>";
    QTest::newRow("the value up to its end tag: markup in it is masked with it")
        << "<PIN>a<!-- b --></PIN><PIN>c</PIN>" << pin << "<PIN>****</PIN><PIN>****</PIN>";
    // </pin> is another name and stays inside the value, so "a</pin>b" is masked as a whole, up to
    // </PIN >.
    QTest::newRow("an end tag in another case does not end the value, spaces before its '>' do")
        << "<PIN>a</pin>b</PIN ><PIN>c</PIN>" << pin << "<PIN>****</PIN ><PIN>****</PIN>";
    QTest::newRow("spaces before the '>' of both tags")
        << "<PIN >4711</PIN ><PIN\n>4712</PIN\t>" << pin << "<PIN >****</PIN ><PIN\n>****</PIN\t>";
    QTest::newRow("a value behind a comment and in CDATA, an end tag in it ends nothing")
        << "<PIN><!-- x -->4711</PIN><PIN><![CDATA[47</PIN>11]]></PIN><U>x</U>" << pin
        << "<PIN>****</PIN><PIN>****</PIN><U>x</U>";
    QTest::newRow("a value cut off by the end of the text is masked to its end")
        << "<FMT><PIN>47" << pin << "<FMT><PIN>****";
    QTest::newRow("a value cut off in its end tag") << "<FMT><PIN>4711</PI" << pin << "<FMT><PIN>****";
    QTest::newRow("an attribute cut off, double quotes") << "<X PIN=\"47" << pin << "<X PIN=\"****";
    QTest::newRow("an attribute cut off, single quotes") << "<X a=\"1\" PIN='47" << pin << "<X a=\"1\" PIN='****";
    QTest::newRow("an empty element has no value to mask")
        << "<PIN/><U>x</U><PIN a=\"1\"/><U>y</U>" << pin << "<PIN/><U>x</U><PIN a=\"1\"/><U>y</U>";
    // The first Öffnung stands outside any tag and is masked all the same: a name followed by an
    // equals sign and a quote is enough.
    QTest::newRow("a name that begins beyond ASCII")
        << QStringLiteral("Öffnung=\"1\"<X Öffnung=\"4711\" y=\"2\"/><Öffnung>4712</Öffnung><X Öffnung2=\"3\"/>")
        << QStringList{QStringLiteral("Öffnung")}
        << QStringLiteral("Öffnung=\"****\"<X Öffnung=\"****\" y=\"2\"/><Öffnung>****</Öffnung><X Öffnung2=\"3\"/>");
    // The name must match on both sides: XPIN fails in front, PIN2 and PIN_X behind.
    QTest::newRow("a longer name is another field")
        << "<PIN2>a</PIN2><X PIN2=\"b\" XPIN=\"c\" PIN_X=\"d\"/>" << pin
        << "<PIN2>a</PIN2><X PIN2=\"b\" XPIN=\"c\" PIN_X=\"d\"/>";
    // A hyphen or a dot in front counts as the start of a word, so data-PIN and a.PIN are masked
    // where XPIN above is not.
    QTest::newRow("an attribute's name begins where a word begins")
        << "<X data-PIN=\"e\" a.PIN=\"f\"/>" << pin << "<X data-PIN=\"****\" a.PIN=\"****\"/>";
    QTest::newRow("a start tag cut off by the next '<' is none")
        << "<PIN x<PIN>y</PIN>" << pin << "<PIN x<PIN>****</PIN>";
    QTest::newRow("an attribute without its closing quote is masked to the end")
        << "<X PIN=\"open><PIN>z</PIN>" << pin << "<X PIN=\"****";
    // Here the Kelvin sign is not folded to K, in contrast to the keywords of maskXmlSecrets,
    // which fold it.
    QTest::newRow("the Kelvin sign is no K in a field's name")
        << QString::fromUtf8("<\u212aEY>a</\u212aEY><KEY>b</KEY>") << QStringList{QStringLiteral("KEY")}
        << QString::fromUtf8("<\u212aEY>a</\u212aEY><KEY>****</KEY>");
    // One letter becomes four asterisks, so the length grows by 3, from 20 to 23.
    QTest::newRow("a NUL byte and text behind it")
        << QString::fromUtf8("<A>\0</A><PIN>b</PIN>", 20) << pin << QString::fromUtf8("<A>\0</A><PIN>****</PIN>", 23);
    QTest::newRow("a surrogate without its partner")
        << QStringLiteral("<PIN>a</PIN>") + QChar(0xD800) + QStringLiteral("<X PIN=\"b\"/>") << pin
        << QStringLiteral("<PIN>****</PIN>") + QChar(0xD800) + QStringLiteral("<X PIN=\"****\"/>");
    // The attributes stand in the reverse order of the list, so the result must not depend on the
    // order in which the fields are named.
    QTest::newRow("two fields, one after the other")
        << "<PIN>1</PIN><TAN>2</TAN><X TAN=\"3\" PIN=\"4\"/>" << QStringList{QStringLiteral("PIN"), QStringLiteral("TAN")}
        << "<PIN>****</PIN><TAN>****</TAN><X TAN=\"****\" PIN=\"****\"/>";
    // The dot stands for itself only; read as a pattern, "a.b" would also hit axb.
    QTest::newRow("a name of characters that mean more in a pattern")
        << "<a.b>1</a.b><axb>2</axb><X a.b=\"3\" axb=\"4\"/>" << QStringList{QStringLiteral("a.b")}
        << "<a.b>****</a.b><axb>2</axb><X a.b=\"****\" axb=\"4\"/>";
    QTest::newRow("a telegram of 120 KB of a field's open start tags")
        << telegramWith(openTags(kOpenFieldTags, QStringLiteral("PIN"))) << pin
        << telegramWith(openTags(kOpenFieldTags, QStringLiteral("PIN")));
    QTest::newRow("a field's open start tags, then its element and attribute")
        << telegramWith(openTags(kOpenFieldTags, QStringLiteral("PIN")) + QStringLiteral("<PIN>1234</PIN><X PIN=\"5\"/>"))
        << pin
        << telegramWith(openTags(kOpenFieldTags, QStringLiteral("PIN")) + QStringLiteral("<PIN>****</PIN><X PIN=\"****\"/>"));
}

void tst_COMTelegramDump::masksFields()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QFETCH(QString, shown);
    // The names come from the caller; this function knows no secrets of its own, so a text may
    // need maskXmlSecrets as well.
    const QString masked = ComInternal::maskXmlFields(text, fields);
    if (masked != shown) {
        int at = 0;
        while (at < masked.size() && at < shown.size() && masked.at(at) == shown.at(at))
            ++at;
        QFAIL(qPrintable(QStringLiteral("differs at %1: \"%2\" instead of \"%3\"")
                             .arg(at)
                             .arg(masked.mid(qMax(0, at - 20), 60), shown.mid(qMax(0, at - 20), 60))));
    }
}

void tst_COMTelegramDump::maskingTimeGrowsWithTheText_data()
{
    QTest::addColumn<bool>("telegram");
    QTest::addColumn<QString>("field");
    // An empty unit means open start tags built from the field's name, or from PASS when there is
    // no field; any other unit is repeated as it stands.
    QTest::addColumn<QString>("unit");
    QTest::newRow("a reply without a style sheet") << false << QString() << QString();
    QTest::newRow("a telegram that cannot be transformed") << true << QString() << QString();
    // As the session logs such a telegram: secrets by name, then the display's password fields.
    QTest::newRow("a telegram with a password field's open start tags") << true << QStringLiteral("PIN") << QString();
    // One unit has 75 characters, and 24,000 of them make 1.8 million. Each holds a comment, a
    // CDATA section and a processing instruction in front of a value, the places where a search
    // for an end tag has most to step over.
    QTest::newRow("values behind comments, in CDATA and in single quotes")
        << true << QStringLiteral("PIN")
        << QStringLiteral("<PIN ><!-- c --><![CDATA[1]]></PIN ><X PIN='2' ÄPASS='3'/><PWD><?x?>4</PWD>");
}

// Four times the open start tags cost about four times the processor time, not the sixteen of a
// search that runs to the end of the text at each of them (32 KB 0.27 s, 128 KB 4 s; a password
// field's: 30 KB 0.23 s, 120 KB 3.8 s). Each text is masked often enough for the thread's clock to
// tell.
void tst_COMTelegramDump::maskingTimeGrowsWithTheText()
{
    QFETCH(bool, telegram);
    QFETCH(QString, field);
    QFETCH(QString, unit);
    // The blocks of a text of a few megabytes kept and reused, as a smaller text's are: glibc
    // otherwise maps them anew (or gives them back) at each masking, and their pages' first
    // touch, not the masking, makes the larger text's time.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    const int count = field.isEmpty() ? kOpenTags : kOpenFieldTags;
    const QString name = field.isEmpty() ? QStringLiteral("PASS") : field;
    const auto text = [&](int tags) {
        const QString dataOut = unit.isEmpty() ? openTags(tags, name) : unit.repeated(tags);
        return telegram ? telegramWith(dataOut) : replyWith(dataOut);
    };
    // The sizes are a factor of four apart, so linear work gives a ratio near 4 and quadratic work
    // one near 16.
    const QString small = text(count / 4);
    const QString large = text(count);
    const QStringList fields = field.isEmpty() ? QStringList() : QStringList{field};
    // Masks the text as often as asked, secrets first and then fields. An empty result gives -1,
    // which the check in the rounds below turns into a failure; looking at the result also means
    // that the calls are really needed.
    const auto cost = [&fields](const QString &masked, int times) {
        const qint64 start = threadCpuNs();
        for (int i = 0; i < times; ++i) {
            const QString secretsMasked = ComInternal::maskXmlSecrets(masked);
            if (ComInternal::maskXmlFields(secretsMasked, fields).isEmpty())
                return qint64(-1);
        }
        return threadCpuNs() - start;
    };
    int times = 1;
    // Doubles the repetitions until the small text costs at least 20 ms, or 4096 is reached. Both
    // texts are then measured with the same count, so it drops out of the ratio.
    while (times < 4096 && cost(small, times) < 20000000)
        times *= 2;
    // The best of a few rounds, each the two texts one after the other: a round whose smaller text
    // met a busier processor than its larger one does not decide.
    double best = std::numeric_limits<double>::max();
    QStringList rounds;
    for (int round = 0; round < 5; ++round) {
        const qint64 smallNs = cost(small, times);
        const qint64 largeNs = cost(large, times);
        QVERIFY(smallNs > 0 && largeNs > 0);
        // Keeps the smallest ratio, so one undisturbed round out of five is enough to pass.
        best = qMin(best, double(largeNs) / double(smallNs));
        rounds << QStringLiteral("%1/%2 ms").arg(smallNs / 1e6, 0, 'f', 1).arg(largeNs / 1e6, 0, 'f', 1);
    }
    const QString said = QStringLiteral("%1 times %2 KB/%3 KB: %4 of processor time")
                             .arg(times)
                             .arg(small.size() / 1024)
                             .arg(large.size() / 1024)
                             .arg(rounds.join(QLatin1String(", ")));
    // The bound of 6 leaves room above the 4 of linear growth and stays well below 16.
    QVERIFY2(best <= 6, qPrintable(said));
    qInfo("%s", qPrintable(said));
}

// As the session logs a telegram of 400,000 open start tags of a password field (2 MB): some ten
// milliseconds of processor time, far from the second it must stay under.
void tst_COMTelegramDump::manyOpenFieldTagsTakeFarLessThanASecond()
{
    // 400,000 tags of 5 characters make 2 million characters, and none of the tags is complete.
    const QString text = telegramWith(openTags(400000, QStringLiteral("PIN")));
    const qint64 start = threadCpuNs();
    // The two maskings run in the order used for a telegram: secrets by name first, then the
    // display's fields.
    const QString masked = ComInternal::maskXmlFields(ComInternal::maskXmlSecrets(text), {QStringLiteral("PIN")});
    const qint64 spentMs = (threadCpuNs() - start) / 1000000;
    // With no complete tag there is nothing to mask, so the length must not change.
    QCOMPARE(masked.size(), text.size());
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer slows each memory access, so such a build gets ten times the bound.
    const qint64 boundMs = 5000;
#else
    const qint64 boundMs = 500;
#endif
    QVERIFY2(spentMs < boundMs, qPrintable(QStringLiteral("%1 ms of processor time").arg(spentMs)));
}

void tst_COMTelegramDump::logExcerptIsOneBoundedPrintableLine_data()
{
    QTest::addColumn<QString>("text");
    // The bound counts characters of the source text; escapes and the note about the rest come on
    // top.
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain text stays as it is") << QStringLiteral("<A>Grüße</A>") << 100 << QStringLiteral("<A>Grüße</A>");
    QTest::newRow("nothing received, nothing shown") << QString() << 100 << QString();
    QTest::newRow("line ends and tabs as escapes") << QStringLiteral("a\nb\r\nc\td") << 100
                                                    << QStringLiteral("a\\nb\\r\\nc\\td");
    // The length is given because of the NUL bytes: four bytes of length field and four of text.
    // Each control byte is shown with two hexadecimal digits.
    QTest::newRow("a binary length field in front of the data")
        << QString::fromLatin1("\x7f\x00\x00\x08<A/>", 8) << 100 << QStringLiteral("\\x7f\\x00\\x00\\x08<A/>");
    // U+0085 and U+009F are control characters and are escaped; U+00A0 lies just above that range
    // and is kept.
    QTest::newRow("C1 controls and the escape character") << QStringLiteral("\x1b[1m\u0085\u009f\u00a0") << 100
                                                           << QStringLiteral("\\x1b[1m\\x85\\x9f\u00a0");
    QTest::newRow("bytes that were no UTF-8 stay replacement characters")
        << QString::fromUtf8("\xff\xfeok") << 100 << QString::fromUtf8("\xff\xfeok");
    QTest::newRow("a long text is cut and says how much is left out")
        << QString(5000, QLatin1Char('x')) << 1000 << QString(1000, QLatin1Char('x')) + QStringLiteral("... (4000 more characters)");
    QTest::newRow("a text of exactly the bound is whole") << QString(1000, QLatin1Char('y')) << 1000
                                                          << QString(1000, QLatin1Char('y'));
    // The emoji takes two 16-bit units but counts once. Three characters are therefore a, b and
    // the emoji, and the cut never falls between its halves.
    QTest::newRow("a character of two halves counts once")
        << QStringLiteral("ab\U0001F600cd") << 3 << QStringLiteral("ab\U0001F600... (2 more characters)");
    // 210 letters and 300 emoji are 510 characters; 10 are shown, which leaves 500. Counting
    // 16-bit units would report 800.
    QTest::newRow("characters beyond U+FFFF counted as characters")
        << QString(210, QLatin1Char('a')) + QStringLiteral("\U0001F600").repeated(300) << 10
        << QString(10, QLatin1Char('a')) + QStringLiteral("... (500 more characters)");
    // A lone half is a character of its own here, so one is shown and the two letters are counted
    // as left out.
    QTest::newRow("a half without its partner counts as one")
        << QString(QChar(0xD800)) + QStringLiteral("ab") << 1 << QString(QChar(0xD800)) + QStringLiteral("... (2 more characters)");
    // A received backslash is doubled. Without that, a backslash followed by n and a real line end
    // would look the same in the log.
    QTest::newRow("a backslash that came reads apart from an escaped line end")
        << QStringLiteral("a\\nb\nc") << 100 << QStringLiteral("a\\\\nb\\nc");
    // The two characters shown take eight places in the output, yet the rest is reported as 2, not
    // cut by the width of the escapes.
    QTest::newRow("the cut counts characters, not escapes") << QStringLiteral("\x01\x02\x03\x04") << 2
                                                            << QStringLiteral("\\x01\\x02... (2 more characters)");
}

// Received bytes as a connection's log shows them: decoded as the reader decodes them, masked as
// the continuation of the read before them on the same connection, one line.
void tst_COMTelegramDump::receivedBytesDecodedMaskedAndContinued_data()
{
    // The column holds an earlier read on the same connection, empty when there was none; only the
    // log text of the second read is compared.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    // No end tag comes in the second read, so all of it still belongs to the ticket.
    QTest::newRow("a ticket cut by a read stays open in the next")
        << QByteArray("\x7f\xff\xff\xfb<ROOT><TICKET>T-4711-secr") << QByteArray("et-SECOND and more") << "********";
    // The quote that opened in the first read decides: the next single quote ends the value, and
    // the text behind it is shown again.
    QTest::newRow("an attribute cut by a read stays open in the next")
        << QByteArray("<LOGIN user=\"anna\" token='T-47") << QByteArray("11-SECOND' lang=\"de\"/>")
        << "********' lang=\"de\"/>";
    // Neither read has the whole name. "PWD>" is the rest of a tag and is shown, and the masking
    // begins behind it.
    QTest::newRow("a read cut inside a secret's start tag name")
        << QByteArray("00000000x1<PRTJOB><SETTINGS><MAILAUTH") << QByteArray("PWD>mailpwSECRET and more")
        << "PWD>********";
    QTest::newRow("a read cut inside a secret attribute's name")
        << QByteArray("<X a=\"1\" TOK") << QByteArray("EN='geheim' b=\"2\"/>") << "EN='********' b=\"2\"/>";
    // The first read ends inside the quoted value of an attribute, where its ">" ends no tag. The
    // quote and the ">" of the second read complete the start tag, and the value begins after
    // them.
    QTest::newRow("a read cut inside a secret's start tag") << QByteArray("<R><PASSWORD a=\"x>")
                                                            << QByteArray("\">geheim") << "\">********";
    QTest::newRow("a read that continues no secret shows what came")
        << QByteArray("<R><A>1</A><PASS>x</PASS>") << QByteArray("<B>2</B></R>") << "<B>2</B></R>";
    // Nothing announces the encoding here, so it has to be recognised from the bytes themselves.
    QTest::newRow("16-bit text, little-endian, no byte-order mark")
        << QByteArray() << utf16(QStringLiteral("<R><PASSWORD>geheim7</PASSWORD><U>anna</U></R>"), false)
        << "<R><PASSWORD>********</PASSWORD><U>anna</U></R>";
    QTest::newRow("16-bit text, big-endian, no byte-order mark")
        << QByteArray() << utf16(QStringLiteral("<R TOKEN=\"geheim7\"><U>änna</U></R>"), true)
        << QStringLiteral("<R TOKEN=\"********\"><U>änna</U></R>");
    // The mark selects the byte order and is not shown in the line.
    QTest::newRow("16-bit text behind a byte-order mark")
        << QByteArray() << utf16(QStringLiteral("<R><TICKET>geheim7</TICKET></R>"), true, true)
        << "<R><TICKET>********</TICKET></R>";
    // The four bytes in front belong to no character and are written as values; the text behind
    // them must still be recognised as 16-bit.
    QTest::newRow("16-bit text behind a binary length field")
        << QByteArray() << QByteArray("\xff\xff\xff\xfb") + utf16(QStringLiteral("<R><TICKET>T-4711</TICKET></R>"), false)
        << "\\xff\\xff\\xff\\xfb<R><TICKET>********</TICKET></R>";
    // The leading NUL bytes belong to the length field and must not shift the pairing of bytes in
    // the text behind it.
    QTest::newRow("16-bit text behind a length field whose first bytes are NUL")
        << QByteArray() << QByteArray("\0\0\0\x40", 4) + utf16(QStringLiteral("<R><PWD>g</PWD></R>"), false)
        << "\\x00\\x00\\x00\\x40<R><PWD>********</PWD></R>";
    // A single NUL in front does not make the text 16-bit; the letters behind it come one byte
    // each.
    QTest::newRow("8-bit text behind a length field whose first byte is NUL")
        << QByteArray() << QByteArray("\0\x7f\x02\x03<R><PWD>g</PWD></R>", 23)
        << "\\x00\\x7f\\x02\\x03<R><PWD>********</PWD></R>";
    // chopped(1) takes away the second byte of "h", and the next read starts with it. The state
    // has to keep the odd byte, or every following pair would be read one byte off.
    QTest::newRow("16-bit text cut by a read between the bytes of a character")
        << utf16(QStringLiteral("<R><PASSWORD>geh"), false).chopped(1)
        << QByteArray(1, '\0') + utf16(QStringLiteral("eim7 und mehr"), false) << "********";
    // The "K" is only complete with the first byte of the second read, so it is shown there, in
    // front of "EN".
    QTest::newRow("16-bit text cut by a read inside a secret attribute's name, between two bytes")
        << utf16(QStringLiteral("<X a=\"1\" TOK"), false).chopped(1)
        << QByteArray(1, '\0') + utf16(QStringLiteral("EN='geheim'/>"), false) << "KEN='********'/>";
    // E4 C3 does not form a character in UTF-8, so both bytes appear as values, while C3 A4 at the
    // end is a valid "ä".
    QTest::newRow("a byte that is no character is written as its value")
        << QByteArray() << QByteArray("START>\x7f\xff\xfe<A>\xe4\xc3</A>\xc3\xa4") << "START>\\x7f\\xff\\xfe<A>\\xe4\\xc3</A>\u00e4";
    // These separators and direction marks are no control characters in the ASCII sense, yet they
    // could break or reorder a log line. The no-break space does neither and stays.
    QTest::newRow("characters that break or turn a line in a viewer are escaped")
        << QByteArray() << QStringLiteral("a\u2028b\u2029c\u202ad\u202ee\u2066f\u2069g\u00a0").toUtf8()
        << "a\\u2028b\\u2029c\\u202ad\\u202ee\\u2066f\\u2069g\u00a0";
    // Collects forms that could mislead the masking: a ">" and a "/>" in quoted values, markup in
    // CDATA, a bare ">" in text, and "Kompass", which has a keyword in its content but not in a
    // name.
    const QString model = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KRT><DataOut><FMT name=\"F1\" lang='de'><!-- Lager -->"
        "<ROW a=\"x>y\" b='/>'><![CDATA[<b>&amp;</b>]]>Grüße: 5 > 3</ROW><EMPTY/>"
        "<USER>anna</USER><TITLE>Kompass</TITLE></FMT></DataOut></KRT>");
    QTest::newRow("a text without secrets passes whole") << QByteArray() << model.toUtf8() << model;
    QTest::newRow("and as 16-bit text") << QByteArray() << utf16(model, false) << model;
}

void tst_COMTelegramDump::receivedBytesDecodedMaskedAndContinued()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // A fresh state for each row, as for a new connection; a state left from another row would
    // mask text that is not secret.
    ComInternal::ReceivedLogState state;
    if (!before.isEmpty())
        ComInternal::receivedForLog(before, &state);
    // The log text of the first read was dropped on purpose: only what it left in the state
    // matters for the second.
    QCOMPARE(ComInternal::receivedForLog(bytes, &state), shown);
}

// Received bytes as a job's log keeps them: every byte as it came but the secrets' values, 16-bit
// text masked as 16-bit text.
void tst_COMTelegramDump::receivedBytesDumpedAsTheyCame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("dumped");
    // 28 bytes become 33, since eight asterisks replace the three bytes of the value. The NUL, FF
    // and FE bytes around the element stay, although they are no valid text.
    QTest::newRow("NUL bytes and bytes of no character set stay")
        << QByteArray("\0\xff<PASSWORD>\xe4pw</PASSWORD>\0\xfe", 28)
        << QByteArray("\0\xff<PASSWORD>********</PASSWORD>\0\xfe", 33);
    // Unlike maskXmlSecrets, which writes its mask for an empty element too, the byte version
    // leaves empty values alone.
    QTest::newRow("an empty value stays empty")
        << QByteArray("<MAILAUTHPWD></MAILAUTHPWD><X TOKEN=''/>") << QByteArray("<MAILAUTHPWD></MAILAUTHPWD><X TOKEN=''/>");
    // The asterisks must also be written as two bytes each, otherwise the rest of the text could
    // no longer be read.
    QTest::newRow("16-bit text written back in its byte order")
        << utf16(QStringLiteral("<R><MAILAUTHPWD>pw</MAILAUTHPWD><U>\u00e4\u4e2d</U></R>"), false)
        << utf16(QStringLiteral("<R><MAILAUTHPWD>********</MAILAUTHPWD><U>\u00e4\u4e2d</U></R>"), false);
    // The four bytes of the length field are kept as received, although the masked text behind
    // them has grown.
    QTest::newRow("16-bit text behind a length field, big-endian")
        << QByteArray("\xff\xff\xff\xfb") + utf16(QStringLiteral("<R TOKEN='pw'/>"), true)
        << QByteArray("\xff\xff\xff\xfb") + utf16(QStringLiteral("<R TOKEN='********'/>"), true);
    // The byte-order mark stays in the dump, where receivedForLog leaves it out.
    QTest::newRow("16-bit text behind a byte-order mark")
        << utf16(QStringLiteral("<R><PIN>4711</PIN></R>"), true, true) << utf16(QStringLiteral("<R><PIN>********</PIN></R>"), true, true);
}

void tst_COMTelegramDump::receivedBytesDumpedAsTheyCame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, dumped);
    // Takes no state, so each call judges its bytes on their own.
    QCOMPARE(ComInternal::maskReceivedBytes(bytes), dumped);
}

// A text of received data in a log line: one line (no line end, no control character a reader
// of the log would stumble on), what came as it came otherwise, at most the bound.
void tst_COMTelegramDump::logExcerptIsOneBoundedPrintableLine()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, shown);
    const QString excerpt = ComInternal::logExcerpt(text, maxChars);
    QCOMPARE(excerpt, shown);
    // Holds for each row, whatever its expected text says: nothing below U+0020 and nothing from
    // U+007F to U+009F may remain, so a wrong expectation cannot let a control character through.
    for (const QChar c : excerpt)
        QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() > 0x9f),
                 qPrintable(QStringLiteral("control character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
}

QTEST_GUILESS_MAIN(tst_COMTelegramDump)
#include "tst_comtelegramdump.moc"
