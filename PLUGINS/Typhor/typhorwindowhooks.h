#pragma once
// The modal pieces of the print manager's windows - message boxes, nested dialogs, the folder
// chooser - and the print kit and lookup wait they use go through these calls. By default each
// runs the ordinary thing; a test (or a host without a user) installs its own answer so that
// nothing waits for a person. An empty function restores the default.

#include <QString>

#include <functional>
#include <memory>

class PdfPrintKit;
class QDialog;
class QMessageBox;
class QWidget;

class TyphorWindowHooks
{
public:
    // Runs a prepared message box modally (default: exec).
    using BoxRunner = std::function<void(QMessageBox &box)>;
    // Runs a prepared dialog modally and returns its result (default: exec).
    using DialogRunner = std::function<int(QDialog &dialog)>;
    // A folder chooser: the chosen folder, empty when cancelled.
    using DirectoryAsker = std::function<QString(QWidget *parent, const QString &caption, const QString &start)>;
    // Gives the print kit behind the printer list, the printer settings and the renderer options.
    using KitFactory = std::function<std::shared_ptr<PdfPrintKit>()>;

    static void setBoxRunner(BoxRunner runner);
    static void runBox(QMessageBox &box);
    static void setDialogRunner(DialogRunner runner);
    static int runDialog(QDialog &dialog);
    static void setDirectoryAsker(DirectoryAsker asker);
    static QString askDirectory(QWidget *parent, const QString &caption, const QString &start);
    static void setKitFactory(KitFactory factory);
    static std::shared_ptr<PdfPrintKit> createKit();
    // How long a lookup waits for the host's answer, in ms (15000 unless set; 0 or less restores it).
    // Qt's own about box (default: QApplication::aboutQt).
    static void setAboutQtRunner(std::function<void()> runner);
    static void showAboutQt();
    static void setLookupWait(int ms);
    static int lookupWait();
    // Back to the defaults.
    static void reset();
};
