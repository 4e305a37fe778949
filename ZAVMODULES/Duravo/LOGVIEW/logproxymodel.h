#pragma once
// A log window's view on a LogModel: hides messages of chosen types and, unless asked for
// them, the three detail columns (module, source file, line). The window sets both; the proxy
// stores nothing itself.

#include "duravo_export.h"
#include "logmessage.h"

#include <QSortFilterProxyModel>

#include <memory>

class DURAVO_EXPORT LogProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit LogProxyModel(QObject *parent = nullptr);
    ~LogProxyModel() override;

public slots:
    void setFilter(LogMessage::MsgType type, bool hide);
    void setShowDetailInformation(bool show);
    bool getShowDetailInformation() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &sourceParent) const override;

private:
    class Private;
    const std::unique_ptr<Private> d;
};
