#pragma once
// A line edit with a borderless search button inside its right edge. The button or Return asks
// for a search forward; Shift+Return (or Shift+click) asks for one backward. Used by the search
// fields of the GUI session's table frames and dock widgets.

#include "duravo_export.h"

#include <QLineEdit>

#include <memory>

class QIcon;

class DURAVO_EXPORT SearchLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchLineEdit(QWidget *parent = nullptr);
    ~SearchLineEdit() override;

    void setAlternativButtonIcon(const QIcon &icon);

signals:
    void startSearch(bool xForward);

public slots:
    void slotStartSearch();
    void slotStartSearch(bool xForward);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Private;
    const std::unique_ptr<Private> d;
};
