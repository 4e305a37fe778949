/*
 * Implements a message handle whose copies all work on one locked record. The payload sits in the
 * record's byte array or, once a temporary file could be opened, in that file; the methods that
 * append, measure, search and split pick the place by the same test, while setData, getData and
 * getDataArray stay with the array. The file's position is shared state: appending writes there,
 * so whoever reads the file must put it back.
 */
#include "comdata.h"

#include <QDir>
#include <QTemporaryFile>

COMData::COMData(bool largeDataSupport)
    : d(new COMDataContainer)
{
    init(largeDataSupport);
}

COMData::COMData(const QByteArray &data, bool largeDataSupport)
    : d(new COMDataContainer)
{
    init(largeDataSupport);
    d->mData = data;
}

COMData::COMData(const COMData &other) = default;

COMData &COMData::operator=(const COMData &other) = default;

COMData::~COMData() = default;

// Runs without the lock because only constructors call it, before a second handle can exist.
void COMData::init(bool largeDataSupport)
{
    d->mDataStates = COMDataContainer::DataNew;
    if (!largeDataSupport)
        return;
    QString pattern = QStringLiteral("COMData");
    const QString temp = QDir::tempPath();
    if (!temp.isEmpty())
        pattern = temp + QLatin1Char('/') + pattern;
    auto file = std::make_unique<QTemporaryFile>(pattern);
    if (file->open()) {
        d->mFile = std::move(file);
        // Set only after the file is open, so a failed open leaves the flag off and later calls
        // use memory.
        d->mLargeData = true;
    }
}

void COMData::appendData(const QByteArray &data)
{
    QMutexLocker locker(&d->mMutex);
    if (d->mLargeData && d->mFile)
        d->mFile->write(data);
    else
        d->mData.append(data);
}

void COMData::appendData(const QString &data)
{
    appendData(data.toLatin1());
}

int COMData::getDataSize() const
{
    QMutexLocker locker(&d->mMutex);
    if (d->mLargeData && d->mFile)
        return static_cast<int>(d->mFile->size());
    return d->mData.size();
}

void COMData::setData(const QByteArray &data)
{
    QMutexLocker locker(&d->mMutex);
    d->mData = data;
}

QByteArray COMData::getData() const
{
    QMutexLocker locker(&d->mMutex);
    return d->mData;
}

QByteArray &COMData::getDataArray()
{
    QMutexLocker locker(&d->mMutex);
    return d->mData;
}

void COMData::setDataStates(COMDataContainer::DataStates states)
{
    QMutexLocker locker(&d->mMutex);
    d->mDataStates = states;
}

COMDataContainer::DataStates COMData::getDataStates() const
{
    QMutexLocker locker(&d->mMutex);
    return d->mDataStates;
}

bool COMData::testDataState(COMDataContainer::DataState state) const
{
    QMutexLocker locker(&d->mMutex);
    // Zero needs its own case: masking with 0 gives 0 for whatever is set, so the test below would
    // be true every time. For state 3 with only bit 1 set, the mask gives 1 and the answer is
    // false.
    if (state == 0)
        return d->mDataStates == 0;
    return (d->mDataStates & state) == state;
}

void COMData::setZip(bool on)
{
    QMutexLocker locker(&d->mMutex);
    d->mZip = on;
}

bool COMData::getZip() const
{
    QMutexLocker locker(&d->mMutex);
    return d->mZip;
}

void COMData::setReceipt(bool on)
{
    QMutexLocker locker(&d->mMutex);
    d->mReceipt = on;
}

bool COMData::getReceipt() const
{
    QMutexLocker locker(&d->mMutex);
    return d->mReceipt;
}

void COMData::setInitialTelegram(bool on)
{
    QMutexLocker locker(&d->mMutex);
    d->mInitialTelegram = on;
}

bool COMData::isInitialTelegram() const
{
    QMutexLocker locker(&d->mMutex);
    return d->mInitialTelegram;
}

void COMData::setTotalLength(int length)
{
    QMutexLocker locker(&d->mMutex);
    d->mTotalLength = length;
}

int COMData::getTotalLength() const
{
    QMutexLocker locker(&d->mMutex);
    return d->mTotalLength;
}

void COMData::setMessage(const QString &message)
{
    QMutexLocker locker(&d->mMutex);
    d->mMessage = message;
}

QString COMData::getMessage() const
{
    QMutexLocker locker(&d->mMutex);
    return d->mMessage;
}

bool COMData::getLargeDataSupport() const
{
    QMutexLocker locker(&d->mMutex);
    return d->mLargeData;
}

QString COMData::getLargeDataFileName() const
{
    QMutexLocker locker(&d->mMutex);
    return (d->mLargeData && d->mFile) ? d->mFile->fileName() : QString();
}

QIODevice *COMData::getDevice()
{
    QMutexLocker locker(&d->mMutex);
    return (d->mLargeData && d->mFile) ? d->mFile.get() : nullptr;
}

int COMData::indexOf(const QByteArray &s, int from) const
{
    QMutexLocker locker(&d->mMutex);
    if (!(d->mLargeData && d->mFile))
        return d->mData.indexOf(s, from);
    QTemporaryFile *file = d->mFile.get();
    // The position is remembered because reading to the end moves it, and the next appendData
    // would otherwise write elsewhere.
    const qint64 pos = file->pos();
    file->seek(0);
    const QByteArray all = file->readAll();
    file->seek(pos);
    return all.indexOf(s, from);
}

int COMData::indexOf(const QString &s, int from) const
{
    return indexOf(s.toLatin1(), from);
}

// Cuts the payload in two under one lock. With 10 bytes and n = 4 the caller gets the last 6 and
// the record keeps the first 4; a negative n counts as 0 and moves everything out.
QByteArray COMData::split(int n)
{
    QMutexLocker locker(&d->mMutex);
    if (n < 0)
        n = 0;
    if (!(d->mLargeData && d->mFile)) {
        if (n >= d->mData.size())
            return QByteArray();
        const QByteArray tail = d->mData.mid(n);
        d->mData.truncate(n);
        return tail;
    }
    QTemporaryFile *file = d->mFile.get();
    if (n >= file->size())
        return QByteArray();
    const qint64 pos = file->pos();
    file->seek(n);
    const QByteArray tail = file->readAll();
    file->resize(n);
    // A position behind the cut is pulled back to the new end: with n = 4, position 10 becomes 4
    // and position 2 stays. Otherwise the next append would leave a gap in the file.
    file->seek(qMin<qint64>(pos, n));
    return tail;
}

bool COMData::sharesRecordWith(const COMData &other) const
{
    return d.data() == other.d.data();
}
