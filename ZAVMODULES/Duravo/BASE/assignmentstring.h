#pragma once
// One field of one host record format, as the screen descriptions store it ("{$FORMAT-FIELD}",
// an XSLT attribute value template) and as users see it ("FIELD (FORMAT)"). The table of
// valid fields per format travels with the value for the editors that fill it; no operation
// here consults it.

#include "duravo_export.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class AssignmentStringPrivate;

class DURAVO_EXPORT AssignmentString
{
public:
    AssignmentString();
    AssignmentString(const QString &format, const QString &field);
    AssignmentString(const AssignmentString &other);
    AssignmentString &operator=(const AssignmentString &other);
    ~AssignmentString();

    QString getFormat() const;
    QString getField() const;
    void setFormat(QString format);
    void setField(QString field);

    const QHash<QString, QStringList> &getValidFields() const;
    void setValidFields(QHash<QString, QStringList> validFields);

    // Empty: format and field both empty. Valid: both set. A half-set value is neither.
    bool isEmpty() const;
    bool isValid() const;
    void clear();

    // Compares format and field only; the valid-field tables do not take part.
    bool operator==(const AssignmentString &other) const;
    bool operator!=(const AssignmentString &other) const;

    // "{$FORMAT-FIELD}"; a null text for a value that is not valid.
    QString getAssignmentString() const;
    // "FIELD (FORMAT)"; a null text for a value that is not valid.
    QString getDisplayString() const;

    // Reads either text form; the valid fields are kept. On false format and field are empty.
    // Only what the assignment form can carry is read: a display form whose format holds a "-"
    // fails, since written back the format would end at that "-".
    bool setAssignmentString(QString text);

private:
    bool setFromAssignmentString(const QString &text);
    bool setFromDisplayString(const QString &text);

    std::unique_ptr<AssignmentStringPrivate> d;
};
