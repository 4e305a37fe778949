#pragma once
// The one check a picture name from a host screen passes before a widget asks the process's
// downloader for it. The downloader opens a local name as it is given, so a screen could
// otherwise have the workstation read any file it can name. Allowed are names inside the working
// folder (relative, without "..": the downloader also looks below "IMAGES" and in the built-in
// ":/IMAGES" resources), names of those resources, and http/https addresses. Absolute paths,
// ".." steps and every other scheme are refused with a log line; the widget then shows no picture
// and is ready at once.

#include "zavwidgetparser_export.h"

#include <QString>

class ZAVWIDGETPARSER_EXPORT PictureNameCheck
{
public:
    // True when name may be requested; otherwise reason (when given) says why.
    static bool isAllowed(const QString &name, QString *reason = nullptr);
    // isAllowed, with a log line for a refused name that names the widget (module tag logId).
    static bool checkAndLog(const QString &name, const QString &widgetName, const QString &logId);
    // A host writes a picture field of only "W" for "no picture"; the downloader never answers it.
    static bool isEmptyPictureField(const QString &name);
};
