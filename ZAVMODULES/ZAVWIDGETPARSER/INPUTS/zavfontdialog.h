#pragma once
// A small form for choosing a font: a family or the default font, a fixed (1 to 20) or relative
// (-5 to +5) size, and the effects bold, underline and strike-out. generateFont() turns the choice
// into one text "family#SEP#size#SEP#bold#SEP#underline#SEP#strikeout" (effects 1 or -1) for the
// caller; the form has no buttons of its own.

#include "zavwidgetparser_export.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;

class ZAVWIDGETPARSER_EXPORT ZAVFontDialog : public QWidget
{
    Q_OBJECT

public:
    // The font families the form offers; the system's font database unless replaced.
    using FamilySource = std::function<QStringList()>;
    static void setFamilySource(FamilySource source);

    explicit ZAVFontDialog(QWidget *parent = nullptr, bool disableEffects = false);
    ~ZAVFontDialog() override;

    QString result() const { return mResult; }

public slots:
    void changeSizeBehaviour();
    QString generateFont();

private:
    struct Form
    {
        QGridLayout *gridLayout3 = nullptr;
        QLabel *labelFont = nullptr;
        QLabel *labelSize = nullptr;
        QLabel *labelNotice = nullptr;
        QRadioButton *radioStandard = nullptr;
        QRadioButton *radioRelative = nullptr;
        QListWidget *fontWidget = nullptr;
        QListWidget *sizeWidget = nullptr;
        QGroupBox *effectBox = nullptr;
        QCheckBox *bold = nullptr;
        QCheckBox *strikeout = nullptr;
        QCheckBox *underline = nullptr;
    };

    void createForm();
    void retranslateTexts();
    void fillFixedSizes();

    Form *mForm;
    QString mResult;
};
