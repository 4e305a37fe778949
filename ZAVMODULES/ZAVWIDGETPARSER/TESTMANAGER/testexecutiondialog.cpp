/*
 * The constructor builds a fixed-size form and gives its input widgets object names, which are the
 * keys getValue passes on to look up what the user entered. The "..." button runs openFileDialog,
 * which writes the chosen paths into the file line and moves the shared folder object along. OK
 * and Cancel just end the dialog, so the caller reads the values through getValue afterwards.
 */
#include "testexecutiondialog.h"

#include "testmanagerrunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// directory stays the caller's: it may be null, but otherwise it must outlive the dialog, which
// keeps the pointer and changes the object when files are chosen.
TestExecutionDialog::TestExecutionDialog(QWidget *parent, QString fileName, QDir *directory, bool locked)
    : QDialog(parent), mDirectory(directory)
{
    setWindowTitle(tr("PGM3317"));
    setMinimumSize(320, 200);
    setMaximumSize(320, 200);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QWidget(this);
    auto *rows = new QFormLayout(form);

    auto *fileRow = new QHBoxLayout;
    mFileName = new QLineEdit(fileName, form);
    mFileName->setObjectName(QStringLiteral("objFilename"));
    auto *choose = new QPushButton(QStringLiteral("..."), form);
    choose->setObjectName(QStringLiteral("objFilenameButton"));
    fileRow->addWidget(mFileName);
    fileRow->addWidget(choose);
    rows->addRow(tr("SFT0144") + QLatin1Char(':'), fileRow);

    auto *startType = new QComboBox(form);
    startType->setObjectName(QStringLiteral("objStarttyp"));
    // The data strings are independent of the translated item texts and are not the item's index:
    // the second entry carries "2", not "1".
    startType->addItem(tr("PGM0027"), QStringLiteral("0"));
    startType->addItem(tr("PGM2927"), QStringLiteral("2"));
    rows->addRow(tr("PGM2980") + QLatin1Char(':'), startType);

    auto *session = new QComboBox(form);
    session->setObjectName(QStringLiteral("objStartSession"));
    session->addItem(tr("PGM2955"), QStringLiteral("0"));
    session->addItem(tr("PGM2873"), QStringLiteral("1"));
    rows->addRow(tr("PGM2976") + QLatin1Char(':'), session);

    auto *start = new QLineEdit(QStringLiteral("1"), form);
    start->setObjectName(QStringLiteral("objStart"));
    rows->addRow(tr("PGM3060") + QLatin1Char(':'), start);

    auto *enumerate = new QCheckBox(QStringLiteral("UserInput's"), form);
    enumerate->setObjectName(QStringLiteral("objEnumerate"));
    rows->addRow(tr("PGM2530") + QLatin1Char(':'), enumerate);

    // startType is left out on purpose, as it stays usable when the dialog is locked. The casts
    // give the list a single element type, without which the loop would not compile.
    for (QWidget *widget : {static_cast<QWidget *>(mFileName), static_cast<QWidget *>(choose),
                            static_cast<QWidget *>(session), static_cast<QWidget *>(start),
                            static_cast<QWidget *>(enumerate)})
        widget->setEnabled(!locked);

    layout->addWidget(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &TestExecutionDialog::openFileDialog);
}

TestExecutionDialog::~TestExecutionDialog() = default;

QString TestExecutionDialog::getValue(const QString &objectName) const
{
    return TestManagerInternal::dialogValue(this, objectName, true);
}

void TestExecutionDialog::openFileDialog()
{
    QFileDialog chooser(this, tr("PGM2944"), mDirectory ? mDirectory->path() : QString(),
                        QStringLiteral("XML-") + tr("PGM2889") + QStringLiteral("(*.xml)"));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFiles);
    // Cancelling leaves both the file line and the folder object as they were.
    if (TestManagerInternal::runDialog(&chooser) != QDialog::Accepted)
        return;
    const QStringList files = chooser.selectedFiles();
    if (files.isEmpty())
        return;
    QString joined;
    for (const QString &file : files) {
        // The path is set once per file, so that of the last file remains.
        if (mDirectory)
            mDirectory->setPath(QDir::toNativeSeparators(file));
        // The separator goes before each file but the first: a.xml and b.xml give "a.xml;b.xml",
        // and a single file gets no semicolon.
        if (!joined.isEmpty())
            joined += QLatin1Char(';');
        joined += QDir::toNativeSeparators(file);
    }
    mFileName->setText(joined);
    // sender() is null when this public slot is called directly, and then no focus changes.
    if (auto *button = qobject_cast<QWidget *>(sender()))
        button->clearFocus();
}
