#pragma once
// Access to Cleware USB devices: the traffic light (three lamps switched by a mask) and the
// contact device whose inputs are the reed switches of the packing table. The worker speaks only
// to this interface; a test gives it a simulated kit, a real workstation the HID back end.

#include "gadrel_export.h"

#include <QString>

#include <functional>

class GADREL_EXPORT ClewareAccess
{
public:
    enum { ContactDeviceType = 0x30 };

    virtual ~ClewareAccess();

    // Number of devices found; they are then addressed as 0 .. number - 1.
    virtual int openCleware() = 0;
    virtual bool isAmpel(int deviceNo) = 0;
    virtual int getUsbType(int deviceNo) = 0;
    // Fills value with the input word, bit i = input i.
    virtual bool getMultiSwitch(int deviceNo, unsigned long *mask, unsigned long *value, int seqNumber) = 0;
    // Sets the outputs (the lamps of a traffic light) to the mask.
    virtual bool setMultiSwitch(int deviceNo, unsigned long value) = 0;
    virtual void closeCleware() = 0;
    // A remark for the log after openCleware, or empty.
    virtual QString remark() const;

    using Factory = std::function<ClewareAccess *()>;
    // The access object of new workers: the HID back end unless a factory is set (an empty
    // function restores it).
    static ClewareAccess *create();
    static void setFactory(Factory factory);
};

// Cleware devices through hidapi. It finds the maker's devices on the USB bus; their report
// layout is not known to this build, so it drives none of them: it reports no device and says
// in its remark how many it saw.
class GADREL_EXPORT HidClewareAccess : public ClewareAccess
{
public:
    enum { VendorId = 0x0d50 };

    int openCleware() override;
    bool isAmpel(int deviceNo) override;
    int getUsbType(int deviceNo) override;
    bool getMultiSwitch(int deviceNo, unsigned long *mask, unsigned long *value, int seqNumber) override;
    bool setMultiSwitch(int deviceNo, unsigned long value) override;
    void closeCleware() override;
    QString remark() const override;

private:
    int mSeen = 0;
};
