/*
 * Exercises ZAVConfig, an XML settings store used through QSettings calls, by writing real files
 * in a temporary folder and checking both the raw bytes and the values that come back. The usual
 * path is to take a new file name, set values in an inner scope whose end destroys the object and
 * gets the file written, and then open a copy under another name so that it is really parsed. The
 * static text conversions are also called directly, without a file. Messages collect in the static
 * ZAVConfig::sLastMessages, which is emptied before each test, so that tests can count them. The
 * helpers at the top build binary QVariant streams, intact or with an altered count, for the tests
 * on stored base64 values.
 */
#include "duravo.h"
#include "logmodule.h"
#include "testsupport.h"
#include "zavconfig.h"

#include <QBitArray>
#include <QColor>
#include <QDataStream>
#include <QDate>
#include <QImage>
#include <QPolygon>
#include <QtEndian>
#include <QDir>
#include <QFileInfo>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using ZavTest::readFile;

namespace {

// Gives the bytes that a stored base64 value wraps: a 4-byte type number, a 1-byte null flag, then
// the data. For containers and strings the data begins with a 32-bit count, which is why the rows
// below patch offset 5.
QByteArray streamed(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The version has to be set before anything is written. Another version may number types
    // differently, and the fixed offsets and type numbers in the tests would no longer fit.
    stream.setVersion(QDataStream::Qt_4_8);
    stream << value;
    return bytes;
}

// The stream with the 32-bit count at offset replaced.
QByteArray announcing(QByteArray bytes, int offset, quint32 count)
{
    // QDataStream writes big-endian by default, so the new count must be big-endian too. The array
    // came in by value, so the caller's bytes stay as they were. Nothing checks the range here:
    // offset + 4 must not exceed the size.
    qToBigEndian(count, reinterpret_cast<uchar *>(bytes.data() + offset));
    return bytes;
}

// Wraps the number 1 in depth lists, one inside the other: nested(0) is 1, nested(2) is [[1]]. The
// tests use it on both sides of the depth limit for reading.
QVariant nested(int depth)
{
    QVariant value = 1;
    for (int i = 0; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

} // namespace

// QtTest runs the private slots in the order they are declared and calls a slot once per row if a
// function with the same name plus "_data" exists. Slots share only the folder, the file counter
// and ZAVConfig's static state, so each one takes its own file names.
class TestZAVConfig : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed, so no test has to delete its
    // files.
    QTemporaryDir mDir;
    // Only ever counts up, so no file name comes twice in a run and no test meets settings that
    // QSettings still has cached from another one.
    int mCounter = 0;

    QString freshFile() { return mDir.filePath(QStringLiteral("cfg%1_CFG.xml").arg(++mCounter)); }

    // QSettings shares one cache per file inside a process, so reading a file back under its
    // own name would only show the cache. A copy under a new name is really parsed.
    QString copyForReading(const QString &file)
    {
        const QString copy = freshFile();
        QFile::copy(file, copy);
        return copy;
    }

    // Follows the /proc link to the real path of the running test program, which is what the
    // CreatedByExe and SavedByExe entries are compared with. This needs a Linux /proc.
    static QString exe() { return QDir::toNativeSeparators(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()); }

    // Builds the Info block expected from a file's first write, in the order that write uses.
    // Creator and last saver are the same process here, so user, pid and program each fill two
    // elements; only the two times are passed in.
    static QByteArray infoBlock(const QString &created, const QString &saved)
    {
        const QString user = Duravo::getCurrentUserName();
        const QString pid = QString::number(QCoreApplication::applicationPid());
        // One arg() call with all five values replaces the markers in a single pass. Chained calls
        // would also replace a marker-like text such as "%4" inside a user name or path already
        // put in.
        return QStringLiteral("  <Info>\n"
                              "    <Created>%1</Created>\n"
                              "    <Saved>%2</Saved>\n"
                              "    <CreatedByUser>%3</CreatedByUser>\n"
                              "    <SavedByUser>%3</SavedByUser>\n"
                              "    <CreatedByPid>%4</CreatedByPid>\n"
                              "    <SavedByPid>%4</SavedByPid>\n"
                              "    <CreatedByExe>%5</CreatedByExe>\n"
                              "    <SavedByExe>%5</SavedByExe>\n"
                              "    <Module>DURAVO</Module>\n"
                              "    <Version>1.6.10.24</Version>\n"
                              "  </Info>\n")
            .arg(created, saved, user, pid, exe())
            .toUtf8();
    }

private slots:
    // Runs once before the first test. Without a usable temporary folder every later test would
    // fail for the wrong reason, so that is checked first. The retry pause is static and therefore
    // holds for all tests that follow.
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        ZAVConfig::setReadRetryPause(1);
    }

    // QtTest calls this before each test function and before each data row. Since sLastMessages is
    // static, messages from an earlier row would otherwise spoil the exact counts checked below.
    void init() { ZAVConfig::sLastMessages.clear(); }

    void firstWriteMatchesTheExampleByteForByte()
    {
        // The clock has to outlive the inner scope, because the file is written when cfg is
        // destroyed there. With time standing still, Created and Saved come out equal and the
        // whole file can be compared.
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 4, 1), QTime(9, 30, 15)));
        const QString file = freshFile();
        {
            ZAVConfig cfg(file);
            cfg.setValue(QStringLiteral("General/Language"), QStringLiteral("DEU"));
        }
        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                    "<!DOCTYPE ZAV_Config_File>\n"
                                    "<ROOT>\n"
                                    "  <General>\n"
                                    "    <Language>DEU</Language>\n"
                                    "  </General>\n"
            + infoBlock(QStringLiteral("2026-04-01T09:30:15"), QStringLiteral("2026-04-01T09:30:15"))
            + "</ROOT>\n";
        QCOMPARE(readFile(file), expected);
        // New settings files may hold passwords: owner only.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        // Read from the copy, so this shows what is in the file, whereas the object opened under
        // the original name further down shows what the process holds for it.
        ZAVConfig back(copyForReading(file));
        QCOMPARE(back.value(QStringLiteral("General/Language")), QVariant(QStringLiteral("DEU")));
        // A settings object opened later in the same process sees the Info block as well.
        ZAVConfig again(file);
        QCOMPARE(again.value(QStringLiteral("Info/Saved")).toString(), QStringLiteral("2026-04-01T09:30:15"));
        QCOMPARE(back.value(QStringLiteral("Info/Module")), QVariant(QStringLiteral("DURAVO")));
        QCOMPARE(back.childGroups(), (QStringList{QStringLiteral("General"), QStringLiteral("Info")}));
    }

    // A service that runs as root keeps its settings in the profile's folder in a user's home:
    // the file it writes there, new or rewritten, is that user's, still private.
    void settingsInAnotherUsersFolderAreThatUsers()
    {
        // chown to another user needs root, so without it the situation cannot be set up.
        if (::geteuid() != 0)
            QSKIP("only root writes into another user's folder");
        const uid_t user = 65534; // nobody
        const gid_t group = 65534;
        const QString folder = mDir.filePath(QStringLiteral("profile-of-another-user"));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), user, group), 0);
        const QString file = folder + QStringLiteral("/tstserviceplugin_CFG.xml");
        // Round 0 creates the file and round 1 rewrites it. The value differs each time, so the
        // second round has a real change to save, and owner and mode must hold after both.
        for (int round = 0; round < 2; ++round) {
            {
                ZAVConfig cfg(file);
                cfg.setValue(QStringLiteral("Instances/K1/Round"), round);
            }
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
            QCOMPARE(st.st_uid, user);
            QCOMPARE(st.st_gid, group);
            // The mask keeps the nine permission bits and drops the file type that st_mode also
            // carries.
            QCOMPARE(int(st.st_mode & 0777), 0600);
        }
        // In a folder of its own, root's file stays root's.
        const QString own = freshFile();
        {
            ZAVConfig cfg(own);
            cfg.setValue(QStringLiteral("General/Language"), QStringLiteral("DEU"));
        }
        // The temporary folder was made by this process, which runs as root at this point, so
        // owner 0 is the folder's owner as well.
        QCOMPARE(QFileInfo(own).ownerId(), 0u);
    }

    void laterWritesKeepTheCreatedValues()
    {
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 4, 1), QTime(9, 0)));
        const QString file = freshFile();
        {
            ZAVConfig cfg(file);
            cfg.setValue(QStringLiteral("General/Language"), QStringLiteral("DEU"));
        }
        // The clock advances in milliseconds: 3600 * 1000 is one hour, which takes Saved from
        // 09:00 to 10:00 while Created has to stay at 09:00.
        clock.advance(3600 * 1000);
        {
            ZAVConfig cfg(file);
            // A group sorting after "Info" is needed here. After a first write Info stands last
            // anyway, so only a later group can show that it has moved into key order.
            cfg.setValue(QStringLiteral("Zeta/x"), 1);
        }
        const QByteArray text = readFile(file);
        QVERIFY(text.contains("<Created>2026-04-01T09:00:00</Created>"));
        QVERIFY(text.contains("<Saved>2026-04-01T10:00:00</Saved>"));
        const int general = text.indexOf("<General>"), info = text.indexOf("<Info>"), zeta = text.indexOf("<Zeta>");
        // indexOf gives -1 for a missing text, so the chain starting at general > 0 also proves
        // that all three groups are there.
        QVERIFY(general > 0 && general < info && info < zeta);
        // The block now stands in key order like every other group.
        QVERIFY(text.indexOf("<CreatedByExe>") < text.indexOf("<CreatedByPid>"));
        QVERIFY(text.indexOf("<Module>") < text.indexOf("<Saved>"));
    }

    // Each row gives a value, the text expected from variantToString and the value expected after
    // reading. Booleans and numbers are stored as bare text and so come back as strings, while the
    // "@" forms bring their type back.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("readBack");
        // A null string marks rows for which the test checks only that the text has the
        // "@BASE64(...)" form.
        const QString any; // stored text not checked
        QTest::newRow("text starting with @ gets a second @") << QVariant(QStringLiteral("@home")) << "@@home" << QVariant(QStringLiteral("@home"));
        QTest::newRow("text that looks like a rect stays text") << QVariant(QStringLiteral("@Rect(1 2 3 4)")) << "@@Rect(1 2 3 4)" << QVariant(QStringLiteral("@Rect(1 2 3 4)"));
        QTest::newRow("empty text") << QVariant(QStringLiteral("")) << QStringLiteral("") << QVariant(QStringLiteral(""));
        QTest::newRow("invalid") << QVariant() << "@Invalid()" << QVariant();
        QTest::newRow("bool comes back as text") << QVariant(true) << "true" << QVariant(QStringLiteral("true"));
        QTest::newRow("negative int comes back as text") << QVariant(-42) << "-42" << QVariant(QStringLiteral("-42"));
        // 2 to the power of 40 does not fit into 32 bits, so a conversion through int would show
        // up here.
        QTest::newRow("64-bit int") << QVariant(qint64(1) << 40) << "1099511627776" << QVariant(QStringLiteral("1099511627776"));
        QTest::newRow("double in short form") << QVariant(0.5) << "0.5" << QVariant(QStringLiteral("0.5"));
        QTest::newRow("large double") << QVariant(1e20) << "1e+20" << QVariant(QStringLiteral("1e+20"));
        QTest::newRow("rect") << QVariant(QRect(10, 20, 30, 40)) << "@Rect(10 20 30 40)" << QVariant(QRect(10, 20, 30, 40));
        QTest::newRow("size") << QVariant(QSize(5, 6)) << "@Size(5 6)" << QVariant(QSize(5, 6));
        QTest::newRow("point") << QVariant(QPoint(-1, 7)) << "@Point(-1 7)" << QVariant(QPoint(-1, 7));
        QTest::newRow("string list as one base64 text") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}) << any << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")});
        QTest::newRow("date") << QVariant(QDate(2026, 12, 24)) << any << QVariant(QDate(2026, 12, 24));
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end. The five bytes are 0, 1, r, a and w.
        QTest::newRow("byte array") << QVariant(QByteArray("\x00\x01raw", 5)) << any << QVariant(QByteArray("\x00\x01raw", 5));
        QTest::newRow("variant hash") << QVariant(QVariantHash{{QStringLiteral("k"), 3}}) << any << QVariant(QVariantHash{{QStringLiteral("k"), 3}});
        // XML 1.0 does not allow the character 1 in a document, so such a text cannot be stored as
        // it is and takes the base64 form, yet still comes back as text.
        QTest::newRow("text with control characters survives") << QVariant(QStringLiteral("a\x01z")) << any << QVariant(QStringLiteral("a\x01z"));
        // The expected text is unescaped because variantToString does not escape markup; that
        // belongs to writing the file. The round trip then proves that "]]>" and the other markup
        // characters survive it.
        QTest::newRow("markup characters are escaped") << QVariant(QStringLiteral("a<b>&\"c\"]]>")) << "a<b>&\"c\"]]>" << QVariant(QStringLiteral("a<b>&\"c\"]]>"));
    }

    // Checks each value twice: first the text form alone, then the whole way through a file and a
    // parsed copy. A failure in the first part points to the conversion, one in the second to the
    // XML.
    void valuesRoundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        QFETCH(QVariant, readBack);
        const QString text = ZAVConfig::variantToString(value);
        if (!stored.isNull())
            QCOMPARE(text, stored);
        else
            QVERIFY2(text.startsWith(QLatin1String("@BASE64(")) && text.endsWith(QLatin1Char(')')), qPrintable(text));
        const QString file = freshFile();
        {
            ZAVConfig cfg(file);
            cfg.setValue(QStringLiteral("Values/v"), value);
        }
        ZAVConfig back(copyForReading(file));
        QCOMPARE(back.status(), QSettings::NoError);
        QCOMPARE(back.value(QStringLiteral("Values/v")), readBack);
    }

    void base64UsesStreamVersion12()
    {
        // Type 11, not null, one string of two UTF-16 bytes: the layout files of the older
        // programs carry.
        const QString list = ZAVConfig::variantToString(QStringList{QStringLiteral("a")});
        // "@BASE64(" has 8 characters and the closing bracket is one more, so mid(8, size - 9)
        // leaves just the base64 text.
        QCOMPARE(QByteArray::fromBase64(list.mid(8, list.size() - 9).toLatin1()).toHex(),
                 QByteArray("0000000b00000000010000000200" "61"));
        // The older "@Variant(" form is read as well: bytes taken one per character.
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_8);
        out << QVariant(QDate(2001, 2, 3));
        QCOMPARE(ZAVConfig::stringToVariant(QStringLiteral("@Variant(") + QString::fromLatin1(bytes.constData(), bytes.size()) + QLatin1Char(')')),
                 QVariant(QDate(2001, 2, 3)));
    }

    // Feeds stringToVariant directly with texts near the "@" forms. A form with an unknown name or
    // the wrong number of items has to come back unchanged as text instead of being lost, but a
    // single bad item in a rect of four still counts as 0.
    void textsThatStayText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("@Invalid() is no value") << "@Invalid()" << QVariant();
        QTest::newRow("unknown @ form") << "@ByteArray(abc)" << QVariant(QStringLiteral("@ByteArray(abc)"));
        QTest::newRow("rect with three items") << "@Rect(1 2 3)" << QVariant(QStringLiteral("@Rect(1 2 3)"));
        QTest::newRow("rect with a double blank has five items") << "@Rect(1  2 3 4)" << QVariant(QStringLiteral("@Rect(1  2 3 4)"));
        QTest::newRow("rect item that is no number counts 0") << "@Rect(1 x 3 4)" << QVariant(QRect(1, 0, 3, 4));
        QTest::newRow("@@ loses one @") << "@@x" << QVariant(QStringLiteral("@x"));
    }

    void textsThatStayText()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        QCOMPARE(ZAVConfig::stringToVariant(text), value);
    }

    // The open column is the index at which the opening bracket is expected: 5 for "@Rect(" and
    // "@Size(", 6 for "@Point(". An empty result means that the text is not a well-formed argument
    // list.
    void splitArguments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("open");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("four items") << "@Rect(1 2 3 4)" << 5 << QStringList{"1", "2", "3", "4"};
        // Blanks are separators one by one and are not merged. This is why "@Rect(1  2 3 4)" has
        // five items and stays text in the test above.
        QTest::newRow("double blank gives an empty item") << "@Rect(1  2 3 4)" << 5 << QStringList{"1", "", "2", "3", "4"};
        QTest::newRow("point opens at 6") << "@Point(-1 7)" << 6 << QStringList{"-1", "7"};
        QTest::newRow("wrong open index") << "@Rect(1 2 3 4)" << 4 << QStringList();
        QTest::newRow("no closing bracket") << "@Size(1 2" << 5 << QStringList();
        QTest::newRow("bracket inside") << "@Size(1) 2)" << 5 << QStringList();
        QTest::newRow("empty") << "" << 5 << QStringList();
    }

    void splitArguments()
    {
        QFETCH(QString, text);
        QFETCH(int, open);
        QFETCH(QStringList, items);
        QCOMPARE(ZAVConfig::splitArguments(text, open), items);
    }

    void keysStartingWithDigits()
    {
        const QString file = freshFile();
        {
            ZAVConfig cfg(file);
            cfg.setValue(QStringLiteral("Columns/0/Width"), 80);
        }
        // An XML element name cannot start with a digit, so the segment "0" is written as IDX0,
        // and the Prefix attribute records what was put in front. Reading removes it again, giving
        // "Columns/0/Width".
        QVERIFY(readFile(file).contains("  <Columns>\n    <IDX0 Prefix=\"IDX\">\n      <Width>80</Width>\n"));
        ZAVConfig back(copyForReading(file));
        QCOMPARE(back.value(QStringLiteral("Columns/0/Width")).toInt(), 80);

        const QString handMade = freshFile();
        // Three cases in one hand-written file: IDX0 without the Prefix attribute keeps its name,
        // the first of two B elements wins, and text next to a child element is dropped, so C
        // yields only C/D.
        QVERIFY(ZavTest::writeFile(handMade, "<?xml version=\"1.0\"?><ROOT><IDX0><a>1</a></IDX0><B>x</B><B>y</B>"
                                             "<C>text<D>2</D></C></ROOT>"));
        ZAVConfig other(copyForReading(handMade));
        QCOMPARE(other.allKeys(), (QStringList{"B", "C/D", "IDX0/a"}));
        QCOMPARE(other.value(QStringLiteral("B")).toString(), QStringLiteral("x"));
    }

    // A key that has both a value and subkeys keeps only the subkeys in the file, which matches
    // how mixed text and elements are read in the test above.
    void keyWithSubkeysKeepsOnlyTheLeaf()
    {
        const QString file = freshFile();
        {
            ZAVConfig cfg(file);
            cfg.setValue(QStringLiteral("A"), QStringLiteral("top"));
            cfg.setValue(QStringLiteral("A/B"), QStringLiteral("leaf"));
        }
        ZAVConfig back(copyForReading(file));
        QVERIFY(!back.contains(QStringLiteral("A")));
        QCOMPARE(back.value(QStringLiteral("A/B")).toString(), QStringLiteral("leaf"));
    }

    // A key with a blank cannot become an element name. It is left out with one message, while the
    // other keys are saved and the file stays readable.
    void keysThatAreNoElementNamesAreRefused()
    {
        const QString file = freshFile();
        {
            ZAVConfig cfg(file);
            cfg.setValue(QStringLiteral("Good/key"), 1);
            cfg.setValue(QStringLiteral("Bad key/x"), 2);
        }
        ZAVConfig back(copyForReading(file));
        QCOMPARE(back.status(), QSettings::NoError);
        QCOMPARE(back.value(QStringLiteral("Good/key")).toInt(), 1);
        QVERIFY(!back.contains(QStringLiteral("Bad key/x")));
        QCOMPARE(ZAVConfig::sLastMessages.size(), 1);
    }

    // XML reserves names beginning with "xml" in any case, but they are still well formed, so they
    // must be stored. The refused rows break the rules for name characters, either inside the name
    // or at its start.
    void keySegmentsBothWays_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<bool>("stored");
        QTest::newRow("xml alone is an element name") << "xml" << true;
        QTest::newRow("a name beginning with xml") << "xmlExport" << true;
        QTest::newRow("a name beginning with XML in capitals") << "XMLData" << true;
        QTest::newRow("a name beginning with Xml") << "XmlPath" << true;
        QTest::newRow("xml followed by a hyphen, digits and a dot") << "xml-1.0" << true;
        QTest::newRow("xml followed by an underscore") << "xml_name" << true;
        QTest::newRow("xmlns without a colon") << "xmlns" << true;
        QTest::newRow("a plain name") << "Layout" << true;
        QTest::newRow("a name with a blank is refused") << "xml file" << false;
        QTest::newRow("a name with a hash is refused") << "xml#1" << false;
        QTest::newRow("a name with an at sign is refused") << "@xml" << false;
        QTest::newRow("a leading hyphen is refused") << "-xml" << false;
        QTest::newRow("a leading dot is refused") << ".xml" << false;
    }

    // Puts the same segment once in the middle of a key, where it becomes a group element, and
    // once at the end, where it becomes a value element. A refused segment therefore gives two
    // messages.
    void keySegmentsBothWays()
    {
        QFETCH(QString, segment);
        QFETCH(bool, stored);
        const QString key = QStringLiteral("Export/%1/Path").arg(segment);
        const QString leafKey = QStringLiteral("Export/Other/%1").arg(segment);
        const QString file = freshFile();
        {
            ZAVConfig cfg(file);
            cfg.setValue(QStringLiteral("Export/Kept"), 1);
            cfg.setValue(key, QStringLiteral("/tmp/out"));
            cfg.setValue(leafKey, 7);
        }
        ZAVConfig back(copyForReading(file));
        QCOMPARE(back.status(), QSettings::NoError);
        QCOMPARE(back.value(QStringLiteral("Export/Kept")).toInt(), 1);
        QCOMPARE(back.contains(key), stored);
        QCOMPARE(back.contains(leafKey), stored);
        if (stored) {
            QCOMPARE(back.value(key).toString(), QStringLiteral("/tmp/out"));
            QCOMPARE(back.value(leafKey).toInt(), 7);
        }
        // One message per refused key, none for stored ones.
        QCOMPARE(ZAVConfig::sLastMessages.size(), stored ? 0 : 2);
    }

    // Intact streams must read back as they are. Streams whose count promises more than the bytes
    // can hold must give an invalid variant.
    void storedStreamsAreBoundedBeforeReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("expected"); // invalid: unreadable

        const QVariant list = QVariantList{QStringLiteral("a"), 2};
        const QVariant stringList = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        const QVariant map = QVariantMap{{QStringLiteral("a"), QVariantList{1}}};
        const QVariant hash = QVariantHash{{QStringLiteral("a"), 1}};
        const QVariant polygon = QVariant::fromValue(QPolygon(QVector<QPoint>{QPoint(1, 2), QPoint(3, 4)}));
        // A list holding a list. Braces around one list alone would copy it with some compilers
        // (a list holding the number), so the inner list is wrapped in a variant first.
        const QVariant inner = QVariantList{QVariant(QVariantList{1})};
        const QVariant text = QStringLiteral("text");
        // This is 268,435,455, which is still positive as a signed 32-bit int, so a check for
        // negative counts alone would not catch it.
        const quint32 huge = 0x0fffffff;

        QTest::newRow("a list is read") << streamed(list) << list;
        QTest::newRow("a string list is read") << streamed(stringList) << stringList;
        QTest::newRow("a map with a list inside is read") << streamed(map) << map;
        QTest::newRow("a hash is read") << streamed(hash) << hash;
        QTest::newRow("a polygon is read") << streamed(polygon) << polygon;
        QTest::newRow("a bit array is read") << streamed(QBitArray(9, true)) << QVariant(QBitArray(9, true));
        QTest::newRow("a colour is read") << streamed(QColor(1, 2, 3)) << QVariant(QColor(1, 2, 3));
        // Together with the row nested 70 deep this places the limit: 60 levels must still be read
        // and 70 must be refused, although both streams are intact.
        QTest::newRow("lists nested 60 deep are read") << streamed(nested(60)) << nested(60);

        QTest::newRow("twelve characters announcing a list of 268 M entries")
            << QByteArray::fromBase64("AAAACQAP////") << QVariant();
        QTest::newRow("a list announcing a count that is negative as an int")
            << QByteArray::fromBase64("AAAACYAYQBAGM=") << QVariant();
        // The list has two entries and announces three, so the count is off by only one and looks
        // plausible by itself.
        QTest::newRow("a list announcing more entries than bytes follow")
            << announcing(streamed(list), 5, 3) << QVariant();
        QTest::newRow("a string list announcing 268 M strings") << announcing(streamed(stringList), 5, huge) << QVariant();
        QTest::newRow("a map announcing 268 M entries") << announcing(streamed(map), 5, huge) << QVariant();
        QTest::newRow("a hash announcing 268 M entries") << announcing(streamed(hash), 5, huge) << QVariant();
        // The outer count ends at byte 9. The inner variant's type (4 bytes) and null flag (1
        // byte) follow, so its own count stands at 14.
        QTest::newRow("a list inside a list announcing 268 M entries") << announcing(streamed(inner), 14, huge) << QVariant();
        // After the map's count at 5 come the key's length (4 bytes) and its one UTF-16 character
        // (2 bytes), so the value starts at 15. Its type and null flag take 5 more, which puts the
        // inner count at 20.
        QTest::newRow("a list inside a map announcing 268 M entries") << announcing(streamed(map), 20, huge) << QVariant();
        QTest::newRow("a polygon announcing 268 M points") << announcing(streamed(polygon), 5, huge) << QVariant();
        QTest::newRow("a string announcing 2 GB") << announcing(streamed(text), 5, 0x7ffffffe) << QVariant();
        // 0xffffffff would be the mark of a null byte array, so the largest real length is one
        // less.
        QTest::newRow("a byte array announcing 4 GB") << announcing(streamed(QByteArray("ab")), 5, 0xfffffffe) << QVariant();
        // Bit arrays count bits, not bytes: nine bits take two bytes, and 0x7ffffff0 bits would
        // take 268,435,454.
        QTest::newRow("a bit array announcing 2 G bits") << announcing(streamed(QBitArray(9, true)), 5, 0x7ffffff0)
                                                         << QVariant();
        // Rounding this count up to bytes in 32 bits would wrap around: 0xfffffffe + 7 becomes 5,
        // which makes 0 bytes and looks harmless.
        QTest::newRow("a bit array announcing 4 G bits") << announcing(streamed(QBitArray(9, true)), 5, 0xfffffffe)
                                                         << QVariant();
        QTest::newRow("lists nested 70 deep") << streamed(nested(70)) << QVariant();
        // The name is ten letters plus its terminating zero, 11 bytes, matching the 0000000b in
        // front. The lengths are therefore right and only the type is unknown.
        QTest::newRow("a type nobody registered")
            << QByteArray::fromHex("0000007f000000000b") + QByteArray("NoSuchType", 11) << QVariant();
        // This stream is intact too; it is refused because of its type.
        QTest::newRow("a picture is no settings value") << streamed(QImage(2, 2, QImage::Format_RGB32)) << QVariant();
        QTest::newRow("no bytes at all") << QByteArray() << QVariant();
    }

    void storedStreamsAreBoundedBeforeReading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, expected);
        const QString text = QStringLiteral("@BASE64(%1)").arg(QString::fromLatin1(bytes.toBase64()));
        QCOMPARE(ZAVConfig::stringToVariant(text), expected);

        // In a file: the value is left out with a warning that shows no value; the rest reads.
        const QString file = freshFile();
        // Base64 uses no character that XML would need escaped, so the text can be put into the
        // element directly.
        QVERIFY(ZavTest::writeFile(file, QStringLiteral("<ROOT><G><Value>%1</Value><Other>1</Other></G></ROOT>")
                                             .arg(text)
                                             .toLatin1()));
        ZAVConfig cfg(file);
        QCOMPARE(cfg.status(), QSettings::NoError);
        QCOMPARE(cfg.value(QStringLiteral("G/Other")).toInt(), 1);
        QCOMPARE(cfg.contains(QStringLiteral("G/Value")), expected.isValid());
        QCOMPARE(cfg.value(QStringLiteral("G/Value")), expected);
        QCOMPARE(ZAVConfig::sLastMessages.size(), expected.isValid() ? 0 : 1);
        if (!expected.isValid()) {
            QCOMPARE(ZAVConfig::sLastMessages.first().first, int(WARNING));
            // The warning must name the key so that it can be found, but the stored text must not
            // get into a log.
            QVERIFY(ZAVConfig::sLastMessages.first().second.contains(QLatin1String("\"G/Value\"")));
            QVERIFY(!ZAVConfig::sLastMessages.first().second.contains(QLatin1String("@BASE64")));
        }
    }

    void fuzzedSettingsFileOpensWithoutTheBrokenValue()
    {
        const QString file = freshFile();
        QVERIFY(QFile::copy(QStringLiteral(":/fixtures/settings-base64-variantlist-count.xml"), file));
        // A file copied out of the Qt resources is read-only, and the test goes on to save
        // settings to it.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        {
            ZAVConfig cfg(file);
            QCOMPARE(cfg.status(), QSettings::NoError);
            QVERIFY(!cfg.contains(QStringLiteral("K")));
            QVERIFY(!cfg.value(QStringLiteral("K")).isValid());
            QCOMPARE(ZAVConfig::sLastMessages.size(), 1);
            ZAVConfig::logLastMessages(QStringLiteral("TEST"));
            // A dropped value must not block later saving, unlike the parse error in the next
            // test, where the file is left alone.
            cfg.setValue(QStringLiteral("General/Language"), QStringLiteral("DEU"));
        }
        ZAVConfig back(copyForReading(file));
        QCOMPARE(back.value(QStringLiteral("General/Language")).toString(), QStringLiteral("DEU"));
    }

    // The file breaks off inside a tag, so nothing can be read from it. It has to stay byte for
    // byte as it was, even after setValue and sync, because saving would replace the user's
    // settings with almost nothing. What is shown and logged must not contain the password.
    void unreadableFileIsNeverReplaced()
    {
        const QString file = freshFile();
        const QByteArray broken = "<ROOT><Logon><Password>s3cret</Password><User>ops</User></Logon><ROOT";
        QVERIFY(ZavTest::writeFile(file, broken));
        QStringList shown;
        ZAVConfig::setMessagePresenter([&shown](const QString &text) { shown << text; });
        {
            ZAVConfig cfg(file);
            QCOMPARE(cfg.status(), QSettings::FormatError);
            QVERIFY(cfg.allKeys().isEmpty());
            QCOMPARE(ZAVConfig::sLastMessages.size(), 2);
            ZAVConfig::logLastMessages(QStringLiteral("TEST"));
            cfg.setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
            cfg.sync();
        }
        // The presenter holds a reference to the local list shown, so it must not be called after
        // this function has returned.
        ZAVConfig::setMessagePresenter({});
        QCOMPARE(readFile(file), broken);
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.at(0).startsWith(QStringLiteral("Unable to parse configuration file: \"%1\", message: ").arg(file)),
                 qPrintable(shown.at(0)));
        QVERIFY(shown.at(0).contains(QLatin1String("; at line: 1 column: ")));
        QVERIFY(shown.at(1).startsWith(QLatin1String("Configuration file data: START>><ROOT><Logon><Password>****</Password>")));
        QVERIFY(!shown.at(1).contains(QLatin1String("s3cret")));
        const QByteArray errorLog = readFile(file + QStringLiteral("_errorlog.txt"));
        QCOMPARE(errorLog.count('\n'), 2);
        QVERIFY(!errorLog.contains("s3cret"));
        QVERIFY(ZAVConfig::sLastMessages.size() >= 1); // the refused write says so
        ZAVConfig::sLastMessages.clear();

        // Once the file reads again, it is written again: its keys together with the change
        // that waited meanwhile.
        QVERIFY(ZavTest::writeFile(file, "<ROOT><Other><Key>kept</Key></Other></ROOT>"));
        {
            ZAVConfig cfg(file);
            cfg.setValue(QStringLiteral("General/Style"), QStringLiteral("fusion"));
        }
        ZAVConfig back(copyForReading(file));
        QCOMPARE(back.value(QStringLiteral("Other/Key")).toString(), QStringLiteral("kept"));
        // ENU was set through the first object, which is long destroyed, so the waiting change
        // must have outlived it within the process.
        QCOMPARE(back.value(QStringLiteral("General/Language")).toString(), QStringLiteral("ENU"));
        QCOMPARE(back.value(QStringLiteral("General/Style")).toString(), QStringLiteral("fusion"));
    }

    void defaultGroupPrefix_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("fullKey");
        QTest::newRow("prefix without slash") << "Instances/K1" << "Instances/K1/Logging/Level";
        QTest::newRow("prefix ending in slash") << "Instances/K1/" << "Instances/K1/Logging/Level";
        QTest::newRow("empty prefix") << "" << "Logging/Level";
    }

    // setValue takes the full key, whereas the Default calls take keys relative to the prefix.
    // With both spellings of the prefix "Logging/Level" must resolve to
    // "Instances/K1/Logging/Level", with exactly one slash between the parts.
    void defaultGroupPrefix()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, fullKey);
        ZAVConfig cfg(freshFile());
        cfg.setDefaultGroupPrefix(prefix);
        cfg.setValue(fullKey, 4);
        // The 2 is the fallback; getting 4 shows that the prefixed key was really found.
        QCOMPARE(cfg.valueDefault(QStringLiteral("Logging/Level"), 2).toInt(), 4);
        cfg.setDefaultValue(QStringLiteral("Logging/MaxFileAge"), 9);
        // Opens the group below the prefix, so the value set one line earlier is found by its last
        // segment alone. It is closed with the ordinary endGroup.
        cfg.beginDefaultGroup(QStringLiteral("Logging"));
        QCOMPARE(cfg.value(QStringLiteral("MaxFileAge")).toInt(), 9);
        cfg.endGroup();
    }
};

// Supplies main() with the application object. The generated moc code is included after it because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestZAVConfig)
#include "tst_zavconfig.moc"
