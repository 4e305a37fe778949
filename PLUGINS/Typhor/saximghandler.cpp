#include "saximghandler.h"

#include "logmodule.h"
#include "prtjob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

QT_WARNING_DISABLE_DEPRECATED

namespace {

// The user's own, as every file of the print jobs.
const QFile::Permissions kImagePermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// The image folder is the jobs' own: made when missing, and never a link to somewhere else.
bool prepareImageFolder(const QString &folder, QString *reason)
{
    if (folder.isEmpty()) {
        *reason = QStringLiteral("no plug-in folder");
        return false;
    }
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        *reason = QStringLiteral("the image folder is no folder of its own: ") + folder;
        return false;
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        *reason = QStringLiteral("the image folder cannot be created: ") + folder;
        return false;
    }
    return true;
}

} // namespace

SaxImgHandler::SaxImgHandler(const QString &folder) : mImageDir(folder) {}

bool SaxImgHandler::startElement(const QString &, const QString &, const QString &qName, const QXmlAttributes &atts)
{
    if (qName == QLatin1String("IMAGE")) {
        mImageName = atts.value(QStringLiteral("name"));
        mHasImageName = !mImageName.isEmpty();
        mImageText.clear();
    }
    return true;
}

bool SaxImgHandler::endElement(const QString &, const QString &, const QString &qName)
{
    if (qName != QLatin1String("IMAGE"))
        return true;
    if (mHasImageName && !mImageText.isEmpty())
        mRead.append(qMakePair(mImageName, mImageText.toUtf8()));
    mHasImageName = false;
    return true;
}

void SaxImgHandler::writeImages()
{
    const QVector<QPair<QString, QByteArray>> images = std::exchange(mRead, {});
    for (const auto &image : images)
        saveImage(image.first, image.second);
}

void SaxImgHandler::saveImage(const QString &imageName, const QByteArray &text)
{
    if (imageName.isEmpty() || text.isEmpty())
        return;
    const QString path = QDir::cleanPath(QFileInfo(mImageDir + QLatin1Char('/') + imageName).absoluteFilePath());
    TYPHORLOG(DEBUG) << "Saving image: " << path;
    const QByteArray bytes = QByteArray::fromBase64(text);
    // The name comes from the host: the image stays below the image folder.
    QString reason;
    QString written;
    // A job must not replace what the print manager and its workers load.
    const QString lower = imageName.toLower();
    const QString relative = QDir(mImageDir).relativeFilePath(path);
    if (lower.endsWith(QLatin1String(".so")) || lower.endsWith(QLatin1String(".jar")) ||
        lower.endsWith(QLatin1String(".class")) ||
        relative.section(QLatin1Char('/'), 0, 0).compare(QLatin1String("FOPLIBS"), Qt::CaseInsensitive) == 0)
        reason = QStringLiteral("the name would replace a program file: ") + imageName;
    else if (prepareImageFolder(mImageDir, &reason))
    {
        // The folder part of the name is created below the image folder when missing.
        QString name = imageName;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const int slash = name.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : name.left(slash);
        const QString file = name.mid(slash + 1);
        written = PrtJob::writeToFileInside(mImageDir, file, bytes, folder.isEmpty() ? mImageDir : folder,
                                            QString(), &reason);
        // A replaced file keeps its mode: an image is data, never a program.
        if (!written.isEmpty())
            QFile::setPermissions(written, kImagePermissions);
    }
    if (!written.isEmpty())
        ++mWritten;
    else if (!reason.isEmpty())
        TYPHORLOG(ERROR) << "Image refused: " << reason;
}

bool SaxImgHandler::characters(const QString &ch)
{
    mImageText += ch;
    return true;
}

QString SaxImgHandler::errorString() const
{
    return QXmlDefaultHandler::errorString();
}

bool SaxImgHandler::warning(const QXmlParseException &exception)
{
    TYPHORLOG(WARNING) << "SaxImgHandler::warning: " << exception.message() << " in line " << exception.lineNumber()
                       << " column " << exception.columnNumber();
    return true;
}

bool SaxImgHandler::error(const QXmlParseException &exception)
{
    TYPHORLOG(FATAL) << "SaxImgHandler::error: " << exception.message() << " in line " << exception.lineNumber()
                     << " column " << exception.columnNumber();
    return true;
}

bool SaxImgHandler::fatalError(const QXmlParseException &exception)
{
    TYPHORLOG(FATAL) << "SaxImgHandler::fatalError: " << exception.message() << " in line "
                     << exception.lineNumber() << " column " << exception.columnNumber();
    return true;
}
