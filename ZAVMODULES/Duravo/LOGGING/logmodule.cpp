/*
 * Builds log lines from streamed values and hands the finished ones to LogFileThread. A line lives
 * in a Stream record shared by the copies of a LogModule: the insertion operators append to it,
 * and the release of the last copy formats the head and tail and queues the line. Records and the
 * time stamp cache are kept per thread, so building a line takes no lock here. Qt's own messages
 * enter by the same route through a message handler, which a per-thread flag switches off while a
 * line is being finished. init installs that handler and takes the level and limits from the
 * writer; deInit puts the former handler back and ends with the writer.
 */
#include "logmodule.h"

#include "logfilethread.h"
#include "zavclock.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QThread>
#include <QTransform>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

// Holds until init replaces it with the value the writer returns.
std::atomic<int> LogModule::mCurrentLevel{WARNING};
// Serves as the default handed to the writer in init, which may change it through the reference.
std::atomic<int> LogModule::mCurrentMaxFileAge{5};
std::atomic<bool> LogModule::mLogGUIToConsole{false};
std::atomic<bool> LogModule::mLogWithPID{false};
std::atomic<bool> LogModule::mQtMsgHandlerInstalled{false};

namespace {

// Per-thread guard: -1 while the thread has never made a line, 1 while it finishes one. Qt
// messages raised while a line is written (by the file system, say) are not logged again.
thread_local int tQtMsgHandlerDisabled = -1;

// The handler that was in place before init; deInit reinstalls it.
QtMessageHandler sPreviousHandler = nullptr;

} // namespace

// The line record. The text is kept in UTF-8 as it is streamed, so that finishing a line copies
// bytes instead of converting the whole line; records are reused per thread, so a line costs no
// allocation once a thread has logged a few.
struct LogModule::Stream
{
    // Number of LogModule objects sharing the record. It is a plain int, so copies of one
    // LogModule have to stay on one thread.
    int ref = 1;
    LOGLEVEL type = WARNING;
    std::string buffer;     // the text streamed so far, UTF-8
    QString guiText;        // the same text as streamed, kept only for the log window
    QString module;
    // Off for a new line: values follow each other without blanks until space() is called.
    bool space = false;
    QString file;
    int line = 0;
    qint64 time = 0;        // local wall-clock milliseconds at creation
    bool toGui = false;
    char16_t pendingHigh = 0; // a high surrogate that may pair with the next streamed character

    // Records are reused, so a field added to Stream has to be reset here too, or it carries a
    // value over from the thread's previous line.
    void reset(LOGLEVEL t, const QString &m, const QString &f, int l, bool gui)
    {
        ref = 1;
        type = t;
        buffer.clear();
        guiText.clear();
        module = m;
        space = false;
        file = f;
        line = l;
        // The stamp is taken when the line is begun, so slow expressions streamed into it do not
        // shift its time.
        time = ZAVClock::currentLocalMsecs();
        toGui = gui;
        pendingHigh = 0;
    }
};

namespace {

// Kept buffers stay below this; a line longer than that gives its memory back.
constexpr size_t kKeptCapacity = 16 * 1024;

// One spare record per thread: a line finished in a thread leaves its record for the next one.
struct SpareStream
{
    LogModule::Stream *stream = nullptr;
    // Runs at thread end and frees the record that finish left behind.
    ~SpareStream()
    {
        delete stream;
        stream = nullptr;
    }
};
thread_local SpareStream tSpare;

// UTF-8 of UTF-16 text with the rules of QString::toUtf8, where an unpaired surrogate becomes
// '?'. A high surrogate at the end is left in `pending`, because the next item may begin with
// its low half: the line used to be converted as a whole.
void appendUtf16(std::string &out, const QChar *text, qsizetype size, char16_t &pending)
{
    qsizetype i = 0;
    // Example: one text ends with D83D and the next begins with DE00. Together they are U+1F600,
    // written here as F0 9F 98 80, and the loop below starts at index 1.
    if (pending) {
        if (size > 0 && text[0].isLowSurrogate()) {
            const uint code = QChar::surrogateToUcs4(pending, text[0].unicode());
            out += char(0xf0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3f));
            out += char(0x80 | ((code >> 6) & 0x3f));
            out += char(0x80 | (code & 0x3f));
            i = 1;
        } else if (size > 0) {
            out += '?';
        } else {
            // An empty text decides nothing, so the high surrogate goes on waiting.
            return;
        }
        pending = 0;
    }
    const qsizetype first = i;
    // Plain ASCII runs are the common case.
    while (i < size && text[i].unicode() < 0x80)
        ++i;
    // The whole rest is ASCII, one byte per character, so the buffer grows once and is filled in
    // place.
    if (i == size) {
        const size_t at = out.size();
        out.resize(at + size_t(size - first));
        char *dst = &out[at];
        for (qsizetype k = first; k < size; ++k)
            *dst++ = char(text[k].unicode());
        return;
    }
    for (qsizetype k = first; k < i; ++k)
        out += char(text[k].unicode());
    for (; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Two bytes: U+00E4 gives C3 A4.
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else if (!QChar::isSurrogate(c)) {
            // Three bytes: U+20AC gives E2 82 AC.
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 == size) {
                // The last character is half a pair. Whoever calls this must carry `pending` into
                // the next call or write the '?' itself, as flushPending does.
                pending = c;
            } else if (text[i + 1].isLowSurrogate()) {
                const uint code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
                out += char(0xf0 | (code >> 18));
                out += char(0x80 | ((code >> 12) & 0x3f));
                out += char(0x80 | ((code >> 6) & 0x3f));
                out += char(0x80 | (code & 0x3f));
                // The low half was used up together with the high one.
                ++i;
            } else {
                out += '?';
            }
        } else {
            out += '?';
        }
    }
}

// Has to run before anything is appended that does not come through appendUtf16, and once at the
// end of the line. Otherwise the '?' for a lone high surrogate would land behind later text or be
// lost.
void flushPending(LogModule::Stream *s)
{
    if (s->pendingHigh) {
        s->buffer += '?';
        s->pendingHigh = 0;
    }
}

// Text that is already ASCII (numbers, fixed words).
void putAscii(LogModule::Stream *s, const char *text, size_t size)
{
    flushPending(s);
    s->buffer.append(text, size);
    if (s->toGui)
        s->guiText += QLatin1String(text, int(size));
}

// Reads the bytes as Latin-1, so a byte from 0x80 up becomes two bytes of UTF-8: E4 turns into C3
// A4. UTF-8 text has to be streamed as QByteArray or QString instead, since here each of its bytes
// would count as a character.
void putLatin1(LogModule::Stream *s, QLatin1String text)
{
    flushPending(s);
    const char *p = text.data();
    const int size = text.size();
    int i = 0;
    while (i < size && uchar(p[i]) < 0x80)
        ++i;
    s->buffer.append(p, size_t(i));
    for (; i < size; ++i) {
        const uchar c = uchar(p[i]);
        if (c < 0x80) {
            s->buffer += char(c);
        } else {
            s->buffer += char(0xc0 | (c >> 6));
            s->buffer += char(0x80 | (c & 0x3f));
        }
    }
    if (s->toGui)
        s->guiText += text;
}

// The window text gets the UTF-16 unchanged, so a pair split over two items joins there by itself.
void putText(LogModule::Stream *s, QStringView text)
{
    appendUtf16(s->buffer, text.data(), text.size(), s->pendingHigh);
    if (s->toGui)
        s->guiText += text;
}

// Digits are produced from the last to the first, filling the array from its end. The do loop
// makes zero come out as "0", and 24 bytes hold the 20 digits of the largest 64-bit value plus a
// sign.
template<typename T>
void putUnsigned(LogModule::Stream *s, T v, bool negative = false)
{
    char digits[24];
    char *end = digits + sizeof digits;
    char *p = end;
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    putAscii(s, p, size_t(end - p));
}

// The magnitude is formed in unsigned arithmetic because negating the smallest qlonglong would
// overflow; it comes out as 9223372036854775808 with the minus sign added.
void putSigned(LogModule::Stream *s, qlonglong v)
{
    if (v < 0)
        putUnsigned(s, qulonglong(0) - qulonglong(v), true);
    else
        putUnsigned(s, qulonglong(v));
}

// Six significant digits in the shorter of fixed and scientific form.
void putDouble(LogModule::Stream *s, double v)
{
    putText(s, QString::number(v, 'g', 6));
}

// Expects 0 to 99 and writes two characters without a terminating NUL.
void appendTwo(char *out, int v)
{
    out[0] = char('0' + v / 10);
    out[1] = char('0' + v % 10);
}

// "yyyy-MM-dd hh:mm:ss,zzz" of a local wall-clock reading. Everything before the comma changes once
// a second and is kept per thread; the date formatter was the most expensive step of a line.
// Returns the length written into out (at least 23 bytes of room).
int formatTimeStamp(char *out, qint64 localMsecs)
{
    // No reading divided by 1000 can reach this value, so the first call in a thread fills the
    // cache.
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local char cached[32];
    thread_local int cachedLength = 0;
    // Rounds down for times before 1970 as well: -1 ms belongs to second -1, which leaves 999 as
    // its milliseconds. Plain division would give second 0 and a negative rest.
    const qint64 second = localMsecs >= 0 ? localMsecs / 1000 : -((-localMsecs + 999) / 1000);
    if (second != cachedSecond) {
        // Rounded down in the same way, so secondOfDay stays within 0 to 86399: second -1 is day
        // -1, 23:59:59.
        const qint64 day = second >= 0 ? second / 86400 : -((-second + 86399) / 86400);
        const int secondOfDay = int(second - day * 86400);
        // 2440588 is the Julian day of 1970-01-01, the day counted as 0 here.
        const QDate date = QDate::fromJulianDay(day + 2440588);
        QByteArray text;
        const int year = date.year();
        if (year >= 0 && year <= 9999) {
            char y[4];
            appendTwo(y, year / 100);
            appendTwo(y + 2, year % 100);
            text = QByteArray(y, 4);
        } else {
            // Years outside four digits are written at their natural length, which is why the
            // length is cached along with the text.
            text = QByteArray::number(year);
        }
        char rest[16];
        rest[0] = '-';
        appendTwo(rest + 1, date.month());
        rest[3] = '-';
        appendTwo(rest + 4, date.day());
        rest[6] = ' ';
        appendTwo(rest + 7, secondOfDay / 3600);
        rest[9] = ':';
        appendTwo(rest + 10, secondOfDay / 60 % 60);
        rest[12] = ':';
        appendTwo(rest + 13, secondOfDay % 60);
        rest[15] = ',';
        text.append(rest, 16);
        cachedLength = qMin(text.size(), int(sizeof cached));
        std::memcpy(cached, text.constData(), size_t(cachedLength));
        cachedSecond = second;
    }
    std::memcpy(out, cached, size_t(cachedLength));
    // Between 0 and 999, as `second` was rounded down; 86399999 ms gives 23:59:59 and 999.
    const int ms = int(localMsecs - second * 1000);
    out[cachedLength] = char('0' + ms / 100);
    appendTwo(out + cachedLength + 1, ms % 100);
    return cachedLength + 3;
}

// Each text is exactly seven characters long, padded with blanks: finish copies seven bytes
// without looking at the length, and the columns of the file line up.
const char *levelTagText(int level)
{
    switch (level) {
    case NOTICE: return "NOTICE ";
    case FATAL: return "FATAL  ";
    case ERROR: return "ERROR  ";
    case WARNING: return "WARNING";
    case INFO: return "INFO   ";
    case DEBUG: return "DEBUG  ";
    default: return "UNDEF  ";
    }
}

// Appends values to a line's text the way a text stream would write them, without the cost of
// a stream object per line.
class Out
{
public:
    // Puts no blanks between items, so a value made of several parts stays together and LogModule
    // adds at most one blank behind the whole.
    explicit Out(LogModule::Stream *stream) : s(stream) {}
    Out &operator<<(const char *v) { putLatin1(s, QLatin1String(v)); return *this; }
    Out &operator<<(char v) { putLatin1(s, QLatin1String(&v, 1)); return *this; }
    Out &operator<<(QChar v) { putText(s, QStringView(&v, 1)); return *this; }
    Out &operator<<(const QString &v) { putText(s, v); return *this; }
    Out &operator<<(QLatin1String v) { putLatin1(s, v); return *this; }
    Out &operator<<(int v) { putSigned(s, v); return *this; }
    Out &operator<<(uint v) { putUnsigned(s, v); return *this; }
    Out &operator<<(qlonglong v) { putSigned(s, v); return *this; }
    Out &operator<<(qulonglong v) { putUnsigned(s, v); return *this; }
    Out &operator<<(double v) { putDouble(s, v); return *this; }

private:
    LogModule::Stream *s;
};

} // namespace

// Takes the thread's spare record if there is one. While one line is open, a second one begun in
// the same thread finds none and allocates its own. The level is stored but not compared with the
// current one, so filtering is up to the caller.
LogModule::LogModule(LOGLEVEL level, const QString &module, const QString &file, int line, bool toGui)
{
    if (tSpare.stream) {
        stream = tSpare.stream;
        tSpare.stream = nullptr;
    } else {
        stream = new Stream;
    }
    stream->reset(level, module, file, line, toGui);
    // From its first line on, the thread's Qt messages are logged too; a value of 1, set while a
    // line is being finished, is left alone.
    if (tQtMsgHandlerDisabled < 0)
        tQtMsgHandlerDisabled = 0;
}

// Shares the record, so text streamed into either copy ends up in the same line.
LogModule::LogModule(const LogModule &other) : stream(other.stream)
{
    ++stream->ref;
}

LogModule &LogModule::operator=(const LogModule &other)
{
    if (this != &other && stream != other.stream) {
        // The new record is counted before the old one is released. If this object was the last
        // holder of its old record, that line is finished here.
        ++other.stream->ref;
        release();
        stream = other.stream;
    }
    return *this;
}

LogModule::~LogModule()
{
    release();
}

// The last holder ends the line; for an unnamed LogModule that is the end of the full expression.
void LogModule::release()
{
    if (--stream->ref == 0)
        finish(stream);
}

QString LogModule::levelTag(int level)
{
    return QLatin1String(levelTagText(level));
}

// Makes "yyyy-MM-dd hh:mm:ss,zzz|WARNING|text | file: main.cpp(12)" out of the record, queues it
// and keeps or frees the record. The caller must not touch the record afterwards.
void LogModule::finish(Stream *s)
{
    // Set before the writer is called, so that a Qt message raised on the way does not start
    // another line from inside this one.
    tQtMsgHandlerDisabled = 1;
    flushPending(s);
    LogFileThread *writer = LogFileThread::getInstance();
    // The window gets the message even if the writer is not ready for file lines. Levels outside
    // FATAL to DEBUG, such as NOTICE, go to the file alone.
    if (s->toGui && writer && s->type >= FATAL && s->type <= DEBUG) {
        // The window shows the time of finishing, whereas the file line carries the time of
        // creation.
        const QDateTime now = ZAVClock::currentDateTime();
        writer->append(static_cast<LogMessage::MsgType>(s->type), s->guiText, now, s->module, s->file, s->line);
    }
    if (writer && writer->isReady()) {
        char head[48];
        int headLength = formatTimeStamp(head, s->time);
        // The head needs 32 bytes for a four-digit year: 23 for the stamp, 7 for the level and two
        // bars.
        head[headLength++] = '|';
        std::memcpy(head + headLength, levelTagText(s->type), 7);
        headLength += 7;
        head[headLength++] = '|';

        // " | file: <name>(<line>)\n"
        thread_local std::string tail;
        tail.assign(" | file: ");
        const QStringView file(s->file);
        // Ends just behind the last slash of either kind, so "a/b\\c.cpp" gives "c.cpp"; without a
        // slash it reaches 0 and the whole name is used.
        qsizetype slash = file.size();
        while (slash > 0 && file[slash - 1] != QLatin1Char('/') && file[slash - 1] != QLatin1Char('\\'))
            --slash;
        // The file name has its own pending surrogate, separate from that of the line's text.
        char16_t noPending = 0;
        appendUtf16(tail, file.data() + slash, file.size() - slash, noPending);
        if (noPending)
            tail += '?';
        tail += '(';
        char digits[24];
        char *end = digits + sizeof digits;
        char *p = end;
        // Widened before negation, so the smallest int is handled as well.
        qulonglong v = s->line < 0 ? qulonglong(0) - qulonglong(qlonglong(s->line)) : qulonglong(s->line);
        do {
            *--p = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (s->line < 0)
            *--p = '-';
        tail.append(p, size_t(end - p));
        tail += ")\n";

        // The spans point into local and per-thread memory; that is enough because writeLine
        // copies them before it returns.
        const LogFileThread::Span spans[3] = {{head, headLength},
                                                {s->buffer.data(), int(s->buffer.size())},
                                                {tail.data(), int(tail.size())}};
        writer->writeLine(s->module, spans, 3);
        // The console repeats lines meant for the window, and those that were handed to the file
        // as well, since this stands inside the isReady() branch.
        if (s->toGui && mLogGUIToConsole.load(std::memory_order_relaxed)) {
            const QString line = QString::fromUtf8(head, headLength) + s->guiText
                + QString::fromUtf8(tail.data(), int(tail.size()));
            const QByteArray local = line.toLocal8Bit();
            std::fwrite(local.constData(), 1, size_t(local.size()), stdout);
            std::fflush(stdout);
        }
    }
    // Leave the record for the next line of this thread.
    s->module.clear();
    s->file.clear();
    // clear() would keep the memory; swapping with an empty string releases it, so one huge line
    // does not hold its size for the life of the thread.
    if (s->buffer.capacity() > kKeptCapacity)
        std::string().swap(s->buffer);
    if (s->guiText.capacity() > int(kKeptCapacity))
        s->guiText = QString();
    // One spare is kept. When two lines were open at once, the first to finish fills the place and
    // the other record is freed.
    if (!tSpare.stream)
        tSpare.stream = s;
    else
        delete s;
    tQtMsgHandlerDisabled = 0;
}

// Writes a blank at once and one after every later value: space() << 1 << 2 gives " 1 2 ".
LogModule &LogModule::space()
{
    stream->space = true;
    Out(stream) << ' ';
    return *this;
}

// Stops further blanks; one already written behind the last value stays.
LogModule &LogModule::nospace()
{
    stream->space = false;
    return *this;
}

// Goes through putLatin1, so a high surrogate at the end of a value becomes '?' before the blank.
// Halves split over two strings therefore join when spacing is off.
LogModule &LogModule::maybeSpace()
{
    if (stream->space)
        Out(stream) << ' ';
    return *this;
}

LogModule &LogModule::operator<<(bool v)
{
    Out(stream) << (v ? "true" : "false");
    return maybeSpace();
}

LogModule &LogModule::operator<<(QChar v)
{
    Out(stream) << '\'' << v << '\'';
    return maybeSpace();
}

// The byte is read as Latin-1 and set in quotes.
LogModule &LogModule::operator<<(char v)
{
    Out(stream) << '\'' << QChar::fromLatin1(v) << '\'';
    return maybeSpace();
}

LogModule &LogModule::operator<<(short v) { Out(stream) << int(v); return maybeSpace(); }
LogModule &LogModule::operator<<(unsigned short v) { Out(stream) << uint(v); return maybeSpace(); }
LogModule &LogModule::operator<<(int v) { Out(stream) << v; return maybeSpace(); }
LogModule &LogModule::operator<<(unsigned int v) { Out(stream) << v; return maybeSpace(); }
// Out has no overload for long, and the call would be ambiguous without the cast; 64 bits hold it
// on every platform.
LogModule &LogModule::operator<<(long v) { Out(stream) << qlonglong(v); return maybeSpace(); }
LogModule &LogModule::operator<<(unsigned long v) { Out(stream) << qulonglong(v); return maybeSpace(); }
LogModule &LogModule::operator<<(long long v) { Out(stream) << qlonglong(v); return maybeSpace(); }
LogModule &LogModule::operator<<(unsigned long long v) { Out(stream) << qulonglong(v); return maybeSpace(); }
// Widening adds digits beyond float precision, which the six significant digits hide: 0.1f is
// written as 0.1.
LogModule &LogModule::operator<<(float v) { Out(stream) << double(v); return maybeSpace(); }
LogModule &LogModule::operator<<(double v) { Out(stream) << v; return maybeSpace(); }

// A null pointer is written as empty text.
LogModule &LogModule::operator<<(const char *v)
{
    Out(stream) << QLatin1String(v ? v : "");
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QString &v) { Out(stream) << v; return maybeSpace(); }
LogModule &LogModule::operator<<(const QLatin1String &v) { Out(stream) << v; return maybeSpace(); }

// Unlike const char *, the bytes C3 A4 come out as one character here. An array holding "abc", a
// NUL and "def" is logged as abc.
LogModule &LogModule::operator<<(const QByteArray &v)
{
    // Read as UTF-8 up to the first NUL byte; plain ASCII is copied as it is.
    const int size = int(qstrnlen(v.constData(), uint(v.size())));
    const char *data = v.constData();
    int i = 0;
    while (i < size && uchar(data[i]) < 0x80)
        ++i;
    if (i == size)
        putAscii(stream, data, size_t(size));
    else
        Out(stream) << QString::fromUtf8(data, size);
    return maybeSpace();
}

// Lower-case hexadecimal without leading zeros; null gives 0x0.
LogModule &LogModule::operator<<(const void *v)
{
    Out(stream) << "0x" << QString::number(quintptr(v), 16);
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QPoint &v)
{
    Out(stream) << "QPoint(" << v.x() << '/' << v.y() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QPointF &v)
{
    Out(stream) << "QPointF(" << v.x() << '/' << v.y() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QSize &v)
{
    Out(stream) << "QSize(" << v.width() << '/' << v.height() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QSizeF &v)
{
    Out(stream) << "QSizeF(" << v.width() << '/' << v.height() << ')';
    return maybeSpace();
}

// Corners first, then height before width. QRect's right and bottom are the last pixels inside: a
// 10 wide and 20 high rectangle at 0,0 gives QRect(0/0/9/19/20x10).
LogModule &LogModule::operator<<(const QRect &v)
{
    Out(stream) << "QRect(" << v.left() << '/' << v.top() << '/' << v.right() << '/' << v.bottom() << '/'
               << v.height() << 'x' << v.width() << ')';
    return maybeSpace();
}

// The far corner is computed as position plus size, so the same rectangle gives
// QRectF(0/0/10/20/20x10), one more than the integer form.
LogModule &LogModule::operator<<(const QRectF &v)
{
    Out(stream) << "QRectF(" << v.x() << '/' << v.y() << '/' << v.x() + v.width() << '/' << v.y() + v.height()
               << '/' << v.height() << 'x' << v.width() << ')';
    return maybeSpace();
}

// Written row by row; dx and dy are the first two elements of the third row. The identity gives
// QTransform(1 0 0 / 0 1 0 / 0 0 1).
LogModule &LogModule::operator<<(const QTransform &m)
{
    Out(stream) << "QTransform(" << m.m11() << ' ' << m.m12() << ' ' << m.m13() << " / " << m.m21() << ' '
               << m.m22() << ' ' << m.m23() << " / " << m.dx() << ' ' << m.dy() << ' ' << m.m33() << ')';
    return maybeSpace();
}

// A font sized in points reports -1 pixels and the other way round, so one of the two numbers is
// normally -1.
LogModule &LogModule::operator<<(const QFont &f)
{
    Out(stream) << "QFont(" << f.family() << ", " << f.pointSize() << "pt, " << f.pixelSize() << "px)";
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QColor &c)
{
    Out(stream) << "QColor(alpha=" << c.alpha() << ", red=" << c.red() << ", green=" << c.green()
               << ", blue=" << c.blue() << ')';
    return maybeSpace();
}

// The order of the entries is that of the hash and may differ from run to run. Values that
// QVariant cannot turn into a string appear empty, as in (key|).
LogModule &LogModule::operator<<(const QHash<QString, QVariant> &h)
{
    Out(stream) << "QVariantHash[";
    bool first = true;
    for (auto it = h.constBegin(); it != h.constEnd(); ++it) {
        if (!first)
            Out(stream) << ',';
        first = false;
        Out(stream) << '(' << it.key() << '|' << it.value().toString() << ')';
    }
    Out(stream) << ']';
    return maybeSpace();
}

int LogModule::getCurrentLevel() { return mCurrentLevel.load(); }
// Replaced again by the next init. In this code the level is compared in myMessageOutput.
void LogModule::setCurrentLevel(LOGLEVEL level) { mCurrentLevel.store(level); }
int LogModule::getCurrentMaxFileAge() { return mCurrentMaxFileAge.load(); }
void LogModule::setCurrentMaxFileAge(int days) { mCurrentMaxFileAge.store(days); }
bool LogModule::getLogWithPID() { return mLogWithPID.load(); }
void LogModule::setLogWithPID(bool on) { mLogWithPID.store(on); }

// The process number is right-aligned to five places: 1234 gives " 1234| ". With the option off a
// single blank is returned.
QString LogModule::getPidString()
{
    if (!mLogWithPID.load())
        return QStringLiteral(" ");
    return QStringLiteral("%1| ").arg(QCoreApplication::applicationPid(), 5, 10, QLatin1Char(' '));
}

// May be called again to take new parameters. Without a writer, at process exit, it returns with
// the level and age unchanged.
void LogModule::init(QHash<QString, QVariant> params, bool unused)
{
    // Both types must be known to the meta-type system for signals carrying them to be queued
    // between threads.
    qRegisterMetaType<LogMessage::MsgType>("LogMessage::MsgType");
    qRegisterMetaType<LogMessage>("LogMessage");

    // On a repeated call the former handler is put back first; otherwise sPreviousHandler would
    // end up holding myMessageOutput itself and deInit could not remove it.
    if (mQtMsgHandlerInstalled.load())
        qInstallMessageHandler(sPreviousHandler);
    sPreviousHandler = qInstallMessageHandler(&LogModule::myMessageOutput);
    mQtMsgHandlerInstalled.store(true);

    LogFileThread *writer = LogFileThread::getInstance();
    if (!writer)
        return;
    // The writer queues lines from its creation on; only a thread that has not come up yet is
    // waited for (bounded).
    QElapsedTimer waited;
    waited.start();
    // Gives up after five seconds, or at once if the thread has already ended. Events are
    // processed meanwhile, so handlers of the calling thread may run inside init.
    while (!writer->isRunning() && !writer->isFinished() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    int age = mCurrentMaxFileAge.load();
    // The writer's return value becomes the current level, and `age` comes back with the limit it
    // settled on.
    mCurrentLevel.store(writer->init(params, age, unused));
    mCurrentMaxFileAge.store(age);
    mLogGUIToConsole.store(params.value(QStringLiteral("LogGUIToConsole"), false).toBool());
}

void LogModule::deInit(bool wait)
{
    // The exchange makes a second call skip this part, so a handler installed by others in the
    // meantime is not replaced.
    if (mQtMsgHandlerInstalled.exchange(false)) {
        qInstallMessageHandler(sPreviousHandler);
        sPreviousHandler = nullptr;
    }
    if (LogFileThread *writer = LogFileThread::getInstance())
        writer->deInit(wait);
}

// Receives Qt's messages in whichever thread raises them. They are not passed on to the former
// handler, and those from threads that have not made a line yet are dropped.
void LogModule::myMessageOutput(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (tQtMsgHandlerDisabled != 0)
        return;
    LOGLEVEL level = DEBUG;
    switch (type) {
    case QtWarningMsg: level = WARNING; break;
    case QtCriticalMsg: level = ERROR; break;
    case QtFatalMsg: level = FATAL; break;
    // QtInfoMsg falls in here with QtDebugMsg, so Qt's information messages appear at level DEBUG.
    default: level = DEBUG; break;
    }
    // Lower numbers are more severe: at WARNING (2), Qt's warnings, critical and fatal messages
    // pass and DEBUG (4) does not. The temporary LogModule ends its line with this statement, and
    // toGui is false, so neither window nor console gets it.
    if (mCurrentLevel.load() >= level)
        zavGlobalLogInternal(level, QStringLiteral("DURAVO"), QStringLiteral(__FILE__), __LINE__, false)
            << QStringLiteral("Qt: ") << message;
}

// The line is queued when the returned object and its copies are gone; keeping it in a variable
// delays the line until that variable's scope ends.
LogModule zavGlobalLogInternal(LOGLEVEL level, const QString &module, const QString &file, const int &line,
                               bool toGui)
{
    return LogModule(level, module, file, line, toGui);
}
