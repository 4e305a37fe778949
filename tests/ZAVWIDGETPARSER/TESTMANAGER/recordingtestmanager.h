/*
 * Calls are written down as a name and its arguments joined by bars, in the order they arrive, so
 * a test can compare the list with what it expects. The clipboard and pop-up overrides stop there
 * and return a preset answer or nothing. The test value overrides also pass the call on to the
 * base class, so its stored values change as usual.
 */
#pragma once
// A test recorder that records: every call a widget makes on it becomes one line in calls, and the
// answers it gives can be set. It starts in the recording state.

#include "testmanager.h"

#include <QStringList>

namespace WidgetTest {

class RecordingTestManager : public TestManager
{
public:
    explicit RecordingTestManager(QObject *parent = nullptr) : TestManager(parent) { setState(RecordingState); }

    bool addClipboardInputField(const QString &name, const QString &id, const QString &value,
                                bool numericOnly) override
    {
        // The bool is written as 1 or 0, so a numeric field named A ends in |1.
        calls << QStringLiteral("clipboardInput|%1|%2|%3|%4").arg(name, id, value).arg(numericOnly);
        return acceptClipboardIds;
    }
    QString addClipboardOutput(const QString &kind, const QString &name, const QString &id, const QString &text,
                               const QString &compare) override
    {
        calls << QStringLiteral("clipboardOutput|%1|%2|%3|%4|%5").arg(kind, name, id, text, compare);
        return clipboardAnswer;
    }
    void addPopUp(const QString &text) override { calls << QStringLiteral("popUp|%1").arg(text); }
    bool getTestValue(const QString &name, QString &value, int &check, int &wait) override
    {
        // Only the name is noted; the other parameters are filled by the base class afterwards.
        calls << QStringLiteral("getTestValue|%1").arg(name);
        return TestManager::getTestValue(name, value, check, wait);
    }
    void removeTestValue(const QString &entry, const QString &name) override
    {
        calls << QStringLiteral("removeTestValue|%1|%2").arg(entry, name);
        TestManager::removeTestValue(entry, name);
    }
    void setTestValue(const QString &name, const QString &value, int check, int wait,
                      const QString &substring) override
    {
        calls << QStringLiteral("setTestValue|%1|%2|%3|%4|%5").arg(name, value).arg(check).arg(wait).arg(substring);
        TestManager::setTestValue(name, value, check, wait, substring);
    }

    QStringList calls;
    bool acceptClipboardIds = true;
    // Null until a test sets it.
    QString clipboardAnswer;
};

} // namespace WidgetTest
