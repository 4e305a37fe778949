#pragma once
// The user's private folder of exported files that a desktop program opens (CSV files, workbooks):
// a folder of the user's cache folder, one per installation ("<cache>/<installation key>/export"),
// readable by the user only. It is made without following links, a name in it is never reused
// while a file has it, and files older than a day go when the next export opens. A new file is
// created relative to the folder as it was checked (openat), so that a folder swapped for a link
// after the check cannot send the file elsewhere.

#include "zavwidgetparser_export.h"

#include <QString>

namespace ZAVWidgetParserInternal {

class ZAVWIDGETPARSER_EXPORT ExportFolder
{
public:
    // The folder's path; empty, with the reason, when it cannot be made safely.
    static QString path(QString *error = nullptr);
    // Removes the files of the folder last changed more than a day ago.
    static void removeOldFiles();
};

// One new file of the export folder, open for writing while the object lives.
class ZAVWIDGETPARSER_EXPORT ExportFile
{
public:
    ExportFile() = default;
    ~ExportFile();
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    // Creates a new empty file "<baseName>.<suffix>" in the checked folder, or
    // "<baseName>_<n>.<suffix>" when that name is taken; false with the reason on failure.
    bool create(const QString &baseName, const QString &suffix, QString *error = nullptr);
    // The file's path in the folder, for the desktop program that opens it.
    QString path() const;
    // The open file (write only); it stays the object's.
    int descriptor() const;
    // The folder and the file reached through the checked folder's descriptor, for writers
    // that take a name: whatever stands at the folder's path now, these lead into the folder
    // that was checked.
    QString folderThroughDescriptor() const;
    QString fileThroughDescriptor() const;
    // Whether the folder's entry of the name still is the file created.
    bool unchanged(QString *error = nullptr) const;

private:
    int mFolder = -1;
    int mFile = -1;
    QString mName;
    QString mPath;
};

} // namespace ZAVWidgetParserInternal
