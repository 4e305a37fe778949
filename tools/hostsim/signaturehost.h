#pragma once
// The host program "LGPGM2734" of the host simulator: it keeps one user signature. A "SET"
// request stores the PNG of its BLOB-DATA, a "GET" request returns the stored one. For tests it
// can instead answer with a return code (a text, or blanks), with BLOB-DATA that is no Base64, or
// not at all. Hand responder() to a HostSimulator of the envelope family; the simulator runs it in
// its own thread, so everything here is guarded.

#include "hostsimulator.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace ZavHostSim {

class SignatureHost
{
public:
    enum class Answer { Normal, RetCode, BadBase64, Silent };

    SignatureHost();

    void setAnswer(Answer answer, const QByteArray &retCode = QByteArray());
    // The PNG the last SET stored (or setStoredPng gave).
    QByteArray storedPng() const;
    void setStoredPng(const QByteArray &png);
    // Every request document as it came, in order.
    QList<QByteArray> requests() const;

    Responder responder() const;

private:
    struct State;
    std::shared_ptr<State> mState;
};

} // namespace ZavHostSim
