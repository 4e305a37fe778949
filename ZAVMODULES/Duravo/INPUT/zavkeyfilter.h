#pragma once
// Turns chosen keys of a widget into one signal. The search tool bar, the help browser and the
// screens' web view and table frame install it on their input field with Enter and Return, so
// that either key starts their action instead of a default button or a shortcut. Only the key
// code is compared: an entry with modifiers never matches, and a listed key matches whatever
// modifiers are held.

#include "duravo_export.h"

#include <QKeySequence>
#include <QList>
#include <QObject>

class DURAVO_EXPORT ZAVKeyFilter : public QObject
{
    Q_OBJECT

public:
    ZAVKeyFilter(const QList<QKeySequence> &keys, QObject *parent);
    ~ZAVKeyFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void signalFilteredKeyFound();

private:
    const QList<QKeySequence> mKeys;
};
