#include "jobparts.h"

#include "zavtelegramparts.h"
#include "zavxmlreader.h"

#include <QXmlDefaultHandler>

#include <algorithm>
#include <cstring>
#include <limits>

QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kSettings = QStringLiteral("SETTINGS");
const QString kJob = QStringLiteral("PRTJOB");
const QString kAttachment = QStringLiteral("ATTACHMENT");
const QString kStopped = QStringLiteral("the settings were read");

bool isSectionName(const QString &name)
{
    return name == QLatin1String("XSL") || name == QLatin1String("XML") || name == QLatin1String("IMAGES");
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void decodeEntities(QByteArray &value)
{
    if (!value.contains('&'))
        return;
    value.replace("&lt;", "<");
    value.replace("&gt;", ">");
    value.replace("&apos;", "'");
    value.replace("&quot;", "\"");
    value.replace("&amp;", "&");
}

// The length of the UTF-8 character at data[i], or 0 when the bytes there start none (the
// reading then stands in one character for the byte).
int utf8Length(const char *data, int i, int size)
{
    const uchar c = uchar(data[i]);
    int n = 0;
    if (c >= 0xc2 && c <= 0xdf)
        n = 2;
    else if (c >= 0xe0 && c <= 0xef)
        n = 3;
    else if (c >= 0xf0 && c <= 0xf4)
        n = 4;
    if (n == 0 || i + n > size)
        return 0;
    for (int k = 1; k < n; ++k)
        if ((uchar(data[i + k]) & 0xc0) != 0x80)
            return 0;
    return n;
}

// The length of a reference to a control character that XML forbids ("&#27;", "&#x1B;") at
// data[i], or 0: the reading stands in one character for such a reference.
int controlReferenceLength(const char *data, int i, int size)
{
    int k = i + 1;
    if (k >= size || data[k] != '#')
        return 0;
    ++k;
    const bool hex = k < size && data[k] == 'x';
    if (hex)
        ++k;
    const int digits = k;
    int value = 0;
    for (; k < size && k - digits < 8; ++k) {
        const char c = data[k];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            break;
        value = value * (hex ? 16 : 10) + d;
    }
    if (k == digits || k >= size || data[k] != ';')
        return 0;
    if (value < 1 || value > 0x1f || value == 0x9 || value == 0xa || value == 0xd)
        return 0;
    return k + 1 - i;
}

// Eight bytes that are each one ASCII character other than a line end or an ampersand.
bool plainAscii(quint64 word)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    if (word & highs)
        return false;
    auto holds = [](quint64 w, uchar byte) {
        const quint64 x = w ^ (ones * byte);
        return ((x - ones) & ~x & highs) != 0;
    };
    return !holds(word, '\n') && !holds(word, '\r') && !holds(word, '&');
}

// The document is in an encoding whose characters are one byte or UTF-8 sequences, so that the
// reading's lines and columns can be found in its bytes.
bool eightBitDocument(const QByteArray &bytes)
{
    if (bytes.size() >= 2) {
        const uchar a = uchar(bytes.at(0));
        const uchar b = uchar(bytes.at(1));
        if ((a == 0xff && b == 0xfe) || (a == 0xfe && b == 0xff) || a == 0 || b == 0)
            return false;
    }
    return true;
}

// The document declares an encoding other than UTF-8 in its XML declaration: one of a byte per
// character as far as the places are concerned (a multi-byte one fails the check of the tags).
bool declaresOtherEncoding(const QByteArray &bytes)
{
    const int from = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    if (bytes.mid(from, 5) != "<?xml")
        return false;
    const int end = bytes.indexOf("?>", from);
    if (end < 0)
        return false;
    const QByteArray declaration = bytes.mid(from, end - from);
    int at = declaration.indexOf("encoding");
    if (at < 0)
        return false;
    at = declaration.indexOf('=', at);
    int quote = at;
    while (quote >= 0 && quote < declaration.size() && declaration.at(quote) != '"' && declaration.at(quote) != '\'')
        ++quote;
    if (at < 0 || quote >= declaration.size())
        return false;
    const int close = declaration.indexOf(declaration.at(quote), quote + 1);
    if (close < 0)
        return false;
    const QByteArray name = declaration.mid(quote + 1, close - quote - 1).trimmed().toLower();
    return name != "utf-8" && name != "utf8";
}

// Where the reading stands: the byte where the reader tells it, else its line and column (found
// in the bytes afterwards, JobParts::place).
JobParts::Place placeOf(QXmlLocator *locator)
{
    JobParts::Place place;
    if (!locator)
        return place;
    if (const auto *reader = dynamic_cast<const ZAVXmlLocator *>(locator)) {
        const qint64 offset = reader->byteOffset();
        if (offset >= 0 && offset <= std::numeric_limits<int>::max()) {
            place.offset = int(offset);
            return place;
        }
    }
    place.line = locator->lineNumber();
    place.column = locator->columnNumber();
    return place;
}

} // namespace

// Hears the reading's events and notes where each part begins and ends.
class JobPartsHandler : public QXmlDefaultHandler
{
public:
    JobPartsHandler(JobParts &parts, JobParts::Scope scope) : mParts(parts), mScope(scope) {}

    bool stoppedAtSettingsEnd() const { return mStopped; }

    void setDocumentLocator(QXmlLocator *locator) override { mLocator = locator; }

    bool startElement(const QString &, const QString &, const QString &qName, const QXmlAttributes &atts) override
    {
        ++mDepth;
        if (mSectionDepth >= 0)
            return true;
        if (qName == kJob && mJobDepth < 0) {
            mJobDepth = mDepth;
            mParts.mJobMet = true;
        }
        if (mSettingsDepth >= 0) {
            if (atts.count() != 0)
                return true;
            if (qName == kAttachment) {
                mParts.mAttachmentParts.append(open());
            } else if (!mParts.mKeys.contains(qName)) {
                mParts.mKeys.insert(qName, open());
            }
            return true;
        }
        if (!mSettingsSeen && qName == kSettings) {
            mSettingsSeen = true;
            mSettingsDepth = mDepth;
            // Only its end is wanted, once the job has begun (a job element inside would count).
            if (mScope == JobParts::Sections && mJobDepth >= 0) {
                if (auto *reader = dynamic_cast<ZAVXmlLocator *>(mLocator))
                    reader->skipContent();
            }
            return true;
        }
        if (mScope != JobParts::SettingsOnly && isSectionName(qName) && !mParts.mSectionParts.contains(qName)) {
            mSectionDepth = mDepth;
            mSection = newPart();
            mParts.mSectionParts.insert(qName, mSection);
            // What the section holds is taken as its bytes: the reading only checks it.
            if (auto *reader = dynamic_cast<ZAVXmlLocator *>(mLocator))
                reader->skipContent();
        }
        return true;
    }

    bool endElement(const QString &, const QString &, const QString &) override
    {
        const int depth = mDepth--;
        if (mSectionDepth >= 0) {
            if (depth == mSectionDepth) {
                close(mSection);
                mSectionDepth = -1;
            }
            return true;
        }
        if (mSettingsDepth >= 0) {
            if (depth == mSettingsDepth) {
                mSettingsDepth = -1;
                mParts.mSettingsClosed = true;
                mOpen.clear();
                if (mScope == JobParts::SettingsOnly) {
                    mStopped = true;
                    return false;
                }
            } else if (!mOpen.isEmpty() && mOpen.last().depth == depth) {
                close(mOpen.last().part);
                mOpen.removeLast();
            }
            return true;
        }
        if (depth == mJobDepth)
            mParts.mJobClosed = true;
        return true;
    }

    bool characters(const QString &text) override
    {
        for (const OpenPart &part : qAsConst(mOpen))
            mParts.mParts[part.part].text += text;
        return true;
    }

    QString errorString() const override { return mStopped ? kStopped : QString(); }

private:
    struct OpenPart
    {
        int part;
        int depth;
    };

    JobParts::Place here() const { return placeOf(mLocator); }
    int newPart()
    {
        JobParts::Part part;
        part.start = here();
        mParts.mParts.append(part);
        return mParts.mParts.size() - 1;
    }
    int open()
    {
        const int part = newPart();
        mOpen.append(OpenPart{part, mDepth});
        return part;
    }
    void close(int part)
    {
        mParts.mParts[part].end = here();
        mParts.mParts[part].closed = true;
    }

    JobParts &mParts;
    const JobParts::Scope mScope;
    QXmlLocator *mLocator = nullptr;
    int mDepth = 0;
    int mJobDepth = -1;
    int mSettingsDepth = -1;
    bool mSettingsSeen = false;
    int mSectionDepth = -1;
    int mSection = -1;
    QVector<OpenPart> mOpen;
    bool mStopped = false;
};

// Notes the elements of one name that stand right inside the document element.
class TopElementsHandler : public QXmlDefaultHandler
{
public:
    TopElementsHandler(JobParts &parts, const QString &name, const QString &attribute, bool anyDepth)
        : mParts(parts), mName(name), mAttribute(attribute), mAnyDepth(anyDepth)
    {
    }

    QStringList attributes;
    QStringList texts;

    void setDocumentLocator(QXmlLocator *locator) override { mLocator = locator; }

    bool startElement(const QString &, const QString &, const QString &qName, const QXmlAttributes &atts) override
    {
        ++mDepth;
        if (mInside < 0 && qName == mName && (mDepth == 2 || (mAnyDepth && mDepth > 1))) {
            mInside = mDepth;
            JobParts::Part part;
            part.start = here();
            mParts.mParts.append(part);
            attributes.append(mAttribute.isEmpty() ? QString() : atts.value(mAttribute));
            texts.append(QString());
        }
        return true;
    }

    bool characters(const QString &text) override
    {
        if (mInside >= 0)
            texts.last() += text;
        return true;
    }

    bool endElement(const QString &, const QString &, const QString &qName) override
    {
        if (mDepth-- == mInside && qName == mName) {
            mInside = -1;
            JobParts::Part &part = mParts.mParts.last();
            part.end = here();
            part.closed = true;
        }
        return true;
    }

private:
    JobParts::Place here() const { return placeOf(mLocator); }

    JobParts &mParts;
    const QString mName;
    const QString mAttribute;
    const bool mAnyDepth;
    QXmlLocator *mLocator = nullptr;
    int mDepth = 0;
    int mInside = -1;
};

namespace {

// A fragment (what lies between a section's tags) made one document.
QByteArray wrapped(const QByteArray &fragment)
{
    return "<F>" + fragment + "</F>";
}

} // namespace

bool JobParts::topElements(const QByteArray &fragment, const QString &name, const QString &attribute,
                           QVector<Element> *elements)
{
    return elementsOf(fragment, name, attribute, false, elements);
}

bool JobParts::allElements(const QByteArray &fragment, const QString &name, QVector<Element> *elements)
{
    return elementsOf(fragment, name, QString(), true, elements);
}

bool JobParts::elementsOf(const QByteArray &fragment, const QString &name, const QString &attribute, bool anyDepth,
                          QVector<Element> *elements)
{
    elements->clear();
    const QByteArray document = wrapped(fragment);
    JobParts parts;
    TopElementsHandler handler(parts, name, attribute, anyDepth);
    if (!ZAVXmlReader::read(&handler, document, ZAVXmlReader::saxOptions(false)))
        return false;
    parts.place(document);
    for (int i = 0; i < parts.mParts.size(); ++i) {
        bool ok = false;
        Element element;
        element.attribute = handler.attributes.at(i);
        element.text = handler.texts.at(i);
        element.bytes = parts.bytesOf(document, name, parts.mParts.at(i), &ok);
        if (!ok) {
            elements->clear();
            return false;
        }
        elements->append(element);
    }
    return true;
}

bool JobParts::readFragment(const QByteArray &fragment)
{
    return read(wrapped(fragment), SettingsOnly);
}

bool JobParts::read(const QByteArray &payload, Scope scope)
{
    *this = JobParts();
    JobPartsHandler handler(*this, scope);
    // Without namespace processing: the stylesheet's declarations are attributes that no bound on
    // bindings counts, and names are compared as written. Text of white space only is of no use
    // here (values are their bytes, or trimmed).
    ZAVXmlReader::Options options = ZAVXmlReader::saxOptions(false);
    options.whitespaceOnlyText = false;
    const ZAVXmlReader::Result result = ZAVXmlReader::read(&handler, payload, options);
    if (!result && !handler.stoppedAtSettingsEnd()) {
        mError = QStringLiteral("%1 (line %2, column %3)").arg(result.errorString).arg(result.line).arg(result.column);
        return false;
    }
    place(payload);

    for (auto it = mKeys.constBegin(); it != mKeys.constEnd(); ++it) {
        const Part &part = mParts.at(it.value());
        bool ok = false;
        QByteArray value = bytesOf(payload, it.key(), part, &ok);
        if (ok)
            decodeEntities(value);
        else
            value = part.text.toUtf8();
        mValues.insert(it.key(), value);
    }
    for (int index : qAsConst(mAttachmentParts)) {
        const Part &part = mParts.at(index);
        bool ok = false;
        QByteArray value = bytesOf(payload, kAttachment, part, &ok);
        if (ok)
            decodeEntities(value);
        else
            value = part.text.toUtf8();
        if (!value.isEmpty())
            mAttachments.append(value);
    }

    QStringList writeOut;
    for (auto it = mSectionParts.constBegin(); it != mSectionParts.constEnd(); ++it) {
        const Part &part = mParts.at(it.value());
        Section section;
        bool ok = false;
        // The images are written while the payload is there: not copied.
        section.bytes = bytesOf(payload, it.key(), part, &ok, it.key() == QLatin1String("IMAGES"));
        section.position = part.end.offset >= 0 ? part.end.offset : 0;
        if (!ok)
            writeOut.append(it.key());
        mSections.insert(it.key(), section);
    }
    if (!writeOut.isEmpty()) {
        // The bytes of these sections cannot be told from the reading: they are written out as
        // read (comments inside them are dropped).
        ZAVTelegramParts parts;
        for (const QString &name : qAsConst(writeOut))
            parts.take(name, ZAVTelegramParts::Content);
        parts.setNamespaceProcessing(false);
        ZAVXmlReader::read(&parts, payload, ZAVXmlReader::saxOptions(false));
        for (const QString &name : qAsConst(writeOut))
            mSections[name].bytes = parts.content(name);
    }
    return true;
}

// Finds the reading's lines and columns in the bytes, all in one walk: the parser counts a line
// feed, a carriage return and the pair of both as one line end, and every other character (a
// UTF-8 sequence, a byte that starts none, a reference that stands for a control character) as
// one column.
void JobParts::place(const QByteArray &payload)
{
    // Only the places the reader did not tell as bytes.
    QVector<Place *> places;
    for (Part &part : mParts) {
        if (part.start.offset < 0)
            places.append(&part.start);
        if (part.closed && part.end.offset < 0)
            places.append(&part.end);
    }
    if (places.isEmpty() || !eightBitDocument(payload))
        return;
    std::stable_sort(places.begin(), places.end(), [](const Place *a, const Place *b) {
        return a->line < b->line || (a->line == b->line && a->column < b->column);
    });
    const char *data = payload.constData();
    const int size = payload.size();
    int i = 0;
    if (size >= 3 && std::memcmp(data, "\xef\xbb\xbf", 3) == 0)
        i = 3;
    const bool bytePerCharacter = declaresOtherEncoding(payload);
    qint64 line = 1;
    qint64 column = 1;
    for (Place *place : qAsConst(places)) {
        while (i < size && (line < place->line || (line == place->line && column < place->column))) {
            // Eight characters at a time while they are ASCII and none of them needs a look.
            while (i + 8 <= size && (line < place->line || column + 8 <= place->column)) {
                quint64 word;
                std::memcpy(&word, data + i, 8);
                if (!plainAscii(word))
                    break;
                i += 8;
                column += 8;
            }
            if (i >= size || (line == place->line && column >= place->column))
                break;
            const char c = data[i];
            if (c == '\n') {
                ++line;
                column = 1;
                ++i;
            } else if (c == '\r') {
                ++line;
                column = 1;
                ++i;
                if (i < size && data[i] == '\n')
                    ++i;
            } else if (c == '&') {
                const int n = controlReferenceLength(data, i, size);
                i += n > 0 ? n : 1;
                ++column;
            } else {
                const int n = (uchar(c) < 0x80 || bytePerCharacter) ? 1 : utf8Length(data, i, size);
                i += n > 0 ? n : 1;
                ++column;
            }
        }
        place->offset = (line == place->line && column == place->column) ? i : -1;
    }
}

// The bytes between the part's tags, when the places found hold those tags.
QByteArray JobParts::bytesOf(const QByteArray &payload, const QString &name, const Part &part, bool *ok,
                             bool view) const
{
    *ok = false;
    if (!part.closed || part.start.offset < 0 || part.end.offset < 0)
        return QByteArray();
    const QByteArray tag = name.toUtf8();
    const char *data = payload.constData();
    const int size = payload.size();
    const int s = part.start.offset;
    const int e = part.end.offset;
    auto nameAt = [&](int at) {
        if (at + tag.size() >= size || std::memcmp(data + at, tag.constData(), size_t(tag.size())) != 0)
            return false;
        const char next = data[at + tag.size()];
        return next == '>' || next == '/' || isBlank(next);
    };
    if (data[s] != '<' || !nameAt(s + 1))
        return QByteArray();
    // The end of the start tag: the first '>' outside the attribute values.
    int gt = s + 1 + tag.size();
    for (char quote = 0; gt < size; ++gt) {
        const char c = data[gt];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (gt >= size)
        return QByteArray();
    if (e == s) {
        // One empty-element tag.
        *ok = data[gt - 1] == '/';
        return QByteArray();
    }
    if (e <= gt || data[e] != '<' || e + 1 >= size || data[e + 1] != '/' || !nameAt(e + 2))
        return QByteArray();
    *ok = true;
    if (view)
        return QByteArray::fromRawData(data + gt + 1, e - gt - 1);
    return payload.mid(gt + 1, e - gt - 1);
}

QByteArray JobParts::setting(const char *key) const
{
    return mValues.value(QString::fromLatin1(key));
}

JobParts::Section JobParts::section(const char *name) const
{
    return mSections.value(QString::fromLatin1(name));
}
