/*
 * Builds the main window, ties its controls to the commands, and gives the commands their access
 * to the list, the gauges and the status bar. Menu items, drops and the command buttons go through
 * runCommand(), which admits one command at a time and afterwards carries out a close request kept
 * during a run. VaiClick() adds a run scope around its command, which holds off input meanwhile.
 * The list widget and m_sets describe the same rows, so an edit is made to both, and what m_sets
 * finds comes back through showNotes().
 */
#include "TForm1.h"
#include "WindowCommands.h"

#include "AddingSources.h"
#include "CommandGuard.h"
#include "CommandSupport.h"
#include "ConcatenationRun.h"
#include "DestinationChoice.h"
#include "Exception.h"
#include "JoinVerification.h"
#include "KeyRouter.h"
#include "ListEditing.h"
#include "Pictures.h"
#include "RunOnDesktop.h"
#include "ThreadedFileLooker.h"
#include "ui_Unit1.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>

#include <algorithm>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The window's face and its sizes, in pixels, as it was designed.
const QString kFontFamily = QStringLiteral("Liberation Sans");
constexpr int kWindowFontPixels = 11;
constexpr int kDestinationFontPixels = 13;
constexpr QSize kClientArea(618, 325);
constexpr int kStatusBarHeight = 19;

// The heap keeps what a large list freed unless asked to give it back.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , m_ownDesktop(this)
{
    ui->setupUi(this);
    // RunOnDesktop takes the gauges by reference, so setupUi() must have created them by now.
    m_run = std::make_unique<RunOnDesktop>(*this, *ui->Progressione, *ui->ProgressioneTotale, m_ownDock, m_ownDesktop);
    // With CustomizeWindowHint the title bar has just what is listed; maximizing is left out, as
    // the window has a fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    applyFonts();
    applyPictures();

    ui->centralwidget->setFixedSize(kClientArea);
    ui->BarraStato->setFixedHeight(kStatusBarHeight);
    // The layout holds the window at its size hint, so the fixed client area and status bar decide
    // the size and the menu bar's height is added by itself.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    bindCommands();
    // Owned by the window, as its child.
    QList<QAbstractButton *> buttons;
    // KeyRouter tries the buttons in this order, so where two captions mark the same letter, the
    // earlier row of kWindowCommands wins while its button is available.
    for (const WindowCommand &command : kWindowCommands) {
        if (command.click != WindowCommand::Click::NoButton)
            buttons.append(findChild<QAbstractButton *>(command.button));
    }
    // KeyRouter collects the window's widgets and actions once, in its constructor. Controls and
    // menu items must exist before this line; those made later are not covered.
    new KeyRouter(this, buttons, findChild<QAbstractButton *>(kCancelButton));
    FormCreate();
    ui->Aggiungi->setFocus();
}

// Defined here because Ui::TForm1 and RunOnDesktop are only declared in the header, and unique_ptr
// needs the complete types to delete them.
TForm1::~TForm1() = default;

void TForm1::applyFonts()
{
    QFont windowFont(kFontFamily);
    windowFont.setPixelSize(kWindowFontPixels);
    setFont(windowFont);
    // The status bar keeps the desktop's own font.
    ui->BarraStato->setFont(QFont());

    QFont destinationFont(kFontFamily);
    destinationFont.setPixelSize(kDestinationFontPixels);
    ui->Destinazione->setFont(destinationFont);

    // Labels size themselves to their caption in the window's face.
    const auto labels = ui->centralwidget->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    // Has to follow setFont(), since sizeHint() measures the caption in the label's current font.
    for (QLabel *label : labels)
        label->resize(label->sizeHint());
}

void TForm1::applyPictures()
{
    ui->Aggiungi->setIcon(Pictures::walkingFigure());
    ui->Sfoglia->setIcon(Pictures::walkingFigure());
    ui->Elimina->setIcon(Pictures::noEntry());
    ui->EliminaTutto->setIcon(Pictures::redCross());
    ui->Chiudi->setIcon(Pictures::openDoor());
    ui->Vai->setIcon(Pictures::twoTicks());
    ui->Su->setIcon(Pictures::arrowUp());
    ui->Giu->setIcon(Pictures::arrowDown());
    // By ListSets::Mark.
    ui->ListaFiles->setMarkPictures(
        {Pictures::checkPlanned(), Pictures::checkPassed(), Pictures::warningSign(), Pictures::checkFailed()});
}

// Finds the controls of each command by object name, so a name changed in the form has to change
// in kWindowCommands too; the assertion catches a mismatch in debug builds.
void TForm1::bindCommands()
{
    for (const WindowCommand &command : kWindowCommands) {
        // Such a row is passed over whole: its menu item is not connected here either.
        if (command.click == WindowCommand::Click::NoButton)
            continue;
        auto *button = findChild<QAbstractButton *>(command.button);
        auto *menuItem = findChild<QAction *>(QLatin1String(command.menuItem));
        Q_ASSERT(button && menuItem);
        if (command.click == WindowCommand::Click::ClosesWindow)
            connect(button, &QAbstractButton::clicked, this, &QWidget::close);
        else
            bind(button, command.run);
        bind(menuItem, command.run);
    }

    // Queued, so that the drop is over for the window system before the
    // command runs.
    connect(
        ui->ListaFiles, &TListBox::filesDropped, this,
        [this](const QList<QUrl> &dropped) { runCommand([this, &dropped] { ListaFilesDragDrop(dropped); }); },
        Qt::QueuedConnection);
    bindList();
}

// The list shows what ListSets says of its entries, and offers in its
// context menu what ListSets finds can be done there.
void TForm1::bindList()
{
    // nullptr makes the default looker, so m_sets has one before its signals are connected.
    setFileLooker(nullptr);
    connect(&m_sets, &ListSets::notesChanged, this, &TForm1::showNotes);
    connect(ui->ListaFiles, &TListBox::annotationsAsked, &m_sets, &ListSets::refreshHints);
    ui->ListaFiles->setContextMenuMaker([this](QMenu &menu, int row) {
        if (!m_sets.orderAt(row))
            return;
        // Commands take no arguments, so the row is left here for MettiinordinelepartiClick() to
        // read.
        m_listMenuRow = row;
        // The menu owns the action, so the action and its connection go when the menu does.
        QAction *order = menu.addAction(QStringLiteral("Metti in &ordine le parti"));
        order->setObjectName(QLatin1String(kOrderPartsCommand.menuItem));
        bind(order, kOrderPartsCommand.run);
    });
}

void TForm1::showNotes(int first, int last)
{
    // The mark travels as a plain number that picks a picture by its place in the list given in
    // applyPictures(). A new ListSets::Mark needs its picture at the same place there.
    QList<ListEntries::Annotation> annotations;
    for (const ListSets::Note &note : m_sets.notesIn(first, last))
        annotations.append({note.row, static_cast<int>(note.mark), note.sentence});
    ui->ListaFiles->annotate(first, last, std::move(annotations));
}

void TForm1::bind(QAction *action, void (TForm1::*command)())
{
    connect(action, &QAction::triggered, this,
            [this, command] { runCommand([this, command] { (this->*command)(); }); });
}

void TForm1::bind(QAbstractButton *button, void (TForm1::*command)())
{
    connect(button, &QAbstractButton::clicked, this,
            [this, command] { runCommand([this, command] { (this->*command)(); }); });
}

// The drop handler's lambda captures its list by reference, so the command has to be finished when
// this returns; it must not be queued for later.
void TForm1::runCommand(const std::function<void()> &command)
{
    // A join waits in an event loop while it copies; no click, key, menu
    // item or drop can start anything then, nor while any command's dialog
    // or box is up.
    if (m_commandUnderway)
        return;
    // The flag is cleared by a plain assignment below, which relies on runGuarded() returning
    // normally. An exception that got past it would leave the flag set, and later commands would
    // be turned away.
    m_commandUnderway = true;
    runGuarded(m_run->desktop(), command);
    // Comes after the command because it clears the destination, which the command's success box
    // still needs for its notice.
    m_run->endNotice().commandOver();
    m_commandUnderway = false;
    // Kept while the join ran; carried out now that its box is gone.
    if (m_run->takeCloseRequest())
        close();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Ignoring the event leaves the window open. runCommand() calls close() again after the
    // command; no run is under way by then, and the event takes the ordinary path below.
    if (m_run->keepCloseRequest()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::placeAtScreenCentre()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    // move() places the frame; before the window is first shown its frame
    // is not known yet, and the frame is the client area.
    move(centredPosition(screen->availableGeometry(), frameGeometry().size()));
}

QPoint TForm1::centredPosition(const QRect &available, const QSize &frame)
{
    // In an area of 1920 by 1040 at the origin, a frame of 618 by 371 goes to x = 959 - 308 = 651
    // and y = 519 - 185 = 334. In an area only 600 wide, x is first min(-9, -18) = -18 and is then
    // raised to 0, so the frame overhangs on the right.
    const QPoint centred = available.center() - QRect(QPoint(), frame).center();
    // The right and bottom edges give way first: the title bar and the menu
    // stay on the screen.
    const int x = std::max(available.left(), std::min(centred.x(), available.right() + 1 - frame.width()));
    // QRect's bottom() is the last row inside the rectangle, so the edge itself is one further;
    // the same holds for right().
    const int y = std::max(available.top(), std::min(centred.y(), available.bottom() + 1 - frame.height()));
    return {x, y};
}

// Only the address is kept, so a desktop given here must live until it is replaced.
void TForm1::setDesktop(Desktop *desktop)
{
    m_run->setDesktop(desktop ? *desktop : m_ownDesktop);
}

void TForm1::setDock(DockProgress *dock)
{
    m_run->setDock(dock ? *dock : m_ownDock);
}

void TForm1::setNotifier(Notifier *notifier)
{
    m_run->setNotifier(notifier);
}

void TForm1::markVerified(const QList<int> &rows)
{
    m_sets.markVerified(rows);
}

void TForm1::markFailed(const QList<int> &rows)
{
    m_sets.markFailed(rows);
}

// Has to be called before the run's success box: the phrase stored here replaces the bare
// destination set by VaiClick(), and the box's notice reads it.
void TForm1::showVerdicts(const QList<EntryVerdict> &verdicts)
{
    QList<int> matched;
    QList<int> differ;
    for (const EntryVerdict &verdict : verdicts)
        (verdict.matched ? matched : differ).append(verdict.entry);
    markVerified(matched);
    markFailed(differ);
    // A success told on the desktop says how the file was verified.
    m_run->endNotice().setDestination(destinationText(), Commands::verifiedPhrase(verdicts, entryCount()));
}

void TForm1::setFileLooker(std::unique_ptr<FileLooker> looker)
{
    m_looker = looker ? std::move(looker) : std::make_unique<ThreadedFileLooker>();
    // m_sets gets a bare pointer while the window keeps ownership. m_looker is declared before
    // m_sets, so at destruction the looker outlives it.
    m_sets.setLooker(m_looker.get());
}

// Commands

void TForm1::FormCreate()
{
    Commands::FormCreate(*this);
}

void TForm1::AggiungiClick()
{
    // The commands get m_run->desktop() and not the target behind it, so that a beep or box of
    // theirs passes through RunOnDesktop first.
    Commands::AggiungiClick(*this, *this, m_run->desktop());
}

void TForm1::EliminaClick()
{
    Commands::EliminaClick(*this, *this, m_run->desktop());
}

void TForm1::EliminaTuttoClick()
{
    Commands::EliminaTuttoClick(*this, *this, m_run->desktop());
}

void TForm1::ChiudiClick()
{
    close();
}

void TForm1::SuClick()
{
    Commands::SuClick(*this);
}

void TForm1::GiuClick()
{
    Commands::GiuClick(*this);
}

void TForm1::SfogliaClick()
{
    Commands::SfogliaClick(*this, *this, m_run->desktop());
}

void TForm1::VaiClick()
{
    // Declared first so that it covers the whole command and ends the run on each way out, an
    // exception included, unless a beep or box has ended it before.
    const RunOnDesktop::Scope run(*m_run);
    // Set before the join, so that a success names its file even when no verdicts arrive.
    m_run->endNotice().setDestination(destinationText());
    Commands::VaiClick(*this, *this, m_run->desktop());
}

void TForm1::ListaFilesDragDrop(const QList<QUrl> &dropped)
{
    Commands::ListaFilesDragDrop(*this, *this, m_run->desktop(), dropped);
}

void TForm1::MettiinordinelepartiClick()
{
    // Worked out anew and not kept from when the menu opened; if the row has no order to offer,
    // nothing changes.
    const std::optional<ListSets::Order> order = m_sets.orderAt(m_listMenuRow);
    if (!order)
        return;
    // The list and m_sets get the same texts from the same first row, which keeps their rows in
    // step.
    ui->ListaFiles->setTexts(order->first, order->texts);
    m_sets.setTexts(order->first, order->texts);
}

// SourceList and StatusDisplay

void TForm1::checkIndex(int index) const
{
    // An index equal to the count is refused too: three entries allow 0 to 2, and an empty list
    // allows none.
    if (index < 0 || index >= ui->ListaFiles->count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

int TForm1::entryCount() const
{
    return ui->ListaFiles->count();
}

QString TForm1::entry(int index) const
{
    checkIndex(index);
    return ui->ListaFiles->text(index);
}

void TForm1::replaceEntry(int index, const QString &text)
{
    checkIndex(index);
    ui->ListaFiles->setText(index, text);
    m_sets.setText(index, text);
    // The replaced row ends up unselected; a caller that wants it selected calls markSelected()
    // afterwards.
    ui->ListaFiles->setSelected(index, false);
}

void TForm1::deleteSelectedEntries()
{
    // The list goes first, as it knows the selection; it returns the runs of rows it removed, and
    // m_sets drops the same ones.
    m_sets.removeRuns(ui->ListaFiles->deleteSelected());
    giveBackFreedMemory();
}

void TForm1::deleteAllEntries()
{
    ui->ListaFiles->clear();
    m_sets.clear();
    // Comes last, when both the list and m_sets have let go of their entries.
    giveBackFreedMemory();
}

void TForm1::appendEntries(const QStringList &texts)
{
    ui->ListaFiles->append(texts);
    m_sets.append(texts);
}

int TForm1::focusedPosition() const
{
    return ui->ListaFiles->currentRow();
}

void TForm1::setFocusedPosition(int index)
{
    checkIndex(index);
    // NoUpdate moves the focus alone and leaves the selection as it was.
    ui->ListaFiles->setCurrentRow(index, QItemSelectionModel::NoUpdate);
}

int TForm1::selectedCount() const
{
    return ui->ListaFiles->selectedCount();
}

void TForm1::markSelected(int index)
{
    checkIndex(index);
    ui->ListaFiles->setSelected(index, true);
}

QString TForm1::destinationText() const
{
    return ui->Destinazione->text();
}

void TForm1::setDestinationText(const QString &text)
{
    ui->Destinazione->setText(text);
}

void TForm1::setControlEnabled(Control control, bool enabled)
{
    // controlName() must give the object name of a widget in the form, since the result is used at
    // once.
    findChild<QWidget *>(controlName(control))->setEnabled(enabled);
}

TGauge *TForm1::gaugeFor(Gauge gauge) const
{
    return gauge == Gauge::Progressione ? ui->Progressione : ui->ProgressioneTotale;
}

qint64 TForm1::progress(Gauge gauge) const
{
    return gaugeFor(gauge)->progress();
}

void TForm1::setProgress(Gauge gauge, qint64 value)
{
    gaugeFor(gauge)->setProgress(value);
}

void TForm1::setMaxValue(Gauge gauge, qint64 value)
{
    gaugeFor(gauge)->setMaxValue(value);
}

void TForm1::setStatusText(const QString &text)
{
    ui->BarraStato->setSimpleText(text);
}

std::chrono::milliseconds TForm1::refreshInterval() const
{
    // The screen's own frame, within reason: a screen that reports no rate,
    // or an odd one, gets the common 60 Hz.
    const QScreen *shown = screen();
    const qreal rate = shown ? shown->refreshRate() : 0;
    // Having no screen counts as rate 0 and ends here as well. Both limits are still accepted: 20
    // Hz gives 50 ms and 250 Hz gives 4 ms.
    if (rate < 20 || rate > 250)
        return std::chrono::milliseconds(16);
    // The fraction is cut off, so the interval is never longer than a frame: 60 Hz gives 16 ms and
    // 144 Hz gives 6 ms.
    return std::chrono::milliseconds(static_cast<int>(1000 / rate));
}
