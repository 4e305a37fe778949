// The level-check identifier of a record format: the known vectors, the descriptor's padding,
// which attributes take part, and values outside Latin-1.

#include "zavtreerecordmodel.h"

#include <QtTest>

using M = ZAVTreeRecordModel;

// Both functions under test are static, so no model is built here. The format identifier is taken
// over the children's descriptors, which is why the descriptor has its own table of cases.
class TestRecordLevelCheck : public QObject
{
    Q_OBJECT

private slots:
    void knownVectors();
    void descriptors_data();
    void descriptors();
    void whatTakesPart();
    void outsideLatin1IsAnError();

private:
    // Replaces the content of the shared document and returns its root. The parse result is not
    // looked at, so the text passed in must be well formed; a typo shows up only as an unexpected
    // identifier.
    QDomElement format(const QString &xml)
    {
        mDocument.setContent(xml);
        return mDocument.documentElement();
    }
    // A member, so that the element returned by format() belongs to a document that outlives the
    // call.
    QDomDocument mDocument;
};

void TestRecordLevelCheck::knownVectors()
{
    // D41D8CD98F00B is how the MD5 digest of empty input begins: with no children nothing is
    // hashed, not even the format's name.
    QCOMPARE(M::levelCheckId(format("<Format Name=\"F\"/>")), QStringLiteral("D41D8CD98F00B"));
    QCOMPARE(M::levelCheckId(format(
                 "<Format><Variable Name=\"ART\" type=\"A\" ioType=\"B\" size=\"12\" decs=\"0\"/></Format>")),
             QStringLiteral("302F6DB151727"));
}

// The layout is name padded to 20, type to 10, ioType to 10, then size and decs with six digits
// each: 20 + 10 + 10 + 6 + 6 = 52 bytes.
void TestRecordLevelCheck::descriptors_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ART/A/B/12/0") << "Name=\"ART\" type=\"A\" ioType=\"B\" size=\"12\" decs=\"0\""
                                  << QByteArray("ART" + QByteArray(17, ' ') + "A" + QByteArray(9, ' ') + "B"
                                                + QByteArray(9, ' ') + "000012000000");
    QTest::newRow("no attributes: blanks and zeros") << "" << QByteArray(40, ' ') + QByteArray(12, '0');
    // Padding fills up but does not cut: 21 + 20 + 12 = 53 bytes, with the later parts moved by
    // one.
    QTest::newRow("a 21-character name goes in whole")
        << "Name=\"ABCDEFGHIJKLMNOPQRSTU\"" << QByteArray("ABCDEFGHIJKLMNOPQRSTU" + QByteArray(20, ' ') + QByteArray(12, '0'));
    QTest::newRow("a long type is not cut") << "type=\"ABCDEFGHIJKL\""
                                            << QByteArray(QByteArray(20, ' ') + "ABCDEFGHIJKL" + QByteArray(10, ' ')
                                                          + QByteArray(12, '0'));
    // The size is padded as text, not read as a number: x becomes 00000x, and the blanks around
    // the name stay.
    QTest::newRow("values are copied as they stand") << "Name=\" a \" size=\"x\""
                                                     << QByteArray(" a " + QByteArray(17, ' ') + QByteArray(20, ' ')
                                                                   + "00000x000000");
    QTest::newRow("a size of seven digits keeps its last six")
        << "size=\"1234567\"" << QByteArray(QByteArray(40, ' ') + "234567000000");
    // The two UTF-8 bytes in the source are one letter and must come out as the single byte C4, so
    // the name fills 2 of its 20 places.
    QTest::newRow("Latin-1 letters are one byte") << "Name=\"\xc3\x84R\""
                                                  << QByteArray("\xc4R" + QByteArray(18, ' ') + QByteArray(20, ' ')
                                                                + QByteArray(12, '0'));
}

void TestRecordLevelCheck::descriptors()
{
    QFETCH(QString, attributes);
    QFETCH(QByteArray, expected);
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral("<Variable %1/>").arg(attributes)));
    // Starts as false so that the check below proves the function sets it; the error case starts
    // from true for the same reason.
    bool ok = false;
    QCOMPARE(M::levelCheckFieldDescriptor(document.documentElement(), &ok), expected);
    QVERIFY(ok);
}

void TestRecordLevelCheck::whatTakesPart()
{
    const QString base = M::levelCheckId(format("<Format Name=\"F\" LVLCHK=\"X\"><Variable Name=\"A\" size=\"1\"/>"
                                                "<Indicator Name=\"IN01\" type=\"A\"/></Format>"));
    QCOMPARE(base.size(), 13);
    // \A and \z tie the pattern to the whole text, so lower-case digits or a trailing line break
    // would fail.
    QVERIFY(QRegularExpression("\\A[0-9A-F]{13}\\z").match(base).hasMatch());
    // Positions, comments, samples, functions and the format's own attributes take no part.
    QCOMPARE(M::levelCheckId(format("<Format Name=\"G\" lengthOut=\"9\"><Variable Name=\"A\" size=\"1\" posOut=\"3\" "
                                    "comment=\"c\" simulation=\"s\"/><Indicator Name=\"IN01\" type=\"A\" "
                                    "function=\"SFLDSP\" fmt=\"S\"/></Format>")),
             base);
    // Order, names, types, sizes do.
    QVERIFY(M::levelCheckId(format("<Format><Indicator Name=\"IN01\" type=\"A\"/><Variable Name=\"A\" size=\"1\"/>"
                                   "</Format>")) != base);
    QVERIFY(M::levelCheckId(format("<Format><Variable Name=\"A\" size=\"2\"/><Indicator Name=\"IN01\" type=\"A\"/>"
                                   "</Format>")) != base);
    // Any child element counts.
    QVERIFY(M::levelCheckId(format("<Format><Variable Name=\"A\" size=\"1\"/><Indicator Name=\"IN01\" type=\"A\"/>"
                                   "<Other/></Format>")) != base);
}

void TestRecordLevelCheck::outsideLatin1IsAnError()
{
    QDomDocument document;
    QDomElement element = document.createElement("Format");
    element.setAttribute("Name", "FMT01");
    QDomElement value = document.createElement("Variable");
    // The UTF-8 form of U+20AC, which lies above U+00FF and so has no Latin-1 byte.
    value.setAttribute("Name", QString::fromUtf8("\xe2\x82\xac"));
    element.appendChild(value);
    bool ok = true;
    M::levelCheckFieldDescriptor(value, &ok);
    QVERIFY(!ok);
    QString error;
    // The failure of one value fails the whole identifier: the result is empty and the message
    // names the format.
    QVERIFY(M::levelCheckId(element, &error).isEmpty());
    QVERIFY2(error.contains("FMT01"), qPrintable(error));
}

QTEST_MAIN(TestRecordLevelCheck)
#include "tst_recordlevelcheck.moc"
