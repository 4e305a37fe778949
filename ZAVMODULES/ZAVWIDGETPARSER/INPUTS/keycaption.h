#pragma once
// How a key of the on-screen keyboard draws its caption. A caption that fits the key at its present
// size is drawn as the key's style draws it, in the key's own font. One that does not (a caption of
// another layer or language on a key sized for its first one, a keyboard made as small as it goes)
// is drawn in a smaller font, down to leastShare of the key's font and never below leastPointSize;
// where even that does not hold it on one line, it is broken onto lines at its spaces and between a
// word's parts ("Pg" over "Up"), and where not even that holds it, cut short with an ellipsis. An
// "&" is drawn as it is. The key's text, and with it its accessible name, stays the whole caption,
// and the key asks for no more room than before: only the drawing gives way, so a keyboard's least
// size stays what its keys' first captions need. The keys work it out on every drawing, so a new
// layer, language or size is fitted anew.

#include "zavwidgetparser_export.h"

#include <QFont>
#include <QRect>
#include <QString>

class QPushButton;
class QStyleOptionButton;

class ZAVWIDGETPARSER_EXPORT KeyCaption
{
public:
    // The least font: this share of the key's own font ...
    static constexpr qreal leastShare = 0.6;
    // ... and never smaller than this (a key's font already smaller stays as it is).
    static constexpr qreal leastPointSize = 7.0;

    struct Fit
    {
        // The font and the text as drawn, the rectangle they are drawn in and the text flags.
        QFont font;
        QString text;
        QRect rect;
        int flags = 0;
        // The key's style draws the caption as it would anyway (it fits in the key's own font and
        // holds no "&", which the style would take for a mnemonic; the key shows a picture or has no
        // caption).
        bool ownDrawing = true;
    };

    // The caption of key, described by option (the key's own style option), fitted to the key's
    // present size.
    static Fit fit(const QPushButton *key, const QStyleOptionButton &option);
    // Paints key with its caption fitted; false when the key's own drawing is due instead.
    static bool paint(QPushButton *key, const QStyleOptionButton &option);
};
