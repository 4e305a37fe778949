/*
 * Builds two small dialogs, one asking where a recording is stored and one asking how a replay
 * starts, with the helpers they share. Each constructor lays its rows into the frame from
 * buildDialogFrame, gives its inputs object names and then finds the button box by name to connect
 * it. Callers read the answers through getValue, which searches the widget tree by those names, so
 * a renamed input silently reads as empty. The recording dialog closes with OK only for a target
 * that can be written; the replay dialog closes at once and leaves the checks to its caller.
 */
#include "testexecutiondialog.h"
#include "testmanagerdialogs_p.h"
#include "testmanagerrunner.h"
#include "teststartrecdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace TestManagerInternal {

// The dialog owns the form and the buttons through its parentage, so the caller just fills the
// returned layout. The button box is left unconnected, because the two dialogs accept in different
// ways.
QFormLayout *buildDialogFrame(QDialog *dialog)
{
    dialog->setMinimumSize(320, 200);
    dialog->setMaximumSize(320, 200);
    auto *layout = new QVBoxLayout(dialog);
    auto *form = new QWidget(dialog);
    auto *formLayout = new QFormLayout(form);
    layout->addWidget(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    return formLayout;
}

// The id is looked up in the translation context of QDialog, not in that of the subclass showing
// the row.
QString rowLabel(const char *id)
{
    return QDialog::tr(id) + QLatin1Char(':');
}

namespace {

// Depth first, in child order; a widget of the name but of another kind is passed over.
bool findValue(const QObject *node, const QString &objectName, bool withComboBoxes, QString *value)
{
    for (const QObject *child : node->children()) {
        if (child->isWidgetType() && child->objectName() == objectName) {
            if (auto *edit = qobject_cast<const QLineEdit *>(child)) {
                *value = edit->text();
                return true;
            }
            if (auto *text = qobject_cast<const QTextEdit *>(child)) {
                *value = text->toPlainText();
                return true;
            }
            // A combo box answers with the user data of its current entry, not with the translated
            // text: objStarttyp gives "0" or "2".
            if (auto *combo = qobject_cast<const QComboBox *>(child); combo && withComboBoxes) {
                *value = combo->currentData(Qt::UserRole).toString();
                return true;
            }
            if (auto *check = qobject_cast<const QCheckBox *>(child)) {
                *value = check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
                return true;
            }
        }
        if (findValue(child, objectName, withComboBoxes, value))
            return true;
    }
    return false;
}

} // namespace

// If no widget fits, value stays a null string, which a caller comparing text cannot tell from an
// empty field.
QString readValue(const QWidget *root, const QString &objectName, bool withComboBoxes)
{
    QString value;
    findValue(root, objectName, withComboBoxes, &value);
    return value;
}

QString xmlFilter()
{
    return QStringLiteral("XML-") + QDialog::tr("PGM2889") + QStringLiteral("(*.xml)");
}

} // namespace TestManagerInternal

using namespace TestManagerInternal;

TestStartRecDialog::TestStartRecDialog(QString directoryPath, const QString &sessionId, QString description,
                                       QWidget *parent)
    : QDialog(parent), directory(directoryPath)
{
    setWindowTitle(tr("PGM3320"));
    QFormLayout *form = buildDialogFrame(this);

    auto *fileRow = new QHBoxLayout;
    // The time down to the second keeps successive proposals apart, and it is written without
    // colons, which Windows does not allow in file names.
    fileNameEdit = new QLineEdit(QStringLiteral("TEST_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmmss"))
                                     + QStringLiteral(".xml"));
    fileNameEdit->setObjectName(QStringLiteral("Filename"));
    auto *choose = new QPushButton(QStringLiteral("..."));
    choose->setObjectName(QStringLiteral("FilenameChooser"));
    fileRow->addWidget(fileNameEdit);
    fileRow->addWidget(choose);
    form->addRow(rowLabel("SFT0144"), fileRow);

    auto *session = new QLineEdit(sessionId);
    session->setObjectName(QStringLiteral("SessionID"));
    form->addRow(rowLabel("PGM3022"), session);

    auto *text = new QTextEdit;
    text->setObjectName(QStringLiteral("Description"));
    // Markup in the description is interpreted here, while getValue hands back plain text, so
    // formatting does not survive the dialog.
    text->setHtml(description);
    form->addRow(rowLabel("PGM2744"), text);

    auto *transfer = new QCheckBox(tr("PGM3325"));
    transfer->setObjectName(QStringLiteral("TransferClipboard"));
    form->addRow(rowLabel("PGM2976"), transfer);

    // The frame returned only its form layout, so the button box has to be found by the name it
    // was given there.
    auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TestStartRecDialog::dialogAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &TestStartRecDialog::openSaveFileDialog);
}

TestStartRecDialog::~TestStartRecDialog() = default;

QString TestStartRecDialog::getValue(const QString &objectName) const
{
    return readValue(this, objectName, false);
}

QString TestStartRecDialog::resolveScriptPath(const QString &directory, const QString &fileName)
{
    // An absolute name ignores the directory; a relative one is put below it and cleaned, so
    // "/scripts" with "sub/../a.xml" gives "/scripts/a.xml".
    if (QDir::isAbsolutePath(fileName))
        return QDir::cleanPath(fileName);
    return QDir::cleanPath(directory + QLatin1Char('/') + fileName);
}

bool TestStartRecDialog::isWritableTarget(const QString &fileName)
{
    // Judges a target without creating it: an existing file is opened on trial, and a missing one
    // is judged by the folder it would go into.
    if (fileName.trimmed().isEmpty())
        return false;
    const QFileInfo target(fileName);
    if (target.exists()) {
        if (target.isDir())
            return false;
        // Appending opens for writing without emptying what the file holds.
        QFile file(fileName);
        const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append);
        file.close();
        return ok;
    }
    // The folders still missing are made at the stop: the nearest existing one decides.
    QFileInfo above(target.absolutePath());
    // Climbs until a folder exists: for "/a/b/c/x.xml" with just "/a" present it tries "/a/b/c",
    // "/a/b" and "/a". A root that is its own parent and still missing, such as an absent drive,
    // ends the climb with false.
    while (!above.exists()) {
        const QString parent = above.absolutePath();
        if (parent == above.absoluteFilePath())
            return false;
        above = QFileInfo(parent);
    }
    return above.isDir() && above.isWritable();
}

void TestStartRecDialog::dialogAccept()
{
    // The check uses the resolved path, but the warning quotes the name as typed. Returning
    // without accept() keeps the dialog open with its entries, so the user can correct the name.
    const QString name = fileNameEdit->text();
    if (name.trimmed().isEmpty() || !isWritableTarget(resolveScriptPath(directory.path(), name))) {
        QMessageBox box(QMessageBox::Warning, tr("PGM3317"), tr("KRT2091").replace(QStringLiteral("%1"), fileNameEdit->text()),
                        QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        runDialog(&box);
        return;
    }
    accept();
}

void TestStartRecDialog::openSaveFileDialog()
{
    QFileDialog chooser(this, tr("PGM3029"), directory.path(), xmlFilter());
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    if (runDialog(&chooser) != QDialog::Accepted)
        return;
    const QStringList chosen = chooser.selectedFiles();
    // An empty choice leaves the proposed name in place.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    fileNameEdit->setText(chosen.first());
    directory.setPath(chosen.first());
}

TestExecutionDialog::TestExecutionDialog(QWidget *parent, QString fileName, QDir *directory, bool disabled)
    : QDialog(parent), directory(directory)
{
    setWindowTitle(tr("PGM3317"));
    QFormLayout *form = buildDialogFrame(this);

    auto *fileRow = new QHBoxLayout;
    fileNameEdit = new QLineEdit(fileName);
    fileNameEdit->setObjectName(QStringLiteral("objFilename"));
    auto *choose = new QPushButton(QStringLiteral("..."));
    choose->setObjectName(QStringLiteral("objFilenameChooser"));
    fileNameEdit->setDisabled(disabled);
    choose->setDisabled(disabled);
    fileRow->addWidget(fileNameEdit);
    fileRow->addWidget(choose);
    form->addRow(rowLabel("SFT0144"), fileRow);

    auto *startType = new QComboBox;
    startType->setObjectName(QStringLiteral("objStarttyp"));
    // The second argument is what getValue returns, and the start of a replay compares it as text,
    // so these strings must stay in step with the code reading them.
    startType->addItem(tr("PGM0027"), QStringLiteral("0"));
    startType->addItem(tr("PGM2927"), QStringLiteral("2"));
    form->addRow(rowLabel("PGM2980"), startType);

    auto *session = new QComboBox;
    session->setObjectName(QStringLiteral("objStartSession"));
    session->addItem(tr("PGM2955"), QStringLiteral("0"));
    session->addItem(tr("PGM2873"), QStringLiteral("1"));
    session->setDisabled(disabled);
    form->addRow(rowLabel("PGM2976"), session);

    auto *start = new QLineEdit(QStringLiteral("1"));
    start->setObjectName(QStringLiteral("objStart"));
    start->setDisabled(disabled);
    form->addRow(rowLabel("PGM3060"), start);

    auto *enumerate = new QCheckBox(QStringLiteral("UserInput's"));
    enumerate->setObjectName(QStringLiteral("objEnumerate"));
    enumerate->setDisabled(disabled);
    form->addRow(rowLabel("PGM2530"), enumerate);

    auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &TestExecutionDialog::openFileDialog);
}

TestExecutionDialog::~TestExecutionDialog() = default;

QString TestExecutionDialog::getValue(const QString &objectName) const
{
    return readValue(this, objectName, true);
}

void TestExecutionDialog::openFileDialog()
{
    // The directory belongs to the caller and may be null; the chooser then gets an empty start
    // path.
    QFileDialog chooser(this, tr("PGM2944"), directory ? directory->path() : QString(), xmlFilter());
    chooser.setFileMode(QFileDialog::ExistingFiles);
    if (runDialog(&chooser) != QDialog::Accepted)
        return;
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty())
        return;
    fileNameEdit->clear();
    QString joined;
    // Several files become one entry such as "a.xml;b.xml", the form that the start of a replay
    // splits at the semicolons again.
    for (const QString &file : chosen) {
        if (directory)
            directory->setPath(QDir::toNativeSeparators(file));
        if (!joined.isEmpty())
            joined += QLatin1Char(';');
        joined += QDir::toNativeSeparators(file);
    }
    fileNameEdit->setText(joined);
    // sender() is the chooser button when its click led here and null after a direct call, which
    // then skips this step.
    if (auto *button = qobject_cast<QWidget *>(sender()))
        button->clearFocus();
}
