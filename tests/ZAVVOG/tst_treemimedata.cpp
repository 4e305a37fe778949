// The decoder of tree drag data: format precedence, appended entries, and payloads that are not
// one whole text or are too large.

#include "duravo.h"
#include "zavtreemodel.h"

#include <QMimeData>
#include <QtTest>

// Builds QMimeData objects by hand and compares the text that decodeMimeData() makes of them. That
// text is a list of name#=#value entries joined by #SEP#, with the MimeDataType entry at its end.
// The payloads come from encodeMimeText() or are raw bytes meant to be refused, and the functions
// ending in _data supply the rows for the tests of the same name.
class TstTreeMimeData : public QObject
{
    Q_OBJECT

private slots:
    void formatsInDecoderOrder_data();
    void formatsInDecoderOrder();
    void appendedEntries();
    void brokenPayloads_data();
    void brokenPayloads();
};

namespace {

// The order is the expected precedence of the decoder, and the test rows are indexes into this
// list, so moving an entry changes what is tested.
const QStringList kFormats{"ZAVTreeRecordItem",    "ZAVTreeReferenceItem", "ZAVTreeObjectItem",
                           "ZAVTreeAttributeItem", "ZAVTreeCatalogItem",   "ZAVTreeTextItem",
                           "Multi-ZAVTreeObjectItem", "CopyPasteMimeData"};

} // namespace

void TstTreeMimeData::formatsInDecoderOrder_data()
{
    QTest::addColumn<int>("first");
    for (int i = 0; i < kFormats.size(); ++i)
        QTest::newRow(qPrintable(kFormats.at(i))) << i;
}

void TstTreeMimeData::formatsInDecoderOrder()
{
    QFETCH(int, first);
    // Every format from this one down the list is present, set in reverse order, so that the
    // decoder's own order and not the order of setting decides.
    QMimeData mime;
    // For row 5 the formats 7, 6 and 5 are set in that order, and the entry at index 5 must win.
    for (int i = kFormats.size() - 1; i >= first; --i)
        mime.setData(kFormats.at(i), ZAVTreeModel::encodeMimeText(QStringLiteral("Name#=#%1").arg(kFormats.at(i))));
    const QHash<QString, QString> entries = GetDuravo()->convertToHash(ZAVTreeModel::decodeMimeData(&mime));
    QCOMPARE(entries.value("Name"), kFormats.at(first));
    // The type names the first format the data lists, not necessarily the decoded one.
    QCOMPARE(entries.value("MimeDataType"), mime.formats().first());
}

void TstTreeMimeData::appendedEntries()
{
    QMimeData mime;
    mime.setText(QStringLiteral("plain"));
    mime.setProperty("AttributeDestination", QStringLiteral("fmt"));
    // Plain text is not decoded, so the result starts with a separator. The property set on the
    // mime object becomes an entry ahead of the type.
    QCOMPARE(ZAVTreeModel::decodeMimeData(&mime),
             QStringLiteral("#SEP#AttributeDestination#=#fmt#SEP#MimeDataType#=#text/plain"));

    QMimeData multi;
    multi.setData(QStringLiteral("ZAVTreeMultiAttributeItem"), ZAVTreeModel::encodeMimeText(QStringLiteral("x#=#1")));
    // This format is not in the decoder's list: its payload is dropped and only the type is
    // reported.
    QCOMPARE(ZAVTreeModel::decodeMimeData(&multi), QStringLiteral("#SEP#MimeDataType#=#ZAVTreeMultiAttributeItem"));

    QMimeData object;
    object.setData(QStringLiteral("ZAVTreeObjectItem"),
                   ZAVTreeModel::encodeMimeText(QStringLiteral("UUID#=#{0}#SEP#Address#=#12")));
    QCOMPARE(ZAVTreeModel::decodeMimeData(&object),
             QStringLiteral("UUID#=#{0}#SEP#Address#=#12#SEP#MimeDataType#=#ZAVTreeObjectItem"));
    // Without mime data even the type entry is missing.
    QCOMPARE(ZAVTreeModel::decodeMimeData(nullptr), QString());
}

void TstTreeMimeData::brokenPayloads_data()
{
    QTest::addColumn<QByteArray>("payload");
    const QByteArray whole = ZAVTreeModel::encodeMimeText(QStringLiteral("Name#=#Label1"));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain 8-bit text") << QByteArray("Name#=#Label1");
    QTest::newRow("truncated by one byte") << whole.left(whole.size() - 1);
    // The payload opens with a four-byte count, so this row announces text and carries none.
    QTest::newRow("only the count") << whole.left(4);
    QTest::newRow("odd byte count") << QByteArray::fromHex("0000000341");
    // The count claims 2147483647 while two bytes follow, so it must be checked against the data
    // before it is used.
    QTest::newRow("a count far beyond the data") << QByteArray::fromHex("7fffffff0041");
    // One byte more than the bound is the smallest size that has to be refused for its length.
    QTest::newRow("above the bound") << QByteArray(ZAVTreeModel::MaxMimePayload + 1, '\0');
}

void TstTreeMimeData::brokenPayloads()
{
    QFETCH(QByteArray, payload);
    QMimeData mime;
    mime.setData(QStringLiteral("ZAVTreeObjectItem"), payload);
    // A refused payload contributes no text at all, not a readable part of it, yet the type entry
    // is still appended.
    QCOMPARE(ZAVTreeModel::decodeMimeData(&mime), QStringLiteral("#SEP#MimeDataType#=#ZAVTreeObjectItem"));
}

QTEST_MAIN(TstTreeMimeData)
#include "tst_treemimedata.moc"
