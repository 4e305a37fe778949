#pragma once
// The editor of the form wizard's "New name" column: a fixed choice of the listed names, or a
// line edit that takes names only and underlines a forbidden one in red while it is typed.

#include "zavvog_export.h"

#include <QStyledItemDelegate>

class ZAVVOG_EXPORT FormWizardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The roles of a "New name" cell: the listed names and the kind of its editor ('c' a choice
    // of the listed names, 'l' a free name that must not be one of them).
    enum Role { NameListRole = Qt::UserRole + 1, EditorKindRole = Qt::UserRole + 2 };

    explicit FormWizardDelegate(QObject *parent);
    ~FormWizardDelegate() override;

    // What a typed name may look like: a letter first (of any script), then letters, digits,
    // combining marks, "-" and "_".
    static QString namePattern();
    // A name that may go into the template: any XML name. The renames go through the DOM, so a
    // name only has to be one (proposed names copy the names of the display, "Größe001").
    static bool isValidName(const QString &name);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

signals:
    void signalTextChanged();
};
