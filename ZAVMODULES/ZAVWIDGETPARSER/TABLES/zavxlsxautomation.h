#pragma once
// The spreadsheet application of the table's export on this platform: it answers the automation
// calls of the export (workbooks, sheets, cells, ranges, fonts, borders, number formats, the paste
// of the clipboard's text) on a workbook of its own and, when the application is made visible,
// writes that workbook as a new .xlsx file into the user's private export folder. Making it
// visible answers what became of the file, as a map: "path" (the file written, empty when none
// was) and "error" (why nothing was written); the caller has the desktop open the file.
//
// It never touches an existing workbook: opening a workbook file starts a new workbook whose one
// sheet bears the target's worksheet name, and adding one starts a workbook with one sheet.

#include "zavwidgetparser_export.h"

#include "zavautomationobject.h"

class ZAVWIDGETPARSER_EXPORT ZAVXlsxAutomation
{
public:
    // The application object. targetWorksheet names the sheet of an opened workbook.
    static std::unique_ptr<ZAVAutomationObject> createApplication(const QString &targetWorksheet);
};
