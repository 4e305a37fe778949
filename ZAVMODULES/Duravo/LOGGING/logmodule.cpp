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

std::atomic<int> LogModule::mCurrentLevel{WARNING};
std::atomic<int> LogModule::mCurrentMaxFileAge{5};
std::atomic<bool> LogModule::mLogGUIToConsole{false};
std::atomic<bool> LogModule::mLogWithPID{false};
std::atomic<bool> LogModule::mQtMsgHandlerInstalled{false};

namespace {

// Per-thread guard: -1 while the thread has never made a line, 1 while it finishes one. Qt
// messages raised while a line is written (by the file system, say) are not logged again.
thread_local int tQtMsgHandlerDisabled = -1;

QtMessageHandler sPreviousHandler = nullptr;

} // namespace

LogModule::Stream::Stream(LOGLEVEL t, const QString &m, const QString &f, int l, bool gui)
    : type(t), module(m), file(f), line(l), time(ZAVClock::currentDateTime()), toGui(gui)
{
}

namespace {

// Appends values to a line's text the way a text stream would write them, without the cost of
// a stream object per line.
class Out
{
public:
    explicit Out(QString &buffer) : b(buffer) {}
    Out &operator<<(const char *v) { b += QLatin1String(v); return *this; }
    Out &operator<<(char v) { b += QLatin1Char(v); return *this; }
    Out &operator<<(QChar v) { b += v; return *this; }
    Out &operator<<(const QString &v) { b += v; return *this; }
    Out &operator<<(QLatin1String v) { b += v; return *this; }
    Out &operator<<(int v) { b += QString::number(v); return *this; }
    Out &operator<<(uint v) { b += QString::number(v); return *this; }
    Out &operator<<(qlonglong v) { b += QString::number(v); return *this; }
    Out &operator<<(qulonglong v) { b += QString::number(v); return *this; }
    // Six significant digits in the shorter of fixed and scientific form.
    Out &operator<<(double v) { b += QString::number(v, 'g', 6); return *this; }

private:
    QString &b;
};

void appendTwo(QString &out, int v)
{
    out += QLatin1Char(char('0' + v / 10));
    out += QLatin1Char(char('0' + v % 10));
}

// "yyyy-MM-dd hh:mm:ss,zzz" without going through the date formatter, which is the most
// expensive step of a line.
void appendTimeStamp(QString &out, const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    const int year = d.year();
    if (year >= 0 && year <= 9999) {
        appendTwo(out, year / 100);
        appendTwo(out, year % 100);
    } else {
        out += QString::number(year);
    }
    out += QLatin1Char('-');
    appendTwo(out, d.month());
    out += QLatin1Char('-');
    appendTwo(out, d.day());
    out += QLatin1Char(' ');
    appendTwo(out, t.hour());
    out += QLatin1Char(':');
    appendTwo(out, t.minute());
    out += QLatin1Char(':');
    appendTwo(out, t.second());
    out += QLatin1Char(',');
    const int ms = t.msec();
    out += QLatin1Char(char('0' + ms / 100));
    appendTwo(out, ms % 100);
}

} // namespace

LogModule::LogModule(LOGLEVEL level, const QString &module, const QString &file, int line, bool toGui)
    : stream(new Stream(level, module, file, line, toGui))
{
    if (tQtMsgHandlerDisabled < 0)
        tQtMsgHandlerDisabled = 0;
}

LogModule::LogModule(const LogModule &other) : stream(other.stream)
{
    ++stream->ref;
}

LogModule &LogModule::operator=(const LogModule &other)
{
    if (this != &other && stream != other.stream) {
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

void LogModule::release()
{
    if (--stream->ref == 0)
        finish(stream);
}

QString LogModule::levelTag(int level)
{
    switch (level) {
    case NOTICE: return QStringLiteral("NOTICE ");
    case FATAL: return QStringLiteral("FATAL  ");
    case ERROR: return QStringLiteral("ERROR  ");
    case WARNING: return QStringLiteral("WARNING");
    case INFO: return QStringLiteral("INFO   ");
    case DEBUG: return QStringLiteral("DEBUG  ");
    default: return QStringLiteral("UNDEF  ");
    }
}

void LogModule::finish(Stream *s)
{
    tQtMsgHandlerDisabled = 1;
    LogFileThread *writer = LogFileThread::getInstance();
    if (s->toGui && writer && s->type >= FATAL && s->type <= DEBUG) {
        const QDateTime now = ZAVClock::currentDateTime();
        writer->append(static_cast<LogMessage::MsgType>(s->type), s->buffer, now, s->module, s->file, s->line);
    }
    if (writer && writer->isReady()) {
        QString text;
        text.reserve(s->buffer.size() + s->file.size() + 64);
        appendTimeStamp(text, s->time);
        text += QLatin1Char('|');
        text += levelTag(s->type);
        text += QLatin1Char('|');
        text += s->buffer;
        text += QLatin1String(" | file: ");
        const int slash = qMax(s->file.lastIndexOf(QLatin1Char('/')), s->file.lastIndexOf(QLatin1Char('\\')));
        text += QStringView(s->file).mid(slash + 1);
        text += QLatin1Char('(');
        text += QString::number(s->line);
        text += QLatin1String(")\n");
        writer->writeData(s->module, text.toUtf8());
        if (s->toGui && mLogGUIToConsole.load(std::memory_order_relaxed)) {
            const QByteArray local = text.toLocal8Bit();
            std::fwrite(local.constData(), 1, size_t(local.size()), stdout);
            std::fflush(stdout);
        }
    }
    delete s;
    tQtMsgHandlerDisabled = 0;
}

LogModule &LogModule::space()
{
    stream->space = true;
    Out(stream->buffer) << ' ';
    return *this;
}

LogModule &LogModule::nospace()
{
    stream->space = false;
    return *this;
}

LogModule &LogModule::maybeSpace()
{
    if (stream->space)
        Out(stream->buffer) << ' ';
    return *this;
}

LogModule &LogModule::operator<<(bool v)
{
    Out(stream->buffer) << (v ? "true" : "false");
    return maybeSpace();
}

LogModule &LogModule::operator<<(QChar v)
{
    Out(stream->buffer) << '\'' << v << '\'';
    return maybeSpace();
}

LogModule &LogModule::operator<<(char v)
{
    Out(stream->buffer) << '\'' << QChar::fromLatin1(v) << '\'';
    return maybeSpace();
}

LogModule &LogModule::operator<<(short v) { Out(stream->buffer) << int(v); return maybeSpace(); }
LogModule &LogModule::operator<<(unsigned short v) { Out(stream->buffer) << uint(v); return maybeSpace(); }
LogModule &LogModule::operator<<(int v) { Out(stream->buffer) << v; return maybeSpace(); }
LogModule &LogModule::operator<<(unsigned int v) { Out(stream->buffer) << v; return maybeSpace(); }
LogModule &LogModule::operator<<(long v) { Out(stream->buffer) << qlonglong(v); return maybeSpace(); }
LogModule &LogModule::operator<<(unsigned long v) { Out(stream->buffer) << qulonglong(v); return maybeSpace(); }
LogModule &LogModule::operator<<(long long v) { Out(stream->buffer) << qlonglong(v); return maybeSpace(); }
LogModule &LogModule::operator<<(unsigned long long v) { Out(stream->buffer) << qulonglong(v); return maybeSpace(); }
LogModule &LogModule::operator<<(float v) { Out(stream->buffer) << double(v); return maybeSpace(); }
LogModule &LogModule::operator<<(double v) { Out(stream->buffer) << v; return maybeSpace(); }

LogModule &LogModule::operator<<(const char *v)
{
    Out(stream->buffer) << QLatin1String(v ? v : "");
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QString &v) { Out(stream->buffer) << v; return maybeSpace(); }
LogModule &LogModule::operator<<(const QLatin1String &v) { Out(stream->buffer) << v; return maybeSpace(); }

LogModule &LogModule::operator<<(const QByteArray &v)
{
    Out(stream->buffer) << QString::fromUtf8(v);
    return maybeSpace();
}

LogModule &LogModule::operator<<(const void *v)
{
    Out(stream->buffer) << "0x" << QString::number(quintptr(v), 16);
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QPoint &v)
{
    Out(stream->buffer) << "QPoint(" << v.x() << '/' << v.y() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QPointF &v)
{
    Out(stream->buffer) << "QPointF(" << v.x() << '/' << v.y() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QSize &v)
{
    Out(stream->buffer) << "QSize(" << v.width() << '/' << v.height() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QSizeF &v)
{
    Out(stream->buffer) << "QSizeF(" << v.width() << '/' << v.height() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QRect &v)
{
    Out(stream->buffer) << "QRect(" << v.left() << '/' << v.top() << '/' << v.right() << '/' << v.bottom() << '/'
               << v.height() << 'x' << v.width() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QRectF &v)
{
    Out(stream->buffer) << "QRectF(" << v.x() << '/' << v.y() << '/' << v.x() + v.width() << '/' << v.y() + v.height()
               << '/' << v.height() << 'x' << v.width() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QTransform &m)
{
    Out(stream->buffer) << "QTransform(" << m.m11() << ' ' << m.m12() << ' ' << m.m13() << " / " << m.m21() << ' '
               << m.m22() << ' ' << m.m23() << " / " << m.dx() << ' ' << m.dy() << ' ' << m.m33() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QFont &f)
{
    Out(stream->buffer) << "QFont(" << f.family() << ", " << f.pointSize() << "pt, " << f.pixelSize() << "px)";
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QColor &c)
{
    Out(stream->buffer) << "QColor(alpha=" << c.alpha() << ", red=" << c.red() << ", green=" << c.green()
               << ", blue=" << c.blue() << ')';
    return maybeSpace();
}

LogModule &LogModule::operator<<(const QHash<QString, QVariant> &h)
{
    Out(stream->buffer) << "QVariantHash[";
    bool first = true;
    for (auto it = h.constBegin(); it != h.constEnd(); ++it) {
        if (!first)
            Out(stream->buffer) << ',';
        first = false;
        Out(stream->buffer) << '(' << it.key() << '|' << it.value().toString() << ')';
    }
    Out(stream->buffer) << ']';
    return maybeSpace();
}

int LogModule::getCurrentLevel() { return mCurrentLevel.load(); }
void LogModule::setCurrentLevel(LOGLEVEL level) { mCurrentLevel.store(level); }
int LogModule::getCurrentMaxFileAge() { return mCurrentMaxFileAge.load(); }
void LogModule::setCurrentMaxFileAge(int days) { mCurrentMaxFileAge.store(days); }
bool LogModule::getLogWithPID() { return mLogWithPID.load(); }
void LogModule::setLogWithPID(bool on) { mLogWithPID.store(on); }

QString LogModule::getPidString()
{
    if (!mLogWithPID.load())
        return QStringLiteral(" ");
    return QStringLiteral("%1| ").arg(QCoreApplication::applicationPid(), 5, 10, QLatin1Char(' '));
}

void LogModule::init(QHash<QString, QVariant> params, bool unused)
{
    qRegisterMetaType<LogMessage::MsgType>("LogMessage::MsgType");
    qRegisterMetaType<LogMessage>("LogMessage");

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
    while (!writer->isRunning() && !writer->isFinished() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    int age = mCurrentMaxFileAge.load();
    mCurrentLevel.store(writer->init(params, age, unused));
    mCurrentMaxFileAge.store(age);
    mLogGUIToConsole.store(params.value(QStringLiteral("LogGUIToConsole"), false).toBool());
}

void LogModule::deInit(bool wait)
{
    if (mQtMsgHandlerInstalled.exchange(false)) {
        qInstallMessageHandler(sPreviousHandler);
        sPreviousHandler = nullptr;
    }
    if (LogFileThread *writer = LogFileThread::getInstance())
        writer->deInit(wait);
}

void LogModule::myMessageOutput(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (tQtMsgHandlerDisabled != 0)
        return;
    LOGLEVEL level = DEBUG;
    switch (type) {
    case QtWarningMsg: level = WARNING; break;
    case QtCriticalMsg: level = ERROR; break;
    case QtFatalMsg: level = FATAL; break;
    default: level = DEBUG; break;
    }
    if (mCurrentLevel.load() >= level)
        zavGlobalLogInternal(level, QStringLiteral("DURAVO"), QStringLiteral(__FILE__), __LINE__, false)
            << QStringLiteral("Qt: ") << message;
}

LogModule zavGlobalLogInternal(LOGLEVEL level, const QString &module, const QString &file, const int &line,
                               bool toGui)
{
    return LogModule(level, module, file, line, toGui);
}
