#pragma once
// The MDI area of the host's main window (ZAVWindowTemplate). It behaves as QMdiArea does; the
// two slots are the hooks through which focus changes and sub-window activations reach it.

#include "zavwndmod_export.h"

#include <QMdiArea>

class ZAVWNDMOD_EXPORT ZAVMdiArea : public QMdiArea
{
    Q_OBJECT

public:
    explicit ZAVMdiArea(QWidget *parent = nullptr);
    ~ZAVMdiArea() override;

public slots:
    void setFocused(QWidget *old, QWidget *now);
    void setFocusToWidget(QMdiSubWindow *window);
};
