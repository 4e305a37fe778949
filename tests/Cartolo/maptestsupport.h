#pragma once
// Fixtures of the map tests: the product log in a scratch folder, WKB LineStrings and solid PNG
// pictures made in the test.

#include "logfilethread.h"
#include "logmodule.h"
#include "testsupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QImage>
#include <QPointF>
#include <QTemporaryDir>
#include <QVector>

namespace MapTest {

// The product log of the test process, written into a scratch folder at level DEBUG. Logging
// starts once per process; each reader sees only the lines written after it was made.
class LogReader
{
public:
    LogReader()
    {
        static QTemporaryDir root;
        static const bool started = [] {
            LogModule::init({{QStringLiteral("InstanceLogPath"), root.path()}, {QStringLiteral("logLevel"), 4}});
            qAddPostRoutine([] { LogModule::deInit(true); });
            return true;
        }();
        Q_UNUSED(started)
        mRoot = root.path();
        mSkip = allText(QStringLiteral("Cartolo")).size();
    }

    QString text(const QString &module = QStringLiteral("Cartolo")) const
    {
        const QString all = allText(module);
        return module == QLatin1String("Cartolo") ? all.mid(mSkip) : all;
    }
    int count(const QString &needle, const QString &module = QStringLiteral("Cartolo")) const
    {
        return text(module).count(needle);
    }

private:
    QString allText(const QString &module) const
    {
        LogFileThread::getInstance()->waitForFlushed();
        QDir dir(mRoot + QLatin1Char('/') + module);
        QString all;
        for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
            all += QString::fromUtf8(ZavTest::readFile(f.filePath()));
        return all;
    }

    QString mRoot;
    int mSkip = 0;
};

// A WKB geometry of the type with the announced count and the points (x longitude, y latitude).
inline QByteArray wkb(bool bigEndian, qint32 type, quint32 announced, const QVector<QPointF> &points)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(bigEndian ? QDataStream::BigEndian : QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << quint8(bigEndian ? 0 : 1) << type << announced;
    for (const QPointF &p : points)
        out << p.x() << p.y();
    return bytes;
}

inline QVector<QPointF> straightPoints(int count)
{
    QVector<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append(QPointF(7.0 + i * 0.001, 50.0 + i * 0.0005));
    return points;
}

inline QByteArray solidPng(const QColor &color, int width = 256, int height = 256)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Whether two colours differ by at most the tolerance in each channel.
inline bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace MapTest
