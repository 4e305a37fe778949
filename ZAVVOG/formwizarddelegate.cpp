#include "formwizarddelegate.h"

#include "formwizardstringtester.h"
#include "snakelineeffect.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>

FormWizardDelegate::FormWizardDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

FormWizardDelegate::~FormWizardDelegate() = default;

QString FormWizardDelegate::namePattern()
{
    return QStringLiteral("[A-Za-z]+[A-Za-z0-9-_]*");
}

bool FormWizardDelegate::isValidName(const QString &name)
{
    QRegExp pattern(namePattern(), Qt::CaseSensitive);
    return pattern.exactMatch(name);
}

QWidget *FormWizardDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const QChar kind(index.data(EditorKindRole).toInt());
    const QStringList names = index.data(NameListRole).toStringList();
    if (kind == QLatin1Char('c')) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->addItems(names);
        return combo;
    }
    auto *edit = new QLineEdit(parent);
    auto *effect = new SnakeLineEffect(parent);
    effect->setEnabled(false);
    effect->setColor(Qt::red);
    edit->setGraphicsEffect(effect);
    edit->setValidator(new QRegExpValidator(QRegExp(namePattern(), Qt::CaseSensitive), parent));
    auto *tester = new FormWizardStringTester(names, parent);
    connect(edit, &QLineEdit::textChanged, tester, &FormWizardStringTester::slotIsStringInList);
    connect(tester, &FormWizardStringTester::signalIsForbidden, effect, &QGraphicsEffect::setEnabled);
    connect(edit, &QLineEdit::textChanged, this, &FormWizardDelegate::signalTextChanged);
    return edit;
}

void FormWizardDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const int found = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        combo->setCurrentIndex(found >= 0 ? found : 0);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(text);
    }
}

void FormWizardDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
    else if (auto *edit = qobject_cast<QLineEdit *>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

void FormWizardDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
