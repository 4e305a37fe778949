/*
 * Supplies the cell editors for new names and decides what counts as a name. The item's roles
 * choose between a combo box and a line edit; the view then fills the editor from the cell, and
 * writes its text back under the edit role when editing ends. While a line edit is open, each
 * change of its text goes to a tester that switches the red underline, and is also announced to
 * the outside, because the model still holds the old name at that point.
 */
#include "formwizarddelegate.h"

#include "formwizardstringtester.h"
#include "snakelineeffect.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>

namespace {

// The characters XML 1.0 (fifth edition) allows at the start of a name and inside one.
bool isNameStartChar(uint c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6)
           || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
           || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
           || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
           || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, "-" and "." count only from the second character on: "a1" is a name, "1a" is not.
bool isNameChar(uint c)
{
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

const QRegularExpression &typedName()
{
    // The anchors make the pattern cover the whole text; without them "1a" would match through its
    // "a".
    static const QRegularExpression re(QStringLiteral("\\A(?:") + FormWizardDelegate::namePattern()
                                       + QStringLiteral(")\\z"));
    return re;
}

// Takes what may become a typed name; the empty text is where typing starts.
class NameValidator : public QValidator
{
public:
    explicit NameValidator(QObject *parent)
        : QValidator(parent)
    {
    }
    State validate(QString &input, int &) const override
    {
        if (input.isEmpty())
            return Intermediate;
        // Neither test includes the other: "a:b" is an XML name but does not fit the pattern,
        // while "a²" fits the pattern but is no XML name. Invalid makes the line edit refuse the
        // keystroke.
        return typedName().match(input).hasMatch() && FormWizardDelegate::isValidName(input) ? Acceptable : Invalid;
    }
};

} // namespace

FormWizardDelegate::FormWizardDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

FormWizardDelegate::~FormWizardDelegate() = default;

QString FormWizardDelegate::namePattern()
{
    return QStringLiteral("\\p{L}[\\p{L}\\p{M}\\p{N}_-]*");
}

bool FormWizardDelegate::isValidName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const bool first = i == 0;
        // Characters above 0xFFFF take two UTF-16 units, and the ranges are defined on whole code
        // points. The pair D800 DC00, for example, is joined to 0x10000 and its second unit is
        // skipped; a surrogate without its partner makes the name invalid.
        uint c = name.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return false;
        }
        if (!(first ? isNameStartChar(c) : isNameChar(c)))
            return false;
    }
    return true;
}

QWidget *FormWizardDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // A cell without an editor kind gives 0 here and so gets the line edit.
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
    edit->setValidator(new NameValidator(parent));
    auto *tester = new FormWizardStringTester(names, parent);
    // The connections are in place before the view calls setEditorData(), so a name already in the
    // cell is tested as soon as it is loaded, not only after the first keystroke.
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
        // A cell text that is not on the list selects the first entry, which is then what
        // setModelData() writes back.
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
