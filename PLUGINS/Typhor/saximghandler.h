#pragma once
// Writes the images of a print job's images section: one file per "IMAGE" element, named by its
// "name" attribute below the given folder, from its base64 text. The images read are held until
// writeImages(), so that a section the reader refuses part-way leaves no file. Names come from the
// host and stay inside the folder.

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>
#include <QXmlDefaultHandler>

#include <memory>

// The folders one job's images were renamed into, on their way to the disk beside the job.
struct RenamedFolders;

// Qt 5.15 marks the SAX classes deprecated; the images section is read through them on purpose.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class SaxImgHandler : public QXmlDefaultHandler
{
public:
    explicit SaxImgHandler(const QString &folder);

    bool startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                      const QXmlAttributes &atts) override;
    bool endElement(const QString &namespaceURI, const QString &localName, const QString &qName) override;
    bool characters(const QString &ch) override;
    QString errorString() const override;
    bool warning(const QXmlParseException &exception) override;
    bool error(const QXmlParseException &exception) override;
    bool fatalError(const QXmlParseException &exception) override;

    int writtenCount() const { return mWritten; }

    // Writes the images read so far and forgets them: each file as the last image of its name
    // left it, the files together on disk before any takes its place. The folders renamed into
    // reach the disk too: for a job of a few images beside it, moments later; those are
    // returned, to be waited for (null: on the disk already, or nothing renamed).
    std::shared_ptr<RenamedFolders> writeImages();

    // Waits until the folders writeImages() returned have reached the disk, and for no other
    // job's: written beside the job by now, else written by the caller. Null: no wait.
    static void waitForRenamedFolders(const std::shared_ptr<RenamedFolders> &folders);

    // Takes one image as the end of its element does, to be written by writeImages: name as the
    // "name" attribute gave it, text its base64 character data (characters outside the alphabet
    // are skipped). An empty name or text writes nothing.
    void saveImage(const QString &name, const QByteArray &text);

private:
    // What each folder part of the names was found to be: its path, or empty and the reason.
    using FolderLooks = QHash<QString, QPair<QString, QString>>;
    // The file an image of this name is written to, or empty with the reason it is refused.
    QString imageTarget(const QString &imageName, FolderLooks *folders, QString *reason) const;

    QString mImageDir;
    QString mImageName;
    bool mHasImageName = false;
    QString mImageText;
    // The images read and not yet written: name and base64 text.
    QVector<QPair<QString, QByteArray>> mRead;
    int mWritten = 0;
};

QT_WARNING_POP
