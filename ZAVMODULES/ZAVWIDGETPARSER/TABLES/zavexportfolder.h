#pragma once
// The user's private folder of exported files that a desktop program opens (CSV files, workbooks):
// a folder of the user's cache folder, readable by the user only. It is made without following
// links, a name in it is never reused while a file has it, and files older than a day go when the
// next export opens.

#include "zavwidgetparser_export.h"

#include <QString>

namespace ZAVWidgetParserInternal {

class ZAVWIDGETPARSER_EXPORT ExportFolder
{
public:
    // The folder's path; empty, with the reason, when it cannot be made safely.
    static QString path(QString *error = nullptr);
    // Creates a new empty file "<baseName>.<suffix>" in the folder, or "<baseName>_<n>.<suffix>"
    // when that name is taken, and returns its path; empty with the reason on failure.
    static QString reserveFile(const QString &baseName, const QString &suffix, QString *error = nullptr);
    // Removes the files of the folder last changed more than a day ago.
    static void removeOldFiles();
};

} // namespace ZAVWidgetParserInternal
