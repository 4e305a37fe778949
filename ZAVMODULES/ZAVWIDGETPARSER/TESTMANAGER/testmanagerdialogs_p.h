#pragma once
// Shared by the test manager's dialogs: the form they are laid out in, the reader of their
// answers by object name and the reader of test-script files.

#include <QString>

class QDialog;
class QDomDocument;
class QIODevice;
class QFormLayout;
class QWidget;

namespace TestManagerInternal {

// Fixed size, a form above OK and Cancel; the form's layout is returned.
QFormLayout *buildDialogFrame(QDialog *dialog);
QString rowLabel(const char *id);
QString readValue(const QWidget *root, const QString &objectName, bool withComboBoxes);
QString xmlFilter();
// Reads a test script from the device, with namespace processing, within the bounds of DOM
// documents (levels, attributes per start tag, namespace bindings, entities); beyond them, as on
// a parse error, false with the message, line and column, and the document emptied.
bool parseScript(QIODevice &device, QDomDocument &document, QString *message, int *line, int *column);

} // namespace TestManagerInternal
