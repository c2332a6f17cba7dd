/*
 * Presents a SourceList as a one-column Qt table model, registered as the list's observer for the
 * model's lifetime. Observer callbacks only set flags. publish() later turns them into one reset,
 * one first-row change or one block insertion. m_publishedRows is what the view has been told and
 * may lag the list until publish runs.
 */
#include "app/sourcelistmodel.h"

#include "commands/windowcontrols.h"

#include <QColor>
#include <QFile>

namespace quorvex {

SourceListModel::SourceListModel(SourceList &list, QObject *parent)
    : QAbstractTableModel(parent)
    , m_list(list)
    , m_publishedRows(list.rowCount())
{
    m_list.setObserver(this);
}

SourceListModel::~SourceListModel()
{
    m_list.setObserver(nullptr);
}

int SourceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_publishedRows;
}

int SourceListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant SourceListModel::data(const QModelIndex &index, int role) const
{
    // The view may ask for a row it was told of after the list has shrunk, so rows past the list's
    // count give nothing.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || index.row() >= m_list.rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Paths are bytes; show them the way the file system's names are decoded.
        return QFile::decodeName(QByteArray::fromStdString(m_list.text(index.row())));
    case Qt::BackgroundRole: {
        const Rgb cell = Control(ControlId::grdFiles1).colours.cell.value_or(kWhite);
        return QColor(cell.red, cell.green, cell.blue);
    }
    default: return {};
    }
}

void SourceListModel::publish()
{
    // A reset covers everything, so a pending first-row change is dropped and no insertion
    // follows.
    if (m_resetPending) {
        beginResetModel();
        m_publishedRows = m_list.rowCount();
        m_resetPending = false;
        m_firstRowChanged = false;
        endResetModel();
        return;
    }
    if (m_firstRowChanged) {
        m_firstRowChanged = false;
        emit dataChanged(index(0, 0), index(0, 0));
    }
    // Growth only: 10 published rows and 25 in the list insert rows 10 to 24 in one signal.
    if (m_list.rowCount() > m_publishedRows) {
        beginInsertRows(QModelIndex(), m_publishedRows, m_list.rowCount() - 1);
        m_publishedRows = m_list.rowCount();
        endInsertRows();
    }
}

void SourceListModel::rowChanged(int row)
{
    // A change to any other row sets no flag, so publish signals nothing for it.
    if (row == 0)
        m_firstRowChanged = true;
}

void SourceListModel::listReset()
{
    m_resetPending = true;
}

} // namespace quorvex
