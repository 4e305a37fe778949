#pragma once
// The direct-input line of the navigation bar: a text field whose key handling drives a
// ZAVCompleter. Return or Enter with the list open reports the highlighted entry and keeps the
// typed text; the first match is highlighted after every typed key. Return, Enter or Escape with
// the list closed never opens it. With the list open, a key the list acts on (Escape, Tab, the
// arrows) sent to the field itself goes on to the list.

#include "zavwidgetparser_export.h"

#include "zavlineedit.h"

class ZAVCompleter;

class ZAVWIDGETPARSER_EXPORT ZAVCompleterLineEdit : public ZAVLineEdit
{
    Q_OBJECT

public:
    explicit ZAVCompleterLineEdit(QWidget *parent = nullptr);
    ~ZAVCompleterLineEdit() override;

    // Null detaches the former completer.
    void setCompleter(ZAVCompleter *completer);
    ZAVCompleter *completer() const;

public slots:
    void insertCompletion(const QString &xCompletion);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ZAVCompleter *mCompleter = nullptr;
};
