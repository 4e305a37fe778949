#pragma once
// Record trees for the tests of the record and reference models: a display description whose
// record section carries every element and attribute a description may hold, a record tree
// built from it in code (each element bound to its item, kinds from the tags and attributes),
// and a prompt that records what it was asked and gives scripted answers.

#include "zavtreeprompt.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QDomDocument>
#include <QList>
#include <QStringList>

namespace RecordFixtures {

// Display "DSP01" with its record root "Records":
//   SubDisplay MAIN: CTL01 (CTL; IN30 SFLDSP function indicator, IN99 plain indicator),
//                    SFL01 (SFL of CTL01; IN31, CUSTNO referenced numeric, NOTE alpha varl, DA01),
//                    FMT01 (plain; TEXT unicode, AMOUNT numeric with decimals)
//   Wrapper > SubDisplay POPUP: FMT02 (plain; FIELD1, field1 lower case twin FIELD2), FMT10, FMT100
extern const char *const kDescription;

QDomDocument description();
// The kind an element stands for, as a description gives it.
ZAVTreeRecordItem::RecordType kindOf(const QDomElement &element);
// Binds the model's root to the record root and builds the items below it; elements that are
// no record element are passed through.
void buildTree(ZAVTreeRecordModel *model, const QDomElement &recordRoot);
// An item of the kind bound to the element (not inserted).
ZAVTreeRecordItem *makeBoundItem(const QDomElement &element, ZAVTreeRecordItem::RecordType kind);

} // namespace RecordFixtures

class RecordingPrompt : public ZAVTreePrompt
{
public:
    QStringList titles;
    QStringList texts;
    QList<QMessageBox::StandardButton> answers; // taken in turn; Ok/Cancel-free default below
    QList<int> choices;
    QStringList informativeTexts;

    QMessageBox::StandardButton critical(const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons) override;
    QMessageBox::StandardButton information(const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons) override;
    QMessageBox::StandardButton warning(const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons) override;
    QMessageBox::StandardButton question(const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton questionWithDetails(const QString &title, const QString &text,
                                                    const QString &informativeText,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) override;
    int choose(const QString &title, const QString &text, const QStringList &buttons, int defaultIndex,
               int escapeIndex) override;

private:
    QMessageBox::StandardButton answer(const QString &title, const QString &text,
                                       QMessageBox::StandardButtons buttons);
};
