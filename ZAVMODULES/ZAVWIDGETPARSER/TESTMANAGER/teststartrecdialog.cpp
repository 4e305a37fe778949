/*
 * Asks for the script file, session id, description and clipboard option of a recording, and
 * closes with OK only once the file has proved writable. Typing and the file chooser both fill the
 * same name field, which is turned into a full path when OK is pressed. Callers read the entries
 * by the object names given to the widgets, so those names must match the ones passed to getValue.
 */
#include "teststartrecdialog.h"

#include "testmanagerrunner.h"

#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

TestStartRecDialog::TestStartRecDialog(QString directoryPath, const QString &sessionId, QString description,
                                       QWidget *parent)
    : QDialog(parent), mDirectory(directoryPath), mDirectoryPath(directoryPath)
{
    setWindowTitle(tr("PGM3320"));
    // Equal minimum and maximum sizes fix the dialog at 320 by 200.
    setMinimumSize(320, 200);
    setMaximumSize(320, 200);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QWidget(this);
    auto *rows = new QFormLayout(form);

    auto *fileRow = new QHBoxLayout;
    mFileName = new QLineEdit(form);
    mFileName->setObjectName(QStringLiteral("Filename"));
    // The suggested name ends in the time down to the second, so 14:07:09 gives "140709.xml" as
    // its tail. It has no folder and therefore lands under mDirectoryPath.
    mFileName->setText(QStringLiteral("TEST_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd-"))
                       + QTime::currentTime().toString(QStringLiteral("hhmmss")) + QStringLiteral(".xml"));
    auto *choose = new QPushButton(QStringLiteral("..."), form);
    choose->setObjectName(QStringLiteral("FilenameButton"));
    fileRow->addWidget(mFileName);
    fileRow->addWidget(choose);
    rows->addRow(tr("SFT0144") + QLatin1Char(':'), fileRow);

    auto *session = new QLineEdit(sessionId, form);
    session->setObjectName(QStringLiteral("SessionID"));
    rows->addRow(tr("PGM3022") + QLatin1Char(':'), session);

    auto *text = new QTextEdit(form);
    text->setObjectName(QStringLiteral("Description"));
    text->setHtml(description);
    rows->addRow(tr("PGM2744") + QLatin1Char(':'), text);

    auto *transfer = new QCheckBox(tr("PGM3325"), form);
    transfer->setObjectName(QStringLiteral("TransferClipboard"));
    rows->addRow(tr("PGM2976") + QLatin1Char(':'), transfer);

    layout->addWidget(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // OK goes through dialogAccept so that a failed write test can keep the dialog open; Cancel
    // closes it with no test.
    connect(buttons, &QDialogButtonBox::accepted, this, &TestStartRecDialog::dialogAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &TestStartRecDialog::openSaveFileDialog);
}

TestStartRecDialog::~TestStartRecDialog() = default;

QString TestStartRecDialog::getValue(const QString &objectName) const
{
    return TestManagerInternal::dialogValue(this, objectName, false);
}

// With the directory "/data", "a.xml" becomes "/data/a.xml", while "/tmp/a.xml" comes back
// unchanged.
QString TestStartRecDialog::resolveScriptPath(const QString &directoryPath, const QString &fileName)
{
    if (QFileInfo(fileName).isRelative())
        return directoryPath + QLatin1Char('/') + fileName;
    return fileName;
}

void TestStartRecDialog::dialogAccept()
{
    // The file is only tried, never emptied: an existing script stays as it is until the
    // recording is stopped and written in full.
    const QString path = resolveScriptPath(mDirectoryPath, mFileName->text());
    bool writable = false;
    // A blank name stops here, before any folder is made. Otherwise missing folders are created
    // first, since opening a file does not create them; they remain even if the dialog is
    // cancelled later.
    if (!mFileName->text().trimmed().isEmpty() && QDir().mkpath(QFileInfo(path).absolutePath())) {
        QFile file(path);
        // Must be read before the open, which creates a missing file and would make every path
        // look as if it had existed.
        const bool existed = file.exists();
        // Append keeps the present content, where WriteOnly alone would truncate it.
        writable = file.open(QIODevice::WriteOnly | QIODevice::Append);
        file.close();
        // Removes only the empty file that the trial itself created.
        if (writable && !existed)
            file.remove();
    }
    if (writable) {
        accept();
        return;
    }
    // Reached without accept(), so after the warning the user is back in the dialog with the
    // entries intact.
    QMessageBox box(QMessageBox::Warning, tr("PGM3317"), tr("KRT2091").replace(QStringLiteral("%1"), mFileName->text()),
                    QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    TestManagerInternal::runDialog(&box);
}

void TestStartRecDialog::openSaveFileDialog()
{
    QFileDialog chooser(this, tr("PGM3029"), mDirectory.path(),
                        QStringLiteral("XML-") + tr("PGM2889") + QStringLiteral("(*.xml)"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    // Cancelling the chooser leaves the name field as it was.
    if (TestManagerInternal::runDialog(&chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString chosen = chooser.selectedFiles().first();
    if (chosen.isEmpty())
        return;
    // The chooser returns an absolute path, which resolveScriptPath later passes through without
    // putting mDirectoryPath in front.
    mFileName->setText(chosen);
    mDirectory.setPath(chosen);
}
