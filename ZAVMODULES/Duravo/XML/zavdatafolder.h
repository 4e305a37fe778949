#pragma once
// Where the designer finds the files shipped with the installation (the format template, the
// default format values): the program folder, unless a folder was set. Never the working
// directory, which a session does not choose. Tests set a folder of their own.

#include "duravo_export.h"

#include <QString>

class DURAVO_EXPORT ZAVDataFolder
{
public:
    static QString path();
    // An empty folder returns to the program folder.
    static void setPath(const QString &folder);
    // The file of that name in the folder.
    static QString filePath(const QString &fileName);
};
