#include "zavxmlreader.h"

#include "zavxmlreadable.h"

#include <QBuffer>
#include <QDomImplementation>
#include <QHash>
#include <QIODevice>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QVector>

// The library is built with document-type support; its header declares the functions of that
// support (the entity-bomb guard among them) only when told so.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <malloc.h>

// The SAX interfaces are deprecated in Qt 5.15; the screens' handlers are built on them.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlAttributes>
#include <QXmlContentHandler>
#include <QXmlLocator>

namespace {

const QString kXmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// --- decoding ---------------------------------------------------------------------------------

// What the parser is given: the bytes and the encoding it is told to read them in (it then
// ignores the declaration's). Empty error when the text can be read.
struct Prepared
{
    // The caller's bytes, or a view into them, or the text decoded here.
    QByteArray bytes;
    // The caller's bytes behind a view (shared, not copied): they stay while the view is read,
    // whatever the caller's handler does meanwhile to the array it handed over.
    QByteArray viewed;
    const char *encoding = "UTF-8";
    QString error;
    // Where the error lies.
    qint64 line = 1;
    qint64 column = 1;
};

enum class Family { EightBit, Utf16LE, Utf16BE, Ebcdic };

bool isXmlSpace(uint c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters of the XML declaration at the start of the text, as far as they are ASCII, up to
// its closing '>' (however long its white space runs); empty when the text has none.
QByteArray declarationText(const QByteArray &bytes, int from, Family family)
{
    QByteArray text;
    const int size = bytes.size();
    if (family == Family::Ebcdic) {
        // Only the declaration is decoded here; the code page named in it decodes the rest.
        QTextCodec *codec = QTextCodec::codecForName("IBM037");
        if (!codec)
            return text;
        const int end = bytes.indexOf(char(0x6E), from); // '>' in EBCDIC
        if (end < 0)
            return text;
        return codec->toUnicode(bytes.constData() + from, end + 1 - from).toLatin1();
    }
    const int step = family == Family::EightBit ? 1 : 2;
    for (int i = from; i + step - 1 < size; i += step) {
        uint c;
        if (family == Family::EightBit)
            c = uchar(bytes.at(i));
        else if (family == Family::Utf16LE)
            c = uchar(bytes.at(i)) | (uint(uchar(bytes.at(i + 1))) << 8);
        else
            c = (uint(uchar(bytes.at(i))) << 8) | uchar(bytes.at(i + 1));
        if (c >= 0x80 || c == 0)
            break;
        text.append(char(c));
        if (c == '>')
            break;
        if (text.size() == 5 && text != "<?xml")
            return QByteArray();
    }
    if (!text.startsWith("<?xml") || text.size() < 6 || !isXmlSpace(uchar(text.at(5))))
        return QByteArray();
    return text;
}

// The value of the declaration's encoding pseudo-attribute; empty when it names none.
QByteArray declaredEncoding(const QByteArray &declaration)
{
    int at = 5;
    while (true) {
        at = declaration.indexOf("encoding", at);
        if (at < 0)
            return QByteArray();
        // Only as a name of its own, after white space.
        if (!isXmlSpace(uchar(declaration.at(at - 1)))) {
            at += 8;
            continue;
        }
        int i = at + 8;
        while (i < declaration.size() && isXmlSpace(uchar(declaration.at(i))))
            ++i;
        if (i >= declaration.size() || declaration.at(i) != '=') {
            at += 8;
            continue;
        }
        ++i;
        while (i < declaration.size() && isXmlSpace(uchar(declaration.at(i))))
            ++i;
        if (i >= declaration.size() || (declaration.at(i) != '"' && declaration.at(i) != '\''))
            return QByteArray();
        const char quote = declaration.at(i);
        const int end = declaration.indexOf(quote, i + 1);
        if (end < 0)
            return QByteArray();
        return declaration.mid(i + 1, end - i - 1).trimmed();
    }
}

// The text as UTF-8; a surrogate without its partner (what a codec makes of broken input, or a
// string cut in the middle of a pair) becomes U+FFFD, as the parser's own decoders do, rather than
// whatever the UTF-8 encoder writes for it.
QByteArray utf8Of(QString text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        text[i] = QChar::ReplacementCharacter;
    }
    return text.toUtf8();
}

// The parser's own name of an encoding it reads itself; null for the others.
const char *nativeEncoding(const QByteArray &name)
{
    const QByteArray upper = name.toUpper();
    if (upper == "UTF-8" || upper == "UTF8")
        return "UTF-8";
    if (upper == "ISO-8859-1" || upper == "ISO8859-1" || upper == "ISO_8859-1" || upper == "LATIN1"
        || upper == "LATIN-1" || upper == "L1")
        return "ISO-8859-1";
    if (upper == "US-ASCII" || upper == "ASCII")
        return "US-ASCII";
    if (QTextCodec *codec = QTextCodec::codecForName(name)) {
        switch (codec->mibEnum()) {
        case 106:
            return "UTF-8";
        case 4:
            return "ISO-8859-1";
        case 3:
            return "US-ASCII";
        default:
            break;
        }
    }
    return nullptr;
}

bool isUtf16Name(const QByteArray &name)
{
    const QByteArray upper = name.toUpper();
    return upper.startsWith("UTF-16") || upper.startsWith("UTF16") || upper == "UCS-2" || upper == "ISO-10646-UCS-2";
}

// The text behind a byte-order mark, as a view into the caller's bytes: a document of some
// megabytes is not copied for the sake of its first two or three bytes. Nothing writes to the
// view (a write would copy it); it is read by its length, never up to a terminating zero.
void viewBehindMark(Prepared &p, const QByteArray &bytes, int mark)
{
    p.viewed = bytes;
    p.bytes = QByteArray::fromRawData(p.viewed.constData() + mark, p.viewed.size() - mark);
}

// Decides the encoding once: byte-order mark, else the byte pattern of a 16-bit or EBCDIC
// declaration or of 16-bit text (a NUL in the first two bytes), else the declaration's encoding,
// else the transport's charset, else UTF-8.
Prepared prepareBytes(const QByteArray &bytes, const QByteArray &declaredCharset)
{
    Prepared p;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const int n = bytes.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        viewBehindMark(p, bytes, 3);
        p.encoding = "UTF-8";
        return p;
    }
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        viewBehindMark(p, bytes, 2);
        p.encoding = "UTF-16LE";
        return p;
    }
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        viewBehindMark(p, bytes, 2);
        p.encoding = "UTF-16BE";
        return p;
    }
    if (n >= 4 && b[0] == 0x3C && b[1] == 0 && b[2] == 0x3F && b[3] == 0) {
        p.bytes = bytes;
        p.encoding = "UTF-16LE";
        return p;
    }
    if (n >= 4 && b[0] == 0 && b[1] == 0x3C && b[2] == 0 && b[3] == 0x3F) {
        p.bytes = bytes;
        p.encoding = "UTF-16BE";
        return p;
    }
    if (n >= 2 && (b[0] == 0 || b[1] == 0)) {
        // A NUL in the first two bytes: 16-bit text, big-endian when the first is the NUL. The
        // parser takes it so whatever it is told (no 8-bit text holds a NUL, and a document begins
        // with '<' or white space). Only a charset whose text may hold NUL bytes (UTF-32, ...) is
        // left to its codec.
        const bool big = b[0] == 0;
        const QByteArray charset = declaredCharset.trimmed();
        if (charset.isEmpty() || isUtf16Name(charset) || nativeEncoding(charset)
            || !QTextCodec::codecForName(charset)) {
            const QByteArray upper = charset.toUpper();
            if (isUtf16Name(charset) && (upper.endsWith(big ? "LE" : "BE"))) {
                p.error = QStringLiteral("the document declares the encoding %1 but is not written in it")
                              .arg(QString::fromLatin1(charset));
                return p;
            }
            p.bytes = bytes;
            p.encoding = big ? "UTF-16BE" : "UTF-16LE";
            return p;
        }
    }
    const bool ebcdic = n >= 4 && b[0] == 0x4C && b[1] == 0x6F && b[2] == 0xA7 && b[3] == 0x94;
    QByteArray name = declaredEncoding(declarationText(bytes, 0, ebcdic ? Family::Ebcdic : Family::EightBit));
    if (name.isEmpty())
        name = ebcdic ? QByteArray("IBM037") : declaredCharset.trimmed();
    if (name.isEmpty()) {
        p.bytes = bytes;
        p.encoding = "UTF-8";
        return p;
    }
    if (isUtf16Name(name)) {
        // A 16-bit text starts with a byte-order mark or a 16-bit '<'; these bytes are not one.
        p.error = QStringLiteral("the document declares the encoding %1 but is not written in it")
                      .arg(QString::fromLatin1(name));
        return p;
    }
    if (const char *native = nativeEncoding(name)) {
        p.bytes = bytes;
        p.encoding = native;
        return p;
    }
    p.bytes = bytes;
    p.encoding = "UTF-8";
    if (QTextCodec *codec = QTextCodec::codecForName(name)) {
        // Decoded here into UTF-8, which the parser is then told to read.
        p.bytes = utf8Of(codec->toUnicode(bytes));
    }
    // An encoding nobody knows: read as UTF-8, as before.
    return p;
}

// A 16-bit text whose surrogates do not all come in pairs is not well-formed. The parser would
// take a high surrogate and whatever code unit follows it for one character (U+D800 before an "x"
// as U+10078), and the stand-ins' conversion would make something else of it: it is refused here,
// with the line and column of the lone surrogate.
void refuseLoneSurrogates(Prepared &p)
{
    const auto *b = reinterpret_cast<const uchar *>(p.bytes.constData());
    const bool little = std::strcmp(p.encoding, "UTF-16LE") == 0;
    const int units = p.bytes.size() / 2;
    auto unit = [b, little](int i) {
        return ushort(little ? (b[2 * i] | (b[2 * i + 1] << 8)) : ((b[2 * i] << 8) | b[2 * i + 1]));
    };
    qint64 line = 1;
    qint64 column = 1;
    // A byte-order mark that the parser is given is no character of the text.
    for (int i = units > 0 && unit(0) == 0xFEFF ? 1 : 0; i < units; ++i) {
        const ushort u = unit(i);
        if (QChar::isHighSurrogate(u) && i + 1 < units && QChar::isLowSurrogate(unit(i + 1))) {
            ++i;
            ++column;
        } else if (QChar::isSurrogate(u)) {
            p.error = QStringLiteral("not well-formed (a surrogate without its partner: U+%1)")
                          .arg(QString::number(u, 16).toUpper());
            p.line = line;
            p.column = column;
            return;
        } else if (u == '\n' || (u == '\r' && (i + 1 >= units || unit(i + 1) != '\n'))) {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// The encoding the parser reads the bytes in when told one. Whatever it is told, it looks at the
// first bytes of a document by itself: a byte-order mark (FE FF, FF FE, EF BB BF) switches it to
// that encoding and is skipped, a NUL in either of the first two bytes or a 16-bit '<' to 16-bit
// text (big-endian when the first is the NUL).
const char *encodingTheParserTakes(const QByteArray &bytes, const char *told)
{
    if (bytes.size() < 2)
        return told;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    switch ((uint(b[0]) << 8) | b[1]) {
    case 0xFEFF:
        return "UTF-16BE";
    case 0xFFFE:
    case 0x3C00:
        return "UTF-16LE";
    case 0xEFBB:
        return bytes.size() >= 3 && b[2] == 0xBF ? "UTF-8" : told;
    default:
        break;
    }
    if (b[0] == 0)
        return "UTF-16BE";
    if (b[1] == 0)
        return "UTF-16LE";
    return told;
}

// Text the parser would read in another encoding than the one the reader decided on is refused:
// read so, its bytes would become other characters than the reader's (and than its decode()).
// In the encoding decided on, such a beginning is no well-formed document either (a NUL, a second
// byte-order mark of another kind, a character before the first '<').
void refuseAnotherEncoding(Prepared &p)
{
    const char *taken = encodingTheParserTakes(p.bytes, p.encoding);
    if (std::strcmp(taken, p.encoding) == 0)
        return;
    p.error = QStringLiteral("not well-formed (the text begins as %1 would, but is read as %2)")
                  .arg(QLatin1String(taken), QLatin1String(p.encoding));
    p.line = 1;
    p.column = 1;
}

// The bytes as the parser is to read them, or the error that refuses them.
Prepared prepare(const QByteArray &bytes, const QByteArray &declaredCharset)
{
    Prepared p = prepareBytes(bytes, declaredCharset);
    if (p.error.isEmpty())
        refuseAnotherEncoding(p);
    if (p.error.isEmpty() && isUtf16Name(p.encoding))
        refuseLoneSurrogates(p);
    return p;
}

// --- the reading ------------------------------------------------------------------------------

// The characters of a UTF-8 run (its bytes that do not continue a character).
qint64 characterCount(const char *s, int len)
{
    qint64 count = 0;
    for (int i = 0; i < len; ++i)
        count += (uchar(s[i]) & 0xC0) != 0x80;
    return count;
}

bool isWhitespaceOnly(const QByteArray &utf8, bool standIns)
{
    // As QString::trimmed() sees it (Qt's readers drop such text): any ASCII character that is
    // not a blank decides at once. A vertical tab or form feed is a blank there, also when it
    // stands in as a noncharacter.
    bool ascii = true;
    for (char c : utf8) {
        const uchar u = uchar(c);
        if (u < 0x80) {
            if (!(u == ' ' || (u >= 0x09 && u <= 0x0D)))
                return false;
        } else {
            ascii = false;
        }
    }
    if (ascii)
        return true;
    const QString text = ZavXmlInternal::utf8Text(utf8.constData(), utf8.size());
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        const ushort u = c.unicode();
        if (standIns && (u == ZavXmlInternal::kStandInBase + 0x0B || u == ZavXmlInternal::kStandInBase + 0x0C))
            continue;
        return false;
    }
    return true;
}

// A name as read, cut once into prefix and local part.
struct Name
{
    QString qName;
    QString prefix;
    QString local;
    // For xmlns and xmlns:p: the prefix the declaration binds (empty for the default namespace).
    bool declaration = false;
    QString declaredPrefix;
};

// The attributes handed to a content handler are one QXmlAttributes per reading, rewritten in
// place for each start tag: its own clear() and append() free and allocate every attribute of
// every tag, which costs more than reading the tag. Its list is reached through the one door C++
// leaves to a private member (an explicit instantiation names it without access checks); the
// list's own copy-on-write keeps a copy that a handler took intact.
struct AttributeListTag
{
};
auto attributeListOf(AttributeListTag);
template <auto Member>
struct AttributeListAccess
{
    friend auto attributeListOf(AttributeListTag) { return Member; }
};
template struct AttributeListAccess<&QXmlAttributes::attList>;

void assignShared(QString &to, const QString &from)
{
    if (!to.isSharedWith(from)) {
        QString copy(from);
        to.swap(copy);
    }
}

// Short attribute values ("1", "true", field names, counts, places) come again and again, in a
// reading and from one reply to the next: those of up to sixteen bytes are made once per thread
// and shared. A value holds no NUL: its bytes padded with zeros are its key. Emptied before a
// reading once one did not fit (kValuesKept of them or kValueBytesKept).
constexpr int kValuesKept = 4096;

// What a thread keeps between readings, in bytes as estimated from what each entry holds: names,
// short values, idle parsers. Together, with the tables' bucket arrays, within
// ZAVXmlReader::keptBytesBound.
constexpr qint64 kNameBytesKept = 480 * 1024;
constexpr qint64 kValueBytesKept = 160 * 1024;
constexpr qint64 kParserBytesKept = 256 * 1024;
constexpr qint64 kBucketBytes = 2 * (ZAVXmlReader::keptNamesBound + 4096) * 8;
static_assert(kNameBytesKept + kValueBytesKept + kParserBytesKept + kBucketBytes <= ZAVXmlReader::keptBytesBound,
              "what a thread keeps stays within its bound");
// What the allocator adds to a block, and the header of a string's or array's data.
constexpr qint64 kBlockOverhead = 16;
constexpr qint64 kArrayHeader = 24;

qint64 heapBytes(const QString &text)
{
    return text.capacity() == 0 ? 0 : kBlockOverhead + kArrayHeader + 2 * (qint64(text.capacity()) + 1);
}

qint64 heapBytes(const QByteArray &bytes)
{
    return bytes.capacity() == 0 ? 0 : kBlockOverhead + kArrayHeader + qint64(bytes.capacity()) + 1;
}

// The bucket array of a hash.
template <typename Hash>
qint64 bucketBytes(const Hash &hash)
{
    return hash.capacity() == 0 ? 0 : kBlockOverhead + qint64(hash.capacity()) * qint64(sizeof(void *));
}
constexpr size_t kValueKeyBytes = 16;

struct ValueKey
{
    quint64 low = 0;
    quint64 high = 0;
    // Of the bytes, with the multipliers of the thread's values.
    uint hash = 0;
    bool operator==(const ValueKey &other) const { return low == other.low && high == other.high; }
};

uint qHash(const ValueKey &key, uint seed)
{
    return key.hash ^ seed;
}

// Multipliers drawn once per thread: keys a document chose to collide in a plain hash spread here.
struct ValueHashing
{
    quint64 low = QRandomGenerator::global()->generate64() | 1;
    quint64 high = QRandomGenerator::global()->generate64() | 1;
};

ValueHashing threadValueHashing()
{
    thread_local ValueHashing hashing;
    return hashing;
}

// A kept table and what it holds; full once an entry did not fit (emptied before the next
// reading then).
template <typename Key, typename Value>
struct KeptTable
{
    QHash<Key, Value> table;
    qint64 bytes = 0;
    bool full = false;
    void clear()
    {
        table.clear();
        bytes = 0;
        full = false;
    }
};

KeptTable<ValueKey, QString> &threadValues()
{
    thread_local KeptTable<ValueKey, QString> values;
    return values;
}

qint64 keptValueBytes(const QString &value)
{
    return kBlockOverhead + 2 * qint64(sizeof(void *)) + qint64(sizeof(ValueKey)) + qint64(sizeof(QString))
        + heapBytes(value);
}

// --- the parser's memory ----------------------------------------------------------------------

// What the parsers of this thread hold (they are made, used and freed on one thread): a parser
// that read a large document keeps its largest buffers and tables through a reset.
thread_local qint64 tParserBytes = 0;

void *countedMalloc(size_t size)
{
    void *block = std::malloc(size);
    if (block)
        tParserBytes += qint64(malloc_usable_size(block));
    return block;
}

void *countedRealloc(void *block, size_t size)
{
    const qint64 before = block ? qint64(malloc_usable_size(block)) : 0;
    void *moved = std::realloc(block, size);
    if (moved)
        tParserBytes += qint64(malloc_usable_size(moved)) - before;
    return moved;
}

void countedFree(void *block)
{
    if (block)
        tParserBytes -= qint64(malloc_usable_size(block));
    std::free(block);
}

const XML_Memory_Handling_Suite kCountedMemory = {countedMalloc, countedRealloc, countedFree};


// Whether the parser's current event comes out of an entity: the parser then stands at the
// reference ('&', or '%' in the document type) in the document's own bytes, which it reads in
// one or two bytes a character.
bool fromEntity(XML_Parser parser)
{
    int offset = 0;
    int size = 0;
    const char *context = XML_GetInputContext(parser, &offset, &size);
    if (!context || offset < 0 || offset >= size)
        return false;
    const char c = context[offset];
    if (c == '&' || c == '%')
        return true;
    // UTF-16 big endian.
    return c == 0 && offset + 1 < size && (context[offset + 1] == '&' || context[offset + 1] == '%');
}

class Locator : public QXmlLocator
{
public:
    explicit Locator(XML_Parser parser)
        : mParser(parser)
    {
    }
    int columnNumber() const override { return int(XML_GetCurrentColumnNumber(mParser)) + 1; }
    int lineNumber() const override { return int(XML_GetCurrentLineNumber(mParser)); }

private:
    XML_Parser mParser;
};

// Parsers made once per thread and reset for each document. A reading within a reading (a
// handler that reads another document) takes a parser of its own. A parser is kept only while the
// parsers of the thread hold no more than kParserBytesKept: one that read a large document is let
// go, and the next reading makes a small one.
class ParserPool
{
public:
    ~ParserPool()
    {
        for (XML_Parser parser : qAsConst(mIdle))
            XML_ParserFree(parser);
    }
    XML_Parser take(const char *encoding)
    {
        if (mIdle.isEmpty())
            return XML_ParserCreate_MM(encoding, &kCountedMemory, nullptr);
        XML_Parser parser = mIdle.takeLast();
        XML_ParserReset(parser, encoding);
        return parser;
    }
    void give(XML_Parser parser)
    {
        // The bytes counted are those of every parser of the thread: the idle ones, this one and
        // any a reading around this one still uses.
        if (mIdle.size() < kParsersKept && tParserBytes <= kParserBytesKept)
            mIdle.append(parser);
        else
            XML_ParserFree(parser);
    }
    int idle() const { return mIdle.size(); }

private:
    static constexpr int kParsersKept = 4;
    QVector<XML_Parser> mIdle;
};

ParserPool &parserPool()
{
    thread_local ParserPool pool;
    return pool;
}

// The names of the documents a thread reads, kept from one document to the next: a screen
// conversation reads the same few dozen names in every reply. Emptied before a reading once it
// holds more than a document may add.
KeptTable<QByteArray, Name> &threadNames()
{
    thread_local KeptTable<QByteArray, Name> names;
    return names;
}

qint64 keptNameBytes(const QByteArray &key, const Name &name)
{
    return kBlockOverhead + 2 * qint64(sizeof(void *)) + qint64(sizeof(QByteArray)) + qint64(sizeof(Name))
        + heapBytes(key) + heapBytes(name.qName) + heapBytes(name.prefix) + heapBytes(name.local)
        + heapBytes(name.declaredPrefix);
}

class Run
{
public:
    Run(const ZAVXmlReader::Options &options, const char *encoding)
        : mOptions(options)
        , mBounds(options.bounds)
        , mParser(parserPool().take(encoding))
        , mLocator(mParser)
        , mNames(&threadNames())
        , mValues(&threadValues())
        , mValueHashing(threadValueHashing())
    {
        XML_SetUserData(mParser, this);
        // The salt of the parser's hash tables from Qt's generator, seeded once from the system:
        // the parser would ask the system for one on every document.
        XML_SetHashSalt(mParser, (unsigned long)QRandomGenerator::global()->generate64());
        // A reading within a reading keeps its names apart; the first one empties a full cache
        // (nothing else uses it then).
        if (sDepth > 0)
            mNames = &mOwnNames;
        else if (mNames->full)
            mNames->clear();
        if (sDepth == 0 && mValues->full)
            mValues->clear();
        ++sDepth;
        XML_SetElementHandler(mParser, &Run::onStart, &Run::onEnd);
        XML_SetCharacterDataHandler(mParser, &Run::onCharacters);
        XML_SetProcessingInstructionHandler(mParser, &Run::onInstruction);
        XML_SetCommentHandler(mParser, &Run::onComment);
        XML_SetCdataSectionHandler(mParser, &Run::onCdataStart, &Run::onCdataEnd);
        XML_SetXmlDeclHandler(mParser, &Run::onXmlDeclaration);
        XML_SetStartDoctypeDeclHandler(mParser, &Run::onDoctype);
        XML_SetEndDoctypeDeclHandler(mParser, &Run::onDoctypeEnd);
        XML_SetEntityDeclHandler(mParser, &Run::onEntityDeclaration);
        XML_SetAttlistDeclHandler(mParser, &Run::onAttributeDeclaration);
        // Parameter entities of the internal subset are read, as Qt's readers read them (what
        // they declare, bring and expand to counts against the same bounds); external ones are
        // never fetched.
        XML_SetParamEntityParsing(mParser, XML_PARAM_ENTITY_PARSING_ALWAYS);
        XML_SetSkippedEntityHandler(mParser, &Run::onSkippedEntity);
        // Entities nobody declared are skipped, as Qt's readers did ("&nbsp;" in host text),
        // rather than ending the reading.
        XML_UseForeignDTD(mParser, XML_TRUE);
        // The parser's own guard against entity bombs, on top of the bounds counted here: it
        // counts markup that entities carry, too.
        XML_SetBillionLaughsAttackProtectionActivationThreshold(
            mParser, (unsigned long long)std::max<qint64>(mBounds.expandedCharacters, 4096));
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(mParser, 100.0f);
    }
    ~Run()
    {
        --sDepth;
        parserPool().give(mParser);
    }

    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    void setDom() { mDom = true; }
    // The bytes carry stand-ins for what the parser refuses: mapped back in text and values.
    void setStandIns() { mStandIns = true; }
    void setHandler(QXmlContentHandler *handler) { mHandler = handler; }

    ZAVXmlReader::Result parse(const QByteArray &bytes)
    {
        ZAVXmlReader::Result result;
        if (mHandler) {
            mHandler->setDocumentLocator(&mLocator);
            if (!mHandler->startDocument()) {
                result.errorString = mHandler->errorString();
                return result;
            }
        }
        const XML_Status status = parsePieces(bytes);
        if (status != XML_STATUS_OK || !mStop.isEmpty()) {
            if (mStop.isEmpty()) {
                const XML_Error code = XML_GetErrorCode(mParser);
                if (code == XML_ERROR_AMPLIFICATION_LIMIT_BREACH) {
                    result.refused = true;
                    result.errorString = QStringLiteral("entities expand the document more than %1 times").arg(100);
                } else {
                    result.errorString = QString::fromUtf8(XML_ErrorString(code));
                }
                result.line = qint64(XML_GetErrorLineNumber(mParser));
                result.column = qint64(XML_GetErrorColumnNumber(mParser)) + 1;
            } else {
                result.refused = mRefused;
                result.errorString = mStop;
                result.line = mStopLine;
                result.column = mStopColumn;
            }
            return result;
        }
        if (mHandler && !mHandler->endDocument()) {
            result.errorString = mHandler->errorString();
            return result;
        }
        result.ok = true;
        return result;
    }

    QDomDocument document() const { return mDocument; }

private:
    // The parser copies what it is given into a buffer of its own: handed a document of some
    // megabytes at once, it makes a buffer of that size on every reading, and the fresh pages
    // cost more than the reading (on a virtual machine, each first touch is a fault). Handed a
    // piece at a time, its buffer stays small, stays in the cache, and the parser stays in the
    // pool. A piece is never smaller than what the parser holds unfinished (a long tag, comment
    // or instruction it reads again from its start with each piece): the pieces grow with it, so
    // that no byte is read more than a few times.
    XML_Status parsePieces(const QByteArray &bytes)
    {
        const char *data = bytes.constData();
        const int size = bytes.size();
        int at = 0;
        int piece = kPieceBytes;
        for (;;) {
            const int n = std::min(piece, size - at);
            const bool last = at + n == size;
            const XML_Status status = XML_Parse(mParser, data + at, n, last ? XML_TRUE : XML_FALSE);
            at += n;
            if (status != XML_STATUS_OK || last || !mStop.isEmpty())
                return status;
            int offset = 0;
            int filled = 0;
            if (XML_GetInputContext(mParser, &offset, &filled) && offset >= 0 && filled > offset)
                piece = std::max(kPieceBytes, filled - offset);
        }
    }

    // --- stopping -------------------------------------------------------------------------
    void stop(const QString &why, bool refused)
    {
        if (!mStop.isEmpty())
            return;
        mStop = why.isEmpty() ? QStringLiteral("the reading was stopped") : why;
        mRefused = refused;
        mStopLine = qint64(XML_GetCurrentLineNumber(mParser));
        mStopColumn = qint64(XML_GetCurrentColumnNumber(mParser)) + 1;
        XML_StopParser(mParser, XML_FALSE);
    }
    void refuse(const QString &why) { stop(why, true); }
    bool stopped() const { return !mStop.isEmpty(); }
    // The handler said no: its own words.
    void handlerStopped() { stop(mHandler->errorString(), false); }

    // --- names ----------------------------------------------------------------------------
    // The name, cut once. Documents use a few dozen names over and over; those are kept for the
    // whole reading. Beyond kNamesKept distinct names (tens of thousands of them are an attack,
    // not a screen) a name is made for its start tag alone and lives until the next one.
    // An attribute's name as the parser hands it over is its own copy for the whole reading (one
    // per distinct name): found by its address before its text. An element's name is found by its
    // text among the last ones met before it is looked up among all. Both are looked for in a
    // fixed number of places: a document of many names only makes them miss.
    const Name *attributeName(const XML_Char *raw)
    {
        // The parser keeps the names side by side, a few bytes apart: the low bits tell them apart.
        const quintptr address = quintptr(raw);
        AttributeSlot &slot = mAttributeSlots[(address ^ (address >> 6) ^ (address >> 12)) % kSlots];
        if (slot.raw == raw)
            return slot.name;
        const QByteArray *kept = nullptr;
        const Name *n = name(raw, std::strlen(raw), &kept);
        if (kept)
            slot = {raw, n};
        return n;
    }

    const Name *elementName(const XML_Char *raw)
    {
        uint hash = 0;
        size_t length = 0;
        for (; raw[length]; ++length)
            hash = hash * 31 + uchar(raw[length]);
        ElementSlot &slot = mElementSlots[(hash ^ (hash >> 8)) % kSlots];
        if (slot.key && size_t(slot.key->size()) == length && std::memcmp(slot.key->constData(), raw, length) == 0)
            return slot.name;
        const QByteArray *kept = nullptr;
        const Name *n = name(raw, length, &kept);
        if (kept)
            slot = {kept, n};
        return n;
    }

    // kept: the name's text where the name is kept for the whole reading; null for a name made
    // for its start tag alone.
    const Name *name(const XML_Char *raw, size_t length, const QByteArray **kept)
    {
        const QByteArray key = QByteArray::fromRawData(raw, int(length));
        auto it = mNames->table.constFind(key);
        if (it != mNames->table.constEnd()) {
            *kept = &it.key();
            return &it.value();
        }
        Name *n;
        // A name of a few hundred bytes is cut into texts of six times that.
        if (mNames->table.size() < kNamesKept && mNames->bytes + 8 * qint64(length) + 512 <= kNameBytesKept) {
            auto made = mNames->table.insert(QByteArray(raw, int(length)), Name());
            *kept = &made.key();
            n = &made.value();
        } else {
            // Each on its own: the tag's earlier names stay where they are however many follow.
            mNames->full = true;
            mScratch.emplace_back(new Name);
            n = mScratch.back().get();
        }
        n->qName = QString::fromUtf8(key);
        const int colon = n->qName.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            n->prefix = n->qName.left(colon);
            n->local = n->qName.mid(colon + 1);
        } else {
            n->local = n->qName;
        }
        if (n->qName == QLatin1String("xmlns")) {
            n->declaration = true;
        } else if (n->prefix == QLatin1String("xmlns")) {
            n->declaration = true;
            n->declaredPrefix = n->local;
        }
        if (*kept)
            mNames->bytes += keptNameBytes(**kept, *n);
        return n;
    }

    // The namespace bound to the prefix at this point; null when none is.
    QString namespaceOf(const QString &prefix) const
    {
        if (mBindings.isEmpty() && prefix.isEmpty())
            return QString();
        for (int i = mBindings.size() - 1; i >= 0; --i) {
            if (mBindings.at(i).prefix == prefix)
                return mBindings.at(i).uri;
        }
        if (prefix == QLatin1String("xml"))
            return kXmlNamespace;
        return QString();
    }

    // --- attributes -----------------------------------------------------------------------
    // The value as text; valid until the next call.
    const QString &attributeValue(const XML_Char *raw)
    {
        // The key is gathered while the length is counted: most values are a few bytes long.
        ValueKey key;
        char *const keyBytes = reinterpret_cast<char *>(&key);
        size_t length = 0;
        while (length < kValueKeyBytes && raw[length]) {
            keyBytes[length] = raw[length];
            ++length;
        }
        if (length == kValueKeyBytes && raw[length])
            length += std::strlen(raw + length);
        if (length - 1 < kValueKeyBytes && !mStandIns && mLookUpValues) {
            key.hash = uint((key.low * mValueHashing.low + key.high * mValueHashing.high) >> 32);
            auto it = mValues->table.constFind(key);
            if (it != mValues->table.constEnd()) {
                ++mValuesFound;
                return it.value();
            }
            return newValue(raw, length, &key);
        }
        return newValue(raw, length, nullptr);
    }

    // A value not found among those kept (key: where it may be kept).
    Q_NEVER_INLINE const QString &newValue(const XML_Char *raw, size_t length, const ValueKey *key)
    {
        if (key) {
            if (mValues->table.size() < kValuesKept && mValues->bytes < kValueBytesKept - 256) {
                const QString &value = mValues->table.insert(*key, ZavXmlInternal::utf8Text(raw, int(length))).value();
                mValues->bytes += keptValueBytes(value);
                return value;
            }
            mValues->full = true;
            // The values kept are full: a document of thousands of distinct short values (the
            // names of a large display) stops asking once it finds far fewer than it misses.
            if (++mValuesMissed > mValuesFound + 1024)
                mLookUpValues = false;
        }
        mValue = ZavXmlInternal::readableText(raw, int(length), mStandIns);
        return mValue;
    }

    // The index-th attribute handed to the handler for this tag.
    void setAttribute(int index, const QString &qName, const QString &uri, const QString &local,
                      const QString &value)
    {
        auto &list = mAttributes.*attributeListOf(AttributeListTag());
        if (index >= list.size()) {
            mAttributes.append(qName, uri, local, value);
            return;
        }
        auto &attribute = list[index];
        assignShared(attribute.qname, qName);
        assignShared(attribute.uri, uri);
        assignShared(attribute.localname, local);
        assignShared(attribute.value, value);
    }

    // The tag has count attributes: those left from a longer tag before go.
    void endAttributes(int count)
    {
        auto &list = mAttributes.*attributeListOf(AttributeListTag());
        if (list.size() > count)
            list.erase(list.begin() + count, list.end());
    }

    // --- text -----------------------------------------------------------------------------
    bool countExpansion(const XML_Char *s, int len)
    {
        // Without entities nothing expands.
        if (mEntityDeclarations == 0)
            return true;
        // Without entities the text read is never longer than the bytes read so far: what
        // lies beyond them, entities expanded to.
        mCharacters += characterCount(s, len);
        if (mCharacters > mBounds.expandedCharacters) {
            const XML_Index index = XML_GetCurrentByteIndex(mParser);
            const qint64 read = index < 0 ? 0 : qint64(index) + XML_GetCurrentByteCount(mParser);
            if (mCharacters - read > mBounds.expandedCharacters) {
                refuse(QStringLiteral("entities expand to more than %1 characters").arg(mBounds.expandedCharacters));
                return false;
            }
        }
        return true;
    }

    void flushText()
    {
        if (!mText.isEmpty() || mCdata)
            flushTextNow();
    }
    void flushTextNow()
    {
        if (mDepth == 0) {
            mText.clear();
            return;
        }
        if (!mCdata && !mOptions.whitespaceOnlyText && isWhitespaceOnly(mText, mStandIns)) {
            mText.clear();
            return;
        }
        const QString text = ZavXmlInternal::readableText(mText.constData(), mText.size(), mStandIns);
        mText.clear();
        if (mDom) {
            if (mCdata)
                mNodes.last().appendChild(mDocument.createCDATASection(text));
            else
                mNodes.last().appendChild(mDocument.createTextNode(text));
        } else if (mHandler && !text.isEmpty()) {
            if (!mHandler->characters(text))
                handlerStopped();
        }
    }

    // --- the document node ----------------------------------------------------------------
    void ensureDocument()
    {
        if (mDocumentMade || !mDom)
            return;
        mDocumentMade = true;
        mDocument = QDomDocument(QString());
        mNodes.append(mDocument);
        addDeclaration();
    }
    void addDeclaration()
    {
        if (mDeclaration.isEmpty())
            return;
        mDocument.appendChild(mDocument.createProcessingInstruction(QStringLiteral("xml"), mDeclaration));
    }

    // --- callbacks ------------------------------------------------------------------------
    static void onXmlDeclaration(void *data, const XML_Char *version, const XML_Char *encoding, int standalone)
    {
        auto *self = static_cast<Run *>(data);
        if (!version || self->stopped())
            return;
        // Reported as Qt's readers report it: a processing instruction "xml".
        QString text = QStringLiteral("version='%1'").arg(QString::fromUtf8(version));
        if (encoding)
            text += QStringLiteral(" encoding='%1'").arg(QString::fromUtf8(encoding));
        if (standalone == 1)
            text += QStringLiteral(" standalone='yes'");
        else if (standalone == 0)
            text += QStringLiteral(" standalone='no'");
        if (self->mDom) {
            self->mDeclaration = text;
        } else if (self->mHandler && !self->mHandler->processingInstruction(QStringLiteral("xml"), text)) {
            self->handlerStopped();
        }
    }

    static void onDoctype(void *data, const XML_Char *doctypeName, const XML_Char *sysid, const XML_Char *pubid,
                          int)
    {
        auto *self = static_cast<Run *>(data);
        if (self->stopped() || !self->mDom || self->mDocumentMade)
            return;
        self->mDocumentMade = true;
        QDomImplementation implementation;
        self->mDocument = QDomDocument(implementation.createDocumentType(
            QString::fromUtf8(doctypeName), pubid ? QString::fromUtf8(pubid) : QString(),
            sysid ? ZavXmlInternal::readableText(sysid, -1, self->mStandIns) : QString()));
        self->mNodes.append(self->mDocument);
        self->addDeclaration();
    }

    static void onEntityDeclaration(void *data, const XML_Char *entityName, int isParameterEntity,
                                    const XML_Char *value, int valueLength, const XML_Char *, const XML_Char *,
                                    const XML_Char *, const XML_Char *)
    {
        auto *self = static_cast<Run *>(data);
        if (self->stopped())
            return;
        if (++self->mEntityDeclarations > self->mBounds.entityDeclarations) {
            self->refuse(QStringLiteral("more than %1 entity declarations").arg(self->mBounds.entityDeclarations));
            return;
        }
        if (isParameterEntity || !value)
            return;
        Entity entity;
        entity.value = QByteArray(value, valueLength);
        const QByteArray key(entityName);
        if (!self->mEntities.contains(key))
            self->mEntities.insert(key, entity);
    }

    // The entities are known once the document type ends: what each expands to is counted
    // before any of them is used in the document.
    // Defaults are never reported; the declarations are counted.
    static void onAttributeDeclaration(void *data, const XML_Char *, const XML_Char *, const XML_Char *,
                                       const XML_Char *, int)
    {
        auto *self = static_cast<Run *>(data);
        if (self->stopped())
            return;
        if (++self->mAttributeDeclarations > self->mBounds.attributeDeclarations)
            self->refuse(
                QStringLiteral("more than %1 attribute declarations").arg(self->mBounds.attributeDeclarations));
    }

    // Whether the event comes out of an entity.
    bool fromEntity() const { return mEntityDeclarations > 0 && ::fromEntity(mParser); }

    // Markup an entity brings: its elements and attributes, and the characters of their names,
    // its comments and instructions, count against the bounds of what entities expand to.
    bool countEntityMarkup(int nodes, const XML_Char *text)
    {
        mEntityMarkup += nodes;
        if (mEntityMarkup > mBounds.entityMarkup) {
            refuse(QStringLiteral("entities bring more than %1 elements and attributes").arg(mBounds.entityMarkup));
            return false;
        }
        return !text || countExpansion(text, int(std::strlen(text)));
    }

    static void onDoctypeEnd(void *data)
    {
        auto *self = static_cast<Run *>(data);
        if (!self->stopped())
            self->measureEntities();
    }

    static void onStart(void *data, const XML_Char *rawName, const XML_Char **atts)
    {
        auto *self = static_cast<Run *>(data);
        if (!self->stopped())
            self->startElement(rawName, atts);
    }
    static void onEnd(void *data, const XML_Char *)
    {
        auto *self = static_cast<Run *>(data);
        if (!self->stopped())
            self->endElement();
    }
    static void onCharacters(void *data, const XML_Char *s, int len)
    {
        auto *self = static_cast<Run *>(data);
        if (self->stopped() || !self->countExpansion(s, len))
            return;
        self->mText.append(s, len);
    }
    static void onCdataStart(void *data)
    {
        auto *self = static_cast<Run *>(data);
        if (self->stopped())
            return;
        self->flushText();
        self->mCdata = true;
    }
    static void onCdataEnd(void *data)
    {
        auto *self = static_cast<Run *>(data);
        if (self->stopped())
            return;
        self->flushText();
        self->mCdata = false;
    }
    static void onComment(void *data, const XML_Char *text)
    {
        auto *self = static_cast<Run *>(data);
        if (self->stopped())
            return;
        self->flushText();
        if (self->stopped() || (self->fromEntity() && !self->countEntityMarkup(0, text)) || !self->mDom)
            return;
        self->ensureDocument();
        self->mNodes.last().appendChild(self->mDocument.createComment(ZavXmlInternal::readableText(text, -1, self->mStandIns)));
    }
    static void onInstruction(void *data, const XML_Char *target, const XML_Char *text)
    {
        auto *self = static_cast<Run *>(data);
        if (self->stopped())
            return;
        self->flushText();
        if (self->stopped() || (self->fromEntity() && !self->countEntityMarkup(0, text)))
            return;
        const QString t = QString::fromUtf8(target);
        const QString d = ZavXmlInternal::readableText(text, -1, self->mStandIns);
        if (self->mDom) {
            self->ensureDocument();
            self->mNodes.last().appendChild(self->mDocument.createProcessingInstruction(t, d));
        } else if (self->mHandler && !self->mHandler->processingInstruction(t, d)) {
            self->handlerStopped();
        }
    }
    // An entity nobody declared: Qt's DOM kept an empty reference to it in the text, its
    // simple reader reported it; both are kept.
    static void onSkippedEntity(void *data, const XML_Char *entityName, int isParameterEntity)
    {
        auto *self = static_cast<Run *>(data);
        if (self->stopped() || isParameterEntity || self->mDepth == 0)
            return;
        self->flushText();
        if (self->stopped())
            return;
        const QString name = QString::fromUtf8(entityName);
        if (self->mDom)
            self->mNodes.last().appendChild(self->mDocument.createEntityReference(name));
        else if (self->mHandler && !self->mHandler->skippedEntity(name))
            self->handlerStopped();
    }

    void startElement(const XML_Char *rawName, const XML_Char **atts)
    {
        flushText();
        if (stopped())
            return;
        if (mDepth >= mBounds.levels) {
            refuse(QStringLiteral("elements nested deeper than %1 levels").arg(mBounds.levels));
            return;
        }
        // The attributes the tag writes; those the document type gives a default follow them and
        // are not reported, as Qt's readers never reported them.
        const int count = XML_GetSpecifiedAttributeCount(mParser) / 2;
        if (count > mBounds.attributes) {
            refuse(QStringLiteral("a start tag carries more than %1 attributes").arg(mBounds.attributes));
            return;
        }
        if (fromEntity()) {
            if (!countEntityMarkup(1 + count, rawName))
                return;
            for (int i = 0; i < count; ++i) {
                if (!countExpansion(atts[2 * i], int(std::strlen(atts[2 * i]))))
                    return;
            }
        }
        // The namespace declarations of the tag: counted whether or not names are resolved.
        const int scopeFrom = mBindings.size();
        mTagAttributes.resize(count);
        if (!mScratch.empty())
            mScratch.clear();
        bool declares = false;
        for (int i = 0; i < count; ++i) {
            const Name &attribute = *attributeName(atts[2 * i]);
            mTagAttributes[i] = &attribute;
            if (!mEntities.isEmpty() && !countExpansion(atts[2 * i + 1], int(std::strlen(atts[2 * i + 1]))))
                return;
            if (!attribute.declaration)
                continue;
            declares = true;
            // The bound name as the value reads (control characters mapped back).
            const QString uri = ZavXmlInternal::readableText(atts[2 * i + 1], -1, mStandIns);
            bool repeated = false;
            for (int b = mBindings.size() - 1; b >= 0; --b) {
                if (mBindings.at(b).prefix == attribute.declaredPrefix) {
                    // The same binding again (in scope or on this tag) changes nothing; another
                    // one on the same tag replaces this tag's.
                    repeated = mBindings.at(b).uri == uri;
                    if (!repeated && b >= scopeFrom) {
                        mBindings[b].uri = uri;
                        repeated = true;
                    }
                    break;
                }
            }
            if (repeated)
                continue;
            if (mBindings.size() >= mBounds.namespaceBindings) {
                refuse(QStringLiteral("more than %1 namespace declarations in scope").arg(mBounds.namespaceBindings));
                return;
            }
            mBindings.append({attribute.declaredPrefix, uri});
        }
        const Name *found = elementName(rawName);
        mOpen.emplace_back();
        Open &open = mOpen.back();
        if (mScratch.empty() || mScratch.back().get() != found) {
            open.name = found;
        } else {
            // A name made for this tag alone (the last one made): the end tag needs it after the
            // next start tag.
            open.own = std::move(mScratch.back());
            mScratch.pop_back();
        }
        const Name &element = open.element();
        open.scopeFrom = scopeFrom;
        open.declares = declares;
        const bool ns = mOptions.namespaceProcessing;
        if (ns && !(element.prefix.isEmpty() && mBindings.isEmpty()))
            open.uri = namespaceOf(element.prefix);
        ++mDepth;
        if (mDom) {
            ensureDocument();
            QDomElement node = ns ? mDocument.createElementNS(open.uri, element.qName)
                                  : mDocument.createElement(element.qName);
            if (node.isNull()) {
                // QDom makes no element of a name whose local part is empty ("p:"): the element
                // and all it holds would be lost from a tree read as whole. Not read, as by Qt's
                // DOM reader.
                stop(QStringLiteral("the element name \"%1\" has no local part").arg(element.qName), false);
                mOpen.pop_back();
                return;
            }
            for (int i = 0; i < count; ++i) {
                const Name &attribute = *mTagAttributes.at(i);
                const QString &value = attributeValue(atts[2 * i + 1]);
                if (!ns) {
                    node.setAttribute(attribute.qName, value);
                } else if (!attribute.declaration) {
                    node.setAttributeNS(attribute.prefix.isEmpty() ? QString() : namespaceOf(attribute.prefix),
                                        attribute.qName, value);
                }
            }
            mNodes.last().appendChild(node);
            mNodes.append(node);
        } else if (mHandler) {
            int reported = 0;
            for (int i = 0; i < count; ++i) {
                const Name &attribute = *mTagAttributes.at(i);
                const QString &value = attributeValue(atts[2 * i + 1]);
                if (!ns) {
                    setAttribute(reported++, attribute.qName, mNoUri, mNoUri, value);
                } else if (attribute.declaration) {
                    if (!mHandler->startPrefixMapping(attribute.declaredPrefix, value)) {
                        handlerStopped();
                        mOpen.pop_back();
                        return;
                    }
                } else {
                    if (attribute.prefix.isEmpty())
                        setAttribute(reported++, attribute.qName, mNoUri, attribute.local, value);
                    else
                        setAttribute(reported++, attribute.qName, namespaceOf(attribute.prefix), attribute.local, value);
                }
            }
            endAttributes(reported);
            const bool accepted = ns ? mHandler->startElement(open.uri, element.local, element.qName, mAttributes)
                                     : mHandler->startElement(QString(), QString(), element.qName, mAttributes);
            if (!accepted)
                handlerStopped();
        }
    }

    void endElement()
    {
        flushText();
        if (stopped() || mOpen.empty())
            return;
        // Taken off once the handler has heard it (nothing else is pushed meanwhile).
        const Open &open = mOpen.back();
        const int scopeFrom = open.scopeFrom;
        const bool declares = open.declares;
        --mDepth;
        if (mDom) {
            mNodes.removeLast();
        } else if (mHandler) {
            const bool ns = mOptions.namespaceProcessing;
            const Name &element = open.element();
            const bool accepted = ns ? mHandler->endElement(open.uri, element.local, element.qName)
                                     : mHandler->endElement(QString(), QString(), element.qName);
            if (!accepted) {
                mOpen.pop_back();
                handlerStopped();
                return;
            }
        }
        mOpen.pop_back();
        if (declares) {
            QStringList ended;
            if (mHandler && mOptions.namespaceProcessing) {
                for (int b = scopeFrom; b < mBindings.size(); ++b)
                    ended.append(mBindings.at(b).prefix);
            }
            mBindings.resize(scopeFrom);
            if (!ended.isEmpty()) {
                // As Qt's reader reports them: prefixes no longer bound at all, in their order.
                std::sort(ended.begin(), ended.end());
                for (const QString &prefix : qAsConst(ended)) {
                    if (prefix.isEmpty() || !namespaceOf(prefix).isNull())
                        continue;
                    if (!mHandler->endPrefixMapping(prefix)) {
                        handlerStopped();
                        return;
                    }
                }
            }
        }
    }

    // What each entity of the document type expands to, entities within it included; refuses
    // the document type when one expands too far, or refers to others and expands beyond the
    // small budget of such entities, or they nest too deep.
    void measureEntities()
    {
        enum { Unseen, Measuring, Measured };
        const qint64 cap = mBounds.entityCharacters + 1;
        struct Frame
        {
            QByteArray name;
            int at = 0;
            qint64 size = 0;
            // The ';' last found in the value (at or after an '&'), or -1 once none is left: each
            // stretch of the value is searched once, however many '&' it holds.
            int semicolon = -2;
        };
        for (auto it = mEntities.begin(); it != mEntities.end() && !stopped(); ++it) {
            if (it.value().state == Measured)
                continue;
            QVector<Frame> stack;
            stack.append({it.key(), 0, 0});
            it.value().state = Measuring;
            while (!stack.isEmpty() && !stopped()) {
                Frame &frame = stack.last();
                Entity &entity = mEntities[frame.name];
                const QByteArray &value = entity.value;
                bool descended = false;
                while (frame.at < value.size()) {
                    const int amp = value.indexOf('&', frame.at);
                    if (amp < 0) {
                        frame.size += characterCount(value.constData() + frame.at, value.size() - frame.at);
                        frame.at = value.size();
                        break;
                    }
                    frame.size += characterCount(value.constData() + frame.at, amp - frame.at);
                    if (frame.size > mBounds.entityCharacters) {
                        refuse(QStringLiteral("an entity expands to more than %1 characters").arg(mBounds.entityCharacters));
                        return;
                    }
                    if (frame.semicolon != -1 && frame.semicolon < amp)
                        frame.semicolon = value.indexOf(';', amp);
                    const int semicolon = frame.semicolon;
                    if (semicolon < 0 || value.at(amp + 1) == '#') {
                        frame.size += 1;
                        frame.at = amp + 1;
                        continue;
                    }
                    const QByteArray ref = value.mid(amp + 1, semicolon - amp - 1);
                    auto found = mEntities.find(ref);
                    if (found == mEntities.end()) {
                        // A predefined entity is one character; an unknown one is skipped.
                        frame.size += 1;
                        frame.at = semicolon + 1;
                        continue;
                    }
                    entity.nested = true;
                    if (found.value().state == Measured) {
                        frame.size += found.value().size;
                        frame.at = semicolon + 1;
                        continue;
                    }
                    if (found.value().state == Measuring) {
                        // An entity that refers to itself never ends.
                        refuse(QStringLiteral("an entity refers to itself"));
                        return;
                    }
                    if (stack.size() >= kEntityNesting) {
                        refuse(QStringLiteral("entities nested deeper than %1 levels").arg(kEntityNesting));
                        return;
                    }
                    found.value().state = Measuring;
                    frame.at = amp;
                    stack.append({ref, 0, 0});
                    descended = true;
                    break;
                }
                if (descended)
                    continue;
                // This entity is measured.
                Frame done = stack.takeLast();
                Entity &measured = mEntities[done.name];
                measured.size = std::min(done.size, cap);
                measured.state = Measured;
                if (measured.size > mBounds.entityCharacters) {
                    refuse(QStringLiteral("an entity expands to more than %1 characters").arg(mBounds.entityCharacters));
                    return;
                }
                if (measured.nested && measured.size > mBounds.nestedEntityCharacters) {
                    refuse(QStringLiteral("an entity that refers to other entities expands to more than %1 characters")
                               .arg(mBounds.nestedEntityCharacters));
                    return;
                }
                if (!stack.isEmpty()) {
                    Frame &parent = stack.last();
                    parent.size += measured.size;
                    const QByteArray &parentValue = mEntities[parent.name].value;
                    parent.at = parentValue.indexOf(';', parent.at) + 1;
                }
            }
        }
    }

    struct Binding
    {
        QString prefix;
        QString uri;
    };
    struct Open
    {
        // The element's name: one kept for the reading, or its own copy.
        const Name *name = nullptr;
        std::unique_ptr<Name> own;
        const Name &element() const { return name ? *name : *own; }
        QString uri;
        int scopeFrom = 0;
        bool declares = false;
    };
    struct Entity
    {
        QByteArray value;
        qint64 size = 0;
        int state = 0;
        bool nested = false;
    };
    static constexpr int kEntityNesting = 32;
    static constexpr int kNamesKept = ZAVXmlReader::keptNamesBound;
    // What the parser is handed at a time (its buffer then holds about twice that).
    static constexpr int kPieceBytes = 64 * 1024;
    // Readings in progress on this thread (a reading within a reading keeps names of its own).
    static thread_local int sDepth;

    const ZAVXmlReader::Options &mOptions;
    const ZAVXmlReader::Bounds mBounds;
    XML_Parser mParser;
    Locator mLocator;
    bool mDom = false;
    bool mStandIns = false;
    QXmlContentHandler *mHandler = nullptr;

    QString mStop;
    bool mRefused = false;
    qint64 mStopLine = 0;
    qint64 mStopColumn = 0;

    KeptTable<QByteArray, Name> *mNames;
    KeptTable<ValueKey, QString> *mValues;
    const ValueHashing mValueHashing;
    QString mValue;
    bool mLookUpValues = true;
    qint64 mValuesFound = 0;
    qint64 mValuesMissed = 0;
    KeptTable<QByteArray, Name> mOwnNames;
    // Names made for the current start tag alone, once the names kept are full.
    std::vector<std::unique_ptr<Name>> mScratch;
    QVector<const Name *> mTagAttributes;
    struct AttributeSlot
    {
        const XML_Char *raw = nullptr;
        const Name *name = nullptr;
    };
    struct ElementSlot
    {
        const QByteArray *key = nullptr;
        const Name *name = nullptr;
    };
    static constexpr int kSlots = 64;
    AttributeSlot mAttributeSlots[kSlots];
    ElementSlot mElementSlots[kSlots];
    QVector<Binding> mBindings;
    std::vector<Open> mOpen;
    int mDepth = 0;
    QXmlAttributes mAttributes;
    const QString mNoUri;

    QByteArray mText;
    bool mCdata = false;
    qint64 mCharacters = 0;

    int mEntityDeclarations = 0;
    int mAttributeDeclarations = 0;
    qint64 mEntityMarkup = 0;
    QHash<QByteArray, Entity> mEntities;

    QDomDocument mDocument;
    bool mDocumentMade = false;
    QVector<QDomNode> mNodes;
    QString mDeclaration;
};

thread_local int Run::sDepth = 0;

ZAVXmlReader::Result tooLarge(const ZAVXmlReader::Bounds &bounds)
{
    ZAVXmlReader::Result result;
    result.refused = true;
    result.errorString = QStringLiteral("a document of more than %1 bytes").arg(bounds.documentBytes);
    return result;
}

// Documents this thread has begun to read.
thread_local qint64 tReadings = 0;

ZAVXmlReader::Result readPrepared(QDomDocument *document, QXmlContentHandler *handler, Prepared prepared,
                                  const ZAVXmlReader::Options &options)
{
    ++tReadings;
    ZAVXmlReader::Result result;
    if (!prepared.error.isEmpty()) {
        result.errorString = prepared.error;
        result.line = prepared.line;
        result.column = prepared.column;
        return result;
    }
    if (prepared.bytes.size() > options.bounds.documentBytes)
        return tooLarge(options.bounds);
    const bool standIns = ZavXmlInternal::makeReadable(prepared.bytes, prepared.encoding);
    if (prepared.bytes.size() > options.bounds.documentBytes)
        return tooLarge(options.bounds);
    // What the parser is now given (a text handed over as a string, the readable form of 16-bit
    // text) is read in the encoding it is told, or not at all.
    refuseAnotherEncoding(prepared);
    if (!prepared.error.isEmpty()) {
        result.errorString = prepared.error;
        result.line = prepared.line;
        result.column = prepared.column;
        return result;
    }
    Run run(options, prepared.encoding);
    if (standIns)
        run.setStandIns();
    if (document)
        run.setDom();
    else
        run.setHandler(handler);
    result = run.parse(prepared.bytes);
    if (document)
        *document = result.ok ? run.document() : QDomDocument();
    // A document without a single element is no document.
    if (document && result.ok && document->documentElement().isNull()) {
        *document = QDomDocument();
        result.ok = false;
        result.errorString = QStringLiteral("no element found");
    }
    return result;
}

bool legacy(const ZAVXmlReader::Result &result, QString *errorMessage, int *errorLine, int *errorColumn)
{
    if (errorMessage)
        *errorMessage = result.errorString;
    if (errorLine)
        *errorLine = int(result.line);
    if (errorColumn)
        *errorColumn = int(result.column);
    return result.ok;
}

} // namespace

ZAVXmlReader::Bounds ZAVXmlReader::domBounds()
{
    Bounds bounds;
    bounds.levels = 256;
    return bounds;
}

ZAVXmlReader::Bounds ZAVXmlReader::saxBounds()
{
    return Bounds();
}

ZAVXmlReader::Options ZAVXmlReader::domOptions(bool namespaceProcessing)
{
    Options options;
    options.bounds = domBounds();
    options.namespaceProcessing = namespaceProcessing;
    options.whitespaceOnlyText = false;
    return options;
}

ZAVXmlReader::Options ZAVXmlReader::saxOptions(bool namespaceProcessing)
{
    Options options;
    options.bounds = saxBounds();
    options.namespaceProcessing = namespaceProcessing;
    options.whitespaceOnlyText = true;
    return options;
}

ZAVXmlReader::Result ZAVXmlReader::readDom(QDomDocument &document, const QByteArray &bytes, const Options &options)
{
    if (bytes.size() > options.bounds.documentBytes) {
        document = QDomDocument();
        return tooLarge(options.bounds);
    }
    return readPrepared(&document, nullptr, prepare(bytes, options.declaredCharset), options);
}

ZAVXmlReader::Result ZAVXmlReader::readDom(QDomDocument &document, const QString &text, const Options &options)
{
    Prepared prepared;
    prepared.bytes = utf8Of(text);
    prepared.encoding = "UTF-8";
    return readPrepared(&document, nullptr, prepared, options);
}

ZAVXmlReader::Result ZAVXmlReader::readDom(QDomDocument &document, QIODevice *device, const Options &options)
{
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly))) {
        document = QDomDocument();
        Result result;
        result.errorString = QStringLiteral("the document cannot be opened");
        return result;
    }
    const QByteArray bytes = device->read(options.bounds.documentBytes + 1);
    return readDom(document, bytes, options);
}

bool ZAVXmlReader::readDom(QDomDocument &document, const QByteArray &bytes, bool namespaceProcessing,
                           QString *errorMessage, int *errorLine, int *errorColumn)
{
    return legacy(readDom(document, bytes, domOptions(namespaceProcessing)), errorMessage, errorLine, errorColumn);
}

bool ZAVXmlReader::readDom(QDomDocument &document, const QString &text, bool namespaceProcessing,
                           QString *errorMessage, int *errorLine, int *errorColumn)
{
    return legacy(readDom(document, text, domOptions(namespaceProcessing)), errorMessage, errorLine, errorColumn);
}

bool ZAVXmlReader::readDom(QDomDocument &document, QIODevice *device, bool namespaceProcessing,
                           QString *errorMessage, int *errorLine, int *errorColumn)
{
    return legacy(readDom(document, device, domOptions(namespaceProcessing)), errorMessage, errorLine, errorColumn);
}

ZAVXmlReader::Result ZAVXmlReader::read(QXmlContentHandler *handler, const QByteArray &bytes, const Options &options)
{
    if (bytes.size() > options.bounds.documentBytes)
        return tooLarge(options.bounds);
    return readPrepared(nullptr, handler, prepare(bytes, options.declaredCharset), options);
}

ZAVXmlReader::Result ZAVXmlReader::read(QXmlContentHandler *handler, const QString &text, const Options &options)
{
    Prepared prepared;
    prepared.bytes = utf8Of(text);
    prepared.encoding = "UTF-8";
    return readPrepared(nullptr, handler, prepared, options);
}

ZAVXmlReader::Result ZAVXmlReader::check(const QByteArray &bytes, const Options &options)
{
    if (bytes.size() > options.bounds.documentBytes)
        return tooLarge(options.bounds);
    // Neither a document nor a handler: the reading only counts its bounds.
    return readPrepared(nullptr, nullptr, prepare(bytes, options.declaredCharset), options);
}

ZAVXmlReader::Kept ZAVXmlReader::keptByThisThread()
{
    Kept kept;
    const auto &names = threadNames();
    const auto &values = threadValues();
    kept.names = names.table.size();
    kept.values = values.table.size();
    kept.parsers = parserPool().idle();
    kept.bytes = names.bytes + bucketBytes(names.table) + values.bytes + bucketBytes(values.table) + tParserBytes;
    return kept;
}

qint64 ZAVXmlReader::readingsByThisThread()
{
    return tReadings;
}

QString ZAVXmlReader::decode(const QByteArray &bytes, const QByteArray &declaredCharset)
{
    const Prepared prepared = prepare(bytes, declaredCharset);
    if (!prepared.error.isEmpty())
        return QString();
    const QByteArray encoding(prepared.encoding);
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") {
        QTextCodec *codec = QTextCodec::codecForName(encoding);
        return codec ? codec->toUnicode(prepared.bytes) : QString();
    }
    // Every byte, a NUL byte too (the QByteArray overloads stop at the first).
    if (encoding == "ISO-8859-1" || encoding == "US-ASCII")
        return QString::fromLatin1(prepared.bytes.constData(), prepared.bytes.size());
    return QString::fromUtf8(prepared.bytes.constData(), prepared.bytes.size());
}

QByteArray ZAVXmlReader::toUtf8(const QDomDocument &document, int indent)
{
    QString text = document.toString(indent);
    // The declaration is written as the document holds it: its encoding now says UTF-8.
    if (text.startsWith(QLatin1String("<?xml"))) {
        const int end = text.indexOf(QLatin1String("?>"));
        const int at = text.indexOf(QLatin1String("encoding"));
        if (at > 0 && end > at) {
            int i = at + 8;
            while (i < end && text.at(i) != QLatin1Char('"') && text.at(i) != QLatin1Char('\''))
                ++i;
            if (i < end) {
                const QChar quote = text.at(i);
                const int close = text.indexOf(quote, i + 1);
                if (close > i && close < end)
                    text.replace(i + 1, close - i - 1, QStringLiteral("UTF-8"));
            }
        }
    }
    return text.toUtf8();
}

QT_WARNING_POP
