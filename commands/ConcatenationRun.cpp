#include "ConcatenationRun.h"

#include "CommandSupport.h"
#include "Desktop.h"
#include "Exception.h"
#include "Join.h"
#include "SourceList.h"
#include "StatusDisplay.h"

namespace {

const QString kWorking = QStringLiteral("Stò elaborando il file: ");
const QString kDone = QStringLiteral("Operazione completata");
// While a stick, a card or a network share takes the last bytes: pulled now,
// it would lose them.
const QString kFinishing = QStringLiteral("Sto completando la scrittura sul dispositivo, non rimuoverlo");

// Shows the join on the gauges and in the status text: each block moves
// both gauges by its bytes, and the status text is set between the two, so
// that they stand where a byte-by-byte copy would leave them, on success
// and on failure alike.
class GaugesFollowTheJoin final : public JoinObserver
{
public:
    explicit GaugesFollowTheJoin(StatusDisplay &display)
        : m_display(display)
    { }

    void totalMeasured(qint64 total) override
    {
        m_display.setProgress(Gauge::ProgressioneTotale, 0);
        m_display.setMaxValue(Gauge::ProgressioneTotale, total);
    }

    void sourceStarted(qint64 size) override
    {
        m_display.setProgress(Gauge::Progressione, 0);
        m_display.setMaxValue(Gauge::Progressione, size);
    }

    void bytesCopied(qint64 bytes) override
    {
        advance(Gauge::Progressione, bytes);
        m_display.setStatusText(kWorking);
        advance(Gauge::ProgressioneTotale, bytes);
    }

    void waitingForDevice() override { m_display.setStatusText(kFinishing); }

    void stillWorking() override { m_display.stillWorking(); }

private:
    void advance(Gauge gauge, qint64 bytes) { m_display.setProgress(gauge, m_display.progress(gauge) + bytes); }

    StatusDisplay &m_display;
};

} // namespace

namespace Commands {

void Controlla(StatusDisplay &display, const QStringList *sources, const QString &destinationPath)
{
    if (!sources || sources->isEmpty())
        throw Exception(QStringLiteral("Devi inserire dei file da concatenare"));
    if (destinationPath.isEmpty())
        throw Exception(QStringLiteral("Devi indicare il nome del file di destinazione"));

    GaugesFollowTheJoin gauges(display);
    joinFiles(*sources, destinationPath, gauges);
}

void VaiClick(SourceList &list, StatusDisplay &display, Desktop &desktop)
{
    const QString destination = list.destinationText();
    const QStringList sources = sourceEntries(list);
    Controlla(display, &sources, destination);
    report(desktop, display, kDone);
    desktop.messageBox(kDone);
}

} // namespace Commands
