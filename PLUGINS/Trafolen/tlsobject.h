#pragma once
// The base of every object of the transport network model: the object's key inside its parent's
// map, a display text, the parent, the save state that decides how the saver writes it, the host
// record's values by column name (companies use them) and the refusal text of the last operation
// that failed on it. Model objects are plain objects, used from the GUI thread only.

#include <QHash>
#include <QString>
#include <QVariant>

#include <atomic>

class TLSObject
{
public:
    enum State { Unchanged = 0, New = 1, Modified = 2 };

    explicit TLSObject(TLSObject *parent = nullptr);
    virtual ~TLSObject();
    TLSObject(const TLSObject &) = default;
    TLSObject &operator=(const TLSObject &) = default;

    // Removes and deletes the child held under key; the base holds none and answers true.
    virtual bool removeChild(const QString &key);

    const QString &key() const { return mKey; }
    // Does not move the object inside its parent's map.
    void setKey(const QString &key) { mKey = key; }
    QString description() const { return mDescription; }
    void setDescription(const QString &text) { mDescription = text; }
    TLSObject *parent() const { return mParent; }
    void setParent(TLSObject *parent) { mParent = parent; }
    int state() const { return mState; }
    void setState(int state) { mState = state; }
    QVariant value(const QString &name) const { return mValues.value(name); }
    void setValue(const QString &name, const QVariant &value) { mValues.insert(name, value); }
    // The refusal text; empty afterwards.
    QString takeErrorMessage();
    // Counts the changes of the network's structure: objects destroyed, waypoints added to,
    // taken from or re-keyed in a quadrant, quadrants in a company, storage locations of a
    // waypoint and racks of a storage location. What is derived from the structure holds while
    // the count stays.
    static quint64 structureRevision() { return sStructureRevision.load(std::memory_order_relaxed); }

protected:
    static void structureChanged() { sStructureRevision.fetch_add(1, std::memory_order_relaxed); }
    void setErrorMessage(const QString &text) { mErrorMessage = text; }
    QString errorMessage() const { return mErrorMessage; }

private:
    QString mErrorMessage;
    QHash<QString, QVariant> mValues;
    QString mKey;
    QString mDescription;
    TLSObject *mParent = nullptr;
    int mState = New;
    static std::atomic<quint64> sStructureRevision;
};
