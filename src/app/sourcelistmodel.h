#pragma once

#include "sourcelist/sourcelist.h"

#include <QAbstractTableModel>

namespace quorvex {

// Shows a SourceList in a one-column grid. Changes are gathered and made known to
// the view in one go by publish(), so that adding 100,000 rows costs one insertion
// signal per repaint rather than one per row.
class SourceListModel final : public QAbstractTableModel, private SourceListObserver {
    Q_OBJECT

public:
    explicit SourceListModel(SourceList &list, QObject *parent = nullptr);
    ~SourceListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Tells the view of every change since the last call.
    void publish();

private:
    void rowChanged(int row) override;
    void listReset() override;

    SourceList &m_list;
    int m_publishedRows;
    bool m_resetPending = false;
    bool m_firstRowChanged = false;
};

} // namespace quorvex
