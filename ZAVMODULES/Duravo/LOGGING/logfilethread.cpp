#include "logfilethread.h"

#include "zavclock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

constexpr qint64 kMiB = 1048576;
// Lines made before init has named the log folder are held back, up to this many bytes, and
// written once the folder is known.
constexpr qint64 kPreInitHoldLimit = 4 * kMiB;
std::atomic<int> sFirstCleanupDelayMs{500};

const QString kLinkSuffix = QStringLiteral("_current.lnk");

} // namespace

LogMessage::LogMessage(MsgType t, const QString &txt, const QString &mod, const QString &f, int l,
                       const QDateTime &tm)
    : type(t), module(mod), file(f), line(l), time(tm)
{
    if (txt.size() > MaxTextLength)
        text = txt.left(MaxTextLength)
            + QLatin1String("...\n*** message truncated, see logfile for complete entry ***");
    else
        text = txt;
}

namespace {

struct LineQueue
{
    QMutex mutex;
    QVector<QPair<QString, QByteArray>> lines;
    std::atomic<bool> threadEnded{false};
};

// Marks the queue of a finished thread, so that the writer drops it once it is empty.
struct ThreadQueueHandle
{
    std::shared_ptr<LineQueue> queue;
    ~ThreadQueueHandle()
    {
        if (queue)
            queue->threadEnded = true;
    }
};

thread_local ThreadQueueHandle tQueue;

} // namespace

class LogFileThread::Private
{
public:
    // Settings, written by init/setParams in any thread, read by the writer thread.
    mutable QMutex configMutex;
    QHash<QString, QVariant> params;
    qint64 maxFileSize = kMiB;
    qint64 maxDirSize = 10 * kMiB;
    int maxFileAge = 5;
    std::atomic<bool> paramsGiven{false};
    // Set when the log root or prefix changed: the writer forgets its current files.
    std::atomic<bool> foldersChanged{false};

    // Lines waiting for the writer thread. Every logging thread has a queue of its own, so
    // threads that log at the same time do not contend for one lock; the writer empties them all.
    QMutex queuesMutex;
    QVector<std::shared_ptr<LineQueue>> queues;
    std::atomic<qint64> pendingBytes{0};
    std::atomic<bool> wakePosted{false};

    LineQueue &queueOfThisThread();
    // Takes every queued line, grouped by module, each thread's lines in their order.
    QHash<QString, QVector<QByteArray>> takePending();

    std::atomic<bool> ready{false};
    std::atomic<bool> ended{false};
    std::atomic<int> warningCount{0};
    std::atomic<int> errorCount{0};
    std::atomic<int> infoCount{0};

    // Writer thread only.
    QTimer *cleanupTimer = nullptr;
    QHash<QString, QString> files; // module -> current file path
};

LineQueue &LogFileThread::Private::queueOfThisThread()
{
    if (!tQueue.queue) {
        tQueue.queue = std::make_shared<LineQueue>();
        QMutexLocker locker(&queuesMutex);
        queues.append(tQueue.queue);
    }
    return *tQueue.queue;
}

QHash<QString, QVector<QByteArray>> LogFileThread::Private::takePending()
{
    QHash<QString, QVector<QByteArray>> byModule;
    QVector<std::shared_ptr<LineQueue>> current;
    {
        QMutexLocker locker(&queuesMutex);
        current = queues;
    }
    qint64 taken = 0;
    for (const auto &queue : qAsConst(current)) {
        QVector<QPair<QString, QByteArray>> lines;
        {
            QMutexLocker locker(&queue->mutex);
            lines.swap(queue->lines);
        }
        for (auto &entry : lines) {
            taken += entry.second.size();
            byModule[entry.first].append(std::move(entry.second));
        }
        if (queue->threadEnded && lines.isEmpty()) {
            QMutexLocker locker(&queuesMutex);
            queues.removeOne(queue);
        }
    }
    pendingBytes -= taken;
    return byModule;
}

struct LogFileThreadHolder
{
    std::atomic<LogFileThread *> instance{nullptr};
    std::once_flag once;

    ~LogFileThreadHolder()
    {
        // Process exit: no thread may be destroyed while it runs, so the writer is always
        // drained and joined here, whatever deInit was asked before.
        LogFileThread *writer = instance.exchange(nullptr);
        if (!writer)
            return;
        writer->d->ready = false;
        writer->quit();
        writer->wait();
        delete writer;
    }
};

static LogFileThreadHolder &holder()
{
    static LogFileThreadHolder h;
    return h;
}

LogFileThread *LogFileThread::getInstance()
{
    LogFileThreadHolder &h = holder();
    std::call_once(h.once, [&h] {
        auto *writer = new LogFileThread;
        // Lines are queued from the start and written as soon as the thread runs.
        writer->d->ready = true;
        writer->moveToThread(writer);
        writer->start();
        h.instance.store(writer);
    });
    return h.instance.load();
}

LogFileThread::LogFileThread() : d(new Private)
{
    setObjectName(QStringLiteral("LogFileThread"));
}

LogFileThread::~LogFileThread()
{
    delete d;
}

void LogFileThread::setFirstCleanupDelay(int ms)
{
    sFirstCleanupDelayMs = ms;
}

void LogFileThread::run()
{
    d->cleanupTimer = new QTimer;
    d->cleanupTimer->setInterval(3600000);
    connect(d->cleanupTimer, &QTimer::timeout, this, &LogFileThread::cleanupLogging);
    d->cleanupTimer->start();
    exec();
    // quit() ends the loop at once; what is still queued is written before the thread ends.
    slotWriteData();
    delete d->cleanupTimer;
    d->cleanupTimer = nullptr;
    d->ended = true;
}

int LogFileThread::init(QHash<QString, QVariant> params, int &maxFileAge, bool)
{
    d->ready = !d->ended;
    setParams(params);
    maxFileAge = this->maxFileAge();
    d->paramsGiven = true;
    const int delay = sFirstCleanupDelayMs;
    QMetaObject::invokeMethod(
        this, [this, delay] { QTimer::singleShot(delay, this, &LogFileThread::cleanupLogging); },
        Qt::QueuedConnection);
    // Lines held back until now can go to their folder.
    QMetaObject::invokeMethod(this, "slotWriteData", Qt::QueuedConnection);

    bool ok = false;
    const int level = params.value(QStringLiteral("logLevel"), -1).toInt(&ok);
    return (!ok || level == -1) ? 2 : level;
}

void LogFileThread::setParams(QHash<QString, QVariant> params)
{
    auto mib = [&params](const char *key, int def) -> qint64 {
        bool ok = false;
        const qint64 v = params.value(QLatin1String(key)).toLongLong(&ok);
        return (ok ? v : def) * kMiB;
    };
    QMutexLocker locker(&d->configMutex);
    for (const char *key : {"InstanceLogPath", "ConfigPrefix"}) {
        if (params.value(QLatin1String(key)) != d->params.value(QLatin1String(key)))
            d->foldersChanged = true;
    }
    d->maxFileSize = mib("maxFileSize", 1);
    d->maxDirSize = mib("maxDirSize", 10);
    bool ok = false;
    const int age = params.value(QStringLiteral("maxFileAge")).toInt(&ok);
    d->maxFileAge = ok ? age : 5;
    d->params = std::move(params);
}

void LogFileThread::deInit(bool wait)
{
    d->ready = false;
    if (wait && isRunning() && QThread::currentThread() != this) {
        quit();
        QThread::wait();
    }
}

bool LogFileThread::isReady() const
{
    return d->ready;
}

qint64 LogFileThread::maxFileSize() const
{
    QMutexLocker locker(&d->configMutex);
    return d->maxFileSize;
}

qint64 LogFileThread::maxDirSize() const
{
    QMutexLocker locker(&d->configMutex);
    return d->maxDirSize;
}

int LogFileThread::maxFileAge() const
{
    QMutexLocker locker(&d->configMutex);
    return d->maxFileAge;
}

int LogFileThread::getMessageCount(const LogMessage::MsgType &type) const
{
    switch (int(type)) {
    case 0:
    case 1: return d->errorCount;
    case 2: return d->warningCount;
    case 3: return d->infoCount;
    default: return 0;
    }
}

void LogFileThread::writeData(const QString &module, const QByteArray &data)
{
    if (d->ended)
        return;
    if (!d->paramsGiven && d->pendingBytes + data.size() > kPreInitHoldLimit)
        return;
    LineQueue &queue = d->queueOfThisThread();
    {
        QMutexLocker locker(&queue.mutex);
        queue.lines.append(qMakePair(module, data));
    }
    d->pendingBytes += data.size();
    if (!d->wakePosted.exchange(true))
        QMetaObject::invokeMethod(this, "slotWriteData", Qt::QueuedConnection);
}

void LogFileThread::append(const LogMessage::MsgType &type, const QString &text, const QDateTime &time,
                           const QString &module, const QString &file, const int &line)
{
    switch (int(type)) {
    case 0:
    case 1: ++d->errorCount; break;
    case 2: ++d->warningCount; break;
    case 3: ++d->infoCount; break;
    case 4: break;
    default: return;
    }
    emit signalMessage(LogMessage(type, text, module, file, line, time));
}

bool LogFileThread::waitForFlushed(int timeoutMs)
{
    if (!isRunning() || QThread::currentThread() == this)
        return false;
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        this, [this, done] {
            slotWriteData();
            done->release();
        },
        Qt::QueuedConnection);
    return done->tryAcquire(1, timeoutMs);
}

QString LogFileThread::moduleFolder(const QString &module) const
{
    QString root;
    QString prefix;
    {
        QMutexLocker locker(&d->configMutex);
        root = d->params.value(QStringLiteral("InstanceLogPath")).toString();
        prefix = d->params.value(QStringLiteral("ConfigPrefix")).toString();
    }
    // Without a log root the folder is made in the working folder, never at the file-system root.
    if (root.isEmpty())
        root = QDir::currentPath();
    const QString name = prefix.isEmpty() ? module : prefix + QLatin1Char('_') + module;
    return QDir::cleanPath(root + QLatin1Char('/') + name);
}

static QString logFileName(const QString &folder, const QString &module)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + module + QLatin1Char('_')
                           + ZAVClock::currentDateTime().toString(QStringLiteral("yyMMdd_hhmm"))
                           + QLatin1String(".log"));
}

QFile *LogFileThread::rotateFile(const QString &module, QFile *old)
{
    delete old;
    const QString folder = moduleFolder(module);
    if (!QDir().mkpath(folder))
        return nullptr;
    const QString path = logFileName(folder, module);
    const QString link = folder + QLatin1Char('/') + module + kLinkSuffix;
    QFile::remove(link);
    // A relative target keeps the link valid when the whole log folder is moved.
    QFile::link(QFileInfo(path).fileName(), link);
    return new QFile(path);
}

QFile *LogFileThread::getLogFile(const QString &module)
{
    qint64 limit;
    {
        QMutexLocker locker(&d->configMutex);
        limit = d->maxFileSize;
    }
    auto it = d->files.find(module);
    if (it != d->files.end()) {
        const QFileInfo info(it.value());
        if (!it.value().isEmpty() && info.exists() && info.size() < limit)
            return new QFile(it.value());
        QFile *next = rotateFile(module, it.value().isEmpty() ? nullptr : new QFile(it.value()));
        if (next)
            d->files.insert(module, next->fileName());
        else
            d->files.remove(module);
        return next;
    }
    // First line of this module in this process: go on with the file of the previous run.
    const QFileInfo link(moduleFolder(module) + QLatin1Char('/') + module + kLinkSuffix);
    if (link.isSymLink()) {
        const QFileInfo target(link.symLinkTarget());
        if (!target.filePath().isEmpty() && target.exists() && target.size() < limit) {
            d->files.insert(module, target.filePath());
            return new QFile(target.filePath());
        }
    }
    QFile *next = rotateFile(module, nullptr);
    if (next)
        d->files.insert(module, next->fileName());
    return next;
}

void LogFileThread::slotWriteData()
{
    if (!d->paramsGiven) {
        d->wakePosted = false;
        return;
    }
    // Drain in rounds: producers post one wake-up while a round is written, not one per line.
    // The rounds are bounded so that the clean-up timer and quit() still get their turn.
    for (int round = 0; round < 64; ++round) {
        QHash<QString, QVector<QByteArray>> batch = d->takePending();
        if (batch.isEmpty()) {
            d->wakePosted = false;
            // A line queued between the last take and clearing the flag posted no wake-up.
            if (d->pendingBytes.load() <= 0 || d->wakePosted.exchange(true))
                return;
            continue;
        }
        writeBatch(batch);
    }
    QMetaObject::invokeMethod(this, "slotWriteData", Qt::QueuedConnection);
}

void LogFileThread::writeBatch(const QHash<QString, QVector<QByteArray>> &batch)
{
    if (d->foldersChanged.exchange(false))
        d->files.clear();
    qint64 limit;
    {
        QMutexLocker locker(&d->configMutex);
        limit = d->maxFileSize;
    }
    for (auto it = batch.begin(); it != batch.end(); ++it) {
        const QString &module = it.key();
        std::unique_ptr<QFile> file(getLogFile(module));
        if (!file || !file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            continue;
        qint64 size = file->size();
        for (const QByteArray &line : it.value()) {
            // The line that reaches the limit goes into a new file; a rotation that would give the
            // same name (same minute) keeps appending instead.
            if (size >= limit && logFileName(moduleFolder(module), module) != file->fileName()) {
                file->close();
                std::unique_ptr<QFile> next(rotateFile(module, nullptr));
                if (!next)
                    break;
                d->files.insert(module, next->fileName());
                file = std::move(next);
                if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
                    break;
                size = file->size();
            }
            if (file->write(line) == line.size())
                size += line.size();
        }
        file->close();
    }
}

void LogFileThread::cleanupLogging()
{
    QString root;
    qint64 maxDir;
    int maxAge;
    {
        QMutexLocker locker(&d->configMutex);
        root = d->params.value(QStringLiteral("InstanceLogPath")).toString();
        maxDir = d->maxDirSize;
        maxAge = d->maxFileAge;
    }
    if (root.isEmpty())
        return;
    const QDateTime limit = ZAVClock::currentDateTime().addDays(-maxAge);
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        if (folder.filePath().endsWith(QLatin1String("Logging")))
            continue;
        QDir dir(folder.filePath());
        const QString ownName = folder.fileName();
        const auto filter = QDir::Files | QDir::NoSymLinks | QDir::Hidden;
        const auto order = QDir::Time | QDir::Reversed;
        for (const QFileInfo &f : dir.entryInfoList(filter, order)) {
            if (f.lastModified() < limit
                && (f.fileName().endsWith(QLatin1String(".log"))
                    || f.fileName().startsWith(ownName, Qt::CaseInsensitive)))
                QFile::remove(f.filePath());
        }
        const QFileInfoList files = dir.entryInfoList(filter, order);
        qint64 total = 0;
        for (const QFileInfo &f : files)
            total += f.size();
        for (const QFileInfo &f : files) {
            if (total <= maxDir)
                break;
            if (f.fileName().endsWith(QLatin1String(".log")) && QFile::remove(f.filePath()))
                total -= f.size();
        }
    }
}
