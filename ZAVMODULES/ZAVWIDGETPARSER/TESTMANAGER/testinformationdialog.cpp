/*
 * Shows one record of a test script in up to two tabs: its XML, and a page for its comment, an
 * external procedure and that procedure's parameters. The constructor fills everything from the
 * record and the fixed parameters and enables the edit page in recording mode alone. Choosing a
 * procedure file makes openFileDialog parse it, collect its parameters through scriptParameters
 * and refill the table. While the user edits, paramDataChanged keeps exactly one row with an empty
 * name for the next entry. The caller reads the results through getValue and getParameterModel.
 */
#include "testinformationdialog.h"

#include "highlighter.h"
#include "testmanagerdialogs_p.h"
#include "testmanagerrunner.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Makes a row without margins, so that nested rows line up in the options box. The layout comes
// back through the second argument, which must not be null; the row belongs to parent.
QWidget *rowWidget(QWidget *parent, QHBoxLayout **layout)
{
    auto *row = new QWidget(parent);
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

// scriptDir may be null; otherwise it stays the caller's and must outlive the dialog, since
// openFileDialog reads and changes it. A null record is allowed too: it gives no XML tab, an empty
// comment and an empty procedure.
TestInformationDialog::TestInformationDialog(QDomElement record, int mode, bool continueChecked, bool continueAllowed,
                                             QDir *scriptDir, QDomElement fixParameters, QWidget *parent)
    : QDialog(parent), scriptDir(scriptDir)
{
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    tabs->setMinimumSize(640, 480);

    constexpr int idle = 4;
    constexpr int recording = 5;
    if (mode != idle && !record.isNull()) {
        QDomDocument copy;
        // importNode makes a deep copy owned by the new document. Appending the record itself
        // would move it out of the script it belongs to.
        copy.appendChild(copy.importNode(record, true));
        auto *page = new QWidget;
        auto *grid = new QGridLayout(page);
        auto *box = new QGroupBox(QStringLiteral("XML:"), page);
        auto *boxLayout = new QHBoxLayout(box);
        auto *text = new QTextEdit(box);
        text->setObjectName(QStringLiteral("RecordXml"));
        // Just the editable flag is removed, so the text can still be selected and copied.
        text->setTextInteractionFlags(text->textInteractionFlags() & ~Qt::TextEditable);
        text->setPlainText(copy.toString(4));
        QFont font(QStringLiteral("Courier"), 9);
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        text->setFont(font);
        // The text document is the highlighter's parent and deletes it, so no pointer is kept.
        new Highlighter(text->document());
        boxLayout->addWidget(text);
        grid->addWidget(box, 0, 0);
        tabs->addTab(page, QStringLiteral("XML-") + tr("PGM3550"));
    }

    QString comment;
    // Takes the first comment that is a direct child of the record; comments nested deeper or
    // coming later are not shown.
    for (QDomNode node = record.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isComment()) {
            comment = node.toComment().data();
            break;
        }
    }

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("EditPage"));
    auto *grid = new QGridLayout(page);

    auto *commentBox = new QGroupBox(tr("PGM2748") + QLatin1Char(':'), page);
    auto *commentLayout = new QVBoxLayout(commentBox);
    auto *commentEdit = new QLineEdit(comment, commentBox);
    commentEdit->setObjectName(QStringLiteral("Comments"));
    commentLayout->addWidget(commentEdit);
    grid->addWidget(commentBox, 0, 0);

    auto *optionsBox =
        new QGroupBox(tr("PGM2873") + QLatin1Char('-') + tr("PGM2857") + QLatin1Char(':'), page);
    auto *optionsLayout = new QVBoxLayout(optionsBox);
    // One pointer serves all the rows: each rowWidget call redirects it to the new row's layout,
    // so a row's widgets must be added before the next call.
    QHBoxLayout *rowLayout = nullptr;

    QWidget *row = rowWidget(optionsBox, &rowLayout);
    auto *continueBox = new QCheckBox(tr("PGM3317") + QLatin1Char(' ') + tr("PGM0732"), row);
    continueBox->setObjectName(QStringLiteral("ContinueTest"));
    continueBox->setChecked(continueChecked);
    continueBox->setEnabled(mode == recording && continueAllowed);
    rowLayout->addWidget(continueBox);
    optionsLayout->addWidget(row);

    row = rowWidget(optionsBox, &rowLayout);
    rowLayout->addWidget(new QLabel(tr("SFT2250") + QLatin1Char(':'), row));
    externalProcedureEdit = new QLineEdit(row);
    externalProcedureEdit->setObjectName(QStringLiteral("ExternalProcedure"));
    // Read-only because a path typed by hand would bypass the parsing in openFileDialog that fills
    // the table.
    externalProcedureEdit->setReadOnly(true);
    externalProcedureEdit->setText(record.firstChildElement(QStringLiteral("ExternalProcedure")).text());
    rowLayout->addWidget(externalProcedureEdit);
    auto *choose = new QPushButton(QStringLiteral("..."), row);
    choose->setObjectName(QStringLiteral("ExternalProcedureChooser"));
    connect(choose, &QPushButton::clicked, this, &TestInformationDialog::openFileDialog);
    rowLayout->addWidget(choose);
    optionsLayout->addWidget(row);

    row = rowWidget(optionsBox, &rowLayout);
    rowLayout->addWidget(new QLabel(tr("PGM3334") + QLatin1Char(':'), row));
    parameterModel = new QStandardItemModel(0, 2, this);
    parameterModel->setObjectName(QStringLiteral("ParamTVModel"));
    setParameterHeaders();
    // The node's name becomes the parameter's name and its text the value, so <P1>7</P1> gives the
    // row "P1", "7".
    for (QDomNode node = fixParameters.firstChild(); !node.isNull(); node = node.nextSibling())
        appendParameterRow(node.nodeName(), node.toElement().text());
    // The row with an empty name is where the user enters a further parameter.
    appendParameterRow(QString(), QString());
    // Only now: filling the table is no edit.
    connect(parameterModel, &QStandardItemModel::dataChanged, this, &TestInformationDialog::paramDataChanged);
    parameterView = new QTableView(row);
    parameterView->setObjectName(QStringLiteral("ParamTV"));
    parameterView->setModel(parameterModel);
    parameterView->resizeRowsToContents();
    rowLayout->addWidget(parameterView);
    optionsLayout->addWidget(row);
    grid->addWidget(optionsBox, 1, 0);

    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0, 1, 1);
    // Disabling the page also disables all widgets on it, the file button and the table included,
    // whatever their own settings.
    page->setEnabled(mode == recording);
    tabs->addTab(page, tr("PGM2873"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    setWindowTitle(tr("PGM2804"));
}

TestInformationDialog::~TestInformationDialog() = default;

QString TestInformationDialog::getValue(const QString &objectName) const
{
    return TestManagerInternal::readValue(this, objectName, false);
}

// The model belongs to the dialog and must not be used after it is gone. It includes the row with
// the empty name, which a reader has to pass over.
QStandardItemModel *TestInformationDialog::getParameterModel() const
{
    return parameterModel;
}

void TestInformationDialog::setParameterHeaders()
{
    parameterModel->setHorizontalHeaderItem(0, new QStandardItem(tr("SFT0461")));
    parameterModel->setHorizontalHeaderItem(1, new QStandardItem(tr("SFT2069")));
}

void TestInformationDialog::appendParameterRow(const QString &id, const QString &value)
{
    parameterModel->appendRow(QList<QStandardItem *>{new QStandardItem(id), new QStandardItem(value)});
}

// Collects the parameters a script expects, in order of first appearance, each with its recorded
// value as default. Two sources count, provided they are marked parameter="1": clipboard outputs,
// where the element's text is the parameter's name, and table selections, where the name is the
// right side of the "sel" rule.
QList<QPair<QString, QString>> TestInformationDialog::scriptParameters(const QDomElement &root)
{
    QList<QPair<QString, QString>> parameters;
    const auto add = [&parameters](const QString &name, const QString &value) {
        // A name without text (a selection rule without one "=") has the empty row already.
        if (name.isEmpty())
            return;
        // The first occurrence of a name wins, so a later record with the same parameter does not
        // change its default.
        for (const auto &known : qAsConst(parameters))
            if (known.first == name)
                return;
        parameters.append(qMakePair(name, value));
    };
    for (QDomElement record = root.firstChildElement(); !record.isNull(); record = record.nextSiblingElement()) {
        if (!record.tagName().startsWith(QLatin1String("UserInput_")))
            continue;
        // Either element may be absent: a null element has no children, so the loops below simply
        // do not run and the value stays empty.
        const QDomElement dataIn = record.firstChildElement(QStringLiteral("DataIn"));
        const QDomElement outputs = record.firstChildElement(QStringLiteral("ClipboardOutput"));
        for (QDomElement output = outputs.firstChildElement(); !output.isNull();
             output = output.nextSiblingElement()) {
            if (output.attribute(QStringLiteral("parameter")) != QLatin1String("1"))
                continue;
            // The field's recorded value: the last field of that name in the return data.
            QString value;
            // The output's tag names the field to look for in each part of DataIn. With <F1
            // parameter="1">P</F1> and a field <F1>7</F1>, the result is the pair "P", "7".
            for (QDomElement part = dataIn.firstChildElement(); !part.isNull(); part = part.nextSiblingElement())
                for (QDomElement field = part.firstChildElement(output.tagName()); !field.isNull();
                     field = field.nextSiblingElement(output.tagName()))
                    value = field.text();
            add(output.text(), value);
        }
        const QDomElement selections = record.firstChildElement(QStringLiteral("TableSelection"));
        for (QDomElement selection = selections.firstChildElement(); !selection.isNull();
             selection = selection.nextSiblingElement()) {
            if (selection.attribute(QStringLiteral("parameter")) != QLatin1String("1"))
                continue;
            // "K=Q" splits into two sides and gives the name "Q". "K" gives one side and "K=Q=R"
            // three; both yield an empty name, which add drops.
            const QStringList sides = selection.attribute(QStringLiteral("sel")).split(QLatin1Char('='));
            add(sides.size() == 2 ? sides.at(1) : QString(), selection.attribute(QStringLiteral("defaultValue")));
        }
    }
    return parameters;
}

void TestInformationDialog::openFileDialog()
{
    QFileDialog chooser(this, tr("PGM2944"), scriptDir ? scriptDir->path() : QString(),
                        TestManagerInternal::xmlFilter());
    chooser.setFileMode(QFileDialog::ExistingFile);
    if (TestManagerInternal::runDialog(&chooser) != QDialog::Accepted)
        return;
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(chosen.first());
    if (scriptDir)
        scriptDir->setPath(path);
    // The path is set before the file is read, so it stays even if opening or parsing fails; the
    // table then keeps its former rows.
    externalProcedureEdit->setText(path);
    if (auto *button = qobject_cast<QWidget *>(sender()))
        button->clearFocus();

    QFile file(chosen.first());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDomDocument document;
    if (!TestManagerInternal::parseScript(file, document, nullptr, nullptr, nullptr))
        return;
    const QList<QPair<QString, QString>> parameters = scriptParameters(document.documentElement());
    // clear() removes the header items along with the rows, so the headers must be set again.
    // Values entered for the previous procedure are lost. The model object stays the same, so the
    // view and the dataChanged connection remain valid.
    parameterModel->clear();
    setParameterHeaders();
    appendParameterRow(QString(), QString());
    for (const auto &parameter : parameters)
        appendParameterRow(parameter.first, parameter.second);
    parameterView->resizeRowsToContents();
}

// Works on the whole table rather than the changed range, because an edit in one row can make an
// empty row elsewhere superfluous. With the names "A", "B" and "", clearing "A" keeps row 0 as the
// empty one and removes row 2; typing "C" into the last row instead leaves none empty, so a new
// one is appended.
void TestInformationDialog::paramDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    Q_UNUSED(topLeft)
    Q_UNUSED(bottomRight)
    bool emptyKept = false;
    for (int row = 0; row < parameterModel->rowCount();) {
        QStandardItem *id = parameterModel->item(row, 0);
        // Only the name counts: a surplus row without one is removed even if it has a value.
        if (!id || id->text().isEmpty()) {
            if (emptyKept) {
                parameterModel->removeRow(row);
                // The row index must not advance here, since the next row has moved up into this
                // place.
                continue;
            }
            emptyKept = true;
        }
        ++row;
    }
    if (!emptyKept)
        appendParameterRow(QString(), QString());
    if (parameterView)
        parameterView->resizeRowsToContents();
}
