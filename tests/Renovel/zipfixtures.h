#pragma once
// Update packages for the tests, written with Qt's zip writer, and the byte patches that make
// them broken or foreign in the ways a real archive can be.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QRandomGenerator>
#include <QtEndian>
#include <QMetaType>
#include <QtGui/private/qzipwriter_p.h>

namespace ZipFixture {

struct Item
{
    QString path;
    QByteArray data;
    enum Kind { File, Folder, Link } kind = File;
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                     | QFile::ReadGroup | QFile::ReadOther;
};

inline QByteArray zip(const QList<Item> &items, bool compress = false)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QZipWriter writer(&buffer);
    writer.setCompressionPolicy(compress ? QZipWriter::AlwaysCompress : QZipWriter::NeverCompress);
    for (const Item &item : items) {
        writer.setCreationPermissions(item.permissions);
        if (item.kind == Item::Folder)
            writer.addDirectory(item.path);
        else if (item.kind == Item::Link)
            writer.addSymLink(item.path, QString::fromUtf8(item.data));
        else
            writer.addFile(item.path, item.data);
    }
    writer.close();
    return buffer.data();
}

inline QList<qint64> centralHeaders(const QByteArray &zip)
{
    QList<qint64> out;
    for (int at = zip.indexOf(QByteArray("PK\x01\x02", 4)); at >= 0; at = zip.indexOf(QByteArray("PK\x01\x02", 4), at + 4))
        out << at;
    return out;
}

// Marks every entry as made on a FAT host: the archive then carries no Unix permissions.
inline QByteArray madeOnFat(QByteArray zip)
{
    for (qint64 at : centralHeaders(zip))
        zip[int(at + 5)] = 0;
    return zip;
}

// Sets the Unix mode of entry index in the central directory.
inline QByteArray withUnixMode(QByteArray zip, int index, quint16 mode)
{
    const qint64 at = centralHeaders(zip).at(index);
    qToLittleEndian<quint16>(mode, reinterpret_cast<uchar *>(zip.data() + at + 40));
    return zip;
}

// Makes entry index announce size bytes, in the directory and in its local header, whatever its
// data holds.
inline QByteArray withAnnouncedSize(QByteArray zip, int index, quint32 size)
{
    const qint64 at = centralHeaders(zip).at(index);
    qToLittleEndian<quint32>(size, reinterpret_cast<uchar *>(zip.data() + at + 24));
    const quint32 local = qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(zip.constData() + at + 42));
    qToLittleEndian<quint32>(size, reinterpret_cast<uchar *>(zip.data() + local + 22));
    return zip;
}

// Changes one byte of stored (uncompressed) data: the archive's CRC no longer matches.
inline QByteArray flipDataByte(QByteArray zip, const QByteArray &storedData)
{
    const int at = zip.indexOf(storedData);
    if (at >= 0)
        zip[at] = char(zip.at(at) ^ 0x5a);
    return zip;
}

inline QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char(generator.bounded(256));
    return out;
}

} // namespace ZipFixture

Q_DECLARE_METATYPE(ZipFixture::Item)
