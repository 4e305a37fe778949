#pragma once
// The MDI area of the host's main window (ZAVWindowTemplate). It behaves as QMdiArea does, except
// that it asks for the room a maximised sub-window needs at least (see minimumSizeHint); the
// two slots are the hooks through which focus changes and sub-window activations reach it.

#include "zavwndmod_export.h"

#include <QMdiArea>

class ZAVWNDMOD_EXPORT ZAVMdiArea : public QMdiArea
{
    Q_OBJECT

public:
    explicit ZAVMdiArea(QWidget *parent = nullptr);
    ~ZAVMdiArea() override;

    // At least the least size of every maximised sub-window (all of them in the tabbed view),
    // with the area's frame and margins: such a sub-window fills the area and cannot be made
    // smaller, so an area smaller than that would cut it off, and the scroll bars of its content
    // with it. The main window around the area takes the room from its docks instead.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void setFocused(QWidget *old, QWidget *now);
    void setFocusToWidget(QMdiSubWindow *window);
};
