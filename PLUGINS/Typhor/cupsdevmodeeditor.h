#pragma once
// The printer-settings editor of the CUPS print kit: the common options of a destination -
// media, sides and orientation - each with "the printer's default" as first entry. It reads and
// writes the settings block as CUPS option text; options it does not edit are kept as they were.

#include <QDialog>

class QComboBox;

class CupsDevModeEditor : public QDialog
{
    Q_OBJECT

public:
    CupsDevModeEditor(const QString &printer, const QByteArray &options, QWidget *parent = nullptr);

    // The edited options as CUPS option text, in the order media, sides, orientation, others.
    QByteArray options() const;

    QComboBox *mediaBox() const { return mMedia; }
    QComboBox *sidesBox() const { return mSides; }
    QComboBox *orientationBox() const { return mOrientation; }

private:
    QComboBox *mMedia;
    QComboBox *mSides;
    QComboBox *mOrientation;
    QList<QPair<QByteArray, QByteArray>> mOthers;
};
