/*
 * Turns CUPS option text into three combo boxes and back into text. The constructor builds the
 * boxes first, then lets cupsParseOptions split the given text and puts each known value into its
 * box, while the rest is set aside in mOthers. options() reads the data of the current entries,
 * not the translated labels, and joins it with mOthers. An entry without data stands for the
 * printer default and writes no option.
 */
#include "cupsdevmodeeditor.h"

#include <cups/cups.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace {

// The option text of one value: quoted when it holds blanks or quotes.
QByteArray cupsOptionValue(const QByteArray &value)
{
    // A value with none of these characters goes out bare, so A4 stays A4; blanks would otherwise
    // split it into two options when the text is parsed again.
    if (!value.contains(' ') && !value.contains('"') && !value.contains('\'') && !value.contains('\\'))
        return value;
    QByteArray out = "\"";
    for (char c : value) {
        // Inside double quotes a quote or a backslash needs a backslash before it: the value My
        // "A4" becomes "My \"A4\"". A single quote stands for itself there.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

void selectCupsValue(QComboBox *box, const QByteArray &value)
{
    // The search compares the entry's data, so translated labels do not matter.
    const int index = box->findData(QString::fromUtf8(value));
    if (index >= 0) {
        box->setCurrentIndex(index);
    } else {
        // A value the list does not know is kept as an entry of its own.
        box->addItem(QString::fromUtf8(value), QString::fromUtf8(value));
        // addItem appends, so the new entry is the last one.
        box->setCurrentIndex(box->count() - 1);
    }
}

} // namespace

CupsDevModeEditor::CupsDevModeEditor(const QString &printer, const QByteArray &options, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CupsDevModeEditor"));
    setWindowTitle(printer);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    mMedia = new QComboBox(this);
    mMedia->setObjectName(QStringLiteral("comboMedia"));
    mMedia->addItem(tr("Printer default"), QString());
    for (const char *m : {"A4", "A3", "A5", "Letter", "Legal"})
        mMedia->addItem(QString::fromLatin1(m), QString::fromLatin1(m));
    form->addRow(tr("Paper:"), mMedia);

    mSides = new QComboBox(this);
    mSides->setObjectName(QStringLiteral("comboSides"));
    mSides->addItem(tr("Printer default"), QString());
    mSides->addItem(tr("One-sided"), QStringLiteral("one-sided"));
    mSides->addItem(tr("Two-sided, long edge"), QStringLiteral("two-sided-long-edge"));
    mSides->addItem(tr("Two-sided, short edge"), QStringLiteral("two-sided-short-edge"));
    form->addRow(tr("Sides:"), mSides);

    mOrientation = new QComboBox(this);
    mOrientation->setObjectName(QStringLiteral("comboOrientation"));
    mOrientation->addItem(tr("Printer default"), QString());
    // The numbers are the IPP values of orientation-requested; 5 is reverse landscape and 6
    // reverse portrait, so they do not follow the order of quarter turns.
    mOrientation->addItem(tr("Portrait"), QStringLiteral("3"));
    mOrientation->addItem(tr("Landscape"), QStringLiteral("4"));
    mOrientation->addItem(tr("Reverse landscape"), QStringLiteral("5"));
    mOrientation->addItem(tr("Reverse portrait"), QStringLiteral("6"));
    form->addRow(tr("Orientation:"), mOrientation);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    cups_option_t *parsed = nullptr;
    const int count = cupsParseOptions(options.constData(), 0, &parsed);
    for (int i = 0; i < count; ++i) {
        // Name and value are copied here, because cupsFreeOptions releases the parsed strings
        // after the loop.
        const QByteArray name(parsed[i].name);
        const QByteArray value(parsed[i].value);
        if (name == "media")
            selectCupsValue(mMedia, value);
        else if (name == "sides")
            selectCupsValue(mSides, value);
        else if (name == "orientation-requested")
            selectCupsValue(mOrientation, value);
        else
            mOthers.append({name, value});
    }
    cupsFreeOptions(count, parsed);
}

QByteArray CupsDevModeEditor::options() const
{
    QList<QByteArray> parts;
    const QPair<const char *, QComboBox *> edited[] = {
        {"media", mMedia}, {"sides", mSides}, {"orientation-requested", mOrientation}};
    // With A4, two-sided long edge, the default orientation and fit-to-page=true set aside, the
    // result is media=A4 sides=two-sided-long-edge fit-to-page=true.
    for (const auto &e : edited) {
        const QByteArray value = e.second->currentData().toString().toUtf8();
        if (!value.isEmpty())
            parts << QByteArray(e.first) + '=' + cupsOptionValue(value);
    }
    for (const auto &o : mOthers)
        parts << o.first + '=' + cupsOptionValue(o.second);
    QByteArray text;
    for (const QByteArray &p : parts) {
        if (!text.isEmpty())
            text += ' ';
        text += p;
    }
    return text;
}
