#pragma once

#include "ListSets.h"
#include "QtDesktop.h"
#include "SourceList.h"
#include "StatusDisplay.h"
#include "UnityLauncherEntry.h"

#include <QList>
#include <QMainWindow>
#include <QUrl>

#include <functional>
#include <memory>

class QAbstractButton;
class Notifier;
class QAction;
class RunOnDesktop;
class TGauge;
namespace Ui {
class TForm1;
}

// The main window: the list of files to join, the destination, the gauges,
// the status bar and the menu. Every button, menu item and key reaches its
// command through the command guard, except the Chiudi button, which runs no
// command: it closes the window itself; no command starts while another is
// under way. The commands work on the window through SourceList and
// StatusDisplay, and on the desktop through Desktop. While a join runs, the
// window stays alive to the desktop (see RunOnDesktop). What the list shows
// beside its entries is what ListSets, which follows every edit of the
// list, says of them.
class TForm1 final : public QMainWindow, public SourceList, public StatusDisplay
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The commands.
    void FormCreate();
    void AggiungiClick();
    void EliminaClick();
    void EliminaTuttoClick();
    void ChiudiClick();
    void SuClick();
    void GiuClick();
    void SfogliaClick();
    void VaiClick();
    void ListaFilesDragDrop(const QList<QUrl> &dropped);
    // Puts the set of the entry the list's context menu was opened on in
    // natural order, in the rows it holds.
    void MettiinordinelepartiClick();

    // Moves the window to the centre of its screen's available area, kept
    // inside it (top-left first) when the window is larger than the area.
    void placeAtScreenCentre();
    // Where a window of `frame` size goes: centred in `available`, kept inside it.
    static QPoint centredPosition(const QRect &available, const QSize &frame);

    // Replaces the dialogs the commands use (tests answer them in place of a
    // person); nullptr brings back the window's own.
    void setDesktop(Desktop *desktop);
    // Replaces where the run's progress goes on the dock; nullptr brings back
    // the launcher entry on the session bus.
    void setDock(DockProgress *dock);
    // Replaces where the end of a join the person did not see is told;
    // nullptr brings back the desktop's notifications.
    void setNotifier(Notifier *notifier);
    // After a run that verified the pieces against their checksums: the
    // entries of these rows matched, or did not; their marks say so.
    void markVerified(const QList<int> &rows);
    void markFailed(const QList<int> &rows);

    // Replaces what looks at the listed files for the list's notes, which
    // the window then owns; nullptr brings back a looker on a thread of its
    // own, as the window starts with.
    void setFileLooker(std::unique_ptr<FileLooker> looker);

    // SourceList.
    int entryCount() const override;
    QString entry(int index) const override;
    void replaceEntry(int index, const QString &text) override;
    void deleteSelectedEntries() override;
    void deleteAllEntries() override;
    void appendEntries(const QStringList &texts) override;
    int focusedPosition() const override;
    void setFocusedPosition(int index) override;
    int selectedCount() const override;
    void markSelected(int index) override;
    QString destinationText() const override;
    void setDestinationText(const QString &text) override;
    void setControlEnabled(Control control, bool enabled) override;
    void showVerdicts(const QList<EntryVerdict> &verdicts) override;

    // StatusDisplay.
    qint64 progress(Gauge gauge) const override;
    void setProgress(Gauge gauge, qint64 value) override;
    void setMaxValue(Gauge gauge, qint64 value) override;
    void setStatusText(const QString &text) override;
    std::chrono::milliseconds refreshInterval() const override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void applyFonts();
    void applyPictures();
    void bindCommands();
    void bindList();
    void showNotes(int first, int last);
    void bind(QAction *action, void (TForm1::*command)());
    void bind(QAbstractButton *button, void (TForm1::*command)());
    void runCommand(const std::function<void()> &command);
    void checkIndex(int index) const;
    TGauge *gaugeFor(Gauge gauge) const;

    const std::unique_ptr<Ui::TForm1> ui;
    QtDesktop m_ownDesktop;
    UnityLauncherEntry m_ownDock;
    std::unique_ptr<RunOnDesktop> m_run;
    std::unique_ptr<FileLooker> m_looker;
    ListSets m_sets;
    // The entry the list's context menu was last opened on.
    int m_listMenuRow = -1;
    bool m_commandUnderway = false;
};
