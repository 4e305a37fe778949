#pragma once
// What the widgets need of the test recorder of a GUI session: whether it records right now and
// where a field's expected value goes. The recorder attaches itself to the widgets of a shown
// display; tests hand in a fake.

#include "zavwidgetparser_export.h"

#include <QString>

class ZAVWIDGETPARSER_EXPORT TestManagerInterface
{
public:
    // Check codes of setTestValue.
    enum TestCheck { ValueNotRequired = 0, ValueFilled = 1, ValueTheSame = 2 };

    virtual ~TestManagerInterface();

    // True while user input is being recorded.
    virtual bool isRecording() const = 0;
    // Stores the field's expected value in the current recorded input element.
    virtual void setTestValue(const QString &fieldName, const QString &value, int check, int wait,
                              const QString &substring) = 0;
};
