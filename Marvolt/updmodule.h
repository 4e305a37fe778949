#pragma once
// The start centre's side of updates. Here: the clean-up at start of the files the update
// process replaced but could not remove; it left them under their name with "_tempDelete".

#include <QString>

class UPDModule
{
public:
    // Removes every file below folder (subfolders included) whose path ends with "_tempDelete".
    // Links are removed themselves and never followed; folders of that name stay. Returns the
    // number of files removed.
    static int cleanupUpdateFiles(const QString &folder);

private:
    UPDModule() = delete;
};
