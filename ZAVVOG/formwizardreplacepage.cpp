/*
 * Turns the template's parameter list into a three-column table, lets the user edit the third
 * column, and applies the result to the document. The constructor reads the list and stores in
 * each new-name cell how it is to be edited and which names are offered or taken. The wizard asks
 * isComplete() whenever completeChanged is emitted, so cell changes, clicks and the closing of an
 * editor all lead to that signal. validatePage() works on a deep copy and replaces the caller's
 * document only after every name has passed.
 */
#include "formwizardreplacepage.h"

#include "formwizarddelegate.h"
#include "formwizardstringtester.h"
#include "logmodule.h"
#include "zavxml.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using Renames = QList<QPair<QString, QString>>;

// The order of the rows matters: with A to B before B to C, "##A##" becomes "#B#" and then "C";
// with the rows the other way round it stops at "#B#".
QString renamed(QString text, const Renames &renames)
{
    // In table order: a new name written between "#" becomes a later row's placeholder.
    for (const auto &rename : renames)
        text.replace(QLatin1Char('#') + rename.first + QLatin1Char('#'), rename.second);
    return text;
}

// The placeholders live in attribute values and texts; element and attribute names are never
// touched, so no name can add markup to the template.
void renameIn(QDomNode node, const Renames &renames)
{
    // DOM node objects are handles to shared data, so changing these local copies changes the tree
    // itself.
    if (node.isElement()) {
        QDomElement element = node.toElement();
        const QDomNamedNodeMap attributes = element.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            QDomAttr attribute = attributes.item(i).toAttr();
            attribute.setValue(renamed(attribute.value(), renames));
        }
    } else if (node.isCharacterData()) {
        QDomCharacterData data = node.toCharacterData();
        data.setData(renamed(data.data(), renames));
    }
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        renameIn(child, renames);
}

void logRefusal(const QString &text)
{
    if (LogModule::mCurrentLevel.load(std::memory_order_relaxed) >= static_cast<int>(ERROR))
        zavGlobalLogInternal(ERROR, QStringLiteral("Scenor"), QStringLiteral("formwizard.cpp"), __LINE__, false)
            << QStringLiteral("Wizard can't replace the variables: ") << text;
}

} // namespace

FormWizardReplacePage::FormWizardReplacePage(QDomDocument *document, QWidget *parent)
    : QWizardPage(parent)
    , mDocument(document)
{
    setCommitPage(true);
    mModel = new QStandardItemModel(0, 3, this);
    mModel->setHorizontalHeaderLabels({tr("Type"), tr("Old name"), tr("New name")});
    // Covers names that reach the model by any route, not only through the delegate.
    connect(mModel, &QStandardItemModel::itemChanged, this, &QWizardPage::completeChanged);

    const QDomElement parameters =
        document ? ZAVXml::getElementByPath(document->documentElement(), QStringLiteral("ParameterList")) : QDomElement();
    for (QDomElement parameter = parameters.firstChildElement(); !parameter.isNull();
         parameter = parameter.nextSiblingElement()) {
        auto *type = new QStandardItem(parameter.attribute(QStringLiteral("type")));
        type->setEditable(false);
        auto *oldName = new QStandardItem(parameter.attribute(QStringLiteral("oldName")));
        oldName->setEditable(false);
        auto *newName = new QStandardItem(parameter.attribute(QStringLiteral("newName")));
        QStringList names;
        if (parameter.hasChildNodes()) {
            for (QDomElement entry = parameter.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
                const QString name = entry.attribute(QStringLiteral("n"));
                if (!names.contains(name))
                    names.append(name);
            }
            // Sorted so that the choices appear in order and the fallback to the first one below
            // does not depend on the order in the template.
            names.sort();
            newName->setData(names, FormWizardDelegate::NameListRole);
        }
        QStringList choices;
        if (parameter.attribute(QStringLiteral("list")) == QLatin1String("use")) {
            // A listed name goes into the template like a typed one: only names are offered.
            for (const QString &name : qAsConst(names)) {
                if (FormWizardDelegate::isValidName(name))
                    choices.append(name);
            }
        }
        // A choice needs at least one valid name. With entries "b", "1x" and "a" the choices are
        // "a" and "b", and a proposed "c" is replaced by "a". If no entry is valid, the cell
        // becomes a free one and the full list stays in place as the taken names.
        if (!choices.isEmpty()) {
            newName->setData(choices, FormWizardDelegate::NameListRole);
            newName->setData(int('c'), FormWizardDelegate::EditorKindRole);
            if (!choices.contains(newName->text()))
                newName->setText(choices.first());
        } else {
            newName->setData(int('l'), FormWizardDelegate::EditorKindRole);
        }
        mModel->appendRow({type, oldName, newName});
    }

    mView = new QTreeView(this);
    mView->setModel(mModel);
    connect(mView, &QTreeView::clicked, this, &QWizardPage::completeChanged);
    mDelegate = new FormWizardDelegate(this);
    mView->setItemDelegateForColumn(2, mDelegate);
    connect(mDelegate, &FormWizardDelegate::signalTextChanged, this, &FormWizardReplacePage::slotBlockNext);
    // Typing has switched the button off through slotBlockNext(). A cancelled edit changes no cell
    // and so sends no itemChanged; without this connection the button would stay off.
    connect(mDelegate, &QAbstractItemDelegate::closeEditor, this, &QWizardPage::completeChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(this));
    layout->addWidget(mView);
    setTitle(tr("Edit names"));
}

FormWizardReplacePage::~FormWizardReplacePage() = default;

QStandardItemModel *FormWizardReplacePage::tableModel() const
{
    return mModel;
}

QTreeView *FormWizardReplacePage::view() const
{
    return mView;
}

FormWizardDelegate *FormWizardReplacePage::delegate() const
{
    return mDelegate;
}

bool FormWizardReplacePage::isComplete() const
{
    if (mBlocked)
        return false;
    for (int row = 0; row < mModel->rowCount(); ++row) {
        const QStandardItem *cell = mModel->item(row, 2);
        // Choice cells need no test here, since their entries were filtered when the table was
        // built.
        if (cell->data(FormWizardDelegate::EditorKindRole).toInt() != int('l'))
            continue;
        // The same test as in the open editor, called directly: the tester has no parent and no
        // listeners, so only its return value counts.
        FormWizardStringTester tester(cell->data(FormWizardDelegate::NameListRole).toStringList(), nullptr);
        if (tester.slotIsStringInList(cell->text()) || !FormWizardDelegate::isValidName(cell->text()))
            return false;
    }
    return true;
}

bool FormWizardReplacePage::validatePage()
{
    if (!mDocument)
        return false;
    // All names are checked before anything is changed, so a refusal leaves the document as it was
    // and keeps the wizard on this page.
    Renames renames;
    for (int row = 0; row < mModel->rowCount(); ++row) {
        const QString oldName = mModel->item(row, 1)->text();
        const QString newName = mModel->item(row, 2)->text();
        if (!FormWizardDelegate::isValidName(newName)) {
            logRefusal(QStringLiteral("the new name \"%1\" for \"%2\" is no name").arg(newName, oldName));
            return false;
        }
        renames.append({oldName, newName});
    }
    // The copy has to be deep: assigning a QDomDocument only shares the tree, and the renames
    // would then reach the caller's document at once.
    QDomDocument result = mDocument->cloneNode(true).toDocument();
    QDomElement root = result.documentElement();
    const QDomElement parameters = ZAVXml::getElementByPath(root, QStringLiteral("ParameterList"));
    // Removed before the renaming, so the walk does not visit the list's own attributes.
    if (!parameters.isNull())
        root.removeChild(parameters);
    renameIn(root, renames);
    *mDocument = result;
    return true;
}

void FormWizardReplacePage::slotBlockNext()
{
    // The flag is needed only during the emission: the wizard calls isComplete() from within it,
    // gets false and disables the button. It is reset at once so that the next completeChanged
    // judges the cells again.
    mBlocked = true;
    emit completeChanged();
    mBlocked = false;
}
