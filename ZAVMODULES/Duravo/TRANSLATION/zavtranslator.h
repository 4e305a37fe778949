#pragma once
// The process's one translator. Texts for users are written as text ids (PGM, KRT or SFT and
// four digits); installed into the application, this translator turns every tr() of such an id
// into the phrase of the user's language, and translate() resolves texts that carry ids behind
// "#TR#" (as the start centre's messages do). The phrases of a language live in the settings
// file LANG/zav_<language>.xml below the base folder, one top-level key per id; Qt's own texts
// come from LANG/qt_<language>.qm. When a language is set up, the translator asks the host for
// the phrases changed since the file was last written and stores them in the file.
//
// Markup of translate(): "#TR#" starts an id, "##" introduces text appended unchanged, "#ARG#"
// an argument for the phrase's placeholders. In stored phrases "&" stands for "%", and
// backslash-n, -t and -r for line feed, tab and carriage return.
//
// The translator belongs to the main thread; translate and the tr() hook may be called from any
// thread.

#include "duravo_export.h"
#include "phrasesource.h"

#include <QString>
#include <QTranslator>

#include <memory>

class DURAVO_EXPORT ZAVTranslator : public QTranslator
{
    Q_OBJECT

public:
    // The instance, made on the first call with the application's folder as base folder and no
    // language; it goes when the application does (or at process exit).
    static ZAVTranslator *getInstance();
    ~ZAVTranslator() override;

    // Base folder of the LANG folder; the current language is not reloaded.
    void setBasePath(const QString &path);
    QString getBasePath() const;
    QString getLanguage() const;
    bool existLanguageFile(const QString &language) const;

    // Switches to language: opens its file, loads Qt's translations, asks the host for new
    // phrases and sends a language-change event. sessionId is the caller's module tag (also the
    // tag of the translator's log lines) and goes with the phrase request, as does userName.
    void setupLanguage(const QString &language, const QString &sessionId = QString(),
                       const QString &userName = QString());

    // Resolves every text id of text.
    QString translate(const QString &text) const;
    // The hook Qt calls for every tr() while the translator is installed.
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    // Never empty: without a language file the ids themselves are the phrases.
    bool isEmpty() const override;

    // How long setupLanguage lets pending events run after the language change (500 ms).
    static void setLanguageChangeEventTime(int ms);

signals:
    // The host has ended a phrase request for language; failed when the screen protocol
    // signalled an error.
    void finishRequestForLanguage(QString language, bool failed);

protected slots:
    // Sends a phrase request for the current language, when the process has a phrase source.
    void checkTranslationUpdate();
    void slotPhrasesReceived(const QString &requestId, const Translation::PhraseRows &rows);
    void slotRequestFinished(const QString &requestId, bool failed);

private:
    ZAVTranslator();
    friend struct ZAVTranslatorHolder;

    class Private;
    const std::unique_ptr<Private> d;
};

DURAVO_EXPORT ZAVTranslator *GetZAVTranslator();
