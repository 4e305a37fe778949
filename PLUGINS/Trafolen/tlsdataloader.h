#pragma once
// Reads the host tables of the transport network into the store's model, table by table. Each
// load answers whether the table could be read; the store runs them in a fixed order and stops
// at the first that fails.

#include <QObject>

class TLSDataStore;

class TLSDataLoader : public QObject
{
    Q_OBJECT

public:
    explicit TLSDataLoader(TLSDataStore *store);
    ~TLSDataLoader() override;

    virtual bool loadPFISTAM();
    virtual bool loadTransportMeans();
    virtual bool loadPTMSUB();
    virtual bool loadPLOSTAM();
    virtual bool loadPQUSTAM();
    virtual bool loadPQUSUB();
    virtual bool loadPSCHLUE();
    virtual bool loadPTLSTRE();
    virtual bool loadPTLSUB();
    virtual bool loadPWPSTAM();
    virtual bool loadPWPSUB();

protected:
    TLSDataStore *store() const { return mStore; }

private:
    TLSDataStore *mStore;
};
