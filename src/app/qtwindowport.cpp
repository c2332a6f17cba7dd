/*
 * Adapts the source list and the window's Qt widgets to the commands: the count label, progress
 * value and progress caption are only stored when set, and flush writes them to their controls
 * together with the model's newly published rows and the list's current row. Every dialog call
 * flushes first, and yield flushes and runs pending events at most once per m_yieldInterval. The
 * constructor ties the grid's current cell back to the list, so the current row goes both ways.
 */
#include "app/qtwindowport.h"

#include "app/dialogprovider.h"
#include "app/sourcelistmodel.h"
#include "commands/openfileresult.h"
#include "sourcelist/sourcelist.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include <cmath>

namespace quorvex {

namespace {

QString fromBytes(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string pathBytes(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// "Outlook Express Email Messages (*.eml)|*.eml" as Qt writes a filter:
// "Outlook Express Email Messages (*.eml)".
QString qtFilter(const std::string &filter)
{
    // A filter without a bar is passed on whole as Qt's filter text.
    const auto bar = filter.find('|');
    if (bar == std::string::npos)
        return fromBytes(filter);
    const QString description = fromBytes(filter.substr(0, bar));
    const QString pattern = fromBytes(filter.substr(bar + 1));
    // "Mail|*.eml" becomes "Mail (*.eml)"; "Mail (*.eml)|*.eml" keeps its description unchanged,
    // since it already shows a pattern.
    return description.contains(QLatin1Char('(')) ? description : description + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

} // namespace

QtWindowPort::QtWindowPort(const QtPortControls &controls, SourceList &list, DialogProvider &dialogs,
                           SourceListModel &model)
    : m_controls(controls)
    , m_list(list)
    , m_dialogs(dialogs)
    , m_model(model)
{
    // A cell the user makes current is the list's current row too.
    QObject::connect(m_controls.grdFiles1->selectionModel(), &QItemSelectionModel::currentRowChanged, m_controls.window,
                     [this](const QModelIndex &current) {
                         // An invalid index, with no current cell, leaves the list's current row
                         // as it was.
                         if (current.isValid())
                             m_list.setCurrentRow(current.row());
                     });
}

void QtWindowPort::setCountLabel(const std::string &text)
{
    m_countLabel = text;
}

OpenFileResult QtWindowPort::showOpenFileDialog(const OpenFileRequest &request)
{
    // The window shows the latest rows, count and progress before the modal dialog blocks it.
    flush();
    std::vector<std::string> chosen;
    for (const QString &file : m_dialogs.chooseOpenFiles(m_controls.window, qtFilter(request.filter)))
        chosen.push_back(pathBytes(file));
    return BuildOpenFileResult(chosen, request.maxFileSize);
}

std::string QtWindowPort::BrowseForFolder(const std::string &title)
{
    flush();
    return pathBytes(m_dialogs.chooseFolder(m_controls.window, fromBytes(title)));
}

MessageAnswer QtWindowPort::showMessage(const std::string &text, int style, const std::string &title)
{
    flush();
    // Paths in messages are bytes; decode them as file names are.
    return m_dialogs.message(m_controls.window, QFile::decodeName(QByteArray::fromStdString(text)), style, fromBytes(title));
}

SkipAnswer QtWindowPort::askToSkip(const std::string &text, const std::string &title)
{
    flush();
    return m_dialogs.askToSkip(m_controls.window, QFile::decodeName(QByteArray::fromStdString(text)), fromBytes(title));
}

void QtWindowPort::setBusyPointer(bool busy)
{
    // Qt stacks override cursors, so each set needs its own restore; the flag keeps the stack to
    // one entry per busy period.
    if (busy == m_busyPointer)
        return;
    m_busyPointer = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtWindowPort::setConvertEnabled(bool enabled)
{
    m_controls.CmdConvert2PDF->setEnabled(enabled);
}

void QtWindowPort::setListCommandsEnabled(bool enabled)
{
    m_controls.cmdAdd->setEnabled(enabled);
    m_controls.CmdAddFolder->setEnabled(enabled);
    m_controls.cmdClear1->setEnabled(enabled);
}

void QtWindowPort::setProgressRange(float minimum, float maximum)
{
    // Rounded to the nearest whole number, so a float bound of 99.6 becomes 100.
    m_controls.ProgressBar1->setRange(static_cast<int>(std::lround(minimum)), static_cast<int>(std::lround(maximum)));
}

void QtWindowPort::setProgressValue(float value)
{
    m_progressValue = value;
}

void QtWindowPort::setProgressCaption(const std::string &text)
{
    m_progressCaption = text;
}

void QtWindowPort::yield()
{
    const auto now = std::chrono::steady_clock::now();
    // Calls closer together than the interval return at once, which keeps frequent yields in long
    // loops cheap.
    if (now - m_lastEvents < m_yieldInterval)
        return;
    flush();
    QCoreApplication::processEvents();
    // Measured after the events ran, so the interval counts from the end of this turn.
    m_lastEvents = std::chrono::steady_clock::now();
}

void QtWindowPort::flush()
{
    m_model.publish();
    showCurrentRow();
    // Each stored value is written once and then cleared, so a later flush writes only what was
    // set since.
    if (m_countLabel) {
        m_controls.lblCount1->setText(fromBytes(*m_countLabel));
        m_countLabel.reset();
    }
    if (m_progressValue) {
        m_controls.ProgressBar1->setValue(static_cast<int>(std::lround(*m_progressValue)));
        m_progressValue.reset();
    }
    if (m_progressCaption) {
        m_controls.LblProgessCurrent->setText(fromBytes(*m_progressCaption));
        m_progressCaption.reset();
    }
}

void QtWindowPort::showCurrentRow()
{
    QTableView &grid = *m_controls.grdFiles1;
    const int row = m_list.currentRow();
    // A row past the model's published rows has no cell yet, and a row that is already current
    // needs nothing.
    if (grid.currentIndex().row() == row || row >= m_model.rowCount())
        return;
    const QModelIndex cell = m_model.index(row, 0);
    grid.selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    grid.scrollTo(cell);
}

} // namespace quorvex
